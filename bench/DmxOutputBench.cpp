// The DMX output pass: copying the channel table under its lock, then modifiers, grand master and
// patch for all 16 universes; the time the lock is held; and the period jitter of the output thread.
// The jitter run lasts 0.5 s unless LUMORA_BENCH_LONG is set (then 10 s).

#include "dmx/output/DmxHandler.h"
#include "platform/Locks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
class NullSink : public DmxSink
{
public:
    void sendFrame (const DmxRenderedFrame& frame) override { benchmark::DoNotOptimize (frame.usbFrame[1]); }
};

/** Period of each pass, from the time the frame reached the sink. */
class TimingSink : public DmxSink
{
public:
    TimingSink() { stamps.reserve (1024); }

    void sendFrame (const DmxRenderedFrame&) override
    {
        if (stamps.size() < stamps.capacity())
            stamps.push_back (std::chrono::steady_clock::now());
    }

    std::vector<std::chrono::steady_clock::time_point> stamps;
};

void fillTable (bool modifyAll)
{
    const juce::ScopedLock lock (platform::channelTableLock());
    auto& t = DmxHandler::table();

    for (size_t i = 0; i < t.channelValues.size(); ++i)
    {
        t.channelValues[i] = (std::uint8_t) (i * 13);
        t.chMods[i].reset();

        if (modifyAll)
        {
            t.chMods[i].setSkew (2.0);
            t.chMods[i].setMinVal (10);
            t.chMods[i].setScale (0.9);
        }
    }

    DmxHandler::grandMaster() = 0.8f;
}

void BM_DmxOutputPass (benchmark::State& state)
{
    const bool modifyAll = state.range (0) != 0;
    fillTable (modifyAll);
    DmxHandler handler{0};
    NullSink sink;
    handler.addSink (&sink);

    for (int i = 0; i < 512; ++i)
        handler.addPatch (i + 1, 8192 - i);

    for (auto _ : state)
        handler.runPass();

    state.SetLabel (modifyAll ? "8192 modified channels" : "no modifiers");
    fillTable (false);
}
BENCHMARK (BM_DmxOutputPass)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_DmxTableLockHeld (benchmark::State& state)
{
    const bool modifyAll = state.range (0) != 0;
    fillTable (modifyAll);
    DmxHandler handler{0};
    DmxTableCopy copy;
    copy.modifiers.reserve ((size_t) DmxSizes::channelCount);

    for (auto _ : state)
    {
        handler.copyTable (copy);
        benchmark::DoNotOptimize (copy.values[0]);
    }

    state.SetLabel (modifyAll ? "8192 modified channels" : "no modifiers");
    fillTable (false);
}
BENCHMARK (BM_DmxTableLockHeld)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_DmxThreadPeriodJitter (benchmark::State& state)
{
    const bool longRun = std::getenv ("LUMORA_BENCH_LONG") != nullptr;
    const auto duration = longRun ? std::chrono::milliseconds (10000) : std::chrono::milliseconds (500);

    for (auto _ : state)
    {
        DmxHandler handler{0};
        TimingSink sink;
        handler.addSink (&sink);
        handler.startThread (juce::Thread::Priority::high);
        std::this_thread::sleep_for (duration);
        handler.stopThread (4000);

        std::vector<double> errors;

        for (size_t i = 1; i < sink.stamps.size(); ++i)
        {
            const double period =
                std::chrono::duration<double, std::milli> (sink.stamps[i] - sink.stamps[i - 1]).count();
            errors.push_back (std::abs (period - 40.0));
        }

        if (errors.empty())
            continue;

        std::sort (errors.begin(), errors.end());
        state.counters["passes"] = (double) sink.stamps.size();
        state.counters["median_error_ms"] = errors[errors.size() / 2];
        state.counters["p99_error_ms"] =
            errors[std::min (errors.size() - 1, (size_t) std::ceil ((double) errors.size() * 0.99) - 1)];
        state.counters["max_error_ms"] = errors.back();
    }
}
BENCHMARK (BM_DmxThreadPeriodJitter)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
