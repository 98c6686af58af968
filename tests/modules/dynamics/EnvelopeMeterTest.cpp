/*
 * Runs envelope, meter and panel modules inside a small module graph under a TestRoot. Signals go
 * in through an input pin or a connected Source, and results come back through a RecordingSink on
 * an output pin or through the getters of modules and parameters. The follower and the ADSR
 * compute while a block is pushed; the meters and panels move when paramClockTick or tick runs, so
 * their tests send first, tick second and read last. Reading a meter with getNormalisedAt is
 * itself a step, because it applies the decay. Allocation counters around single ticks check that
 * these leave the heap alone.
 */
#include "modules/dynamics/EnvelopeModules.h"
#include "modules/dynamics/Meters.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/PercentParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"

#include "../../engine/CoreTestModules.h"
#include "../processing/ProcessingTestModules.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using lumora::test::AllocationCounter;
using lumora::test::RecordingSink;
using lumora::test::TestRoot;

// The typed pointer and `made` refer to the same object, so ownership moves only when the cast has
// succeeded. For a wrong type `made` still deletes the module, and the caller gets a null pointer
// along with a recorded failure.
template <typename Module> std::unique_ptr<Module> make (ADspModule& root, int typeId, int rate)
{
    auto made = DspModuleFactory::getInstance().createModule (&root, typeId, rate);
    auto* typed = dynamic_cast<Module*> (made.get());
    EXPECT_NE (typed, nullptr) << typeId;

    if (typed != nullptr)
        made.release();

    return std::unique_ptr<Module> (typed);
}

/** Pushes blocks of 64 of a constant into a mono input. */
void pushConstant (InputPinM& input, float value, int samples)
{
    std::vector<float> block (64, value);

    // The last block is cut to what is left: 100 samples go out as 64 and 36. For 0 samples
    // nothing is pushed, so the tests for empty blocks call push themselves.
    for (int done = 0; done < samples; done += 64)
        input.push (block.data(), std::min (64, samples - done));
}

/** A source module with one mono output, to drive meter levels. */
struct Source : ADspModule
{
    explicit Source (ADspModule* parent) : ADspModule (1, "Source", 48000.0, parent)
    {
        addOutputPinM (out = new OutputPinM (this, "Out", false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    // Takes the block by value, so write works on this call's own copy and a caller can send the
    // same vector again.
    void send (std::vector<float> block) { out->write (block.data(), (int) block.size(), 0, false); }

    OutputPinM* out;
};

//==============================================================================
TEST (EnvFollower, AttackCoefficientAndStepResponse)
{
    TestRoot root (false, false);
    RecordingSink sink (&root);
    auto follower = make<EnvFollower> (root, 10001, 44100);
    follower->output->connect (sink.in);
    // A 10 ms attack at 44100 Hz has a time constant of 441 samples: exp (-1 / 441) = 0.997735.
    EXPECT_NEAR (follower->getAttackCoefficient(), 0.997735f, 1e-6f);

    pushConstant (*follower->input, 1.0f, 640);
    const double c = follower->getAttackCoefficient();

    // After k samples of a constant 1 the envelope is 1 - c^k, found at index k - 1. For k = 10
    // that is about 0.0224.
    for (const int k : {1, 10, 100, 640})
        EXPECT_NEAR (sink.left[(size_t) k - 1], 1.0 - std::pow (c, k), 2e-5) << k;

    // "Gain" scales the output, not the state.
    const float envelope = follower->getEnvelope();
    follower->gainParam->setValue (2.0f, ChangeCode::valueChanged);
    follower->refreshParams();
    sink.clear();
    // An input equal to the envelope leaves the state where it is, so the doubled output can come
    // only from the gain.
    pushConstant (*follower->input, envelope, 1);
    EXPECT_NEAR (sink.left[0], 2.0f * follower->getEnvelope(), 1e-6f);
    EXPECT_NEAR (follower->getEnvelope(), envelope, 1e-6f);

    // A rate change clears the envelope and recomputes the coefficients at the new rate.
    follower->setSampleRate (48000);
    // The envelope stood at about 1 - exp (-640 / 441) = 0.766, so a reading near 0 after a single
    // sample shows that it was cleared, not released.
    pushConstant (*follower->input, 0.0f, 1);
    EXPECT_LT (follower->getEnvelope(), 1e-6f);
    EXPECT_NEAR (follower->getAttackCoefficient(), (float) std::exp (-1000.0 / (10.0 * 48000.0)), 1e-7f);

    // Empty blocks pass on with the latency given.
    sink.answer = 5;
    // The sink's answer of 5 travels back through the follower as the return value of push, even
    // with no samples and a null buffer.
    EXPECT_EQ (follower->input->push (nullptr, 0), 5);
}

//==============================================================================
struct AdsrRig
{
    AdsrRig() : sink (&root)
    {
        adsr = make<ZARN::ADSR> (root, 10009, 44100);
        adsr->output->connect (sink.in);
    }

    // The order of these members matters: root is built first because the other two are created
    // under it, and adsr is destroyed first, while the sink it is connected to still exists.
    TestRoot root{false, false};
    RecordingSink sink;
    std::unique_ptr<ZARN::ADSR> adsr;
};

TEST (Adsr, ReachesTheAttackTargetWhereItsTimeSaysThenHoldsTheSustain)
{
    AdsrRig rig;
    pushConstant (*rig.adsr->input, 1.0f, 8192);
    // The rise to 1 has a time constant of 10 ms, or 441 samples, so it passes 0.99 after 441 * ln
    // (100) = 2030.9 samples, which makes it the 2031st. The + 1 below turns the index into that
    // count.
    const auto first = std::find_if (rig.sink.left.begin(), rig.sink.left.end(), [] (float v) { return v >= 0.99f; });
    EXPECT_EQ (first - rig.sink.left.begin() + 1, 2031);
    EXPECT_NEAR (rig.sink.left.back(), 0.5f, 1e-4f);
    // In single precision the decay settles just above the sustain level without crossing it.
    EXPECT_TRUE (rig.adsr->getStage() == ZARN::ADSR::decay || rig.adsr->getStage() == ZARN::ADSR::sustain);

    // A block of 0 starts the release, which falls towards 0 and stays in release.
    pushConstant (*rig.adsr->input, 0.0f, 64);
    EXPECT_EQ (rig.adsr->getStage(), ZARN::ADSR::release);
    EXPECT_LT (rig.sink.left.back(), 0.5f);
}

TEST (Adsr, GateChangesRestartTheAttackFromTheCurrentLevel)
{
    AdsrRig rig;
    pushConstant (*rig.adsr->input, 0.8f, 128);
    const float reached = rig.adsr->getLevel();
    rig.sink.clear();
    pushConstant (*rig.adsr->input, 1.0f, 64);
    EXPECT_EQ (rig.adsr->getStage(), ZARN::ADSR::attack);
    const float c = rig.adsr->getAttackCoefficient();
    // One step from the level already reached towards the new maximum of 1. A restart from 0 would
    // give only 1 - c here.
    EXPECT_NEAR (rig.sink.left[0], c * reached + (1.0f - c) * 1.0f, 1e-6f);

    // The same maximum twice with a block of 0 between: two attacks.
    AdsrRig twice;
    pushConstant (*twice.adsr->input, 0.7f, 64);
    pushConstant (*twice.adsr->input, 0.0f, 64);
    EXPECT_EQ (twice.adsr->getStage(), ZARN::ADSR::release);
    pushConstant (*twice.adsr->input, 0.7f, 64);
    EXPECT_EQ (twice.adsr->getStage(), ZARN::ADSR::attack);

    // Blocks whose maximum is 0 or less leave an idle envelope idle.
    AdsrRig idle;
    // The gate is the block's maximum, not its magnitude, so a constant -0.5 does not open it.
    pushConstant (*idle.adsr->input, -0.5f, 640);
    EXPECT_EQ (idle.adsr->getStage(), ZARN::ADSR::idle);
    EXPECT_LT (idle.sink.left.back(), 1e-15f);

    // An empty block sets the previous gate to 0: the same gate again retriggers.
    AdsrRig empty;
    // 4096 samples go well past the 2031 that the attack needs, so finding the attack stage again
    // later proves a retrigger.
    pushConstant (*empty.adsr->input, 1.0f, 4096);
    EXPECT_NE (empty.adsr->getStage(), ZARN::ADSR::attack);
    empty.adsr->input->push (nullptr, 0);
    pushConstant (*empty.adsr->input, 1.0f, 1);
    EXPECT_EQ (empty.adsr->getStage(), ZARN::ADSR::attack);
}

//==============================================================================
TEST (VuMeter, UnconnectedRestsAndTheDisplayReadDecays)
{
    TestRoot root (false, false);
    auto meter = make<VuMeter> (root, 97, 48000);
    auto* level = meter->levelParam;

    for (int i = 0; i < 10; ++i)
        meter->paramClockTick (64);

    EXPECT_FLOAT_EQ (level->getValue(), 0.01f);
    // 20 * log10 (0.01) = -40 dB, the level at which an upward meter rests.
    EXPECT_EQ (level->getCurrentText (false), "-40");

    // Hold 0.5 s has not run (no peak was taken): the first read decays halfway towards 0.
    const float normalised = level->getNormalisedAt (0);
    EXPECT_FLOAT_EQ (level->getPeak(), 0.005f);
    // The display maps -60 .. 0 dB onto 0 .. 1: a peak of 0.005 is -46.02 dB, which gives about
    // 0.233.
    EXPECT_NEAR (normalised, (20.0 * std::log10 (0.005) + 60.0) / 60.0, 1e-4);
    EXPECT_TRUE (level->isMeter());
    EXPECT_FALSE (meter->decayParam->isMeter());
}

TEST (VuMeter, PeaksHoldThenDecayAndDownHangsFromTheTop)
{
    TestRoot root (false, false);
    Source source (&root);
    auto meter = make<VuMeter> (root, 97, 48000);
    source.out->connect (meter->levelParam);
    auto* level = meter->levelParam;

    std::vector<float> block (64, 0.1f);
    // A single negative sample: the meter has to take its magnitude, 0.8, as the peak.
    block[3] = -0.8f;
    source.send (block);
    meter->paramClockTick (64);
    EXPECT_FLOAT_EQ (level->getPeak(), 0.8f);
    EXPECT_TRUE (level->isHeld());

    // Hold 0.5 s at 48000 Hz: reads within 24000 samples keep the peak.
    for (int done = 64; done < 24000; done += 64)
    {
        source.send (std::vector<float> (64, 0.1f));
        meter->paramClockTick (64);
        // The peak is checked on both sides of the read, since the read is what would apply a
        // decay. The loop makes 374 ticks, 23936 samples after the peak.
        ASSERT_FLOAT_EQ (level->getPeak(), 0.8f);
        level->getNormalisedAt (0);
        ASSERT_FLOAT_EQ (level->getPeak(), 0.8f) << done;
    }

    source.send (std::vector<float> (64, 0.1f));
    // This tick completes 375 * 64 = 24000 samples since the peak, so the hold has run out and the
    // next read may decay.
    meter->paramClockTick (64);
    level->getNormalisedAt (0);
    // The decay covers half the distance to the current level of 0.1, not to 0, so the peak lands
    // at 0.45.
    EXPECT_NEAR (level->getPeak(), 0.8f - 0.5f * (0.8f - 0.1f), 1e-6f);

    // A peak above full scale reads as 1.
    source.send (std::vector<float> (64, 2.0f));
    meter->paramClockTick (64);
    // Level 2.0 is about +6 dB, which the scale would place at (6 + 60) / 60 = 1.1, so the result
    // is limited to 1.
    EXPECT_FLOAT_EQ (level->getNormalisedAt (0), 1.0f);

    // Down: rests at 0.99 and moves to the smallest magnitude at once; decay 0 jumps back to the latest.
    meter->directionParam->setIndex (1, ChangeCode::valueChanged);
    meter->decayParam->setValue (0.0f, ChangeCode::valueChanged);
    meter->holdParam->setValue (0.0f, ChangeCode::valueChanged);
    // Puts the meter at the rest level of its new direction, so the checks below start from 0.99
    // and not from the earlier peak.
    meter->sampleRateChanged();
    EXPECT_FLOAT_EQ (level->getPeak(), 0.99f);
    std::vector<float> reduced (64, 0.9f);
    reduced[10] = 0.5f;
    source.send (reduced);
    meter->paramClockTick (64);
    EXPECT_FLOAT_EQ (level->getPeak(), 0.5f);
    level->getNormalisedAt (0);
    // The target is the 0.9 on which the block ended, not its minimum of 0.5; with a decay of 0 a
    // single read gets there.
    EXPECT_FLOAT_EQ (level->getPeak(), 0.9f);
}

TEST (VuMeter, SilentSourceResetsAndFreezesTheMeter)
{
    TestRoot root (false, false);
    Source source (&root);
    auto meter = make<VuMeter> (root, 97, 48000);
    source.out->connect (meter->levelParam);
    source.send (std::vector<float> (64, 0.7f));
    meter->paramClockTick (64);
    EXPECT_FLOAT_EQ (meter->levelParam->getPeak(), 0.7f);

    // Passing true here marks the input as silent, whatever the method's name suggests: the meter
    // returns to rest and ignores its buffer.
    meter->setInputActive (meter->levelParam, true);
    meter->paramClockTick (64); // the modulation buffer still holds 0.7
    EXPECT_FLOAT_EQ (meter->levelParam->getPeak(), 0.01f);

    meter->setInputActive (meter->levelParam, false);
    // Nothing new has been sent. The tick reads the 0.7 still in the buffer, which shows that the
    // freeze left the buffer untouched.
    meter->paramClockTick (64);
    EXPECT_FLOAT_EQ (meter->levelParam->getPeak(), 0.7f);
}

TEST (VuMeter, StereoDisplayShowsTheLeftLevel)
{
    TestRoot root (false, false);
    Source left (&root), right (&root);
    auto meter = make<VuMeter_S> (root, 9100, 48000);
    EXPECT_EQ (meter->levelParam->getName(), "L Level");
    EXPECT_EQ (meter->fallbackParam->getIndex (false, false), 1);
    EXPECT_TRUE (meter->levelParam->getFallback());
    EXPECT_EQ (meter->displayParam->getRawText(), "-inf");

    left.out->connect (meter->levelParam);
    right.out->connect (meter->rightParam);
    left.send (std::vector<float> (64, 0.5f));
    right.send (std::vector<float> (64, 0.9f));
    // Created after the sends, whose vectors allocate, so that the count covers the tick alone.
    AllocationCounter counter;
    meter->paramClockTick (64);
    EXPECT_EQ (counter.count(), 0u);
    meter->prepareBlock();

    EXPECT_FLOAT_EQ (meter->rightParam->getPeak(), 0.9f);
    EXPECT_FLOAT_EQ (meter->displayParam->getLevel(), 0.5f);
    EXPECT_EQ (meter->displayParam->getRawText(), meter->levelParam->format (VuParam::levelToDb (0.5f), false));
    EXPECT_FALSE (meter->displayParam->isMeter());

    meter->fallbackParam->setIndex (0, ChangeCode::valueChanged);
    meter->paramClockTick (64);
    EXPECT_FALSE (meter->rightParam->getFallback());
}

//==============================================================================
TEST (MultibandDisplay, OutputsCarryTheSettingsAndMetersRestByDirection)
{
    TestRoot root (false, false);
    auto display = make<MultibandDisplay> (root, 9001, 48000);
    ASSERT_EQ (display->getOutputPinsM().size(), 11u);
    std::vector<std::unique_ptr<RecordingSink>> sinks;

    for (auto* out : display->getOutputPinsM())
    {
        // Each sink lives on the heap, so its address stays the same when the vector grows and the
        // connections made to it remain valid.
        sinks.push_back (std::make_unique<RecordingSink> (&root));
        out->connect (sinks.back()->in);
    }

    display->muteParams[1]->setIndex (1, ChangeCode::valueChanged);
    display->volumeParams[1]->setValue (40.0f, ChangeCode::valueChanged);
    display->limitParams[2]->setValue (-12.0f, ChangeCode::valueChanged);
    AllocationCounter counter;
    display->paramClockTick (64);
    EXPECT_EQ (counter.count(), 0u);

    // In pin order: two frequencies, three limits, three volumes and three mutes. The volume set
    // to 40 arrives as 30, the top of its range, and the mute set to index 1 arrives as 1.
    const float expected[] = {200, 200, 0, 0, -12, 0, 30, 0, 0, 1, 0};

    for (size_t i = 0; i < 11; ++i)
    {
        ASSERT_EQ (sinks[i]->left.size(), 64u);
        EXPECT_FLOAT_EQ (sinks[i]->left.back(), expected[i]) << display->getOutputPinsM()[i]->getName();
    }

    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_FLOAT_EQ (display->levelMeters[b]->level->getPeak(), 0.01f);
        // Gain meters hang from the top and rest at 0.99, while level meters rest at 0.01.
        EXPECT_FLOAT_EQ (display->gainMeters[b]->level->getPeak(), 0.99f);
        EXPECT_TRUE (display->levelMeters[b]->level->isMeter());
    }

    const char* names[] = {"Low Level", "Mid Level", "High Level", "F1", "F2", "Low Gain"};

    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (display->getParams()[i]->getName(), names[i]);

    // A gain meter moves down to the smallest magnitude; a silent source resets and freezes a level meter.
    Source source (&root);
    source.out->connect (display->gainMeters[0]->level);
    source.send (std::vector<float> (64, 0.4f));
    display->paramClockTick (64);
    EXPECT_FLOAT_EQ (display->gainMeters[0]->level->getPeak(), 0.4f);
    // Marks the gain meter's source as silent, so the next tick sends it back to 0.99 although the
    // buffer still holds 0.4.
    display->setInputActive (display->gainMeters[0]->level, true);
    display->paramClockTick (64);
    EXPECT_FLOAT_EQ (display->gainMeters[0]->level->getPeak(), 0.99f);
}

TEST (MultibandDisplay, FftInputKeepsOneWindowedFrame)
{
    TestRoot root (false, false);
    auto display = make<MultibandDisplay> (root, 9001, 48000);
    std::vector<float> ones (64, 1.0f);

    // Stops one block short of a full ring, so the checks can tell that the frame appears with the
    // block that completes it and not earlier.
    for (int i = 0; i < MultibandDisplay::ringSize / 64 - 1; ++i)
        display->fftInput->push (ones.data(), ones.data(), 64);

    EXPECT_FALSE (display->hasCapturedFrame());
    display->fftInput->push (ones.data(), ones.data(), 64);
    ASSERT_TRUE (display->hasCapturedFrame());
    // With an input of ones the frame shows the window's own shape: 0 at the start, close to 1 at
    // 2047 and exactly 0 at 5000.
    EXPECT_NEAR (display->getFrame()[0], 0.0f, 1e-6f);
    EXPECT_NEAR (display->getFrame()[2047], 1.0f, 1e-3f);
    EXPECT_EQ (display->getFrame()[5000], 0.0f);
}

//==============================================================================
TEST (PanVolPanel, OutputsStartAtHalfAndFollowAMovedParameter)
{
    TestRoot root (false, false);
    auto panel = make<PanVolGuiModule> (root, 9000, 48000);
    std::vector<std::unique_ptr<RecordingSink>> sinks;

    for (auto* out : panel->getOutputPinsM())
    {
        sinks.push_back (std::make_unique<RecordingSink> (&root));
        out->connect (sinks.back()->in);
    }

    EXPECT_EQ (panel->getOutputPinsM()[0]->getName(), "Pan 1");
    EXPECT_EQ (panel->getOutputPinsM()[1]->getName(), "Vol 1");
    EXPECT_FLOAT_EQ (panel->volumeParams[0]->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (panel->panParams[0]->getValue(), 0.5f);

    AllocationCounter counter;
    panel->tick (64);
    EXPECT_EQ (counter.count(), 0u);

    // The volumes start at 0.75, yet their pins send 0.5: an output does not take its parameter's
    // value until that parameter has been moved.
    for (const auto& sink : sinks)
        EXPECT_FLOAT_EQ (sink->left.back(), 0.5f);

    panel->volumeParams[1]->setValue (0.2f, ChangeCode::valueChanged);
    panel->panParams[3]->setValue (1.0f, ChangeCode::valueChanged);
    panel->tick (64);
    // Pan and volume pins alternate, so for a parameter index i the pan is pin 2 * i and the
    // volume pin 2 * i + 1: volumeParams[1] is pin 3 and panParams[3] is pin 6.
    EXPECT_FLOAT_EQ (sinks[3]->left.back(), 0.2f); // "Vol 2"
    EXPECT_FLOAT_EQ (sinks[6]->left.back(), 1.0f); // "Pan 4"
    EXPECT_FLOAT_EQ (sinks[1]->left.back(), 0.5f); // "Vol 1" untouched
}
} // namespace
