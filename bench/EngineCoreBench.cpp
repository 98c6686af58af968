// The engine core's per-slice work: reading a parameter for every sample of a 64-sample slice,
// and pushing a slice through a chain of pass-through modules.

#include "engine/core/ChangeCodes.h"
#include "engine/graph/EngineRoot.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/DestBus.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/Terminator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr int sliceSize = 64;

/** A root with the engine services, standing in for the root compound. */
class BenchRoot : public ADspModule, public EngineRoot
{
public:
    BenchRoot() : ADspModule (20002, "Root", 48000.0, nullptr), EngineRoot (true) { setSampleAccurateParams (true); }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

float readSlice (const ADspParam& param) noexcept
{
    float sum = 0.0f;

    for (int i = 0; i < sliceSize; ++i)
        sum += param.getValueAt (i);

    return sum;
}

/** A parameter with nothing but its value. */
void paramSlicePlain (benchmark::State& state)
{
    BenchRoot root;
    Terminator owner (4, "Owner", 48000.0, true, &root);
    auto* param = new ADspParam (&owner, "P", 0.0f, 1.0f, 0.5f, false, false);
    owner.addParam (param);

    for (auto _ : state)
        benchmark::DoNotOptimize (readSlice (*param));
}
BENCHMARK (paramSlicePlain);

/** A smoothed parameter in the middle of a ramp, read from its ramp buffer. */
void paramSliceSmoothed (benchmark::State& state)
{
    BenchRoot root;
    Terminator owner (4, "Owner", 48000.0, true, &root);
    auto* param = new ADspParam (&owner, "P", 0.0f, 1.0f, 0.0f, false, true);
    owner.addParam (param);
    param->setSmoothing (true);
    param->setSmoothFactor (0.001f);
    param->setValue (1.0f, ChangeCode::valueChanged);
    root.getRootParamClock().tick (sliceSize);

    for (auto _ : state)
        benchmark::DoNotOptimize (readSlice (*param));
}
BENCHMARK (paramSliceSmoothed);

/** A parameter driven by an output pin, with additive modulation. */
void paramSliceModulated (benchmark::State& state)
{
    BenchRoot root;
    Terminator source (4, "Source", 48000.0, true, &root);
    Terminator owner (4, "Owner", 48000.0, true, &root);
    auto* param = new ADspParam (&owner, "P", 0.0f, 1.0f, 0.25f, false, false);
    owner.addParam (param);
    source.getOutput()->connectParam (param);

    std::array<float, sliceSize> block{};

    for (int i = 0; i < sliceSize; ++i)
        block[(size_t) i] = (float) i / (float) sliceSize * 0.5f;

    source.getOutput()->write (block.data(), sliceSize, 0, false);

    for (auto _ : state)
        benchmark::DoNotOptimize (readSlice (*param));
}
BENCHMARK (paramSliceModulated);

/** One slice pushed through a chain of pass-through modules into a capture bus. */
void pushChain (benchmark::State& state)
{
    const auto length = (size_t) state.range (0);
    BenchRoot root;
    std::vector<std::unique_ptr<Terminator>> chain;

    for (size_t i = 0; i < length; ++i)
    {
        chain.push_back (std::make_unique<Terminator> (4, "Pass", 48000.0, true, &root));

        if (i > 0)
            chain[i - 1]->getOutput()->connect (chain[i]->getInput());
    }

    DestBus bus ("", false);
    chain.back()->getOutput()->connect (bus.getLeftInput());

    std::array<float, sliceSize> input{}, captured{};
    input.fill (0.5f);

    for (auto _ : state)
    {
        bus.setBuffers (captured.data(), nullptr, sliceSize);
        bus.resetPositions();
        benchmark::DoNotOptimize (chain.front()->getInput()->push (input.data(), sliceSize));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (pushChain)->Arg (10)->Arg (100);
} // namespace
