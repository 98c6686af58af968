// The fader rack of the editor with the live processor's universe: rebuilding the rack's 512
// faders and laying them out, and the main view's refresh tick over the rack when nothing changed
// (which should cost next to nothing) and when every fader's channel changed.

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/dmx/FaderRack.h"
#include "engine/core/ChangeCodes.h"
#include "plugin/PluginProcessor.h"
#include "surface/dmx/DmxChannelController.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
/** Points the data, settings and installation folders at a fresh temporary folder. */
class FaderBenchFolders
{
public:
    FaderBenchFolders()
    {
        root.createDirectory();
        setenv ("LUMORA_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_CONFIG_DIR", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_APP_DATA_DIR", root.getChildFile ("app-data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR, 1);
    }

    ~FaderBenchFolders() { root.deleteRecursively(); }

private:
    juce::File root{
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumora-fader-bench", "")};
};

/** A processor and a fader rack of its universe, 1200 × 300 like the editor's bottom panel. */
struct RackFixture
{
    RackFixture()
    {
        rack.setSize (1080, 300);
        rack.rebuild (nullptr, nullptr);
        rack.resized();
    }

    FaderBenchFolders folders;
    juce::ScopedJuceInitialiser_GUI juce;
    PluginAudioProcessor processor;
    FaderRack rack{processor.getEngine()};
};

void BM_FaderRackRebuild (benchmark::State& state)
{
    RackFixture f;

    for (auto _ : state)
    {
        f.rack.rebuild (nullptr, nullptr);
        f.rack.resized();
        benchmark::DoNotOptimize (f.rack.getFaders().data());
    }

    state.counters["faders"] = (double) f.rack.getFaders().size();
}
BENCHMARK (BM_FaderRackRebuild)->Unit (benchmark::kMillisecond);

void BM_FaderRefreshTick (benchmark::State& state)
{
    RackFixture f;
    const bool everythingChanged = state.range (0) != 0;
    auto& ticker = f.rack.getTicker();

    // Takes what the rack's construction left to show.
    ticker.refresh();
    ticker.poll();

    for (auto _ : state)
    {
        if (everythingChanged)
        {
            state.PauseTiming();
            for (auto& fader : f.rack.getFaders())
                fader->update (&fader->getChannelParam(), ChangeCode::valueChanged);
            state.ResumeTiming();
        }

        ticker.refresh();
        ticker.poll();
    }

    state.SetLabel (everythingChanged ? "all changed" : "nothing changed");
}
BENCHMARK (BM_FaderRefreshTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
