// One control or modulation source of each type id per 64-sample slice: its tick, a block on every
// mono input and its parameter tick (the per-slice list of a module whose parameter is driven), with
// every mono output connected to a sink. Built by the factory with the settings a user would pick.

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr int slice = 64;

/** Takes a block and keeps one sample of it, so that nothing is optimised away. */
class ModulationSink : public ADspModule
{
public:
    explicit ModulationSink (ADspModule* parent) : ADspModule (2, "Sink", 44100.0, parent)
    {
        addInputPinM (new InputPinM (this, "In", &ModulationSink::mono, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int mono (const float* samples, int numSamples, int latency, bool) noexcept
    {
        if (numSamples > 0)
            last = samples[numSamples - 1];

        return latency;
    }

    float last = 0.0f;
};

struct Setting
{
    const char* name;
    float value; ///< a value, or a choice's index
};

struct Case
{
    int typeId;
    const char* label;
    std::array<Setting, 3> settings;
};

const Case cases[] = {
    {10002, "Control", {}},
    {10004, "Real Number", {}},
    {10005, "Integer Number", {}},
    {10006, "Decibel Number", {{{"Value", -6.0f}}}},
    {9002, "Frequency Number", {}},
    {94, "Tempo Control", {{{"Unit", 3}, {"Length", 3.0f}}}},
    {95, "Freq Control", {}},
    {96, "Note Control", {{{"Note", 9}, {"Octave", 5.0f}}}},
    {162, "Range Display", {{{"Units", 2}, {"Value", 40.0f}}}},
    {70, "1-Op Math A*Val", {{{"Operation", 3}, {"Val", 0.5f}}}},
    {81, "2-Op Math A/B", {{{"Operation", 4}}}},
    {144, "Chaos", {}},
    {10000, "Oscillator (Speed) sine", {{{"Speed", 5.0f}}}},
    {10003, "Oscillator (Tempo) triangle", {{{"Type", 2}, {"Unit", 3}}}},
    {10007, "Oscillator (Period) sine interpolated", {{{"Interpolate", 1}, {"Period", 250.0f}}}},
    {10007, "Oscillator (Period) band-limited saw", {{{"Type", 3}, {"Bandlimited", 1}}}},
    {10008, "Noise Generator", {}},
    {65, "Sample & Hold", {{{"Hold Time", 5.0f}}}},
};

void modulationSlice (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 44100, nullptr, true);
    auto module = DspModuleFactory::getInstance().createModule (&root, c.typeId, 44100);

    if (module == nullptr)
    {
        state.SkipWithError ("no module for the type id");
        return;
    }

    std::vector<std::unique_ptr<ModulationSink>> sinks;

    for (auto* output : module->getOutputPinsM())
    {
        sinks.push_back (std::make_unique<ModulationSink> (&root));
        output->connect (sinks.back()->getInputPinsM().front());
    }

    for (const auto& setting : c.settings)
    {
        if (setting.name == nullptr)
            continue;

        auto* param = module->findParam (setting.name);

        if (auto* choice = dynamic_cast<EnumParam*> (param))
            choice->setIndex ((int) setting.value, 2);
        else if (param != nullptr)
            param->setValue (setting.value, 2);
    }

    module->refreshParams();

    std::array<float, slice> block{};

    for (size_t i = 0; i < slice; ++i)
        block[i] = (float) (i % 16) / 8.0f - 0.9f;

    const bool ticks = module->needsTick();

    for (auto _ : state)
    {
        module->paramClockTick (slice);

        if (ticks)
            module->tick (slice);

        for (auto* input : module->getInputPinsM())
            input->push (block.data(), slice);

        for (auto& sink : sinks)
            benchmark::DoNotOptimize (sink->last);
    }

    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (modulationSlice)->DenseRange (0, (int) std::size (cases) - 1)->Unit (benchmark::kMicrosecond);
