#pragma once

#include <juce_core/juce_core.h>

/*
    The media library on disk: one folder per show inside the media folder, holding the show's
    pictures and videos, and the list of the files the show's presets use. Paths are text, as the
    presets store them; nothing here shows a window.
*/
namespace fx
{
/** The show's folder of the media library: normaliseMediaPath (media folder + "/" + show name),
    without a trailing "/"; empty when there is no media folder. */
juce::String showMediaFolderPath (const juce::String& showName);

/** The folder of the show's presets, ending with "/": the data folder + "Presets/" for
    "Default Show", else the data folder + "Shows/" + show name + "/". */
juce::String showPresetFolderPath (const juce::String& showName);

/**
    The "path" values that the current show's presets use for their pictures and videos, as the
    last look at the presets found them (the media window fills it when it opens to manage the
    library). Message thread only.
*/
juce::StringArray& usedMediaPaths();

//==============================================================================
/**
    What a media job running on a worker thread tells whoever shows its progress. The job calls it
    from its own thread.
*/
class MediaJobProgress
{
public:
    virtual ~MediaJobProgress() = default;

    /** The share of the work done, 0 to 1. */
    virtual void setProgress (double proportion) = 0;

    /** A line saying what the job is doing. */
    virtual void setStatus (const juce::String& text) = 0;

    /** True once the job should give up: it returns soon after, with what it has. */
    virtual bool shouldStop() const = 0;
};

/** True when the file name (not the path) ends with the preset extension ".prt", compared exactly. */
bool isPresetFileName (const juce::String& fileName);

/**
    The preset files below the folder, at any depth (banks are sub-folders), sorted by path so that
    every run meets them in the same order. A link back up the tree is not followed; a folder that
    does not exist or is not an absolute path gives none. Any thread (it only reads the file system).
*/
juce::Array<juce::File> listPresetFiles (const juce::String& folder);

/**
    The media references of the presets: the non-empty "path" values of the video layers ("FxVPX")
    and then the picture layers ("FxImage") of each preset's scene (FenwoldPreset / DmxUniverse /
    SpaceFx), in the order met, each once (exact comparison). A file that cannot be read or parsed,
    or has no scene, adds nothing. Progress, when given, is set to i / n before preset i is read,
    and a stop request ends the reading early. Any thread.
*/
juce::StringArray collectPresetMediaPaths (const juce::Array<juce::File>& presetFiles,
                                           MediaJobProgress* progress = nullptr);
} // namespace fx
