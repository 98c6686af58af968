// One sequencer, tape stop, MIDI, switch, rectifier, comparator or dither module per 64-sample
// slice, built by the factory with the settings a user would pick: its tick when it produces its
// own output, else a block of noise pushed through its first input, every output connected to a
// sink that takes the block. The MIDI modules take a few events per slice through the engine's
// dispatch. The target is a few microseconds per slice at most.

#include "engine/clock/GlobalClock.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/graph/MidiDispatch.h"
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

namespace
{
constexpr int slice = 64;

/** Takes blocks and keeps one sample of the last, so that nothing is optimised away. */
class SignalSink : public ADspModule
{
public:
    explicit SignalSink (ADspModule* parent) : ADspModule (2, "Sink", 48000.0, parent)
    {
        addInputPinM (new InputPinM (this, "In", &SignalSink::mono, false));
        addInputPinS (new InputPinS (this, "St In", &SignalSink::stereo, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int mono (const float* samples, int n, int latency, bool) noexcept
    {
        last += n > 0 ? samples[n - 1] : 0.0f;
        return latency;
    }

    int stereo (const float* left, const float* right, int n, int latency, bool) noexcept
    {
        last += n > 0 ? left[n - 1] + right[n - 1] : 0.0f;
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
    {136, "Step Sequencer 8", {{{"StepTime", 50.0f}}}},
    {138, "Step Sequencer 32", {{{"StepTime", 5.0f}}}},
    {181, "Melody", {{{"StepTime", 50.0f}, {"Density", 0.7f}}}},
    {181, "Melody redrawn every cycle", {{{"StepTime", 0.1f}, {"NumSteps", 1.0f}, {"Density", 1.0f}}}},
    {183, "Tape Stop off", {}},
    {183, "Tape Stop running down", {{{"Power", 1.0f}, {"StopFactor", 0.999f}}}},
    {151, "MIDI Controller", {{{"Controller", 7.0f}}}},
    {152, "MIDI Notes", {{{"Legato", 20.0f}}}},
    {91, "2-Way Switch st", {{{"State", 1}}}},
    {133, "Switch 8-to-1 st", {{{"State", 0}}}},
    {171, "Switch 12-to-1 mono", {{{"State", 0}}}},
    {115, "Switch 1-to-8 st", {{{"State", 5}}}},
    {146, "Rectify st", {{{"Threshold", -0.2f}}}},
    {155, "Comparator divide 3", {{{"Divide by", 3.0f}}}},
    {13, "Dither NORMAL", {{{"Type", 1}}}},
};

void signalModuleSlice (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto module = DspModuleFactory::getInstance().createModule (&root, c.typeId, 48000);

    if (module == nullptr)
    {
        state.SkipWithError ("no module for the type id");
        return;
    }

    SignalSink sink (&root);

    for (auto* out : module->getOutputPinsM())
        out->connect (sink.getInputPinsM().front());

    for (auto* out : module->getOutputPinsS())
        out->connect (sink.getInputPinsS().front());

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
    module->paramClockTick (slice);

    std::mt19937 generator (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::array<float, slice> left{}, right{};

    for (size_t i = 0; i < slice; ++i)
    {
        left[i] = uniform (generator);
        right[i] = uniform (generator);
    }

    MidiDispatcher dispatcher (64);
    const std::vector<MidiEventRecord> events = {
        {0x90, 60, 100, 0}, {0xB0, 7, 90, 10}, {0xE0, 0, 80, 20}, {0x80, 60, 0, 30}};
    const bool midi = c.typeId == 151 || c.typeId == 152;
    auto& clock = GlobalClock::instance();
    const auto start = clock.getSamplePosition();

    for (auto _ : state)
    {
        if (midi)
            dispatcher.dispatch (root, events, {});

        if (module->needsTick())
            module->tick (slice);
        else if (!module->getInputPinsS().empty())
            module->getInputPinsS().front()->push (left.data(), right.data(), slice);
        else
            module->getInputPinsM().front()->push (left.data(), slice);

        clock.advance (slice);
        benchmark::DoNotOptimize (sink.last);
    }

    clock.setSamplePosition (start);
    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (signalModuleSlice)->DenseRange (0, (int) std::size (cases) - 1)->Unit (benchmark::kMicrosecond);
