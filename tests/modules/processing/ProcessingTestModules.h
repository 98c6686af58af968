#pragma once

// Helpers for the processing modules' tests: a sink that records what reaches it and answers with a
// fixed latency, and a deterministic noise source.

#include "engine/graph/ADspModule.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"

#include <cstdint>
#include <vector>

namespace lumora::test
{
/**
    A sink with a mono and a stereo input that keeps every sample it receives (the stereo input's
    left channel in left, its right channel in right) and answers each block with a fixed latency.
    The buffers are reserved in advance, so that recording does not allocate for the lengths given.
*/
class RecordingSink : public ADspModule
{
public:
    explicit RecordingSink (ADspModule* parent, int fixedAnswer = 0, size_t reserved = 1 << 20)
        : ADspModule (2, "Sink", 48000.0, parent), answer (fixedAnswer)
    {
        addInputPinM (in = new InputPinM (this, "In", &RecordingSink::monoIn, false));
        addInputPinS (inS = new InputPinS (this, "St In", &RecordingSink::stereoIn, false));
        left.reserve (reserved);
        right.reserve (reserved);
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int monoIn (const float* samples, int numSamples, int latency, bool) noexcept
    {
        lastLatency = latency;
        left.insert (left.end(), samples, samples + numSamples);
        return answer;
    }

    int stereoIn (const float* l, const float* r, int numSamples, int latency, bool) noexcept
    {
        lastLatency = latency;
        left.insert (left.end(), l, l + numSamples);
        right.insert (right.end(), r, r + numSamples);
        return answer;
    }

    void clear()
    {
        left.clear();
        right.clear();
    }

    InputPinM* in;
    InputPinS* inS;
    int answer;
    int lastLatency = -2;
    std::vector<float> left, right;
};

/** Uniform noise in -1 .. 1 from a fixed seed (xorshift32), the same on every platform. */
class Noise
{
public:
    explicit Noise (std::uint32_t seed = 0x2545f491u) : state (seed) {}

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 2147483648.0 - 1.0);
    }

    std::vector<float> block (size_t length, float scale = 1.0f)
    {
        std::vector<float> samples (length);

        for (auto& s : samples)
            s = next() * scale;

        return samples;
    }

private:
    std::uint32_t state;
};
} // namespace lumora::test
