/*
 * Checks a DMX channel parameter against the process-wide channel table, then the envelope
 * follower StlFollower on its own. The fixture owns one parameter for channel 7 with an observer
 * attached, so a test can compare both the value that comes out and the change codes sent on the
 * way. Values take one of three paths: set at once, recorded as the target of a pending crossfade,
 * or hidden behind a table modifier's override. Table state is global, so it is reset around each
 * fixture test, and tests change its flags under the channel table lock. The follower tests need
 * no fixture and recompute the expected coefficients from their formulas.
 */
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/StlFollower.h"
#include "engine/core/ChangeCodes.h"
#include "platform/Locks.h"

#include "../engine/CoreTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// One byte step of the 0 to 1 value range, 1/255 as a float. Byte 128 therefore corresponds to 128
// * 0.003921569, about 0.502.
constexpr float dmxStep = 0.003921569f;

/** Clears the process-wide channel table's invert flags and modifiers. */
void resetChannelTable()
{
    // The table outlives each test, so an invert flag or override left behind would alter the
    // readings of whichever test runs next.
    const juce::ScopedLock lock (platform::channelTableLock());
    auto& t = DmxHandler::table();
    t.channelValues.fill (0);
    t.invertTable.fill (0);

    for (auto& mod : t.chMods)
        mod.reset();
}

/** Channel 7 of a plain module, observed. */
class DmxChannelParamTest : public ::testing::Test
{
protected:
    DmxChannelParamTest()
    {
        resetChannelTable();
        param.addObserver (&observer);
    }

    ~DmxChannelParamTest() override
    {
        // This has to happen in the destructor body: observer is declared after param and is
        // destroyed first, which would leave param holding a dead pointer.
        param.removeObserver (&observer);
        resetChannelTable();
    }

    // Declared before param, which receives its address, so that the root is built first and
    // destroyed last.
    lumora::test::TestRoot root;
    DmxChannelParam param{44100.0f, 7, &root, "Ch 7", DmxChannelParam::defaultValueNames()};
    lumora::test::RecordingObserver observer;
};
} // namespace

TEST_F (DmxChannelParamTest, StartsAsAChannelOf256SharedValueNames)
{
    EXPECT_EQ (param.channel, 7);
    EXPECT_EQ (param.getChannelName(), "Ch 7");
    EXPECT_EQ (param.getName(), "Ch 7");
    EXPECT_EQ (param.getUniverse(), nullptr) << "the owner is no universe";
    EXPECT_EQ (param.getClassName(), "DmxChannelParam") << "the algorithm reader and the compound find channels by it";
    EXPECT_FLOAT_EQ (param.getMin(), 0.0f);
    EXPECT_FLOAT_EQ (param.getMax(), 1.0f);
    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
    EXPECT_FALSE (param.isSmoothed());
    EXPECT_FALSE (param.isFadePending());
    EXPECT_FALSE (param.dimmable);

    const auto& names = param.getItems();
    ASSERT_EQ (names.size(), 256);
    EXPECT_EQ (names[0], "0");
    EXPECT_EQ (names[128], "128");
    EXPECT_EQ (names[255], "255");

    // The texts are shared with the common array, not copied per channel.
    EXPECT_EQ (names[200].getCharPointer().getAddress(),
               DmxChannelParam::defaultValueNames()[200].getCharPointer().getAddress());
}

TEST_F (DmxChannelParamTest, EveryValueChangeIsNotifiedAsAValueChange)
{
    // The value rises by 0.1 from 0 on each round, so each call is a real change within the range.
    // Whatever code the caller passes, even silent, the observer must see exactly one
    // valueChanged.
    for (const int code : {ChangeCode::silent, ChangeCode::valueChanged, ChangeCode::nameChanged, 19})
    {
        SCOPED_TRACE (code);
        observer.received.clear();
        param.setValue (param.getValue() + 0.1f, code);
        EXPECT_EQ (observer.codes(), std::vector<int>{ChangeCode::valueChanged});
    }
}

TEST_F (DmxChannelParamTest, NameSettersNotifyTheNameCodeAndTheFileNothing)
{
    param.setChannelName ("Spot Pan");
    param.setFixtureName ("Spot 1");
    param.setFixtureFile ("spot.txt");

    EXPECT_EQ (param.getChannelName(), "Spot Pan");
    EXPECT_EQ (param.getFixtureName(), "Spot 1");
    EXPECT_EQ (param.getFixtureFile(), "spot.txt");
    // Three setters ran but only two codes arrive: the channel name and the fixture name each send
    // one, and the fixture file sends none.
    EXPECT_EQ (observer.codes(), (std::vector<int>{ChangeCode::dmxNameChanged, ChangeCode::dmxNameChanged}));

    observer.received.clear();
    param.setItems ({"Open", "Closed"});
    EXPECT_EQ (observer.codes(), std::vector<int>{ChangeCode::itemsReplaced});
}

TEST_F (DmxChannelParamTest, ChannelsHoldTheDefaultNamesAsOneListAndOwnTheNamesTheyAreGiven)
{
    DmxChannelParam other (44100.0f, 8, &root, "Ch 8", DmxChannelParam::defaultValueNames());
    // Addresses are compared rather than contents, because an equal copy per channel would pass a
    // content check while still costing 256 strings for each channel.
    EXPECT_EQ (&param.getItems(), &DmxChannelParam::defaultValueNames());
    EXPECT_EQ (&other.getItems(), &DmxChannelParam::defaultValueNames());

    // Named values of one channel (a fixture's) are that channel's alone.
    param.setItems ({"Open", "Closed"});
    EXPECT_EQ (param.getItems(), juce::StringArray ({"Open", "Closed"}));
    EXPECT_EQ (param.getNumItems(), 2);
    EXPECT_EQ (other.getNumItems(), 256);
    EXPECT_EQ (DmxChannelParam::defaultValueNames().size(), 256);
    EXPECT_EQ (DmxChannelParam::defaultValueNames()[1], "1");

    // Back to the defaults: the shared list again, announced as any replacement is.
    observer.received.clear();
    param.setItems (DmxChannelParam::defaultValueNames());
    EXPECT_EQ (&param.getItems(), &DmxChannelParam::defaultValueNames());
    EXPECT_EQ (param.getItemText (255), "255");
    EXPECT_EQ (observer.codes(), std::vector<int>{ChangeCode::itemsReplaced});

    // A copy of the default names is a list of its own.
    const juce::StringArray copy (DmxChannelParam::defaultValueNames());
    other.setItems (copy);
    // Sharing depends on passing the very object that defaultValueNames returns. A list with equal
    // texts at another address is stored as the channel's own.
    EXPECT_NE (&other.getItems(), &DmxChannelParam::defaultValueNames());
    EXPECT_EQ (other.getItems(), DmxChannelParam::defaultValueNames());
}

TEST_F (DmxChannelParamTest, PendingCrossfadeRecordsStartAndTargetInsteadOfSetting)
{
    param.setValue (0.25f, ChangeCode::valueChanged);
    // Arms a crossfade whose start and target are both the current value, so nothing moves yet.
    // From here on setValue only records a new target until the fade ends.
    param.beginFade (param.getValue(), param.getValue(), 44100.0f, false);
    observer.received.clear();

    param.setValue (0.75f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (param.getValue(), 0.25f) << "the value waits for the crossfade";
    EXPECT_FLOAT_EQ (param.getFadeStart(), 0.25f);
    EXPECT_FLOAT_EQ (param.getFadeTarget(), 0.75f);
    EXPECT_TRUE (param.isFadePending());
    EXPECT_TRUE (observer.received.empty());

    param.setValue (3.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (param.getFadeTarget(), 1.0f) << "the target is kept inside the range";

    // The crossfade's own steps go past the recording rule.
    param.setValueDirect (0.5f);
    EXPECT_FLOAT_EQ (param.getValue(), 0.5f);
    EXPECT_TRUE (param.isFadePending());
    EXPECT_EQ (observer.codes(), std::vector<int>{ChangeCode::valueChanged});
}

TEST_F (DmxChannelParamTest, SettingTheCurrentValueEndsAPendingCrossfade)
{
    param.setValue (0.4f, ChangeCode::valueChanged);
    param.beginFade (param.getValue(), param.getValue(), 44100.0f, false);

    // The new value equals the one currently held, so there is nothing to fade to and the pending
    // state is dropped. Without that, the next setValue would still be recorded instead of
    // applied.
    param.setValue (0.4f, ChangeCode::valueChanged);
    EXPECT_FALSE (param.isFadePending());

    param.setValue (0.9f, ChangeCode::silent);
    EXPECT_FLOAT_EQ (param.getValue(), 0.9f) << "with no crossfade the value is set at once";
}

TEST_F (DmxChannelParamTest, CrossfadeStepsAdvanceAndFinishAtTheRecordedTarget)
{
    param.setValueDirect (0.2f);
    // The length of 256 is in the units advanceFade takes, so each call with 64 covers a quarter.
    // From 0.2 to 0.6 that is 0.1 per step: 0.3, 0.4, 0.5 and 0.6.
    param.beginFade (0.2f, 0.2f, 256.0f, false);
    param.setValue (0.6f, ChangeCode::valueChanged);

    // A quarter of the way per step, from the recorded start to the recorded target.
    for (const float expected : {0.3f, 0.4f, 0.5f, 0.6f})
    {
        // Tested before each step, so the fade must still be pending ahead of the fourth one and
        // may end only when that step lands on the target.
        EXPECT_TRUE (param.isFadePending());
        param.advanceFade (64);
        EXPECT_NEAR (param.getValue(), expected, 1e-6f);
    }

    EXPECT_FALSE (param.isFadePending());
    EXPECT_EQ (param.getFadeElapsed(), 256u);
    EXPECT_FLOAT_EQ (param.getFadeFraction(), 1.0f);

    param.advanceFade (64);
    EXPECT_FLOAT_EQ (param.getValue(), 0.6f) << "a finished crossfade moves nothing";
}

// The race is between the final step writing the old target and setValue recording a new one. If
// the two were not atomic towards each other, the final step could overwrite or drop the value
// just set, which the loop counts as lost. The observer is detached first so that notifications
// cannot reach it from two threads.
TEST_F (DmxChannelParamTest, AValueSetWhileTheComputationFinishesTheCrossfadeIsKept)
{
    // The computation (audio thread) finishes one-step crossfades while this thread (the message
    // thread) arms one and sets a value into it: whichever comes first, the value set must stay.
    param.removeObserver (&observer);
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::thread audio (
        [&]
        {
            while (!stop.load())
            {
                // The fades below are 64 long, so a single call here completes one. Calls made
                // while no fade is pending change nothing.
                param.advanceFade (64);
                steps.fetch_add (1);
            }
        });

    int lost = 0;

    for (int i = 0; i < 2000; ++i)
    {
        const float current = param.getValue();
        // 37 and 256 share no factor, so the bytes run through all 256 values before repeating and
        // neighbouring rounds always ask for different ones: 0, 37, 74 and so on.
        const float wanted = (float) ((i * 37) % 256) / 255.0f;
        param.beginFade (current, current, 64.0f, false);
        param.setValue (wanted, ChangeCode::valueChanged);

        while (param.isFadePending())
            std::this_thread::yield();

        // The step that ended it may still be finishing.
        for (const int seen = steps.load(); steps.load() < seen + 2;)
            std::this_thread::yield();

        // By now two more steps have been counted. The first may be the one that was already
        // running when the fade ended, the second began after it, so no late write can follow. The
        // comparison is exact because a finished fade must land on the target itself, not near it.
        if (param.getValue() != wanted)
            ++lost;
    }

    // Must come before join, since the audio loop ends only when it sees this flag.
    stop = true;
    audio.join();
    EXPECT_EQ (lost, 0);
}

TEST_F (DmxChannelParamTest, ModifierOverrideReplacesEveryReading)
{
    param.setValue (0.2f, ChangeCode::valueChanged);
    // The table is indexed from 0, so channel 7 uses entry 6.
    auto& mod = DmxHandler::table().chMods[6];

    {
        const juce::ScopedLock lock (platform::channelTableLock());
        mod.setOverrideVal (128);
    }

    EXPECT_FLOAT_EQ (param.getValue(), 0.2f) << "a value without the override flag changes nothing";

    {
        const juce::ScopedLock lock (platform::channelTableLock());
        mod.setOverrideOn (true);
    }

    // Override byte 128 scaled to the value range, about 0.502 in place of the 0.2 set above. The
    // checks use exact equality, so the parameter has to arrive at the same float as this product.
    const float expected = 128.0f * dmxStep;
    EXPECT_EQ (param.getValue(), expected);
    EXPECT_EQ (param.getValueAt (0), expected);
    EXPECT_EQ (param.getValueAt (63), expected);
    EXPECT_EQ (param.getNormalisedAt (5), expected);
    EXPECT_EQ (getDmxValue (&param), 128);

    {
        const juce::ScopedLock lock (platform::channelTableLock());
        // Inversion would turn 128 into 127, so a reading that stays at 128 shows that an override
        // bypasses the flag.
        DmxHandler::table().invertTable[6] = 1;
    }

    EXPECT_EQ (getDmxValue (&param), 128) << "the fixed value is shown as it is";

    DmxChannelParam other (44100.0f, 8, &root, "Ch 8", DmxChannelParam::defaultValueNames());
    EXPECT_EQ (other.getValue(), 0.0f) << "only the channel's own modifier counts";
}

TEST_F (DmxChannelParamTest, DmxValueIsTheTruncatedByteWithInversion)
{
    struct Case
    {
        float value;
        bool inverted;
        int expected;
    };

    // The rows for 0.5 fix the order of the steps: 0.5 * 255 is 127.5 and truncates to 127.
    // Inverting the value first gives 0.5 again and so 127, whereas inverting the finished byte
    // would give 128. For 0.2 inverted, 0.8 * 255 gives 204.
    const Case cases[] = {
        {0.0f, false, 0},  {1.0f, false, 255}, {0.5f, false, 127}, {1.0f, true, 0},
        {0.0f, true, 255}, {0.5f, true, 127},  {0.2f, true, 204},
    };

    EXPECT_EQ (getDmxValue (nullptr), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << (c.inverted ? " inverted" : ""));

        {
            const juce::ScopedLock lock (platform::channelTableLock());
            DmxHandler::table().invertTable[6] = c.inverted ? 1 : 0;
        }

        param.setValue (c.value, ChangeCode::valueChanged);
        EXPECT_EQ (getDmxValue (&param), c.expected);
    }
}

// The label and the dimmable flag decide together. A dimmer, the bare letter R and "Red fine"
// count only with the flag set, "red" counts either way, and a colour channel counts only with it
// clear. Letters inside a longer word do not count, so "Strobe" is neither red nor blue, while
// "B/W" is both blue and white.
TEST (DmxChannelParamFunctions, LabelsAndDimmableFlagClassifyChannels)
{
    struct Case
    {
        const char* label;
        bool dimmable;
        const char* trueTests; // letters: p pan, t tilt, d dimmer, c colour, r g b a w
    };

    const Case cases[] = {
        {"Dimmer", false, ""},     {"Dimmer", true, "d"},    {"Master dim", true, "d"},
        {"Dimension", true, ""},   {"R", true, "r"},         {"R", false, ""},
        {"red", false, "r"},       {"RED", true, "r"},       {"Red fine", true, "r"},
        {"Red fine", false, ""},   {"Colour 1", false, "c"}, {"Colour 1", true, ""},
        {"Colorwheel", false, ""}, {"Color", false, "c"},    {"Col 2", false, "c"},
        {"Pan fine", false, "p"},  {"Panorama", true, "p"},  {"Tilt", false, "t"},
        {"G", true, "g"},          {"B/W", true, "bw"},      {"a", true, "a"},
        {"Amber", false, "a"},     {"white", false, "w"},    {"Green 2", true, "g"},
        {"Blue", false, "b"},      {"Strobe", true, ""},     {"", true, ""},
    };

    lumora::test::TestRoot root;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << '"' << c.label << '"' << (c.dimmable ? " dimmable" : ""));
        DmxChannelParam p (44100.0f, 1, &root, "Ch", DmxChannelParam::defaultValueNames());
        p.setLabel (c.label);
        p.dimmable = c.dimmable;

        // Each predicate is compared with the presence of its letter, so a row also asserts that
        // the tests it does not list return false. An empty string means that none may match.
        const juce::String expected (c.trueTests);
        EXPECT_EQ (p.isPan(), expected.containsChar ('p'));
        EXPECT_EQ (p.isTilt(), expected.containsChar ('t'));
        EXPECT_EQ (p.isDimmer(), expected.containsChar ('d'));
        EXPECT_EQ (p.isColour(), expected.containsChar ('c'));
        EXPECT_EQ (p.isRed(), expected.containsChar ('r'));
        EXPECT_EQ (p.isGreen(), expected.containsChar ('g'));
        EXPECT_EQ (p.isBlue(), expected.containsChar ('b'));
        EXPECT_EQ (p.isAmber(), expected.containsChar ('a'));
        EXPECT_EQ (p.isWhite(), expected.containsChar ('w'));
    }
}

//==============================================================================
TEST (StlFollower, DefaultsFollowFromRateAttackAndRelease)
{
    // The times follow from the settings: attack 1 gives 0.01, and release 50 gives 0.06665. Each
    // coefficient is exp (-1000 / (rate * time)), so the attack one is exp (-1000 / 441), about
    // 0.1036. The default gate is -86.4 dB as a linear level.
    StlFollower f;
    EXPECT_EQ (f.rate, 44100);
    EXPECT_FLOAT_EQ (f.attack, 1.0f);
    EXPECT_FLOAT_EQ (f.release, 50.0f);
    EXPECT_FLOAT_EQ (f.attackTime, 0.01f);
    EXPECT_NEAR (f.releaseTime, 0.06665f, 1e-7);
    EXPECT_NEAR (f.attackCoef, 0.1036f, 1e-4);
    EXPECT_NEAR (f.releaseCoef, std::exp (-1000.0 / (44100.0 * 0.06665)), 1e-6);
    EXPECT_NEAR (f.gate, std::pow (10.0, -86.4 / 20.0), 1e-9);
    EXPECT_FALSE (f.off);
    EXPECT_EQ (f.direction, 0);
    EXPECT_EQ (f.band, 0);

    EXPECT_EQ (f.process (0.9f), 0.0f) << "the gain starts at 0";
}

TEST (StlFollower, AttackSetsGateAndTime)
{
    struct Case
    {
        float attack;
        float attackTime;
        double gate;
    };

    // The gate rises by 9.6 dB per unit of attack and reaches 0 dB at 10: attack 0 gives -96 dB,
    // which is 10^-4.8, and -2 gives -115.2 dB. The time is attack / 100 but not below 0.001, so
    // zero and negative settings still leave a usable divisor.
    const Case cases[] = {
        {10.0f, 0.1f, 1.0}, {0.0f, 0.001f, std::pow (10.0, -4.8)}, {-2.0f, 0.001f, std::pow (10.0, -5.76)}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attack);
        StlFollower f;
        f.setAttack (c.attack);
        EXPECT_FLOAT_EQ (f.attack, c.attack);
        EXPECT_FLOAT_EQ (f.attackTime, c.attackTime);
        // The gates range from 1.0 down to about 0.0000017, so the tolerance scales with the
        // expected value; a fixed one would accept almost anything for the smallest.
        EXPECT_NEAR (f.gate, c.gate, c.gate * 1e-5);
        EXPECT_NEAR (f.attackCoef, std::exp (-1000.0 / (44100.0 * c.attackTime)), 1e-6);
    }
}

TEST (StlFollower, UnchangedSettingsRecomputeNothing)
{
    StlFollower f;
    f.setRelease (20.0f);
    f.releaseCoef = 0.5f; // a marker: a recomputation would overwrite it
    f.attackCoef = 0.25f;

    // Both calls repeat settings already in force, 20 from above and the default attack of 1, so
    // the two markers must survive.
    f.setRelease (20.0f);
    f.setAttack (1.0f);
    EXPECT_EQ (f.releaseCoef, 0.5f);
    EXPECT_EQ (f.attackCoef, 0.25f);

    // A real change does recompute. Release 0 gives a small positive time instead of zero, which
    // keeps the exponent's divisor from vanishing.
    f.setRelease (0.0f);
    EXPECT_NEAR (f.releaseTime, 0.0001333f, 1e-9);
    EXPECT_NE (f.releaseCoef, 0.5f);
}

TEST (StlFollower, FollowsAboveTheGateWithAttackAndRelease)
{
    StlFollower f;
    f.gain = 1.0f;

    // The envelope starts at 0 and covers 1 - attackCoef of the distance to the sample: 0.5 * (1 -
    // 0.1036) is about 0.448.
    const float first = f.process (0.5f);
    EXPECT_NEAR (first, 0.5f * (1.0f - f.attackCoef), 1e-6);
    EXPECT_NEAR (first, 0.448f, 1e-3);

    const float second = f.process (-0.5f);
    EXPECT_LT (second, first) << "negative samples are below the gate: the envelope releases";
    EXPECT_NEAR (second, f.releaseCoef * first, 1e-6);

    // The gain scales only the returned value. The envelope itself keeps releasing unscaled, so it
    // can be read back after the call for the comparison.
    f.gain = 2.0f;
    const float doubled = f.process (0.0f);
    EXPECT_NEAR (doubled, 2.0f * f.envelope, 1e-7);

    f.off = true;
    EXPECT_EQ (f.process (1.0f), 0.0f);

    StlFollower gated;
    gated.gain = 1.0f;
    gated.setAttack (10.0f);
    EXPECT_LT (gated.process (0.99f), 1e-12f) << "below a gate of 1.0 is silence";
    EXPECT_GT (gated.process (1.0f), 0.0f);
}
