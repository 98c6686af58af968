// One sequencer, tape stop, MIDI, switch, rectifier, comparator or dither module per 64-sample
// slice, built by the factory with the settings a user would pick: its tick when it produces its
// own output, else a block of noise pushed through its first input, every output connected to a
// sink that takes the block. The MIDI modules take a few events per slice through the engine's
// dispatch. The target is a few microseconds per slice at most.

#include "ModuleSliceBench.h"

#include "engine/clock/GlobalClock.h"
#include "engine/graph/MidiDispatch.h"

namespace
{
struct SignalCase
{
    int typeId;
    const char* label;
    module_bench::Settings settings;
};

const SignalCase signalCases[] = {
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
    const auto& c = signalCases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto module = module_bench::createModule (state, root, c.typeId);

    if (module == nullptr)
        return;

    std::vector<std::unique_ptr<module_bench::Sink>> sinks;
    module_bench::connectToSinks (*module, root, sinks);
    module_bench::applySettings (*module, c.settings);
    module->paramClockTick (module_bench::slice);

    const module_bench::NoiseSlice noise;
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
            module->tick (module_bench::slice);
        else if (!module->getInputPinsS().empty())
            module->getInputPinsS().front()->push (noise.left.data(), noise.right.data(), module_bench::slice);
        else
            module->getInputPinsM().front()->push (noise.left.data(), module_bench::slice);

        clock.advance (module_bench::slice);

        for (auto& sink : sinks)
            benchmark::DoNotOptimize (sink->last);
    }

    clock.setSamplePosition (start);
    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (signalModuleSlice)->DenseRange (0, (int) std::size (signalCases) - 1)->Unit (benchmark::kMicrosecond);
