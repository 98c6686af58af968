#pragma once

#include "engine/params/ADspParam.h"

/**
    A text parameter, used for names, file paths and status texts. Its number (range 0 to 1, default
    0) is unused.

    The text may be set on one thread (the DMX output thread posts status texts) while another reads
    it, so the text is guarded by a spin lock held only for the copy; observers are told outside it.
*/
class StringParam : public ADspParam
{
public:
    /** Not smoothed. Message thread. */
    StringParam (ADspModule* owner, const juce::String& name, const juce::String& initialText, bool exposed);

    /**
        Stores the text and notifies ChangeCode::valueChanged, unless force is false and the text is
        unchanged. Counts no change. Any thread but the audio thread (it allocates).
    */
    void setText (const juce::String& newText, bool force);

    /** Stores the text without notification. Any thread but the audio thread. */
    void setTextQuietly (const juce::String& newText);

    /** The whole text as stored. Any thread but the audio thread. */
    juce::String getRawText() const;

    /**
        The display text: a text of up to 3 characters whole; a longer one without its last 4
        characters (an extension such as ".wav") and without everything up to its last "/" or "\"
        ("C:/Samples/Kick.wav" shows as "Kick").
    */
    juce::String getText (bool raw) override;

    /** The display text, as getText(). */
    juce::String getCurrentText (bool raw) override;

    /** setText (text, false). */
    void setFromText (const juce::String& text) override;

    /** Empty text: a text parameter's number has no text of its own. */
    juce::String format (float value, bool raw) override;

    /** The display form of any text (see getText()). */
    static juce::String displayTextOf (const juce::String& text);

private:
    juce::String text;
    mutable juce::SpinLock textLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringParam)
};
