/*
 * Runs the slow media work of a show behind progress windows and answers through callbacks on the
 * message thread. One job collects the media paths that preset files use; another upgrades an
 * older show that has no media folder. ensureShowMediaLibrary() ties the steps together: it checks
 * for the folder, asks the user, runs the upgrade, and finishUpgrade() reloads the show if needed,
 * reports the outcome and passes on whether the folder is there. Workers write into shared results
 * that are read only after they finish. The owner, when given, decides whether an answer is still
 * wanted.
 */
#include "gui/media/MediaJobs.h"

#include "engine/presets/ShowManager.h"
#include "gui/GuiDialogService.h"
#include "gui/media/ProgressJob.h"
#include "platform/DialogService.h"
#include "video/media/MediaLibrary.h"
#include "video/media/ShowMediaUpgrade.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace gui
{
namespace media_jobs_detail
{
const char* const scanTitle = "Scanning media library";
const char* const upgradeTitle = "Upgrading show";

const char* const oldShowTitle = "Old show detected (media library is empty)";
const char* const oldShowText = "The media library needs to be initialised once to work with this older show. Proceed?";
const char* const successTitle = "Media library initialised successfully";
const char* const successText = "You can now add images & videos to your presets, and manage your media files from the "
                                "'Manage media...' button.";
const char* const cancelledTitle = "Operation cancelled";
const char* const cancelledText =
    "You need to initialise the media library before you can edit images or videos in this older show.";
const char* const notInitialisedTitle = "Media library not initialised";
const char* const partlyInitialisedTitle = "Media library initialised with errors";

/** Runs fn on the message thread later, unless owner (when given) has gone by then. */
void postUnlessGone (platform::DialogOwner* owner, std::function<void()> fn)
{
    // The ticket is taken now, while owner exists. The posted function asks only the ticket and
    // never touches the owner pointer, which may dangle by then.
    auto ticket = platform::DialogOwner::open (owner, {});
    juce::MessageManager::callAsync (
        [ticket, fn = std::move (fn)]
        {
            if (platform::DialogOwner::deliver (ticket))
                fn();
        });
}

bool isFolder (const juce::String& path)
{
    // An empty or relative path counts as no folder. The test for the slash comes first because
    // juce::File expects an absolute path.
    return path.startsWithChar ('/') && juce::File (path).isDirectory();
}

/** The message of the warning shown when the upgrade did not achieve everything. */
juce::String describeShortfall (const juce::String& showName, const fx::ShowMediaUpgradeReport& report, bool ready)
{
    juce::StringArray lines;

    // The first line tells whether the library can be used at all; ready means that its folder
    // exists, even if some files failed.
    if (ready)
        lines.add ("Not everything could be brought into the media library of the show \"" + showName + "\".");
    else
        lines.add ("The media library of the show \"" + showName + "\" could not be set up.");

    if (!report.ran && !ready)
        lines.add ("The show's folder was not found: " + fx::showPresetFolderPath (showName));
    else
        lines.add (report.describeFailures());

    if (ready)
        lines.add ("The references to these files were left as they were.");

    return lines.joinIntoString ("\n");
}

/** After the upgrade: reloads the show when a preset changed, tells the user what came of it and
    answers onResult, unless owner went meanwhile. */
void finishUpgrade (const juce::String& showName, const fx::ShowMediaUpgradeReport& report,
                    platform::DialogOwner* owner, std::function<void (bool)> onResult)
{
    // Taken while owner exists: reloading the show rebuilds the editor's views, which may take
    // the caller with them.
    auto ticket = platform::DialogOwner::open (owner, {});
    auto& shows = ShowManager::instance();

    // Only rewritten presets make the loaded show out of date. The name is compared because the
    // user may have switched shows during the upgrade, and reloading would then bring the old one
    // back.
    if (!report.rewrittenPresets.isEmpty() && shows.getCurrentShowName() == showName)
    {
        bool noConfiguration = false;
        shows.loadShow (showName, noConfiguration, true);
    }

    // Read from the disk instead of the report, so the answer tells what is there now, also when
    // the upgrade was skipped.
    const bool ready = isFolder (fx::showMediaFolderPath (showName));
    // Runs when the message box closes. The ticket is asked first, so a caller that went with the
    // reload or while the box was open gets no call.
    auto answer = [ticket, ready, onResult = std::move (onResult)]
    {
        if (platform::DialogOwner::deliver (ticket) && onResult)
            onResult (ready);
    };

    // The message is about the show, not the view that asked: it stays up when that view goes.
    if (report.succeeded() || (!report.ran && ready))
        platform::showMessageBox (platform::DialogIcon::info, successTitle, successText, std::move (answer));
    else
        platform::showMessageBox (platform::DialogIcon::warning, ready ? partlyInitialisedTitle : notInitialisedTitle,
                                  describeShortfall (showName, report, ready), std::move (answer));
}
} // namespace media_jobs_detail

//==============================================================================
void scanPresetsForMedia (const juce::String& folder, std::function<void (const juce::StringArray&)> onDone,
                          platform::DialogOwner* owner)
{
    using namespace media_jobs_detail;
    JUCE_ASSERT_MESSAGE_THREAD

    // Filled by the worker, read on the message thread once it has finished.
    auto found = std::make_shared<juce::StringArray>();

    // The worker gets its own copy of the folder path and shares ownership of the list, so neither
    // depends on the caller's variables after this function returns.
    launchProgressJob (
        scanTitle,
        [folder, found] (ProgressSink& sink)
        { *found = fx::collectPresetMediaPaths (fx::listPresetFiles (folder), &sink); },
        [found, onDone = std::move (onDone)]
        {
            if (onDone)
                onDone (*found);
        },
        owner, componentOf (owner));
}

void runShowMediaUpgrade (const juce::String& showName, std::function<void (const fx::ShowMediaUpgradeReport&)> onDone,
                          platform::DialogOwner* owner)
{
    using namespace media_jobs_detail;
    JUCE_ASSERT_MESSAGE_THREAD

    const auto showFolder = fx::showPresetFolderPath (showName);
    const auto mediaFolder = fx::showMediaFolderPath (showName);

    // Only a show folder that exists and has nothing at the media path is upgraded. The test is
    // exists(), not isFolder(), so a plain file of that name also stops the upgrade and is left
    // untouched.
    if (!isFolder (showFolder) || (mediaFolder.startsWithChar ('/') && juce::File (mediaFolder).exists()))
    {
        // The report of a skipped upgrade keeps its defaults apart from the folder and whether it
        // is usable, which lets finishUpgrade() tell an existing library from a missing one.
        fx::ShowMediaUpgradeReport skipped;
        skipped.mediaFolder = mediaFolder;
        skipped.mediaFolderReady = isFolder (mediaFolder);

        // Posted rather than called directly, so onDone comes after this function has returned,
        // just as it does when a job runs.
        postUnlessGone (owner,
                        [skipped, onDone = std::move (onDone)]
                        {
                            if (onDone)
                                onDone (skipped);
                        });
        return;
    }

    // The worker fills this report and the completion callback reads it; shared ownership keeps it
    // alive between the two.
    auto report = std::make_shared<fx::ShowMediaUpgradeReport>();

    launchProgressJob (
        upgradeTitle,
        [showName, showFolder, mediaFolder, report] (ProgressSink& sink)
        { *report = fx::upgradeShowMedia (showName, showFolder, mediaFolder, &sink); },
        [report, onDone = std::move (onDone)]
        {
            if (onDone)
                onDone (*report);
        },
        owner, componentOf (owner));
}

void ensureShowMediaLibrary (platform::DialogOwner* owner, std::function<void (bool)> onResult)
{
    using namespace media_jobs_detail;
    JUCE_ASSERT_MESSAGE_THREAD

    const auto showName = ShowManager::instance().getCurrentShowName();

    // The usual case: the folder is there, so no question is asked and true is answered in a later
    // message.
    if (isFolder (fx::showMediaFolderPath (showName)))
    {
        postUnlessGone (owner,
                        [onResult = std::move (onResult)]
                        {
                            if (onResult)
                                onResult (true);
                        });
        return;
    }

    // The show name is fixed before the question, so the upgrade applies to the show the user was
    // asked about even if another one is loaded meanwhile.
    platform::askYesNo (
        platform::DialogIcon::question, oldShowTitle, oldShowText,
        [owner, showName, onResult = std::move (onResult)] (bool yes) mutable
        {
            // Answered only while owner exists.
            if (!yes)
            {
                // Refusing changes nothing on disk. The false answer waits until the user has
                // closed this message.
                platform::showMessageBox (
                    platform::DialogIcon::warning, cancelledTitle, cancelledText,
                    [owner, onResult]
                    {
                        // Later, as every answer: a service may close the box at once.
                        postUnlessGone (owner,
                                        [onResult]
                                        {
                                            if (onResult)
                                                onResult (false);
                                        });
                    },
                    owner);
                return;
            }

            // The answer comes at the end of a chain: the upgrade finishes, finishUpgrade() shows
            // its message, and closing that calls onResult. An upgrade with errors can still
            // answer true, since only the presence of the media folder counts.
            runShowMediaUpgrade (
                showName,
                [owner, showName, onResult] (const fx::ShowMediaUpgradeReport& report)
                { finishUpgrade (showName, report, owner, onResult); },
                owner);
        },
        owner);
}
} // namespace gui
