/*
 * Holds a text beside the unused number of its base class. Writers and readers copy it under a
 * spin lock, and the display text is derived from such a copy on each request.
 */
#include "engine/params/StringParam.h"

#include "engine/core/ChangeCodes.h"

#include <algorithm>

StringParam::StringParam (ADspModule* ownerModule, const juce::String& paramName, const juce::String& initialText,
                          bool isExposed)
    : ADspParam (ownerModule, paramName, 0.0f, 1.0f, 0.0f, isExposed, false), text (initialText)
{
    setClassName ("StringParam");
}

void StringParam::setText (const juce::String& newText, bool force)
{
    {
        const juce::SpinLock::ScopedLockType lock (textLock);

        if (!force && newText == text)
            return;

        text = newText;
    }

    // Outside the block above, since the spin lock is not re-entrant and an observer may call
    // getRawText() at once.
    notify (ChangeCode::valueChanged);
}

void StringParam::setTextQuietly (const juce::String& newText)
{
    const juce::SpinLock::ScopedLockType lock (textLock);
    text = newText;
}

juce::String StringParam::getRawText() const
{
    const juce::SpinLock::ScopedLockType lock (textLock);
    return text;
}

juce::String StringParam::getText (bool raw)
{
    juce::ignoreUnused (raw);
    return displayTextOf (getRawText());
}

juce::String StringParam::getCurrentText (bool raw)
{
    return getText (raw);
}

void StringParam::setFromText (const juce::String& newText)
{
    setText (newText, false);
}

juce::String StringParam::format (float v, bool raw)
{
    juce::ignoreUnused (v, raw);
    return {};
}

juce::String StringParam::displayTextOf (const juce::String& fullText)
{
    if (fullText.length() <= 3)
        return fullText;

    // Four characters go whatever they are, so a text without an extension is shortened too:
    // "Default" shows as "Def".
    const auto stem = fullText.dropLastCharacters (4);
    const int lastSeparator = std::max (stem.lastIndexOfChar ('/'), stem.lastIndexOfChar ('\\'));
    // Without a separator the index is -1, so the substring starts at 0 and keeps the whole stem.
    return stem.substring (lastSeparator + 1);
}
