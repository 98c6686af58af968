#pragma once

#include <juce_core/juce_core.h>

/**
    Gives a first start its presets: when the data folder has no "Presets" folder, creates it and
    copies everything in the installation folder's "Presets" folder into it. Nothing is copied when
    the folder exists, even when it is empty, so the user's deletions stand. Returns true when the
    copy was made; a missing installation folder or a failed copy is logged and gives false.
    Message thread.
*/
bool copyFactoryPresets (const juce::File& installFolder, const juce::File& dataFolder);
