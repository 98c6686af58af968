/*
 * Judges a name by code points rather than UTF-8 bytes, so "é" (U+00E9, 233) passes.
 */
#include "engine/presets/ItemNames.h"

bool isSafeItemName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '/' || c == '\\' || c < 32 || (c >= 127 && c <= 159))
            return false;
    }

    return true;
}
