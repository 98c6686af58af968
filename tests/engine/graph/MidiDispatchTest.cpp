/*
 * Feeds hand-built blocks of MIDI events to MidiDispatcher::dispatch and checks what comes out in
 * two places: the calls the receivers get and the values the parameters end up with. A test sets
 * up a MidiFixture, adds receivers and parameters to it, passes a block to send and then compares.
 * The receivers write to one shared log, so the order of calls across receivers can be checked as
 * well as their content. The last test calls dispatch directly from a second thread while
 * parameters are assigned, cleared and deleted on the first.
 */
#include "engine/graph/MidiDispatch.h"

#include "engine/graph/EngineRoot.h"
#include "engine/graph/MidiReceiver.h"
#include "engine/params/ADspParam.h"

#include "AllocationCounter.h"
#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

namespace lumora::test
{
/** One call of MidiReceiver::handleMidi, and which receiver got it. */
struct MidiCall
{
    int receiver;
    std::uint8_t status, data1, data2;
    int samplePosition;
    bool pass;

    // Compares every field, so an expected log has to match in receiver, bytes, sample position
    // and pass. Comparing whole vectors with EXPECT_EQ relies on it.
    bool operator== (const MidiCall& other) const
    {
        return receiver == other.receiver && status == other.status && data1 == other.data1 && data2 == other.data2 &&
               samplePosition == other.samplePosition && pass == other.pass;
    }

    // GoogleTest finds this by argument lookup and uses it to print a log that differs. The bytes
    // are cast to int because a stream would otherwise write a std::uint8_t as a character.
    friend std::ostream& operator<< (std::ostream& os, const MidiCall& c)
    {
        return os << "{receiver " << c.receiver << ", " << (int) c.status << " " << (int) c.data1 << " "
                  << (int) c.data2 << " @" << c.samplePosition << ", pass " << c.pass << "}";
    }
};

/**
    A module that takes MIDI: it joins the root's receiver list, says what it wants, records every
    call in a log shared with the other receivers, and reports a note as used in the passes it is
    told to.
*/
class RecordingReceiver : public MidiReceiver
{
public:
    RecordingReceiver (EngineRoot& rootToJoin, std::vector<MidiCall>& sharedLog, int receiverId, bool notes,
                       bool controllers, bool programChanges)
        : root (rootToJoin), log (sharedLog), id (receiverId), takesNotes (notes), takesControllers (controllers),
          takesProgramChanges (programChanges)
    {
        // Joining here makes construction order the order in the root's list, which the expected
        // logs depend on.
        root.addMidiReceiver (this);
    }

    // The root holds a plain pointer to this object, so it has to be taken out before the object
    // dies; the root must therefore outlive the receiver.
    ~RecordingReceiver() override { root.removeMidiReceiver (this); }

    bool wantsNotes() override { return takesNotes; }
    bool wantsControllers() override { return takesControllers; }
    bool wantsProgramChanges() override { return takesProgramChanges; }

    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                     bool pass) override
    {
        // Logged before the answer is given, so calls that the receiver declines show up too.
        // push_back can allocate, which the allocation test avoids by reserving room.
        log.push_back ({id, status, data1, data2, samplePosition, pass});
        return pass ? usesInSecondPass : usesInFirstPass;
    }

    EngineRoot& root;
    std::vector<MidiCall>& log;
    const int id;
    const bool takesNotes, takesControllers, takesProgramChanges;
    // Both answers start as "not used", so an unconfigured receiver is asked about a note twice,
    // once in each pass. Tests change them after construction.
    bool usesInFirstPass = false;
    bool usesInSecondPass = false;
};
} // namespace lumora::test

namespace
{
using lumora::test::MidiCall;
using lumora::test::PassModule;
using lumora::test::RecordingReceiver;
using lumora::test::TestRoot;

// As a parameter's channel it matches events on each of the 16 channels.
constexpr std::uint8_t anyChannel = 255;

MidiEventRecord event (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition = 0)
{
    return {status, data1, data2, samplePosition};
}

/** Channel 1..16 into the status byte's low nibble. */
std::uint8_t on (std::uint8_t kind, int channel)
{
    // The channel counts from 1 while the nibble counts from 0: 0x90 on channel 16 gives 0x90 | 15
    // = 0x9F. The kind must have an empty low nibble, and a channel of 0 would turn into 0xFF.
    return (std::uint8_t) (kind | (channel - 1));
}

MidiEventRecord cc (int channel, std::uint8_t number, std::uint8_t value, int samplePosition = 0)
{
    return event (on (0xB0, channel), number, value, samplePosition);
}

MidiEventRecord noteOn (int channel, std::uint8_t key, std::uint8_t velocity)
{
    return event (on (0x90, channel), key, velocity);
}

MidiEventRecord noteOff (int channel, std::uint8_t key)
{
    // The release velocity of 64 matters only where a log is compared: it appears there as data2.
    return event (on (0x80, channel), key, 64);
}

MidiEventRecord programChange (int channel, std::uint8_t program)
{
    // A program change carries one data byte, so data2 is a fixed 0 and is logged as such.
    return event (on (0xC0, channel), program, 0);
}

/** A root, a module that owns the parameters, a shared receiver log and a dispatcher. */
struct MidiFixture
{
    // A small capacity makes a short block overflow the queue, which the window tests use; the
    // default is far larger than the blocks of the other tests.
    explicit MidiFixture (int queueCapacity = 4096) : dispatcher (queueCapacity) {}

    /** A parameter of the module with the given range and starting value. */
    ADspParam& addParam (float minimum, float maximum, float value)
    {
        auto* param = new ADspParam (&module, "P" + juce::String (++paramCount), minimum, maximum, value, false, false);
        module.addParam (param); // the module owns it
        param->setValue (value, 2);
        return *param;
    }

    // One number covers both kinds of source: 0 to 127 is a controller, 128 plus the key is a
    // note. Key 60 is therefore 188, while 60 alone is controller 60.
    ADspParam& addCcParam (std::uint8_t channel, std::uint8_t ccOrNote, float minimum = 0.0f, float maximum = 1.0f,
                           float value = 0.0f)
    {
        auto& param = addParam (minimum, maximum, value);
        param.assignMidiCc (channel, ccOrNote);
        return param;
    }

    // The number is the two 7-bit halves joined: controller 99 sends the high half and 98 the low
    // half, so 99 = 1 and 98 = 2 address 1 * 128 + 2 = 130.
    ADspParam& addNrpnParam (std::uint8_t channel, std::int16_t nrpn, float minimum, float maximum, float value)
    {
        auto& param = addParam (minimum, maximum, value);
        param.assignMidiNrpn (channel, nrpn);
        return param;
    }

    // The id is the vector's size before the push, so it equals the index in receivers and the
    // position in the root's list. Each receiver is held by pointer, so its address and the
    // returned reference stay valid when the vector grows.
    RecordingReceiver& addReceiver (bool notes, bool controllers, bool programChanges)
    {
        receivers.push_back (std::make_unique<RecordingReceiver> (root, log, (int) receivers.size(), notes, controllers,
                                                                  programChanges));
        return *receivers.back();
    }

    // Dispatches one block. State such as a held note lives on in the parameters, so a test can
    // press a key in one call and release it in the next.
    void send (const std::vector<MidiEventRecord>& events) { dispatcher.dispatch (root, events, channels); }

    // Members are destroyed in reverse order, so the order here matters: the receivers go before
    // the log and the root they refer to, and the module goes before its root.
    TestRoot root;
    PassModule module{&root};
    std::vector<MidiCall> log;
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    MidiDispatcher dispatcher;
    MidiChannelSettings channels;
    int paramCount = 0;
};

//==============================================================================
TEST (MidiDispatch, KeepsTheListeningBankAndPresetChannelsOnly)
{
    // With midiChannel 0 every event channel tried here passes. With 3, channels 3, 15 and 16 pass
    // and the others tried are dropped.
    struct Case
    {
        int midiChannel;
        int eventChannel;
        bool passes;
    };

    const Case cases[] = {
        {0, 1, true},  {0, 4, true},  {0, 16, true}, {3, 3, true}, {3, 15, true}, // the bank channel
        {3, 16, true},                                                            // the preset channel
        {3, 4, false}, {3, 1, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "midiCh " << c.midiChannel << ", event on " << c.eventChannel);
        MidiFixture f;
        f.channels.midiChannel = c.midiChannel;
        auto& receiver = f.addReceiver (true, true, true);
        // Using the note in the first pass keeps it to one call; otherwise it would be logged
        // twice and the count below would be 4.
        receiver.usesInFirstPass = true;
        auto& byCc = f.addCcParam (anyChannel, 7);
        auto& byNote = f.addCcParam (anyChannel, 128 + 60);

        f.send ({programChange (c.eventChannel, 5), cc (c.eventChannel, 7, 127), noteOn (c.eventChannel, 60, 127)});

        // One call each for the program change, the controller and the note, or none when the
        // channel is filtered out.
        EXPECT_EQ (receiver.log.size(), c.passes ? 3u : 0u);
        EXPECT_FLOAT_EQ (byCc.getValue(), c.passes ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (byNote.getValue(), c.passes ? 1.0f : 0.0f);
    }
}

TEST (MidiDispatch, ParametersListenOnTheirOwnChannelOrOnAny)
{
    // Both 255 and 0x80 listen on any channel. Other values count from 1 like the event's channel,
    // so 5 hears channel 5 but not 6, and 16 hears the last channel.
    struct Case
    {
        std::uint8_t paramChannel;
        int eventChannel;
        bool moves;
    };

    const Case cases[] = {{anyChannel, 6, true}, {0x80, 6, true}, {5, 5, true}, {5, 6, false}, {16, 16, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter on " << (int) c.paramChannel << ", event on " << c.eventChannel);
        MidiFixture f;
        auto& byCc = f.addCcParam (c.paramChannel, 7);
        auto& byNote = f.addCcParam (c.paramChannel, 128 + 60);
        auto& byNrpn = f.addNrpnParam (c.paramChannel, 130, 0.0f, 1.0f, 0.0f);

        // One block reaches all three kinds of assignment: controller 7, key 60, and NRPN 1 * 128
        // + 2 = 130 with the coarse value 64.
        f.send ({cc (c.eventChannel, 7, 127), noteOn (c.eventChannel, 60, 127), cc (c.eventChannel, 99, 1),
                 cc (c.eventChannel, 98, 2), cc (c.eventChannel, 6, 64)});

        EXPECT_FLOAT_EQ (byCc.getValue(), c.moves ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (byNote.getValue(), c.moves ? 1.0f : 0.0f);
        // The coarse value alone gives 64 * 128 / 16384 = 0.5 of the range.
        EXPECT_FLOAT_EQ (byNrpn.getValue(), c.moves ? 0.5f : 0.0f);
    }
}

//==============================================================================
TEST (MidiDispatch, NrpnSequencesSetTheirParametersAndReachNoReceiver)
{
    struct Case
    {
        const char* name;
        std::vector<MidiEventRecord> events;
        bool isSequence;
        float expectedFraction; // of the range 10 .. 30; the parameter starts at 25
    };

    // The value is (coarse * 128 + fine) / 16384 and a missing part counts as 0, so 99 98 alone
    // sends the parameter to its minimum of 10. Coarse 32 gives 0.25, which is 15. An expected
    // 0.75 means the parameter was left at 25: either the number was 131 instead of 130, or the 98
    // came before the 99.
    const Case cases[] = {
        {"99 98 6 38", {cc (1, 99, 1), cc (1, 98, 2), cc (1, 6, 64), cc (1, 38, 0)}, true, 0.5f},
        {"99 98 alone", {cc (1, 99, 1), cc (1, 98, 2)}, true, 0.0f},
        {"99 98 6 38 with a fine value",
         {cc (1, 99, 1), cc (1, 98, 2), cc (1, 6, 96), cc (1, 38, 64)},
         true,
         (96.0f * 128.0f + 64.0f) / 16384.0f},
        {"99 98 38 without 6", {cc (1, 99, 1), cc (1, 98, 2), cc (1, 38, 100)}, true, 100.0f / 16384.0f},
        {"the sequence's channels are not compared", {cc (1, 99, 1), cc (9, 98, 2), cc (12, 6, 32)}, true, 0.25f},
        {"another NRPN number", {cc (1, 99, 1), cc (1, 98, 3), cc (1, 6, 64)}, true, 0.75f},
        {"98 before 99 is no sequence", {cc (1, 98, 2), cc (1, 99, 1), cc (1, 6, 64)}, false, 0.75f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiFixture f;
        auto& receiver = f.addReceiver (true, true, true);
        auto& param = f.addNrpnParam (anyChannel, 130, 10.0f, 30.0f, 25.0f);
        auto& onDataEntry = f.addCcParam (anyChannel, 6); // the used-up controllers drive no controller parameter

        auto events = c.events;
        // Its own sample position, 33, tells this event apart from those of the sequence in the
        // log.
        events.push_back (cc (1, 7, 100, 33)); // dispatch goes on after the sequence
        f.send (events);

        EXPECT_FLOAT_EQ (param.getValue(), 10.0f + 20.0f * c.expectedFraction);

        if (c.isSequence)
        {
            // Only the trailing controller gets through. This holds for NRPN 131 as well, which is
            // swallowed although no parameter listens to it.
            EXPECT_EQ (receiver.log, (std::vector<MidiCall>{{0, 0xB0, 7, 100, 33, false}}));
            EXPECT_FLOAT_EQ (onDataEntry.getValue(), 0.0f);
        }
        else
        {
            // Without a sequence these are plain controllers: all four events are logged, and the
            // 6 moves the parameter that listens to it.
            EXPECT_EQ (receiver.log.size(), events.size());
            EXPECT_FLOAT_EQ (onDataEntry.getValue(), 64.0f / 127.0f);
        }
    }
}

//==============================================================================
TEST (MidiDispatch, ControllersSetTheirParametersThroughTheCurve)
{
    // Curve 0 is linear, curve 1 cubes the fraction and curve 2 takes its cube root. For value 64
    // the fraction is 64 / 127, about 0.504, so curve 1 gives about 0.128 and curve 2 about 0.796.
    struct Case
    {
        int curve;
        std::uint8_t value;
        float expectedFraction;
    };

    const float half = 64.0f / 127.0f;

    const Case cases[] = {
        {0, 127, 1.0f}, {0, 64, half},
        {0, 0, 0.0f},   {1, 64, half * half * half},
        {1, 127, 1.0f}, {2, 64, std::cbrt (half)},
        {2, 0, 0.0f},   {2, 127, 1.0f},
        {0, 255, 1.0f}, // the value's top bit is ignored
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.curve << ", value " << (int) c.value);

        // In both range orders: the fraction is measured from the minimum.
        for (const auto& range : {std::pair{100.0f, 200.0f}, std::pair{1.0f, -1.0f}})
        {
            // With curve 1 and value 64, the range 100 to 200 ends at about 112.8, and the range 1
            // to -1 at about 1 - 2 * 0.128 = 0.744.
            MidiFixture f;
            // Starts at 0.4 of the range, which no case expects, so even value 0 has to move the
            // parameter to pass.
            auto& param = f.addCcParam (anyChannel, 74, range.first, range.second,
                                        range.first + 0.4f * (range.second - range.first));
            param.setCurve (c.curve);
            auto& other = f.addCcParam (anyChannel, 75, range.first, range.second, range.first);

            f.send ({cc (1, 74, c.value)});

            // The tolerance leaves room for rounding in the curve: near 200, neighbouring floats
            // are already about 0.000015 apart.
            EXPECT_NEAR (param.getValue(), range.first + (range.second - range.first) * c.expectedFraction, 1e-4f);
            EXPECT_FLOAT_EQ (other.getValue(), range.first);
        }
    }
}

TEST (MidiDispatch, ControllersReachTheReceiversBeforeTheParameters)
{
    MidiFixture f;
    auto& first = f.addReceiver (false, true, false);
    auto& notesOnly = f.addReceiver (true, false, false);
    auto& second = f.addReceiver (false, true, false);
    juce::ignoreUnused (first, notesOnly, second);
    f.addCcParam (anyChannel, 74);

    f.send ({cc (2, 74, 90, 17)});

    // Status 0xB1 is a controller on channel 2. Receiver 1 asked for notes only and is skipped;
    // the other two are called in the order they joined.
    EXPECT_EQ (f.log, (std::vector<MidiCall>{{0, 0xB1, 74, 90, 17, false}, {2, 0xB1, 74, 90, 17, false}}));
}

//==============================================================================
TEST (MidiDispatch, AHeldNoteRaisesItsParameterAndTheReleaseReturnsIt)
{
    // A note lifts the parameter from where it stands. The velocity scales the distance left to
    // the maximum, the curve bends that rise, and the result is added to the start. Velocity 64
    // gives 0.25 + 0.75 * 64 / 127, about 0.628, a value of about 45.1. With curve 1 and velocity
    // 127 it is 0.25 + 0.75 cubed = 0.671875, a value of 46.875.
    struct Case
    {
        const char* name;
        int curve;
        std::uint8_t velocity;
        MidiEventRecord release;
        float heldFraction;
    };

    const float start = 0.25f;

    const Case cases[] = {
        {"velocity 127, note off", 0, 127, noteOff (1, 60), 1.0f},
        {"velocity 64, note off", 0, 64, noteOff (1, 60), start + 0.75f * 64.0f / 127.0f},
        {"velocity 64, note on with velocity 0", 0, 64, noteOn (1, 60, 0), start + 0.75f * 64.0f / 127.0f},
        {"velocity 127, curve 1", 1, 127, noteOff (1, 60), start + 0.75f * 0.75f * 0.75f},
        {"velocity 32, curve 2", 2, 32, noteOff (1, 60), start + std::cbrt (32.0f * 0.75f / 127.0f)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiFixture f;
        auto& param = f.addCcParam (anyChannel, 128 + 60, 20.0f, 60.0f, 20.0f + 40.0f * start);
        param.setCurve (c.curve);
        // Two near misses that must stay at 30: the neighbouring key, number 189, and controller
        // 60, which shares the key's number without the 128.
        auto& otherNote = f.addCcParam (anyChannel, 128 + 61, 20.0f, 60.0f, 30.0f);
        auto& sameNumberAsController = f.addCcParam (anyChannel, 60, 20.0f, 60.0f, 30.0f);

        f.send ({noteOn (1, 60, c.velocity)});
        EXPECT_NEAR (param.getValue(), 20.0f + 40.0f * c.heldFraction, 1e-4f);
        // While the key is held, the note level keeps the fraction from before the press, which is
        // what the release goes back to.
        EXPECT_FLOAT_EQ (param.getNoteLevel(), start);

        f.send ({c.release});
        EXPECT_FLOAT_EQ (param.getValue(), 30.0f);
        // A level of -1 means no note is held; it lies outside the 0 to 1 that a stored fraction
        // can take.
        EXPECT_FLOAT_EQ (param.getNoteLevel(), -1.0f);

        EXPECT_FLOAT_EQ (otherNote.getValue(), 30.0f);
        EXPECT_FLOAT_EQ (sameNumberAsController.getValue(), 30.0f);
    }
}

TEST (MidiDispatch, ANoteOffWithoutAHeldNoteChangesNothing)
{
    MidiFixture f;
    auto& param = f.addCcParam (anyChannel, 128 + 60, 0.0f, 10.0f, 4.0f);
    // Setting up the parameter may already have counted as changes, so the test compares with this
    // count and not with 0.
    const int changesBefore = param.getChangeCount();

    f.send ({noteOff (1, 60)});

    EXPECT_FLOAT_EQ (param.getValue(), 4.0f);
    EXPECT_EQ (param.getChangeCount(), changesBefore);
}

TEST (MidiDispatch, AParameterWithAnEmptyRangeStaysPutUnderNotesAndControllers)
{
    MidiFixture f;
    // Minimum equals maximum, so turning the value into a fraction would divide 0 by 0 and give
    // NaN unless that case is handled.
    auto& param = f.addParam (5.0f, 5.0f, 5.0f);
    param.assignMidiCc (anyChannel, 128 + 60);
    auto& byController = f.addParam (5.0f, 5.0f, 5.0f);
    byController.assignMidiCc (anyChannel, 7);

    f.send ({noteOn (1, 60, 100), cc (1, 7, 64)});
    EXPECT_FLOAT_EQ (param.getValue(), 5.0f);
    // The value alone could look right while a NaN sat in the stored level, to be used at the
    // release.
    EXPECT_TRUE (std::isfinite (param.getNoteLevel()));
    EXPECT_FLOAT_EQ (byController.getValue(), 5.0f);

    f.send ({noteOff (1, 60)});
    EXPECT_FLOAT_EQ (param.getValue(), 5.0f);
    EXPECT_FLOAT_EQ (param.getNoteLevel(), -1.0f);
}

TEST (MidiDispatch, NoteOneTwentySevenDrivesNoUnassignedParameter)
{
    // Key 127 would have the number 128 + 127 = 255, which is also the number that stands for no
    // controller. Key 126, number 254, is the highest that drives a parameter.
    MidiFixture f;
    auto& unassigned = f.addParam (0.0f, 1.0f, 0.3f);
    auto& listedWithoutController = f.addParam (0.0f, 1.0f, 0.3f);
    listedWithoutController.assignMidiCc (anyChannel, 255); // in the controller list, yet no controller
    auto& cleared = f.addCcParam (anyChannel, 128 + 127, 0.0f, 1.0f, 0.3f);
    cleared.clearMidiCc();
    auto& note126 = f.addCcParam (anyChannel, 128 + 126, 0.0f, 1.0f, 0.3f);

    f.send ({noteOn (1, 127, 127), noteOn (1, 126, 127)});

    EXPECT_FLOAT_EQ (unassigned.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (listedWithoutController.getValue(), 0.3f);
    // The press must not leave the parameter marked as held either.
    EXPECT_FLOAT_EQ (listedWithoutController.getNoteLevel(), -1.0f);
    EXPECT_FLOAT_EQ (cleared.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (note126.getValue(), 1.0f);
}

//==============================================================================
TEST (MidiDispatch, NotesGoToTheFirstReceiverThatUsesThemAndToASecondPassOnlyWhenNoneDid)
{
    struct Case
    {
        const char* name;
        int usesInFirstPass;  // receiver id, -1 = none
        int usesInSecondPass; // receiver id, -1 = none
        // The calls in order, each as a receiver id and the pass flag.
        std::vector<std::pair<int, bool>> expected;
    };

    // Receiver 1 takes no notes and never hears of them.
    const Case cases[] = {
        {"the second uses it in pass 0", 2, -1, {{0, false}, {2, false}}},
        {"the first uses it in pass 0", 0, 3, {{0, false}}},
        {"nobody in pass 0, the first in pass 1", -1, 0, {{0, false}, {2, false}, {3, false}, {0, true}}},
        {"nobody at all", -1, -1, {{0, false}, {2, false}, {3, false}, {0, true}, {2, true}, {3, true}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiFixture f;
        // Ids 0 to 3 in the order of joining. In the second case receiver 3 would use the note in
        // the second pass, but receiver 0 takes it in the first and nobody else is asked.
        f.addReceiver (true, true, true);
        f.addReceiver (false, true, true);
        f.addReceiver (true, false, false);
        f.addReceiver (true, false, false);

        if (c.usesInFirstPass >= 0)
            f.receivers[(size_t) c.usesInFirstPass]->usesInFirstPass = true;

        if (c.usesInSecondPass >= 0)
            f.receivers[(size_t) c.usesInSecondPass]->usesInSecondPass = true;

        f.send ({event (0x93, 64, 90, 12)});

        std::vector<MidiCall> expected;

        for (auto [receiver, pass] : c.expected)
            expected.push_back ({receiver, 0x93, 64, 90, 12, pass});

        EXPECT_EQ (f.log, expected);
    }
}

TEST (MidiDispatch, RoutesProgramChangesPitchBendAndControllersByWhatEachReceiverWants)
{
    MidiFixture f;
    f.addReceiver (true, false, false);  // 0: notes
    f.addReceiver (false, true, false);  // 1: controllers
    f.addReceiver (false, false, true);  // 2: program changes
    f.addReceiver (true, true, true);    // 3: everything
    f.addReceiver (false, false, false); // 4: nothing

    // A program change on channel 5, pitch bend on channel 3 and a controller on channel 1. Pitch
    // bend goes to the receivers that want notes. Each is delivered once per interested receiver
    // with pass false, although none reports it as used.
    f.send ({event (0xC4, 9, 0, 1), event (0xE2, 0, 64, 2), event (0xB0, 1, 2, 3)});

    EXPECT_EQ (f.log, (std::vector<MidiCall>{{2, 0xC4, 9, 0, 1, false},
                                             {3, 0xC4, 9, 0, 1, false},
                                             {0, 0xE2, 0, 64, 2, false},
                                             {3, 0xE2, 0, 64, 2, false},
                                             {1, 0xB0, 1, 2, 3, false},
                                             {3, 0xB0, 1, 2, 3, false}}));
}

TEST (MidiDispatch, AftertouchAndSystemMessagesReachNobody)
{
    MidiFixture f;
    auto& receiver = f.addReceiver (true, true, true);
    auto& byNote = f.addCcParam (anyChannel, 128 + 60);
    auto& byController = f.addCcParam (anyChannel, 60);

    // Most of these carry 60 as their first data byte, so reading one as a note or a controller
    // would move one of the two parameters.
    f.send (
        {event (0xA0, 60, 100), event (0xD0, 60, 0), event (0xF8, 60, 0), event (0xFA, 0, 0), event (0xF0, 60, 100)});

    EXPECT_TRUE (receiver.log.empty());
    EXPECT_FLOAT_EQ (byNote.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (byController.getValue(), 0.0f);
}

//==============================================================================
TEST (MidiDispatch, BankChannelNotesGoFirstInTheirOwnOrder)
{
    MidiFixture f;
    f.channels.midiChannel = 3;
    f.addReceiver (true, true, true);
    auto& heldByBankNote = f.addCcParam (anyChannel, 128 + 36, 0.0f, 1.0f, 0.2f);

    // Channel 15 is the bank channel. Its two note ons and its note off move ahead of the program
    // change that was sent first, and the rest follow in the order sent.
    f.send ({programChange (3, 1), noteOn (15, 36, 100), cc (3, 7, 1), noteOff (15, 36), noteOn (15, 37, 100),
             noteOn (16, 40, 100)});

    // The receiver uses no note, so each note on and each note off appears twice, once per pass,
    // before the next event is handled. The program change and the controller appear once.
    EXPECT_EQ (f.log, (std::vector<MidiCall>{{0, 0x9E, 36, 100, 0, false},
                                             {0, 0x9E, 36, 100, 0, true},
                                             {0, 0x8E, 36, 64, 0, false},
                                             {0, 0x8E, 36, 64, 0, true},
                                             {0, 0x9E, 37, 100, 0, false},
                                             {0, 0x9E, 37, 100, 0, true},
                                             {0, 0xC2, 1, 0, 0, false},
                                             {0, 0xB2, 7, 1, 0, false},
                                             {0, 0x9F, 40, 100, 0, false},
                                             {0, 0x9F, 40, 100, 0, true}}));

    // The note off came after its note on, so the parameter is back where it was.
    EXPECT_FLOAT_EQ (heldByBankNote.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (heldByBankNote.getNoteLevel(), -1.0f);
}

TEST (MidiDispatch, ABlockLargerThanTheQueueIsDispatchedWholeWithoutSplittingAnNrpn)
{
    // A queue of four events; the NRPN sequence starts after 0 to 6 plain controllers, so the
    // window boundary falls on each of its positions in turn. Dropped events are not counted.
    for (int plainBefore = 0; plainBefore <= 6; ++plainBefore)
    {
        SCOPED_TRACE (testing::Message() << plainBefore << " controllers before the sequence");
        // With two controllers before it, for example, the 98 is the fourth counted event, and the
        // 6 and 38 lie beyond the queue's capacity.
        MidiFixture f (4);
        f.channels.midiChannel = 3;
        f.addReceiver (false, true, false);
        auto& param = f.addNrpnParam (anyChannel, 130, 0.0f, 1.0f, 0.0f);

        std::vector<MidiEventRecord> events;
        std::vector<MidiCall> expected;
        int position = 0;

        // Adds one controller that passes and one on channel 4 that is filtered out. The position
        // rises with each pair, so a lost, repeated or reordered event shows in the log.
        auto plain = [&]
        {
            events.push_back (cc (3, 20, 0, position));
            events.push_back (cc (4, 21, 0, position)); // dropped
            expected.push_back ({0, 0xB2, 20, 0, position, false});
            ++position;
        };

        for (int i = 0; i < plainBefore; ++i)
            plain();

        // Not added to the expected calls, since a recognised sequence reaches no receiver. If a
        // boundary split it, its controllers would show up in the log.
        for (auto [number, value] : {std::pair{99, 1}, std::pair{98, 2}, std::pair{6, 64}, std::pair{38, 0}})
            events.push_back (cc (3, (std::uint8_t) number, (std::uint8_t) value, position));

        // Five more events exceed one queue of four, so dispatch has to carry on for at least one
        // more window after the sequence.
        for (int i = 0; i < 5; ++i)
            plain();

        f.send (events);

        EXPECT_FLOAT_EQ (param.getValue(), 0.5f);
        EXPECT_EQ (f.log, expected);
    }
}

TEST (MidiDispatch, ANrpnOpenAtTheEndOfTheBlockStillSetsItsParameter)
{
    // The first window ends before the 99 and the second holds 99 98, with nothing after them.
    MidiFixture f (4);
    // Starts at 0.7 so that the move to 0 is visible: the sequence sets the parameter with both
    // value parts missing, which gives 0.
    auto& param = f.addNrpnParam (anyChannel, 130, 0.0f, 1.0f, 0.7f);

    f.send ({cc (1, 7, 0), cc (1, 7, 1), cc (1, 7, 2), cc (1, 99, 1), cc (1, 98, 2)});

    EXPECT_FLOAT_EQ (param.getValue(), 0.0f);
}

//==============================================================================
TEST (MidiDispatch, DispatchAllocatesNothing)
{
    // The block holds 6 * 11 = 66 events, so a queue of eight has to be filled many times over.
    MidiFixture f (8);
    f.addReceiver (true, true, true);
    // Receiver 1 uses notes only in the second pass, so both passes run for every note.
    f.addReceiver (true, false, false).usesInSecondPass = true;
    f.addCcParam (anyChannel, 7);
    f.addCcParam (anyChannel, 128 + 60);
    f.addCcParam (anyChannel, 128 + 36);
    f.addNrpnParam (anyChannel, 130, 0.0f, 1.0f, 0.0f);
    // Each round logs 20 calls, 120 in all, so the log never grows during the measured call and
    // adds no allocation of its own.
    f.log.reserve (1000);

    std::vector<MidiEventRecord> block;

    for (int i = 0; i < 6; ++i)
    {
        for (const auto& e : {noteOn (1, 60, 100), cc (1, 7, (std::uint8_t) (i * 20)), noteOn (15, 36, 90),
                              noteOff (15, 36), cc (1, 99, 1), cc (1, 98, 2), cc (1, 6, (std::uint8_t) (i * 10)),
                              programChange (16, 3), event (0xE0, 0, 64), event (0xF8, 0, 0), noteOff (1, 60)})
            block.push_back (e);
    }

    // The block is built beforehand and passed by reference, so the measured call does not copy
    // it.
    LUMORA_EXPECT_NO_ALLOCATIONS (f.send (block));
    // Guards against a pass that means nothing: a dispatch that dropped everything would not
    // allocate either.
    EXPECT_FALSE (f.log.empty());
}

// A preset assigns and clears controllers on the message thread while the audio thread dispatches
// controllers: the dispatch never reaches a parameter that was unassigned and deleted (checked by
// the sanitizer builds), and one assigned for good still follows its controller.
TEST (MidiDispatch, AssignmentsChangeWhileAnotherThreadDispatches)
{
    MidiFixture f;
    auto& steady = f.addCcParam (anyChannel, 7);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    std::thread audio (
        [&]
        {
            // The thread has its own dispatcher, so what the two threads share is the root, its
            // parameters and the channel settings.
            MidiDispatcher dispatcher;

            for (int k = 0; !stop.load(); ++k)
            {
                // Controller 7 alternates between 0 and 127 to keep the steady parameter moving,
                // and controller 8 aims at the parameter that comes and goes.
                const std::vector<MidiEventRecord> block{cc (1, 7, (std::uint8_t) (k % 2 == 0 ? 0 : 127)),
                                                         cc (1, 8, 64)};
                dispatcher.dispatch (f.root, block, f.channels);
                blocks.fetch_add (1);
            }
        });

    for (int i = 0; i < 300; ++i)
    {
        // Held here and not added to the module, so this thread decides when it is deleted.
        auto passing = std::make_unique<ADspParam> (&f.module, "Passing", 0.0f, 1.0f, 0.0f, false, false);
        passing->assignMidiCc (anyChannel, 8);

        // Waits until at least one more block has finished since the assignment, so dispatching
        // overlaps the time the parameter is in the list.
        for (const int seen = blocks.load(); blocks.load() < seen + 1;)
            std::this_thread::yield();

        // Even rounds leave the list by an explicit clear, odd rounds through the destructor, so
        // both ways out are exercised.
        if (i % 2 == 0)
            passing->clearMidiCc();

        passing.reset(); // leaves the list in its destructor when still assigned
    }

    // Two more finished blocks follow the last deletion, which shows that dispatching still runs
    // once the list has settled.
    const int before = blocks.load();

    while (blocks.load() < before + 2)
        std::this_thread::yield();

    // The thread has to end before the checks read the list and the parameter, and before the
    // fixture it uses is destroyed. Destroying a std::thread that was not joined would also end
    // the program.
    stop = true;
    audio.join();

    // All 300 passing parameters have left the list and only the steady one remains.
    EXPECT_EQ (f.root.getMidiCcParams(), std::vector<ADspParam*> ({&steady}));
    // Which of the two it is depends on whether the last block had an even or an odd k, so both
    // are accepted; a value in between is not.
    EXPECT_TRUE (steady.getValue() == 0.0f || steady.getValue() == 1.0f);
    EXPECT_GT (steady.getChangeCount(), 2);
}
} // namespace
