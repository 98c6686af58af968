// The engine's stereo block: host blocks of any length queued into 64-sample slices and run
// through a small graph (stereo in, a chain of stereo terminators as pass-through stages, out).
// Reported per sample, so block sizes compare directly.

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/Terminator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int stereoInId = 0, stereoOutId = 1;
constexpr int stages = 4;

void stereoBlock (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));

    CompoundModule engine (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
    auto* in = dynamic_cast<TerminatorS*> (engine.addModule (stereoInId, {}));
    auto* previous = in->getOutput();

    // Output terminators pass their input on: a chain of them stands for a few simple modules.
    for (int i = 0; i < stages; ++i)
    {
        auto* stage = dynamic_cast<TerminatorS*> (engine.addModule (stereoOutId, {}));
        previous->connect (stage->getInput());
        previous = stage->getOutput();
    }

    engine.prepareAudio (blockSize);
    engine.setSampleAccurateParams (true);

    std::vector<float> inLeft ((size_t) blockSize, 0.25f), inRight ((size_t) blockSize, -0.25f);
    std::vector<float> outLeft ((size_t) blockSize), outRight ((size_t) blockSize);

    for (auto _ : state)
    {
        engine.processStereo (inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), blockSize);
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (stereoBlock)->Arg (1)->Arg (32)->Arg (64)->Arg (100)->Arg (512)->Arg (4096);
