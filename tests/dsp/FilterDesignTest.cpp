/*
 * Tests filter designs at three depths: the response computed from the coefficients, the samples a
 * running design puts out, and the glide from one parameter value to the next. The response tests
 * build settings, get a set of biquad sections from the static design call and read its level in
 * decibels at chosen frequencies. The processing tests feed buffers through a design object, which
 * filters them in place and keeps its state between calls. The glide tests start from a design
 * that has already processed a block, because a change made before that takes effect at once.
 */
#include "dsp/FilterDesign.h"
#include "dsp/DigitalDesign.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
using std::numbers::pi;
// About -3.0103 dB. The exact value matters: a plain -3 would miss the 1e-9 tolerance used at the
// band edges.
const double halfPowerDb = 10.0 * std::log10 (0.5);

using dsp::Family, dsp::Kind, dsp::ParamId;

// Turns hz into radians per sample, so a quarter of the sample rate becomes pi / 2, and converts
// the magnitude there to decibels. This judges the coefficients alone; no samples are processed.
double levelDb (const dsp::BiquadSet& sections, double hz, double sampleRate)
{
    return 20.0 * std::log10 (std::abs (sections.response (2.0 * pi * hz / sampleRate)));
}

// The width is in Hz around the frequency, and the ripple is a positive depth: 0.5 means a pass
// band reaching down to -0.5 dB.
dsp::DesignSettings settingsAt (double sampleRate, int order, double frequency, double width = 100.0,
                                double rippleDb = 1.0, double q = 0.7071)
{
    dsp::DesignSettings s;
    s.sampleRate = sampleRate;
    s.order = order;
    s.frequency = frequency;
    s.bandwidthHz = width;
    s.rippleDb = rippleDb;
    s.q = q;
    return s;
}

// Prints the enum values as numbers, so a failure trace has to be read against the order of the
// enumerators.
std::string nameOf (Family family, Kind kind, int order)
{
    return "family " + std::to_string ((int) family) + " kind " + std::to_string ((int) kind) + " order " +
           std::to_string (order);
}

using lumora::test::noise;

struct Combination
{
    Family family;
    Kind kind;
};

// The designs that the tuning and silence tests loop over. The rbj family comes with an all-pass
// and no band kinds, so the list is not a full product of families and kinds. The order is not
// part of an entry; the loops add it.
const Combination everyDesign[] = {
    {Family::bessel, Kind::lowPass},       {Family::bessel, Kind::highPass},      {Family::bessel, Kind::bandPass},
    {Family::bessel, Kind::bandStop},      {Family::butterworth, Kind::lowPass},  {Family::butterworth, Kind::highPass},
    {Family::butterworth, Kind::bandPass}, {Family::butterworth, Kind::bandStop}, {Family::chebyshevI, Kind::lowPass},
    {Family::chebyshevI, Kind::highPass},  {Family::chebyshevI, Kind::bandPass},  {Family::chebyshevI, Kind::bandStop},
    {Family::rbj, Kind::lowPass},          {Family::rbj, Kind::highPass},         {Family::rbj, Kind::allPass},
};
} // namespace

//==============================================================================
TEST (FilterDesign, EdgesSitWhereEachFamilyPutsThem)
{
    // Butterworth and Bessel: -3 dB at the cut-off and at both band edges; Chebyshev I: -ripple.
    // Checked at a rate where the cut-off is far from DC and Nyquist and at one where it is near
    // Nyquist, where pre-warping matters most.
    for (const double rate : {48000.0, 44100.0})
        for (const double cutoff : {1000.0, 15000.0})
            for (const auto family : {Family::bessel, Family::butterworth, Family::chebyshevI})
                for (int order = 1; order <= dsp::AnalogPrototype::maxOrder; ++order)
                {
                    const double ripple = 0.5;
                    const double edgeDb = family == Family::chebyshevI ? -ripple : halfPowerDb;
                    // A width of half the cut-off puts the band edges at 0.75 and 1.25 times the
                    // cut-off. For 15000 Hz that is 11250 and 18750 Hz, still below the clamp at
                    // 0.49 of either rate, so the levels are measured at the edges asked for.
                    const auto s = settingsAt (rate, order, cutoff, 0.5 * cutoff, ripple);
                    SCOPED_TRACE (nameOf (family, Kind::lowPass, order) + " at " + std::to_string (cutoff));

                    EXPECT_NEAR (levelDb (dsp::FilterDesign::design (family, Kind::lowPass, s), cutoff, rate), edgeDb,
                                 1e-9);
                    EXPECT_NEAR (levelDb (dsp::FilterDesign::design (family, Kind::highPass, s), cutoff, rate), edgeDb,
                                 1e-9);

                    for (const auto kind : {Kind::bandPass, Kind::bandStop})
                    {
                        const auto band = dsp::FilterDesign::design (family, kind, s);
                        EXPECT_NEAR (levelDb (band, 0.75 * cutoff, rate), edgeDb, 1e-9);
                        EXPECT_NEAR (levelDb (band, 1.25 * cutoff, rate), edgeDb, 1e-9);
                    }
                }
}

TEST (FilterDesign, ChebyshevRipplePeaksAtZeroDecibels)
{
    // Odd orders: 0 dB at DC; even orders: -ripple at DC; the ripple's peaks reach 0 dB and never
    // go above, and the pass band never drops below -ripple.
    for (int order = 1; order <= dsp::AnalogPrototype::maxOrder; ++order)
    {
        SCOPED_TRACE ("order " + std::to_string (order));
        const double ripple = 2.0;
        const double rate = 48000.0;
        const auto lowPass =
            dsp::FilterDesign::design (Family::chebyshevI, Kind::lowPass, settingsAt (rate, order, 2000.0, 0, ripple));

        EXPECT_NEAR (levelDb (lowPass, 0.0, rate), (order % 2) == 0 ? -ripple : 0.0, 1e-9);

        // Both start far outside the possible levels, so the first point replaces them.
        double highest = -1000.0, lowest = 1000.0;
        // Steps of 0.5 are exact in binary, so the loop lands on 2000.0 itself. The edge has to be
        // included: order 1 falls steadily from 0 dB and reaches -ripple only there.
        for (double hz = 0.0; hz <= 2000.0; hz += 0.5)
        {
            const double db = levelDb (lowPass, hz, rate);
            highest = std::max (highest, db);
            lowest = std::min (lowest, db);
        }
        // The grid can miss the top of a ripple by a little, hence the looser tolerance here. The
        // next check stays strict, since no grid point may rise above 0 dB.
        EXPECT_NEAR (highest, 0.0, 1e-4);
        EXPECT_LE (highest, 1e-9);
        EXPECT_NEAR (lowest, -ripple, 1e-9);
    }
}

TEST (FilterDesign, ProcessingRunsTheSectionsInDoublePrecision)
{
    // The impulse response of the running cascade against a plain recursion over the same
    // coefficients, for a design of several sections with poles close to the unit circle.
    const auto s = settingsAt (96000.0, 4, 300.0, 40.0, 0.5);
    // The 0 before the settings switches glide off, so the coefficients stay fixed while the
    // impulse runs.
    dsp::FilterDesign design (Family::chebyshevI, Kind::bandPass, 1, 4, 0, s);
    const auto& sections = design.getSections();
    // A band-pass has two poles per order, so order 4 gives eight poles, or four sections.
    ASSERT_EQ (sections.numSections, 4);

    std::vector<double> expected (4096, 0.0);
    expected[0] = 1.0;
    // Each section filters the whole buffer in place before the next one starts. That equals
    // running the cascade sample by sample, because a section depends only on its own input and
    // history.
    for (int k = 0; k < sections.numSections; ++k)
    {
        const auto& c = sections.sections[(size_t) k];
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : expected)
        {
            // The feedback terms are subtracted and nothing is divided by a0, so the coefficients
            // must already be normalised to a0 = 1.
            const double y = c.b0 * v + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            // The order matters: the older value has to be taken over before the newer one is
            // overwritten.
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }

    std::vector<float> impulse (expected.size(), 0.0f);
    impulse[0] = 1.0f;
    // 4096 is 110 blocks of 37 and a last one of 26, so the state has to carry over uneven block
    // borders for the response to match.
    for (size_t start = 0; start < impulse.size(); start += 37) // blocks of an odd size
    {
        float* block = impulse.data() + start;
        design.process (&block, 1, (int) std::min<size_t> (37, impulse.size() - start));
    }

    double peak = 0.0;
    for (const double v : expected)
        peak = std::max (peak, std::abs (v));

    // The tolerance scales with the largest sample, as a narrow band-pass has a small impulse
    // response. The assertion ends the test at the first bad sample instead of reporting
    // thousands.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (impulse[i], expected[i], 1e-6 * peak) << "sample " << i;
}

//==============================================================================
TEST (FilterDesign, HostileTuningsKeepEveryPoleInsideTheUnitCircle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Tuning
    {
        double rate, frequency, width, ripple, q;
    };
    const Tuning tunings[] = {
        {44100.0, 25000.0, 1000.0, 1.0, 0.7071},    // above Nyquist
        {32000.0, 20000.0, 1000.0, 1.0, 0.7071},    // above Nyquist
        {44100.0, 22050.0, 100.0, 1.0, 0.7071},     // at Nyquist
        {48000.0, 23990.0, 40000.0, 1.0, 0.7071},   // a band reaching far beyond Nyquist
        {48000.0, -500.0, 200.0, 1.0, 0.7071},      // a negative frequency
        {48000.0, 20.0, 1000.0, 1.0, 0.7071},       // a band's low edge below 0
        {48000.0, -1000.0, -300.0, 1.0, 0.7071},    // both edges negative, negative width
        {48000.0, 0.0, 0.0, 1.0, 0.0},              // zero everything
        {96000.0, 1.0, 1.0e-6, 100.0, 1.0e-6},      // tiny band, deep ripple, tiny Q
        {96000.0, 5000.0, 1000.0, 1.0e9, -3.0},     // absurd ripple, negative Q
        {8000.0, nan, nan, nan, nan},               // not a number
        {44100.0, 1.0e30, 1.0e30, 1.0e-30, 1.0e30}, // huge and tiny
    };

    // Each tuning runs through each design at each order, as a value that is harmless for a
    // low-pass may upset the band edges of a band-pass.
    for (const auto& t : tunings)
        for (const auto& [family, kind] : everyDesign)
            for (int order = 1; order <= dsp::AnalogPrototype::maxOrder; ++order)
            {
                const auto sections = dsp::FilterDesign::design (
                    family, kind, settingsAt (t.rate, order, t.frequency, t.width, t.ripple, t.q));
                SCOPED_TRACE (nameOf (family, kind, order) + " at " + std::to_string (t.frequency) + " Hz of " +
                              std::to_string (t.rate));

                // Must hold before the rest means anything: with no sections the coefficient loop
                // below would pass without checking a thing.
                ASSERT_GT (sections.numSections, 0);
                EXPECT_TRUE (sections.isStable());
                for (int i = 0; i < sections.numSections; ++i)
                {
                    const auto& c = sections.sections[(size_t) i];
                    // The poles depend on a1 and a2 only, so the numerator needs its own check for
                    // infinities and NaN.
                    EXPECT_TRUE (std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2));
                }
            }
}

TEST (FilterDesign, BandEdgesAreClampedIntoTheDesignRange)
{
    // The edges asked for are 29500 and 30500 Hz, both above the limit of 0.49 * 44100 = 21609.
    // The high edge stops at the limit and the low one 1 Hz beneath it, so the band keeps a width.
    const auto farAbove = dsp::design::bandEdges (30000.0, 1000.0, 44100.0);
    EXPECT_DOUBLE_EQ (farAbove.high, 0.49 * 44100.0);
    EXPECT_DOUBLE_EQ (farAbove.low, 0.49 * 44100.0 - 1.0);

    // 20 Hz plus and minus 500 gives -480 and 520. Only the low edge is moved, to 1 Hz; the high
    // one stays, so the band is no longer centred on 20 Hz.
    const auto belowZero = dsp::design::bandEdges (20.0, 1000.0, 48000.0);
    EXPECT_DOUBLE_EQ (belowZero.low, 1.0);
    EXPECT_DOUBLE_EQ (belowZero.high, 520.0);

    // A negative width must still leave the low edge below the high one.
    const auto noWidth = dsp::design::bandEdges (1000.0, -50.0, 48000.0);
    EXPECT_GT (noWidth.high - noWidth.low, 0.0);

    EXPECT_DOUBLE_EQ (dsp::design::clampFrequency (25000.0, 44100.0), 21609.0);
    EXPECT_DOUBLE_EQ (dsp::design::clampFrequency (-3.0, 44100.0), 1.0);
}

TEST (FilterDesign, SilenceAfterNoiseLeavesNoSubnormalNumbers)
{
    const double rate = 48000.0;
    const auto loud = noise ((int) rate, 7);

    for (const auto& [family, kind] : everyDesign)
    {
        SCOPED_TRACE (nameOf (family, kind, 4));
        // A low, narrow tuning rings for long, so the state passes slowly through very small
        // values once the input stops.
        dsp::FilterDesign design (family, kind, 2, 4, 0, settingsAt (rate, 4, 50.0, 30.0, 1.0, 0.5));

        std::vector<float> left (64), right (64);
        float* channels[] = {left.data(), right.data()};

        for (size_t start = 0; start + 64 <= loud.size(); start += 64)
        {
            std::copy_n (loud.begin() + (long) start, 64, left.begin());
            std::copy_n (loud.begin() + (long) start, 64, right.begin());
            design.process (channels, 2, 64);
        }

        bool outputSubnormal = false;
        // Ten seconds of silence: 480000 samples in 7500 blocks of 64.
        for (int block = 0; block < 10 * (int) rate / 64; ++block)
        {
            // The buffers hold the last output after processing, so they are cleared for each
            // block; otherwise the filter would be fed its own tail.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            design.process (channels, 2, 64);

            // These are floats, whose subnormal range starts just below 1.2e-38. A state that is
            // still a normal double can give a subnormal float, so output and state are checked
            // separately.
            for (int i = 0; i < 64; ++i)
                outputSubnormal |= std::fpclassify (left[(size_t) i]) == FP_SUBNORMAL ||
                                   std::fpclassify (right[(size_t) i]) == FP_SUBNORMAL;
        }

        EXPECT_FALSE (outputSubnormal);
        for (int channel = 0; channel < 2; ++channel)
            for (int section = 0; section < dsp::BiquadSet::maxSections; ++section)
            {
                const auto& state = design.getCascade().getState (channel, section);
                for (const double v : {state.x1, state.x2, state.y1, state.y2})
                    EXPECT_NE (std::fpclassify (v), FP_SUBNORMAL) << "channel " << channel << " section " << section;
            }
    }
}

//==============================================================================
namespace
{
/** A band-pass with glide, tuned to 1000 Hz, that has processed a block. */
dsp::FilterDesign gliding()
{
    // 512 is the length of the glide in samples. The tests that compare sections rely on the other
    // settings here: order 2, width 200 and ripple 0.5.
    dsp::FilterDesign design (Family::chebyshevI, Kind::bandPass, 1, 2, 512,
                              settingsAt (48000.0, 2, 1000.0, 200.0, 0.5));
    // The block is silent; it serves only to count as processed sound, without which later changes
    // would not glide.
    float samples[64]{};
    float* channel = samples;
    design.process (&channel, 1, 64);
    return design;
}

// Moves a glide on by the given number of samples, in a single process call on silence.
void run (dsp::FilterDesign& design, int samples)
{
    std::vector<float> block ((size_t) samples, 0.0f);
    float* channel = block.data();
    design.process (&channel, 1, samples);
}

// Compares exactly, without a tolerance, so that a finished glide has to land on the very
// coefficients of a fresh design and a redesign with any effect is noticed. Only the sections in
// use are compared.
bool sameSections (const dsp::BiquadSet& a, const dsp::BiquadSet& b)
{
    if (a.numSections != b.numSections)
        return false;
    for (int i = 0; i < a.numSections; ++i)
    {
        const auto &x = a.sections[(size_t) i], &y = b.sections[(size_t) i];
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
            return false;
    }
    return true;
}
} // namespace

TEST (FilterDesignGlide, ReachesANewFrequencyInAStraightLineOver512Samples)
{
    auto design = gliding();
    design.setParam (ParamId::frequency, 2000.0);

    // getParam gives the target straight away, while getCurrentParam gives the value on its way
    // there.
    EXPECT_TRUE (design.isGliding());
    EXPECT_EQ (design.getParam (ParamId::frequency), 2000.0);
    EXPECT_EQ (design.getCurrentParam (ParamId::frequency), 1000.0);

    // Half of the 512 samples, so half of the way: 1000 + 1000 * 256 / 512 = 1500.
    run (design, 256);
    EXPECT_DOUBLE_EQ (design.getCurrentParam (ParamId::frequency), 1500.0);
    EXPECT_TRUE (design.isGliding());

    // The end value is compared exactly: the glide has to finish on the target itself, not on a
    // rounded sum of steps.
    run (design, 256);
    EXPECT_EQ (design.getCurrentParam (ParamId::frequency), 2000.0);
    EXPECT_FALSE (design.isGliding());
    EXPECT_TRUE (
        sameSections (design.getSections(), dsp::FilterDesign::design (Family::chebyshevI, Kind::bandPass,
                                                                       settingsAt (48000.0, 2, 2000.0, 200.0, 0.5))));
}

TEST (FilterDesignGlide, RedesignsEverySixteenSamplesNotEverySample)
{
    auto design = gliding();
    // Two parameters glide together, and the count below expects them to share each redesign.
    design.setParam (ParamId::bandwidthHz, 600.0);
    design.setParam (ParamId::rippleDb, 2.0);

    int changes = 0;
    // A copy, not a reference, since the design changes its own sections as it runs.
    auto previous = design.getSections();
    // One sample per call shows that the redesign interval is counted across calls. The 88 samples
    // beyond 512 show that nothing changes once the glide is over.
    for (int i = 0; i < 600; ++i)
    {
        run (design, 1);
        if (!sameSections (previous, design.getSections()))
            ++changes;
        previous = design.getSections();
    }

    EXPECT_EQ (changes, 512 / dsp::FilterDesign::redesignInterval);
    EXPECT_EQ (design.getCurrentParam (ParamId::bandwidthHz), 600.0);
    EXPECT_EQ (design.getCurrentParam (ParamId::rippleDb), 2.0);
}

TEST (FilterDesignGlide, ANewValueOnTheWayGlidesOnFromTheValueInUse)
{
    auto design = gliding();
    design.setParam (ParamId::frequency, 2000.0);
    run (design, 256);
    design.setParam (ParamId::frequency, 3000.0);
    run (design, 16);

    // The second glide starts at 1500, where the first one stood, and takes the full 512 samples
    // again: after 16 of them it is at 1546.875.
    EXPECT_DOUBLE_EQ (design.getCurrentParam (ParamId::frequency), 1500.0 + 1500.0 * 16.0 / 512.0);
}

TEST (FilterDesignGlide, SomeChangesTakeEffectAtOnce)
{
    // Before the first processed sample: nothing has been heard, so there is nothing to glide from.
    dsp::FilterDesign fresh (Family::rbj, Kind::lowPass, 2, 1, 512, settingsAt (48000.0, 1, 4000.0));
    fresh.setParam (ParamId::frequency, 214.25);
    EXPECT_FALSE (fresh.isGliding());
    EXPECT_EQ (fresh.getCurrentParam (ParamId::frequency), 214.25);

    // A design without glide.
    dsp::FilterDesign plain (Family::chebyshevI, Kind::lowPass, 1, 2, 0, settingsAt (48000.0, 2, 1000.0));
    // Processing first rules out the other reason for an instant change, so only the glide length
    // of 0 can explain it.
    run (plain, 64);
    plain.setParam (ParamId::frequency, 5000.0);
    EXPECT_FALSE (plain.isGliding());
    EXPECT_EQ (plain.getCurrentParam (ParamId::frequency), 5000.0);

    // Sample rate and order, even in the middle of a glide (which goes on).
    auto design = gliding();
    design.setParam (ParamId::frequency, 2000.0);
    run (design, 128);
    design.setParam (ParamId::sampleRate, 96000.0);
    design.setParam (ParamId::order, 1.0);
    EXPECT_EQ (design.getCurrentParam (ParamId::sampleRate), 96000.0);
    EXPECT_EQ (design.getCurrentParam (ParamId::order), 1.0);
    // One section instead of two, as the new order is already in the running coefficients.
    EXPECT_EQ (design.getSections().numSections, 1);
    EXPECT_TRUE (design.isGliding());
}

TEST (FilterDesignGlide, IgnoresValuesItCannotUse)
{
    auto design = gliding();
    design.setParam (ParamId::frequency, std::numeric_limits<double>::quiet_NaN());
    design.setParam (ParamId::sampleRate, 0.0);
    design.setParam (ParamId::q, 3.0); // a band-pass has no Q
    // An order out of range is refused rather than clamped, so the old one stays.
    design.setParam (ParamId::order, 9.0);

    EXPECT_EQ (design.getParam (ParamId::frequency), 1000.0);
    EXPECT_EQ (design.getParam (ParamId::sampleRate), 48000.0);
    EXPECT_FALSE (design.hasParam (ParamId::q));
    EXPECT_EQ (design.getParam (ParamId::order), 2.0);
    // A refused value must not start a glide either.
    EXPECT_FALSE (design.isGliding());
}
