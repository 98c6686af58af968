/*
 * Draws a text layer by rasterising the text into a temporary image and copying that to the
 * target. The setters write each value twice, into the tree that is saved and into the member that
 * render() reads, and the two must stay equal. The font helpers here also serve the placeholder
 * pictures.
 */
#include "video/media/FxText.h"

#include "video/FxEnvironment.h"

namespace fx
{
juce::Font installedFont (const juce::Font& font)
{
    // Loaded once, so the pointer tested is the one called.
    if (auto mapper = typefaceMapper.load())
        return mapper (font);

    return font;
}

void paintPlaceholder (juce::Image& image, juce::Colour background, const juce::String& text)
{
    juce::Graphics g (image);
    g.fillAll (background);
    g.setColour (juce::Colours::black);
    g.setFont (installedFont (juce::Font (FxText::defaultFont, 40.0f, juce::Font::plain)));
    g.drawText (text, image.getBounds(), juce::Justification::centred, true);
}
} // namespace fx

FxText::FxText() : FxShape (textLayer, "FxText", "Text")
{
    createProperties();
    tree.setProperty ("text", text, nullptr);
}

// Delegating first creates the properties and defaults that the loading below then overwrites.
FxText::FxText (const juce::XmlElement* element) : FxText()
{
    loadXml (element);
    loadTypeProperties (element);

    if (element == nullptr)
        return;

    // A missing or empty attribute keeps the default.
    if (const auto stored = element->getStringAttribute ("text"); stored.isNotEmpty())
        setText (stored);

    if (const auto stored = element->getStringAttribute ("font"); stored.isNotEmpty())
        setFont (stored);
}

void FxText::createProperties()
{
    makeTypeProperty (width, "Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (height, "Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
}

std::unique_ptr<FxShape> FxText::clone() const
{
    // The copy goes through XML, so it carries over just what createXml() writes and the
    // constructor reads back.
    const auto xml = createXml();
    return std::make_unique<FxText> (xml.get());
}

void FxText::setText (const juce::String& newText)
{
    tree.setProperty ("text", newText, nullptr);
    text = newText;
}

void FxText::setFont (const juce::String& typefaceName)
{
    tree.setProperty ("font", typefaceName, nullptr);
    font = typefaceName;
}

void FxText::render (juce::Graphics& g, bool isOutput)
{
    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden || text.isEmpty())
        return;

    const auto [px, py, pw, ph] = pixelBounds;
    const float bw = width->getValue() * (float) pw;
    const float bh = height->getValue() * (float) ph;

    // Only the part of the layer inside the clip can show: the image covers that part, so a layer
    // far larger than the frame costs no more than the frame.
    const auto visible = g.getClipBounds().getIntersection ({px, py, pw, ph});

    if (visible.isEmpty())
        return;

    juce::Image image (juce::Image::ARGB, visible.getWidth(), visible.getHeight(), true);

    {
        juce::Graphics ig (image);
        // Shifts the layer's origin into the cropped image: with the layer at -100 and the visible
        // part starting at 0, the first image column shows layer column 100.
        ig.setOrigin (px - visible.getX(), py - visible.getY());
        // Spans the whole layer rather than the visible part, so clipping does not move the
        // gradient.
        colour.applyGradientFill (ig, 0, 0, pw, ph, 1.0f);
        // The clamp keeps the font height above zero when the height property is 0.
        ig.setFont (fx::installedFont (juce::Font (font, juce::jlimit (0.1f, 10000.0f, bh), juce::Font::plain)));
        ig.setOpacity (alpha);
        // Centred in the layer: at 800 pixels and width 0.5 the box is 400 wide and starts at 200.
        // Above 1.0 the start turns negative and the box overhangs both sides.
        const juce::Rectangle<int> box (fx::truncateToInt ((double) pw / 2.0 - bw / 2.0),
                                        fx::truncateToInt ((double) ph / 2.0 - bh / 2.0), fx::truncateToInt (bw),
                                        fx::truncateToInt (bh));
        ig.drawFittedText (text, box, juce::Justification::centred, 1, 0.01f);
    }

    g.drawImageAt (image, visible.getX(), visible.getY());
}
