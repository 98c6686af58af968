/*
 * Draws a heading in layers: a rounded plate, a faint tiled texture, a rim and then the label's
 * text. The constructor loads the texture once, while paint reads the plate and rim colours afresh
 * each time.
 */
#include "editor/look/FxTitle.h"

#include "editor/look/GuiColours.h"
#include "engine/files/EmbeddedResources.h"
#include "gui/Fonts.h"

FxTitle::FxTitle (const juce::String& text) : juce::Label (text, text)
{
    setFont (gui::editorFont ("Arial", 14.0f));
    setJustificationType (juce::Justification::centred);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, guiTextColour());

    int size = 0;

    // A resource that is absent or cannot be decoded leaves the image null, and paint then skips
    // the texture.
    if (const auto* data = findEmbeddedResource ("noise_png", size); data != nullptr && size > 0)
        texture = juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

void FxTitle::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();

    g.setColour (guiLighterColour());
    g.fillRoundedRectangle (area, cornerSize);

    juce::Path plate;
    plate.addRoundedRectangle (area, cornerSize);
    // The tiled fill covers the whole clip region, so without this clip it would spill into the
    // corners outside the plate.
    g.reduceClipRegion (plate);

    if (texture.isValid())
    {
        g.setTiledImageFill (texture, 0, 0, textureOpacity);
        g.fillAll();
    }

    g.setColour (guiDarkColour());
    g.drawRoundedRectangle (area, cornerSize, rimThickness);

    getLookAndFeel().drawLabel (g, *this);
}

void FxTitle::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    // The label stores its text colour, so unlike the plate's colours it has to be set again here.
    setColour (juce::Label::textColourId, guiTextColour());
}
