// The DMX universe's channel computation: one pass over all 8192 channels with every channel idle,
// running an oscillator, following sound to light, or crossfading after a preset; the first pass of
// a new universe and a pass in which every channel changes at once. Each iteration is timed on its
// own; the counters give the median and 99th percentile of a pass and their share of one 64-sample
// slice at 48 kHz (1.333 ms). Also the cost of building a universe and the memory it takes.

#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/GlobalClock.h"
#include "engine/graph/CompoundModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
constexpr double sliceMs = 64.0 / 48000.0 * 1000.0;

/** Times one tick of the universe (a pass) and keeps its time (ms) while there is room. */
void timeUniversePass (DmxUniverse& universe, int passSamples, std::vector<double>& passMs)
{
    const auto start = std::chrono::steady_clock::now();
    universe.tick (passSamples);
    const auto end = std::chrono::steady_clock::now();

    if (passMs.size() < passMs.capacity())
        passMs.push_back (std::chrono::duration<double, std::milli> (end - start).count());
}

/** Sets the median, 99th percentile and largest of the timed passes (ms), and the median's and
    the 99th percentile's share of one slice. */
void reportUniversePasses (benchmark::State& state, std::vector<double>& passMs)
{
    if (passMs.empty())
        return;

    std::sort (passMs.begin(), passMs.end());
    const double median = passMs[passMs.size() / 2];
    const double p99 = passMs[std::min (passMs.size() - 1, passMs.size() * 99 / 100)];
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = passMs.back();
    state.counters["median_slice_share"] = median / sliceMs;
    state.counters["p99_slice_share"] = p99 / sliceMs;
}

/** Keeps the benchmark away from the user's settings file. */
void useTemporarySettingsFolder()
{
    static const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumora-bench-config");
    folder.createDirectory();
    setenv ("LUMORA_CONFIG_DIR", folder.getFullPathName().toRawUTF8(), 1);
}

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);

    return 0;
}

enum class Load
{
    idle,
    oscillators,
    soundToLight,
    crossfading
};

void BM_DmxUniverseComputation (benchmark::State& state)
{
    useTemporarySettingsFolder();
    const auto load = (Load) state.range (0);
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    auto universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 48000.0, root.get());

    if (load == Load::oscillators || load == Load::crossfading)
        for (int c = 0; c < DmxUniverse::numChannels; ++c)
            universe->setOscType (c, 1 + c % 5);

    if (load == Load::soundToLight)
    {
        for (int c = 0; c < DmxUniverse::numChannels; ++c)
        {
            universe->setStLevel (c, 1.0f);
            universe->setStBand (c, c % 4);
        }
    }

    if (load == Load::crossfading)
    {
        // A very long fade keeps every channel crossfading and every parameter fading.
        DmxUniverse::fadeTime = 10000.0f;
        auto preset = juce::parseXML ("<FenwoldPreset><DmxUniverse><c n=\"0\" t=\"2\"/></DmxUniverse></FenwoldPreset>");
        universe->readState (*preset);

        for (int c = 0; c < DmxUniverse::numChannels; ++c)
            universe->setOscType (c, 1 + (c + 2) % 5);

        DmxUniverse::fadeTime = 0.0f;
    }

    std::array<float, 64> noise{};
    juce::Random random (3);

    for (auto& sample : noise)
        sample = random.nextFloat() - 0.5f;

    const int passSamples = (int) universe->getComputePeriod() + 1;
    std::vector<double> passMs;
    passMs.reserve (1 << 16);

    for (auto _ : state)
    {
        state.PauseTiming();
        universe->processAudio (noise.data(), noise.data(), 64, 0, false);
        GlobalClock::instance().advance (passSamples);
        state.ResumeTiming();

        timeUniversePass (*universe, passSamples, passMs);
    }

    reportUniversePasses (state, passMs);

    static const char* const labels[] = {"all idle", "all oscillators", "all sound to light", "all crossfading"};
    state.SetLabel (labels[state.range (0)]);
}
BENCHMARK (BM_DmxUniverseComputation)
    ->Arg ((int) Load::idle)
    ->Arg ((int) Load::oscillators)
    ->Arg ((int) Load::soundToLight)
    ->Arg ((int) Load::crossfading)
    ->Unit (benchmark::kMicrosecond);

/**
    The first pass of a new universe. The channels where nothing moves took their first value
    while the universe was built, so the pass visits none of them; before that, this pass visited
    all 8192, each filling its slice and notifying its observers, and made the largest block of a
    run. Each iteration builds a universe (not timed) and times its first pass.
*/
void BM_DmxUniverseFirstPass (benchmark::State& state)
{
    useTemporarySettingsFolder();
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    std::vector<double> passMs;
    passMs.reserve (1 << 16);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 48000.0, root.get());
        const int passSamples = (int) universe->getComputePeriod() + 1;
        GlobalClock::instance().advance (passSamples);
        state.ResumeTiming();

        timeUniversePass (*universe, passSamples, passMs);

        state.PauseTiming();
        universe.reset();
        state.ResumeTiming();
    }

    reportUniversePasses (state, passMs);
}
BENCHMARK (BM_DmxUniverseFirstPass)->Unit (benchmark::kMicrosecond)->Iterations (40);

/**
    A pass in which every channel takes a new value at once (every pixel level changes between
    passes): each channel fills its slice and notifies its observers, with the universe warm.
*/
void BM_DmxUniverseAllChannelsChange (benchmark::State& state)
{
    useTemporarySettingsFolder();
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    auto universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 48000.0, root.get());
    const int passSamples = (int) universe->getComputePeriod() + 1;
    std::vector<double> passMs;
    passMs.reserve (1 << 16);
    float level = 0.0f;

    for (auto _ : state)
    {
        state.PauseTiming();
        level = level == 0.0f ? 0.5f : 0.0f;

        for (int c = 0; c < DmxUniverse::numChannels; ++c)
            universe->setPixelLevel (c, level);

        GlobalClock::instance().advance (passSamples);
        state.ResumeTiming();

        timeUniversePass (*universe, passSamples, passMs);
    }

    reportUniversePasses (state, passMs);
}
BENCHMARK (BM_DmxUniverseAllChannelsChange)->Unit (benchmark::kMicrosecond);

/** How long a preset's universe state holds the channel state lock (the computation waits that long). */
void BM_DmxUniverseReadState (benchmark::State& state)
{
    useTemporarySettingsFolder();
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    auto universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 48000.0, root.get());

    for (int c = 0; c < DmxUniverse::numChannels; c += 4)
    {
        universe->setOscType (c, 1 + c % 5);
        universe->setStLevel (c + 1, 1.0f);
    }

    auto preset = std::make_unique<juce::XmlElement> ("FenwoldPreset");
    universe->writeState (*preset);

    for (auto _ : state)
        universe->readState (*preset);

    state.SetLabel ("4096 channels set");
}
BENCHMARK (BM_DmxUniverseReadState)->Unit (benchmark::kMillisecond);

void BM_DmxUniverseConstruction (benchmark::State& state)
{
    useTemporarySettingsFolder();
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    long growthKb = 0;

    for (auto _ : state)
    {
        const long before = residentKilobytes();
        auto universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 48000.0, root.get());
        growthKb = std::max (growthKb, residentKilobytes() - before);
        benchmark::DoNotOptimize (universe.get());
    }

    state.counters["rss_growth_MB"] = (double) growthKb / 1024.0;
}
BENCHMARK (BM_DmxUniverseConstruction)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
