/*
 * Applies presets to a compound of four modules and checks what happens to values, MIDI
 * assignments, module states, selection and the request queue. The fixture first moves the
 * parameters away from their reset state, so that a parameter that was set, reset or left alone
 * can be told apart afterwards. The later tests use requestPreset: with false it queues the preset
 * until root.prepareBlock(), with true it applies it at once. The end of an apply is seen through
 * the code presetApplied, which CodeRecorder stores and AppliedOrder turns into a list of names.
 */
#include "PresetTestModules.h"

#include "engine/core/Observer.h"
#include "engine/presets/CmPreset.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace lumora::test;

/** Records the codes one object announces, and can act on them. */
struct CodeRecorder : public Observer
{
    void update (Observable*, int code) override
    {
        // The code is stored before the callback runs, so codes announced from inside the callback
        // come after the one that caused them.
        codes.push_back (code);

        if (onCode)
            onCode (code);
    }

    std::vector<int> codes;
    // Empty unless a test sets it; without it the recorder only collects codes.
    std::function<void (int)> onCode;
};

/**
    Two synth modules (so every synth name is there twice), the special names and a preset
    controller, all published, every value non-zero before a preset is applied.
*/
struct PresetApplyTest : public ::testing::Test, public PresetCompound
{
    PresetApplyTest()
    {
        // The order of the two synths matters: a stored parameter goes to the first one that has
        // its name, and the tests expect that to be this module.
        first = add<PresetSynthModule> (PresetIds::synth);
        second = add<PresetSynthModule> (PresetIds::synth);
        show = add<PresetShowModule> (PresetIds::show);
        control = add<FakePresetControl> (PresetIds::presetControl);

        for (auto* param : root.getParams())
        {
            // Half the maximum gives 150 for a range up to 300. Together with channel 9,
            // controller 99 and NRPN 999 it differs from the reset state, which is value 0,
            // channel 0, controller 255 and NRPN -1.
            param->setValue (param->getMax() / 2.0f, ChangeCode::valueChanged);
            param->assignMidiCc (9, 99);
            param->assignMidiNrpn (9, 999);
        }

        // Added after the setup above, so that the recorded codes start with the test itself.
        root.addObserver (&rootCodes);
    }

    // rootCodes is a member and is destroyed before the base that holds root, so root would be
    // left with a dangling observer without this.
    ~PresetApplyTest() override { root.removeObserver (&rootCodes); }

    /** A preset of the algorithm with a module state and the given stored parameters. */
    CmPreset* makePreset (const juce::String& name)
    {
        auto* preset = new CmPreset (name);
        preset->setAlgorithmName ("Lumora");
        // The preset's name doubles as the colour, so a test can tell from a module's colour which
        // preset its state came from.
        preset->setStateXml ("<FenwoldPreset><Synth colour=\"" + name + "\"/></FenwoldPreset>");
        // root takes the preset over from here; the tests use the returned pointer but do not
        // delete it.
        root.addPreset (preset);
        return preset;
    }

    ADspParam* showParam (const char* name) const { return show->findParam (name); }

    PresetSynthModule* first = nullptr;
    PresetSynthModule* second = nullptr;
    PresetShowModule* show = nullptr;
    FakePresetControl* control = nullptr;
    CodeRecorder rootCodes;
};

// One row of the table of results: a parameter and the value and MIDI assignment it must have
// after the apply.
struct Expected
{
    const char* label;
    ADspParam* param;
    float value;
    int channel, cc, nrpn;
};

//==============================================================================
TEST_F (PresetApplyTest, AppliedValuesFollowThePresetAndResetWhatItDoesNotName)
{
    auto* preset = makePreset ("Song");
    preset->addParam ("Gain", 4.0f, 2, 10, 100);    // sets the first synth's Gain only
    preset->addParam ("Tempo", 200.0f, 3, 11, 101); // inactive in the first synth
    preset->addParam ("Trim", 50.0f, 4, 12, 102);   // never taken from a preset
    preset->addParam ("AFB", 50.0f, 4, 12, 102);
    preset->addParam ("SilentTuner", 50.0f, 4, 12, 102);
    preset->addParam ("MasterTempo", 50.0f, 5, 13, 103); // never changed by a preset
    preset->addParam ("Preset", 7.0f, 6, 14, 104);       // stored, so it is set
    preset->addParam ("Step", 1.0f, 7, 15, 105);         // the controller's
    preset->addParam ("Nobody", 1.0f, 8, 16, 106);       // names no parameter
    preset->addStrParam ("Title", "world");              // every text parameter of the name

    // Must happen before the apply: an inactive parameter keeps its value, but its MIDI assignment
    // is still set or reset.
    first->tempo->setActive (false);
    first->zero->setActive (false);

    const float half = 150.0f; // the value of a 0..300 parameter before applying
    // Three outcomes are mixed here. An ordinary parameter takes its stored entry or is reset.
    // "Trim", "AFB" and "SilentTuner" are reset even though the preset stores 50 for them. The
    // master, bank and controller parameters keep both value and MIDI, stored or not. "Gain" shows
    // that one stored entry serves one parameter: the first synth gets 4 and the second is reset
    // to 0.
    const std::vector<Expected> table{
        {"stored", first->gain, 4.0f, 2, 10, 100},
        {"a second parameter of a stored name is reset", second->gain, 0.0f, 0, 255, -1},
        {"inactive: value kept, MIDI set", first->tempo, half, 3, 11, 101},
        {"missing: reset", second->tempo, 0.0f, 0, 255, -1},
        {"missing and inactive: value kept, MIDI reset", first->zero, 0.5f, 0, 255, -1},
        {"missing Crossfade: reset", first->crossfade, 0.0f, 0, 255, -1},
        {"stored Trim is ignored", showParam ("Trim"), 0.0f, 0, 255, -1},
        {"stored AFB is ignored", showParam ("AFB"), 0.0f, 0, 255, -1},
        {"stored SilentTuner is ignored", showParam ("SilentTuner"), 0.0f, 0, 255, -1},
        {"stored MasterTempo is kept", showParam ("MasterTempo"), 100.0f, 9, 99, 999},
        {"missing Grand Master is kept", showParam ("Grand Master"), 100.0f, 9, 99, 999},
        {"missing Master Speed is kept", showParam ("Master Speed"), 100.0f, 9, 99, 999},
        {"missing Autoplay Bank is kept", showParam ("Autoplay Bank"), 100.0f, 9, 99, 999},
        {"missing Bank is kept", showParam ("Bank"), 100.0f, 9, 99, 999},
        {"stored Preset is set", showParam ("Preset"), 7.0f, 6, 14, 104},
        {"the controller's stored parameter is kept", control->step, 5.0f, 9, 99, 999},
        {"the controller's missing parameter is kept", control->speed, 5.0f, 9, 99, 999},
    };

    root.applyPreset (preset);

    for (const auto& e : table)
    {
        SCOPED_TRACE (e.label);
        ASSERT_NE (e.param, nullptr);
        EXPECT_EQ (e.param->getValue(), e.value);
        EXPECT_EQ (e.param->getMidiChannel(), e.channel);
        EXPECT_EQ (e.param->getMidiCc(), e.cc);
        EXPECT_EQ (e.param->getNrpn(), e.nrpn);
    }

    // Text parameters differ from numeric ones: the single stored "Title" reaches both synths.
    EXPECT_EQ (first->title->getRawText(), "world");
    EXPECT_EQ (second->title->getRawText(), "world");

    // The module states came from the preset, read while the apply was running.
    EXPECT_EQ (first->colour, "Song");
    EXPECT_EQ (second->colour, "Song");
    EXPECT_TRUE (first->appliedWhileReading);
    EXPECT_FALSE (root.isApplyingPreset());

    // Code 9 closes the apply, once.
    EXPECT_EQ (std::count (rootCodes.codes.begin(), rootCodes.codes.end(), ChangeCode::presetApplied), 1);
    EXPECT_EQ (rootCodes.codes.back(), ChangeCode::presetApplied);
}

TEST_F (PresetApplyTest, WithoutPresetMidiTheAssignmentsStay)
{
    // This turns off the stored assignments and the MIDI reset alike, while values are still set
    // and reset. The loop covers a stored parameter, a second one of the same name and one the
    // preset does not name.
    root.setPresetMidi (false);
    auto* preset = makePreset ("Song");
    preset->addParam ("Gain", 4.0f, 2, 10, 100);
    root.applyPreset (preset);

    for (auto* param : {first->gain, second->gain, first->tempo})
    {
        EXPECT_EQ (param->getMidiChannel(), 9);
        EXPECT_EQ (param->getMidiCc(), 99);
        EXPECT_EQ (param->getNrpn(), 999);
    }

    EXPECT_EQ (first->gain->getValue(), 4.0f);
    EXPECT_EQ (second->gain->getValue(), 0.0f);
}

TEST_F (PresetApplyTest, ThePresetBecomesTheOnlySelectedOneAndChannelSelectionsAreCleared)
{
    auto* a = makePreset ("A");
    auto* b = makePreset ("B");
    // Selected by hand, so that applying A has something to clear.
    b->setSelected (true);

    CodeRecorder gainCodes;
    first->gain->addObserver (&gainCodes);
    first->gain->setSelected (true);

    root.applyPreset (a);
    // gainCodes is a local of this test while the parameter belongs to the fixture and lives
    // longer, so the observer has to be taken off before it goes out of scope.
    first->gain->removeObserver (&gainCodes);

    EXPECT_TRUE (a->isSelected());
    EXPECT_FALSE (b->isSelected());
    EXPECT_EQ (root.getCurrentPreset(), a);
    EXPECT_FALSE (first->gain->isSelected());
    ASSERT_FALSE (gainCodes.codes.empty());
    EXPECT_EQ (gainCodes.codes.front(), ChangeCode::selectionChanged);
}

TEST_F (PresetApplyTest, AStateThatIsNoXmlStillAppliesTheValues)
{
    for (const juce::String state : {"", "not xml at all"})
    {
        SCOPED_TRACE (state);
        auto* preset = makePreset ("Plain");
        preset->setStateXml (state);
        preset->addParam ("Gain", 3.0f, 1, 1, 1);
        // The fixture is shared by both rounds, so the count starts again for each state. It must
        // stay 0: without a parsed document the modules are not asked to read a state.
        first->stateReads = 0;

        root.applyPreset (preset);

        EXPECT_EQ (first->stateReads, 0);
        EXPECT_EQ (first->gain->getValue(), 3.0f);
        EXPECT_EQ (first->tempo->getValue(), 0.0f);
        EXPECT_EQ (rootCodes.codes.back(), ChangeCode::presetApplied);
    }
}

//==============================================================================
/** The names of the presets applied, in order. */
struct AppliedOrder
{
    explicit AppliedOrder (CompoundModule& compound) : root (compound)
    {
        // The callback holds this, so the object must stay where it was built; a copy would still
        // write to the original. When presetApplied arrives, root already reports the new preset
        // as current, which makes the name right.
        recorder.onCode = [this] (int code)
        {
            if (code == ChangeCode::presetApplied)
                names.add (root.getCurrentPreset()->getName());
        };
        root.addObserver (&recorder);
    }

    ~AppliedOrder() { root.removeObserver (&recorder); }

    CompoundModule& root;
    CodeRecorder recorder;
    juce::StringArray names;
};

TEST_F (PresetApplyTest, TheQueueKeepsEveryChangeButNoRepeatOfItsTail)
{
    auto* a = makePreset ("A");
    auto* b = makePreset ("B");
    AppliedOrder applied (root);

    root.requestPreset (a, false);
    root.requestPreset (a, false);
    root.requestPreset (b, false);
    root.requestPreset (a, false);
    root.requestPreset (a, false);
    // Only the last entry is compared: the second A is dropped, B is added, A is added again
    // because the tail is now B, and the fifth request is dropped. Five requests leave A, B, A.
    EXPECT_EQ (root.getQueuedPresets(), (std::vector<CmPreset*>{a, b, a}));
    EXPECT_TRUE (applied.names.isEmpty()); // queued, not applied

    root.prepareBlock();
    // One block empties the whole queue, in order, rather than applying one preset per block.
    EXPECT_EQ (applied.names, juce::StringArray ({"A", "B", "A"}));
    EXPECT_TRUE (root.getQueuedPresets().empty());
    EXPECT_EQ (root.getCurrentPreset(), a);

    // With the queue empty, the same preset queues again.
    root.requestPreset (a, false);
    EXPECT_EQ (root.getQueuedPresets(), (std::vector<CmPreset*>{a}));
}

TEST_F (PresetApplyTest, ADeletedPresetLeavesTheQueueAndIsNoLongerCurrent)
{
    auto* a = makePreset ("A");
    auto* b = makePreset ("B");
    auto* c = makePreset ("C");
    AppliedOrder applied (root);

    root.applyPreset (b);
    root.requestPreset (a, false);
    root.requestPreset (b, false);
    root.requestPreset (c, false);
    root.requestPreset (b, false);

    root.removePreset (b); // deletes it: it is in no bank
    // The queue held A, B, C, B. Both entries for B go, not just the first, and the rest keep
    // their order.
    EXPECT_EQ (root.getQueuedPresets(), (std::vector<CmPreset*>{a, c}));
    EXPECT_EQ (root.getCurrentPreset(), nullptr);

    // Drops the "B" recorded by the direct apply above, so that the list shows just what the queue
    // applies.
    applied.names.clear();
    root.prepareBlock();
    EXPECT_EQ (applied.names, juce::StringArray ({"A", "C"}));
}

TEST_F (PresetApplyTest, AnImmediateRequestAppliesAtOnceAndDropsNestedRequestsForItself)
{
    auto* a = makePreset ("A");
    auto* b = makePreset ("B");
    AppliedOrder applied (root);

    // Observers of the apply ask for the same preset again, at once and queued; both are dropped,
    // while a request for another preset is queued.
    rootCodes.onCode = [&] (int code)
    {
        // Limits the nested requests to the end of A's apply; applying another preset must not set
        // them off.
        if (code != ChangeCode::presetApplied || root.getCurrentPreset() != a)
            return;

        root.requestPreset (a, true);
        root.requestPreset (a, false);
        root.requestPreset (b, false);
    };

    root.requestPreset (a, true);
    // The callback refers to locals of this test, and the next request for A would trigger it
    // again, so it is removed first.
    rootCodes.onCode = nullptr;

    EXPECT_EQ (applied.names, juce::StringArray ("A"));
    EXPECT_EQ (root.getQueuedPresets(), (std::vector<CmPreset*>{b}));

    // Once the request is over, the same preset may be requested again.
    root.requestPreset (a, true);
    EXPECT_EQ (applied.names, juce::StringArray ({"A", "A"}));

    // A null preset is ignored on both routes: the count below stays at the two applies of A.
    root.requestPreset (nullptr, true);
    root.applyPreset (nullptr);
    EXPECT_EQ (applied.names.size(), 2);
}
} // namespace
