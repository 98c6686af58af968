/*
 * Lays image buttons out in one row and sizes itself to fit them, so each added button makes the
 * bar one step wider.
 */
#include "editor/devices/panel/FloatingToolbar.h"

FloatingToolbar::FloatingToolbar()
{
    setName ("FloatingToolbar");
}

FloatingToolbar::~FloatingToolbar() = default;

void FloatingToolbar::addButton (juce::ImageButton* button, const juce::Image& image)
{
    const juce::Colour lightYellow (0xFFFFFFE0);
    // The opaque overlay colour replaces the image's own colours and leaves its alpha as the
    // shape; the first false stops the image from resizing the button.
    button->setImages (false, true, true, image, 0.5f, lightYellow, image, 0.5f, lightYellow, image, 1.0f, lightYellow);
    // This list deletes the button; the other one only keeps the row's order.
    owned.add (button);
    addAndMakeVisible (button);
    buttons.push_back (button);
    resized();
}

void FloatingToolbar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF555555).withAlpha (0.7f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void FloatingToolbar::resized()
{
    for (size_t k = 0; k < buttons.size(); ++k)
        buttons[k]->setBounds (margin + buttonStep * (int) k, margin, buttonSize, buttonSize);

    // setSize() calls resized() again only when the size changes, and then finds it unchanged.
    setSize (margin + buttonStep * (int) buttons.size(), height);
}
