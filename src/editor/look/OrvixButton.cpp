/*
 * Passes a text button's painting to its look-and-feel, the background first so that the text lies
 * on top.
 */
#include "editor/look/OrvixButton.h"

void OrvixButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto& lookAndFeel = getLookAndFeel();
    // A colour set on the button itself wins over the look-and-feel's.
    const auto colour = findColour (getToggleState() ? buttonOnColourId : buttonColourId);

    lookAndFeel.drawButtonBackground (g, *this, colour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    lookAndFeel.drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
