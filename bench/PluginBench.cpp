// The whole plug-in as a host runs it: the live processor with the built-in algorithm, the factory
// show and the DMX universe computing, at 48 kHz stereo. "x_realtime" is seconds of audio per
// second of work (the real-time factor). The start-up benchmark times constructing an instance up
// to the end of its first processed block; "first_ms" is its first iteration.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
constexpr double rate = 48000.0;

/** Points the data, settings and installation folders at a fresh temporary folder. */
class BenchFolders
{
public:
    BenchFolders()
    {
        root.createDirectory();
        setenv ("LUMORA_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_CONFIG_DIR", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_APP_DATA_DIR", root.getChildFile ("app-data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR, 1);
    }

    ~BenchFolders() { root.deleteRecursively(); }

private:
    juce::File root{
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumora-bench", "")};
};

/** The CPU time the calling thread has used. */
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i + (float) ch));
}

void pluginBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    BenchFolders folders;
    PluginAudioProcessor processor;

    if (processor.getEngine() == nullptr)
    {
        state.SkipWithError ("the built-in algorithm did not load");
        return;
    }

    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    processor.setCurrentProgram (1);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    fill (buffer);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    processor.releaseResources();
    state.counters["x_realtime"] =
        benchmark::Counter ((double) blockSize / rate * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void startUp (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BenchFolders folders;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    double firstSeconds = -1.0;
    double firstCpuSeconds = -1.0;

    for (auto _ : state)
    {
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<PluginAudioProcessor>();
        processor->setPlayConfigDetails (2, 2, rate, 512);
        processor->prepareToPlay (rate, 512);
        fill (buffer);
        processor->processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();

        const double seconds = std::chrono::duration<double> (end - start).count();
        state.SetIterationTime (seconds);

        if (firstSeconds < 0.0)
        {
            firstSeconds = seconds;
            firstCpuSeconds = threadCpuSeconds() - cpuStart;
        }

        processor.reset();
    }

    // In a run of this benchmark alone (one repetition), the first instance is the process's first,
    // which also builds what is built once per process.
    // The CPU time of this thread is the steadier figure on a busy machine.
    state.counters["first_ms"] = firstSeconds * 1000.0;
    state.counters["first_cpu_ms"] = firstCpuSeconds * 1000.0;
}
} // namespace

BENCHMARK (pluginBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (startUp)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
