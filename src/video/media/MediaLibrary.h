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
} // namespace fx
