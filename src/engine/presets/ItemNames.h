#pragma once

#include <juce_core/juce_core.h>

/**
    True when the name can become a single file or folder name inside a known folder: it is not
    empty, not "." or "..", and holds no "/" or "\" and no control character (U+0000..U+001F and
    U+007F..U+009F). Bank and preset names are used as folder and file names as they stand, so every
    path that turns such a name into a file name checks it first. Any thread.
*/
bool isSafeItemName (const juce::String& name);
