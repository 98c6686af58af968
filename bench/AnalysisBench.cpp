// The analysis modules: the FFT routines' transform alone, a whole 8192-point analysis (the window,
// the transform and the magnitudes) as the FFT module makes it, one pitch-detector analysis, and
// each module per 64-sample slice (the FFT module's slice that completes an 8192-point block
// included). The target is under 1 ms for an 8192-point analysis.

#include "ModuleSliceBench.h"

#include "modules/analysis/FftRoutines.h"
#include "modules/analysis/PitchDetector.h"

#include <cmath>
#include <random>

namespace
{
namespace analysis_bench
{
std::vector<double> noise (int n, unsigned int seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    std::vector<double> v ((size_t) n);

    for (auto& x : v)
        x = uniform (generator);

    return v;
}

void fftForwardOnly (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto source = noise (n, 1);
    std::vector<double> re ((size_t) n), im ((size_t) n);

    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), re.begin());
        std::fill (im.begin(), im.end(), 0.0);
        fftForward (re.data(), im.data(), n);
        benchmark::DoNotOptimize (re.data());
    }
}

/** What the FFT module does when a block completes: weighting, transform, magnitudes (the module keeps its window). */
void fftAnalysis (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto source = noise (n, 2);
    std::vector<double> re ((size_t) n), im ((size_t) n), window ((size_t) n + 2);
    std::vector<float> magnitudes ((size_t) n);
    hannWindow (window.data(), n + 2);

    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            re[(size_t) i] = source[(size_t) i] * window[(size_t) i + 1];

        std::fill (im.begin(), im.end(), 0.0);
        fftForward (re.data(), im.data(), n);
        benchmark::DoNotOptimize (fftMagnitude (re.data(), im.data(), n, magnitudes.data()));
    }
}

/** The FFT module's slice that completes a block of the default 8192 samples. */
void fftModuleCompletingSlice (benchmark::State& state)
{
    module_bench::SingleModule fft (state, 158, {});

    if (fft.module == nullptr)
        return;

    const module_bench::NoiseSlice slice;

    for (auto _ : state)
    {
        state.PauseTiming();

        for (int i = 0; i < 127; ++i)
            fft.push (slice);

        state.ResumeTiming();
        fft.push (slice);
    }
}

void pitchAnalysis (benchmark::State& state)
{
    CompoundModule root (CompoundModule::typeId, "Bench", 44100, nullptr, true);
    auto module = module_bench::createModule (state, root, 189, 44100);

    if (module == nullptr)
        return;

    auto& detector = dynamic_cast<PitchDetector&> (*module);
    std::vector<float> history (PitchDetector::historySize);

    for (int i = 0; i < PitchDetector::historySize; ++i)
        history[(size_t) i] = (float) (0.5 * std::sin (0.0627 * i));

    // As the detector reads its input: the newest block, then with the one a quarter period before.
    for (auto _ : state)
        benchmark::DoNotOptimize (detector.analyseHistory (history.data(), PitchDetector::historySize, 44100.0f));
}

const module_bench::SliceCase sliceCases[] = {
    {158, "FFT mono 8192", {}},
    {158, "FFT mono 256", {{{"Sample Size", 3}}}},
    {159, "FFT stereo 1024", {{{"Sample Size", 5}}}},
    {160, "Scope 0.1 ms/div", {}},
    {160, "Scope 0.005 ms/div", {{{"X Scale", 0}}}},
    {189, "Pitch Detect", {}},
};

/** One module per slice, averaged over its analyses: the FFT module and pitch detector analyse every few slices. */
void analysisModuleSlice (benchmark::State& state)
{
    module_bench::runSlices (state, sliceCases[state.range (0)]);
}
} // namespace analysis_bench
} // namespace

BENCHMARK (analysis_bench::fftForwardOnly)->Arg (1024)->Arg (8192)->Unit (benchmark::kMicrosecond);
BENCHMARK (analysis_bench::fftAnalysis)->Arg (8192)->Unit (benchmark::kMicrosecond);
BENCHMARK (analysis_bench::fftModuleCompletingSlice)->Unit (benchmark::kMicrosecond);
BENCHMARK (analysis_bench::pitchAnalysis)->Unit (benchmark::kMicrosecond);
BENCHMARK (analysis_bench::analysisModuleSlice)
    ->DenseRange (0, (int) std::size (analysis_bench::sliceCases) - 1)
    ->Unit (benchmark::kMicrosecond);
