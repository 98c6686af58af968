// The preset controller's switching from other threads: MIDI bank and preset switching, auto-play
// and the host's selections and button presses, all carried out on the message thread.

#include "PresetControlFixture.h"

#include "AllocationCounter.h"
#include "CoreTestModules.h"
#include "ScopedMessageThread.h"

#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/presets/PresetControl.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using lumora::test::PresetControlTest;
using lumora::test::RecordingObserver;

//==============================================================================
TEST_F (PresetControlTest, TakesOnlyItsMidiEventsWithoutAllocating)
{
    struct Case
    {
        std::uint8_t status, data1, data2;
        bool taken;
    };

    const Case cases[] = {
        {0x9E, 1, 100, true},  // note on, bank channel 15
        {0x9F, 1, 100, true},  // note on, preset channel 16
        {0x9E, 1, 0, false},   // velocity 0 is a note off
        {0x90, 1, 100, false}, // another channel
        {0x8E, 1, 100, false}, // note off
        {0xB3, 32, 2, true},   // controller 32 on any channel
        {0xB3, 33, 2, false},  // other controllers
        {0xC5, 3, 0, true},    // program change on any channel
        {0xE0, 0, 64, false},  // pitch bend
    };

    for (const auto& c : cases)
    {
        bool taken = false;
        LUMORA_EXPECT_NO_ALLOCATIONS (taken = control->handleMidi (c.status, c.data1, c.data2, 0, false));
        EXPECT_EQ (taken, c.taken) << std::hex << (int) c.status << " " << (int) c.data1;
    }
}

TEST_F (PresetControlTest, MidiSwitchesBanksAndPresetsOnTheMessageThread)
{
    makeShow();

    sendMidi (0x9E, 1, 100); // note 1 on the bank channel: the second bank
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 0) << "nothing happens before the timer";
    root->prepareBlock();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"B1", "B2", "B3", "B4"}));

    sendMidi (0xC0, 2, 0); // program change 2: B3, with the bank's tempo
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B3"));
    EXPECT_EQ (nowText(), juce::String ("B3"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 110.0f);

    // The same program again applies the preset again; two requests in one pass apply it once.
    tempo->setValue (50.0f, ChangeCode::valueChanged);
    sendMidi (0xC0, 2, 0);
    sendMidi (0xC0, 2, 0);
    control->prepareBlock();
    EXPECT_EQ (root->getQueuedPresets().size(), 1u);
    root->prepareBlock();
    EXPECT_FLOAT_EQ (tempo->getValue(), 50.0f) << "the bank tempo goes with the first preset only";

    sendMidi (0xBF, 32, 2);  // controller 32: the third bank, preset by the next selection
    sendMidi (0x9F, 0, 100); // note 0 on the preset channel: C1
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C1"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 120.0f);

    // Controller 32 for the selected bank changes nothing.
    RecordingObserver observer;
    control->getBankParam()->addObserver (&observer);
    sendMidi (0xB0, 32, 2);
    root->prepareBlock();
    EXPECT_TRUE (observer.received.empty());
    control->getBankParam()->removeObserver (&observer);

    // Note 5 on the bank channel moves "Bank" to step 5 and selects nothing.
    sendMidi (0x9E, 5, 100);
    root->prepareBlock();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 5);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"C1", "C2", "C3", "C4"}));
    EXPECT_EQ (currentPresetName(), juce::String ("C1"));
}

TEST_F (PresetControlTest, ABusyBlockIsTakenWholeAndAFullQueueIsCountedAndLogged)
{
    makeShow();
    selectBankAndPreset (0, 0);

    // A host block of 2000 program changes: every one is queued, the last one wins.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE (control->handleMidi (0xC0, (std::uint8_t) (i % 3), 0, 0, false)) << i;

    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A2")) << "1999 % 3 is the third preset";
    EXPECT_EQ (control->getDroppedMidiCount(), 0u);

    // Fill the queue to the brim: the next event is refused (not "used", so another receiver may
    // take it), counted, and the message thread says so once.
    int queued = 0;

    while (control->handleMidi (0xC0, 3, 0, 0, false))
        ++queued;

    EXPECT_GE (queued, PresetControl::midiQueueCapacity - 1);
    EXPECT_EQ (control->getDroppedMidiCount(), 1u);

    bool taken = true;
    LUMORA_EXPECT_NO_ALLOCATIONS (taken = control->handleMidi (0xC0, 1, 0, 0, false));
    EXPECT_FALSE (taken);
    EXPECT_EQ (control->getDroppedMidiCount(), 2u);

    {
        platform::ScopedLogCapture log;
        root->prepareBlock();
        EXPECT_TRUE (log.contains ("2 MIDI events for bank and preset switching were dropped"))
            << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (currentPresetName(), juce::String ("A4")) << "the queued events were carried out";

        root->prepareBlock();
        EXPECT_EQ (log.getLines().size(), 1) << "said once";
    }

    EXPECT_TRUE (control->handleMidi (0xC0, 1, 0, 0, false)) << "room again after the timer";
}

TEST_F (PresetControlTest, NoteRangesOffsetAndLimitTheSwitching)
{
    makeShow();
    auto settings = control->getMidiSwitchSettings();
    settings.bankLo = 60;
    settings.bankHi = 62;
    settings.presetLo = 36;
    settings.presetHi = 39;
    control->setMidiSwitchSettings (settings);

    EXPECT_TRUE (control->handleMidi (0x9F, 80, 100, 0, false)) << "taken, though outside the range";
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("-"));

    sendMidi (0x9E, 62, 100);
    sendMidi (0x9F, 37, 100);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C2"));
}

//==============================================================================
TEST_F (PresetControlTest, AutoplayPeriodsFollowTheModeTheTempoAndTheTime)
{
    auto* autoplay = dynamic_cast<EnumParam*> (param ("Autoplay Bank"));
    autoplay->setIndex (4, ChangeCode::valueChanged); // "1 bar"
    EXPECT_EQ (control->getAutoplayMode(), 4);
    EXPECT_EQ (control->getAutoplayPeriod(), 88200);

    root->getHostInfo()->setTempo (60.0);
    control->tick (64);
    EXPECT_EQ (control->getAutoplayPeriod(), 176400);
    EXPECT_EQ (control->getAutoplayCounter(), 64) << "the count restarts";

    // A tiny host tempo cannot overflow the period.
    root->getHostInfo()->setTempo (1.0e-6);
    control->tick (64);
    EXPECT_EQ (control->getAutoplayPeriod(), PresetControl::maxAutoplayPeriod);

    autoplay->setIndex (0, ChangeCode::valueChanged);
    EXPECT_EQ (control->getAutoplayMode(), 0);

    destroyEngine();
    makeEngine (48000);
    param ("AutoTime")->setValue (10.0f, ChangeCode::valueChanged);
    EXPECT_EQ (control->getAutoplayMode(), 1);
    EXPECT_EQ (control->getAutoplayPeriod(), 480000);
    param ("AutoTime")->setValue (0.0f, ChangeCode::valueChanged);
    EXPECT_EQ (control->getAutoplayMode(), 0);
}

TEST_F (PresetControlTest, AutoplayOnlyRequestsOnTheAudioThread)
{
    makeShow();
    selectBankAndPreset (0, 2);
    param ("AutoTime")->setValue (0.01f, ChangeCode::valueChanged); // 441 samples

    LUMORA_EXPECT_NO_ALLOCATIONS (for (int i = 0; i < 7; ++i) control->tick (64));
    EXPECT_EQ (control->getPresetParam()->getIndex (false, false), 2) << "ticks change no parameter";
    EXPECT_EQ (nowText(), juce::String ("A3"));

    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));

    for (int i = 0; i < 7; ++i)
        control->tick (64);

    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A1")) << "wraps";
}

TEST_F (PresetControlTest, SelectionsFromAnotherThreadWaitForTheMessageThread)
{
    const lumora::test::ScopedMessageThread messageThread;
    makeShow();
    selectBankAndPreset (0, 0);

    std::thread host ([this] { control->getPresetParam()->setIndex (3, ChangeCode::valueChanged); });
    host.join();
    EXPECT_EQ (nowText(), juce::String ("A1"));
    EXPECT_TRUE (root->getQueuedPresets().empty());

    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));
    EXPECT_EQ (nowText(), juce::String ("A4"));
}

TEST_F (PresetControlTest, AButtonPressedAndReleasedOnAnotherThreadWithinOnePeriodStillCounts)
{
    const lumora::test::ScopedMessageThread messageThread;
    makeShow();
    selectBankAndPreset (0, 0);

    // Each button pressed and released on the host's thread before the timer runs once.
    struct Case
    {
        const char* button;
        const char* bank;
        const char* preset;
    };

    const Case cases[] = {
        {"Down", "Bank A", "A2"},
        {"Up", "Bank A", "A1"},
        {"BankDown", "Bank B", "B1"},
        {"BankUp", "Bank A", "A4"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        std::thread host (
            [this, &c]
            {
                param (c.button)->setValue (1.0f, ChangeCode::valueChanged);
                param (c.button)->setValue (0.0f, ChangeCode::valueChanged);
            });
        host.join();

        root->prepareBlock();

        // A bank button chooses the bank; the next step applies its first or last preset.
        if (juce::String (c.button).startsWith ("Bank"))
        {
            const bool down = juce::String (c.button) == "BankDown";
            param (down ? "Down" : "Up")->setValue (1.0f, ChangeCode::valueChanged);
            param (down ? "Down" : "Up")->setValue (0.0f, ChangeCode::valueChanged);
            root->prepareBlock();
        }

        EXPECT_EQ (control->getBankParam()->getItemText (control->getBankParam()->getIndex (false, false)),
                   juce::String (c.bank));
        EXPECT_EQ (currentPresetName(), juce::String (c.preset));
    }

    // A release alone presses nothing.
    std::thread host ([this] { param ("Down")->setValue (0.0f, ChangeCode::valueChanged); });
    host.join();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));
}

/*
    Threads: this test's thread is the message thread (it built the engine); an "audio" thread
    ticks the controller with a short auto-play period, and the message thread meanwhile runs the
    processor timer's work (root->prepareBlock()) and reads "Now". Texts and lists are written only
    on the message thread, so ThreadSanitizer builds report nothing here.
*/
TEST_F (PresetControlTest, AutoplayAgainstTheMessageThreadReadingNow)
{
    makeShow();
    selectBankAndPreset (0, 0);
    param ("AutoTime")->setValue (0.002f, ChangeCode::valueChanged); // 88 samples

    ASSERT_EQ (control->getAutoplayPeriod(), 88);
    constexpr int ticks = 20000;

    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            for (int i = 0; i < ticks; ++i)
            {
                control->tick (64);

                if (i % 64 == 0)
                    std::this_thread::yield();
            }

            done.store (true);
        });

    juce::StringArray seen;

    while (!done.load())
    {
        root->prepareBlock();
        seen.addIfNotAlreadyThere (nowText());
    }

    audio.join();
    root->prepareBlock();

    for (const auto& name : seen)
        EXPECT_TRUE (name.startsWith ("A")) << name;

    // Every step counted on the audio thread was carried out once, however the passes fell.
    const int steps = ticks * 64 / 88;
    EXPECT_EQ (nowText(), juce::String ("A") + juce::String (1 + steps % 4));
    EXPECT_EQ (nowText(), currentPresetName());
}
} // namespace
