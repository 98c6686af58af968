// One module of each compressor, expander, envelope and meter type id on a 64-sample slice of noise,
// built by the factory with the settings a user would pick and its output connected to a sink that
// takes the block. The target is a few microseconds per slice at most.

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
    {27, "Compressor mono", {{{"Thresh", -24.0f}, {"Ratio", 0.25f}, {"Knee", 6.0f}, {"RMS Time", 5.0f}}}},
    {27, "Compressor mono oversampled", {{{"Thresh", -24.0f}, {"Ratio", 0.25f}, {"Oversample", 1}}}},
    {37, "Compressor st", {{{"Thresh", -24.0f}, {"Ratio", 0.25f}, {"Knee", 6.0f}, {"RMS Time", 5.0f}}}},
    {92, "S/C Compressor mono", {{{"Thresh", -24.0f}, {"Attack", 5.0f}, {"Release", 100.0f}}}},
    {93, "S/C Compressor st", {{{"Thresh", -24.0f}, {"Attack", 5.0f}, {"Release", 100.0f}}}},
    {51, "Expander mono", {{{"Thresh", -30.0f}, {"Hold", 10.0f}}}},
    {52, "Expander st", {{{"Thresh", -30.0f}, {"Hold", 10.0f}}}},
    {156, "S/C Expander mono", {{{"Thresh", -30.0f}, {"Floor", -40.0f}}}},
    {157, "S/C Expander st", {{{"Thresh", -30.0f}, {"Floor", -40.0f}}}},
    {10001, "Envelope Follower", {{{"Attack", 5.0f}, {"Release", 50.0f}}}},
    {10009, "ADSR", {}},
};

void dynamicsSlice (benchmark::State& state)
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
    module->prepareBlock();

    std::mt19937 generator (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::array<float, slice> left{}, right{};

    for (size_t i = 0; i < slice; ++i)
    {
        left[i] = uniform (generator);
        right[i] = uniform (generator);
    }

    // A gate for the ADSR that changes level every block keeps it in its attack.
    for (auto _ : state)
    {
        if (stereo)
        {
            if (module->getInputPinsS().size() > 1)
                module->getInputPinsS()[1]->push (right.data(), left.data(), slice);

            module->getInputPinsS().front()->push (left.data(), right.data(), slice);
        }
        else
        {
            if (module->getInputPinsM().size() > 1 && module->getInputPinsM()[1]->getName() == "Sidechain")
                module->getInputPinsM()[1]->push (right.data(), slice);

            module->getInputPinsM().front()->push (left.data(), slice);
        }

        benchmark::DoNotOptimize (sink.last);
    }

    state.SetLabel (c.label);
}

/** A meter module's slice: its level parameters take a block of noise, then its clock tick meters it. */
void meterSlice (benchmark::State& state)
{
    const int typeIds[] = {97, 9100, 9001, 9000};
    const int typeId = typeIds[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto module = DspModuleFactory::getInstance().createModule (&root, typeId, 48000);

    if (module == nullptr)
    {
        state.SkipWithError ("no module for the type id");
        return;
    }

    std::vector<std::unique_ptr<Sink>> sinks;

    for (auto* out : module->getOutputPinsM())
    {
        sinks.push_back (std::make_unique<Sink> (&root));
        out->connect (sinks.back()->getInputPinsM().front());
    }

    std::vector<ADspParam*> levels;

    for (auto* param : module->getParams())
        if (param->isMeter())
        {
            param->markModulated(); // as when an output drives it
            levels.push_back (param);
        }

    std::mt19937 generator (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::array<std::array<float, slice>, 2> blocks{};

    for (auto& block : blocks)
        for (auto& sample : block)
            sample = uniform (generator);

    size_t turn = 0;

    for (auto _ : state)
    {
        // Alternate blocks, so that each one differs from what the parameter holds.
        for (auto* level : levels)
            level->modulationInput (blocks[turn].data(), slice, 0, false);

        turn ^= 1;
        module->paramClockTick (slice);
        module->tick (slice);
        benchmark::DoNotOptimize (sinks.empty() ? nullptr : sinks.front().get());
    }

    state.SetLabel (module->getModuleName().toStdString());
}
} // namespace

BENCHMARK (dynamicsSlice)->DenseRange (0, (int) std::size (cases) - 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterSlice)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
