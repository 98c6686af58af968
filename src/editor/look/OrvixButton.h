#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The editor's text button: its look-and-feel draws the background in the button's
    TextButton::buttonColourId, or in TextButton::buttonOnColourId while its toggle state is on,
    then the text over it. Everything else is juce::TextButton's.

    Message thread.
*/
class OrvixButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixButton)
};
