/*
 * Fills a component with one colour and deletes the children still attached when it is destroyed.
 */
#include "editor/look/ColouredBox.h"

ColouredBox::ColouredBox (juce::Colour colour) : juce::Component ("ColouredBox"), fillColour (colour) {}

ColouredBox::~ColouredBox()
{
    // Counted afresh on each pass, since deleting one child may remove others.
    for (int count = getNumChildComponents(); count > 0; count = getNumChildComponents())
    {
        auto* child = getChildComponent (count - 1);
        removeChildComponent (child);
        delete child;
    }
}

void ColouredBox::paint (juce::Graphics& g)
{
    g.fillAll (fillColour);
}
