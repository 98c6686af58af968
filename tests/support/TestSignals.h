#pragma once

// Test signals the audio tests share: seeded noise and counting ramps.

#include <random>
#include <vector>

namespace lumora::test
{
/** Uniform noise in -amplitude .. amplitude, the same for the same seed. */
inline std::vector<float> noise (int length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> samples ((size_t) length);
    for (auto& s : samples)
        s = uniform (generator);
    return samples;
}

/** Distinct, exactly representable sample values: offset + 1, offset + 2, ... */
inline std::vector<float> ramp (int length, float offset)
{
    std::vector<float> samples ((size_t) length);

    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = offset + (float) (i + 1);

    return samples;
}
} // namespace lumora::test
