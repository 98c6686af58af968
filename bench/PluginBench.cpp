// The whole plug-in as a host runs it: the live processor with the built-in algorithm, the factory
// show and the DMX universe computing, at 48 kHz stereo. "x_realtime" is seconds of audio per
// second of work (the real-time factor). The worst-block benchmark times every block on its own and
// reports the spread as shares of the block's duration: the median block, the 99th and 99.9th
// percentiles, and the largest, plus the largest block of each 25 ms period (the universe's
// computation period) on average. Wall-clock times include whatever preempts the audio thread
// (the plug-in's own threads too, when everything is pinned to one core); the "cpu_" counters are
// the audio thread's own processor time per block, which only the plug-in's work makes. The
// cold-block benchmark times a block that starts with nothing of the plug-in in the caches, as
// when a host sleeps between blocks on a busy machine. The start-up benchmark times constructing
// an instance up to the end of its first processed block; "first_ms" is its first iteration. The
// parameter-group benchmark times the group lookup that a VST3 wrapper makes for every host
// parameter while setting up its controller.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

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

/** The live processor prepared for stereo blocks of one size with the show's second program, and a
    block of input to play. */
struct PlayingProcessor
{
    explicit PlayingProcessor (int size) : blockSize (size), buffer (2, size)
    {
        if (processor.getEngine() == nullptr)
            return;

        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processor.setCurrentProgram (1);
        fill (buffer);
    }

    ~PlayingProcessor()
    {
        if (processor.getEngine() != nullptr)
            processor.releaseResources();
    }

    void play() { processor.processBlock (buffer, midi); }

    /** Whether the built-in algorithm loaded; without it the benchmark is skipped with an error. */
    bool loadedFor (benchmark::State& state)
    {
        if (processor.getEngine() != nullptr)
            return true;

        state.SkipWithError ("the built-in algorithm did not load");
        return false;
    }

    /** One second of blocks, so that the preset and the first passes are behind what is timed. */
    void playOneSecond()
    {
        for (int done = 0; done < (int) rate; done += blockSize)
            play();
    }

    const int blockSize;
    juce::ScopedJuceInitialiser_GUI juce;
    BenchFolders folders;
    PluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** "x_realtime": seconds of audio per second of timed work, for blocks of blockSize samples. */
void reportRealTimeFactor (benchmark::State& state, int blockSize)
{
    state.counters["x_realtime"] =
        benchmark::Counter ((double) blockSize / rate * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void pluginBlock (benchmark::State& state)
{
    PlayingProcessor playing ((int) state.range (0));
    const int blockSize = playing.blockSize;

    if (!playing.loadedFor (state))
        return;

    for (auto _ : state)
    {
        playing.play();
        benchmark::DoNotOptimize (playing.buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

/**
    The plug-in's block after everything it uses has left the processor's caches, as after a paced
    host's wait on a busy machine: before each block, a walk over more memory than the caches hold
    (untimed) pushes out the last block's code and data. Compare with pluginBlock: the difference is
    what a block costs only because it starts cold.
*/
void pluginColdBlock (benchmark::State& state)
{
    PlayingProcessor playing ((int) state.range (0));
    const int blockSize = playing.blockSize;

    if (!playing.loadedFor (state))
        return;

    playing.playOneSecond();

    std::vector<unsigned char> elsewhere ((size_t) 64 << 20, 1);

    for (auto _ : state)
    {
        state.PauseTiming();
        unsigned sum = 0;

        for (size_t i = 0; i < elsewhere.size(); i += 64)
            sum += elsewhere[i];

        benchmark::DoNotOptimize (sum);
        state.ResumeTiming();

        playing.play();
        benchmark::DoNotOptimize (playing.buffer.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

/** The shares of the block duration: median, 99th and 99.9th percentile, largest, and the mean of each period's
 * largest. */
void reportBlockShares (benchmark::State& state, const char* prefix, const std::vector<double>& blockMs,
                        double blockDurationMs, int blocksPerPeriod)
{
    if (blockMs.empty())
        return;

    double periodMaxSum = 0.0;
    int periods = 0;

    for (size_t first = 0; first + (size_t) blocksPerPeriod <= blockMs.size(); first += (size_t) blocksPerPeriod)
    {
        periodMaxSum +=
            *std::max_element (blockMs.begin() + (long) first, blockMs.begin() + (long) first + blocksPerPeriod);
        ++periods;
    }

    auto sorted = blockMs;
    std::sort (sorted.begin(), sorted.end());
    const auto share = [&] (double fraction)
    { return sorted[std::min (sorted.size() - 1, (size_t) ((double) sorted.size() * fraction))] / blockDurationMs; };

    const std::string name (prefix);
    state.counters[name + "median_share"] = share (0.5);
    state.counters[name + "p99_share"] = share (0.99);
    state.counters[name + "p999_share"] = share (0.999);
    state.counters[name + "max_share"] = sorted.back() / blockDurationMs;

    if (periods > 0)
        state.counters[name + "period_max_share"] = periodMaxSum / periods / blockDurationMs;
}

void pluginWorstBlock (benchmark::State& state)
{
    PlayingProcessor playing ((int) state.range (0));
    const int blockSize = playing.blockSize;

    if (!playing.loadedFor (state))
        return;

    playing.playOneSecond();

    // Blocks per 25 ms period, rounded up: the period's largest block includes its computation.
    const int blocksPerPeriod = (int) std::ceil (0.025 * rate / (double) blockSize);
    std::vector<double> blockMs, blockCpuMs;
    blockMs.reserve (1 << 20);
    blockCpuMs.reserve (1 << 20);

    for (auto _ : state)
    {
        const double cpuStart = threadCpuSeconds() * 1000.0;
        const auto start = std::chrono::steady_clock::now();
        playing.play();
        const auto end = std::chrono::steady_clock::now();
        const double cpuEnd = threadCpuSeconds() * 1000.0;
        benchmark::DoNotOptimize (playing.buffer.getReadPointer (0));

        if (blockMs.size() < blockMs.capacity())
        {
            blockMs.push_back (std::chrono::duration<double, std::milli> (end - start).count());
            blockCpuMs.push_back (cpuEnd - cpuStart);
        }
    }

    const double blockDurationMs = (double) blockSize / rate * 1000.0;
    reportBlockShares (state, "", blockMs, blockDurationMs, blocksPerPeriod);
    reportBlockShares (state, "cpu_", blockCpuMs, blockDurationMs, blocksPerPeriod);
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
/**
    The lookup a VST3 wrapper makes when it sets up its edit controller: the group of every host
    parameter, one search of the parameter tree each (JUCE's getGroupsForParameter walks the tree
    from its start, so the whole setup grows with the square of the parameter count). It is the
    wrapper's code, not the plug-in's; this measures what it costs with the plug-in's parameters.
*/
void vst3ParameterGroups (benchmark::State& state)
{
    PlayingProcessor playing (512);
    const auto& tree = playing.processor.getParameterTree();
    const auto parameters = tree.getParameters (true);

    for (auto _ : state)
        for (auto* parameter : parameters)
            benchmark::DoNotOptimize (tree.getGroupsForParameter (parameter));

    state.counters["parameters"] = (double) parameters.size();
}
} // namespace

BENCHMARK (pluginBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
// Emptying the caches takes far longer than a block: a fixed count keeps the run short.
BENCHMARK (pluginColdBlock)->Arg (64)->Arg (512)->Iterations (300)->Unit (benchmark::kMicrosecond);
BENCHMARK (pluginWorstBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (startUp)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (vst3ParameterGroups)->Iterations (3)->Unit (benchmark::kMillisecond);
