/*
 * Draws a text button's own background and then an image scaled to fit inside a fixed margin.
 */
#include "editor/look/IcButton.h"

IcButton::IcButton (const juce::Image& imageToShow) : juce::TextButton ({}, {}), image (imageToShow) {}

juce::Rectangle<float> IcButton::getImageArea() const noexcept
{
    // A button of 40 by 30 pixels gives an area of 28 by 18 at (6, 6).
    return getLocalBounds().reduced (imageMargin).toFloat();
}

void IcButton::paint (juce::Graphics& g)
{
    juce::TextButton::paint (g);

    if (image.isNull() || g.isClipEmpty())
        return;

    const auto area = getImageArea();
    g.drawImageWithin (image, (int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight(),
                       juce::RectanglePlacement::centred);
}
