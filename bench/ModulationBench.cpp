// One control or modulation source of each type id per 64-sample slice: its tick, a block on every
// mono input and its parameter tick (the per-slice list of a module whose parameter is driven), with
// every mono output connected to a sink. Built by the factory with the settings a user would pick.

#include "ModuleSliceBench.h"

namespace
{
struct ModulationCase
{
    int typeId;
    const char* label;
    module_bench::Settings settings;
};

const ModulationCase modulationCases[] = {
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
    constexpr int rate = 44100;
    const auto& c = modulationCases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", rate, nullptr, true);
    auto module = module_bench::createModule (state, root, c.typeId, rate);

    if (module == nullptr)
        return;

    std::vector<std::unique_ptr<module_bench::Sink>> sinks;
    module_bench::connectToSinks (*module, root, sinks, rate);
    module_bench::applySettings (*module, c.settings);

    std::array<float, module_bench::slice> block{};

    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) (i % 16) / 8.0f - 0.9f;

    const bool ticks = module->needsTick();

    for (auto _ : state)
    {
        module->paramClockTick (module_bench::slice);

        if (ticks)
            module->tick (module_bench::slice);

        for (auto* input : module->getInputPinsM())
            input->push (block.data(), module_bench::slice);

        for (auto& sink : sinks)
            benchmark::DoNotOptimize (sink->last);
    }

    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (modulationSlice)->DenseRange (0, (int) std::size (modulationCases) - 1)->Unit (benchmark::kMicrosecond);
