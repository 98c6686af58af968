// One module of each compressor, expander, envelope and meter type id on a 64-sample slice of noise,
// built by the factory with the settings a user would pick and its output connected to a sink that
// takes the block. The target is a few microseconds per slice at most.

#include "ModuleSliceBench.h"

namespace
{
struct DynamicsCase
{
    int typeId;
    const char* label;
    module_bench::Settings settings;
};

const DynamicsCase dynamicsCases[] = {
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
    const auto& c = dynamicsCases[state.range (0)];
    module_bench::SingleModule bench (state, c.typeId, c.settings);

    if (bench.module == nullptr)
        return;

    auto& module = *bench.module;
    module.prepareBlock();

    const module_bench::NoiseSlice noise;

    // A gate for the ADSR that changes level every block keeps it in its attack. A side-chain input
    // takes the other channel before the main input takes its block.
    for (auto _ : state)
    {
        if (bench.stereo)
        {
            if (module.getInputPinsS().size() > 1)
                module.getInputPinsS()[1]->push (noise.right.data(), noise.left.data(), module_bench::slice);
        }
        else if (module.getInputPinsM().size() > 1 && module.getInputPinsM()[1]->getName() == "Sidechain")
        {
            module.getInputPinsM()[1]->push (noise.right.data(), module_bench::slice);
        }

        bench.push (noise);
        benchmark::DoNotOptimize (bench.sink.last);
    }

    state.SetLabel (c.label);
}

/** A meter module's slice: its level parameters take a block of noise, then its clock tick meters it. */
void meterSlice (benchmark::State& state)
{
    const int typeIds[] = {97, 9100, 9001, 9000};
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto module = module_bench::createModule (state, root, typeIds[state.range (0)]);

    if (module == nullptr)
        return;

    std::vector<std::unique_ptr<module_bench::Sink>> sinks;
    module_bench::connectToSinks (*module, root, sinks);

    std::vector<ADspParam*> levels;

    for (auto* param : module->getParams())
        if (param->isMeter())
        {
            param->markModulated(); // as when an output drives it
            levels.push_back (param);
        }

    const module_bench::NoiseSlice noise;
    const std::array<const float*, 2> blocks = {noise.left.data(), noise.right.data()};
    size_t turn = 0;

    for (auto _ : state)
    {
        // Alternate blocks, so that each one differs from what the parameter holds.
        for (auto* level : levels)
            level->modulationInput (blocks[turn], module_bench::slice, 0, false);

        turn ^= 1;
        module->paramClockTick (module_bench::slice);
        module->tick (module_bench::slice);
        benchmark::DoNotOptimize (sinks.empty() ? nullptr : sinks.front().get());
    }

    state.SetLabel (module->getModuleName().toStdString());
}
} // namespace

BENCHMARK (dynamicsSlice)->DenseRange (0, (int) std::size (dynamicsCases) - 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterSlice)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
