// One FiltBuilder on a 64-sample stereo slice of noise, steady and gliding. A gliding design moves
// toward a new tuning over 512 samples and designs new sections every 16 of them; the target is a
// gliding slice costing at most three times a steady one.

#include "modules/processing/FiltBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>

namespace
{
constexpr int blockSamples = 64;
constexpr float sampleRate = 48000.0f;

struct Design
{
    int family, kind, order;
    float low, high;   // tuning A (setBand)
    float low2, high2; // tuning B
    float ripple;
};

/** The Chebyshev band-pass of the band modules, the RBJ low-pass of the crossover, the Bessel band-pass of the DMX
 * bands. */
constexpr Design designs[] = {
    {FiltBuilder::chebyshevI, FiltBuilder::bandPass, 2, 900.0f, 1200.0f, 1800.0f, 2600.0f, -0.5f},
    {FiltBuilder::rbj, FiltBuilder::lowPass, 1, 214.25f, 214.25f, 400.0f, 400.0f, 0.0f},
    {FiltBuilder::bessel, FiltBuilder::bandPass, 2, 100.0f, 350.0f, 500.0f, 2500.0f, 0.0f},
};

std::array<float, blockSamples> noise (unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::array<float, blockSamples> samples{};
    for (auto& s : samples)
        s = uniform (generator);
    return samples;
}

void runFilter (benchmark::State& state, bool glide)
{
    const auto& d = designs[state.range (0)];
    FiltBuilder::Holder builder;
    FiltBuilder::create (builder, d.family, d.kind, d.order, sampleRate, 2);
    builder->setQ (0.7071f);
    builder->setBand (d.low, d.high);
    builder->setRippleDb (d.ripple);

    const auto inputLeft = noise (1), inputRight = noise (2);
    std::array<float, blockSamples> left{}, right{};
    bool atA = true;
    int slice = 0;

    for (auto _ : state)
    {
        // Gliding: a new tuning every 512 samples, so that every slice is part of a glide.
        if (glide && (slice++ % (512 / blockSamples)) == 0)
        {
            atA = !atA;
            builder->setBand (atA ? d.low : d.low2, atA ? d.high : d.high2);
        }

        std::copy (inputLeft.begin(), inputLeft.end(), left.begin());
        std::copy (inputRight.begin(), inputRight.end(), right.begin());
        builder->processStereo (left.data(), right.data(), blockSamples);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.SetLabel (glide ? "gliding" : "steady");
}

void filterSteady (benchmark::State& state)
{
    runFilter (state, false);
}
BENCHMARK (filterSteady)->DenseRange (0, 2);

void filterGliding (benchmark::State& state)
{
    runFilter (state, true);
}
BENCHMARK (filterGliding)->DenseRange (0, 2);
} // namespace
