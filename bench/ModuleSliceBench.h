// What the benchmarks of one module per 64-sample slice share: the slice, a sink that takes a
// module's output, a case's settings and how they are applied, a slice of noise, and the module
// built by the factory with its first output in a sink.

#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace module_bench
{
/** The samples a module takes per call. */
constexpr int slice = 64;

/** Takes blocks of any length and keeps the last sample of the last one, so that nothing is optimised away. */
class Sink : public ADspModule
{
public:
    explicit Sink (ADspModule* parent, double sampleRate = 48000.0) : ADspModule (2, "Sink", sampleRate, parent)
    {
        addInputPinM (new InputPinM (this, "In", &Sink::mono, false));
        addInputPinS (new InputPinS (this, "St In", &Sink::stereo, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int mono (const float* samples, int n, int latency, bool) noexcept
    {
        if (n > 0)
            last = samples[n - 1];

        return latency;
    }

    int stereo (const float* left, const float* right, int n, int latency, bool) noexcept
    {
        if (n > 0)
            last = left[n - 1] + right[n - 1];

        return latency;
    }

    float last = 0.0f;
};

struct Setting
{
    const char* name;
    float value; ///< a value, or a choice's index
};

/** A case's settings, by parameter name; the unused entries have none. */
using Settings = std::array<Setting, 4>;

/** Sets each named parameter (a choice by its index, any other by its value), then refreshes the module. */
inline void applySettings (ADspModule& module, const Settings& settings)
{
    for (const auto& setting : settings)
    {
        if (setting.name == nullptr)
            continue;

        auto* param = module.findParam (setting.name);

        if (auto* choice = dynamic_cast<EnumParam*> (param))
            choice->setIndex ((int) setting.value, 2);
        else if (param != nullptr)
            param->setValue (setting.value, 2);
    }

    module.refreshParams();
}

/** A stereo slice of noise in [-0.5, 0.5), the same for every run. */
struct NoiseSlice
{
    NoiseSlice()
    {
        std::mt19937 generator (7);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

        for (size_t i = 0; i < slice; ++i)
        {
            left[i] = uniform (generator);
            right[i] = uniform (generator);
        }
    }

    std::array<float, slice> left{}, right{};
};

/** The factory's module of the type id in the parent; null, with the benchmark skipped, when there is none. */
inline std::unique_ptr<ADspModule> createModule (benchmark::State& state, ADspModule& parent, int typeId,
                                                 int sampleRate = 48000)
{
    auto module = DspModuleFactory::getInstance().createModule (&parent, typeId, sampleRate);

    if (module == nullptr)
        state.SkipWithError ("no module for the type id");

    return module;
}

/** Connects every mono and stereo output of the module to a sink of its own (an input takes one source). */
inline void connectToSinks (ADspModule& module, ADspModule& parent, std::vector<std::unique_ptr<Sink>>& sinks,
                            double sampleRate = 48000.0)
{
    for (auto* output : module.getOutputPinsM())
        output->connect (sinks.emplace_back (std::make_unique<Sink> (&parent, sampleRate))->getInputPinsM().front());

    for (auto* output : module.getOutputPinsS())
        output->connect (sinks.emplace_back (std::make_unique<Sink> (&parent, sampleRate))->getInputPinsS().front());
}

/**
    One module of a type id built by the factory in a compound of its own, its first output connected
    to a sink (the stereo output when the module has a stereo input), then its settings applied.
    module is null, and the benchmark skipped, when the factory has no such type id.
*/
struct SingleModule
{
    SingleModule (benchmark::State& state, int typeId, const Settings& settings)
        : module (createModule (state, root, typeId))
    {
        if (module == nullptr)
            return;

        stereo = !module->getInputPinsS().empty();

        if (stereo)
            module->getOutputPinsS().front()->connect (sink.getInputPinsS().front());
        else
            module->getOutputPinsM().front()->connect (sink.getInputPinsM().front());

        applySettings (*module, settings);
    }

    /** Pushes the slice through the first input: the stereo one when the module has one. */
    void push (const NoiseSlice& noise) noexcept
    {
        if (stereo)
            module->getInputPinsS().front()->push (noise.left.data(), noise.right.data(), slice);
        else
            module->getInputPinsM().front()->push (noise.left.data(), slice);
    }

    CompoundModule root{CompoundModule::typeId, "Bench", 48000, nullptr, true};
    std::unique_ptr<ADspModule> module;
    Sink sink{&root};
    bool stereo = false;
};

/** A module of a type id with its settings, named in the benchmark's label. */
struct SliceCase
{
    int typeId;
    const char* label;
    Settings settings;
};

/** Times the case's module taking one slice of noise through its first input. */
inline void runSlices (benchmark::State& state, const SliceCase& c)
{
    SingleModule single (state, c.typeId, c.settings);

    if (single.module == nullptr)
        return;

    const NoiseSlice noise;

    for (auto _ : state)
    {
        single.push (noise);
        benchmark::DoNotOptimize (single.sink.last);
    }

    state.SetLabel (c.label);
}
} // namespace module_bench
