#pragma once

// Helpers for the routing module tests: modules built through the factory, a sink that records a
// whole run of blocks, and blocks of test samples.

#include "../../engine/CoreTestModules.h"
#include "../processing/MixingTestModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace lumora::test
{
using Block = std::array<float, 64>;

/** A module of the type id, built by the factory at the rate given; fails the test when none. */
template <typename Module> std::unique_ptr<Module> makeModule (ADspModule& root, int typeId, int rate = 48000)
{
    auto module = DspModuleFactory::getInstance().createModule (&root, typeId, rate);
    auto* typed = dynamic_cast<Module*> (module.get());
    EXPECT_NE (typed, nullptr) << "type id " << typeId;

    if (typed == nullptr)
        return {};

    module.release();
    return std::unique_ptr<Module> (typed);
}

inline Block randomBlock (std::mt19937& random)
{
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Block block{};

    for (auto& s : block)
        s = value (random);

    return block;
}

inline Block constantBlock (float value)
{
    Block block{};
    block.fill (value);
    return block;
}

/** Sets a parameter of the module by name; fails the test when there is none. */
inline void setParam (ADspModule& module, const char* name, float value)
{
    auto* param = module.findParam (name);
    ASSERT_NE (param, nullptr) << name;
    param->setValue (value, 2);
}

/** Selects an entry of a choice parameter of the module by name. */
inline void setChoice (ADspModule& module, const char* name, int index)
{
    auto* param = dynamic_cast<EnumParam*> (module.findParam (name));
    ASSERT_NE (param, nullptr) << name;
    param->setIndex (index, 2);
}

/** A sink that appends every block it receives to one stream per channel (reserved in advance). */
class StreamSink : public ADspModule
{
public:
    explicit StreamSink (ADspModule* parent, std::size_t capacity = 1 << 16) : ADspModule (2, "Stream", 48000.0, parent)
    {
        addInputPinM (in = new InputPinM (this, "In", &StreamSink::monoIn, false));
        addInputPinS (inS = new InputPinS (this, "St In", &StreamSink::stereoIn, false));
        left.reserve (capacity);
        right.reserve (capacity);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int monoIn (const float* samples, int n, int latency, bool) noexcept
    {
        append (samples, samples, n, latency);
        return latency;
    }

    int stereoIn (const float* l, const float* r, int n, int latency, bool) noexcept
    {
        append (l, r, n, latency);
        return latency;
    }

    void append (const float* l, const float* r, int n, int latency) noexcept
    {
        if (n == 0)
        {
            lastProbe = latency;
            ++probes;
            return;
        }

        for (int i = 0; i < n && left.size() < left.capacity(); ++i)
        {
            left.push_back (l[i]);
            right.push_back (r[i]);
        }

        ++blocks;
    }

    InputPinM* in;
    InputPinS* inS;
    std::vector<float> left, right;
    int blocks = 0;
    int probes = 0;
    int lastProbe = -1;
};
} // namespace lumora::test
