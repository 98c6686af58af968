#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The heading label of the effect editors and of other panels: its text, centred in "Arial" 14,
    on a rounded plate in the lighter GUI colour with a faint noise texture and a dark rim. The
    text colour follows the GUI colours.

    Message thread.
*/
class FxTitle : public juce::Label
{
public:
    /** The corner size of the plate and the thickness of its rim. */
    static constexpr float cornerSize = 6.0f;
    static constexpr float rimThickness = 2.0f;

    /** The opacity of the texture over the plate. */
    static constexpr float textureOpacity = 0.03f;

    /** A title showing the text (its component name is the text too). */
    explicit FxTitle (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;

private:
    juce::Image texture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxTitle)
};
