// The "Remote Control" dialog and the performance grid: building the learn panel with its rows for
// every channel of the 16 universes (the time before the dialog shows), the MIDI hook's work on
// the audio thread per block of 64 controllers, and rebuilding the grid of 128 buttons.

#include "editor/dmx/MidiLearnPanel.h"
#include "editor/dmx/PerformancePanel.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
/** The live processor on the factory show, in fresh data, settings and installation folders. */
struct LearnBenchProcessor
{
    LearnBenchProcessor()
    {
        root.createDirectory();
        setenv ("LUMORA_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_CONFIG_DIR", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_APP_DATA_DIR", root.getChildFile ("app-data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR, 1);
        processor = std::make_unique<PluginAudioProcessor>();
    }

    ~LearnBenchProcessor()
    {
        processor.reset();
        root.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File root{
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumora-learn-bench", "")};
    std::unique_ptr<PluginAudioProcessor> processor;
};

void BM_LearnPanelRows (benchmark::State& state)
{
    LearnBenchProcessor bench;
    auto* engine = bench.processor->getEngine();

    if (engine == nullptr)
    {
        state.SkipWithError ("no engine");
        return;
    }

    int rows = 0;

    for (auto _ : state)
    {
        auto panel = std::make_unique<MidiLearnPanel>();
        panel->attach ({}, *engine);
        rows = panel->getList().getNumRows();
        benchmark::DoNotOptimize (rows);
    }

    state.counters["rows"] = rows;
}
BENCHMARK (BM_LearnPanelRows)->Unit (benchmark::kMillisecond);

void BM_LearnHookBlock (benchmark::State& state)
{
    LearnBenchProcessor bench;
    auto* engine = bench.processor->getEngine();

    if (engine == nullptr)
    {
        state.SkipWithError ("no engine");
        return;
    }

    MidiLearnPanel panel;
    panel.attach ({}, *engine);

    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i, 64), i);

    int blocks = 0;

    for (auto _ : state)
    {
        panel.learnMidi (midi);

        // The timer empties the queue four times a second; here every 8 blocks keeps it from filling.
        if (++blocks % 8 == 0)
        {
            state.PauseTiming();
            panel.drainQueue();
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations() * 64);
}
BENCHMARK (BM_LearnHookBlock);

void BM_PerformanceGridRebuild (benchmark::State& state)
{
    LearnBenchProcessor bench;
    PerformancePanel grid (nullptr);
    grid.setBounds (0, 0, 1200, 400);
    grid.stopTimer();

    for (auto _ : state)
    {
        grid.rebuildButtons();
        benchmark::DoNotOptimize (grid.getNumButtons());

        // A tick hands the queued notes on, as the timer does between rebuilds.
        state.PauseTiming();
        grid.timerCallback();
        state.ResumeTiming();
    }

    state.counters["buttons"] = grid.getNumButtons();
}
BENCHMARK (BM_PerformanceGridRebuild)->Unit (benchmark::kMicrosecond);
} // namespace
