// The built-in audio chain, one 64-sample stereo slice at a time: stereo volume -> three-way
// crossover -> a limiter per band -> three-input stereo mixer -> final limiter, on loud noise so
// that the limiters work. Optionally with the DMX universe's four sound-to-light bands (eight
// order-2 stereo designs) filtering the output as the universe does.

#include "engine/graph/CompoundModule.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/FiltBuilder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{
constexpr int slice = 64;

namespace Ids
{
constexpr int audioIn = 0, audioOut = 1, volumeStereo = 3, limiterStereo = 10, mixer3Stereo = 30, crossoverStereo = 39;
}

ADspModule* add (CompoundModule& engine, int id)
{
    auto* module = engine.addModule (id, {});

    if (module == nullptr)
        throw std::runtime_error ("no module for type id " + std::to_string (id));

    return module;
}

void link (ADspModule* from, int output, ADspModule* to, int input)
{
    from->getOutputPinsS().at ((size_t) output)->connect (to->getInputPinsS().at ((size_t) input));
}

/** The universe's band filters: two designs per band, run one after the other. */
struct DmxBands
{
    explicit DmxBands (float rate)
    {
        for (int i = 0; i < 2; ++i)
        {
            FiltBuilder::create (filters[0][i], FiltBuilder::chebyshevI, FiltBuilder::lowPass, 2, rate, 2)
                ->setFrequency (75.0f);
            filters[0][i]->setRippleDb (-1.0f);
            FiltBuilder::create (filters[1][i], FiltBuilder::bessel, FiltBuilder::bandPass, 2, rate, 2)
                ->setBand (100.0f, 350.0f);
            FiltBuilder::create (filters[2][i], FiltBuilder::bessel, FiltBuilder::bandPass, 2, rate, 2)
                ->setBand (500.0f, 2500.0f);
            FiltBuilder::create (filters[3][i], FiltBuilder::chebyshevI, FiltBuilder::highPass, 2, rate, 2)
                ->setFrequency (5000.0f);
            filters[3][i]->setRippleDb (-1.0f);
        }
    }

    void process (const float* left, const float* right) noexcept
    {
        for (auto& band : filters)
        {
            std::copy (left, left + slice, workLeft.begin());
            std::copy (right, right + slice, workRight.begin());

            for (auto& filter : band)
                filter->processStereo (workLeft.data(), workRight.data(), slice);

            benchmark::DoNotOptimize (workLeft.data());
        }
    }

    std::array<std::array<FiltBuilder::Holder, 2>, 4> filters;
    std::array<float, slice> workLeft{}, workRight{};
};

void builtInChain (benchmark::State& state)
{
    const int rate = static_cast<int> (state.range (0));
    const bool withBands = state.range (1) != 0;

    CompoundModule engine (CompoundModule::typeId, "Lumora", rate, nullptr, true);
    auto* in = add (engine, Ids::audioIn);
    auto* volume = add (engine, Ids::volumeStereo);
    auto* crossover = add (engine, Ids::crossoverStereo);
    auto* mixer = add (engine, Ids::mixer3Stereo);
    auto* finalLimiter = add (engine, Ids::limiterStereo);
    auto* out = add (engine, Ids::audioOut);

    link (in, 0, volume, 0);
    link (volume, 0, crossover, 0);

    for (int band = 0; band < 3; ++band)
    {
        auto* limiter = add (engine, Ids::limiterStereo);
        link (crossover, band, limiter, 0);
        link (limiter, 0, mixer, band);
    }

    link (mixer, 0, finalLimiter, 0);
    link (finalLimiter, 0, out, 0);

    engine.refreshParams();
    engine.prepareAudio (slice);
    engine.setSampleAccurateParams (true);

    // Noise at +12 dB: every limiter reduces the gain all the time.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
    std::vector<float> inLeft (1 << 14), inRight (1 << 14);

    for (size_t i = 0; i < inLeft.size(); ++i)
    {
        inLeft[i] = noise (random);
        inRight[i] = noise (random);
    }

    std::array<float, slice> outLeft{}, outRight{};
    DmxBands bands ((float) rate);
    size_t position = 0;

    for (auto _ : state)
    {
        engine.processStereo (inLeft.data() + position, inRight.data() + position, outLeft.data(), outRight.data(),
                              slice);

        if (withBands)
            bands.process (outLeft.data(), outRight.data());

        benchmark::DoNotOptimize (outLeft.data());
        position = (position + slice) % inLeft.size();
    }

    // Real time of one slice over the time it took: how many times faster than real time.
    state.counters["realtime_factor"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * slice / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (builtInChain)->Args ({44100, 0})->Args ({48000, 0})->Args ({44100, 1})->Args ({48000, 1});
