// The recorder and its time parameter, driven slice by slice as the engine drives them: tick(),
// then a block pushed into "In". A rate of 128 Hz makes one second two slices, so that every
// position near the ends of the buffer can be reached. The recordings through the real engine
// against numpy run in recording_reference.py.

#include "modules/recording/Recorder.h"

#include "engine/core/ZarnLock.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "platform/Log.h"

#include "../../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "RecordingTestRig.h"
#include "ScopedMessageThread.h"

#include <thread>

namespace
{
using lumora::test::countingSamples;
using lumora::test::RecordingRig;
using lumora::test::RecordingSink;
using lumora::test::set;
using lumora::test::valueOf;

/** Pushes the samples into the recorder's input from the offset, in one block (mono, or the same on both sides). */
void pushBlock (Recorder& recorder, const std::vector<float>& samples, size_t offset, int n)
{
    // The samples are passed on without a bounds check, so offset + n must not exceed their size.
    if (recorder.isStereo())
        recorder.getInputPinsS().front()->push (samples.data() + offset, samples.data() + offset, n);
    else
        recorder.getInputPinsM().front()->push (samples.data() + offset, n);
}

/** Records the signal from its start in blocks of 64 (the last block may be shorter); returns the blocks pushed. */
int recordBlocks (Recorder& recorder, const std::vector<float>& signal, int blocks)
{
    // Each step pushes a full 64 samples, so the signal needs at least blocks * 64 of them.
    for (int b = 0; b < blocks; ++b)
    {
        recorder.tick (64);
        pushBlock (recorder, signal, (size_t) b * 64, 64);
    }

    return blocks;
}

/** Arms and records from position 0. */
void startRecording (Recorder& recorder)
{
    // Arm comes first because Record without Arm plays instead of recording. Setting Record also
    // sets Play, so no separate start is needed.
    set (recorder, "Arm", 1.0f);
    set (recorder, "Record", 1.0f);
}

/** Stops, sets the direction and speed, and plays. */
void startPlaying (Recorder& recorder, int direction, float speed = 1.0f)
{
    // Stop clears both Play and Record. With Record at 0 the transport plays even though Arm may
    // still be 1. The position stays where it was, so backward playback starts at the end of the
    // take and forward playback usually needs a rewind().
    set (recorder, "Stop", 1.0f);
    set (recorder, "Stop", 0.0f);
    set (recorder, "Direction", (float) direction);
    set (recorder, "Speed", speed);
    set (recorder, "Play", 1.0f);
}

/** Presses and releases "Rewind". */
void rewind (Recorder& recorder)
{
    set (recorder, "Rewind", 1.0f);
    set (recorder, "Rewind", 0.0f);
}

// Copies the whole buffer, recorded or not, so that it can be compared after the recorder has gone
// on. Without a buffer the result is empty.
std::vector<float> bufferOf (const Recorder& recorder, int channel = 0)
{
    const float* data = recorder.getBuffer (channel);
    return data != nullptr ? std::vector<float> (data, data + recorder.getLength()) : std::vector<float>();
}
} // namespace

//==============================================================================
TEST (TkTimeParam, ShowsMinutesSecondsAndCutOffTenths)
{
    RecordingRig rig;
    TkTimeParam time (&rig.root, "Position", 600000.0f);

    // Tenths are cut off and not rounded: 59.96 stays at 59 . 9. Minutes run on past the hour, so
    // 3600 gives 60. For 125.76 two minutes take 120, which leaves 5 seconds and 7 tenths.
    // Negative values show as zero.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0 : 0 . 0"},    {61.5f, "1 : 1 . 5"},   {3600.0f, "60 : 0 . 0"},
        {59.96f, "0 : 59 . 9"}, {125.76f, "2 : 5 . 7"}, {-3.0f, "0 : 0 . 0"},
    };

    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (time.format (value, false), text) << value;
        EXPECT_EQ (time.format (value, true), text) << value;
    }

    // NaN must not reach the digits; it shows as zero too.
    EXPECT_EQ (time.format (std::nanf (""), false), "0 : 0 . 0");
    // Parsing takes plain seconds, not the text that format() makes.
    EXPECT_FLOAT_EQ (time.parse ("125.76"), 125.76f);
    EXPECT_EQ (time.getClassName(), "TkTimeParam");
    EXPECT_EQ (time.getHelpKey(), "TimeParam");
    EXPECT_TRUE (time.isSmoothed());
    EXPECT_FALSE (time.isExposed());
}

TEST (Recorder, BothVariantsHaveTheirPinsAndNineParameters)
{
    struct Expected
    {
        const char* name;
        const char* className;
        float min, max, defaultValue;
        bool smoothed;
    };

    // The order matters: entry i is compared with parameter i of the module, so the table also
    // fixes the order of creation.
    const Expected params[] = {
        {"Seconds", "IntegerParam", 0, 3600, 1, false},  {"Play", "IntegerParam", 0, 1, 0, false},
        {"Position", "TkTimeParam", 0, 600000, 0, true}, {"Speed", "ADspParam", 0.5f, 2, 1, true},
        {"Direction", "IntegerParam", 0, 1, 0, false},   {"Arm", "IntegerParam", 0, 1, 0, false},
        {"Record", "IntegerParam", 0, 1, 0, false},      {"Stop", "IntegerParam", 0, 1, 0, false},
        {"Rewind", "IntegerParam", 0, 1, 0, false},
    };

    // 12000 is the mono variant and 12006 the stereo one. They differ in their pins and share the
    // parameters.
    for (const int typeId : {12000, 12006})
    {
        RecordingRig rig;
        auto& recorder = rig.add<Recorder> (typeId);
        const bool stereo = typeId == 12006;

        EXPECT_EQ (recorder.isStereo(), stereo);
        EXPECT_EQ (recorder.getModuleName(), "Recorder");
        EXPECT_EQ (recorder.getClassName(), "Recorder");
        EXPECT_EQ (recorder.getHelpKey(), "nohelp");
        EXPECT_TRUE (recorder.needsTick());
        EXPECT_EQ (recorder.getInputPinsM().size(), stereo ? 0u : 1u);
        EXPECT_EQ (recorder.getOutputPinsM().size(), stereo ? 0u : 1u);
        EXPECT_EQ (recorder.getInputPinsS().size(), stereo ? 1u : 0u);
        EXPECT_EQ (recorder.getOutputPinsS().size(), stereo ? 1u : 0u);
        ASSERT_EQ (recorder.getParams().size(), std::size (params));

        for (size_t i = 0; i < std::size (params); ++i)
        {
            const auto* param = recorder.getParams()[i];
            EXPECT_EQ (param->getName(), params[i].name);
            EXPECT_EQ (param->getClassName(), params[i].className) << params[i].name;
            EXPECT_EQ (param->getMin(), params[i].min) << params[i].name;
            EXPECT_EQ (param->getMax(), params[i].max) << params[i].name;
            EXPECT_EQ (param->getValue(), params[i].defaultValue) << params[i].name;
            EXPECT_EQ (param->isSmoothed(), params[i].smoothed) << params[i].name;
            EXPECT_FALSE (param->isExposed());
        }

        EXPECT_EQ (recorder.getSpeedParam()->getHelpKey(), "nohelp");
        EXPECT_EQ (recorder.getPositionParam()->getHelpKey(), "TimeParam");

        // No buffer until "Seconds" has told the recorder its value.
        EXPECT_FALSE (recorder.hasBuffer());
    }
}

TEST (Recorder, FillsTheBufferBlockByBlockAndDropsTheBlockThatNoLongerFits)
{
    struct Case
    {
        int rate;
        int blocksThatFit;
        const char* positionText;
    };

    // 44100 / 64 is 689 whole blocks, or 44096 samples, with 4 left over; 44096 / 44100 is just
    // under one second, so the tenths show 9. 48000 / 64 is exactly 750 blocks, which fill the
    // buffer and show 1 . 0.
    for (const auto& c : {Case{44100, 689, "0 : 0 . 9"}, Case{48000, 750, "0 : 1 . 0"}})
    {
        RecordingRig rig (c.rate);
        auto& recorder = rig.add<Recorder> (12000);
        // "Seconds" already holds 1 by default, but the recorder has no buffer until it is told
        // so; forcing the value tells it.
        recorder.getSecondsParam()->forceValue (1.0f);
        ASSERT_EQ (recorder.getLength(), (std::uint32_t) c.rate);

        // Three more blocks than fit, so that the pushes past the end of the buffer still read
        // valid samples.
        const auto signal = countingSamples ((size_t) (c.blocksThatFit + 3) * 64);
        startRecording (recorder);
        recordBlocks (recorder, signal, c.blocksThatFit);

        const auto filled = (size_t) c.blocksThatFit * 64;
        EXPECT_EQ (recorder.getPosition(), (double) filled);
        EXPECT_EQ (recorder.getPositionParam()->getText (false), c.positionText);

        // The next blocks no longer fit whole: dropped, the rest of the buffer as it was.
        for (int b = c.blocksThatFit; b < c.blocksThatFit + 3; ++b)
            pushBlock (recorder, signal, (size_t) b * 64, 64);

        const auto buffer = bufferOf (recorder);
        EXPECT_TRUE (std::equal (buffer.begin(), buffer.begin() + (long) filled, signal.begin()));
        EXPECT_TRUE (std::all_of (buffer.begin() + (long) filled, buffer.end(), [] (float x) { return x == 0.0f; }));
        EXPECT_EQ (recorder.getPosition(), (double) filled);
        // A full buffer does not end the recording: both switches stay at 1 while the blocks are
        // dropped. Playback differs, as it clears Play at the end.
        EXPECT_EQ (valueOf (recorder, "Play"), 1.0f);
        EXPECT_EQ (valueOf (recorder, "Record"), 1.0f);
    }
}

TEST (Recorder, PlayRecordAndArmChooseBetweenIdleRecordingAndPlaying)
{
    struct Case
    {
        const char* label;
        float play, record, arm;
        bool records, plays;
    };

    // Recording needs Play, Record and Arm together. Play with one of the other two missing plays,
    // and without Play nothing moves.
    const Case cases[] = {
        {"idle", 0, 0, 1, false, false},
        {"record and arm", 1, 1, 1, true, false},
        {"record without arm plays", 1, 1, 0, false, true},
        {"arm with play plays", 1, 0, 1, false, true},
        {"play alone", 1, 0, 0, false, true},
    };

    for (const auto& c : cases)
    {
        RecordingRig rig (128);
        auto& recorder = rig.add<Recorder> (12000);
        auto& sink = rig.sinkOn (recorder);
        recorder.getSecondsParam()->forceValue (1.0f);
        // Forwards, because a backward slice from position 0 would pass zero and end playback
        // without any output.
        set (recorder, "Direction", 1.0f);
        set (recorder, "Arm", c.arm);
        set (recorder, "Record", c.record);
        // Play is set last, so that the value in the table stands whatever setting Record did to
        // it.
        set (recorder, "Play", c.play);

        const auto signal = countingSamples (64);
        recorder.tick (64);
        pushBlock (recorder, signal, 0, 64);

        const auto buffer = bufferOf (recorder);
        // The buffer starts out as zeros, so a first sample other than 0 shows that the block was
        // recorded.
        EXPECT_EQ (buffer[0] != 0.0f, c.records) << c.label;
        EXPECT_EQ (sink.left.size(), c.plays ? 64u : 0u) << c.label;
        // Recording moves the position in the push and playing moves it in tick(); a case does one
        // or the other, so it moves by 64 once.
        EXPECT_EQ (recorder.getPosition(), c.records || c.plays ? 64.0 : 0.0) << c.label;
    }
}

TEST (Recorder, ForwardPlaybackAtSpeedOneStopsAtTheSliceThatNoLongerFits)
{
    RecordingRig rig (44100);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    const auto signal = countingSamples (44100);
    startRecording (recorder);
    recordBlocks (recorder, signal, 689);

    startPlaying (recorder, 1);
    // The rewind takes the position from 44096 back to 0 and leaves Play set.
    rewind (recorder);

    // Playback needs no input: tick() alone reads the buffer and pushes to the sink.
    for (int slice = 0; slice < 689; ++slice)
        recorder.tick (64);

    EXPECT_EQ (valueOf (recorder, "Play"), 1.0f);
    EXPECT_TRUE (sink.in->isInputActive());
    ASSERT_EQ (sink.left.size(), 44096u);
    EXPECT_TRUE (std::equal (sink.left.begin(), sink.left.end(), signal.begin()));

    // 44096 + 64 > 44100: playback ends, nothing written in that slice, the last 4 samples unplayed.
    recorder.tick (64);
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);
    EXPECT_EQ (sink.left.size(), 44096u);
    EXPECT_FALSE (sink.in->isInputActive());
    EXPECT_TRUE (recorder.isOutputInactive());
}

TEST (Recorder, BackwardPlaybackReadsDownToTheSliceThatWouldPassZero)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    const auto signal = countingSamples (128);
    startRecording (recorder);
    // Blocks of 36 and 64 put the position at 100, short of the end and not on a slice boundary.
    pushBlock (recorder, signal, 0, 36);
    pushBlock (recorder, signal, 36, 64);
    ASSERT_EQ (recorder.getPosition(), 100.0);

    startPlaying (recorder, 0);
    recorder.tick (64);

    // buffer[100] (never recorded, so 0), buffer[99] ... buffer[37].
    ASSERT_EQ (sink.left.size(), 64u);
    EXPECT_EQ (sink.left[0], 0.0f);

    // The first sample comes from the position itself, and each further one from a step lower; the
    // last, k = 63, reads index 37.
    for (size_t k = 1; k < 64; ++k)
        EXPECT_EQ (sink.left[k], signal[100 - k]) << k;

    EXPECT_EQ (recorder.getPosition(), 36.0);
    // 36 - 64 is below zero, so the whole slice is refused: Play is cleared and the sink gets
    // nothing more.
    recorder.tick (64);
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);
    EXPECT_EQ (sink.left.size(), 64u);
}

TEST (Recorder, InterpolatesAwayFromSpeedOneAndUsesTheLastSampleAlone)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    const auto signal = countingSamples (128, 0.01f);
    startRecording (recorder);
    recordBlocks (recorder, signal, 2);

    // 64 steps of 161/256 end at 40.25 exactly; then at 0.5 from 10.25 beyond it.
    startPlaying (recorder, 1, 161.0f / 256.0f);
    rewind (recorder);
    recorder.tick (64);
    // 64 * 161 / 256 is 161 / 4 = 40.25. The speed is a binary fraction, so no rounding gathers
    // over the steps and the position can be compared exactly.
    ASSERT_EQ (recorder.getPosition(), 40.25);
    set (recorder, "Speed", 0.5f);
    sink.clear();
    recorder.tick (64);
    // Position 40.25 weighs its neighbours 0.75 and 0.25; the next step of 0.5 lands on 40.75 and
    // swaps the weights.
    EXPECT_FLOAT_EQ (sink.left[0], 0.75f * signal[40] + 0.25f * signal[41]);
    EXPECT_FLOAT_EQ (sink.left[1], 0.25f * signal[40] + 0.75f * signal[41]);
    // A slice at half speed covers 32 samples: 40.25 + 32.
    EXPECT_EQ (recorder.getPosition(), 72.25);

    // Forwards at 0.5 from 96, the slice's last sample sits at 127.5: buffer[127] alone.
    rewind (recorder);

    // Three slices of 32 samples go from 0 to 96.
    for (int slice = 0; slice < 3; ++slice)
        recorder.tick (64);

    sink.clear();
    recorder.tick (64);
    ASSERT_EQ (sink.left.size(), 64u);
    // 96 + 63 * 0.5 is 127.5, whose upper neighbour would be index 128, one past the end. The last
    // sample is used by itself instead.
    EXPECT_EQ (sink.left.back(), signal[127]);
    EXPECT_EQ (recorder.getPosition(), 128.0);
    // Position 128 equals the length, so no further slice fits and playback ends.
    recorder.tick (64);
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);
}

TEST (Recorder, NoSampleOutsideTheBufferIsReadAtAnySpeedOrDirection)
{
    // The buffer is full (position 128 = its length) or part-played; each case plays one slice.
    struct Case
    {
        const char* label;
        int direction;
        float speed;
        // With -1 the position stays at 128, where the recording left it; 0 or more rewinds first.
        int startSlicesAtSpeedOne; // forward slices played at speed 1 before the case's speed
        bool plays;
        float firstSample; // index into the recording, or -1 for none
    };

    // Forwards, position + 64 * speed may reach the length of 128 but not pass it: 64 + 128 = 192
    // is refused, 0 + 128 fits. Backwards from 128, reading starts at index 127, the last sample;
    // at speed 2 that gives 127 - 128 = -1, below zero, so nothing plays.
    const Case cases[] = {
        {"backwards from the end at speed 1 starts at the last sample", 0, 1.0f, -1, true, 127},
        {"backwards from the end at speed 0.5 starts at the last sample", 0, 0.5f, -1, true, 127},
        {"forwards at speed 2 from 64 would pass the end", 1, 2.0f, 1, false, -1},
        {"forwards at speed 2 from 0 fits exactly", 1, 2.0f, 0, true, 0},
        {"backwards at speed 2 from the end would pass zero", 0, 2.0f, -1, false, -1},
    };

    for (const auto& c : cases)
    {
        RecordingRig rig (128);
        auto& recorder = rig.add<Recorder> (12000);
        auto& sink = rig.sinkOn (recorder);
        recorder.getSecondsParam()->forceValue (1.0f);
        const auto signal = countingSamples (128, 0.01f);
        startRecording (recorder);
        recordBlocks (recorder, signal, 2);

        if (c.startSlicesAtSpeedOne >= 0)
        {
            startPlaying (recorder, 1);
            rewind (recorder);

            for (int slice = 0; slice < c.startSlicesAtSpeedOne; ++slice)
                recorder.tick (64);

            // The lead-in slices are thrown away, so that the size and first sample checked below
            // belong to the case's own slice.
            sink.clear();
        }

        // This stops and starts again without moving the position, so the case begins where the
        // lead-in or the recording ended.
        startPlaying (recorder, c.direction, c.speed);
        recorder.tick (64);

        // A slice plays whole or not at all; a refused one leaves the sink empty and clears Play.
        EXPECT_EQ (sink.left.size(), c.plays ? 64u : 0u) << c.label;
        EXPECT_EQ (valueOf (recorder, "Play"), c.plays ? 1.0f : 0.0f) << c.label;

        if (c.plays && !sink.left.empty())
        {
            EXPECT_EQ (sink.left[0], signal[(size_t) c.firstSample]) << c.label;
        }
    }
}

TEST (Recorder, StopAndRewindActOnlyWhenSetToOne)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    startRecording (recorder);
    recordBlocks (recorder, countingSamples (128), 2);
    startPlaying (recorder, 0);

    set (recorder, "Stop", 1.0f);
    // The release must not act: Play and Record stay as the press left them.
    set (recorder, "Stop", 0.0f);
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);
    EXPECT_EQ (valueOf (recorder, "Record"), 0.0f);

    set (recorder, "Play", 1.0f);
    // Setting Rewind to 0 leaves the position at 128, and the slice that follows proves it.
    set (recorder, "Rewind", 0.0f);
    recorder.tick (64);
    EXPECT_EQ (sink.left.size(), 64u);
    // Backwards from the very end, reading starts at index 127, so one slice ends at 127 - 64 = 63
    // and not at 64.
    EXPECT_EQ (recorder.getPosition(), 63.0);

    // A rewind during backward playback: position 0, and the next slice ends playback.
    set (recorder, "Rewind", 1.0f);
    // The shown position follows the rewind at once, without waiting for a slice.
    EXPECT_EQ (recorder.getPositionParam()->getValue(), 0.0f);
    recorder.tick (64);
    EXPECT_EQ (recorder.getPosition(), 0.0);
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);
    EXPECT_EQ (sink.left.size(), 64u);
}

TEST (Recorder, ANewSecondsValueSilencesTheTakeAndRestartsIt)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    startRecording (recorder);
    recordBlocks (recorder, countingSamples (128), 2);
    startPlaying (recorder, 1);
    rewind (recorder);
    recorder.tick (64);
    const float shown = recorder.getPositionParam()->getValue();
    // One slice of 64 samples at 128 Hz is half a second.
    EXPECT_EQ (shown, 0.5f);

    recorder.getSecondsParam()->forceValue (2.0f);
    EXPECT_EQ (recorder.getLength(), 256u);
    EXPECT_EQ (recorder.getPosition(), 0.0);
    // The new buffer sets the inner position to 0, but the parameter still shows the old time
    // until the next slice updates it.
    EXPECT_EQ (recorder.getPositionParam()->getValue(), shown);

    sink.clear();
    recorder.tick (64);
    // Play is still set, so the slice reads the new buffer from its start, and that buffer is all
    // zeros.
    EXPECT_EQ (sink.left, std::vector<float> (64, 0.0f));
    // The half second is counted anew: 64 of 256 samples are played, and the time depends on the
    // rate and not on the length.
    EXPECT_EQ (recorder.getPositionParam()->getValue(), 0.5f);

    // Only a new value makes a new buffer: a rename (as the algorithm reader makes) keeps the take.
    startRecording (recorder);
    // Rewinding puts the take at the start of the buffer, so that sample 63 of the signal lands at
    // index 63.
    rewind (recorder);
    recordBlocks (recorder, countingSamples (64), 1);
    recorder.getSecondsParam()->setName ("Seconds");
    // Neither the rename nor this code carries a new value, so the buffer must be left alone.
    recorder.getSecondsParam()->notify (ChangeCode::activeChanged);
    EXPECT_EQ (bufferOf (recorder)[63], countingSamples (64)[63]);
}

TEST (Recorder, WithoutABufferOrWithAnEmptyOneNothingPlaysOrRecords)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    set (recorder, "Direction", 1.0f);
    set (recorder, "Play", 1.0f);
    recorder.tick (64);
    pushBlock (recorder, countingSamples (64), 0, 64);
    EXPECT_TRUE (sink.left.empty());
    // With no buffer at all a slice does nothing, and Play stays as it was set.
    EXPECT_EQ (valueOf (recorder, "Play"), 1.0f);

    // Zero seconds makes a buffer of length 0, which is not the same as none: here a slice runs, 0
    // + 64 passes the end, and Play is cleared.
    recorder.getSecondsParam()->forceValue (0.0f);
    ASSERT_TRUE (recorder.hasBuffer());
    EXPECT_EQ (recorder.getLength(), 0u);
    recorder.tick (64);
    EXPECT_TRUE (sink.left.empty());
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);

    set (recorder, "Direction", 0.0f);
    startRecording (recorder);
    recordBlocks (recorder, countingSamples (64), 1);
    // A block of 64 cannot fit into length 0, so it is dropped and the position does not move.
    EXPECT_EQ (recorder.getPosition(), 0.0);
    startPlaying (recorder, 0);
    // Backwards on the empty buffer must end as well, without reading a last sample that does not
    // exist.
    recorder.tick (64);
    EXPECT_EQ (valueOf (recorder, "Play"), 0.0f);
}

TEST (Recorder, ABufferThatCannotBeMadeLeavesNoneAndSaysSo)
{
    // The high rate makes 3600 seconds come to 7.2e9 samples, more than a 32-bit count can hold,
    // while 1 or 2 seconds stay easy to allocate.
    RecordingRig rig (2000000);
    auto& recorder = rig.add<Recorder> (12006);
    recorder.getSecondsParam()->forceValue (1.0f);
    // A working buffer comes first, so that the failure has something to drop: afterwards the
    // recorder has none, not the old one.
    ASSERT_EQ (recorder.getLength(), 2000000u);

    {
        platform::ScopedLogCapture log;
        recorder.getSecondsParam()->forceValue (3600.0f); // 7.2e9 samples per channel
        EXPECT_FALSE (recorder.hasBuffer());
        // An assertion and not an expectation, because the next line reads the first entry when it
        // fails.
        ASSERT_EQ (log.getLines().size(), 1);
        EXPECT_TRUE (log.contains ("no memory for 3600 seconds")) << log.getLines()[0];
    }

    set (recorder, "Play", 1.0f);
    recorder.tick (64);
    // As with a recorder that never had a buffer, the slice leaves Play alone.
    EXPECT_EQ (valueOf (recorder, "Play"), 1.0f);

    // The failure is not final: the next value that fits makes a buffer for both channels again.
    recorder.getSecondsParam()->forceValue (2.0f);
    EXPECT_EQ (recorder.getLength(), 4000000u);
    EXPECT_NE (recorder.getBuffer (1), nullptr);
}

TEST (Recorder, ANewBufferIsSwappedInOnlyWhileTheEngineIsNotBusy)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    recorder.getSecondsParam()->forceValue (1.0f);
    startRecording (recorder);
    recordBlocks (recorder, countingSamples (64), 1);

    {
        // A block is running: the new buffer waits, the old take stays in place.
        ZarnLock busy (rig.root.getBusyFlag());
        recorder.getSecondsParam()->forceValue (3.0f);
        EXPECT_EQ (recorder.getLength(), 128u);
        EXPECT_EQ (recorder.getPosition(), 64.0);
    }

    // The flag is free again, so this call puts the waiting buffer in place: 3 * 128 = 384
    // samples, all zero, with the position back at 0.
    recorder.prepareBlock();
    EXPECT_EQ (recorder.getLength(), 384u);
    EXPECT_EQ (recorder.getPosition(), 0.0);
    EXPECT_EQ (bufferOf (recorder), std::vector<float> (384, 0.0f));
}

TEST (Recorder, ASecondsChangeOffTheMessageThreadIsMadeThere)
{
    // Declared before the rig, so that it outlives the rig and the recorder.
    const lumora::test::ScopedMessageThread messageThread;
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    recorder.getSecondsParam()->forceValue (1.0f);

    std::thread other ([&recorder] { recorder.getSecondsParam()->forceValue (2.0f); });
    // Joining first means that the length is read after the change was asked for, so the old 128
    // shows that the work was put off.
    other.join();
    EXPECT_EQ (recorder.getLength(), 128u);

    // The pending change is carried out here, on the message thread.
    recorder.prepareBlock();
    EXPECT_EQ (recorder.getLength(), 256u);
}

TEST (Recorder, TheOutputIsSilentWhileNotPlayingOrWhileRecordIsSet)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12000);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    set (recorder, "Direction", 1.0f);

    struct Step
    {
        const char* label;
        const char* param;
        float value;
        // The sink's state expected after one slice with this setting.
        bool live;
    };

    // The steps build on one another, so their order counts. The first "play" takes the position
    // from 0 to 64. Nothing is pushed while Record is set, so it stays there, and the last "play"
    // just fits: 64 + 64 = 128.
    const Step steps[] = {
        {"play", "Play", 1, true},
        {"stop", "Stop", 1, false},
        {"stop released", "Stop", 0, false},
        {"arm", "Arm", 1, false},
        {"record sets play", "Record", 1, false},
        {"stop again", "Stop", 1, false},
        {"stop released", "Stop", 0, false},
        {"disarmed play", "Arm", 0, false},
        {"play", "Play", 1, true},
    };

    for (const auto& step : steps)
    {
        set (recorder, step.param, step.value);
        recorder.tick (64);
        EXPECT_EQ (sink.in->isInputActive(), step.live) << step.label;
    }

    // The input going silent silences the output; a rate change tells downstream twice and keeps the flag.
    lumora::test::PassModule downstream (&rig.root);
    recorder.getOutputPinsM().front()->connect (downstream.in);
    // The flag is true for a silent input, in the same sense as the one the downstream module
    // logs.
    recorder.setInputActive (recorder.getInputPinsM().front(), true);
    recorder.tick (64);
    // back() on an empty list would be undefined, so the test stops here if no event came.
    ASSERT_FALSE (downstream.events.empty());
    EXPECT_TRUE (downstream.events.back().flag);
    // Cleared so that the two events counted below come from the rate change alone.
    downstream.events.clear();

    recorder.sampleRateChanged();
    // Downstream hears false and then true: it gets a change of state, yet ends with the flag it
    // had before.
    ASSERT_EQ (downstream.events.size(), 2u);
    EXPECT_FALSE (downstream.events[0].flag);
    EXPECT_TRUE (downstream.events[1].flag);
    EXPECT_TRUE (recorder.isOutputInactive());
}

TEST (Recorder, StereoRecordsAndPlaysBothChannels)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12006);
    auto& sink = rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (1.0f);
    const auto left = countingSamples (128, 0.01f);
    // The right channel has its own scale and sign, so swapped or doubled channels would show.
    const auto right = countingSamples (128, -0.003f);
    startRecording (recorder);

    for (size_t b = 0; b < 2; ++b)
    {
        recorder.tick (64);
        recorder.getInputPinsS().front()->push (left.data() + b * 64, right.data() + b * 64, 64);
    }

    startPlaying (recorder, 1, 0.5f);
    rewind (recorder);

    // Four slices at half speed cover 4 * 32 = 128 samples, exactly the length, so every slice
    // plays and 256 samples come out.
    for (int slice = 0; slice < 4; ++slice)
        recorder.tick (64);

    ASSERT_EQ (sink.left.size(), 256u);
    ASSERT_EQ (sink.right.size(), 256u);

    for (size_t k = 0; k < 256; ++k)
    {
        // Output sample k sits at k / 2: even ones fall on a recorded sample, odd ones halfway
        // between two. For k = 255, i is 127 and j is held at 127, so the last sample is used
        // alone.
        const size_t i = k / 2;
        const size_t j = std::min<size_t> (i + 1, 127);
        const float f = (k % 2) * 0.5f;
        EXPECT_FLOAT_EQ (sink.left[k], (1 - f) * left[i] + f * left[j]) << k;
        EXPECT_FLOAT_EQ (sink.right[k], (1 - f) * right[i] + f * right[j]) << k;
    }
}

TEST (Recorder, BlockPathsAllocateNothing)
{
    RecordingRig rig (128);
    auto& recorder = rig.add<Recorder> (12006);
    // The sink reserves its vectors when it is made, so what it records in the counted block
    // should not allocate either; that is at most 6 * 6 * 64 = 2304 samples a side.
    rig.sinkOn (recorder);
    recorder.getSecondsParam()->forceValue (2.0f);
    // 256 samples are the whole buffer, 2 seconds at 128 Hz, which the four blocks below fill.
    const auto signal = countingSamples (256);
    set (recorder, "Arm", 1.0f);
    // The parameters are looked up here so that the searches by name stay out of the counted
    // block.
    auto* record = recorder.findParam ("Record");
    auto* stop = recorder.findParam ("Stop");
    auto* rewind = recorder.findParam ("Rewind");
    auto* direction = recorder.findParam ("Direction");
    auto* speed = recorder.findParam ("Speed");
    auto* play = recorder.findParam ("Play");

    LUMORA_EXPECT_NO_ALLOCATIONS ({
        record->setValue (1.0f, 2);

        for (size_t b = 0; b < 4; ++b)
        {
            recorder.tick (64);
            recorder.getInputPinsS().front()->push (signal.data() + b * 64, signal.data() + b * 64, 64);
        }

        stop->setValue (1.0f, 2);
        stop->setValue (0.0f, 2);

        for (float s : {1.0f, 0.5f, 1.7f})
            for (float d : {1.0f, 0.0f})
            {
                // Each pair of speed and direction starts from position 0. Backwards, the first
                // slice would pass zero, so those rounds cover the end of playback.
                rewind->setValue (1.0f, 2);
                rewind->setValue (0.0f, 2);
                speed->setValue (s, 2);
                direction->setValue (d, 2);
                play->setValue (1.0f, 2);

                // Six slices reach different paths forwards: at speed 1 four fit and the fifth
                // ends playback, at 0.5 all six play, and at 1.7 a slice covers 108.8 samples, so
                // the third would pass 256.
                for (int slice = 0; slice < 6; ++slice)
                    recorder.tick (64);
            }

        recorder.setInputActive (recorder.getInputPinsS().front(), true);
        recorder.tick (64);
    });
}
