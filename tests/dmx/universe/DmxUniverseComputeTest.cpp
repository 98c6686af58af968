// The DMX universe's channel computation: timing, oscillators, sound to light, pixel levels, fades,
// tempo following, the audio input, and the road of a level into the DMX channel table.

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/modules/DmxSpeedParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinS.h"
#include "engine/presets/CmPreset.h"
#include "platform/Locks.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "../engine/CoreTestModules.h"
#include "../support/AllocationCounter.h"
#include "DmxUniverseFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using lumora::test::RecordingObserver;

// One slice is 64 samples, far less than the 1102.5 samples between two computations at 44.1 kHz,
// so the tests can stop close to the moment a computation falls due.
constexpr int slice = 64;

/** Counts the stereo blocks that reach it. */
class StereoSink : public ADspModule
{
public:
    // The sink stands in no compound (its last argument is null); a test connects its pin by hand
    // and has to remove it again before the sink leaves scope.
    StereoSink() : ADspModule (2, "Sink", 44100.0, nullptr)
    {
        addInputPinS (in = new InputPinS (this, "In", &StereoSink::receive, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    // The fixed return value 7 stands for a latency that the universe could not come up with
    // itself, so a test can tell an answer passed back from this pin from the -1 of an unconnected
    // output.
    int receive (const float* left, const float*, int numSamples, int, bool) noexcept
    {
        ++blocks;
        lastCount = numSamples;
        lastFirst = numSamples > 0 ? left[0] : 0.0f;
        return 7;
    }

    InputPinS* in;
    int blocks = 0;
    // Starts at -1, because 0 is a real count here: an empty block that only asks for the latency.
    int lastCount = -1;
    float lastFirst = 0.0f;
};

// Drives a universe by hand on the test's own thread: nothing moves until a test runs a slice or
// calls the timer, so the number of computations and timer ticks between two checks is exact.
class ComputeTest : public lumora::test::DmxUniverseFixture
{
protected:
    void SetUp() override
    {
        DmxUniverseFixture::SetUp();
        silence.fill (0.0f);
    }

    /** One engine slice: the clock, the tick, then the audio through the input pin. */
    void runSlice (const float* left = nullptr, const float* right = nullptr)
    {
        // The clock moves first, so that whatever the tick and the audio call read from it already
        // belongs to this slice.
        GlobalClock::instance().advance (slice);
        universe->tick (slice);
        universe->processAudio (left != nullptr ? left : silence.data(), right != nullptr ? right : silence.data(),
                                slice, 0, false);
    }

    /** Runs slices until the given number of further computations has happened. */
    void runComputations (int count)
    {
        // The target is relative to the present count, so the helper works at any point of a test.
        // One computation takes 17 or 18 slices (1088 or 1152 samples against 1102.5), depending
        // on the remainder carried over; a count of 0 returns at once.
        const auto target = universe->getComputeCount() + (std::uint64_t) count;

        while (universe->getComputeCount() < target)
            runSlice();
    }

    /** Runs the universe's 8 ms timer the given number of times. */
    void runTimerTicks (int count)
    {
        for (int k = 0; k < count; ++k)
            universe->timerCallback();
    }

    /**
        After the timer's first pass, has it write a byte of 100 for the channel on the first tick
        it can, then lets three quiet ticks pass: the next change may go out at once.
    */
    void writeByteHundredThenWaitThreeTicks (int channel)
    {
        // Six ticks are three for the first pass over all channels and three quiet ones, so the
        // change that follows is not held back. The byte is the value times 255 with the fraction
        // cut off; 100.3 rather than 100 keeps a rounding error from ending at 99. A failed
        // assertion here leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        runTimerTicks (6);
        universe->getChannelParam (channel)->setValue (100.3f / 255.0f, ChangeCode::valueChanged);
        universe->timerCallback();
        ASSERT_EQ (tableByte (channel), 100);
        runTimerTicks (3);
    }

    /** Sets the channel's value and checks that the timer writes its byte on the third tick, not sooner. */
    void expectWrittenOnTheThirdTick (int channel, float value, int byteBefore, int byteAfter)
    {
        // Holds only if the tick just before this call brought a new byte: the wait counts from
        // that write. With older or unchanged bytes the value would go out on the first tick and
        // the check after two ticks would fail.
        universe->getChannelParam (channel)->setValue (value, ChangeCode::valueChanged);
        runTimerTicks (2);
        EXPECT_EQ (tableByte (channel), byteBefore);
        universe->timerCallback();
        EXPECT_EQ (tableByte (channel), byteAfter);
    }

    /** The byte the channel table holds for a 0-based channel. */
    static int tableByte (int channel)
    {
        // The table is shared with the other users of DmxHandler, so even a single byte is read
        // under its lock. The lock is given back on return, before the next timer tick.
        const juce::ScopedLock sl (platform::channelTableLock());
        return (int) DmxHandler::table().channelValues[(size_t) channel];
    }

    std::array<float, slice> silence{};
};

//==============================================================================
TEST_F (ComputeTest, ComputesEveryTwentyFiveMillisecondsAndKeepsTheRemainder)
{
    makeUniverse();

    for (int k = 0; k < 17; ++k)
        runSlice();

    // 17 slices are 1088 samples, still short of the 1102.5 that make 25 ms at 44.1 kHz.
    EXPECT_EQ (universe->getComputeCount(), 0u);
    EXPECT_EQ (universe->getTimeAccumulator(), 1088.0);

    runSlice();
    EXPECT_EQ (universe->getComputeCount(), 1u);
    // 18 slices are 1152 samples; 1152 - 1102.5 leaves 49.5. Dropping that half sample or the
    // whole rest would make the computations drift against the clock.
    EXPECT_DOUBLE_EQ (universe->getTimeAccumulator(), 49.5);
}

// With the value in the middle at 0.5, the default amount swings the level over the whole range
// from 0 to 1.
TEST_F (ComputeTest, SineOscillatorSpansItsAmountOverTwoSeconds)
{
    makeUniverse();
    auto* param = universe->getChannelParam (0);
    param->setValue (0.5f, ChangeCode::valueChanged);
    universe->setOscType (0, 1);

    // Two seconds at 44.1 kHz, which is four beats of 22050 samples at the default tempo of 120.
    EXPECT_FLOAT_EQ (universe->getOscPair (0).current->getSamplesPerCycle(), 88200.0f);

    float low = 1.0f, high = 0.0f;

    // 90 computations cover 99225 samples, a little more than one cycle of 88200, so both extremes
    // are met wherever the oscillator starts. Neighbouring readings lie 1/80 of a cycle apart,
    // close enough for the tolerance of 0.01.
    for (int k = 0; k < 90; ++k)
    {
        runComputations (1);
        const float level = universe->getChannelOutputLevel (0);
        low = std::min (low, level);
        high = std::max (high, level);
    }

    EXPECT_NEAR (low, 0.0f, 0.01f);
    EXPECT_NEAR (high, 1.0f, 0.01f);
    EXPECT_EQ (universe->getChannelOutputLevel (1), 0.0f) << "channels without an oscillator stay put";
}

// A pixel level is passed to the parameter by the computation, not by the setter. Three
// computations with an unchanged level must notify the observer once; a repeat at every pass would
// flood the listeners with changes that are none.
TEST_F (ComputeTest, PixelLevelIsHandedOverOnce)
{
    makeUniverse();
    RecordingObserver observer;
    auto* param = universe->getChannelParam (3);
    param->addObserver (&observer);
    universe->setPixelLevel (3, 0.3f);

    runComputations (3);

    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));
    EXPECT_FLOAT_EQ (param->getValueAt (0), 0.3f);
    EXPECT_FLOAT_EQ (universe->getChannelOutputLevel (3), 0.3f);
    // The observer is a local, while the parameter lives on with the fixture's universe, so it has
    // to be taken off the list before the test returns.
    param->removeObserver (&observer);
}

TEST_F (ComputeTest, ANewUniversesIdleChannelsHoldTheirValueBeforeTheFirstPass)
{
    makeUniverse();

    // Built, not yet computed: a channel with nothing moving already holds what a pass gives it,
    // so the first pass (on the audio thread) has nothing to hand on for it.
    auto* idleParam = universe->getChannelParam (7);
    auto* litParam = universe->getChannelParam (8);

    // Compares bits, because -0.0 equals 0.0 as a float but has its sign bit set; only a true +0.0
    // passes.
    for (int k = 0; k < slice; ++k)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (idleParam->getModulationBuffer()[k]), 0u) << k;

    EXPECT_EQ (universe->getChannelOutputLevel (7), 0.0f);

    // One observer for a channel at rest and one for a channel with a pixel level: the same pass
    // must stay silent for the first and notify the second.
    RecordingObserver idle, lit;
    idleParam->addObserver (&idle);
    litParam->addObserver (&lit);
    universe->setPixelLevel (8, 0.3f);
    universe->setOscType (9, 1);

    runComputations (1);

    EXPECT_TRUE (idle.codes().empty());
    EXPECT_EQ (lit.codes(), std::vector<int> ({ChangeCode::valueChanged}));
    EXPECT_FLOAT_EQ (litParam->getValueAt (0), 0.3f);

    // A channel made to move after the universe was built moves from the first pass on.
    const float first = universe->getChannelOutputLevel (9);
    // Four more computations move an oscillator at the default speed by 4/80 of its cycle.
    runComputations (4);
    EXPECT_NE (universe->getChannelOutputLevel (9), first);

    idleParam->removeObserver (&idle);
    litParam->removeObserver (&lit);
}

// Guards the shortcut for resting channels: whatever can move a channel has to wake it. A new
// source of movement in the universe needs a case here, since a missed wake-up shows only as a
// channel that stays where it was.
TEST_F (ComputeTest, ChannelsAtRestMoveAgainWithTheirNextChange)
{
    makeUniverse();

    struct Case
    {
        const char* what;
        std::function<void (DmxUniverse&, int channel)> change;
    };

    // Every channel rests after the first computations; each change must reach its channel at the
    // next computations all the same.
    const std::vector<Case> cases{
        {"pixel level", [] (DmxUniverse& u, int c) { u.setPixelLevel (c, 0.3f); }},
        {"oscillator", [] (DmxUniverse& u, int c) { u.setOscType (c, 4); }},
        {"sound to light",
         [] (DmxUniverse& u, int c)
         {
             // The order of the two setters does not matter here, as no computation runs between
             // them; the channel needs both a level and a band that hears the tone.
             u.setStLevel (c, 1.0f);
             u.setStBand (c, 3);
         }},
        {"preset fade", [] (DmxUniverse& u, int c) { u.getChannelParam (c)->beginFade (0.0f, 1.0f, 3000.0f, false); }},
        // A smoothed channel parameter takes the computed value (here 0) as its value at every pass.
        {"smoothing", [] (DmxUniverse& u, int c) { u.getChannelParam (c)->setSmoothing (true); }},
        {"preset",
         [] (DmxUniverse& u, int c)
         {
             // Reading a preset also resets channels it does not name, as the empty preset in
             // PresetCrossfadeHandsOverBetweenOscillators shows. This case therefore stays last:
             // one placed after it could start on a channel still in a fade.
             const auto text = "<FenwoldPreset><DmxUniverse><c n=\"" + juce::String (c) +
                               "\" t=\"3\"/></DmxUniverse></FenwoldPreset>";
             u.readState (*juce::parseXML (text));
         }},
    };

    // A 10 kHz tone, which the Hi band hears.
    std::array<float, slice> tone{};

    // Each slice repeats these 64 samples, about 14.5 cycles, so the wave jumps where two slices
    // meet. That does no harm while only the Hi band is used.
    for (size_t k = 0; k < tone.size(); ++k)
        tone[k] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 10000.0 / 44100.0 * (double) k);

    // Like runComputations, but with the tone on both inputs. All cases get it, so a channel
    // without a sound to light level must also hold still while there is sound.
    const auto runWithTone = [&] (int computations)
    {
        const auto target = universe->getComputeCount() + (std::uint64_t) computations;

        while (universe->getComputeCount() < target)
            runSlice (tone.data(), tone.data());
    };

    for (size_t k = 0; k < cases.size(); ++k)
    {
        // Each case gets a channel of its own (100, 170, 240 and so on), so no case inherits the
        // movement of the one before.
        const int channel = 100 + 70 * (int) k;
        universe->getChannelParam (channel)->setValue (0.5f, ChangeCode::valueChanged);
        runWithTone (3);
        // Exact equality: three computations must leave a resting channel at precisely the value
        // that was set.
        ASSERT_EQ (universe->getChannelOutputLevel (channel), 0.5f) << cases[k].what;

        cases[k].change (*universe, channel);

        float farthest = 0.0f;

        for (int pass = 0; pass < 8; ++pass)
        {
            runWithTone (1);
            // Keeps the largest distance over all eight passes, since an oscillator may swing back
            // through 0.5 by the last one. The fade of 3000 samples stands near 0.37 after the
            // first pass (1102/3000) and at 1 after the third.
            farthest = std::max (farthest, std::abs (universe->getChannelOutputLevel (channel) - 0.5f));
        }

        EXPECT_GT (farthest, 0.05f) << cases[k].what;
    }
}

// Each channel starts from a pixel level of 0.5, which leaves room both ways: direction 0 must
// raise it and direction 1 must lower it. The channels on the Sub and Lo bands show that the tone
// does not leak into the wrong filter.
TEST_F (ComputeTest, SoundToLightFollowsTheChosenBandInTheChosenDirection)
{
    makeUniverse();

    struct Case
    {
        int channel;
        int band;
        int direction;
    };

    // A 10 kHz tone: only the Hi band (3, and any value above it) hears it.
    const std::vector<Case> cases{{10, 3, 0}, {11, 7, 1}, {12, 0, 0}, {13, 1, 1}};

    for (const auto& c : cases)
    {
        universe->setPixelLevel (c.channel, 0.5f);
        universe->setStLevel (c.channel, 1.0f);
        universe->setStBand (c.channel, c.band);
        universe->setStDirection (c.channel, c.direction);
    }

    std::array<float, slice> tone{};
    // The phase runs on across slices. Starting each slice at 0 would put a jump into the signal,
    // and a jump has low parts that the Sub and Lo bands could pick up.
    double phase = 0.0;
    const auto target = universe->getComputeCount() + 3;

    while (universe->getComputeCount() < target)
    {
        for (auto& sample : tone)
        {
            sample = 0.5f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 10000.0 / 44100.0;
        }

        runSlice (tone.data(), tone.data());
    }

    EXPECT_GT (universe->getChannelOutputLevel (10), 0.6f) << "Hi, up";
    EXPECT_LT (universe->getChannelOutputLevel (11), 0.4f) << "band 7 reads Hi, down";
    EXPECT_NEAR (universe->getChannelOutputLevel (12), 0.5f, 0.02f) << "Sub hears nothing";
    EXPECT_NEAR (universe->getChannelOutputLevel (13), 0.5f, 0.02f) << "Lo hears nothing";
}

TEST_F (ComputeTest, FollowsTheHostTempo)
{
    makeUniverse();
    // Only channel 1 gets a running oscillator; pair 2 stays idle as the counterpart.
    universe->setOscType (1, 1);
    const float idleFrequency = universe->getOscPair (2).current->getFrequency();

    // A host may report no tempo as 0. Taking it over would mean dividing by zero in the cycle
    // length, so the universe stays at its 120.
    root->getHostInfo()->setTempo (0.0);
    runComputations (1);
    EXPECT_EQ (universe->getTempo(), 120.0f) << "no tempo is not followed";

    root->getHostInfo()->setTempo (128.0);
    runComputations (1);

    EXPECT_EQ (universe->getTempo(), 128.0f);
    EXPECT_EQ (universe->getMasterSpeedParam()->getReferenceTempo(), 128.0f);
    // One cycle lasts four beats: 44100 * 60 / 128 is 20671.875 samples for a beat, 82687.5 for
    // the cycle.
    EXPECT_FLOAT_EQ (universe->getOscPair (1).current->getSamplesPerCycle(), 44100.0f * 60.0f / 128.0f * 4.0f);
    EXPECT_EQ (universe->getOscPair (2).current->getFrequency(), idleFrequency) << "only running oscillators retune";
}

// Both kinds of fade last equally long and differ only in the values on the way: the glide moves
// in proportion to the elapsed samples, the snap holds the old value and then jumps.
TEST_F (ComputeTest, ParameterFadeGlidesOrSnapsToItsTarget)
{
    makeUniverse();

    struct Case
    {
        bool snap;
        std::vector<float> values; // after each computation
    };

    // 4000 samples of fade in steps of 1102 samples.
    const std::vector<Case> cases{
        {false, {0.2755f, 0.551f, 0.8265f, 1.0f}},
        {true, {0.0f, 1.0f, 1.0f, 1.0f}},
    };

    for (const auto& c : cases)
    {
        auto* param = universe->getChannelParam (20);
        // Puts the value back to 0, since the case before left it at 1.
        param->setValueDirect (0.0f);
        param->beginFade (0.0f, 1.0f, 4000.0f, c.snap);

        for (size_t k = 0; k < c.values.size(); ++k)
        {
            runComputations (1);
            EXPECT_NEAR (param->getValue(), c.values[k], 1e-4f) << (c.snap ? "snap " : "glide ") << k;
            // The fade stays pending for three steps and ends with the fourth. That holds for the
            // snap too, although its value has already arrived at the second step.
            EXPECT_EQ (param->isFadePending(), k + 1 < c.values.size());
        }
    }
}

// Reading a preset forces a computation at once. Inside applyPreset that computation must leave
// the parameter fades at their start, while the same state read directly counts it as the first
// step.
TEST_F (ComputeTest, PendingFadesWaitWhileAPresetIsApplied)
{
    root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
    auto* child = dynamic_cast<DmxUniverse*> (root->addModule (DmxUniverse::typeId, {}));
    ASSERT_NE (child, nullptr);
    // A static shared by all universes, and it has to be set before the preset is applied, because
    // the fades start there.
    DmxUniverse::fadeTime = 1.0f;

    CmPreset preset ("P");
    preset.setStateXml (R"(<FenwoldPreset><DmxUniverse><c n="1" t="1"/></DmxUniverse></FenwoldPreset>)");
    root->applyPreset (&preset);

    auto* param = child->getChannelParam (0);
    EXPECT_TRUE (param->isFadePending());
    EXPECT_EQ (param->getFadeElapsed(), 0u) << "the computation of the preset itself does not advance fades";
    EXPECT_EQ (child->getOscPair (1).crossfadeElapsed, 1102) << "oscillator crossfades still run";

    // The same text as before, now without a preset in progress on the root, so only the way in
    // differs.
    auto direct = juce::parseXML (preset.getStateXml());
    child->readState (*direct);
    EXPECT_EQ (param->getFadeElapsed(), 1102u) << "outside a preset the forced computation advances it";
}

TEST_F (ComputeTest, PresetCrossfadeHandsOverBetweenOscillators)
{
    makeUniverse();
    // 0.5 is the level to come back to: the square wave moves the output away from it, and the
    // parameter itself keeps it.
    universe->getChannelParam (6)->setValue (0.5f, ChangeCode::valueChanged);
    universe->setOscType (6, 2); // square
    runComputations (1);

    // With no fade time there is no need to run audio: the computation forced by readState already
    // completes the handover, so the checks follow directly.
    DmxUniverse::fadeTime = 0.0f;
    auto preset = juce::parseXML ("<FenwoldPreset><DmxUniverse/></FenwoldPreset>");
    universe->readState (*preset);

    EXPECT_FALSE (universe->getOscPair (6).crossfading) << "a fade time of 0 ends at the forced computation";
    EXPECT_EQ (universe->getOscType (6), 0);
    EXPECT_FLOAT_EQ (universe->getChannelOutputLevel (6), 0.5f) << "amount 0 after the preset: no oscillation";
}

// Also fixes the meaning of the return value: it is the latency reported by what hangs on the
// output, passed back unchanged, or -1 when nothing does.
TEST_F (ComputeTest, AudioInputPassesThroughAndFeedsTheBands)
{
    makeUniverse();
    std::array<float, slice> block{};
    // A negative level, so a rectified or filtered signal on the output could not pass for the
    // input.
    block.fill (-0.7f);
    EXPECT_EQ (universe->processAudio (block.data(), block.data(), 0, 0, false), -1)
        << "an unconnected output adds no path to the graph's latency";

    StereoSink sink;
    universe->getOutputPin()->connect (sink.in);
    EXPECT_EQ (universe->processAudio (block.data(), block.data(), 0, 0, false), 7)
        << "an empty block asks the output for its latency";
    EXPECT_EQ (sink.lastCount, 0) << "and pushes no samples";
    // The latency query above also reached the sink and was counted, so the counter starts again
    // for the real block.
    sink.blocks = 0;

    universe->tick (slice);
    EXPECT_EQ (universe->processAudio (block.data(), block.data(), slice, 0, false), 7);
    EXPECT_EQ (sink.blocks, 1);
    EXPECT_EQ (sink.lastFirst, -0.7f) << "the output is the input, unfiltered";

    // The sink is destroyed at the end of the test, before the universe, whose pin would otherwise
    // keep pointing at it.
    universe->getOutputPin()->remove (sink.in);
}

TEST_F (ComputeTest, EveryTickHandsTheBandsAndTheTimeToTheVideoEngine)
{
    makeUniverse();
    std::array<float, 4> peaks{};
    float elapsed = 0.0f;
    // Taking the peaks also clears them. SpaceFx is a single shared instance, so this first call
    // throws away what earlier ticks have gathered.
    SpaceFx::getInstance()->takeBandPeaks (peaks, elapsed);

    std::array<float, slice> block{};
    block.fill (0.9f);
    universe->tick (slice);
    universe->processAudio (block.data(), block.data(), slice, 0, false);
    // The peak of the block goes out with the tick after it, so a second tick is needed. The
    // elapsed time then counts two ticks: 128 samples, about 2.9 ms.
    universe->tick (slice);

    SpaceFx::getInstance()->takeBandPeaks (peaks, elapsed);
    EXPECT_FLOAT_EQ (elapsed, 2.0f * 64.0f * 1000.0f / 44100.0f);
    EXPECT_GT (peaks[DmxUniverse::bandSub], 0.0f);
    EXPECT_EQ (peaks[DmxUniverse::bandSub], universe->getBandLevel (DmxUniverse::bandSub));
}

// The level goes in and out through the pointer: samples may raise it, never lower it. No absolute
// value is taken, so -0.9 and -1.0 count for nothing and the 0.5 at the end of the second buffer
// wins.
TEST_F (ComputeTest, PeaksRiseOnlyWithPositiveSamples)
{
    const std::array<float, 4> a{0.1f, -0.9f, 0.4f, 0.2f};
    const std::array<float, 4> b{0.3f, 0.2f, -1.0f, 0.5f};
    float level = 0.2f;
    DmxUniverse::accumulatePeak (a.data(), b.data(), 4, &level);
    EXPECT_EQ (level, 0.5f);

    level = 0.9f;
    DmxUniverse::accumulatePeak (a.data(), b.data(), 4, &level);
    EXPECT_EQ (level, 0.9f);

    const std::array<float, 4> negative{-0.1f, -0.9f, -0.4f, -0.2f};
    level = 0.0f;
    DmxUniverse::accumulatePeak (negative.data(), negative.data(), 4, &level);
    EXPECT_EQ (level, 0.0f) << "an all-negative block raises nothing";
}

TEST_F (ComputeTest, PeaksAreTheLargestSampleWhateverTheLengthAndStartingLevel)
{
    // Against the sample-by-sample rule (a first, then b, only a greater value raises the level).
    const auto reference = [] (const std::vector<float>& a, const std::vector<float>& b, float level)
    {
        // Written with a plain greater-than on purpose: every comparison with NaN is false, so a
        // NaN sample is skipped and a NaN starting level stays. Likewise -0.0 never replaces 0.0.
        // A faster version built on some other maximum can differ in exactly these cases.
        for (size_t k = 0; k < a.size(); ++k)
        {
            if (a[k] > level)
                level = a[k];

            if (b[k] > level)
                level = b[k];
        }

        return level;
    };

    // A fixed seed makes a failure repeatable, and unsigned arithmetic wraps around by definition.
    std::uint32_t seed = 5;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; divided by 2^24 and scaled, they
        // give values from -1 up to just below 1.
        return (float) (seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();

    // The lengths take in the empty block and every remainder that is left over when samples are
    // handled in groups of four or eight.
    for (int length = 0; length <= 13; ++length)
        for (const float start : {0.0f, -0.0f, 0.3f, -0.2f, 2.0f, nan})
            for (int round = 0; round < 20; ++round)
            {
                std::vector<float> a ((size_t) length), b ((size_t) length);

                for (int k = 0; k < length; ++k)
                {
                    a[(size_t) k] = next();
                    // Every fifth round has only -0.0 in the second buffer, to catch a maximum
                    // that mixes up the two zeros.
                    b[(size_t) k] = round % 5 == 0 ? -0.0f : next();
                }

                // Every third round puts one NaN at a changing place, after the buffer is filled
                // so that nothing overwrites it.
                if (length > 2 && round % 3 == 0)
                    a[(size_t) (round % length)] = nan;

                float level = start;
                DmxUniverse::accumulatePeak (a.data(), b.data(), length, &level);
                const float expected = reference (a, b, start);
                // Compares bits, as NaN is not equal to itself and the two zeros are equal to each
                // other.
                ASSERT_EQ (std::bit_cast<std::uint32_t> (level), std::bit_cast<std::uint32_t> (expected))
                    << "length " << length << ", start " << start << ", round " << round;
            }
}

TEST_F (ComputeTest, OnePassClockSyncsEveryOscillatorAsItsOwnReadingWould)
{
    // Two banks alike: one advanced through a pass clock shared by all its pairs (which takes each
    // cycle's remainder once), the other through every oscillator's own clock sync. Periods that
    // differ by powers of two, many distinct ones (more than the clock keeps), and repeats.
    constexpr int pairs = 60;
    // Both banks get the same settings and see the same passes, so any difference comes from the
    // way they take the clock.
    DmxOscillatorBank shared (pairs), own (pairs);

    for (int i = 0; i < pairs; ++i)
        for (auto* bank : {&shared, &own})
        {
            auto& pair = bank->getPair (i);
            bank->setTable (*pair.current, i % 5, 0.8f, 0.3f);
            pair.current->setSampleRate (48000.0f);
            pair.outgoing->setSampleRate (48000.0f);
            // The first 20 pairs use seven frequencies from 0.125 to 8 Hz, each twice the one
            // before, so they repeat. The other 40 each have one of their own.
            pair.current->setFrequency (i < 20 ? 0.125f * (float) (1 << (i % 7)) : 0.1f + 0.37f * (float) i);
            pair.outgoing->setFrequency (0.9f + 0.05f * (float) i);
            pair.current->setPhaseOffset (0.013f * (float) i);
        }

    // Covers speeds above, at and below 1, a standstill at speed 0, and a pass without sync. The
    // last clock position is 24 billion samples, too large for 32 bits, where a narrowed remainder
    // would go wrong.
    const struct
    {
        std::int64_t clock;
        float speed;
        bool synced;
    } passes[] = {{1200, 1.0f, true},
                  {98765432, 1.7f, true},
                  {5000, 0.0f, true},
                  {77777, 0.25f, false},
                  {24000LL * 1'000'000, 4.0f, true}};

    for (const auto& pass : passes)
    {
        // Position, speed and sync are set before either bank advances. The pass clock is made
        // anew for every pass: it keeps the remainders of one clock position, and an old one would
        // hand out stale phases.
        GlobalClock::instance().setSamplePosition (pass.clock);
        masterSpeedFactor = pass.speed;
        clockSync = pass.synced;
        DmxOscPassClock clock;

        for (int i = 0; i < pairs; ++i)
        {
            const float value = shared.getPair (i).advance (clock, 1200);

            auto& pair = own.getPair (i);
            const double speed = (double) pass.speed;
            // Only the current oscillator is synced, and before it advances; the outgoing one just
            // runs on by speed * increment * 1200.
            pair.current->syncToClock (false);
            pair.current->advance (speed * (double) pair.current->getIncrement() * 1200.0);
            pair.outgoing->advance (speed * (double) pair.outgoing->getIncrement() * 1200.0);
            // Turns the sample into a swing around zero: 0.75 becomes 0.5 and 0.25 becomes -0.5.
            const float expected = 2.0f * pair.current->getSample() - 1.0f;

            ASSERT_EQ (std::bit_cast<std::uint32_t> (value), std::bit_cast<std::uint32_t> (expected)) << "pair " << i;
            ASSERT_EQ (shared.getPair (i).current->getPosition(), pair.current->getPosition()) << "pair " << i;
            ASSERT_EQ (shared.getPair (i).outgoing->getPosition(), pair.outgoing->getPosition()) << "pair " << i;
        }
    }
}

TEST_F (ComputeTest, AudioLevelZeroSilencesTheBands)
{
    makeUniverse();
    universe->setStLevel (0, 1.0f);
    universe->setAudioLevel (0.0f);
    std::array<float, slice> block{};
    block.fill (0.8f);

    for (int k = 0; k < 5; ++k)
    {
        universe->tick (slice);
        universe->processAudio (block.data(), block.data(), slice, 0, false);
    }

    // The filters' denormal guard leaves only residues far below one DMX step.
    for (int band = 0; band < DmxUniverse::numBands; ++band)
        EXPECT_LT (universe->getBandLevel (band), 1e-6f);
}

//==============================================================================
TEST_F (ComputeTest, TheTimerWritesAChangeOnTheFirstTickOnceThreeHavePassed)
{
    makeUniverse();
    const int channel = 7;
    auto* param = universe->getChannelParam (channel);

    // The first timer pass writes every channel once.
    runTimerTicks (3);
    ASSERT_EQ (tableByte (channel), 0);

    // After three quiet ticks a change goes out on the very next tick.
    runTimerTicks (3);

    // 0.5 * 255 is 127.5; the fraction is cut off, hence 127 and not 128.
    param->setValue (0.5f, ChangeCode::valueChanged);
    universe->timerCallback();
    EXPECT_EQ (tableByte (channel), 127);

    // Never sooner than three ticks after the write before.
    expectWrittenOnTheThirdTick (channel, 1.0f, 127, 255);
}

// The wait between two writes is meant for visible changes. If a write of the same byte started it
// too, a slowly settling value would keep delaying the next real change.
TEST_F (ComputeTest, AWriteThatRepeatsItsByteDoesNotHoldBackTheNextChange)
{
    makeUniverse();
    const int channel = 7;
    auto* param = universe->getChannelParam (channel);

    // Turns a byte with a fraction into a parameter value. The fraction lets two different values
    // share one byte: 100.3 and 100.6 both end as 100.
    const auto step = [] (float byte) { return byte / 255.0f; };

    ASSERT_NO_FATAL_FAILURE (writeByteHundredThenWaitThreeTicks (channel));

    // A new value with the same byte, as a follower settling towards 0 gives: written, nothing new.
    param->setValue (step (100.6f), ChangeCode::valueChanged);
    universe->timerCallback();
    ASSERT_EQ (tableByte (channel), 100);

    // Set only one tick after the repeated byte, so it can go out at once only if that write did
    // not start a new wait.
    param->setValue (step (200.5f), ChangeCode::valueChanged);
    universe->timerCallback();
    EXPECT_EQ (tableByte (channel), 200) << "the write of the same byte held the change back";

    // A write that brought a new byte still keeps the next one three ticks away.
    expectWrittenOnTheThirdTick (channel, 0.0f, 200, 0);
}

// Whether a write counts as a change is decided by the byte that stands in the table, not by the
// byte the universe wrote last.
TEST_F (ComputeTest, ARepeatedByteThatAnotherWriterChangedCountsAsAChange)
{
    makeUniverse();
    const int channel = 7;
    auto* param = universe->getChannelParam (channel);

    ASSERT_NO_FATAL_FAILURE (writeByteHundredThenWaitThreeTicks (channel));

    // Another writer of the table (a DMX channel module) put its own byte there meanwhile: the
    // universe's repeated byte changes the table back, so the next change waits three ticks.
    DmxHandler::getInstance()->setChannelValue (channel + 1, 9);
    // The handler counts channels from 1 and the table from 0, so channel + 1 above is the entry
    // this test reads. The value must differ from 100.3 / 255, or there would be nothing for the
    // timer to write.
    param->setValue (100.6f / 255.0f, ChangeCode::valueChanged);
    universe->timerCallback();
    ASSERT_EQ (tableByte (channel), 100);

    expectWrittenOnTheThirdTick (channel, 200.5f / 255.0f, 100, 200);
}

//==============================================================================
TEST_F (ComputeTest, SineInputReachesTheChannelTableWithinTwoComputations)
{
    makeUniverse();
    const int channel = 40;
    universe->setStLevel (channel, 1.0f);
    universe->setStBand (channel, DmxUniverse::bandLo);

    // The first timer pass writes every channel once.
    for (int k = 0; k < 3; ++k)
        universe->timerCallback();

    {
        // The inner block holds the lock just for this one read, not while the audio and the timer
        // run.
        const juce::ScopedLock sl (platform::channelTableLock());
        ASSERT_EQ (DmxHandler::table().channelValues[(size_t) channel], 0);
    }

    std::array<float, slice> tone{};
    double phase = 0.0;
    // Two computations are 2205 samples or 50 ms, ten cycles of the 200 Hz tone.
    const auto target = universe->getComputeCount() + 2;

    while (universe->getComputeCount() < target)
    {
        for (auto& sample : tone)
        {
            sample = 0.5f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 200.0 / 44100.0;
        }

        runSlice (tone.data(), tone.data());
    }

    // Three ticks are enough in any case, since a change goes out on the third tick at the latest.
    for (int k = 0; k < 3; ++k)
        universe->timerCallback();

    const juce::ScopedLock sl (platform::channelTableLock());
    EXPECT_GT (DmxHandler::table().channelValues[(size_t) channel], 20);
    // The neighbour has no sound to light level and must stay dark, which catches an index that is
    // off by one.
    EXPECT_EQ (DmxHandler::table().channelValues[(size_t) channel + 1], 0);
}

// Sets up all the work a pass can have at once, then counts allocations only while the audio path
// runs. An allocation there could block the audio thread.
TEST_F (ComputeTest, SteadyComputationAllocatesNothing)
{
    makeUniverse();

    for (int c = 0; c < DmxUniverse::numChannels; c += 3)
    {
        // Steps of three through c % 5 still reach all five oscillator types: 0, 3, 6, 9, 12 give
        // 1, 4, 2, 5, 3.
        universe->setOscType (c, 1 + c % 5);
        universe->setStLevel (c + 1, 1.0f);
        universe->setPixelLevel (c + 2, 0.25f);
    }

    DmxUniverse::fadeTime = 1.0f;
    auto preset = juce::parseXML (R"(<FenwoldPreset><DmxUniverse><c n="0" t="2"/></DmxUniverse></FenwoldPreset>)");
    // Parsing and reading the preset may allocate, so both happen before the counted part, which
    // then starts with the preset's fades under way.
    universe->readState (*preset);
    root->getHostInfo()->setTempo (133.0);

    std::array<float, slice> noise{};
    juce::Random random (1);

    for (auto& sample : noise)
        sample = random.nextFloat() - 0.5f;

    // One computation runs uncounted and takes over the new tempo.
    runComputations (1);

    // 80 slices are 5120 samples, so at least four computations fall into the counted part. A MIDI
    // message follows, because that call belongs to the audio path as well.
    LUMORA_EXPECT_NO_ALLOCATIONS ({
        for (int k = 0; k < 80; ++k)
        {
            GlobalClock::instance().advance (slice);
            universe->tick (slice);
            universe->processAudio (noise.data(), noise.data(), slice, 0, false);
        }
        universe->handleMidi (0x90, 5, 100, 0, false);
    });

    EXPECT_GE (universe->getComputeCount(), 3u);
}

// The checks say little by themselves: a race shows as a crash, a hang or a report of a thread
// sanitizer. What counts is that the setters, the preset, the timer and the getters all run while
// the audio thread computes.
TEST_F (ComputeTest, MessageThreadChangesRaceFreeWithRunningAudio)
{
    makeUniverse();
    std::atomic<bool> running{true};

    // The thread uses the fixture's universe and a local flag by reference, so it must be joined
    // before the test returns. No fatal assertion may stand between here and the join: leaving
    // early would destroy a running std::thread, which ends the program.
    std::thread audio (
        [this, &running]
        {
            std::array<float, slice> block{};
            juce::Random random (2);

            while (running.load())
            {
                for (auto& sample : block)
                    sample = random.nextFloat() - 0.5f;

                GlobalClock::instance().advance (slice);
                universe->tick (slice);
                universe->processAudio (block.data(), block.data(), slice, 0, false);
                universe->handleMidi (0xB0, 1, 64, 0, false);
            }
        });

    auto preset = juce::parseXML (R"(<FenwoldPreset><DmxUniverse>
        <c n="3" t="2" a="0.8" fg="1" ff="2"/><c n="4" en="0"/><c n="5" t="1" p="0.5"/>
    </DmxUniverse></FenwoldPreset>)");

    for (int round = 0; round < 20; ++round)
    {
        // Goes through 0, 0.1 and 0.2, so presets arrive both with an immediate handover and with
        // fades that the next round interrupts.
        DmxUniverse::fadeTime = (float) (round % 3) * 0.1f;
        universe->readState (*preset);

        // Channels 0 to 63 get oscillators and pixel levels, 64 to 127 sound to light, so both
        // kinds of work are changed in the middle of a pass.
        for (int c = 0; c < 64; ++c)
        {
            universe->setOscType (c, 1 + (c + round) % 5);
            universe->setOscAmount (c, 0.3f);
            universe->setOscShape (c, 0.7f);
            universe->setOscSpeed (c, (c + round) % 21);
            universe->setOscChase (c, 0.1f * (float) c);
            universe->setStLevel (c + 64, 1.0f);
            universe->setStAttack (c + 64, 2.0f);
            universe->setStRelease (c + 64, 30.0f);
            universe->setPixelLevel (c, 0.01f * (float) round);
        }

        universe->timerCallback();
        universe->resetChannels();
        (void) universe->getOscType (3);
        (void) universe->getStLevel (70);
    }

    // The flag first, then the join; the other way round the join would wait forever.
    running = false;
    audio.join();
    EXPECT_GT (universe->getComputeCount(), 0u);
}
} // namespace
