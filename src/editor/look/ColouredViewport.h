#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A viewport filled with one colour behind what it shows. Everything else, including who owns
    the viewed component, is juce::Viewport's.

    Message thread.
*/
class ColouredViewport : public juce::Viewport
{
public:
    /** A viewport named "ColouredViewport", filled with the colour. */
    explicit ColouredViewport (juce::Colour colour);

    /** Fills the whole viewport with the fill colour. */
    void paint (juce::Graphics&) override;

    /** The fill colour. A derived view that follows the look-and-feel stores the base colour here
        again in lookAndFeelChanged() and repaints. */
    juce::Colour fillColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColouredViewport)
};
