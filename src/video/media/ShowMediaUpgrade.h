#pragma once

#include "video/media/MediaLibrary.h"

#include <juce_core/juce_core.h>

/*
    Bringing an older show over to its own media library: every picture and video that its presets
    name anywhere on the disk is copied into the show's media folder, and each reference is
    rewritten to the bare file name. Headless: the GUI runs it behind a progress window.
*/
namespace fx
{
/** What one run of upgradeShowMedia() achieved. */
struct ShowMediaUpgradeReport
{
    /** True when the upgrade ran (runShowMediaUpgrade skips shows without a show folder and shows
        that already have a media folder). */
    bool ran = false;

    /** The show's media folder the run worked on. */
    juce::String mediaFolder;

    /** True when the show's media folder exists after the run. */
    bool mediaFolderReady = false;

    /** The number of preset files found below the show folder. */
    int presetsFound = 0;

    /** The preset files whose references were rewritten and written back. */
    juce::StringArray rewrittenPresets;

    /** The names of the files copied into the media folder. */
    juce::StringArray copiedFiles;

    /** References naming a file that does not exist (left unchanged). */
    juce::StringArray missingFiles;

    /** Files that could not be copied into the media folder (their references left unchanged). */
    juce::StringArray failedCopies;

    /** References whose file name cannot be a name in the media folder (left unchanged). */
    juce::StringArray refusedNames;

    /** Files for which every numbered name was taken (their references left unchanged). */
    juce::StringArray unnamedFiles;

    /** Preset files whose rewritten text could not be written (the file on disk is unchanged). */
    juce::StringArray unwritablePresets;

    /** True when the run stopped early because it was asked to. */
    bool stopped = false;

    /** True when the media folder exists and nothing that should have been copied or written
        failed. Missing files are not failures: there is nothing to copy. */
    bool succeeded() const noexcept
    {
        return mediaFolderReady && failedCopies.isEmpty() && refusedNames.isEmpty() && unnamedFiles.isEmpty() &&
               unwritablePresets.isEmpty() && !stopped;
    }

    /** A few lines naming what failed, for a message to the user; empty when nothing did. */
    juce::String describeFailures() const;
};

/** True when name can be a file directly inside a folder: not empty, not "." or "..", no "/", no
    "\" and no control character. */
bool isPlainMediaFileName (const juce::String& name);

/** The name with "-number" put before its extension (the part from its last "."): "clip.webm"
    and 2 give "clip-2.webm", "notes" gives "notes-2". */
juce::String numberedMediaFileName (const juce::String& name, int number);

/**
    Upgrades a show: creates the show media folder, then, for every preset below the show folder
    (see listPresetFiles), takes the "path" of each video layer ("FxVPX") and then each picture
    layer ("FxImage") of the scene (root / DmxUniverse / SpaceFx): the file it names (a "../" path
    counts from the data folder's "Media" folder) is copied into the media folder under its own
    name, or under name-N.ext when another file of that name was met before, and the reference
    becomes that name. A file copied once is not copied again. A rewritten preset replaces its file
    only once it has been written completely.

    Only absolute paths (starting with "/") name files: a Windows drive path or any other relative
    text is a missing file, never looked up in the working folder. References to missing files,
    files that fail to copy and names that are not plain file names are left as they are.

    progress gets the status "Processing show " + show name and the share of presets done; a stop
    request ends the run after the current preset. Any thread but the audio thread.
*/
ShowMediaUpgradeReport upgradeShowMedia (const juce::String& showName, const juce::String& showFolder,
                                         const juce::String& showMediaFolder, MediaJobProgress* progress = nullptr);

/**
    Copies the file at source into the show's media folder (showMediaFolderPath) as fileName,
    replacing a file of that name, creating the folder when missing. True when it was copied, or
    when the source already lies directly in that folder (nothing is copied then). False for a
    fileName that is not a plain file name or a source that is not an absolute path to a file.
*/
bool copyIntoShowMediaLibrary (const juce::String& showName, const juce::String& source, const juce::String& fileName);
} // namespace fx
