#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The look of the editor's popup menus: JUCE's LookAndFeel_V2 with a plain 12-pixel font in the
    default typeface. There is one in the process, created by the first applyTo() and never
    deleted, so that no menu can outlive it.

    Message thread only.
*/
class PopupLF : public juce::LookAndFeel_V2
{
public:
    /** The height of the menus' font. */
    static constexpr float menuFontHeight = 12.0f;

    /** Gives the menu the process's PopupLF, creating it on the first call. */
    static void applyTo (juce::PopupMenu& menu);

    /** The process's PopupLF, creating it on the first call. */
    static PopupLF& getInstance();

    juce::Font getPopupMenuFont() override;

private:
    PopupLF() = default;

    float fontHeight = menuFontHeight;

    JUCE_DECLARE_NON_COPYABLE (PopupLF)
};
