// The media library's jobs as the editor runs them, under Xvfb with the scripted dialog service:
// the scan of the presets' media, and the check before every media action that offers to upgrade
// an older show, with its questions, messages and the reload of the show.

#include "gui/media/MediaJobs.h"

#include "engine/core/ChangeCodes.h"
#include "engine/core/Observer.h"
#include "engine/presets/ShowManager.h"
#include "gui/GuiDialogService.h"
#include "gui/JuceDialogService.h"
#include "gui/media/ProgressJob.h"
#include "platform/GlobalStatics.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "video/media/MediaLibrary.h"
#include "video/media/ShowMediaUpgrade.h"

#include "../../video/MediaPresetFiles.h"
#include "FileSizeLimit.h"
#include "gui/GuiTest.h"

#include <optional>

namespace
{
using lumora::test::GuiTest;
using lumora::test::MediaLayer;
using lumora::test::writeMediaFile;
using lumora::test::writePreset;

// JUCE counts months from 0, so this is noon on 1 January 2020. Presets are backdated to it, so a
// file that still carries this time afterwards was not written again.
const juce::Time longAgo (2020, 0, 1, 12, 0, 0);

/** Counts the show manager's reports that a show was (re)loaded. */
class ShowLoads final : public Observer
{
public:
    void update (Observable*, int code) override
    {
        // Other codes from the show manager are ignored, so loads.count can be compared with an
        // exact number of loads.
        if (code == ChangeCode::nameChanged)
            ++count;
    }

    int count = 0;
};

class MediaJobsTest : public GuiTest
{
protected:
    // The order matters. The settings must exist before the media folder is set, and that value
    // must be in place before initMediaFolder. The show's folder is created before listShows so
    // that "Old" is on disk when the shows are listed. The observer joins last, so choosing the
    // show here is not counted as a load and each test starts from zero.
    MediaJobsTest()
    {
        createSettings();
        setSetting (Setting::mediaFolder, library().getFullPathName());
        initMediaFolder();
        showFolder().createDirectory();
        ShowManager::instance().listShows();
        ShowManager::instance().setCurrentShowName ("Old");
        ShowManager::instance().addObserver (&loads);
        // Ownership of the scripted service passes to the platform here, while the raw pointer
        // stays behind for queueing answers and reading records. The service that was installed
        // before is kept for the destructor to put back.
        previousService = platform::setDialogService (std::unique_ptr<platform::DialogService> (dialogs));
    }

    ~MediaJobsTest() override
    {
        // Jobs must have ended before the dialog service, the observer and the settings are taken
        // away beneath them. A job that is still running when the wait ends fails the test.
        EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }));
        platform::setDialogService (std::move (previousService));
        // The observer leaves before the show name is cleared, so the clean-up is not counted and
        // the manager keeps no pointer to a member about to be destroyed.
        ShowManager::instance().removeObserver (&loads);
        ShowManager::instance().setCurrentShowName ({});
        ShowManager::instance().listShows();
        releaseSettings();
    }

    // Only names the folder without creating it, which lets a test check that a declined upgrade
    // leaves no library behind.
    juce::File library() const { return folders.root().getChildFile ("Media Library"); }
    // Files here lie beside the library, not in it, so an upgrade has to copy them in before a
    // preset can refer to them by bare name.
    juce::File outside (const juce::String& path) const { return folders.root().getChildFile ("outside/" + path); }
    static juce::File showFolder (const juce::String& show = "Old") { return fx::showPresetFolderPath (show); }
    static juce::File showMedia (const juce::String& show = "Old") { return fx::showMediaFolderPath (show); }

    static juce::File preset (const juce::String& path, const std::vector<MediaLayer>& layers)
    {
        // The path may include a bank, as in "Bank/p.prt". The time is set after writing, because
        // writing the file would replace it with the current time.
        const auto file = showFolder().getChildFile (path);
        EXPECT_TRUE (writePreset (file, layers));
        EXPECT_TRUE (file.setLastModificationTime (longAgo));
        return file;
    }

    /** Runs ensureShowMediaLibrary and waits for its answer; none when it gives none in time. */
    std::optional<bool> ensure (platform::DialogOwner& owner, int timeoutMs = 20000)
    {
        // Stays empty until the callback runs, so a missing answer can be told apart from an
        // answer of false.
        std::optional<bool> result;
        int answers = 0;
        gui::ensureShowMediaLibrary (&owner,
                                     [&] (bool ready)
                                     {
                                         result = ready;
                                         ++answers;
                                         EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                                     });
        // Even when the answer is already known, the callback must not run inside the call itself;
        // callers may rely on the call returning first.
        EXPECT_EQ (answers, 0) << "the answer comes later";

        // Waits for the jobs as well as the answer, so that the files and boxes a test inspects
        // afterwards are no longer changing.
        if (!runMessageLoopUntil ([&] { return answers > 0 && gui::runningProgressJobs() == 0; }, timeoutMs))
            return std::nullopt;

        // Keeps the loop running for another 100 ms so that a wrongly repeated answer would arrive
        // and be caught by the count below.
        runMessageLoop (100);
        EXPECT_EQ (answers, 1);
        return result;
    }

    /** The titles of the boxes shown, in order. */
    juce::StringArray titles() const
    {
        juce::StringArray result;

        for (auto& record : dialogs->getRecords())
            result.add (record.request.title);

        return result;
    }

    const platform::ScriptedDialogService::Record& record (int index) const
    {
        // Boxes are numbered from 0 in the order shown: usually the question is 0 and the outcome
        // 1. Tests assert the list of titles first, so a missing box ends the test there instead
        // of making at() throw.
        return dialogs->getRecords().at ((size_t) index);
    }

    // Created before the constructor body runs, which then hands it over. It is valid only while
    // it remains the installed service.
    platform::ScriptedDialogService* dialogs = new platform::ScriptedDialogService();
    std::unique_ptr<platform::DialogService> previousService;
    ShowLoads loads;
};

const char* const oldShowTitle = "Old show detected (media library is empty)";
const char* const successTitle = "Media library initialised successfully";

//==============================================================================
TEST_F (MediaJobsTest, TheScanHandsThePresetsMediaToTheMessageThread)
{
    // The two presets share photo.png and sit at different depths, so the scan has to enter the
    // bank folder and merge duplicates.
    preset ("Bank/a.prt", {{"FxImage", "photo.png"}, {"FxVPX", "clip.webm"}});
    preset ("b.prt", {{"FxImage", "photo.png"}, {"FxImage", "other.png"}});

    // An optional tells a scan that found nothing from one that has not reported yet.
    std::optional<juce::StringArray> found;
    bool onMessageThread = false;
    gui::scanPresetsForMedia (fx::showPresetFolderPath ("Old"),
                              [&] (const juce::StringArray& paths)
                              {
                                  found = paths;
                                  onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                              });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return found.has_value(); }, 20000));
    // StringArray equality depends on order. Four references give three names, as photo.png is
    // listed once, and clip.webm comes before it although a.prt names the picture first.
    EXPECT_EQ (*found, juce::StringArray ({"clip.webm", "photo.png", "other.png"}));
    EXPECT_TRUE (onMessageThread);
}

TEST_F (MediaJobsTest, TheScanOfAnOwnerThatWentAnswersNothing)
{
    preset ("a.prt", {{"FxImage", "photo.png"}});
    auto owner = std::make_unique<platform::DialogOwner>();
    bool answered = false;

    gui::scanPresetsForMedia (
        fx::showPresetFolderPath ("Old"), [&] (const juce::StringArray&) { answered = true; }, owner.get());
    // The owner goes before the message loop has run again, so the scan is already started but its
    // result cannot have been delivered through the loop.
    owner.reset();

    // Half a second gives a stray answer time to arrive; the job count then shows that the scan
    // itself has ended too.
    runMessageLoop (500);
    EXPECT_FALSE (answered);
    EXPECT_EQ (gui::runningProgressJobs(), 0);
}

TEST_F (MediaJobsTest, AShowWithAMediaFolderIsReadyWithoutAQuestion)
{
    // The folder is left empty: its existence alone makes the show count as ready, whatever it
    // contains.
    ASSERT_TRUE (showMedia().createDirectory());
    platform::DialogOwner owner;

    EXPECT_EQ (ensure (owner), std::optional<bool> (true));
    EXPECT_TRUE (dialogs->getRecords().empty());
    EXPECT_EQ (loads.count, 0);
}

TEST_F (MediaJobsTest, YesUpgradesTheShowSaysSoAndReloadsIt)
{
    const auto a = writeMediaFile (outside ("pics/a.png"));
    const auto clip = writeMediaFile (outside ("clips/intro.webm"));
    const auto withMedia = preset ("Bank/p.prt", {{"FxImage", a.getFullPathName()}, {"FxVPX", clip.getFullPathName()}});
    const auto noMedia = preset ("Bank/q.prt", {{"FxText", std::nullopt}});
    // Kept to prove that a preset without media is left alone; together with the time check below,
    // it also rules out a rewrite with identical text.
    const auto noMediaText = noMedia.loadFileAsString();
    platform::DialogOwner owner;
    // Answers are button indexes, so with the buttons "Yes" and "No", 0 accepts and 1 declines. It
    // is queued before the call so that it is there when the question opens.
    dialogs->queueAnswer (0);

    EXPECT_EQ (ensure (owner), std::optional<bool> (true));

    ASSERT_EQ (titles(), juce::StringArray (oldShowTitle, successTitle));
    EXPECT_TRUE (record (0).isQuestion);
    EXPECT_EQ (record (0).request.message,
               "The media library needs to be initialised once to work with this older show. Proceed?");
    EXPECT_EQ (record (0).request.buttons, juce::StringArray ("Yes", "No"));
    EXPECT_EQ (record (0).request.owner, &owner);
    EXPECT_EQ (record (1).request.icon, platform::DialogIcon::info);
    EXPECT_EQ (record (1).request.message, "You can now add images & videos to your presets, and manage your media "
                                           "files from the 'Manage media...' button.");

    // The show is reloaded once for the whole upgrade, because at least one preset changed on
    // disk.
    EXPECT_EQ (loads.count, 1);
    EXPECT_EQ (ShowManager::instance().getCurrentShowName(), "Old");
    // The full paths have become bare file names, which now refer to the copies in the show's
    // media folder.
    EXPECT_EQ (lumora::test::pathsReadByPython (withMedia, folders.root()), juce::StringArray ("a.png", "intro.webm"));
    EXPECT_TRUE (showMedia().getChildFile ("a.png").existsAsFile());
    EXPECT_TRUE (showMedia().getChildFile ("intro.webm").existsAsFile());
    EXPECT_EQ (noMedia.loadFileAsString(), noMediaText);
    EXPECT_EQ (noMedia.getLastModificationTime(), longAgo);

    // From now on the show is ready at once.
    EXPECT_EQ (ensure (owner), std::optional<bool> (true));
    // Still the two boxes from the first round: no second question, no second success message.
    EXPECT_EQ (dialogs->getRecords().size(), 2u);
    EXPECT_EQ (loads.count, 1);
}

TEST_F (MediaJobsTest, AnUpgradeThatChangesNoPresetDoesNotReloadTheShow)
{
    // This picture does not exist, so nothing can be copied and the preset keeps its reference.
    // The media folder is still made and success reported, but with no preset rewritten there is
    // nothing to reload.
    const auto missing = preset ("p.prt", {{"FxImage", "C:/pics/gone.png"}});
    platform::DialogOwner owner;
    dialogs->queueAnswer (0);

    EXPECT_EQ (ensure (owner), std::optional<bool> (true));

    EXPECT_EQ (titles(), juce::StringArray (oldShowTitle, successTitle));
    EXPECT_EQ (loads.count, 0);
    EXPECT_TRUE (showMedia().isDirectory());
    EXPECT_EQ (missing.getLastModificationTime(), longAgo);
}

TEST_F (MediaJobsTest, NoCancelsAndChangesNothing)
{
    const auto a = writeMediaFile (outside ("a.png"));
    const auto file = preset ("p.prt", {{"FxImage", a.getFullPathName()}});
    const auto text = file.loadFileAsString();
    platform::DialogOwner owner;
    dialogs->queueAnswer (1);

    EXPECT_EQ (ensure (owner), std::optional<bool> (false));

    ASSERT_EQ (titles(), juce::StringArray (oldShowTitle, "Operation cancelled"));
    EXPECT_EQ (record (1).request.icon, platform::DialogIcon::warning);
    EXPECT_EQ (record (1).request.message,
               "You need to initialise the media library before you can edit images or videos in this older show.");
    EXPECT_FALSE (showMedia().exists());
    // Neither the show's media folder nor the library root above it may appear, since an existing
    // show folder would make the next check skip the question.
    EXPECT_FALSE (library().exists());
    EXPECT_EQ (file.loadFileAsString(), text);
    EXPECT_EQ (file.getLastModificationTime(), longAgo);
    EXPECT_EQ (loads.count, 0);

    // The next media action asks again.
    dialogs->queueAnswer (1);
    EXPECT_EQ (ensure (owner), std::optional<bool> (false));
    // Two boxes per round, the question and the cancel notice, make four after two rounds.
    EXPECT_EQ (dialogs->getRecords().size(), 4u);
}

TEST_F (MediaJobsTest, AnOwnerThatGoesWhileTheQuestionIsOpenGetsNoAnswer)
{
    const auto a = writeMediaFile (outside ("a.png"));
    const auto file = preset ("p.prt", {{"FxImage", a.getFullPathName()}});
    auto owner = std::make_unique<platform::DialogOwner>();
    bool answered = false;

    gui::ensureShowMediaLibrary (owner.get(), [&] (bool) { answered = true; });
    // No answer was queued, so the question stays open; it is already pending when the call
    // returns.
    ASSERT_EQ (dialogs->getNumPending(), 1);

    owner.reset();
    EXPECT_EQ (dialogs->getNumPending(), 0);
    // Destroying the owner withdraws its question, so there is nothing left to answer and the call
    // reports false.
    EXPECT_FALSE (dialogs->answerPending (0));

    runMessageLoop (300);
    EXPECT_FALSE (answered);
    EXPECT_FALSE (showMedia().exists());
    EXPECT_EQ (file.getLastModificationTime(), longAgo);
}

TEST_F (MediaJobsTest, AnOwnerThatGoesBeforeAReadyShowIsAnsweredGetsNothing)
{
    ASSERT_TRUE (showMedia().createDirectory());
    auto owner = std::make_unique<platform::DialogOwner>();
    bool answered = false;

    gui::ensureShowMediaLibrary (owner.get(), [&] (bool) { answered = true; });
    // The show is ready, but the answer is still on its way when the owner goes, so the owner has
    // to be checked again at delivery and not just at the call.
    owner.reset();

    runMessageLoop (300);
    EXPECT_FALSE (answered);
}

TEST_F (MediaJobsTest, AMediaFolderThatCannotBeMadeIsReportedAsAFailure)
{
    // The media folder setting names a file: nothing can be made below it.
    releaseSettings();
    // Repeats the constructor's sequence with another folder: fresh settings, then the value, then
    // initMediaFolder.
    createSettings();
    const auto blocker = writeMediaFile (folders.root().getChildFile ("not a folder"));
    setSetting (Setting::mediaFolder, blocker.getFullPathName());
    initMediaFolder();

    const auto a = writeMediaFile (outside ("a.png"));
    const auto file = preset ("p.prt", {{"FxImage", a.getFullPathName()}});
    platform::DialogOwner owner;
    dialogs->queueAnswer (0);

    EXPECT_EQ (ensure (owner), std::optional<bool> (false));

    ASSERT_EQ (titles(), juce::StringArray (oldShowTitle, "Media library not initialised"));
    EXPECT_EQ (record (1).request.icon, platform::DialogIcon::warning);
    EXPECT_TRUE (record (1).request.message.contains ("could not be created")) << record (1).request.message;
    // The message names the folder that was attempted, the show's own one below the configured
    // path.
    EXPECT_TRUE (record (1).request.message.contains (blocker.getFullPathName() + "/Old"));
    EXPECT_EQ (file.getLastModificationTime(), longAgo);
    EXPECT_EQ (loads.count, 0);
}

TEST_F (MediaJobsTest, AShowWithoutItsFolderIsReportedAsNotInitialised)
{
    // Only the folder of "Old" was created, so this show has a name but no presets on disk.
    ShowManager::instance().setCurrentShowName ("Ghost");
    platform::DialogOwner owner;
    dialogs->queueAnswer (0);

    EXPECT_EQ (ensure (owner), std::optional<bool> (false));

    ASSERT_EQ (titles(), juce::StringArray (oldShowTitle, "Media library not initialised"));
    EXPECT_TRUE (record (1).request.message.contains (fx::showPresetFolderPath ("Ghost")));
    // No empty media folder may be left behind, or the next check would take the show as ready.
    EXPECT_FALSE (showMedia ("Ghost").exists());
}

TEST_F (MediaJobsTest, AFileThatCannotBeCopiedIsNamedInAWarningInsteadOfTheSuccessBox)
{
    const auto big = outside ("big.png");
    ASSERT_TRUE (big.getParentDirectory().createDirectory());
    // 20000 bytes is well over the 4096 allowed during the upgrade, so copying this file fails
    // while the small one goes through. It is written before the limit applies.
    ASSERT_TRUE (big.replaceWithText (juce::String::repeatedString ("x", 20000)));
    const auto small = writeMediaFile (outside ("small.png"));
    const auto file = preset ("p.prt", {{"FxImage", small.getFullPathName()}, {"FxImage", big.getFullPathName()}});
    platform::DialogOwner owner;
    dialogs->queueAnswer (0);

    std::optional<bool> result;
    {
        // The inner block confines the limit to the upgrade, so the checks that follow run without
        // it.
        const lumora::test::FileSizeLimit limit (4096);
        result = ensure (owner);
    }

    // The library exists, so the media action may go on; the reference to the big file stays.
    EXPECT_EQ (result, std::optional<bool> (true));
    ASSERT_EQ (titles(), juce::StringArray (oldShowTitle, "Media library initialised with errors"));
    EXPECT_TRUE (record (1).request.message.contains (big.getFullPathName())) << record (1).request.message;
    EXPECT_EQ (lumora::test::pathsReadByPython (file, folders.root()),
               juce::StringArray ("small.png", big.getFullPathName()));
    // A partial upgrade still reloads the show, because the reference to small.png was rewritten.
    EXPECT_EQ (loads.count, 1);
}

//==============================================================================
TEST_F (MediaJobsTest, TheQuestionAsTheUserSeesIt)
{
    // This replaces the scripted service with the real one, so dialogs, titles() and record() must
    // not be used from here on. The destructor still restores the service that was there before
    // the fixture.
    platform::setDialogService (std::make_unique<gui::JuceDialogService>());
    juce::Component view;
    view.setSize (800, 500);
    auto owner = std::make_unique<gui::ComponentDialogOwner> (view);
    bool answered = false;

    gui::ensureShowMediaLibrary (owner.get(), [&] (bool) { answered = true; });

    // Gives null both when nothing is modal and when the modal component is not an alert window,
    // so it serves to wait for the box to open and to close.
    auto topAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    ASSERT_TRUE (runMessageLoopUntil ([&] { return topAlert() != nullptr; }));
    EXPECT_EQ (topAlert()->getName(), oldShowTitle);
    runMessageLoop (200);
    savePng (snapshot (*topAlert()), "old-show-question");

    // Nobody presses a button: losing its owner must close the real window as well, and without
    // calling back.
    owner.reset();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return topAlert() == nullptr; }));
    EXPECT_FALSE (answered);
}
} // namespace
