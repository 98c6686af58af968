/*
 * Paints one flat colour behind a viewport's content.
 */
#include "editor/look/ColouredViewport.h"

ColouredViewport::ColouredViewport (juce::Colour colour) : juce::Viewport ("ColouredViewport"), fillColour (colour) {}

void ColouredViewport::paint (juce::Graphics& g)
{
    g.fillAll (fillColour);
}
