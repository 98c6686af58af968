/*
 * Checks the volume, bit crusher, polarity flip and panner modules by building them through the
 * factory, feeding blocks to their input pins and reading what arrives in a test sink. A parameter
 * change takes two steps: the value is set, then refreshParams or paramClockTick hands it to the
 * module before the next block. Ramps are recomputed in the tests with the same float operations,
 * since most comparisons are exact. The later tests drive the eight type ids through one helper
 * that hides whether a pin is mono or stereo, and cover latency probes, silence notices and
 * allocations.
 */
#include "AllocationCounter.h"
#include "MixingTestModules.h"

#include "../../engine/CoreTestModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/VolParam.h"
#include "modules/processing/GainModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace
{
using namespace lumora::test;

/** 64 distinct samples in -1 .. 1, none of them 0. */
std::array<float, 64> testBlock (float offset = 0.0f)
{
    std::array<float, 64> block{};

    // The values stay between -0.89 and 0.91, inside full scale. Different offsets give the two
    // channels different samples, so a swapped or mixed channel shows up.
    for (int i = 0; i < 64; ++i)
        block[(size_t) i] = std::sin (0.37f * (float) i + offset) * 0.9f + 0.01f;

    return block;
}

// Stricter than ==, which treats 0 and -0 as equal and a NaN as unequal to itself.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool onSlowList (TestRoot& root, ADspModule* module)
{
    // The list holds observer pointers, so the module is converted to that base before the
    // addresses are compared.
    const auto& slow = root.getRootParamClock().getSlowModules();
    return std::find (slow.begin(), slow.end(), static_cast<ParamClockObserver*> (module)) != slow.end();
}

/**
    A root whose parameters take new values at once (not sample-accurate), the gain modules built
    through the process-wide factory, and a sink.
*/
class GainModules : public ::testing::Test
{
protected:
    // Returns null if the id builds some other class; the factory's pointer then still owns the
    // module and destroys it. The callers use the result without a null check, so id and class
    // must match.
    template <typename ModuleClass> std::unique_ptr<ModuleClass> make (int typeId)
    {
        auto module = DspModuleFactory::getInstance().createModule (&root, typeId, 48000);
        auto* typed = dynamic_cast<ModuleClass*> (module.get());

        if (typed == nullptr)
            return nullptr;

        // Both pointers refer to the same object, so the first has to give up ownership or the
        // module would be deleted twice.
        module.release();
        return std::unique_ptr<ModuleClass> (typed);
    }

    /** Runs one stereo block through a module's "In" into the sink. */
    template <typename ModuleClass> void runStereo (ModuleClass& module, const float* l, const float* r, int n = 64)
    {
        module.getInput()->deliver (l, r, n, 0, false);
    }

    /** Frees the sink's inputs from a module that is about to go. */
    void detachSink()
    {
        sink.in->disconnect();
        sink.inS->disconnect();
    }

    // The sink is built on the root and declared after it, so it is also destroyed before it.
    TestRoot root{false, false};
    TestSink sink{&root};
};

//==============================================================================
TEST_F (GainModules, TheFactoryBuildsEachModuleWithItsPinsParameterAndHelpKeys)
{
    struct Case
    {
        int id;
        const char* className;
        const char* displayName;
        bool stereoIn, stereoOut;
        const char* paramName; // null: no parameter
        const char* paramHelpKey;
        float min, max, defaultValue;
        const char* helpKey;
    };

    // Ids that share a class, such as 134 and 135, differ in their pins, so the id alone picks the
    // mono or stereo form. The zeros in the row for 49 are not compared, because that row has no
    // parameter name.
    const Case cases[] = {
        {2, "Volume", "Vol Mono", false, false, "Vol", "VolumeA", -30.0f, 30.0f, 0.0f, "Volume"},
        {3, "VolumeSt", "Vol Stereo", true, true, "Vol", "VolumeA", -30.0f, 30.0f, 0.0f, "Volume"},
        {134, "BitCrusher", "Bit Crusher", false, false, "Bits", "BitCrusherA", 1.0f, 16.0f, 8.0f, "BitCrusher"},
        {135, "BitCrusher", "Bit Crusher", true, true, "Bits", "BitCrusherA", 1.0f, 16.0f, 8.0f, "BitCrusher"},
        {49, "InvertPhase", "Phase Invert", false, false, nullptr, nullptr, 0.0f, 0.0f, 0.0f, "InvertPhaseB"},
        {50, "InvertPhase", "Phase Invert", true, true, "Invert", "InvertPhaseA", 0.0f, 1.0f, 0.0f, "InvertPhase"},
        {11, "Panner", "Panner", false, true, "Position", "PannerA", 0.0f, 1.0f, 0.5f, "Panner"},
        {139, "PannerS", "Panner", true, true, "Position", "PannerSA", 0.0f, 1.0f, 0.5f, "PannerS"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The rate differs from the 48000 used in the other tests here, so the check below shows
        // that the factory's argument reaches the module.
        auto module = DspModuleFactory::getInstance().createModule (&root, c.id, 44100);
        ASSERT_NE (module, nullptr);

        EXPECT_EQ (module->getClassName(), c.className);
        EXPECT_EQ (module->getModuleName(), c.displayName);
        EXPECT_EQ (module->getHelpKey(), c.helpKey);
        EXPECT_EQ (module->getTypeId(), c.id);
        EXPECT_EQ (module->getSampleRate(), 44100.0);

        EXPECT_EQ (module->getInputPinsM().size(), c.stereoIn ? 0u : 1u);
        EXPECT_EQ (module->getInputPinsS().size(), c.stereoIn ? 1u : 0u);
        EXPECT_EQ (module->getOutputPinsM().size(), c.stereoOut ? 0u : 1u);
        EXPECT_EQ (module->getOutputPinsS().size(), c.stereoOut ? 1u : 0u);
        EXPECT_EQ (c.stereoIn ? module->getInputPinsS()[0]->getName() : module->getInputPinsM()[0]->getName(), "In");
        EXPECT_EQ (c.stereoOut ? module->getOutputPinsS()[0]->getName() : module->getOutputPinsM()[0]->getName(),
                   "Out");

        // Every module but the mono polarity flip reads its parameter at the slow tick.
        EXPECT_EQ (onSlowList (root, module.get()), c.paramName != nullptr);

        if (c.paramName == nullptr)
        {
            EXPECT_TRUE (module->getParams().empty());
        }
        else
        {
            ASSERT_EQ (module->getParams().size(), 1u);
            auto* param = module->getParams()[0];
            EXPECT_EQ (param->getName(), c.paramName);
            EXPECT_EQ (param->getHelpKey(), c.paramHelpKey);
            EXPECT_EQ (param->getMin(), c.min);
            EXPECT_EQ (param->getMax(), c.max);
            EXPECT_EQ (param->getValue(), c.defaultValue);
            EXPECT_FALSE (param->isExposed());
            // The polarity choice switches between entries, so it is the one parameter in the
            // table expected to be unsmoothed.
            EXPECT_EQ (param->isSmoothed(), c.id != 50);
        }

        // The address is kept for one last search after the module is destroyed: by then the slow
        // list must no longer hold it.
        auto* raw = module.get();
        module.reset();
        EXPECT_FALSE (onSlowList (root, raw));
    }

    // "Vol" is narrowed inside a wider hard range, which a stored range may open again.
    auto volume = make<VolumeSt> (3);
    EXPECT_EQ (volume->getVolParam()->getHardMin(), -100.0f);
    EXPECT_EQ (volume->getVolParam()->getHardMax(), 100.0f);

    // The stereo flip's entries.
    auto invert = make<InvertPhase> (50);
    EXPECT_EQ (invert->getInvertParam()->getItems(), juce::StringArray ({"Left", "Right", "Both"}));
}

//==============================================================================
TEST_F (GainModules, EachLevelGivesItsGainExactlyOnBothModules)
{
    const float levels[] = {0.0f, -30.0f, 30.0f, -6.0f, 12.5f, -100.0f, 100.0f};
    const auto inLeft = testBlock (0.0f), inRight = testBlock (1.0f);

    EXPECT_EQ (gainOf (0.0f), 1.0f);

    for (const float level : levels)
    {
        SCOPED_TRACE (level);
        auto mono = make<Volume> (2);
        auto stereo = make<VolumeSt> (3);
        mono->getOutput()->connect (sink.in);
        stereo->getOutput()->connect (sink.inS);

        for (auto* param :
             {static_cast<ADspParam*> (mono->getVolParam()), static_cast<ADspParam*> (stereo->getVolParam())})
        {
            // The levels -100 and 100 lie outside the default range of -30 to 30, so the range is
            // opened to the hard limits before the value is set.
            param->setRange (-100.0f, 100.0f);
            param->setValue (level, ChangeCode::valueChanged);
            param->getOwner()->refreshParams();
        }

        // The target is already the new gain right after the refresh, before a block has run; the
        // ramp affects the audio and not this value.
        EXPECT_EQ (mono->getTargetGain(), gainOf (level));
        EXPECT_EQ (stereo->getTargetGain(), gainOf (level));

        // The first block carries the ramp; the second the level itself.
        for (int block = 0; block < 2; ++block)
            mono->getInput()->deliver (inLeft.data(), 64, 0, false);

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (sink.left[(size_t) i], inLeft[(size_t) i] * gainOf (level)) << i;

        for (int block = 0; block < 2; ++block)
            runStereo (*stereo, inLeft.data(), inRight.data());

        for (int i = 0; i < 64; ++i)
        {
            ASSERT_EQ (sink.left[(size_t) i], inLeft[(size_t) i] * gainOf (level)) << i;
            ASSERT_EQ (sink.right[(size_t) i], inRight[(size_t) i] * gainOf (level)) << i;
        }

        // Both modules end with this iteration while the sink serves the next one, so its pins
        // must be free again.
        detachSink();
    }
}

TEST_F (GainModules, BeforeAnyTickTheSignalPassesAtUnity)
{
    auto stereo = make<VolumeSt> (3);
    stereo->getOutput()->connect (sink.inS);
    const auto inLeft = testBlock (0.0f), inRight = testBlock (2.0f);

    // No refresh or tick has run, so this tests the gain the module starts with. Multiplying by
    // exactly 1 leaves the bits of a sample unchanged.
    runStereo (*stereo, inLeft.data(), inRight.data());

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_TRUE (sameBits (sink.left[(size_t) i], inLeft[(size_t) i])) << i;
        EXPECT_TRUE (sameBits (sink.right[(size_t) i], inRight[(size_t) i])) << i;
    }
}

TEST_F (GainModules, ANewLevelRampsOverTwentySamplesAndTheSameLevelStartsNone)
{
    auto mono = make<Volume> (2);
    auto stereo = make<VolumeSt> (3);
    mono->getOutput()->connect (sink.in);
    stereo->getOutput()->connect (sink.inS);
    const auto in = testBlock (0.5f);

    const float from = 1.0f, to = gainOf (-6.0f);
    // Written as a multiplication by 0.05f because the comparison is exact and a division by 20
    // could round differently. With a target of 0.5 the step would be -0.025: the first sample
    // gets 0.975 and the twentieth about 0.5.
    const float step = (to - from) * 0.05f;

    struct Run
    {
        const char* name;
        std::function<void()> setLevel;
        std::function<void()> runBlock;
    };

    // The lambdas capture the modules and the input by reference, so these locals must outlive the
    // table. Each entry pairs setting the level and ticking with running one block, which lets
    // both modules go through the same checks.
    const Run runs[] = {
        {"Volume",
         [&]
         {
             mono->getVolParam()->setValue (-6.0f, ChangeCode::valueChanged);
             mono->paramClockTick (64);
         },
         [&] { mono->getInput()->deliver (in.data(), 64, 0, false); }},
        {"VolumeSt",
         [&]
         {
             stereo->getVolParam()->setValue (-6.0f, ChangeCode::valueChanged);
             stereo->paramClockTick (64);
         },
         [&] { runStereo (*stereo, in.data(), in.data()); }},
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        run.setLevel();
        run.runBlock();

        // The first output sample already carries one step; after 20 steps the accumulated gain
        // (not the target) holds to the end of the block.
        float current = from;

        for (int i = 0; i < 64; ++i)
        {
            // Adding step by step repeats the rounding of the ramp. Computing from + step * (i +
            // 1) could differ in the last bit and fail the exact comparison.
            if (i < 20)
                current += step;

            ASSERT_EQ (sink.left[(size_t) i], in[(size_t) i] * current) << i;
            // The stereo module gets the same block on both sides, and the mono module's output is
            // expected on both sides of the sink.
            ASSERT_EQ (sink.right[(size_t) i], sink.left[(size_t) i]) << i;
        }

        // The next block uses the target exactly.
        run.runBlock();

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (sink.left[(size_t) i], in[(size_t) i] * to) << i;

        // The same level again starts no ramp.
        run.setLevel();
        run.runBlock();

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (sink.left[(size_t) i], in[(size_t) i] * to) << i;
    }
}

TEST_F (GainModules, ARateChangeEndsARampInTheStereoModuleOnly)
{
    const auto in = testBlock (0.25f);
    const float to = gainOf (12.0f);

    for (const bool stereoModule : {false, true})
    {
        SCOPED_TRACE (stereoModule ? "VolumeSt" : "Volume");
        auto mono = make<Volume> (2);
        auto stereo = make<VolumeSt> (3);
        mono->getOutput()->connect (sink.in);
        stereo->getOutput()->connect (sink.inS);

        // The cast gives both arms of the choice the base type, so the reference binds to the
        // chosen module itself.
        ADspModule& module = stereoModule ? static_cast<ADspModule&> (*stereo) : *mono;
        module.getParams()[0]->setValue (12.0f, ChangeCode::valueChanged);
        // The tick has to come before the rate change: it sets up the ramp that the change then
        // ends or leaves alone. No block runs in between, so a kept ramp is still at its start.
        module.paramClockTick (64);
        module.setSampleRate (96000);

        // Ten samples are fewer than the 20 of a ramp, but the first one alone tells the two
        // outcomes apart. If the target were 4, an ended ramp would give a gain of 4 and a kept
        // one 1 + 3 x 0.05 = 1.15.
        if (stereoModule)
            runStereo (*stereo, in.data(), in.data(), 10);
        else
            mono->getInput()->deliver (in.data(), 10, 0, false);

        // Ended: the target from the first sample on. Kept: the first sample is one step from unity.
        const float expectedFirst = stereoModule ? in[0] * to : in[0] * (1.0f + (to - 1.0f) * 0.05f);
        EXPECT_EQ (sink.left[0], expectedFirst);
        detachSink();
    }
}

//==============================================================================
TEST_F (GainModules, TheBitCrusherRoundsToItsStepAndClampsWhatCannotBeConverted)
{
    struct Case
    {
        int bits;
        float in, out;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The step is 1 / 2^(bits - 1). With 2 bits it is 0.5: 0.25 x 2 = 0.5 rounds away from zero to
    // 1 and comes out as 0.5, while 0.7 x 2 = 1.4 rounds to 1 and also gives 0.5. With 8 bits, 0.3
    // x 128 = 38.4 gives 38 / 128. A NaN is expected to come out as 0.
    const Case cases[] = {
        {2, 0.2f, 0.0f},
        {2, 0.25f, 0.5f},
        {2, -0.25f, -0.5f},
        {2, 0.7f, 0.5f},
        {1, 0.5f, 1.0f},
        {1, -0.5f, -1.0f},
        {1, 0.49f, 0.0f},
        {8, 0.3f, 38.0f / 128.0f},
        {16, 1.0f / 65536.0f, 1.0f / 32768.0f}, // a half step goes away from zero
        {16, -1.0f / 65536.0f, -1.0f / 32768.0f},
        {16, 0.99f / 65536.0f, 0.0f},
        {16, 0.123456f, std::round (0.123456f * 32768.0f) / 32768.0f},
        {8, 1.0f, 1.0f},
        {8, -1.0f, -1.0f},
        // Beyond full scale and not a number: clamped before the conversion to an integer.
        {16, 2.0f, 1.0f},
        {16, -2.0f, -1.0f},
        {1, 2.0f, 1.0f},
        {1, -2.0f, -1.0f},
        {16, 1.0e30f, 1.0f},
        {16, -1.0e30f, -1.0f},
        {16, inf, 1.0f},
        {16, -inf, -1.0f},
        {16, nan, 0.0f},
        {1, nan, 0.0f},
    };

    auto mono = make<BitCrusher> (134);
    auto stereo = make<BitCrusher> (135);
    ASSERT_FALSE (mono->isStereo());
    ASSERT_TRUE (stereo->isStereo());
    EXPECT_EQ (mono->getBits(), 8);
    mono->getOutputM()->connect (sink.in);
    stereo->getOutputS()->connect (sink.inS);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bits << " bits, " << c.in);

        for (auto* module : {mono.get(), stereo.get()})
        {
            module->getBitsParam()->setValue ((float) c.bits, ChangeCode::valueChanged);
            module->refreshParams();
            ASSERT_EQ (module->getBits(), c.bits);
        }

        // The test value sits at different positions in the two channels, with zeros opposite, so
        // a channel that takes its neighbour's samples is caught.
        const float block[3] = {c.in, 0.0f, -c.in};
        const float other[3] = {0.0f, c.in, 0.0f};

        mono->getInputM()->deliver (block, 3, 0, false);
        EXPECT_EQ (sink.left[0], c.out);
        // Rounding halves away from zero and clamping at both ends are symmetric, so a negated
        // input must give the negated output: at 2 bits, -0.25 gives -0.5.
        EXPECT_EQ (sink.left[2], std::isnan (c.in) ? 0.0f : -c.out);

        stereo->getInputS()->deliver (block, other, 3, 0, false);
        EXPECT_EQ (sink.left[0], c.out);
        EXPECT_EQ (sink.right[1], c.out);
        EXPECT_EQ (sink.right[0], 0.0f);
    }
}

//==============================================================================
TEST_F (GainModules, ThePolarityFlipFlipsTheChosenChannelsAndCopiesTheOthers)
{
    const auto left = testBlock (0.0f), right = testBlock (3.0f);

    auto mono = make<InvertPhase> (49);
    mono->getOutputM()->connect (sink.in);
    // A flip must change the sign of zero too. Computing 0 - x would give +0 for the first sample,
    // and == could not see the difference, hence signbit.
    const float zeros[2] = {0.0f, -0.0f};
    mono->getInputM()->deliver (zeros, 2, 0, false);
    EXPECT_TRUE (std::signbit (sink.left[0]));
    EXPECT_FALSE (std::signbit (sink.left[1]));

    mono->getInputM()->deliver (left.data(), 64, 0, false);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (sink.left[(size_t) i], -left[(size_t) i]);

    struct Case
    {
        const char* entry;
        bool flipLeft, flipRight;
    };

    const Case cases[] = {{"Left", true, false}, {"Right", false, true}, {"Both", true, true}};
    auto stereo = make<InvertPhase> (50);
    stereo->getOutputS()->connect (sink.inS);
    EXPECT_EQ (stereo->getModeIndex(), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        auto* invert = stereo->getInvertParam();
        // The index is looked up from the text, so the test does not depend on the order of the
        // entries.
        invert->setIndex (invert->indexOfText (c.entry), ChangeCode::valueChanged);
        stereo->refreshParams();
        stereo->getInputS()->deliver (left.data(), right.data(), 64, 0, false);

        for (int i = 0; i < 64; ++i)
        {
            const auto l = (size_t) i;
            // The bitwise comparison demands that the channel left alone is an untouched copy and
            // that the other differs in its sign alone.
            ASSERT_TRUE (sameBits (sink.left[l], c.flipLeft ? -left[l] : left[l])) << i;
            ASSERT_TRUE (sameBits (sink.right[l], c.flipRight ? -right[l] : right[l])) << i;
        }
    }
}

//==============================================================================
TEST_F (GainModules, PannersFollowALinearLawAndRampTheLeftGain)
{
    const auto in = testBlock (0.0f), inRight = testBlock (4.0f);
    auto panner = make<Panner> (11);
    auto balance = make<PannerS> (139);

    // Each move starts where the previous one ended, so the order of the list decides the ramps.
    // The first goes from the centre to 0: the left gain climbs from 0.5 to 1 in steps of 0.025,
    // so the first sample gets 0.525 on the left and 0.475 on the right.
    const float positions[] = {0.0f, 0.25f, 0.5f, 1.0f, 0.8f};

    for (const bool stereoIn : {false, true})
    {
        SCOPED_TRACE (stereoIn ? "PannerS" : "Panner");
        ADspModule& module = stereoIn ? static_cast<ADspModule&> (*balance) : *panner;
        auto* param = stereoIn ? balance->getPositionParam() : panner->getPositionParam();
        (stereoIn ? balance->getOutput() : panner->getOutput())->connect (sink.inS);

        auto run = [&]
        {
            if (stereoIn)
                balance->getInput()->deliver (in.data(), inRight.data(), 64, 0, false);
            else
                panner->getInput()->deliver (in.data(), 64, 0, false);
        };

        const float* right = stereoIn ? inRight.data() : in.data();
        // Both panners start centred, matching the parameter's default of 0.5.
        float previousLeftGain = 0.5f;

        for (const float p : positions)
        {
            SCOPED_TRACE (p);
            param->setValue (p, ChangeCode::valueChanged);
            module.paramClockTick (64);
            run();

            // The ramp: the left gain moves in 20 steps, the right is its complement.
            const float step = ((1.0f - p) - previousLeftGain) * 0.05f;
            float c = previousLeftGain;

            for (int i = 0; i < 64; ++i)
            {
                if (i < 20)
                    c += step;

                ASSERT_EQ (sink.left[(size_t) i], in[(size_t) i] * c) << i;
                // The right gain is derived from the ramped left gain and has no ramp of its own,
                // so the two gains add up to 1 throughout the move.
                ASSERT_EQ (sink.right[(size_t) i], right[i] * (1.0f - c)) << i;
            }

            // Settled: left x (1 - p), right x p.
            run();

            for (int i = 0; i < 64; ++i)
            {
                ASSERT_EQ (sink.left[(size_t) i], in[(size_t) i] * (1.0f - p)) << i;
                // For the positions listed, 1 - p is exact in float, so p and 1 - (1 - p) are the
                // same number. A position such as 0.1 would lose that, and the result would then
                // depend on which form the module uses.
                ASSERT_EQ (sink.right[(size_t) i], right[i] * p) << i;
            }

            // A negative sample times 0 gives -0, which this comparison accepts as zero.
            const auto isZero = [] (float x) { return x == 0.0f; };

            if (p == 0.0f)
            {
                EXPECT_TRUE (std::all_of (sink.right.begin(), sink.right.end(), isZero));
            }

            if (p == 1.0f)
            {
                EXPECT_TRUE (std::all_of (sink.left.begin(), sink.left.end(), isZero));
            }

            previousLeftGain = 1.0f - p;
        }

        param->setValue (0.5f, ChangeCode::valueChanged);
        module.paramClockTick (64);
        run();
        // The pin has to be free before the other panner connects to it in the next pass.
        sink.inS->disconnect();
    }
}

//==============================================================================
/** Every gain module's "In" and "Out", reached through the module's pin lists. */
struct Ends
{
    // Of each mono and stereo pair, the pin the module lacks stays null, and the callers test for
    // that to choose how to connect and deliver.
    InputPinM* inM = nullptr;
    InputPinS* inS = nullptr;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;
};

Ends endsOf (ADspModule& module)
{
    Ends ends;
    ends.inM = module.getInputPinsM().empty() ? nullptr : module.getInputPinsM()[0];
    ends.inS = module.getInputPinsS().empty() ? nullptr : module.getInputPinsS()[0];
    ends.outM = module.getOutputPinsM().empty() ? nullptr : module.getOutputPinsM()[0];
    ends.outS = module.getOutputPinsS().empty() ? nullptr : module.getOutputPinsS()[0];
    return ends;
}

// A stereo input gets the same samples on both sides. Null samples with a length of 0 make the
// call a latency probe, and the return value is the latency reported from below, or -1 when
// nothing is connected.
int push (const Ends& ends, const float* samples, int n, int latency, bool silent)
{
    return ends.inM != nullptr ? ends.inM->deliver (samples, n, latency, silent)
                               : ends.inS->deliver (samples, samples, n, latency, silent);
}

const int gainModuleIds[] = {2, 3, 134, 135, 49, 50, 11, 139};

TEST_F (GainModules, ProbesAndSilenceNoticesPassThroughUnchanged)
{
    for (const int id : gainModuleIds)
    {
        SCOPED_TRACE (id);
        // This sink adds 5 to the latency it is given: a probe with 12 answers 17, and a block
        // with 30 answers 35.
        TestSink downstream (&root, 5);
        auto module = DspModuleFactory::getInstance().createModule (&root, id, 48000);
        const auto ends = endsOf (*module);

        // Unconnected: nothing below.
        EXPECT_EQ (push (ends, nullptr, 0, 12, false), -1);

        if (ends.outM != nullptr)
            ends.outM->connect (downstream.in);
        else
            ends.outS->connect (downstream.inS);

        EXPECT_EQ (push (ends, nullptr, 0, 12, false), 17);
        EXPECT_EQ (downstream.probes, 1);
        // The sink records the latency as it arrives, so 12 here means that the module added
        // nothing of its own.
        EXPECT_EQ (downstream.probeLatencies[0], 12);

        // Blocks keep their latency and flag, and answer what is below.
        const auto block = testBlock();
        // The block is flagged silent although its samples are not zero, so the flag has to be
        // passed on rather than worked out from the audio.
        EXPECT_EQ (push (ends, block.data(), 64, 30, true), 35);
        EXPECT_EQ (downstream.lastLatency, 30);
        EXPECT_TRUE (downstream.lastSilent);

        TestSource source (&root);
        if (ends.inM != nullptr)
            source.out->connect (ends.inM);
        else
            source.outS->connect (ends.inS);

        // Notices travel from the source through the module without an audio block. The exact list
        // also shows that the silent flag on the block above was not counted as a notice.
        source.setSilent (true);
        source.setSilent (false);
        EXPECT_EQ (downstream.notices, (std::vector<bool>{true, false}));
    }
}

TEST_F (GainModules, NothingOnTheAudioPathAllocates)
{
    for (const int id : gainModuleIds)
    {
        SCOPED_TRACE (id);
        TestSink downstream (&root);
        TestSource source (&root);
        auto module = DspModuleFactory::getInstance().createModule (&root, id, 48000);
        const auto ends = endsOf (*module);

        if (ends.outM != nullptr)
            ends.outM->connect (downstream.in);
        else
            ends.outS->connect (downstream.inS);

        if (ends.inM != nullptr)
            source.out->connect (ends.inM);
        else
            source.outS->connect (ends.inS);

        // The block, the pins and the connections are set up before counting starts, so that setup
        // cannot be charged to the audio path.
        const auto block = testBlock();
        auto* param = module->getParams().empty() ? nullptr : module->getParams()[0];

        LUMORA_EXPECT_NO_ALLOCATIONS ({
            for (int round = 0; round < 4; ++round)
            {
                // The four rounds step through 0, 25, 50 and 75 percent of the range: -30, -15, 0
                // and 15 for a volume. The changing value makes the ramp code run under the count
                // as well.
                if (param != nullptr)
                    param->setValue (param->getMin() + (param->getMax() - param->getMin()) * 0.25f * (float) round,
                                     ChangeCode::valueChanged);

                module->paramClockTick (64);
                push (ends, block.data(), 64, 0, false);
                // A shorter block and then a probe follow the full block, so uneven lengths and
                // the empty call are counted too.
                push (ends, block.data(), 17, 0, false);
                push (ends, nullptr, 0, 0, false);
                // The state alternates from round to round, which sends both kinds of notice
                // through the module. The source is connected for this alone; the blocks go
                // straight to the input pin.
                source.setSilent (round % 2 == 0);
            }
        });
    }
}
} // namespace
