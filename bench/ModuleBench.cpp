// One module of each filter, ladder, EQ, saturation, all-pass and comb type id on a 64-sample slice
// of noise, built by the factory with the settings a user would pick and its output connected to a
// sink that takes the block. The target is a few microseconds per slice at most.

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

namespace
{
constexpr int slice = 64;

/** Takes a block and keeps one sample of it, so that nothing is optimised away. */
class Sink : public ADspModule
{
public:
    explicit Sink (ADspModule* parent) : ADspModule (2, "Sink", 48000.0, parent)
    {
        addInputPinM (new InputPinM (this, "In", &Sink::mono, false));
        addInputPinS (new InputPinS (this, "St In", &Sink::stereo, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int mono (const float* samples, int, int latency, bool) noexcept
    {
        last = samples[slice - 1];
        return latency;
    }

    int stereo (const float* left, const float* right, int, int latency, bool) noexcept
    {
        last = left[slice - 1] + right[slice - 1];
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
    std::array<Setting, 4> settings;
};

const Case cases[] = {
    {33, "Low Pass st 2-pole", {{{"Freq", 800.0f}, {"Q", 1.0f}, {"Type", 1}}}},
    {34, "High Pass st 2-pole", {{{"Freq", 800.0f}, {"Q", 1.0f}, {"Type", 1}}}},
    {35, "Band Pass st 2-pole", {{{"Freq", 800.0f}, {"Width", 400.0f}, {"Type", 1}}}},
    {36, "Notch st 2-pole", {{{"Freq", 800.0f}, {"Width", 400.0f}, {"Type", 1}}}},
    {187, "Allpass RBJ st", {{{"Freq", 800.0f}}}},
    {119, "Multimode Filt st BP", {{{"Filter", 2}, {"Freq", 800.0f}, {"Width", 400.0f}}}},
    {101, "DC filter st", {}},
    {175, "Moog LP mono", {{{"Freq", 2000.0f}, {"Q", 2.0f}}}},
    {176, "Moog LP st", {{{"Freq", 2000.0f}, {"Q", 2.0f}}}},
    {62, "Peak filter st", {{{"Freq", 800.0f}, {"Gain", 6.0f}, {"Q", 2.0f}}}},
    {60, "Low shelf st", {{{"Freq", 200.0f}, {"Gain", 6.0f}}}},
    {28, "Saturation mono", {{{"Amount", 0.5f}}}},
    {28, "Saturation mono oversampled x4 stages", {{{"Amount", 0.5f}, {"Oversample", 1}, {"Stages", 4.0f}}}},
    {40, "Saturation st", {{{"Amount", 0.5f}}}},
    {116, "Allpass st", {{{"Length", 556.0f}}}},
    {141, "Allpass Bank st", {{{"Length0", 556.0f}, {"Length1", 441.0f}, {"Length2", 341.0f}, {"Length3", 225.0f}}}},
    {117, "Comb st", {{{"Length", 1116.0f}, {"Feedback", 0.84f}, {"Damp", 0.2f}}}},
    {143, "Comb Bank st", {{{"Length0", 1116.0f}, {"Length1", 1188.0f}, {"Length2", 1277.0f}, {"Length3", 1356.0f}}}},
};

void moduleSlice (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto module = DspModuleFactory::getInstance().createModule (&root, c.typeId, 48000);

    if (module == nullptr)
    {
        state.SkipWithError ("no module for the type id");
        return;
    }

    Sink sink (&root);
    const bool stereo = !module->getInputPinsS().empty();

    if (stereo)
        module->getOutputPinsS().front()->connect (sink.getInputPinsS().front());
    else
        module->getOutputPinsM().front()->connect (sink.getInputPinsM().front());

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

    std::mt19937 generator (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::array<float, slice> left{}, right{};

    for (size_t i = 0; i < slice; ++i)
    {
        left[i] = uniform (generator);
        right[i] = uniform (generator);
    }

    for (auto _ : state)
    {
        if (stereo)
            module->getInputPinsS().front()->push (left.data(), right.data(), slice);
        else
            module->getInputPinsM().front()->push (left.data(), slice);

        benchmark::DoNotOptimize (sink.last);
    }

    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (moduleSlice)->DenseRange (0, (int) std::size (cases) - 1)->Unit (benchmark::kMicrosecond);
