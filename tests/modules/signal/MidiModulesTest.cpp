// The MIDI controller and note modules, fed through the engine's MIDI dispatch (the two passes over
// the note receivers) and ticked slice by slice.

#include "modules/signal/MidiModules.h"

#include "engine/graph/MidiDispatch.h"
#include "engine/params/IntegerParam.h"

#include "AllocationCounter.h"
#include "SignalTestRig.h"

#include <cmath>
#include <span>

namespace
{
using lumora::test::SignalRig;

struct MidiRig : SignalRig
{
    /** The coefficients are taken at the first parameter read, as the engine's first slice does. */
    explicit MidiRig (int typeId, int rate = 48000) : SignalRig (typeId, rate) { module->refreshParams(); }

    void send (std::initializer_list<MidiEventRecord> events)
    {
        dispatcher.dispatch (root, std::span<const MidiEventRecord> (events.begin(), events.size()), {});
    }

    /** Ticks n slices; the last sample of the index-th output. */
    float run (int slices = 1, size_t output = 0)
    {
        clearSinks();

        for (int i = 0; i < slices; ++i)
            module->tick (64);

        return sink (output).left.back();
    }

    MidiDispatcher dispatcher{64};
};

MidiEventRecord noteOn (int note, int velocity = 127, int channel = 1)
{
    return {(std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t) note, (std::uint8_t) velocity, 0};
}

MidiEventRecord noteOff (int note, int channel = 1)
{
    return {(std::uint8_t) (0x80 | (channel - 1)), (std::uint8_t) note, 0, 0};
}

MidiEventRecord bend (int data1, int data2)
{
    return {0xE0, (std::uint8_t) data1, (std::uint8_t) data2, 0};
}

MidiEventRecord controller (int number, int value, int channel = 1)
{
    return {(std::uint8_t) (0xB0 | (channel - 1)), (std::uint8_t) number, (std::uint8_t) value, 0};
}

enum Output
{
    gateOut = 0,
    freqOut = 1,
    periodOut = 2
};
} // namespace

//==============================================================================
TEST (MidiController, MapsTheControllerOntoMinMaxOnTheRightChannel)
{
    MidiRig rig (151);
    rig.set ({{"Controller", 7.0f}, {"Smooth", 0.0f}});
    auto& cc = dynamic_cast<MidiController&> (*rig.module);

    rig.send ({controller (7, 127, 5)});
    EXPECT_EQ (cc.getTarget(), 1.0f);
    EXPECT_EQ (rig.run(), 1.0f); // Smooth 0: the target from the next sample on
    EXPECT_EQ (rig.sink().left.front(), 1.0f);
    rig.send ({controller (7, 64)});
    EXPECT_NEAR (cc.getTarget(), 0.503937f, 1e-6f);

    // Another controller number, a note, or another channel than the one chosen: refused.
    rig.send ({controller (8, 0), noteOn (7, 0)});
    EXPECT_NEAR (cc.getTarget(), 0.503937f, 1e-6f);
    rig.set ({{"Channel", 2.0f}}); // "2"
    rig.send ({controller (7, 0, 1)});
    EXPECT_NEAR (cc.getTarget(), 0.503937f, 1e-6f);
    rig.send ({controller (7, 0, 2)});
    EXPECT_EQ (cc.getTarget(), 0.0f);

    // Min and Max are held within 0 .. 20000; the next change uses the new range.
    rig.set ({{"Min", -50.0f}, {"Max", 1.0e9f}});
    rig.send ({controller (7, 127, 2)});
    EXPECT_EQ (cc.getTarget(), 20000.0f);
}

TEST (MidiController, SmoothsWithTheOnePoleOfItsTimeAndFollowsTheRate)
{
    MidiRig rig (151, 48000);
    rig.set ({{"Controller", 1.0f}});
    auto& cc = dynamic_cast<MidiController&> (*rig.module);
    const float k = (float) std::exp (-1000.0 / (30.0 * 48000.0));
    EXPECT_EQ (cc.getCoefficient(), k);

    rig.send ({controller (1, 127)});
    rig.run();
    float y = 0.0f;

    for (float s : rig.sink().left)
    {
        y = k * y + (1.0f - k) * 1.0f + 1.0e-20f;
        ASSERT_EQ (s, y);
    }

    rig.module->setSampleRate (96000);
    EXPECT_EQ (cc.getCoefficient(), (float) std::exp (-1000.0 / (30.0 * 96000.0)));
}

//==============================================================================
TEST (MidiNote, NotesGiveTheirFrequencyPeriodAndGate)
{
    MidiRig rig (152);
    EXPECT_EQ (rig.run (1, freqOut), 440.0f); // nothing received yet
    EXPECT_NEAR (rig.sink (periodOut).left.back(), 2.2727f, 1e-4f);
    EXPECT_EQ (rig.sink (gateOut).left.back(), 0.0f);

    rig.send ({noteOn (69)});
    EXPECT_EQ (rig.run (1, freqOut), 440.00003f);
    EXPECT_NEAR (rig.sink (freqOut).left.back(), 440.00003f, 440.00003f * 1e-6f);
    EXPECT_EQ (rig.sink (gateOut).left.back(), 1.0f);
    EXPECT_NEAR (rig.sink (periodOut).left.back(), 2.2727f, 1e-4f);

    rig.send ({noteOff (69), noteOn (81, 64)});
    EXPECT_NEAR (rig.run (1, freqOut), 880.0f, 880.0f * 1e-6f);
    EXPECT_FLOAT_EQ (rig.sink (gateOut).left.back(), 64.0f / 127.0f);

    // Velocity 0 is a note-off.
    rig.send ({noteOn (81, 0)});
    EXPECT_EQ (rig.run (1, gateOut), 0.0f);
}

TEST (MidiNote, HeldNotesKeepTheGateOpenUntilTheLastIsReleased)
{
    MidiRig rig (152);
    auto& notes = dynamic_cast<MidiNote&> (*rig.module);
    rig.send ({noteOn (60), noteOn (64)});
    EXPECT_EQ (notes.getTargetFrequency(), MidiNote::frequencyOfNote (64));
    rig.send ({noteOff (64)});
    EXPECT_EQ (notes.getGate(), 1.0f);
    EXPECT_EQ (notes.getTargetFrequency(), MidiNote::frequencyOfNote (64));
    rig.send ({noteOff (60)});
    EXPECT_EQ (notes.getGate(), 0.0f);

    // After a rate change the held count is gone: the next note-off closes the gate at once.
    rig.send ({noteOn (60), noteOn (62), noteOn (64)});
    rig.module->setSampleRate (44100);
    rig.send ({noteOn (67)});
    EXPECT_EQ (notes.getGate(), 1.0f);
    rig.send ({noteOff (67)});
    EXPECT_EQ (notes.getGate(), 0.0f);
}

TEST (MidiNote, TwoModulesShareNotesThroughTheTwoPasses)
{
    MidiRig rig (152);
    auto second = DspModuleFactory::getInstance().createModule (&rig.root, 152, 48000);
    auto& first = dynamic_cast<MidiNote&> (*rig.module);
    auto& other = dynamic_cast<MidiNote&> (*second);

    // The first note goes to the first module, the next to the one whose gate is closed.
    rig.send ({noteOn (60)});
    rig.send ({noteOn (67)});
    EXPECT_EQ (first.getTargetFrequency(), MidiNote::frequencyOfNote (60));
    EXPECT_EQ (other.getTargetFrequency(), MidiNote::frequencyOfNote (67));

    // Both open: the first in the list takes it on the second pass.
    rig.send ({noteOn (72)});
    EXPECT_EQ (first.getTargetFrequency(), MidiNote::frequencyOfNote (72));

    // Controllers and aftertouch never reach a note module.
    rig.send ({controller (7, 100), {0xD0, 50, 0, 0}, {0xC0, 3, 0, 0}});
    EXPECT_EQ (first.getTargetFrequency(), MidiNote::frequencyOfNote (72));
    EXPECT_EQ (first.getGate(), 1.0f);
}

TEST (MidiNote, PitchBendScalesTheFrequencyWithinItsRange)
{
    const struct
    {
        float semitones;
        int data1, data2;
        float factor;
    } cases[] = {{2.0f, 127, 127, (float) std::pow (2.0, 2.0 * 8191.0 / 98304.0)},
                 {12.0f, 0, 0, 0.5f},
                 {2.0f, 0, 64, 1.0f},
                 {0.0f, 0, 0, 1.0f},
                 {12.0f, 127, 127, (float) std::pow (2.0, 12.0 * 8191.0 / 98304.0)}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        MidiRig rig (152);
        rig.set ({{"Pitchbend", c.semitones}, {"Smooth", 0.0f}});
        rig.send ({noteOn (69), bend (c.data1, c.data2)});
        EXPECT_NEAR (dynamic_cast<MidiNote&> (*rig.module).getBendTarget(), c.factor, 1e-6f);
        EXPECT_NEAR (rig.run (1, freqOut), 440.00003f * c.factor, 1e-3f);
    }

    // Bad values of "Pitchbend" stay within 0 .. 12 semitones.
    MidiRig rig (152);
    rig.set ({{"Pitchbend", 99.0f}});
    EXPECT_EQ (rig.module->findParam ("Pitchbend")->getValue(), 12.0f);
}

TEST (MidiNote, LegatoGlidesAndCoefficientsFollowTheRate)
{
    MidiRig rig (152, 48000);
    rig.set ({{"Legato", 10.0f}});
    rig.send ({noteOn (69)});
    rig.run (200, freqOut);
    EXPECT_NEAR (rig.sink (freqOut).left.back(), 440.0f, 0.01f);

    rig.send ({noteOff (69), noteOn (57)});
    rig.run (1, freqOut);
    const auto& glide = rig.sink (freqOut).left;
    const float k = (float) std::exp (-1000.0 / (10.0 * 48000.0));
    EXPECT_GT (glide.front(), 220.0f);
    EXPECT_LT (glide.back(), glide.front());
    EXPECT_NEAR (glide[1], k * glide[0] + (1.0f - k) * 220.0f, 1e-3f);

    // At another rate the same 10 ms take the same time.
    MidiRig fast (152, 96000);
    fast.set ({{"Legato", 10.0f}});
    fast.module->setSampleRate (48000);
    fast.send ({noteOn (69)});
    fast.run (200, freqOut);
    fast.send ({noteOff (69), noteOn (57)});
    fast.run (1, freqOut);
    EXPECT_FLOAT_EQ (fast.sink (freqOut).left[1], glide[1]);
}

TEST (MidiModules, NoDispatchOrTickAllocates)
{
    for (int typeId : {151, 152})
    {
        SCOPED_TRACE (typeId);
        MidiRig rig (typeId);
        rig.set ({{"Smooth", 5.0f}});
        auto* smooth = rig.module->findParam ("Smooth");
        lumora::test::AllocationCounter scope;

        for (int i = 0; i < 50; ++i)
        {
            rig.send ({noteOn (40 + i), controller (0, i), bend (i, 70), noteOff (40 + i)});
            smooth->setValue ((float) (i % 7), ChangeCode::valueChanged);
            rig.module->paramClockTick (64);
            rig.module->tick (64);
            rig.clearSinks();
        }

        EXPECT_EQ (scope.count(), 0u);
    }
}
