// The FFT routines against a direct DFT in long double and their own edge cases; the FFT module
// and the FFT collector fed blocks through their pins. numpy's and scipy's view of the same
// routines and of the module's spectra is in analysis_reference.py.

#include "modules/analysis/FftModules.h"
#include "modules/analysis/FftRoutines.h"

#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "platform/Random.h"

#include "../signal/SignalTestRig.h"
#include "AllocationCounter.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
using lumora::test::SignalRig;

// Real and imaginary parts in two parallel vectors of equal length, the form the routines take
// through raw pointers. They transform in place, so a test that still needs the input must keep a
// copy.
struct FftSignal
{
    std::vector<double> re, im;
};

// Seeds the shared generator first, so the same n and seed give the same signal on every run. Real
// and imaginary parts are drawn in turn, and changing that order would change every signal the
// tolerances were met with.
FftSignal fftRandomSignal (int n, unsigned int seed)
{
    platform::seedRandom (seed);
    FftSignal s{std::vector<double> ((size_t) n), std::vector<double> ((size_t) n)};

    for (int i = 0; i < n; ++i)
    {
        // The cast comes before the division so that it is done in floating point: a draw of 0
        // gives -1 and a draw of randomMax gives 1.
        s.re[(size_t) i] = (double) platform::nextRandom() / platform::randomMax * 2.0 - 1.0;
        s.im[(size_t) i] = (double) platform::nextRandom() / platform::randomMax * 2.0 - 1.0;
    }

    return s;
}

/** The bins of the transform given, by its definition in long double. */
std::vector<std::complex<long double>> directDft (const FftSignal& s, const std::vector<size_t>& bins)
{
    const auto n = s.re.size();
    std::vector<std::complex<long double>> out;
    const long double pi = 3.141592653589793238462643383279502884L;

    for (auto k : bins)
    {
        std::complex<long double> sum = 0;

        for (size_t t = 0; t < n; ++t)
        {
            // The factor repeats every n steps, so k * t is reduced to less than one turn before
            // it is scaled, which keeps the angle small and its rounding error low. For n = 8, k =
            // 3 and t = 5, 15 becomes 7 and the angle is -2π · 7 / 8.
            const long double angle = -2.0L * pi * (long double) ((k * t) % n) / (long double) n;
            sum += std::complex<long double> (s.re[t], s.im[t]) * std::polar (1.0L, angle);
        }

        out.push_back (sum);
    }

    return out;
}

/** Every bin of a short transform; of a long one the first and last 8, every 61st and the middle. */
std::vector<size_t> binsToCheck (int n)
{
    std::vector<size_t> bins;

    // The direct sum costs n terms per bin, so checking all of 8192 bins would take 67 million.
    // The rule leaves 151 there: 135 multiples of 61, seven more of the first 8, the last 8 and
    // bin 4096. As 61 is odd, its multiples fall on odd and even bins alike.
    for (int k = 0; k < n; ++k)
        if (n <= 256 || k < 8 || k >= n - 8 || k % 61 == 0 || k == n / 2)
            bins.push_back ((size_t) k);

    return bins;
}

// Returns the greatest distance in the complex plane, so an error in either part counts. want[i]
// belongs to bin bins[i], not to bin i, so want must have been made from the same list of bins.
double largestError (const FftSignal& got, const std::vector<size_t>& bins,
                     const std::vector<std::complex<long double>>& want)
{
    double worst = 0.0;

    for (size_t i = 0; i < bins.size(); ++i)
        worst = std::max (worst,
                          (double) std::abs (std::complex<long double> (got.re[bins[i]], got.im[bins[i]]) - want[i]));

    return worst;
}

std::vector<float> fftConstant (int length, float value)
{
    return std::vector<float> ((size_t) length, value);
}

// Feeds the first mono input in blocks, the last one shorter when the length is not a multiple of
// the block: 100 samples go in as 64 and 36.
void fftPushMono (ADspModule& module, const std::vector<float>& signal, int block = 64)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) block)
        module.getInputPinsM()[0]->push (signal.data() + start,
                                         (int) std::min<size_t> ((size_t) block, signal.size() - start));
}

// The left signal alone sets the length, so the right one must hold at least as many samples.
void fftPushStereo (ADspModule& module, const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t start = 0; start < left.size(); start += 64)
        module.getInputPinsS()[0]->push (left.data() + start, right.data() + start,
                                         (int) std::min<size_t> (64, left.size() - start));
}

// The cast to a reference throws std::bad_cast when the rig holds some other type of module, so a
// wrong type id ends the test instead of reading through the wrong class.
FFTModule& fftOf (SignalRig& rig)
{
    return dynamic_cast<FFTModule&> (*rig.module);
}
} // namespace

//==============================================================================
TEST (FftRoutines, MatchTheDefinitionAtEverySizeWithinWhatTheirTwiddlesAllow)
{
    // Up to 1024 points the twiddles are exact to double precision; above, each span turns its
    // twiddle by 6.2831853 / m, a little short of 2π / m.
    const struct
    {
        int n;
        double tolerance;
    } cases[] = {{2, 1e-15}, {4, 1e-15}, {8, 1e-14}, {64, 1e-13}, {1024, 1e-12}, {2048, 1e-5}, {8192, 4e-5}};

    for (const auto& c : cases)
    {
        // The size doubles as the seed, which gives each size its own repeatable signal.
        auto s = fftRandomSignal (c.n, (unsigned int) c.n);
        const auto bins = binsToCheck (c.n);
        const auto want = directDft (s, bins);
        // The transform overwrites s, so the expected bins have to be computed before this call.
        fftForward (s.re.data(), s.im.data(), c.n);
        EXPECT_LT (largestError (s, bins, want), c.tolerance) << c.n << " points";
    }
}

TEST (FftRoutines, EdgeCasesOfTheTransforms)
{
    {
        // Two points can be worked by hand: the sums are 3 + 5 = 8 and 1 - 2 = -1, the differences
        // 3 - 5 = -2 and 1 + 2 = 3. Small integers are exact in a double, hence the comparisons
        // without a tolerance. Reversing a single bit moves nothing.
        double re[2] = {3.0, 5.0}, im[2] = {1.0, -2.0};
        fftBitReverse (re, im, 2);
        EXPECT_EQ (re[0], 3.0);
        EXPECT_EQ (re[1], 5.0);
        fftForward (re, im, 2);
        EXPECT_EQ (re[0], 8.0);
        EXPECT_EQ (re[1], -2.0);
        EXPECT_EQ (im[0], -1.0);
        EXPECT_EQ (im[1], 3.0);
    }

    {
        double re[8] = {0, 1, 2, 3, 4, 5, 6, 7}, im[8] = {};
        fftBitReverse (re, im, 8);
        // Each value is its own index, so the array shows where it came from: 1 is 001 in binary
        // and swaps with 100, which is 4, while 3 (011) swaps with 6 (110). 0, 2, 5 and 7 read the
        // same both ways and stay.
        const double reversed[8] = {0, 4, 2, 6, 1, 5, 3, 7};

        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (re[i], reversed[i]) << i;
    }

    for (int n : {2, 16, 1024, 8192})
    {
        std::vector<double> re ((size_t) n, 0.0), im ((size_t) n, 0.0);
        // With a single 1 at t = 0 the sum of each bin has one term, whose factor is 1, so the
        // whole spectrum is 1. That is why even 8192 points are held to 1e-12 here.
        re[0] = 1.0;
        fftForward (re.data(), im.data(), n);

        for (int k = 0; k < n; ++k)
            ASSERT_TRUE (std::abs (re[(size_t) k] - 1.0) < 1e-12 && std::abs (im[(size_t) k]) < 1e-12) << n << " " << k;

        // The opposite case, refilled because the arrays now hold a spectrum: a constant 1 adds up
        // to n in bin 0 and cancels in the others.
        std::fill (re.begin(), re.end(), 1.0);
        std::fill (im.begin(), im.end(), 0.0);
        fftForward (re.data(), im.data(), n);
        EXPECT_NEAR (re[0], n, 1e-9);

        for (int k = 1; k < n; ++k)
            ASSERT_TRUE (std::abs (re[(size_t) k]) < 1e-6 && std::abs (im[(size_t) k]) < 1e-6) << n << " " << k;
    }

    // A real cosine of k cycles: n/2 at bins k and n - k.
    for (auto [n, cycles] : {std::pair{16, 3}, {1024, 100}, {8192, 1000}})
    {
        std::vector<double> re ((size_t) n), im ((size_t) n, 0.0);

        for (int t = 0; t < n; ++t)
            re[(size_t) t] = std::cos (2.0 * juce::MathConstants<double>::pi * cycles * t / n);

        fftForward (re.data(), im.data(), n);

        for (int k = 0; k < n; ++k)
        {
            // For 16 points and 3 cycles this is 8 at bins 3 and 13 and 0 elsewhere. Above 1024
            // points the tolerance is wider because the twiddles of the longer spans are
            // approximate.
            const double expected = (k == cycles || k == n - cycles) ? n / 2.0 : 0.0;
            ASSERT_NEAR (re[(size_t) k], expected, n > 1024 ? 1e-4 : 1e-9) << n << " bin " << k;
        }
    }

    // A length that is not a power of two changes nothing.
    double re[6] = {1, 2, 3, 4, 5, 6}, im[6] = {};
    fftForward (re, im, 6);
    fftInverse (re, im, 6);
    fftBitReverse (re, im, 6);
    // Bit reversal leaves index 0 in place at any length, so the checks look at values further in.
    EXPECT_EQ (re[1], 2.0);
    EXPECT_EQ (re[5], 6.0);
}

TEST (FftRoutines, InverseAfterForwardGivesBackRealPartsAndNegatedImaginaryParts)
{
    // The tolerance jumps from 1e-14 to 1e-7 between 1024 and 8192 points, where the spans with
    // approximate twiddles come in.
    for (auto [n, tolerance] : {std::pair{8, 1e-15}, {256, 1e-14}, {1024, 1e-14}, {8192, 1e-7}})
    {
        const auto original = fftRandomSignal (n, 7);
        auto s = original;
        fftForward (s.re.data(), s.im.data(), n);
        fftInverse (s.re.data(), s.im.data(), n);

        double worst = 0.0;

        for (int t = 0; t < n; ++t)
        {
            worst = std::max (worst, std::abs (s.re[(size_t) t] - original.re[(size_t) t]));
            // The imaginary part comes back negated, so the error is the sum and not the
            // difference: 0.25 returns as -0.25 and adds up to 0. Code that needs the signal
            // itself has to flip that sign.
            worst = std::max (worst, std::abs (s.im[(size_t) t] + original.im[(size_t) t]));
        }

        EXPECT_LT (worst, tolerance) << n << " points";
    }
}

TEST (FftRoutines, MagnitudeWritesBothHalvesAndReturnsTheStrongestPower)
{
    const double re[4] = {3.0, 0.0, -4.0, 0.0}, im[4] = {4.0, 5.0, 3.0, 1.0};
    float out[4] = {};
    // The return value is a power and the output holds magnitudes: 3² + 4² gives 25 here and 5 in
    // out[0]. The first three bins tie at 25, and the last has power 1.
    EXPECT_EQ (fftMagnitude (re, im, 4, out), 25.0);
    EXPECT_FLOAT_EQ (out[0], 5.0f);
    EXPECT_FLOAT_EQ (out[1], 5.0f);
    EXPECT_FLOAT_EQ (out[2], 5.0f);
    EXPECT_FLOAT_EQ (out[3], 1.0f);

    // A comparison with NaN is false, so a NaN after the first bin is passed over and the result
    // is 2² = 4. In the first bin it is kept and returned, so a caller must be ready for a NaN
    // result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double nanLater[3] = {1.0, nan, 2.0}, zeros[3] = {};
    EXPECT_EQ (fftMagnitude (nanLater, zeros, 3, out), 4.0);
    const double nanFirst[3] = {nan, 5.0, 2.0};
    EXPECT_TRUE (std::isnan (fftMagnitude (nanFirst, zeros, 3, out)));
}

TEST (FftRoutines, HannWindowAndTwiddles)
{
    // The 7s mark what was not written. With length 2 both values are end points and become 0, and
    // w[2], just past the length, must still be 7.
    double w[3] = {7.0, 7.0, 7.0};
    hannWindow (w, 2);
    EXPECT_EQ (w[0], 0.0);
    EXPECT_EQ (w[1], 0.0);
    EXPECT_EQ (w[2], 7.0);
    // Lengths of zero and below must return without writing.
    hannWindow (w, 0);
    hannWindow (w, -3);
    EXPECT_EQ (w[2], 7.0);

    // An odd length has a sample at the very centre, where the window is 1. An even one straddles
    // it: with 34 points the highest value is about 0.9977, which the tolerance of 3e-3 allows
    // for.
    for (int n : {5, 34, 8194})
    {
        std::vector<double> window ((size_t) n);
        hannWindow (window.data(), n);
        EXPECT_EQ (window.front(), 0.0);
        EXPECT_EQ (window.back(), 0.0) << n;
        EXPECT_NEAR (*std::max_element (window.begin(), window.end()), 1.0, 3e-3) << n;
    }

    // The twiddle is cos - i sin of 2πj / m, so 2/8 and 128/512 are both a quarter turn and give
    // -i. A span of 2 gives 1 whatever j is. Nothing is written when j is negative or reaches m /
    // 2 (8 of 16), when m is not a power of two (3), or when the span is too long (2048).
    const struct
    {
        int j, m;
        bool writes;
        double re, im;
    } cases[] = {
        {0, 2, true, 1.0, 0.0},
        {5, 2, true, 1.0, 0.0},
        {0, 8, true, 1.0, 0.0},
        {2, 8, true, 0.0, -1.0},
        {128, 512, true, 0.0, -1.0},
        {1, 8, true, std::sqrt (0.5), -std::sqrt (0.5)},
        {3, 8, true, -std::sqrt (0.5), -std::sqrt (0.5)},
        {8, 16, false, 0.0, 0.0},
        {-1, 8, false, 0.0, 0.0},
        {0, 3, false, 0.0, 0.0},
        {0, 2048, false, 0.0, 0.0},
    };

    for (const auto& c : cases)
    {
        // No sine or cosine can be 42, so a value still at 42 proves that the call left it alone.
        double re = 42.0, im = 42.0;
        fftTwiddle (&re, &im, c.j, c.m);

        if (c.writes)
        {
            EXPECT_NEAR (re, c.re, 1e-16) << c.j << "/" << c.m;
            EXPECT_NEAR (im, c.im, 1e-16) << c.j << "/" << c.m;
        }
        else
        {
            EXPECT_EQ (re, 42.0) << c.j << "/" << c.m;
            EXPECT_EQ (im, 42.0) << c.j << "/" << c.m;
        }
    }

    // Every table pair within the stated bounds of the exact twiddle.
    const long double pi = 3.141592653589793238462643383279502884L;

    for (int m = 4; m <= fftTableSpan; m *= 2)
    {
        // Only the first half turn is asked for, since fftTwiddle refuses j from m / 2 on. The
        // imaginary part is the negative sine, so adding the sine to it must give nearly 0.
        for (int j = 0; j < m / 2; ++j)
        {
            double re = 0.0, im = 0.0;
            fftTwiddle (&re, &im, j, m);
            const long double angle = 2.0L * pi * j / m;
            ASSERT_LE (std::abs ((long double) re - std::cos (angle)), 4e-16L) << j << "/" << m;
            ASSERT_LE (std::abs ((long double) im + std::sin (angle)), 4e-16L) << j << "/" << m;
        }
    }
}

//==============================================================================
TEST (FftModule, PassesEveryBlockOnUnchangedAndAnswersWithWhatItsOutputAnswers)
{
    for (int typeId : {158, 159})
    {
        SignalRig rig (typeId);
        ASSERT_NE (rig.module, nullptr);
        // The answer differs from each latency sent below, so a module that returned its latency
        // instead of passing the sink's answer back would be caught.
        rig.sink().answer = 17;
        const auto in = []
        {
            std::vector<float> v (64);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = std::sin ((float) i * 0.3f);
            return v;
        }();

        // Whatever the parameters.
        rig.set ({{"Window", 1}, {"Channel Mode", 2}, {"Sample Size", 0}});

        // The latency changes from block to block, so a value kept from an earlier block would
        // show.
        for (int block = 0; block < 3; ++block)
        {
            int answer = 0;

            if (typeId == 158)
                answer = rig.module->getInputPinsM()[0]->deliver (in.data(), 64, 5 + block, block == 1);
            else
                answer = rig.module->getInputPinsS()[0]->deliver (in.data(), in.data(), 64, 5 + block, block == 1);

            EXPECT_EQ (answer, 17);
            EXPECT_EQ (rig.sink().lastLatency, 5 + block);
        }

        EXPECT_EQ (rig.sink().left.size(), 192u);
        // An offset of 128 compares the third block of 64; the right channel below is compared in
        // its second.
        EXPECT_TRUE (std::equal (in.begin(), in.end(), rig.sink().left.begin() + 128));

        if (typeId == 159)
        {
            EXPECT_TRUE (std::equal (in.begin(), in.end(), rig.sink().right.begin() + 64));
        }

        // A latency probe goes through and collects nothing.
        const int before = fftOf (rig).getLeftCount();
        EXPECT_EQ (typeId == 158 ? rig.module->getInputPinsM()[0]->deliver (nullptr, 0, 9, false)
                                 : rig.module->getInputPinsS()[0]->deliver (nullptr, nullptr, 0, 9, false),
                   17);
        EXPECT_EQ (fftOf (rig).getLeftCount(), before);
    }
}

TEST (FftModule, ParametersAndSizes)
{
    SignalRig mono (158), stereo (159);
    auto& fft = fftOf (mono);
    EXPECT_EQ (fft.getSampleSize(), 8192);
    EXPECT_EQ (mono.module->getParams()[0]->getName(), "Sample Size");
    EXPECT_EQ (mono.module->getParams()[1]->getName(), "Window");
    EXPECT_EQ (mono.module->getParams()[2]->getName(), "Channel Mode");
    EXPECT_EQ (mono.module->getParams()[1]->getCurrentText (false), "None");
    EXPECT_EQ (mono.module->getParams()[2]->getCurrentText (false), "Left");
    EXPECT_EQ (stereo.module->getParams()[2]->getCurrentText (false), "Stereo");
    EXPECT_EQ (mono.module->getHelpKey(), "nohelp");
    EXPECT_EQ (mono.module->getOutputPinsM().size(), 1u);
    EXPECT_EQ (stereo.module->getOutputPinsS().size(), 1u);

    // Each index doubles the size, starting from 32: index 3 is 256 and the default, index 8, is
    // 8192.
    const int sizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

    for (int index = 0; index < 9; ++index)
    {
        mono.set ({{"Sample Size", (float) index}});
        EXPECT_EQ (fft.getSampleSize(), sizes[index]);
        EXPECT_EQ (mono.module->getParams()[0]->getCurrentText (false), juce::String (sizes[index]));
    }
}

TEST (FftModule, AnalysesExactlyWhenABlockCompletes)
{
    SignalRig rig (158);
    auto& fft = fftOf (rig);
    const auto ones = fftConstant (64, 1.0f);

    // The default 8192: every 128th block of 64 and no other.
    for (int block = 1; block <= 256; ++block)
    {
        fftPushMono (*rig.module, ones);
        // Integer division gives the expected count: 0 up to block 127, 1 from block 128 and 2 at
        // block 256.
        ASSERT_EQ (fft.getLeftBlocks(), block / 128) << block;
    }

    // 32 samples: two analyses in every block of 64.
    rig.set ({{"Sample Size", 0}});
    // The counter runs on over a change of size and already stands at 2, so only the difference is
    // compared.
    const int before = fft.getLeftBlocks();
    fftPushMono (*rig.module, ones);
    EXPECT_EQ (fft.getLeftBlocks() - before, 2);
    EXPECT_EQ (fft.getLeftCount(), 0);
}

TEST (FftModule, ConstantInputGivesBinZeroTheSumOfTheInnerWindow)
{
    for (int index : {0, 3, 8})
    {
        SignalRig rig (158);
        rig.set ({{"Sample Size", (float) index}});
        const int n = FFTModule::sizeOfIndex (index);
        // At least one whole block of 64 is sent, so a size of 32 is analysed twice. The input is
        // constant, and both analyses see the same samples.
        fftPushMono (*rig.module, fftConstant (std::max (n, 64), 1.0f));
        const float* result = fftOf (rig).getLeftResult();
        // A Hann window of n + 2 points with zero ends sums to (n + 1) / 2, and its n inner points
        // carry all of that: 16.5 for 32 samples and 4096.5 for 8192. "Window" stays at its
        // default here.
        EXPECT_EQ (result[0], (float) ((n + 1) / 2.0)) << n;
        // A Hann window spreads a constant into the next bin at about half the height of bin 0,
        // hence the factor just above a half.
        EXPECT_LT (result[1], result[0] * 0.51f) << n;
        EXPECT_EQ (result[n - 1], result[1]) << "the mirrored half is stored, " << n;
    }
}

TEST (FftModule, StereoStoresEachChannelsBlockAsItCame)
{
    SignalRig rig (159);
    rig.set ({{"Sample Size", 2}});
    std::vector<float> left (128), right (128);

    for (size_t i = 0; i < 128; ++i)
    {
        // The two ramps differ in slope and sign, so swapped or mixed channels would show.
        // Quarters and whole numbers are exact in a float, which permits comparing for equality;
        // the stereo module stores samples here, not a spectrum.
        left[i] = (float) i * 0.25f;
        right[i] = -(float) i;
    }

    fftPushStereo (*rig.module, left, right);
    auto& fft = fftOf (rig);

    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (fft.getLeftResult()[i], left[(size_t) i]) << i;
        ASSERT_EQ (fft.getRightResult()[i], right[(size_t) i]) << i;
    }

    EXPECT_EQ (fft.getLeftBlocks(), 1);
}

TEST (FftModule, ASmallerSizeRestartsTheBlockSoNoCountPassesIt)
{
    // 4096 samples collected towards 8192, then 256: the block in progress can never end at the
    // new size, so it starts afresh and ends after 256 more samples.
    for (int typeId : {158, 159})
    {
        SignalRig rig (typeId);
        auto& fft = fftOf (rig);
        const auto ones = fftConstant (4096, 1.0f);

        if (typeId == 158)
            fftPushMono (*rig.module, ones);
        else
            fftPushStereo (*rig.module, ones, ones);

        EXPECT_EQ (fft.getLeftCount(), 4096);
        rig.set ({{"Sample Size", 3}});
        const auto more = fftConstant (256, 0.5f);

        if (typeId == 158)
            fftPushMono (*rig.module, more);
        else
            fftPushStereo (*rig.module, more, more);

        EXPECT_EQ (fft.getLeftBlocks(), 1) << typeId;
        EXPECT_EQ (fft.getLeftCount(), 0) << typeId;
    }

    // A larger size lets the block in progress go on to the new length.
    SignalRig rig (158);
    auto& fft = fftOf (rig);
    rig.set ({{"Sample Size", 2}});
    fftPushMono (*rig.module, fftConstant (64, 1.0f));
    rig.set ({{"Sample Size", 3}});
    // 64 samples from before the change and these 192 make 256, so one analysis ends exactly here
    // and nothing is left over.
    fftPushMono (*rig.module, fftConstant (192, 1.0f));
    EXPECT_EQ (fft.getLeftBlocks(), 1);
    EXPECT_EQ (fft.getLeftCount(), 0);
}

TEST (FftModule, TheBlockPathsAllocateNothing)
{
    SignalRig mono (158), stereo (159);
    const auto in = fftConstant (64, 0.25f);
    // One block goes through each module before counting starts, so work done only on a first
    // block is not charged to the later ones.
    fftPushMono (*mono.module, in);
    fftPushStereo (*stereo.module, in, in);
    mono.clearSinks();
    stereo.clearSinks();

    for (int index : {8, 0, 5})
    {
        mono.set ({{"Sample Size", (float) index}});
        stereo.set ({{"Sample Size", (float) index}});
        // Made after the parameters are set, so that only the block path is counted.
        lumora::test::AllocationCounter counter;

        // 130 blocks are 8320 samples, enough for a complete analysis inside the counted stretch
        // even at the largest size.
        for (int block = 0; block < 130; ++block)
        {
            mono.module->getInputPinsM()[0]->push (in.data(), 64);
            stereo.module->getInputPinsS()[0]->push (in.data(), in.data(), 64);
        }

        EXPECT_EQ (counter.count(), 0u) << index;
        mono.clearSinks();
        stereo.clearSinks();
    }

    EXPECT_GT (fftOf (mono).getLeftBlocks(), 2);
}

//==============================================================================
TEST (FftCollector, DropsWhatItReceivesAndAnswersWithTheLatencyItCarried)
{
    SignalRig rig (161);
    ASSERT_NE (rig.module, nullptr);
    EXPECT_EQ (rig.module->getModuleName(), "FFT Collector");
    ASSERT_EQ (rig.module->getInputPinsS().size(), 1u);
    ASSERT_EQ (rig.module->getInputPinsM().size(), 1u);
    EXPECT_EQ (rig.module->getInputPinsS()[0]->getName(), "In");
    EXPECT_EQ (rig.module->getInputPinsM()[0]->getName(), "In");
    EXPECT_TRUE (rig.module->getOutputPinsM().empty() && rig.module->getOutputPinsS().empty());
    ASSERT_EQ (rig.module->getParams().size(), 1u);
    EXPECT_EQ (rig.module->getParams()[0]->getCurrentText (false), "ON");

    const auto in = fftConstant (64, 0.5f);
    lumora::test::AllocationCounter counter;

    // The collector has no output pins, so no answer can come back from further on; it returns the
    // latency it was given.
    for (int latency : {0, 3, 640})
    {
        EXPECT_EQ (rig.module->getInputPinsM()[0]->deliver (in.data(), 64, latency, false), latency);
        EXPECT_EQ (rig.module->getInputPinsS()[0]->deliver (in.data(), in.data(), 64, latency, true), latency);
    }

    EXPECT_EQ (counter.count(), 0u);
}
