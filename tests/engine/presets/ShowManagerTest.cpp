/*
 * Drives the process-wide ShowManager through loading, listing and naming shows, and checks what
 * an editor and an observer see at each step. Folders and banks are made on disk first, the
 * manager is given the engine and editor hooks, the shows are listed, and only then is a show
 * loaded by name. RecordingEditor plays both editor and observer and turns each call into a line
 * of text, so a whole switch can be compared as a list. The manager and the settings outlive a
 * single test, so the fixture resets them before and after each one. The last test does without
 * the fixture, because it needs a program with no message manager.
 */
#include "BankTestSupport.h"

#include "../platform/SettingsTestSupport.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowHooks.h"
#include "engine/presets/ShowManager.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace lumora::test;

/**
    The editor's main view as the show manager sees it, and an observer of the manager: records each
    call with the state of the engine, the manager and the settings at that moment.
*/
class RecordingEditor : public ShowEditorHooks, public Observer
{
public:
    explicit RecordingEditor (CompoundModule& engineToWatch) : engine (engineToWatch) {}

    void clearDeviceIcons() override { record ("clearDeviceIcons"); }
    void clearFaders() override { record ("clearFaders"); }
    void refreshFixturesAndFaders() override { record ("refreshFixturesAndFaders"); }
    void refreshEditorViews (bool arrange) override
    {
        // The flag becomes part of the text, so a test can tell an arranging refresh from a plain
        // one by its prefix.
        record (arrange ? "refreshEditorViews arrange" : "refreshEditorViews");
    }
    void update (Observable*, int code) override { record ("notify " + juce::String (code)); }

    /** Each call: what | the engine's show folder | the current show | the "currentShow" setting | the current preset.
     */
    Names events;
    // Filled in step with events: entry i is the thread that made call i.
    std::vector<juce::Thread::ThreadID> threads;

private:
    // Reads the state afresh on each call instead of remembering it, so the recorded lines show
    // which changes had already happened when the manager made that call.
    void record (const juce::String& what)
    {
        juce::String current = "-";

        // Looked up on each call because a test may add the controller after this object was
        // built; without one the preset stays "-".
        if (auto* control = dynamic_cast<PresetControl*> (engine.findPresetControl()))
        {
            CmPreset* preset = nullptr;
            int index = -1;

            if (control->getCurrentPreset (preset, index))
                current = preset->getName();
        }

        // Only the last path component is kept, so the text does not depend on where the data
        // folder lies; an engine with no show folder yet gives "-".
        const auto folder =
            engine.getShowFolder().isEmpty() ? juce::String ("-") : juce::File (engine.getShowFolder()).getFileName();
        // After a switch to "Live" the notification reads "notify 0 | Live | Live | Live | -":
        // folder, name and setting are changed, but no preset is current.
        events.push_back (what + " | " + folder + " | " + ShowManager::instance().getCurrentShowName() + " | " +
                          getSettingText (Setting::currentShow) + " | " + current);
        threads.push_back (juce::Thread::getCurrentThreadId());
    }

    CompoundModule& engine;
};

/** The manager as the processor leaves it at start-up, a message thread (this one) and fresh settings. */
class ShowManagerTest : public BankTest
{
protected:
    // The base class comes first, since the manager is reset against its folders. The editor is
    // attached last, so nothing the reset does can end up in its events.
    void SetUp() override
    {
        BankTest::SetUp();
        releaseSettings();
        resetManager();
        manager.addObserver (&editor);
    }

    // The manager outlives the fixture, so it must let go of the editor and the engine here;
    // otherwise it would keep pointers to destroyed members.
    void TearDown() override
    {
        manager.removeObserver (&editor);
        resetManager();
        releaseSettings();
    }

    static void resetManager()
    {
        auto& showManager = ShowManager::instance();
        showManager.setEngine (nullptr, nullptr);
        showManager.setEditorHooks (nullptr);
        // With an empty name, getCurrentShowName() answers "Default Show", which the tests take as
        // their starting point.
        showManager.setCurrentShowName ({});
        showManager.listShows(); // the fresh data folder has no shows
    }

    juce::File showsFolder() const { return folders.dataFolder().getChildFile ("Shows"); }

    // The cast checks that the type id really built a PresetControl. A failed check is reported
    // but still returns null to the caller.
    PresetControl* addPresetControl()
    {
        auto* control = dynamic_cast<PresetControl*> (root.addModule (11001, {}));
        EXPECT_NE (control, nullptr);
        return control;
    }

    // May be called again in the same test, for instance to hand over a controller that was added
    // after the first connection.
    void connect (PresetControl* control = nullptr)
    {
        manager.setEngine (&root, control);
        manager.setEditorHooks (&editor);
    }

    // Creates the JUCE message manager on the test's thread, which makes that thread the message
    // thread. Declared before the editor, so it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ShowManager& manager = ShowManager::instance();
    RecordingEditor editor{root};
};

//==============================================================================
TEST_F (ShowManagerTest, AShowSwitchRunsItsStepsInOrder)
{
    // The folder has to exist before listShows() below, because loadShow() accepts "Live" only
    // once it has been listed.
    makeBankIn (showsFolder().getChildFile ("Live"), "Alpha", {"a1", "a2"});
    makeBankIn (showsFolder().getChildFile ("Live"), "Beta", {"b1"});
    auto* control = addPresetControl();
    connect (control);
    manager.listShows();

    bool noConfiguration = false;
    ASSERT_TRUE (manager.loadShow ("Live", noConfiguration, false));

    EXPECT_TRUE (noConfiguration); // no DMX universe reads a configuration here
    // The first three calls still see the old state: no show folder, the default name and an empty
    // setting. The notification comes once folder, name and setting are changed, and the views are
    // refreshed last, when the first preset is already current.
    EXPECT_EQ (editor.events,
               (Names{"clearDeviceIcons | - | Default Show |  | -", "clearFaders | - | Default Show |  | -",
                      "refreshFixturesAndFaders | - | Default Show |  | -", "notify 0 | Live | Live | Live | -",
                      "refreshEditorViews arrange | Live | Live | Live | a1"}));

    EXPECT_EQ (root.getShowFolder(), showsFolder().getChildFile ("Live").getFullPathName());
    EXPECT_EQ (bankNames(), (Names{"Alpha", "Beta"}));

    // No preset was asked for, so the load itself selected the first one of the first bank.
    CmPreset* preset = nullptr;
    int index = -1;
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (preset->getName(), "a1");
    EXPECT_EQ (index, 0);
}

TEST_F (ShowManagerTest, TheCurrentShowIsReloadedOnlyWithForce)
{
    makeBank ("First", {"f1"});
    connect();

    bool noConfiguration = false;
    // The current name already reads "Default Show" here, yet the unforced load still scans the
    // banks and writes the setting.
    ASSERT_TRUE (manager.loadShow ("Default Show", noConfiguration, false));
    EXPECT_EQ (getSettingText (Setting::currentShow), "Default Show");
    EXPECT_EQ (bankNames(), (Names{"First"}));
    editor.events.clear();

    // A bank added on disk shows only after a forced reload.
    makeBank ("Second", {"s1"});
    // Comparing this pointer later proves that the bank was not merely reloaded with the same
    // name, but never rebuilt.
    auto* before = root.getBanks()[0];
    bool untouched = false;

    // Asking for the current show again succeeds without doing anything: no hook runs, no bank is
    // rescanned and the flag keeps the caller's value.
    EXPECT_TRUE (manager.loadShow ("Default Show", untouched, false));
    EXPECT_FALSE (untouched);
    EXPECT_TRUE (editor.events.empty());
    EXPECT_EQ (root.getBanks(), (std::vector<CmPresetBank*>{before}));

    EXPECT_TRUE (manager.loadShow ("Default Show", untouched, true));
    // A real load sets the flag, as no module reads a configuration here; that is how it differs
    // from the shortcut above.
    EXPECT_TRUE (untouched);
    EXPECT_EQ (editor.events.size(), 5u);
    EXPECT_EQ (bankNames(), (Names{"First", "Second"}));

    // The setting reaches the file.
    releaseSettings();
    const auto file = juce::parseXML (folders.configFolder().getChildFile ("Lumora.settings"));
    ASSERT_NE (file, nullptr);
    auto* value = file->getChildByAttribute ("name", "currentShow");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "Default Show");
}

TEST_F (ShowManagerTest, AForcedReloadLeavesThePresetControllerNoDeletedBanks)
{
    makeBankIn (showsFolder().getChildFile ("Live"), "Alpha", {"a1", "a2"});
    auto* control = addPresetControl();
    connect (control);
    manager.listShows();

    bool noConfiguration = false;
    ASSERT_TRUE (manager.loadShow ("Live", noConfiguration, false));
    editor.events.clear();

    // The rescan deletes the banks the controller was showing; what the editor reads from the
    // controller while it is told of the reload must be the new ones (the sanitizers see a stale read).
    ASSERT_TRUE (manager.loadShow ("Live", noConfiguration, true));
    // Must stop the test on failure, since the next lines index entries 3 and 4.
    ASSERT_EQ (editor.events.size(), 5u);
    // The "-" shows that the controller has already given up its old preset when observers are
    // told; the new "a1" is current by the final refresh.
    EXPECT_EQ (editor.events[3], "notify 0 | Live | Live | Live | -");
    EXPECT_EQ (editor.events[4], "refreshEditorViews arrange | Live | Live | Live | a1");
    EXPECT_EQ (control->getBankList(), root.getBanks());

    // A rescan behind the controller's back is noticed at its next message-thread turn.
    root.loadBanksAndPresets (root.getShowFolder());
    // The direct rescan bypassed the manager, so nothing told the controller; it compares and
    // refreshes its lists during this call.
    root.prepareBlock();
    EXPECT_EQ (control->getBankList(), root.getBanks());
    EXPECT_EQ (control->getPresetList(), root.getBanks().front()->getPresets());
}

TEST_F (ShowManagerTest, OnlyListedShowsCanBeLoaded)
{
    makeBankIn (showsFolder().getChildFile ("Live"), "Alpha", {"a1"});
    makeBank ("Default Bank", {"d1"});
    connect();
    bool noConfiguration = false;
    // The default show loads although listShows() has not seen any folder: it needs no entry in
    // the list.
    ASSERT_TRUE (manager.loadShow ("Default Show", noConfiguration, false));
    editor.events.clear();

    // Not listed yet: the show list is empty until the shows are listed.
    auto refused = [this] (const juce::String& name)
    {
        SCOPED_TRACE (name.toStdString());
        bool flag = false;
        // Forced, so that a refusal cannot be confused with the shortcut for the current show. A
        // load that ran would set the flag and record events, so both staying unchanged shows that
        // nothing started.
        EXPECT_FALSE (manager.loadShow (name, flag, true));
        EXPECT_FALSE (flag);
        EXPECT_TRUE (editor.events.empty());
        EXPECT_EQ (manager.getCurrentShowName(), "Default Show");
        EXPECT_EQ (getSettingText (Setting::currentShow), "Default Show");
        EXPECT_EQ (bankNames(), (Names{"Default Bank"}));
    };

    refused ("Live");

    ASSERT_TRUE (showsFolder().getChildFile ("alpha").createDirectory());
    ASSERT_TRUE (showsFolder().getChildFile ("Beta").createDirectory());
    ASSERT_TRUE (showsFolder().getChildFile (".hidden").createDirectory());
    ASSERT_TRUE (showsFolder().getChildFile ("notes.txt").replaceWithText ("not a show"));

    // Hidden folders and plain files are left out, and the order ignores case: alpha, Beta, Live.
    EXPECT_EQ (manager.listShows(), juce::StringArray ({"alpha", "Beta", "Live"}));
    EXPECT_EQ (manager.findShow ("Live"), 2);
    // Sorting ignores case but lookup does not, so "live" is not found while "Live" has index 2.
    EXPECT_EQ (manager.findShow ("live"), -1);

    // The last name would lead to an existing show folder if used as a path; it is refused because
    // names are compared with the list.
    for (auto* name : {"live", ".hidden", "notes.txt", "", "../Shows/Live"})
        refused (name);

    EXPECT_TRUE (manager.loadShow ("Live", noConfiguration, false));
    EXPECT_EQ (manager.getCurrentShowName(), "Live");
    EXPECT_EQ (bankNames(), (Names{"Alpha"}));
}

TEST_F (ShowManagerTest, TheFlagAndTheArrangingFollowTheShowConfiguration)
{
    struct Reader
    {
        // Reports every configuration as read, whatever the module or the name. Being static, it
        // can be passed as a plain function pointer.
        static bool yes (ADspModule&, const juce::String&) { return true; }
    };

    DspModuleFactory::getInstance().replaceCreator (
        11006,
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        {
            // A minimal module whose one important answer is takesShowConfig(): it makes the
            // engine offer the show configuration to the reader.
            struct Universe : public ADspModule
            {
                Universe (int id, double rate, ADspModule* parent) : ADspModule (id, "DMX Univ", rate, parent)
                {
                    setClassName ("DmxUniverse");
                }

                void sampleRateChanged() override {}
                void paramClockTick (int) override {}
                bool publishesAllParams() const noexcept override { return true; }
                bool takesShowConfig() const noexcept override { return true; }
            };

            return std::make_unique<Universe> (a.typeId(), a.rate(), a.parent);
        });
    // Added only after the creator was replaced, so that the factory builds the local Universe.
    ASSERT_NE (root.addModule (11006, {}), nullptr);
    connect();

    setShowConfigReader (&Reader::yes);
    // Starts as true, so the false expected below can only come from the load.
    bool noConfiguration = true;
    EXPECT_TRUE (manager.loadShow ("Default Show", noConfiguration, true));
    // The reader is set through a free function and not through the fixture, so it is taken back
    // here before other tests run.
    setShowConfigReader (nullptr);

    EXPECT_FALSE (noConfiguration);
    // Without "arrange": the views are arranged only when no configuration was read, as in the
    // first test.
    EXPECT_TRUE (editor.events.back().startsWith ("refreshEditorViews |"));

    // Without an engine nothing is read: the flag stays as the caller set it.
    manager.setEngine (nullptr, nullptr);
    bool flag = false;
    EXPECT_TRUE (manager.loadShow ("Default Show", flag, true));
    EXPECT_FALSE (flag);
    EXPECT_EQ (manager.getCurrentShowName(), "Default Show");
}

TEST_F (ShowManagerTest, ALoadFromAnotherThreadRunsOnTheMessageThread)
{
    makeBankIn (showsFolder().getChildFile ("Live"), "Alpha", {"a1"});
    connect();
    manager.listShows();

    // Each result starts as the opposite of what is expected, so a call that never ran would fail
    // the test.
    bool accepted = false, unknown = true, repeated = false;
    bool flag = false;

    std::thread host (
        [&]
        {
            // Off the message thread the result only says whether the name was accepted; the load
            // itself is left to the message thread.
            accepted = manager.loadShow ("Live", flag, false);
            unknown = manager.loadShow ("Elsewhere", flag, false);
        });
    // The join makes the results readable here. No messages have been dispatched meanwhile, so the
    // accepted load is still waiting.
    host.join();

    EXPECT_TRUE (accepted);
    EXPECT_FALSE (unknown);
    EXPECT_FALSE (flag); // not known to the caller
    EXPECT_TRUE (editor.events.empty());
    EXPECT_EQ (manager.getCurrentShowName(), "Default Show");

    // Dispatches messages until the waiting load has run, for at most five seconds.
    EXPECT_TRUE (runMessagesUntil ([this] { return manager.getCurrentShowName() == "Live"; }, 5000));
    EXPECT_EQ (bankNames(), (Names{"Alpha"}));
    ASSERT_EQ (editor.threads.size(), 5u);

    for (auto thread : editor.threads)
        EXPECT_EQ (thread, juce::Thread::getCurrentThreadId());

    // The current show again, without force, is answered at once.
    std::thread again ([&] { repeated = manager.loadShow ("Live", flag, false); });
    again.join();
    EXPECT_TRUE (repeated);
}

TEST_F (ShowManagerTest, BankAndPresetAreChosenByNameThroughThePresetController)
{
    makeBank ("Alpha", {"a1"});
    makeBank ("Beta", {"b1", "b2"});

    // Without a preset controller nothing happens.
    connect();
    manager.loadBankAndPreset ("Beta", "b2");

    auto* control = addPresetControl();
    connect (control);
    bool noConfiguration = false;
    ASSERT_TRUE (manager.loadShow ("Default Show", noConfiguration, true));

    // Neither the first bank nor the first preset, so the selection a load makes by itself could
    // not pass for this one.
    manager.loadBankAndPreset ("Beta", "b2");

    CmPreset* preset = nullptr;
    int index = -1;
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (preset->getName(), "b2");
    EXPECT_EQ (preset->getBankName(), "Beta");

    // Names that match nothing change nothing.
    manager.loadBankAndPreset ("Gamma", "b9");
    ASSERT_TRUE (control->getCurrentPreset (preset, index));
    EXPECT_EQ (preset->getName(), "b2");
}

TEST_F (ShowManagerTest, ShowsAreListedByNameIgnoringCase)
{
    // "a" and "A" are separate folders only on a file system that distinguishes case. They compare
    // equal when case is ignored, and "A" is expected first.
    for (auto* name : {"Zed", "alpha", "Beta", ".Old", "_under", "a", "A"})
        ASSERT_TRUE (showsFolder().getChildFile (name).createDirectory());

    ASSERT_TRUE (showsFolder().getChildFile ("notes.txt").replaceWithText ("not a show"));
    ASSERT_TRUE (showsFolder().getChildFile ("Zed").createSymbolicLink (showsFolder().getChildFile ("link"), true));

    // Upper-cased, "_" comes after the letters; "a" begins "alpha"; a link to a folder is a folder.
    EXPECT_EQ (manager.listShows(), juce::StringArray ({"A", "a", "alpha", "Beta", "link", "Zed", "_under"}));
    EXPECT_EQ (manager.getShowNames(), manager.listShows());
}

TEST_F (ShowManagerTest, AShowMadeAfterTheListingIsAcceptedOnlyAfterTheNextOne)
{
    makeBankIn (showsFolder().getChildFile ("First"), "Alpha", {"a1"});
    connect();
    EXPECT_EQ (manager.listShows(), juce::StringArray ({"First"}));

    makeBankIn (showsFolder().getChildFile ("Second"), "Beta", {"b1"});
    bool noConfiguration = false;
    // The folder is on disk, but names are checked against the last listing and not against the
    // disk.
    EXPECT_FALSE (manager.loadShow ("Second", noConfiguration, false));
    EXPECT_EQ (manager.getCurrentShowName(), "Default Show");

    EXPECT_EQ (manager.listShows(), juce::StringArray ({"First", "Second"}));
    EXPECT_TRUE (manager.loadShow ("Second", noConfiguration, false));
    EXPECT_EQ (bankNames(), (Names{"Beta"}));

    // A show folder that went away is no longer accepted after the next listing.
    ASSERT_TRUE (showsFolder().getChildFile ("First").deleteRecursively());
    EXPECT_EQ (manager.listShows(), juce::StringArray ({"Second"}));
    EXPECT_FALSE (manager.loadShow ("First", noConfiguration, false));
}

TEST_F (ShowManagerTest, BanksAndPresetsAreListedInTheirOrder)
{
    // Without an engine nothing is listed.
    EXPECT_TRUE (manager.listBankNames().isEmpty());
    EXPECT_TRUE (manager.listPresetNames ("Same").isEmpty());

    // The presets are made as P1, P2 while the bank's XML names P2 first, so the result shows
    // which order counts.
    makeBank ("Same", {"P1", "P2"}, bankXml ({"P2", "P1"}, 120.0, 0));
    makeBank ("Other", {"o1"}, bankXml ({"o1"}, 120.0, 1));
    // The trailing space gives this bank a folder of its own beside "Same"; two folders of one
    // name could not exist there.
    makeBankIn (show(), "Same ", {"Q1"}, bankXml ({"Q1"}, 120.0, 2));
    connect();
    bool noConfiguration = false;
    ASSERT_TRUE (manager.loadShow ("Default Show", noConfiguration, true));

    // Two banks of one name: renamed in memory, as an editor rename leaves them until the next scan.
    root.getBanks()[2]->setName ("Same");
    EXPECT_EQ (manager.listBankNames(), juce::StringArray ({"Same", "Other", "Same"}));

    // The last bank of the name wins; the name is matched exactly.
    EXPECT_EQ (manager.listPresetNames ("Same"), juce::StringArray ({"Q1"}));
    EXPECT_EQ (findBankByName (root, "Same"), root.getBanks()[2]);
    EXPECT_EQ (manager.listPresetNames ("Other"), juce::StringArray ({"o1"}));

    // "Same " was this bank's name until the rename above; case and spaces both count, so it no
    // longer matches.
    for (auto* name : {"same", "SAME", "Same ", " Same", "", "Missing"})
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (manager.listPresetNames (name).isEmpty());
        EXPECT_EQ (findBankByName (root, name), nullptr);
    }

    // The first bank keeps its own order.
    root.getBanks()[2]->setName ("Last");
    EXPECT_EQ (manager.listPresetNames ("Same"), juce::StringArray ({"P2", "P1"}));
}

TEST_F (ShowManagerTest, TheCurrentShowNameDefaultsToTheDefaultShow)
{
    EXPECT_EQ (manager.getCurrentShowName(), "Default Show");
    // Sets the name alone; no show has to exist or be listed for it.
    manager.setCurrentShowName ("Live");
    EXPECT_EQ (manager.getCurrentShowName(), "Live");

    // The default show has its own "Presets" folder, while other names become folders below
    // "Shows".
    EXPECT_EQ (ShowManager::showFolderPath ("Default Show"), folders.dataFolder().getFullPathName() + "/Presets");
    EXPECT_EQ (ShowManager::showFolderPath ("Live"), folders.dataFolder().getFullPathName() + "/Shows/Live");
}
} // namespace

namespace
{
using namespace lumora::test;

/** No JUCE message manager at all, as in a program without a message loop. */
using ShowManagerWithoutMessageLoopTest = BankTest;

TEST_F (ShowManagerWithoutMessageLoopTest, TheCallingThreadCountsAsTheMessageThread)
{
    // The test means something only if nothing earlier in the program has created a message
    // manager.
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    releaseSettings();
    makeBank ("Alpha", {"a1"});

    auto& manager = ShowManager::instance();
    manager.setEngine (&root, nullptr);
    manager.setCurrentShowName ({});
    manager.listShows();

    bool noConfiguration = false;
    // With no message thread to hand the load to, it runs to its end on this thread. The flag is
    // therefore already filled in after the join, unlike in a load handed over to the message
    // thread.
    std::thread other ([&] { EXPECT_TRUE (manager.loadShow ("Default Show", noConfiguration, false)); });
    other.join();

    EXPECT_TRUE (noConfiguration);
    EXPECT_EQ (bankNames(), (Names{"Alpha"}));
    EXPECT_EQ (manager.getCurrentShowName(), "Default Show");

    // ShowManagerTest's clean-up does not run for this fixture, so the manager is detached from
    // the engine by hand before the engine goes away.
    manager.setEngine (nullptr, nullptr);
    manager.setCurrentShowName ({});
    releaseSettings();
}
} // namespace
