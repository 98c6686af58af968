#pragma once

// Helpers for the gain and mixer tests: a source whose outputs the test drives, and a sink that
// keeps the last block, counts blocks and records the silence notices it is told about. Neither
// allocates while audio runs.

#include "engine/graph/ADspModule.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <array>
#include <cmath>
#include <vector>

namespace lumora::test
{
/** A module with a mono and a stereo output that sends what the test gives it. */
class TestSource : public ADspModule
{
public:
    explicit TestSource (ADspModule* parent) : ADspModule (1, "Source", 48000.0, parent)
    {
        addOutputPinM (out = new OutputPinM (this, "Out", false));
        addOutputPinS (outS = new OutputPinS (this, "St Out", false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** Announces silence (true) or sending again (false) on both outputs. */
    void setSilent (bool silent)
    {
        sending = !silent;
        out->setActive (silent);
        outS->setActive (silent);
    }

    OutputPinM* out;
    OutputPinS* outS;
    bool sending = true;
};

/**
    A sink with a mono and a stereo input. It answers every block with the latency it brought plus
    its own, keeps the last block (up to 64 samples per channel), counts blocks and probes, and
    records the silence notices that reach it (reserved in advance).
*/
class TestSink : public ADspModule
{
public:
    explicit TestSink (ADspModule* parent, int ownLatency = 0)
        : ADspModule (2, "Sink", 48000.0, parent), latency (ownLatency)
    {
        addInputPinM (in = new InputPinM (this, "In", &TestSink::monoIn, false));
        addInputPinS (inS = new InputPinS (this, "St In", &TestSink::stereoIn, false));
        notices.reserve (4096);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    void setInputActive (ADspConnectable*, bool silent) override
    {
        if (notices.size() < notices.capacity())
            notices.push_back (silent);
    }

    int monoIn (const float* samples, int numSamples, int inLatency, bool silent) noexcept
    {
        keep (samples, samples, numSamples, inLatency, silent);
        return inLatency + latency;
    }

    int stereoIn (const float* l, const float* r, int numSamples, int inLatency, bool silent) noexcept
    {
        keep (l, r, numSamples, inLatency, silent);
        return inLatency + latency;
    }

    void keep (const float* l, const float* r, int numSamples, int inLatency, bool silent) noexcept
    {
        if (numSamples == 0)
        {
            ++probes;
            probeLatencies[(size_t) (probes - 1) % probeLatencies.size()] = inLatency;
            return;
        }

        ++blocks;
        lastCount = numSamples;
        lastLatency = inLatency;
        lastSilent = silent;

        for (int i = 0; i < numSamples && i < 64; ++i)
        {
            left[(size_t) i] = l[i];
            right[(size_t) i] = r[i];
        }
    }

    InputPinM* in;
    InputPinS* inS;
    int latency;
    int blocks = 0;
    int probes = 0;
    int lastCount = -1;
    int lastLatency = -1;
    bool lastSilent = false;
    std::array<float, 64> left{};
    std::array<float, 64> right{};
    std::array<int, 8> probeLatencies{};
    std::vector<bool> notices;
};

/** The linear gain of a level in decibels. */
inline float gainOf (float decibels)
{
    return (float) std::pow (10.0, (double) decibels * 0.05);
}
} // namespace lumora::test
