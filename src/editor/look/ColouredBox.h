#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A plain panel filled with one colour, as a rule one of the GUI colours (GuiColours.h). Many of
    the editor's panels are built on it.

    It owns its children: whatever is added to it is deleted with it, so a panel built on it adds
    its children as plain pointers and never deletes them itself. A child removed from it before
    then is the remover's again.

    Message thread.
*/
class ColouredBox : public juce::Component
{
public:
    /** A box named "ColouredBox", filled with the colour. */
    explicit ColouredBox (juce::Colour colour);

    /** Removes the children, the last one first, and deletes each. */
    ~ColouredBox() override;

    /** Fills the whole box with the fill colour, and draws nothing else. */
    void paint (juce::Graphics&) override;

    /** The fill colour. A derived panel that follows the look-and-feel stores the base colour here
        again in lookAndFeelChanged() and repaints. */
    juce::Colour fillColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColouredBox)
};
