/*
 * Gives control-surface views their shared defaults: the selection outline, mouse blocking while
 * inactive, and the tag report to an optional listener. A view that overrides paint() has to call
 * paintSelection() itself to keep the outline.
 */
#include "surface/PluginObjectView.h"

#include "surface/PluginObjectListener.h"

PluginObjectView::PluginObjectView (PluginObjectListener* listenerToUse) : listener (listenerToUse) {}

PluginObjectView::~PluginObjectView() = default;

void PluginObjectView::paint (juce::Graphics& g)
{
    if (selected)
        paintSelection (g);
}

void PluginObjectView::paintSelection (juce::Graphics& g) const
{
    g.setColour (juce::Colour (selectionColour));
    g.drawRect (0, 0, getWidth(), getHeight(), 1);
}

void PluginObjectView::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    setInterceptsMouseClicks (shouldBeActive, shouldBeActive);
}

void PluginObjectView::setTag (int newTag)
{
    // Stored before the call, so a listener that reads getTag() in tagChanged() already gets the
    // new value.
    tag = newTag;

    if (listener != nullptr)
        listener->tagChanged (newTag);
}

juce::Image PluginObjectView::getCurrentImage()
{
    return {};
}

std::unique_ptr<PluginImages> PluginObjectView::createImages (const juce::String& imagePath)
{
    return std::make_unique<PluginImages> (imagePath);
}

void PluginObjectView::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}
