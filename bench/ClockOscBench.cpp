// The engine's per-slice clock work and the table oscillators: one parameter-clock tick over many
// smoothed parameters, and the oscillator reads the DMX universe makes every 25 ms of audio.

#include "engine/clock/GlobalClock.h"
#include "engine/clock/ParamClock.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/osc/WaveTableOsc.h"
#include "engine/params/ADspParam.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
/** A root with the engine services whose parameters are all smoothed and sample-accurate. */
class SmoothedRoot : public ADspModule, public EngineRoot
{
public:
    explicit SmoothedRoot (int numParams) : ADspModule (20002, "Root", 48000.0, nullptr), EngineRoot (false)
    {
        setSampleAccurateParams (true);

        for (int i = 0; i < numParams; ++i)
        {
            auto* param = new ADspParam (this, "P" + juce::String (i), 0.0f, 1.0f, 0.0f, true, true);
            addParam (param); // the module owns it from here on
            param->setSmoothing (true);
            param->setSmoothFactor (0.001f); // ramps that take thousands of slices
            params.push_back (param);
        }
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** Sends every parameter towards the other end of its range. Not timed often. */
    void retarget (float target)
    {
        for (auto* param : params)
            param->setValue (target, 2);
    }

    std::vector<ADspParam*> params;
};

/**
    One ParamClock tick of 64 samples over range (0) smoothed parameters: with range (1) set every
    parameter is ramping, otherwise all are settled (the steady state between changes).
*/
void paramClockTickSmoothed (benchmark::State& state)
{
    SmoothedRoot root ((int) state.range (0));
    const bool ramping = state.range (1) != 0;
    auto& clock = root.getRootParamClock();
    float target = 1.0f;
    if (ramping)
        root.retarget (target);
    int ticks = 0;

    for (auto _ : state)
    {
        clock.tick (64);

        // Keep the ramps running: a new target every 1000 slices (amortised, well below 1 %).
        if (ramping && ++ticks == 1000)
        {
            ticks = 0;
            target = 1.0f - target;
            root.retarget (target);
        }
    }
}
BENCHMARK (paramClockTickSmoothed)->ArgNames ({"params", "ramping"})->ArgsProduct ({{600, 8192}, {1, 0}});

/**
    16384 oscillator samples: the position advanced and wrapped, and the sample read, as the DMX
    universe does for its 8192 channel oscillator pairs every 25 ms. Mode 0 reads the plain table,
    1 interpolates, 2 reads the band-limited ramp, 3 also re-syncs to the GlobalClock each sample.
*/
void waveTableOscSamples (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    auto osc = std::make_unique<WaveTableOsc> (1, 1.0f);
    osc->setSampleRate (48000.0f);
    osc->setTableSize (mode == 2 ? 1024 : 500);
    osc->setShape (mode == 2 ? 3 : 0);
    osc->setInterpolate (mode == 1);
    osc->setBandLimited (mode == 2);
    osc->setFrequency (2.7f);
    osc->buildTables();
    GlobalClock::instance().setSamplePosition (123456);

    const auto size = (float) osc->getTableSize();

    for (auto _ : state)
    {
        float sum = 0.0f;

        for (int i = 0; i < 16384; ++i)
        {
            if (mode == 3)
                osc->syncToClock (true);

            float position = osc->getPosition() + osc->getIncrement() * 1200.0f; // one 25 ms step
            while (position >= size)
                position -= size;
            osc->setPosition (position);
            sum += osc->getSample();
        }

        benchmark::DoNotOptimize (sum);
    }

    state.SetItemsProcessed (state.iterations() * 16384);
}
BENCHMARK (waveTableOscSamples)->Arg (0)->Arg (1)->Arg (2)->Arg (3);
} // namespace
