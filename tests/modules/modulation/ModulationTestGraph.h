#pragma once

// The modulation modules' test graph: a real root compound whose children come from the module
// factory, a sink that keeps everything it receives, and the slice driver that stands in for the
// engine's loop (parameter clock, then the ticks).

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace lumora::test
{
/** A mono sink that keeps every sample and counts blocks and empty blocks (reserved in advance). */
class KeepingSink : public ADspModule
{
public:
    explicit KeepingSink (ADspModule* parent) : ADspModule (2, "Sink", 44100.0, parent)
    {
        addInputPinM (in = new InputPinM (this, "In", &KeepingSink::monoIn, false));
        samples.reserve (1 << 20);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int monoIn (const float* block, int numSamples, int latency, bool) noexcept
    {
        lastLatency = latency;

        if (numSamples == 0)
            ++emptyBlocks;
        else
            ++blocks;

        if (samples.size() + (size_t) numSamples <= samples.capacity())
            samples.insert (samples.end(), block, block + numSamples);

        return 7;
    }

    /** The last sample received (NaN when none). */
    float last() const { return samples.empty() ? std::nanf ("") : samples.back(); }

    void clear()
    {
        samples.clear();
        blocks = emptyBlocks = 0;
    }

    InputPinM* in;
    std::vector<float> samples;
    int blocks = 0;
    int emptyBlocks = 0;
    int lastLatency = -1;
};

/** A root compound at a given rate with modules added through the factory, and sinks for their outputs. */
struct ModulationGraph
{
    explicit ModulationGraph (int rate = 44100) : root (CompoundModule::typeId, "Lumora", rate, nullptr, false) {}

    ~ModulationGraph()
    {
        for (auto& sink : sinks)
            sink->in->disconnect();
    }

    /** A module of the type id, added to the root, as its class (null when it is not that class). */
    template <typename ModuleClass> ModuleClass* add (int typeId)
    {
        return dynamic_cast<ModuleClass*> (root.addModule (typeId, {}));
    }

    /** A new sink that the output feeds. */
    KeepingSink& listen (OutputPinM* output)
    {
        sinks.push_back (std::make_unique<KeepingSink> (&root));
        output->connect (sinks.back()->in);
        return *sinks.back();
    }

    /** One engine slice: the parameter clock, then every module that ticks. */
    void slice()
    {
        root.getRootParamClock().tick (64);

        for (auto* child : root.getChildren())
            if (child->needsTick())
                child->tick (64);
    }

    void slices (int count)
    {
        for (int i = 0; i < count; ++i)
            slice();
    }

    CompoundModule root;
    std::vector<std::unique_ptr<KeepingSink>> sinks;
};
} // namespace lumora::test
