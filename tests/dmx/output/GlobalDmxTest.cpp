/*
 * Exercises the global fade module inside a real root that also holds one DMX universe. A changed
 * parameter goes out in two steps: plain numbers such as the grand master and the fade times land
 * at once in process-wide atomics, while selected channels, the current preset and its bank file
 * follow on the message thread. The setters work the other way round: they show the selection's
 * common value in the parameter and pass nothing on to the channels. Because the atomics outlive a
 * single test, the fixture sets them to known values, and it registers the module types before it
 * builds any module.
 */
#include "dmx/output/GlobalDmx.h"

#include "ScopedMessageThread.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "platform/Locks.h"

#include "../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using lumora::test::RecordingObserver;

// Adapts a module's constructor to the creator signature the factory takes: the four constructor
// arguments are picked out of the argument bundle, and the result is returned through the base
// class pointer.
template <typename Module> std::unique_ptr<ADspModule> create (const ModuleCreateArgs& args)
{
    return std::make_unique<Module> (args.typeId(), args.displayName(), args.rate(), args.parent);
}

bool registerModulesOnce()
{
    // The lambda runs on the first call only and its result is kept, so every test after the first
    // just reads the flag. If the first replacement fails, && skips the second, and SetUp stops on
    // the false result.
    static const bool registered = []
    {
        auto& factory = DspModuleFactory::getInstance();
        return factory.replaceCreator (DmxUniverse::typeId, create<DmxUniverse>) &&
               factory.replaceCreator (GlobalDmx::typeId, create<GlobalDmx>);
    }();

    return registered;
}

/** The value of the preset's first "Crossfade"; -1 without one. */
float crossfadeOf (const CmPreset& preset)
{
    for (auto& param : preset.getParams())
        if (param.name == "Crossfade")
            return param.value;

    // No real fade can be mistaken for this value, since the range of "Fade Down" starts at 0.
    return -1.0f;
}

/** The channels the tests select (0-based), and one they never select. */
const std::vector<int> selectedChannels{3, 700, 8191};
// Channel 4 sits right next to selected channel 3, so a write that is off by one shows up. With
// 512 channels to a universe, the selected ones fall into three universes: 3 is slot 3 of universe
// 0, 700 is slot 188 of universe 1, and 8191 is slot 511 of universe 15 (15 * 512 + 511).
constexpr int unselectedChannel = 4;

/** The root of an algorithm holding a DMX universe and the global fade module, in a fresh show folder. */
class GlobalDmxTest : public lumora::test::TempFolderTest
{
protected:
    // The order matters: the creators must be in the factory before the root is asked for modules
    // by type id, and the handler reference is taken before the modules are added.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE (registerModulesOnce());
        DmxHandler::addReference();
        DmxHandler::getInstance();

        // The root keeps the modules, and these are only borrowed pointers. The casts give null if
        // the factory returned nothing or another type, which the assertions below turn into a
        // failed set-up instead of a crash in the test body.
        universe = dynamic_cast<DmxUniverse*> (root.addModule (DmxUniverse::typeId, {}));
        global = dynamic_cast<GlobalDmx*> (root.addModule (GlobalDmx::typeId, {}));
        ASSERT_NE (universe, nullptr);
        ASSERT_NE (global, nullptr);

        // These are statics that an earlier test may have changed, so each test starts from no
        // override, no fade time and full output.
        DmxUniverse::fadeOverride = false;
        DmxUniverse::fadeTime = 0.0f;
        DmxHandler::grandMaster() = 1.0f;
    }

    void TearDown() override
    {
        // Has to come before the modules are deleted, while the pointer still refers to a living
        // universe.
        DmxUniverse::clearLastConstructed (universe);
        root.deleteAllModules();
        DmxUniverse::fadeOverride = false;
        DmxHandler::grandMaster() = 1.0f;
        // Pairs with addReference() in SetUp and comes last, once the modules are gone.
        DmxHandler::release();
    }

    // Only adds to the selection; channels selected by an earlier call in the same test stay
    // selected.
    void select (const std::vector<int>& channels)
    {
        for (int channel : channels)
            universe->getChannelParam (channel)->setSelected (true);
    }

    // Relies on the enum values matching the order of the module's parameter list, which the first
    // test checks position by position.
    ADspParam* param (GlobalDmx::ParamIndex index) const { return global->getParam (index); }

    // Gives null for a continuous parameter. The group test uses that to tell the two kinds apart.
    EnumParam* choice (GlobalDmx::ParamIndex index) const { return dynamic_cast<EnumParam*> (param (index)); }

    /** Gives the root a current preset with stored fade times, in a bank of the show folder. */
    CmPreset* makeCurrentPreset()
    {
        // Writes a show with one bank and one preset to disk, loads it, and makes that preset
        // current. The checks here are EXPECT and not ASSERT because a fatal googletest assertion
        // can only be used in a function returning void.
        const auto show = folders.root().getChildFile ("Show");
        const auto bankFolder = show.getChildFile ("Songs");
        EXPECT_TRUE (bankFolder.createDirectory().wasOk());
        EXPECT_TRUE (bankFolder.getChildFile ("A.prt").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<FenwoldPreset product=\"Lumora\" major=\"2\" minor=\"3\" patch=\"2\" name=\"A\" algoname=\"Lumora\">"
            "<Params><Param nm=\"Crossfade\" v=\"0.5\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params></FenwoldPreset>\n"));
        root.loadBanksAndPresets (show.getFullPathName());

        // Null tells the caller that the show did not load; the callers assert on it before they
        // go on.
        if (root.getBanks().empty() || root.getBanks()[0]->getPresets().empty())
            return nullptr;

        auto* preset = root.getBanks()[0]->getPresets()[0];
        // The file above stores only a "Crossfade" of 0.5, so the entry that "Fade Up" is to
        // update is added by hand. Its 2.0 differs from the 3.0 a test sets later, so the update
        // is visible.
        preset->addParam ("Fade In", 2.0f, 0, 0, 0);
        root.applyPreset (preset);

        // Loading the show wrote the bank files; from here on only the module writes one.
        EXPECT_TRUE (bankFile().deleteFile());
        return root.getCurrentPreset();
    }

    juce::File bankFile() const { return folders.root().getChildFile ("Show/Songs/bank.xml"); }

    /** The crossfade the bank file records for the preset, -1 without one. */
    double bankFileCrossfade() const
    {
        // Every step may come back null: no file, no "Order", no "Preset". Each of these, and a
        // missing attribute, ends in -1. Only the first "Preset" is read, which is enough for a
        // show with a single one.
        if (auto xml = juce::XmlDocument::parse (bankFile()))
            if (auto* order = xml->getChildByName ("Order"))
                if (auto* entry = order->getChildByName ("Preset"))
                    return entry->getDoubleAttribute ("crossfade", -1.0);

        return -1.0;
    }

    // Built together with the fixture object, before SetUp runs, which is why the modules are
    // added in SetUp and not here.
    CompoundModule root{CompoundModule::typeId, "Lumora", 44100, nullptr, false};
    DmxUniverse* universe = nullptr;
    GlobalDmx* global = nullptr;
};

//==============================================================================
TEST_F (GlobalDmxTest, HasItsSeventeenParametersInOrder)
{
    struct Expected
    {
        const char* name;
        float minimum, maximum, defaultValue;
        // 0 marks a continuous parameter, any other number is the item count of a choice. A choice
        // keeps the range 0 to 1 however many items it has.
        int numChoices;
    };

    const Expected expected[] = {
        {"Grand Master", 0.0f, 1.0f, 1.0f, 0},   {"Fade Up", 0.0f, 30.0f, 1.0f, 0},
        {"Fade Down", 0.0f, 3600.0f, 1.0f, 0},   {"ModType", 0.0f, 1.0f, 0.0f, 6},
        {"ModAmount", 0.0f, 1.0f, 0.5f, 0},      {"ModPhase", 0.0f, 1.0f, 0.0f, 0},
        {"ModSpeed", 0.0f, 1.0f, 0.0f, 21},      {"ModShape", 0.0f, 1.0f, 0.5f, 0},
        {"StlFreq", 0.0f, 1.0f, 0.0f, 4},        {"StlGain", 0.0f, 5.0f, 0.0f, 0},
        {"StlAttack", 0.0f, 10.0f, 0.0f, 0},     {"StlRelease", 0.0f, 250.0f, 0.0f, 0},
        {"StlDir", 0.0f, 1.0f, 0.0f, 2},         {"Invert", 0.0f, 1.0f, 0.0f, 2},
        {"Autoplay Bank", 0.0f, 1.0f, 0.0f, 11}, {"ModTime", 0.0f, 3600.0f, 0.0f, 0},
        {"Enabled", 0.0f, 1.0f, 0.0f, 2},
    };

    const auto& params = global->getParams();
    // Fatal on purpose: the loop below indexes the table by parameter number and would run past
    // its end if the module had more parameters.
    ASSERT_EQ (params.size(), std::size (expected));
    EXPECT_EQ (global->getTypeId(), 11002);
    EXPECT_FALSE (global->needsTick());

    for (size_t i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i]->getName(), expected[i].name);
        // Ties the enum to the list order; param() and choice() in the other tests depend on it.
        EXPECT_EQ (params[i], param ((GlobalDmx::ParamIndex) i));
        EXPECT_FLOAT_EQ (params[i]->getMin(), expected[i].minimum);
        EXPECT_FLOAT_EQ (params[i]->getMax(), expected[i].maximum);
        EXPECT_FLOAT_EQ (params[i]->getValue(), expected[i].defaultValue);
        EXPECT_FALSE (params[i]->isExposed());

        auto* enumParam = dynamic_cast<EnumParam*> (params[i]);
        EXPECT_EQ (enumParam != nullptr ? enumParam->getNumItems() : 0, expected[i].numChoices);
        // Continuous parameters are smoothed and choices are not.
        EXPECT_EQ (params[i]->isSmoothed(), enumParam == nullptr);
    }

    // The hard limits are far wider than the 0 to 1 range checked in the table.
    EXPECT_FLOAT_EQ (param (GlobalDmx::modPhaseIndex)->getHardMin(), -1000.0f);
    EXPECT_FLOAT_EQ (param (GlobalDmx::modPhaseIndex)->getHardMax(), 1000.0f);
    EXPECT_EQ (choice (GlobalDmx::modTypeIndex)->getItems().joinIntoString (","),
               "Off,Sine,Square,Triangle,Saw Up,Saw Dn");
    // The first and the last item pin both ends of the list: index 20 is the last of 21 speeds,
    // and index 10 below the last of 11 bank lengths.
    EXPECT_EQ (choice (GlobalDmx::modSpeedIndex)->getItemText (0), "1/16 bar");
    EXPECT_EQ (choice (GlobalDmx::modSpeedIndex)->getItemText (20), "128 bars");
    EXPECT_EQ (choice (GlobalDmx::autoplayBankIndex)->getItemText (0), "OFF");
    EXPECT_EQ (choice (GlobalDmx::autoplayBankIndex)->getItemText (10), "128 bars");
    EXPECT_EQ (choice (GlobalDmx::stlFreqIndex)->getItems().joinIntoString (","), "Sub,Lo,Mid,Hi");
    EXPECT_EQ (choice (GlobalDmx::stlDirIndex)->getItems().joinIntoString (","), "Up,Down");
    EXPECT_EQ (choice (GlobalDmx::enabledIndex)->getItems().joinIntoString (","), "Off,On");
}

//==============================================================================
TEST_F (GlobalDmxTest, GrandMasterGoesOutEvenWhileASetterRuns)
{
    param (GlobalDmx::grandMasterIndex)->setValue (0.5f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (DmxHandler::grandMaster().load(), 0.5f);

    // Moved by another control while a setter changes "ModType".
    struct MoveMaster : Observer
    {
        ADspParam* master;
        void update (Observable*, int code) override
        {
            // Reacts only to a changed value, not to the code sent when a parameter is engaged or
            // released.
            if (code == ChangeCode::valueChanged)
                master->setValue (0.25f, ChangeCode::valueChanged);
        }
    } mover;
    mover.master = param (GlobalDmx::grandMasterIndex);
    param (GlobalDmx::modTypeIndex)->addObserver (&mover);

    // Index 2 differs from the default 0, so the observer is called from inside this setter and
    // moves the master while the setter is still running. If the module ignored every change
    // during a setter, the output would stay at 0.5 instead of following to 0.25.
    global->setModType (2);
    // The observer is a local object, so it has to be detached before it goes out of scope.
    param (GlobalDmx::modTypeIndex)->removeObserver (&mover);

    EXPECT_FLOAT_EQ (DmxHandler::grandMaster().load(), 0.25f);
}

//==============================================================================
struct SetterCase
{
    const char* name;
    GlobalDmx::ParamIndex index;
    // Takes a float for every setter so that one table can hold them all; the lambdas for choices
    // cast it back to an index, and -1.0f becomes -1.
    std::function<void (GlobalDmx&, float)> set;
    float value;         // what the setter is given
    float expectedValue; // the parameter's value afterwards
};

/** Every setter, given a common value of the selection. */
std::vector<SetterCase> setterCases()
{
    // A choice with more than two items stores the middle of its item's slot, (index + 0.5) /
    // count: type 3 of 6 gives 3.5 / 6, about 0.583, and band 2 of 4 gives 0.625. The two-item
    // choices store item 1 as 1.0. Continuous setters store what they are given.
    return {
        {"setModType", GlobalDmx::modTypeIndex, [] (GlobalDmx& g, float v) { g.setModType ((int) v); }, 3.0f,
         3.5f / 6.0f},
        {"setModAmount", GlobalDmx::modAmountIndex, [] (GlobalDmx& g, float v) { g.setModAmount (v); }, 0.8f, 0.8f},
        {"setModPhase", GlobalDmx::modPhaseIndex, [] (GlobalDmx& g, float v) { g.setModPhase (v); }, 0.25f, 0.25f},
        {"setModSpeed", GlobalDmx::modSpeedIndex, [] (GlobalDmx& g, float v) { g.setModSpeed ((int) v); }, 9.0f,
         9.5f / 21.0f},
        {"setModShape", GlobalDmx::modShapeIndex, [] (GlobalDmx& g, float v) { g.setModShape (v); }, 0.1f, 0.1f},
        {"setStlFreq", GlobalDmx::stlFreqIndex, [] (GlobalDmx& g, float v) { g.setStlFreq ((int) v); }, 2.0f,
         2.5f / 4.0f},
        {"setStlGain", GlobalDmx::stlGainIndex, [] (GlobalDmx& g, float v) { g.setStlGain (v); }, 3.5f, 3.5f},
        {"setStlAttack", GlobalDmx::stlAttackIndex, [] (GlobalDmx& g, float v) { g.setStlAttack (v); }, 4.0f, 4.0f},
        {"setStlRelease", GlobalDmx::stlReleaseIndex, [] (GlobalDmx& g, float v) { g.setStlRelease (v); }, 120.0f,
         120.0f},
        {"setStlDir", GlobalDmx::stlDirIndex, [] (GlobalDmx& g, float v) { g.setStlDir ((int) v); }, 1.0f, 1.0f},
        {"setInvert", GlobalDmx::invertIndex, [] (GlobalDmx& g, float v) { g.setInvert ((int) v); }, 1.0f, 1.0f},
        {"setEnabled", GlobalDmx::enabledIndex, [] (GlobalDmx& g, float v) { g.setEnabled ((int) v); }, 1.0f, 1.0f},
    };
}

/** The universe's settings of a channel, to see that the setters pass nothing on. */
std::vector<float> settingsOf (const DmxUniverse& u, int c)
{
    // Whole-number settings are cast to float so that a channel's state fits in one vector and two
    // snapshots can be compared with ==.
    return {(float) u.getOscType (c),
            u.getOscAmount (c),
            u.getOscChase (c),
            u.getOscTime (c),
            (float) u.getOscSpeed (c),
            u.getOscShape (c),
            u.getStAttack (c),
            u.getStRelease (c),
            u.getStLevel (c),
            (float) u.getStDirection (c),
            (float) u.getStBand (c),
            (float) u.getInvert (c),
            (float) u.getChannelEnabled (c)};
}

TEST_F (GlobalDmxTest, SettersShowTheSelectionAndReleaseWithCodeThirteen)
{
    // With channels selected, a setter that wrongly passed its value on would change the snapshot
    // taken on the next line.
    select (selectedChannels);
    const auto before = settingsOf (*universe, selectedChannels[0]);

    for (auto& test : setterCases())
    {
        SCOPED_TRACE (test.name);
        auto* target = param (test.index);
        const float initial = target->getValue();
        RecordingObserver seen;
        target->addObserver (&seen);

        // No common value: released once, the value kept.
        test.set (*global, -1.0f);
        test.set (*global, -1.0f);
        EXPECT_FALSE (target->isActive());
        EXPECT_FLOAT_EQ (target->getValue(), initial);
        // One code for two calls: the parameter starts out active, the first -1 releases it, and
        // the second finds it released already.
        EXPECT_EQ (seen.codes(), (std::vector<int>{13}));

        // A common value: engaged (13), then set (2); once engaged, only the value changes.
        test.set (*global, test.value);
        EXPECT_TRUE (target->isActive());
        // The given values all differ from the defaults, so the first engaged call is a real
        // change and sends the value code.
        EXPECT_NEAR (target->getValue(), test.expectedValue, 1.0e-6f);
        EXPECT_EQ (seen.codes(), (std::vector<int>{13, 13, 2}));

        test.set (*global, test.value);
        EXPECT_EQ (seen.codes(), (std::vector<int>{13, 13, 2}));

        target->removeObserver (&seen);
    }

    // The channels never heard of it.
    EXPECT_EQ (settingsOf (*universe, selectedChannels[0]), before);
    // Releasing the module's parameters must not switch off the channel's own parameter.
    EXPECT_EQ (universe->getChannelParam (selectedChannels[0])->isActive(), true);
}

//==============================================================================
struct GroupCase
{
    const char* name;
    GlobalDmx::ParamIndex index;
    float value; // a value for a continuous parameter, an index for a choice
    // Reads the setting back from the universe, so the check covers what arrived in the channel
    // and not what the parameter shows.
    std::function<float (const DmxUniverse&, int)> read;
};

TEST_F (GlobalDmxTest, GroupSettingsReachExactlyTheSelectedChannels)
{
    // "ModPhase" is not in this table because it gives each selected channel a different value; it
    // has its own test below.
    const GroupCase cases[] = {
        {"ModType", GlobalDmx::modTypeIndex, 2, [] (const DmxUniverse& u, int c) { return (float) u.getOscType (c); }},
        {"ModAmount", GlobalDmx::modAmountIndex, 0.8f, [] (const DmxUniverse& u, int c) { return u.getOscAmount (c); }},
        {"ModSpeed", GlobalDmx::modSpeedIndex, 3,
         [] (const DmxUniverse& u, int c) { return (float) u.getOscSpeed (c); }},
        {"ModShape", GlobalDmx::modShapeIndex, 0.2f, [] (const DmxUniverse& u, int c) { return u.getOscShape (c); }},
        {"ModTime", GlobalDmx::modTimeIndex, 2.0f, [] (const DmxUniverse& u, int c) { return u.getOscTime (c); }},
        {"StlFreq", GlobalDmx::stlFreqIndex, 2, [] (const DmxUniverse& u, int c) { return (float) u.getStBand (c); }},
        {"StlGain", GlobalDmx::stlGainIndex, 3.5f, [] (const DmxUniverse& u, int c) { return u.getStLevel (c); }},
        {"StlAttack", GlobalDmx::stlAttackIndex, 4.0f, [] (const DmxUniverse& u, int c) { return u.getStAttack (c); }},
        {"StlRelease", GlobalDmx::stlReleaseIndex, 120.0f,
         [] (const DmxUniverse& u, int c) { return u.getStRelease (c); }},
        {"StlDir", GlobalDmx::stlDirIndex, 1,
         [] (const DmxUniverse& u, int c) { return (float) u.getStDirection (c); }},
        {"Invert", GlobalDmx::invertIndex, 1, [] (const DmxUniverse& u, int c) { return (float) u.getInvert (c); }},
    };

    select (selectedChannels);

    for (auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        // Read before the change, so the check does not depend on what the default of this setting
        // is.
        const float untouched = test.read (*universe, unselectedChannel);

        // A choice is set by item number, since its plain value runs from 0 to 1; the table holds
        // the number the channel should then report.
        if (auto* enumParam = choice (test.index))
            enumParam->setIndex ((int) test.value, ChangeCode::valueChanged);
        else
            param (test.index)->setValue (test.value, ChangeCode::valueChanged);

        for (int channel : selectedChannels)
            EXPECT_FLOAT_EQ (test.read (*universe, channel), test.value) << "channel " << channel;

        EXPECT_FLOAT_EQ (test.read (*universe, unselectedChannel), untouched);
    }

    // Invert also reaches the output's invert table, for the selected channels only.
    const juce::ScopedLock lock (platform::channelTableLock());
    // The last case of the loop, "Invert" at 1, left this state. The table is shared by the whole
    // process, hence the lock while it is read.
    EXPECT_EQ (DmxHandler::table().invertTable[(size_t) selectedChannels[1]], 1);
    EXPECT_EQ (DmxHandler::table().invertTable[(size_t) unselectedChannel], 0);
}

TEST_F (GlobalDmxTest, NothingReachesTheChannelsWithoutASelection)
{
    // Each test builds a new universe and this one never calls select(). The values below differ
    // from the defaults, so the module really is notified and has to decide by itself to leave the
    // channels alone.
    const auto before = settingsOf (*universe, selectedChannels[0]);

    choice (GlobalDmx::modTypeIndex)->setIndex (3, ChangeCode::valueChanged);
    param (GlobalDmx::stlGainIndex)->setValue (2.0f, ChangeCode::valueChanged);
    choice (GlobalDmx::autoplayBankIndex)->setIndex (4, ChangeCode::valueChanged);

    EXPECT_EQ (settingsOf (*universe, selectedChannels[0]), before);
    EXPECT_EQ (universe->getOscType (unselectedChannel), 0);
}

TEST_F (GlobalDmxTest, EnabledSwitchesTheSelectedChannelsAndTheirActiveFlags)
{
    select (selectedChannels);
    auto* channelParam = universe->getChannelParam (selectedChannels[0]);
    RecordingObserver seen;
    channelParam->addObserver (&seen);

    // The parameter does change here, from its default 0 to 1, but the channels are enabled from
    // the start. The observer therefore sees nothing until the next line switches them off, and
    // only one code is expected.
    choice (GlobalDmx::enabledIndex)->setIndex (1, ChangeCode::valueChanged); // already enabled: no change
    choice (GlobalDmx::enabledIndex)->setIndex (0, ChangeCode::valueChanged);

    EXPECT_EQ (universe->getChannelEnabled (selectedChannels[0]), 0);
    EXPECT_FALSE (channelParam->isActive());
    EXPECT_EQ (seen.codes(), (std::vector<int>{13}));
    EXPECT_EQ (universe->getChannelEnabled (unselectedChannel), 1);
    EXPECT_TRUE (universe->getChannelParam (unselectedChannel)->isActive());

    // Switching back on sends a second code 13: the same code reports both directions, so
    // isActive() has to tell which one it was.
    choice (GlobalDmx::enabledIndex)->setIndex (1, ChangeCode::valueChanged);
    EXPECT_TRUE (channelParam->isActive());
    EXPECT_EQ (seen.codes(), (std::vector<int>{13, 13}));
    channelParam->removeObserver (&seen);
}

TEST_F (GlobalDmxTest, ModPhaseSpreadsTheSelectedRunningOscillators)
{
    const std::vector<int> channels{10, 11, 12, 13};
    select (channels);
    // The oscillators are started first, as type 0 is "Off" and the spread is tested on running
    // ones.
    choice (GlobalDmx::modTypeIndex)->setIndex (1, ChangeCode::valueChanged);

    param (GlobalDmx::modPhaseIndex)->setValue (0.5f, ChangeCode::valueChanged);

    // The phase is divided by the number of selected channels and multiplied by the position
    // within the selection: 0.5 / 4 = 0.125 per step, giving 0, 0.125, 0.25 and 0.375. The full
    // 0.5 is never reached, and the channel number itself plays no part, as channel 10 starts at
    // 0.
    EXPECT_FLOAT_EQ (universe->getOscChase (10), 0.0f);
    EXPECT_FLOAT_EQ (universe->getOscChase (11), 0.125f);
    EXPECT_FLOAT_EQ (universe->getOscChase (12), 0.25f);
    EXPECT_FLOAT_EQ (universe->getOscChase (13), 0.375f);
    // Channel 14 follows directly after the selection and must not continue the ramp.
    EXPECT_FLOAT_EQ (universe->getOscChase (14), 0.0f);
}

TEST_F (GlobalDmxTest, ModTimeSetsTheCycleOfRunningOscillatorsAndZeroStopsThem)
{
    select ({20});
    choice (GlobalDmx::modTypeIndex)->setIndex (1, ChangeCode::valueChanged);

    param (GlobalDmx::modTimeIndex)->setValue (2.0f, ChangeCode::valueChanged);
    // A reference to the oscillator and not a copy, so the checks after the second change read the
    // updated state.
    const auto& osc = *universe->getOscPair (20).current;
    // The expected frequency is scaled by the oscillator's own sample rate. At 44100 it would be
    // 44100 / (44100 * 2) = 0.5, one cycle in two seconds; at a lower rate it shrinks in
    // proportion.
    EXPECT_NEAR (osc.getFrequency(), osc.getSampleRate() / (44100.0f * 2.0f), 1.0e-9f);

    // A cycle time of 0 has no frequency: the oscillator stands still rather than racing.
    param (GlobalDmx::modTimeIndex)->setValue (0.0f, ChangeCode::valueChanged);

    // Compared exactly, because 0 is a special case and not the result of a division: dividing by
    // a cycle time of 0 would give infinity. The length in samples must stay finite too, although
    // the frequency is 0.
    EXPECT_EQ (osc.getFrequency(), 0.0f);
    EXPECT_EQ (osc.getIncrement(), 0.0f);
    EXPECT_TRUE (std::isfinite (osc.getSamplesPerCycle()));
}

//==============================================================================
TEST_F (GlobalDmxTest, FadeUpWithoutAPresetWritesNoFile)
{
    // No show is loaded here, so there is no preset to store the time in, yet the running fade-in
    // time must still be set.
    param (GlobalDmx::fadeUpIndex)->setValue (4.5f, ChangeCode::valueChanged);

    EXPECT_FLOAT_EQ (GlobalDmx::fadeInTime().load(), 4.5f);
    EXPECT_EQ (root.getCurrentPreset(), nullptr);
    // Searches all subfolders, so a bank file written to an unexpected place is found as well.
    EXPECT_TRUE (folders.root().findChildFiles (juce::File::findFiles, true, "bank.xml").isEmpty());
}

TEST_F (GlobalDmxTest, FadeTimesFollowIntoTheCurrentPresetAndItsBankFile)
{
    auto* preset = makeCurrentPreset();
    ASSERT_NE (preset, nullptr);
    // Makes the later check meaningful: if the file exists after "Fade Up" changes, that change
    // wrote it.
    ASSERT_FALSE (bankFile().exists());

    param (GlobalDmx::fadeUpIndex)->setValue (3.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (GlobalDmx::fadeInTime().load(), 3.0f);
    EXPECT_FLOAT_EQ (preset->findParam ("Fade In")->value, 3.0f);
    EXPECT_TRUE (bankFile().exists());

    // The crossfade is stored in the preset and repeated in the bank file, so both are checked,
    // along with the time the universe fades with.
    param (GlobalDmx::fadeDownIndex)->setValue (7.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 7.0f);
    EXPECT_FLOAT_EQ (crossfadeOf (*preset), 7.0f);
    EXPECT_DOUBLE_EQ (bankFileCrossfade(), 7.0);
}

TEST_F (GlobalDmxTest, TheFadeOverrideWinsOverFadeDown)
{
    auto* preset = makeCurrentPreset();
    ASSERT_NE (preset, nullptr);
    DmxUniverse::fadeOverride = true;
    // Differs from both the 9.0 set below and the 0 from SetUp, so the result shows which source
    // won. The preset still stores 9.0; the override replaces only the time in use.
    DmxUniverse::overrideFadeTime = 0.25f;

    param (GlobalDmx::fadeDownIndex)->setValue (9.0f, ChangeCode::valueChanged);

    EXPECT_FLOAT_EQ (crossfadeOf (*preset), 9.0f);
    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 0.25f);
}

//==============================================================================
// A change made on another thread (the audio thread, for MIDI) sets the times at once without
// touching the heap, and leaves files, presets and channels to the message thread.
TEST_F (GlobalDmxTest, ChangesFromAnotherThreadWaitForTheMessageThread)
{
    const lumora::test::ScopedMessageThread messageThread;
    auto* preset = makeCurrentPreset();
    ASSERT_NE (preset, nullptr);
    select (selectedChannels);
    // Kept to show that the channels have not moved before prepareBlock() runs, and that the
    // unselected one does not move after it.
    const float levelBefore = universe->getStLevel (selectedChannels[0]);

    std::thread audio (
        [this]
        {
            // Only the three parameter changes are inside the allocation check; creating the
            // thread itself happens outside it.
            LUMORA_EXPECT_NO_ALLOCATIONS (
                param (GlobalDmx::fadeDownIndex)->setValue (6.0f, ChangeCode::valueChanged);
                param (GlobalDmx::stlGainIndex)->setValue (2.5f, ChangeCode::valueChanged);
                param (GlobalDmx::grandMasterIndex)->setValue (0.75f, ChangeCode::valueChanged));
        });
    // Joining first means that everything the other thread wrote is visible to the checks below
    // and nothing runs beside them.
    audio.join();

    EXPECT_FLOAT_EQ (DmxUniverse::fadeTime.load(), 6.0f);
    EXPECT_FLOAT_EQ (DmxHandler::grandMaster().load(), 0.75f);
    // makeCurrentPreset() deleted the bank file, so its absence shows that the other thread caused
    // no write; the preset likewise still holds its old crossfade.
    EXPECT_FALSE (bankFile().exists());
    EXPECT_NE (crossfadeOf (*preset), 6.0f);
    EXPECT_FLOAT_EQ (universe->getStLevel (selectedChannels[0]), levelBefore);

    // Carries out the work left waiting by the other thread. It is called directly from the test's
    // own thread, so the results can be checked straight away.
    global->prepareBlock();

    EXPECT_FLOAT_EQ (crossfadeOf (*preset), 6.0f);
    EXPECT_DOUBLE_EQ (bankFileCrossfade(), 6.0);

    for (int channel : selectedChannels)
        EXPECT_FLOAT_EQ (universe->getStLevel (channel), 2.5f);

    // The delayed change must respect the selection just as an immediate one does.
    EXPECT_FLOAT_EQ (universe->getStLevel (unselectedChannel), levelBefore);
}
} // namespace
