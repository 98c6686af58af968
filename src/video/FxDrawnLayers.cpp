/*
 * Draws the circle, rectangle, mask, star and starfield layers from their current property values.
 * A layer's constructor makes its properties before it reads XML into them, and clone goes through
 * that same constructor with the XML of the layer's tree. The render methods leave early at zero
 * opacity or when the layer is hidden, then size their figure from pixelBounds and the properties.
 * The mask paints black gradients instead of the layer's colours, and the starfield draws from an
 * image it rebuilds only when its look changes.
 */
#include "video/FxDrawnLayers.h"

#include "platform/Random.h"
#include "video/FxEnvironment.h"

#include <cmath>

namespace
{
/** A new layer of the same type from the layer's tree written as XML. */
template <typename Layer> std::unique_ptr<FxShape> cloneFromTree (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return std::make_unique<Layer> (xml.get());
}

float randomUnit() noexcept
{
    // The divisor is one above randomMax so that the largest number still falls short of 1, before
    // rounding to float.
    return (float) platform::nextRandom() / (float) (platform::randomMax + 1);
}
} // namespace

//==============================================================================
FxCircle::FxCircle() : FxShape (circleLayer, "FxCircle", "Circle")
{
    createProperties();
}

// The delegated constructor runs first: the properties must exist before loadTypeProperties can
// read their values.
FxCircle::FxCircle (const juce::XmlElement* element) : FxCircle()
{
    loadXml (element);
    loadTypeProperties (element);
}

void FxCircle::createProperties()
{
    makeTypeProperty (shape, "Circle : Shape", "shape", 0.0f, -0.99f, 0.99f);
    makeTypeProperty (size, "Circle : Size", "size", 1.0f, 0.0f, 2.0f);
}

std::unique_ptr<FxShape> FxCircle::clone() const
{
    return cloneFromTree<FxCircle> (tree);
}

void FxCircle::render (juce::Graphics& g, bool isOutput)
{
    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden)
        return;

    const auto [px, py, pw, ph] = pixelBounds;
    const float sizeValue = size->getValue();
    // The smaller side decides, so at shape 0 the figure is a true circle whatever the form of the
    // bounds.
    const float d = juce::jmin (sizeValue * (float) pw, sizeValue * (float) ph);
    const float s = shape->getValue();

    float ellipseWidth = d, ellipseHeight = d;

    // A positive shape flattens the circle and a negative one narrows it. In bounds of 200 by 100
    // at size 1, d is 100: shape 0.5 gives 100 by 50, and shape -0.25 gives 75 by 100.
    if (s > 0.0f)
        ellipseHeight = (1.0f - s) * d;
    else if (s < 0.0f)
        ellipseWidth = (1.0f + s) * d;

    const float ex = (float) px + (float) pw / 2.0f - ellipseWidth / 2.0f;
    const float ey = (float) py + (float) ph / 2.0f - ellipseHeight / 2.0f;

    // The fill has to be set before the ellipse is painted with it. Its box is cut to whole
    // pixels, while the ellipse keeps its fractions.
    colour.applyGradientFill (g, (int) ex, (int) ey, (int) ellipseWidth, (int) ellipseHeight, alpha);
    g.fillEllipse (ex, ey, ellipseWidth, ellipseHeight);
}

//==============================================================================
FxRect::FxRect() : FxShape (rectLayer, "FxRect", "Rectangle")
{
    createProperties();
}

FxRect::FxRect (const juce::XmlElement* element) : FxRect()
{
    loadXml (element);
    loadTypeProperties (element);
}

void FxRect::createProperties()
{
    makeTypeProperty (width, "Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (height, "Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (alignw, "Rectangle : Align W", "alignw", 1.0f, 0.0f, 2.0f);
    makeTypeProperty (alignh, "Rectangle : Align H", "alignh", 1.0f, 0.0f, 2.0f);
}

std::unique_ptr<FxShape> FxRect::clone() const
{
    return cloneFromTree<FxRect> (tree);
}

void FxRect::render (juce::Graphics& g, bool isOutput)
{
    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden)
        return;

    const auto [px, py, pw, ph] = pixelBounds;
    const float rw = width->getValue() * (float) pw;
    const float rh = height->getValue() * (float) ph;

    float rx = 0.0f, ry = 0.0f;

    // 0 is left, 1 centre and anything else right. A width above 1 overhangs the bounds: in bounds
    // 200 wide, width 2 gives rw 400, and centring puts rx 100 pixels left of px.
    switch (fx::truncateToInt (alignw->getValue()))
    {
        case 0:
            rx = (float) px;
            break;
        case 1:
            rx = (float) px + (float) pw / 2.0f - rw / 2.0f;
            break;
        default:
            rx = (float) px + (float) pw - rw;
            break;
    }

    // This axis counts upwards: 0 rests the rectangle on the bottom edge, and the default case
    // puts it at the top.
    switch (fx::truncateToInt (alignh->getValue()))
    {
        case 0:
            ry = (float) py + (float) ph - rh;
            break;
        case 1:
            ry = (float) py + (float) ph / 2.0f - rh / 2.0f;
            break;
        default:
            ry = (float) py;
            break;
    }

    colour.applyGradientFill (g, (int) rx, (int) ry, (int) rw, (int) rh, alpha);
    g.fillRect (rx, ry, rw, rh);
}

//==============================================================================
FxMask::FxMask() : FxShape (FxShape::maskLayer, "FxMask", "Mask")
{
    createProperties();
}

FxMask::FxMask (const juce::XmlElement* element) : FxMask()
{
    loadXml (element);
    loadTypeProperties (element);
}

void FxMask::createProperties()
{
    makeTypeProperty (dimension, "Mask : Size", "dimension", 0.75f, 0.0f, 1.0f);
    makeTypeProperty (blur, "Mask : Blur", "blur", 1.0f, 0.0f, 1.0f);
    makeTypeProperty (maskType, "Mask : Type", "maskType", 0.0f, 0.0f, 3.0f);
    makeTypeProperty (maskInvert, "Mask : Invert", "maskInvert", 0.0f, 0.0f, 1.0f);
}

std::unique_ptr<FxShape> FxMask::clone() const
{
    return cloneFromTree<FxMask> (tree);
}

void FxMask::render (juce::Graphics& g, bool isOutput)
{
    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden)
        return;

    const auto [ipx, ipy, ipw, iph] = pixelBounds;
    const auto px = (float) ipx, py = (float) ipy, pw = (float) ipw, ph = (float) iph;

    const auto maskColour = juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0,
                                          (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * alpha)));
    // Transparent black, so that a fade from the mask colour changes only the opacity and the tone
    // stays black.
    const auto clear = juce::Colour (0x00000000);
    const float sizeValue = dimension->getValue();
    // The lower limit keeps the extra gradient stop in band apart from the gradient's end, so even
    // the sharpest edge has a short fade.
    const float b = juce::jlimit (0.001f, 1.0f, blur->getValue());
    const bool inverted = maskInvert->getValue() == 1.0f;
    const float typeValue = maskType->getValue();

    const auto band = [&] (float x1, float y1, float x2, float y2, juce::Rectangle<float> area)
    {
        juce::ColourGradient gradient (maskColour, x1, y1, clear, x2, y2, false);
        // The band is solid up to this stop and fades out after it. Blur 0.25 puts the stop at
        // 0.75, so the last quarter fades; blur 1 puts it at 0, and the whole band fades.
        gradient.addColour (1.0 - (double) b, maskColour);
        g.setGradientFill (gradient);
        g.fillRect (area);
    };

    if (typeValue == 0.0f)
    {
        // Here a larger size means thinner bands and a larger opening. Bounds 400 wide at size
        // 0.75 give 0.251 * 200, about 50 pixels a side. The 1.001 leaves a sliver of width at
        // size 1, so the two ends of the gradient do not fall together.
        const float dw = (1.001f - sizeValue) * pw / 2.0f;
        const float dh = (1.001f - sizeValue) * ph / 2.0f;
        band (px, py, px + dw, py, {px, py, dw, ph});
        band (px + pw, py, px + pw - dw, py, {px + pw - dw, py, dw, ph});
        band (px, py, px, py + dh, {px, py, pw, dh});
        band (px, py + ph, px, py + ph - dh, {px, py + ph - dh, pw, dh});
    }
    else if (typeValue == 1.0f)
    {
        // For this type and the next a larger size covers more: d grows with it. Inverting moves
        // the band to the opposite edge and does not swap covered and clear.
        const float d = sizeValue * pw;

        if (!inverted)
            band (px, py, px + d, py, {px, py, d, ph});
        else
            band (px + pw, py, px + pw - d, py, {px + pw - d, py, d, ph});
    }
    else if (typeValue == 2.0f)
    {
        const float d = sizeValue * ph;

        if (!inverted)
            band (px, py + ph, px, py + ph - d, {px, py + ph - d, pw, d});
        else
            band (px, py, px, py + d, {px, py, pw, d});
    }
    else if (typeValue == 3.0f)
    {
        // The radial gradient runs from the centre to the top left corner, which makes its radius
        // half the diagonal. Inverting swaps the two colours.
        const auto centreColour = inverted ? maskColour : clear;
        const auto cornerColour = inverted ? clear : maskColour;
        juce::ColourGradient gradient (centreColour, px + pw / 2.0f, py + ph / 2.0f, cornerColour, px, py, true);
        const float k = juce::jlimit (0.0f, 1.0f, sizeValue);
        gradient.addColour ((double) k, centreColour);
        // At size 0.5 and blur 0.25 the centre colour holds to half the radius, and the corner
        // colour is reached at 0.75. The sum is limited because a gradient position may not pass
        // 1.
        gradient.addColour ((double) juce::jlimit (0.0f, 1.0f, k + b), cornerColour);
        g.setGradientFill (gradient);
        g.fillRect (px, py, pw, ph);
    }
}

//==============================================================================
FxStar::FxStar() : FxShape (starLayer, "FxStar", "Star")
{
    createProperties();
}

FxStar::FxStar (const juce::XmlElement* element) : FxStar()
{
    loadXml (element);
    loadTypeProperties (element);
}

void FxStar::createProperties()
{
    makeTypeProperty (npoints, "Star : Points", "npoints", 5.0f, 2.0f, 20.0f);
    makeTypeProperty (weight, "Star : Weight", "weight", 0.5f, 0.1f, 1.0f);
}

std::unique_ptr<FxShape> FxStar::clone() const
{
    return cloneFromTree<FxStar> (tree);
}

void FxStar::render (juce::Graphics& g, bool isOutput)
{
    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden)
        return;

    const auto [px, py, pw, ph] = pixelBounds;
    colour.applyGradientFill (g, px, py, pw, ph, alpha);

    const float outer = (float) juce::jmin (pw, ph) / 2.0f;
    const float cx = (float) px + (float) pw / 2.0f;
    const float cy = (float) py + (float) ph / 2.0f;
    // The limit also keeps n from being 0 in the division below.
    const int n = juce::jlimit (2, 20, fx::truncateToInt (npoints->getValue()));
    const float stepAngle = 6.2831855f / (float) n;
    // At weight 1 the inner corners lie as far out as the points, giving a regular polygon of 2n
    // corners. The lower limit keeps the inner radius above zero in bounds that have a size.
    const float inner = juce::jmax (weight->getValue(), 0.01f) * outer;

    juce::Path path;

    for (int i = 0; i < n; ++i)
    {
        // Sine for x and minus cosine for y put angle 0 straight up and turn clockwise on screen.
        // With 5 points the tips lie at 0, 72, 144 degrees and so on, and the inner corners
        // halfway between, at 36, 108 and so on.
        const float a = (float) i * stepAngle;
        const float ox = cx + outer * std::sin (a), oy = cy - outer * std::cos (a);

        if (i == 0)
            path.startNewSubPath (ox, oy);
        else
            path.lineTo (ox, oy);

        path.lineTo (cx + inner * std::sin (a + stepAngle / 2.0f), cy - inner * std::cos (a + stepAngle / 2.0f));
    }

    path.closeSubPath();
    g.setOpacity (alpha);
    g.fillPath (path);
}

//==============================================================================
FxStarField::FxStarField() : FxShape (starFieldLayer, "FxStarField", "Starfield")
{
    createProperties();
}

FxStarField::FxStarField (const juce::XmlElement* element) : FxStarField()
{
    loadXml (element);
    loadTypeProperties (element);
}

void FxStarField::createProperties()
{
    makeTypeProperty (width, "Starfield : Width", "width", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (height, "Starfield : Height", "height", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (numStars, "Starfield : Count", "numStars", 30.0f, 20.0f, 3000.0f);
    makeTypeProperty (starSize, "Starfield : Size", "starSize", 0.01f, 0.001f, 0.05f);
    colour.setColours (juce::Colour (0xFFFFFFFF), juce::Colour (0xFF8888FF));
}

void FxStarField::update (float ms)
{
    opacity->update (ms);
    video->update (ms);
    lights->update (ms);

    for (auto* property : {width.get(), height.get(), starSize.get(), numStars.get()})
        property->update (ms);
}

std::unique_ptr<FxShape> FxStarField::clone() const
{
    return cloneFromTree<FxStarField> (tree);
}

// The comparison is exact, so the smallest change in a value makes the image be rebuilt.
bool FxStarField::CacheKey::operator== (const CacheKey& other) const noexcept
{
    return count == other.count && style == other.style && dotSize == other.dotSize && colourA == other.colourA &&
           colourB == other.colourB && repeat == other.repeat && blurValue == other.blurValue;
}

void FxStarField::render (juce::Graphics& g, bool isOutput)
{
    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden)
        return;

    // The key holds what shapes the cached picture. Layer width, height and opacity are left out
    // because they are applied when the image is drawn, so changing them costs no rebuild.
    CacheKey now;
    now.repeat = colour.colRepeat->getBaseValue();
    now.blurValue = colour.colBlur->getBaseValue();
    now.style = fx::truncateToInt (colour.colStype->getBaseValue());
    now.dotSize = starSize->getValue();
    now.count = juce::jlimit (0, 3000, fx::truncateToInt (numStars->getValue()));
    now.colourA = colour.getColourA().getARGB();
    now.colourB = colour.getColourB().getARGB();

    // The null test covers the first render, when no image exists for the key to describe.
    if (starImage == nullptr || !(now == key))
    {
        auto image =
            std::make_unique<juce::Image> (juce::Image::ARGB, cacheWidth, cacheHeight, true, juce::SoftwareImageType());
        juce::Graphics imageGraphics (*image);
        // Full opacity here, as the layer's own is applied to the finished image; otherwise it
        // would count twice.
        colour.applyGradientFill (imageGraphics, 0, 0, cacheWidth, cacheHeight, 1.0f);

        // A dot's diameter is a share of the cache height: size 0.02 gives 2 percent of it.
        const float d = now.dotSize * (float) cacheHeight;
        juce::Path dots;

        for (int i = 0; i < now.count; ++i)
        {
            // Taking d off the range keeps whole dots inside the image. A rebuild draws new random
            // places, so a change of count or size scatters the entire field again.
            const float dotX = randomUnit() * ((float) cacheWidth - d);
            const float dotY = randomUnit() * ((float) cacheHeight - d);
            dots.addEllipse (dotX, dotY, d, d);
        }

        imageGraphics.fillPath (dots);
        starImage = std::move (image);
        // Stored together with the new image, so that the key describes the picture now held.
        key = now;
    }

    const auto [px, py, pw, ph] = pixelBounds;
    const float rw = width->getValue() * (float) pw;
    const float rh = height->getValue() * (float) ph;

    g.setOpacity (alpha);
    // The picture is centred on the bounds and stretched to rw by rh, so dots turn oval when that
    // shape differs from the cache's.
    g.drawImage (*starImage,
                 {(float) px + (float) pw / 2.0f - rw / 2.0f, (float) py + (float) ph / 2.0f - rh / 2.0f, rw, rh},
                 juce::RectanglePlacement::stretchToFit);
}
