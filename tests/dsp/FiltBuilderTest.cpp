/*
 * Checks a builder that turns a family, a kind and an order into a filter design, hands tunings on
 * to it and filters blocks in place under an overflow guard. The tests make a builder in a holder,
 * tune it and then process blocks. Tuning before the first block applies at once, while later
 * changes glide over 512 samples in the designs that support it. When the guard trips, it silences
 * the block, clears the filter state and raises a flag that stays until the owner clears it. The
 * last test joins builders into the four sound-to-light bands and measures how well they separate
 * sines.
 */
#include "modules/processing/FiltBuilder.h"

#include "dsp/FilterDesign.h"

#include "AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using std::numbers::pi;

using lumora::test::noise;

// Wraps create, which fills a holder given by reference, so that a test can keep its builder in a
// const variable. The holder being const does not stop the builder from being tuned.
FiltBuilder::Holder make (int family, int kind, int order, float rate = 48000.0f, int channels = 2)
{
    FiltBuilder::Holder holder;
    FiltBuilder::create (holder, family, kind, order, rate, channels);
    return holder;
}

// Needs a builder that has a design. It reads the value set in the design, whereas the glide test
// uses getCurrentParam, which follows the value on its way there.
double param (const FiltBuilder& builder, dsp::ParamId id)
{
    return builder.getDesign()->getParam (id);
}

// Negative zero counts as zero, while not-a-number does not, so a block that still holds one is
// not taken for silence.
bool allZero (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
}
} // namespace

//==============================================================================
TEST (FiltBuilder, OffersTheDesignsOfItsTable)
{
    struct Row
    {
        int family, kind;
        bool exists;
        int largestOrder;
        int sectionsAtLargest; // the largest order / 2 rounded up, twice that for bands
        bool hasBandwidth, hasRipple, hasQ;
    };
    // Families -1 and 4 and kind 5 lie outside the table. They must give a builder without a
    // design, just like the pairs inside it that do not exist.
    const Row rows[] = {
        {0, 0, true, 2, 1, false, false, false},  {0, 1, true, 2, 1, false, false, false},
        {0, 2, true, 2, 2, true, false, false},   {0, 3, true, 2, 2, true, false, false},
        {0, 4, false, 0, 0, false, false, false}, {1, 0, true, 4, 2, false, false, false},
        {1, 1, true, 1, 1, false, false, false},  {1, 2, true, 1, 1, true, false, false},
        {1, 3, true, 1, 1, true, false, false},   {1, 4, false, 0, 0, false, false, false},
        {2, 0, true, 2, 1, false, true, false},   {2, 1, true, 2, 1, false, true, false},
        {2, 2, true, 2, 2, true, true, false},    {2, 3, true, 2, 2, true, true, false},
        {2, 4, false, 0, 0, false, false, false}, {3, 0, true, 1, 1, false, false, true},
        {3, 1, true, 1, 1, false, false, true},   {3, 2, false, 0, 0, false, false, false},
        {3, 3, false, 0, 0, false, false, false}, {3, 4, true, 1, 1, false, false, true},
        {4, 0, false, 0, 0, false, false, false}, {-1, 0, false, 0, 0, false, false, false},
        {0, 5, false, 0, 0, false, false, false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("family " + std::to_string (row.family) + " kind " + std::to_string (row.kind));
        // An order of 9 is cut down to what the design can hold, so the section count below is the
        // one at full capacity.
        const auto builder = make (row.family, row.kind, 9); // above every capacity
        ASSERT_EQ (builder->hasDesign(), row.exists);
        if (!row.exists)
            continue;

        const auto* design = builder->getDesign();
        EXPECT_EQ (design->getMaxOrder(), row.largestOrder);
        // A section holds two poles, and in families 0 to 2 the band kinds have twice as many
        // poles as their order. A low-pass of order 4 thus needs 2 sections, a band-pass of order
        // 2 also needs 2, and one of order 1 needs 1.
        EXPECT_EQ (design->getSections().numSections, row.sectionsAtLargest);
        EXPECT_EQ (builder->hasParam (FiltBuilder::paramBandwidthHz), row.hasBandwidth);
        EXPECT_EQ (builder->hasParam (FiltBuilder::paramRippleDb), row.hasRipple);
        EXPECT_EQ (builder->hasParam (FiltBuilder::paramQ), row.hasQ);
        // The rbj family is the one without an order parameter, as its rows all have a largest
        // order of 1.
        EXPECT_EQ (builder->hasParam (FiltBuilder::paramOrder), row.family != FiltBuilder::rbj);

        // The glide of the table: none for the Chebyshev low-pass and high-pass only.
        const bool glides = !(row.family == FiltBuilder::chebyshevI && row.kind <= FiltBuilder::highPass);
        EXPECT_EQ (design->getGlideLength(), glides ? 512 : 0);

        // The initial tuning, which lasts until the owner tunes it.
        EXPECT_EQ (param (*builder, dsp::ParamId::frequency), 4000.0);
        EXPECT_EQ (param (*builder, dsp::ParamId::sampleRate), 48000.0);
        if (row.hasBandwidth)
        {
            EXPECT_EQ (param (*builder, dsp::ParamId::bandwidthHz), 1000.0);
        }
        if (row.hasRipple)
        {
            EXPECT_DOUBLE_EQ (param (*builder, dsp::ParamId::rippleDb), 0.1);
        }
        if (row.hasQ)
        {
            EXPECT_EQ (param (*builder, dsp::ParamId::q), 0.5);
        }
    }

    // The stored fields start empty.
    const auto builder = make (2, 0, 2);
    // These getters return what the owner last passed to the setters, not what the design uses:
    // the rate reads 0 although the builder was made at 48000 Hz.
    EXPECT_EQ (builder->getSampleRate(), 0.0f);
    EXPECT_EQ (builder->getQ(), 0.0f);
    EXPECT_EQ (builder->getBandLow(), 0.0f);
    EXPECT_EQ (builder->getBandHigh(), 0.0f);
    EXPECT_EQ (builder->getRippleDb(), 0.0f);
    EXPECT_FALSE (builder->hasOverflowed());
}

TEST (FiltBuilder, CreateReplacesTheBuilderInTheHolder)
{
    FiltBuilder::Holder holder;
    // The reference that comes back is the holder passed in, not a new one, so the second call
    // below swaps the mono low-pass for a stereo band-pass in the same place.
    auto& same = FiltBuilder::create (holder, 2, 0, 2, 44100.0f, 1);
    EXPECT_EQ (&same, &holder);
    EXPECT_EQ (holder->getNumChannels(), 1);

    FiltBuilder::create (holder, 0, 2, 2, 44100.0f, 2);
    EXPECT_EQ (holder->getNumChannels(), 2);
    EXPECT_TRUE (holder->hasParam (FiltBuilder::paramBandwidthHz));
}

//==============================================================================
TEST (FiltBuilder, SetBandTunesCentreAndWidthOnceForEachChange)
{
    const auto bandPass = make (2, 2, 2);
    // The centre is the middle of the edges, (500 + 2500) / 2 = 1500 Hz, and the width is their
    // difference, 2000 Hz.
    bandPass->setBand (500.0f, 2500.0f);
    EXPECT_EQ (param (*bandPass, dsp::ParamId::frequency), 1500.0);
    EXPECT_EQ (param (*bandPass, dsp::ParamId::bandwidthHz), 2000.0);
    EXPECT_EQ (bandPass->getBandLow(), 500.0f);
    EXPECT_EQ (bandPass->getBandHigh(), 2500.0f);

    // setFrequency moves the centre and keeps the width.
    bandPass->setFrequency (225.0f);
    EXPECT_EQ (param (*bandPass, dsp::ParamId::frequency), 225.0);
    EXPECT_EQ (param (*bandPass, dsp::ParamId::bandwidthHz), 2000.0);
    // Both stored edges take the new frequency, so after setFrequency they no longer tell the
    // width that the design still has.
    EXPECT_EQ (bandPass->getBandLow(), 225.0f);
    EXPECT_EQ (bandPass->getBandHigh(), 225.0f);

    // A low-pass has no bandwidth: its cut-off takes the middle of the band.
    const auto lowPass = make (2, 0, 2);
    lowPass->setBand (75.0f, 75.0f);
    EXPECT_EQ (param (*lowPass, dsp::ParamId::frequency), 75.0);
    // (1000 + 1200) / 2 = 1100 Hz; the width of 200 Hz has nowhere to go and is dropped.
    lowPass->setBand (1000.0f, 1200.0f);
    EXPECT_EQ (param (*lowPass, dsp::ParamId::frequency), 1100.0);
}

TEST (FiltBuilder, UnchangedTuningsRestartNoGlide)
{
    const auto builder = make (0, 2, 2);
    builder->setBand (100.0f, 350.0f);
    // 512 samples are one full glide, so a single block is enough to finish any glide that is
    // under way.
    std::vector<float> left (512), right (512);
    builder->processStereo (left.data(), right.data(), 512);
    ASSERT_FALSE (builder->getDesign()->isGliding());

    // The same edges again must be recognised as no change; otherwise an owner that repeats its
    // tuning for every block would keep starting glides.
    builder->setBand (100.0f, 350.0f);
    EXPECT_FALSE (builder->getDesign()->isGliding());
    // The band of 100 to 350 Hz is centred on 225 Hz, so the first call moves the filter and the
    // second does not.
    builder->setFrequency (300.0f);
    builder->setFrequency (300.0f);
    EXPECT_TRUE (builder->getDesign()->isGliding()); // the one real change
    builder->processStereo (left.data(), right.data(), 512);
    EXPECT_FALSE (builder->getDesign()->isGliding());

    // The comparison must also hold once the glide has ended, not just while it runs.
    builder->setFrequency (300.0f);
    EXPECT_FALSE (builder->getDesign()->isGliding());
}

TEST (FiltBuilder, RippleComesAsANegativeValue)
{
    const auto builder = make (2, 1, 2);

    // The sign is turned round for the design, so -1 becomes a ripple of 1 dB, while the getter
    // keeps the value as it was passed.
    builder->setRippleDb (-1.0f);
    EXPECT_EQ (param (*builder, dsp::ParamId::rippleDb), 1.0);
    EXPECT_EQ (builder->getRippleDb(), -1.0f);

    // Positive values, zero and not-a-number leave both the design and the stored value as they
    // were.
    for (const float ignored : {0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        builder->setRippleDb (ignored);
        EXPECT_EQ (param (*builder, dsp::ParamId::rippleDb), 1.0);
        EXPECT_EQ (builder->getRippleDb(), -1.0f);
    }

    builder->setRippleDb (-0.01f);
    // The setter takes a float, so the design receives 0.01f widened to double, which is not the
    // same number as the double 0.01.
    EXPECT_DOUBLE_EQ (param (*builder, dsp::ParamId::rippleDb), (double) 0.01f);
}

TEST (FiltBuilder, SampleRateQAndOrderReachTheDesign)
{
    const auto rbj = make (3, 0, 1);
    rbj->setQ (0.7071f);
    rbj->setSampleRate (96000.0f);
    EXPECT_EQ (rbj->getQ(), 0.7071f);
    EXPECT_EQ (rbj->getSampleRate(), 96000.0f);
    EXPECT_EQ (param (*rbj, dsp::ParamId::q), (double) 0.7071f);
    EXPECT_EQ (param (*rbj, dsp::ParamId::sampleRate), 96000.0);

    const auto lowPass = make (2, 0, 2);
    ASSERT_EQ (lowPass->getDesign()->getSections().numSections, 1);
    // The order can be lowered after creation. Order 2 and order 1 both fit in one section, so the
    // section count would not show the change; the vanished a2 coefficient does.
    lowPass->setParam (FiltBuilder::paramOrder, 1.0);
    EXPECT_EQ (param (*lowPass, dsp::ParamId::order), 1.0);
    EXPECT_EQ (lowPass->getDesign()->getSections().sections[0].a2, 0.0); // one pole
}

//==============================================================================
namespace
{
/** A stereo band-pass as the band modules use it, tuned before it processes anything. */
FiltBuilder::Holder tunedBandPass()
{
    // The centre is 1050 Hz, the width 300 Hz and the ripple 0.5 dB. As nothing has been processed
    // yet, the filter starts at this tuning without gliding from the initial 4000 Hz.
    auto builder = make (2, 2, 2);
    builder->setBand (900.0f, 1200.0f);
    builder->setRippleDb (-0.5f);
    return builder;
}
} // namespace

TEST (FiltBuilder, GuardSilencesABlockWithANotANumberAndTheNextCleanBlockIsHeard)
{
    const auto builder = tunedBandPass();
    auto left = noise (64, 1), right = noise (64, 2);
    builder->processStereo (left.data(), right.data(), 64);
    // Makes sure that ordinary noise does not trip the guard, so the flag seen later can come from
    // the next block alone.
    ASSERT_FALSE (builder->hasOverflowed());

    left = noise (64, 3);
    right = noise (64, 4);
    // One bad sample on the left must silence both channels, including the 31 samples before it.
    // In a recursive filter it would also stay in the state and spoil all later output, which is
    // why the state has to be cleared as well.
    left[31] = std::numeric_limits<float>::quiet_NaN();
    builder->processStereo (left.data(), right.data(), 64);

    EXPECT_TRUE (builder->hasOverflowed());
    EXPECT_TRUE (allZero (left));
    EXPECT_TRUE (allZero (right));

    // The state was cleared with the block, so the next clean block comes out as from a new builder.
    const auto fresh = tunedBandPass();
    auto cleanLeft = noise (64, 5), cleanRight = noise (64, 6);
    auto expectedLeft = cleanLeft, expectedRight = cleanRight;
    builder->processStereo (cleanLeft.data(), cleanRight.data(), 64);
    fresh->processStereo (expectedLeft.data(), expectedRight.data(), 64);

    // Rules out that the two outputs agree merely because both are silent.
    EXPECT_FALSE (allZero (cleanLeft));
    EXPECT_EQ (cleanLeft, expectedLeft);
    EXPECT_EQ (cleanRight, expectedRight);

    // The flag stays until the owner clears it.
    EXPECT_TRUE (builder->hasOverflowed());
    builder->clearOverflowed();
    EXPECT_FALSE (builder->hasOverflowed());
}

TEST (FiltBuilder, GuardChecksEverySampleOfEveryChannel)
{
    struct Case
    {
        const char* what;
        int channel, index;
        float value;
        bool trips;
    };
    // The values go into the input, but the guard judges the filtered output. Index 63 is the last
    // sample of the block, so its effect shows in one output sample, which a check that stopped
    // early would miss.
    const Case cases[] = {
        {"a late sample far out on the left", 0, 50, 1.0e9f, true},
        {"a late sample far out on the right", 1, 63, -1.0e9f, true},
        {"infinity on the right", 1, 10, std::numeric_limits<float>::infinity(), true},
        {"not a number first", 0, 0, std::numeric_limits<float>::quiet_NaN(), true},
        {"loud but within the bound", 0, 20, 20000.0f, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto builder = tunedBandPass();
        std::vector<float> blocks[2] = {noise (64, 8), noise (64, 9)};
        blocks[c.channel][(size_t) c.index] = c.value;
        builder->processStereo (blocks[0].data(), blocks[1].data(), 64);

        EXPECT_EQ (builder->hasOverflowed(), c.trips);
        // Both channels must be zero after a trip, whichever one caused it. In the case within the
        // bound, some signal must be left.
        EXPECT_EQ (allZero (blocks[0]) && allZero (blocks[1]), c.trips);
    }

    // Mono builders are guarded the same way.
    const auto mono = make (3, 0, 1, 48000.0f, 1);
    auto block = noise (64, 10);
    block[40] = 1.0e12f;
    mono->processMono (block.data(), 64);
    EXPECT_TRUE (mono->hasOverflowed());
    EXPECT_TRUE (allZero (block));
}

TEST (FiltBuilder, GuardBoundHoldsAtEveryPositionOfBlocksOfAnyLength)
{
    // The bound itself is within; the next float beyond it, of either sign, trips; so does
    // not-a-number. Every position of blocks that do and do not fill whole groups of four.
    const float bound = FiltBuilder::overflowLimit;
    // The smallest float above the limit, so the test pins the bound exactly and shows that the
    // limit itself still passes.
    const float beyond = std::nextafter (bound, std::numeric_limits<float>::infinity());
    const struct
    {
        float value;
        bool trips;
    } values[] = {{bound, false}, {-bound, false}, {-0.0f, false},
                  {beyond, true}, {-beyond, true}, {std::numeric_limits<float>::quiet_NaN(), true}};

    // Lengths 1 and 3 never fill a group of four, 4 and 64 fill whole groups, and 7 and 61 leave 3
    // samples and 1 sample over.
    for (const int length : {1, 3, 4, 7, 61, 64})
        for (int index = 0; index < length; ++index)
            for (const auto& v : values)
                for (int channel = 0; channel < 2; ++channel)
                {
                    std::vector<float> blocks[2] = {std::vector<float> ((size_t) length, 0.25f),
                                                    std::vector<float> ((size_t) length, -0.25f)};
                    blocks[channel][(size_t) index] = v.value;
                    // A new builder for each case keeps one trip from influencing the next.
                    const auto builder = tunedBandPass();

                    // applyGuard judges the samples as given, without filtering them first, so the
                    // value under test reaches the check unchanged. It returns whether it tripped.
                    ASSERT_EQ (builder->applyGuard (blocks[0].data(), blocks[1].data(), length), v.trips)
                        << "length " << length << ", index " << index << ", value " << v.value << ", channel "
                        << channel;
                }
}

TEST (FiltBuilder, FilterWithoutTheGuardPassesEverything)
{
    const auto builder = make (3, 0, 1, 48000.0f, 2);
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    left[0] = 1.0e9f;
    // Runs the filter without the overflow check, so a caller that uses it has to apply the guard
    // itself if it needs one.
    builder->filterStereo (left.data(), right.data(), 64);

    EXPECT_FALSE (builder->hasOverflowed());
    // What comes out at the first sample is still far too large, so the missing flag is not due to
    // the filter having tamed the input.
    EXPECT_GT (std::abs (left[0]), 65536.0f);
}

TEST (FiltBuilder, WithoutADesignProcessingLeavesTheSamplesAlone)
{
    const auto builder = make (0, 4, 2); // Bessel has no all-pass
    ASSERT_FALSE (builder->hasDesign());

    // Without a design the setters must still be callable, so an owner need not test for one
    // before tuning.
    builder->setBand (100.0f, 200.0f);
    builder->setRippleDb (-1.0f);
    builder->setQ (2.0f);
    builder->setSampleRate (96000.0f);
    builder->setParam (FiltBuilder::paramOrder, 1.0);
    EXPECT_FALSE (builder->hasParam (FiltBuilder::paramFrequency));

    auto left = noise (64, 11), right = noise (64, 12);
    // The guard is skipped along with the filter: this sample stays in place and raises no flag.
    // The left block is not compared as a whole, because not-a-number never equals itself.
    left[3] = std::numeric_limits<float>::quiet_NaN();
    const auto originalRight = right;
    builder->processStereo (left.data(), right.data(), 64);
    builder->reset();

    EXPECT_TRUE (std::isnan (left[3]));
    EXPECT_EQ (right, originalRight);
    EXPECT_FALSE (builder->hasOverflowed());
}

//==============================================================================
TEST (FiltBuilder, BandDesignsGlideAndTheChebyshevLowPassDoesNot)
{
    auto bandPass = tunedBandPass();
    auto lowPass = make (2, 0, 2);
    lowPass->setFrequency (1000.0f);

    std::vector<float> left (64), right (64);
    // A block has to run before the retuning, since a change made before any processing would
    // apply at once and show no glide.
    bandPass->processStereo (left.data(), right.data(), 64);
    lowPass->processStereo (left.data(), right.data(), 64);

    bandPass->setBand (1900.0f, 2200.0f);
    lowPass->setFrequency (2000.0f);
    // The low-pass jumps to its new frequency straight away, while the band-pass still reads its
    // old centre, (900 + 1200) / 2 = 1050 Hz.
    EXPECT_EQ (lowPass->getDesign()->getCurrentParam (dsp::ParamId::frequency), 2000.0);
    EXPECT_EQ (bandPass->getDesign()->getCurrentParam (dsp::ParamId::frequency), 1050.0);

    // Four blocks of 64 are 256 samples, half of the 512 sample glide. The centre moves in a
    // straight line from 1050 to 2050 Hz, so it stands at 1550 Hz.
    for (int block = 0; block < 4; ++block)
        bandPass->processStereo (left.data(), right.data(), 64);
    EXPECT_DOUBLE_EQ (bandPass->getDesign()->getCurrentParam (dsp::ParamId::frequency), 1550.0);

    for (int block = 0; block < 4; ++block)
        bandPass->processStereo (left.data(), right.data(), 64);
    // Compared exactly, because the glide must end on the target itself and not merely close to
    // it.
    EXPECT_EQ (bandPass->getDesign()->getCurrentParam (dsp::ParamId::frequency), 2050.0);
}

TEST (FiltBuilder, HostileTuningsKeepEveryPoleInsideTheUnitCircle)
{
    struct Tuning
    {
        float rate, low, high;
    };
    // Several rows give a centre or width that no filter can have: 25 kHz is above half of 44.1
    // kHz, -500 to -100 is centred on -300 Hz, and 700 to 300 has a width of -400 Hz.
    const Tuning tunings[] = {
        {44100.0f, 25000.0f, 25000.0f}, // 25 kHz at 44.1 kHz
        {32000.0f, 20000.0f, 20000.0f}, // 20 kHz at 32 kHz
        {48000.0f, -480.0f, 1020.0f},   // a band-pass module at 20 Hz with a width of 1000 Hz
        {48000.0f, -500.0f, -100.0f},   // both edges negative
        {44100.0f, 20000.0f, 30000.0f}, // a band across Nyquist
        {48000.0f, 700.0f, 300.0f},     // edges the wrong way round
    };

    for (const auto& t : tunings)
        for (int family = 0; family <= 3; ++family)
            for (int kind = 0; kind <= 4; ++kind)
            {
                const auto builder = make (family, kind, 2, t.rate);
                if (!builder->hasDesign())
                    continue;

                SCOPED_TRACE ("family " + std::to_string (family) + " kind " + std::to_string (kind) + ", " +
                              std::to_string (t.low) + " to " + std::to_string (t.high) + " Hz at " +
                              std::to_string (t.rate));
                // Kinds without a bandwidth take just the middle of the edges, so the same call
                // reaches every design.
                builder->setBand (t.low, t.high);
                EXPECT_TRUE (builder->getDesign()->getSections().isStable());

                // 4096 samples are 64 blocks, which gives a growing output time to reach the bound
                // of the guard.
                auto left = noise (4096, 13), right = noise (4096, 14);
                for (int start = 0; start < 4096; start += 64)
                    builder->processStereo (left.data() + start, right.data() + start, 64);
                EXPECT_FALSE (builder->hasOverflowed());
            }
}

TEST (FiltBuilder, ProcessingAndTuningAllocateNothing)
{
    // All builders are made before the counted section starts, since creating them may allocate.
    // Pairs without a design are kept in the list, so their early exits are covered too.
    auto builders = std::vector<FiltBuilder::Holder>();
    for (int family = 0; family <= 3; ++family)
        for (int kind = 0; kind <= 4; ++kind)
            builders.push_back (make (family, kind, 2));

    std::vector<float> left = noise (64, 15), right = noise (64, 16);
    // The tunings change with each block, so the setters have real work to do each time. The
    // not-a-number at the end sends the last block through the tripped guard, which must not
    // allocate either.
    LUMORA_EXPECT_NO_ALLOCATIONS ({
        for (int block = 0; block < 20; ++block)
            for (auto& b : builders)
            {
                b->setBand (100.0f + 50.0f * (float) block, 1000.0f + 10.0f * (float) block);
                b->setRippleDb (-0.5f - 0.1f * (float) block);
                b->setQ (0.5f + 0.1f * (float) block);
                b->processStereo (left.data(), right.data(), 64);
                b->filterStereo (left.data(), right.data(), 64);
            }
        left[5] = std::numeric_limits<float>::quiet_NaN();
        builders[0]->processStereo (left.data(), right.data(), 64);
    });
}

//==============================================================================
namespace
{
/** The DMX universe's four sound-to-light bands: two order-2 stereo builders in series each. */
struct DmxBands
{
    // Both stages of a band are tuned alike, so their attenuations in decibels add up. The lo and
    // mid bands get no ripple, as their family has no such parameter.
    explicit DmxBands (float rate)
    {
        for (int i = 0; i < 2; ++i)
        {
            FiltBuilder::create (sub[i], 2, 0, 2, rate, 2);
            sub[i]->setFrequency (75.0f);
            sub[i]->setRippleDb (-1.0f);

            FiltBuilder::create (lo[i], 0, 2, 2, rate, 2);
            lo[i]->setBand (100.0f, 350.0f);

            FiltBuilder::create (mid[i], 0, 2, 2, rate, 2);
            mid[i]->setBand (500.0f, 2500.0f);

            FiltBuilder::create (hi[i], 2, 1, 2, rate, 2);
            hi[i]->setFrequency (5000.0f);
            hi[i]->setRippleDb (-1.0f);
        }
    }

    // Returns the first of the two stages, so the caller indexes the result with 0 or 1. Any index
    // other than 0 to 2 gives the hi band.
    FiltBuilder::Holder* band (int index) { return index == 0 ? sub : index == 1 ? lo : index == 2 ? mid : hi; }

    FiltBuilder::Holder sub[2], lo[2], mid[2], hi[2];
};
} // namespace

TEST (FiltBuilder, DmxBandsSeparateTheirSinesByAtLeastTwentyDecibels)
{
    // One frequency inside each band: 60 Hz is below the 75 Hz cut-off, 200 and 1000 Hz lie within
    // the two middle bands, and 8000 Hz is above 5000 Hz.
    const float frequencies[] = {60.0f, 200.0f, 1000.0f, 8000.0f}; // Sub, Lo, Mid, Hi

    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (int sine = 0; sine < 4; ++sine)
        {
            // New filters for each sine, so nothing of the previous one rings on into the
            // measurement.
            DmxBands bands (rate);
            double peak[4] = {};
            const double step = 2.0 * pi * frequencies[sine] / rate;
            // The first second lets the filters settle, and the peak is taken from the half second
            // after it. At 48000 Hz that is from sample 48000 up to 72000.
            const int settle = (int) rate, length = (int) rate * 3 / 2;

            for (int start = 0; start < length; start += 64)
            {
                float input[64];
                // The phase comes from the sample's position in the whole run, so the sine goes on
                // without a jump from block to block; a jump would spread energy into the other
                // bands.
                for (int i = 0; i < 64; ++i)
                    input[i] = (float) (0.5 * std::sin (step * (start + i)));

                for (int b = 0; b < 4; ++b)
                {
                    float left[64], right[64];
                    // Processing overwrites its buffers, so each band needs its own copy of the
                    // input.
                    std::copy_n (input, 64, left);
                    std::copy_n (input, 64, right);
                    for (int stage = 0; stage < 2; ++stage)
                        bands.band (b)[stage]->processStereo (left, right, 64);

                    if (start >= settle)
                        for (int i = 0; i < 64; ++i)
                            peak[b] = std::max (peak[b], (double) std::max (std::abs (left[i]), std::abs (right[i])));
                }
            }

            for (int b = 0; b < 4; ++b)
            {
                if (b == sine)
                    continue;
                // 20 dB is a factor of ten in amplitude between the band of the sine and any other
                // band.
                EXPECT_GE (20.0 * std::log10 (peak[sine] / peak[b]), 20.0)
                    << frequencies[sine] << " Hz at " << rate << " Hz: band " << sine << " against band " << b;
            }

            // The band must also pass its own sine at nearly full level: within 1.5 dB of the
            // input peak of 0.5, which is about 0.42 to 0.59.
            EXPECT_NEAR (20.0 * std::log10 (peak[sine] / 0.5), 0.0, 1.5) << frequencies[sine] << " Hz at " << rate;
        }
}
