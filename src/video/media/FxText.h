#pragma once

#include "video/FxShape.h"

/**
    A line of text fitted into a box and filled with the layer's colour gradient: "width" and
    "height" (fractions of the layer) size the box, whose height is also the font height. The text
    is squeezed sideways down to 1 % of its width to fit, and shortened beyond that. Type 1, default
    name "Text".

    The typeface name is kept as stored ("Arial Black" by default, written into the tree only once
    set); it is mapped onto an installed face each time the layer draws (fx::typefaceMapper).
    setText() and setFont() run under the scene lock, like every edit of a layer.
*/
class FxText : public FxShape
{
public:
    static constexpr const char* defaultText = "The text...";
    static constexpr const char* defaultFont = "Arial Black";

    FxText();
    explicit FxText (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;

    /** Rasterises the text into an image of the part of the layer that can show, then draws it. */
    void render (juce::Graphics& g, bool isOutput) override;

    void createProperties();

    /** Writes "text" into the tree and the cached text. */
    void setText (const juce::String& newText);

    /** Writes "font" (a typeface name) into the tree and the cached name. */
    void setFont (const juce::String& typefaceName);

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getFont() const noexcept { return font; }

    std::unique_ptr<FxProperty> width, height;

private:
    juce::String text{defaultText};
    juce::String font{defaultFont};
};

namespace fx
{
/** The font mapped through fx::typefaceMapper (as it is when none is installed). */
juce::Font installedFont (const juce::Font& font);

/** Fills the image with the colour and writes the text on it in black, in the default typeface at
    height 40, centred and shortened with an ellipsis when it does not fit (the image and video
    layers' pictures before a file is chosen). */
void paintPlaceholder (juce::Image& image, juce::Colour background, const juce::String& text);
} // namespace fx
