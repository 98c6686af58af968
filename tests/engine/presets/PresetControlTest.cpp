#include "AllocationCounter.h"
#include "CoreTestModules.h"
#include "ScopedMessageThread.h"
#include "TempFolders.h"

#include "engine/clock/GlobalClock.h"
#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using lumora::test::RecordingObserver;

/** A borrowed type id for a module holding the "MasterTempo" parameter that banks set. */
constexpr int tempoModuleId = 2;

class TempoModule : public ADspModule
{
public:
    TempoModule (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "Tempo", rate, parent)
    {
        addParam (tempo = new ADspParam (this, "MasterTempo", 0.0f, 300.0f, 100.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    ADspParam* tempo;
};

void registerTempoModule()
{
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        DspModuleFactory::getInstance().replaceCreator (
                            tempoModuleId,
                            [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                            { return std::make_unique<TempoModule> (a.typeId(), a.rate(), a.parent); });
                    });
}

/**
    A root compound with a tempo module and a preset controller, and a show folder of three banks
    "Bank A", "Bank B", "Bank C" (tempos 100, 110, 120) of four presets "<bank letter>1" .. "<letter>4"
    each, built in memory with their folders on disk.
*/
class PresetControlTest : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        registerTempoModule();
        GlobalClock::resetInstance();
        makeEngine (44100);
    }

    void TearDown() override { destroyEngine(); }

    void makeEngine (int sampleRate)
    {
        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Root", sampleRate, nullptr, false);
        tempo = dynamic_cast<TempoModule*> (root->addModule (tempoModuleId, {}))->tempo;
        control = dynamic_cast<PresetControl*> (root->addModule (11001, {}));
        ASSERT_NE (control, nullptr);
    }

    void destroyEngine()
    {
        root->deleteAllBanks();
        root.reset();
    }

    juce::File showFolder() const { return folders.root().getChildFile ("Show"); }

    void makeShow()
    {
        const char* letters[] = {"A", "B", "C"};

        for (int b = 0; b < 3; ++b)
        {
            const juce::String name = juce::String ("Bank ") + letters[b];
            const auto folder = showFolder().getChildFile (name);
            ASSERT_TRUE (folder.createDirectory());
            auto* bank = new CmPresetBank (name, folder.getFullPathName());
            bank->setTempo (100.0 + 10.0 * b);
            bank->setOrder (b);

            for (int p = 1; p <= 4; ++p)
            {
                auto* preset = new CmPreset (juce::String (letters[b]) + juce::String (p));
                preset->setBankName (name);
                bank->addPreset (preset);
                root->addPreset (preset);
            }

            root->getBanks().push_back (bank);
        }

        root->setPresetFileExtension ("prt");
        root->setShowFolder (showFolder().getFullPathName());
        control->paramClockTick (0);
    }

    /** Selects bank b through "Bank" and its preset p through "Preset", applying it. */
    void selectBankAndPreset (int b, int p)
    {
        control->getBankParam()->setIndex (b, ChangeCode::valueChanged);
        control->getPresetParam()->forceIndex (p);
        root->prepareBlock();
    }

    juce::String nowText() const { return control->getNowParam()->getRawText(); }
    juce::String message() const { return root->getMessageParam()->getRawText(); }
    juce::String currentPresetName() const
    {
        return root->getCurrentPreset() != nullptr ? root->getCurrentPreset()->getName() : juce::String ("-");
    }

    ADspParam* param (const char* name) const { return control->findParam (name); }
    StringParam* text (const char* name) const { return dynamic_cast<StringParam*> (param (name)); }

    void sendMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        control->handleMidi (status, data1, data2, 0, false);
    }

    std::unique_ptr<CompoundModule> root;
    ADspParam* tempo = nullptr;
    PresetControl* control = nullptr;
};

//==============================================================================
TEST_F (PresetControlTest, HasItsParametersInOrderAndIsBuiltForBothIds)
{
    const char* names[] = {"Bank",       "Preset",     "Desc",        "Up",           "Down",
                           "Now",        "BankNow",    "AutoPlay",    "AutoTimeSec",  "ShowPresetPage",
                           "BankUp",     "BankDown",   "NewPreset",   "DeletePreset", "EditPreset",
                           "NewBank",    "DeleteBank", "EditBank",    "SortMode",     "Autoplay Bank",
                           "OverwrtPst", "AutoTime",   "DeleteEnable"};

    ASSERT_EQ (control->getParams().size(), std::size (names));

    for (std::size_t i = 0; i < std::size (names); ++i)
        EXPECT_EQ (control->getParams()[i]->getName(), juce::String (names[i])) << i;

    EXPECT_EQ (control->getClassName(), juce::String ("PresetControl"));
    EXPECT_EQ (root->findPresetControl(), control);
    EXPECT_EQ (param ("AutoTimeSec")->getValue(), 0.0f);
    EXPECT_EQ (control->getAutoplayMode(), 1000);

    auto* autoplay = dynamic_cast<EnumParam*> (param ("Autoplay Bank"));
    ASSERT_NE (autoplay, nullptr);
    EXPECT_EQ (autoplay->getNumItems(), 12);
    EXPECT_EQ (autoplay->getItemText (4), juce::String ("1 bar"));
    EXPECT_EQ (autoplay->getItemText (11), juce::String ("128 bars"));

    auto* other = root->addModule (163, {});
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getTypeId(), 163);
    EXPECT_EQ (root->findPresetControl(), other);
    EXPECT_EQ (std::count (root->getMidiReceivers().begin(), root->getMidiReceivers().end(),
                           static_cast<MidiReceiver*> (control)),
               1);
}

TEST_F (PresetControlTest, ListsTheShowAndKeepsEntriesAtFixedSteps)
{
    makeShow();

    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank A", "Bank B", "Bank C"}));
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A2", "A3", "A4"}));

    control->getPresetParam()->setIndex (3, ChangeCode::silent);
    EXPECT_FLOAT_EQ (control->getPresetParam()->getValue(), 0.0325f);
    EXPECT_EQ (control->getPresetParam()->getIndex (false, false), 3);
}

TEST_F (PresetControlTest, SelectingABankListsItsPresetsAndSelectingAPresetAppliesIt)
{
    makeShow();
    selectBankAndPreset (1, 2);

    EXPECT_EQ (currentPresetName(), juce::String ("B3"));
    EXPECT_EQ (nowText(), juce::String ("B3"));
    EXPECT_EQ (control->getBankNowParam()->getRawText(), juce::String ("Bank B"));
    EXPECT_EQ (text ("EditBank")->getRawText(), juce::String ("Bank B"));
    EXPECT_EQ (root->getCurrentBank(), root->getBanks()[1]);
    EXPECT_TRUE (root->getBanks()[1]->isSelected());
    EXPECT_FLOAT_EQ (tempo->getValue(), 110.0f);

    CmPreset* preset = nullptr;
    int index = -1;
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (preset->getName(), juce::String ("B3"));
    EXPECT_EQ (index, 2);
}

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
TEST_F (PresetControlTest, NavigationWrapsAndAppliesTheBankTempoOnce)
{
    makeShow();
    selectBankAndPreset (0, 3);
    ASSERT_EQ (currentPresetName(), juce::String ("A4"));

    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A1"));

    control->previousPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));

    // After a bank change: the bank's tempo once, then its first (next) or last (previous) entry.
    control->nextBank();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B1"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 110.0f);

    tempo->setValue (77.0f, ChangeCode::valueChanged);
    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B2"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 77.0f);

    control->previousBank();
    control->previousBank();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 2) << "wraps below the first bank";
    control->previousPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C4"));

    control->nextBank();
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 0) << "wraps past the last bank";
    tempo->setValue (77.0f, ChangeCode::valueChanged);
    control->loadPreset (2);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A3"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 100.0f);
    tempo->setValue (77.0f, ChangeCode::valueChanged);
    control->loadPreset (1);
    root->prepareBlock();
    EXPECT_FLOAT_EQ (tempo->getValue(), 77.0f) << "loadPreset applies the bank tempo once";
}

TEST_F (PresetControlTest, MomentaryControlsActOnlyOnTheChangeToOne)
{
    makeShow();
    selectBankAndPreset (0, 0);

    auto press = [this] (const char* name)
    {
        param (name)->setValue (1.0f, ChangeCode::valueChanged);
        param (name)->setValue (0.0f, ChangeCode::valueChanged);
        root->prepareBlock();
    };

    press ("Down");
    EXPECT_EQ (currentPresetName(), juce::String ("A2"));
    press ("Up");
    press ("Up");
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));
    press ("BankDown");
    press ("Down");
    EXPECT_EQ (currentPresetName(), juce::String ("B1"));
    press ("BankUp");
    press ("Up");
    EXPECT_EQ (currentPresetName(), juce::String ("A4"));
}

TEST_F (PresetControlTest, ByNameAndJumpBack)
{
    makeShow();
    control->loadBankByName ("Bank C");
    control->loadPresetByName ("C3");
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C3"));

    control->loadPresetByName ("c3"); // case counts
    control->loadBankByName ("Bank Z");
    EXPECT_EQ (root->getQueuedPresets().size(), 0u);

    control->loadPreset (1);
    control->jumpToLastPreset (true);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C4"));
    control->jumpToLastPreset (false);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("C2"));
}

TEST_F (PresetControlTest, RandomChoicesDifferFromTheCurrentEntry)
{
    makeShow();
    selectBankAndPreset (0, 0);

    for (int i = 0; i < 20; ++i)
    {
        const int before = control->getPresetParam()->getIndex (false, false);
        control->randomPreset();
        EXPECT_NE (control->getPresetParam()->getIndex (false, false), before);

        const int bankBefore = control->getBankParam()->getIndex (false, false);
        control->randomBank();
        EXPECT_NE (control->getBankParam()->getIndex (false, false), bankBefore);
    }
}

TEST_F (PresetControlTest, AppliedPresetNotificationAndReplacedEntries)
{
    makeShow();
    selectBankAndPreset (2, 1);

    // A preset applied from elsewhere moves both selectors silently.
    RecordingObserver observer;
    control->getPresetParam()->addObserver (&observer);
    root->applyPreset (root->getBanks()[1]->getPresets()[3]);
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    EXPECT_EQ (control->getPresetParam()->getIndex (false, false), 0) << "B4 is not among the listed entries";
    EXPECT_TRUE (observer.received.empty());
    control->getPresetParam()->removeObserver (&observer);

    // A preset whose bank is not listed moves "Bank" to the first entry.
    CmPreset stray ("Stray");
    stray.setBankName ("Elsewhere");
    root->applyPreset (&stray);
    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 0);
    root->forgetPreset (&stray);

    // Replacing the preset entries applies nothing.
    control->getPresetParam()->setItems ({"X", "Y"});
    EXPECT_TRUE (root->getQueuedPresets().empty());
}

TEST_F (PresetControlTest, ReplacedBankEntriesSelectTheBankNowAtTheIndex)
{
    makeShow();
    selectBankAndPreset (1, 1);
    text ("EditPreset")->setTextQuietly ("B2");

    auto& banks = root->getBanks();
    std::swap (banks[0], banks[1]);
    control->refreshBankList();

    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank B", "Bank A", "Bank C"}));
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A2", "A3", "A4"}));
    EXPECT_EQ (text ("EditPreset")->getRawText(), juce::String());
    EXPECT_EQ (root->getCurrentBank(), banks[1]);

    control->nextPreset();
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("A1"));
    EXPECT_FLOAT_EQ (tempo->getValue(), 100.0f);
}

TEST_F (PresetControlTest, MovingThePresetRewritesTheBankFileAndTheList)
{
    makeShow();
    selectBankAndPreset (0, 1); // A2

    control->moveCurrentPreset (1);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A3", "A2", "A4"}));
    control->moveCurrentPreset (-2);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A2", "A1", "A3", "A4"}));

    const auto bankFile = showFolder().getChildFile ("Bank A").getChildFile ("bank.xml");
    ASSERT_TRUE (bankFile.existsAsFile());
    const auto text = bankFile.loadFileAsString();
    EXPECT_LT (text.indexOf ("A2"), text.indexOf ("A1"));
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

TEST_F (PresetControlTest, ListingTheBanksAgainKeepsThePresetsOfTheCurrentBank)
{
    makeShow();
    selectBankAndPreset (1, 2);
    ASSERT_EQ (currentPresetName(), juce::String ("B3"));

    control->initBankList();

    EXPECT_EQ (control->getBankParam()->getIndex (false, false), 1);
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"B1", "B2", "B3", "B4"}));

    // So choosing a preset by its index applies the preset of the bank that "Bank" shows.
    control->getPresetParam()->forceIndex (0);
    root->prepareBlock();
    EXPECT_EQ (currentPresetName(), juce::String ("B1"));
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

//==============================================================================
TEST_F (PresetControlTest, CommandsReportWithTheirExactMessages)
{
    makeShow();

    // Without a selected bank.
    for (auto* bank : root->getBanks())
        bank->setSelected (false);

    text ("NewPreset")->setText ("Fresh", false);
    EXPECT_EQ (message(), juce::String ("Please select a bank first."));
    EXPECT_EQ (text ("NewPreset")->getRawText(), juce::String());

    juce::String callMessage;
    EXPECT_FALSE (control->newPreset ("Fresh", callMessage));
    EXPECT_EQ (callMessage, juce::String ("Please select a bank first."));

    selectBankAndPreset (1, 0);

    struct Case
    {
        const char* param;
        const char* value;
        const char* expected;
    };

    const Case cases[] = {
        {"NewBank", "Live_Set", "Invalid bank name.\n\nOnly use letters, numbers and spaces"},
        {"NewBank", "Bank B", "The Bank 'Bank B' already exists. \nPlease choose another name"},
        {"EditBank", "a/b", "Invalid bank name.\n\nOnly use letters, numbers and spaces"},
        {"NewPreset", "A.1", "Invalid preset name.\n\nOnly use letters, numbers and spaces"},
        {"EditPreset", "..", "Invalid preset name.\n\nOnly use letters, numbers and spaces"},
    };

    for (const auto& c : cases)
    {
        root->getMessageParam()->setTextQuietly ({});
        text (c.param)->setText (c.value, false);
        EXPECT_EQ (message(), juce::String (c.expected)) << c.param << " " << c.value;
    }

    // An existing preset: its file is there.
    ASSERT_TRUE (control->newPreset ("Kept", callMessage));
    root->getMessageParam()->setTextQuietly ({});
    text ("NewPreset")->setText ("Kept", false);
    EXPECT_EQ (message(), juce::String ("The preset 'Kept' already exists. \nPlease choose another name"));

    EXPECT_FALSE (control->newPreset ("Kept", callMessage));
    EXPECT_EQ (callMessage, juce::String ("Preset 'Kept' already exists.\nPlease choose another name."));
    EXPECT_FALSE (control->newBank ("Bank B", callMessage));
    EXPECT_EQ (callMessage, juce::String ("Bank 'Bank B' already exists. \nPlease choose another name."));
}

TEST_F (PresetControlTest, UnsafeNamesAreRefusedOnEveryPath)
{
    makeShow();
    selectBankAndPreset (0, 1);
    const auto before = showFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size();

    const juce::String names[] = {"", ".", "..", "a/b", "x\ty", "/tmp", "Bank\x01"};

    for (const auto& name : names)
    {
        juce::String callMessage;
        EXPECT_FALSE (control->newPreset (name, callMessage)) << name;
        EXPECT_FALSE (control->newBank (name, callMessage)) << name;
        EXPECT_FALSE (control->renamePreset (name)) << name;
        EXPECT_FALSE (control->renameBank (name)) << name;

        text ("NewBank")->setText (name, false);
        text ("NewPreset")->setText (name, false);
        text ("EditBank")->setText (name, false);
        text ("EditPreset")->setText (name, false);
    }

    EXPECT_EQ (showFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank A", "Bank B", "Bank C"}));
    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A2", "A3", "A4"}));
}

TEST_F (PresetControlTest, NewBankAndRenameBankWorkOnTheFolder)
{
    makeShow();

    text ("NewBank")->setText ("Live Set-2", false);
    EXPECT_TRUE (showFolder().getChildFile ("Live Set-2").isDirectory());
    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank A", "Bank B", "Bank C", "Live Set-2"}));
    EXPECT_EQ (text ("NewBank")->getRawText(), juce::String());

    selectBankAndPreset (1, 0);
    text ("EditBank")->setText ("Renamed", false);
    EXPECT_FALSE (showFolder().getChildFile ("Bank B").exists());
    EXPECT_TRUE (showFolder().getChildFile ("Renamed").isDirectory());
    EXPECT_EQ (control->getBankParam()->getItemText (1), juce::String ("Renamed"));
    EXPECT_EQ (root->getBanks()[1]->getPresets()[0]->getBankName(), juce::String ("Renamed"));

    // Onto an existing (even empty) folder: refused, nothing moves.
    EXPECT_FALSE (control->renameBank ("Live Set-2"));
    EXPECT_TRUE (showFolder().getChildFile ("Renamed").isDirectory());
    EXPECT_EQ (root->getBanks()[1]->getName(), juce::String ("Renamed"));
}

TEST_F (PresetControlTest, DeleteEnableArmsOneDeletion)
{
    makeShow();
    selectBankAndPreset (0, 1); // A2

    // Not armed: nothing happens and both values stay.
    param ("DeletePreset")->setValue (1.0f, ChangeCode::valueChanged);
    param ("DeletePreset")->setValue (0.0f, ChangeCode::valueChanged);
    param ("DeleteBank")->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_EQ (param ("DeleteBank")->getValue(), 1.0f);
    EXPECT_EQ (param ("DeleteEnable")->getValue(), 0.0f);
    param ("DeleteBank")->setValue (0.0f, ChangeCode::valueChanged);
    EXPECT_EQ (root->getBanks().size(), 3u);
    EXPECT_EQ (root->getBanks()[0]->getPresets().size(), 4u);

    // Armed as the control surface does it: the deletion disarms.
    auto* deleted = root->getCurrentPreset();
    root->requestPreset (deleted, false); // queued, as a pending request would be
    param ("DeleteEnable")->setValue (1.0f, ChangeCode::valueChanged);
    param ("DeletePreset")->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_EQ (param ("DeleteEnable")->getValue(), 0.0f);
    param ("DeletePreset")->setValue (0.0f, ChangeCode::valueChanged);

    EXPECT_EQ (control->getPresetParam()->getItems(), juce::StringArray ({"A1", "A3", "A4"}));
    EXPECT_TRUE (root->getQueuedPresets().empty()) << "a deleted preset is not left in the queue";
    EXPECT_EQ (root->getCurrentPreset(), nullptr);
    EXPECT_EQ (control->getAppliedPreset(), nullptr);
    EXPECT_EQ (nowText(), juce::String());
    root->prepareBlock();

    param ("DeleteEnable")->setValue (1.0f, ChangeCode::valueChanged);
    param ("DeleteBank")->setValue (1.0f, ChangeCode::valueChanged);
    EXPECT_EQ (param ("DeleteEnable")->getValue(), 0.0f);
    EXPECT_EQ (root->getBanks().size(), 2u);
    EXPECT_EQ (control->getBankParam()->getItems(), juce::StringArray ({"Bank B", "Bank C"}));
    EXPECT_FALSE (showFolder().getChildFile ("Bank A").exists());
}

TEST_F (PresetControlTest, PresetCommandsWriteTheNewFileBeforeDeletingTheOld)
{
    makeShow();
    selectBankAndPreset (0, 0);
    const auto bankFolder = showFolder().getChildFile ("Bank A");

    juce::String callMessage;
    ASSERT_TRUE (control->newPreset ("First Take", callMessage));
    EXPECT_TRUE (bankFolder.getChildFile ("First Take.prt").existsAsFile());
    EXPECT_TRUE (bankFolder.getChildFile ("bank.xml").existsAsFile());
    EXPECT_EQ (currentPresetName(), juce::String ("First Take"));
    EXPECT_TRUE (control->getPresetParam()->getItems().contains ("First Take"));

    // Its own name: nothing happens.
    text ("EditPreset")->setText ("First Take", true);
    EXPECT_TRUE (bankFolder.getChildFile ("First Take.prt").existsAsFile());

    text ("EditPreset")->setText ("Second Take", false);
    EXPECT_FALSE (bankFolder.getChildFile ("First Take.prt").exists());
    EXPECT_TRUE (bankFolder.getChildFile ("Second Take.prt").existsAsFile());
    EXPECT_TRUE (control->getPresetParam()->getItems().contains ("Second Take"));

    // A write that fails (the bank folder is gone for a moment) keeps the old file and the old name.
    const auto away = showFolder().getChildFile ("Away");
    ASSERT_TRUE (bankFolder.moveFileTo (away));
    EXPECT_FALSE (control->renamePreset ("Third Take"));
    EXPECT_FALSE (control->overwritePreset());
    ASSERT_TRUE (away.moveFileTo (bankFolder));
    EXPECT_TRUE (bankFolder.getChildFile ("Second Take.prt").existsAsFile());
    EXPECT_EQ (currentPresetName(), juce::String ("Second Take"));

    // A rename onto another preset's file is refused.
    ASSERT_TRUE (control->newPreset ("Other", callMessage));
    ASSERT_TRUE (control->renamePreset ("Second Take") == false);
    EXPECT_TRUE (bankFolder.getChildFile ("Other.prt").existsAsFile());
}
} // namespace
