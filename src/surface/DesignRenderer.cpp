/*
 * Paints a surface design into one transparent ARGB image, element by element.
 * renderSurfaceDesign() checks the size, opens a juce::Graphics on the image and hands it to one
 * drawing function per kind of element, so a later element covers an earlier one. The lighter and
 * darker shades come from mapChannels(), which applies one formula to red, green and blue. Nothing
 * is kept between calls.
 */
#include "surface/DesignRenderer.h"

#include "gui/Fonts.h"
#include "platform/Log.h"
#include "surface/PluginImage.h"

namespace
{
/** The angle of dot i (0 .. 10) of a skirt, radians clockwise from twelve o'clock: -2.6 .. +2.6. */
float skirtAngle (int i) noexcept
{
    // Dot 0 lands at -2.6, dot 5 at 0 (straight up) and dot 10 at +2.6.
    return (float) i * 0.52f - 2.6f;
}

/** Each of red, green and blue through the function; alpha as given. */
template <typename Channel> juce::Colour mapChannels (juce::uint32 argb, juce::uint8 alpha, Channel&& channel)
{
    // The formula gets each channel as 0 .. 255 and must return the same range, since the cast to
    // eight bits would wrap 256 round to 0.
    const juce::Colour c (argb);
    return juce::Colour ((juce::uint8) channel (c.getRed()), (juce::uint8) channel (c.getGreen()),
                         (juce::uint8) channel (c.getBlue()), alpha);
}

void drawBackground (juce::Graphics& g, const design::Background& bg, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    juce::Path shape;
    shape.addRoundedRectangle (area, bg.corner);

    g.setColour (juce::Colour (bg.colour));
    g.fillPath (shape);

    if (bg.texture.isNotEmpty())
    {
        const PluginImage texture (bg.texture);
        const auto frame = texture.getFirstImage();

        if (frame.isValid())
            g.drawImageAt (frame, 0, 0);
    }

    // A gradDark of 0 gives a factor of 1 and leaves the colour as it is; 1 halves each channel.
    const auto darkFactor = 1.0f / (bg.gradDark + 1.0f);
    // With gradLight 1, a channel of 55 becomes 255 - 200 / 2 = 155. The gradient lies over the
    // texture, so gradientAlpha decides how much of the texture shows through.
    const auto light = mapChannels (bg.colour, bg.gradientAlpha,
                                    [&] (int c) { return (int) (255.0f - (float) (255 - c) / (bg.gradLight + 1.0f)); });
    const auto dark = mapChannels (bg.colour, bg.gradientAlpha, [&] (int c) { return (int) ((float) c * darkFactor); });
    g.setGradientFill (juce::ColourGradient (light, 0.0f, 0.0f, dark, w, h, false));
    g.fillPath (shape);

    if (bg.gradLight > 0.0f)
    {
        const auto highlight = juce::Colour (bg.colour).withSaturation (1.0f).brighter (1.5f);
        juce::ColourGradient glow (highlight.withAlpha ((juce::uint8) 128), 0.9f * w, 0.1f * h,
                                   highlight.withAlpha ((juce::uint8) 0), 0.0f, h, true);
        // On a 100 x 100 panel the glow's radius is about 127, so this stop makes it fade out
        // about 38 pixels from its centre; without it the fade would stretch over the whole
        // radius.
        glow.addColour (0.3, highlight.withAlpha ((juce::uint8) 0));
        g.setGradientFill (glow);
        g.fillPath (shape);
    }

    if (bg.outline > 0.0f)
    {
        // A channel of 55 gives 121 here and 155 for the half shade, so the outline is brightest
        // at the top left.
        const auto third = mapChannels (bg.colour, bg.outlineAlpha,
                                        [] (int c) { return (int) (255.0f - (float) (255 - c) * 2.0f / 3.0f); });
        const auto half =
            mapChannels (bg.colour, bg.outlineAlpha, [] (int c) { return (int) (255.0f - (float) (255 - c) * 0.5f); });
        g.setGradientFill (juce::ColourGradient (half, 0.0f, 0.0f, third, w, h, false));
        g.strokePath (shape, juce::PathStrokeType (bg.outline));
    }
}

void drawBox (juce::Graphics& g, const design::Box& box)
{
    // With bright 1, f is 0.5: a channel of 100 runs from 177 at the top to 25 at the bottom. With
    // bright 0 the box is one flat colour.
    const auto f = 1.0f / (box.bright + 1.0f);
    const auto x = (float) box.x;
    const auto y = (float) box.y;

    g.setGradientFill (juce::ColourGradient (designLightShade (box.colour, f), x, y, designDarkShade (box.colour, f), x,
                                             y + (float) box.h, false));
    g.fillRoundedRectangle (x, y, (float) box.w, (float) box.h, (float) box.corner);

    if (box.title.isNotEmpty())
    {
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), (float) box.fontSize, juce::Font::bold));
        g.setColour (juce::Colour (box.titleColour));
        g.drawText (box.title, box.x, box.y, box.w, box.fontSize + 8, juce::Justification::centred, true);
    }
}

void drawLabel (juce::Graphics& g, const design::Label& label)
{
    using Align = design::Label::Align;
    const auto justification = label.align == Align::left      ? juce::Justification::topLeft
                               : label.align == Align::centred ? juce::Justification::centred
                                                               : juce::Justification::topRight;

    g.setFont (juce::Font ((float) label.fontSize));
    g.setColour (juce::Colour (label.colour));
    g.drawText (label.text, label.x, label.y, label.w, label.h, justification, true);
}

void drawSkirt (juce::Graphics& g, const design::Skirt& skirt)
{
    const auto cx = (float) skirt.x + (float) skirt.w / 2.0f;
    const auto cy = (float) skirt.y + (float) skirt.h / 2.0f;
    g.setColour (juce::Colour (skirt.colour));

    if (skirt.join)
    {
        // The arc runs through the dots' centres: for a height of 60 and dots of 6, ry is 24, and
        // the top dot's centre is 30 - 3 - 3 = 24 above the middle.
        const auto rx = (float) (skirt.w - 2 * skirt.dotSize) / 2.0f;
        const auto ry = (float) (skirt.h - 2 * skirt.dotSize) / 2.0f;

        if (rx > 0.0f)
        {
            juce::Path arc;
            arc.addCentredArc (cx, cy, rx, ry, 0.0f, skirtAngle (skirt.first), skirtAngle (skirt.last), true);
            g.strokePath (arc, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    const auto dot = (float) skirt.dotSize;
    const juce::Rectangle<float> top (cx - (float) (skirt.dotSize / 2),
                                      cy - (float) (skirt.h / 2) + (float) (skirt.dotSize / 2), dot, dot);

    for (int i = juce::jmax (0, skirt.first); i <= juce::jmin (10, skirt.last); ++i)
    {
        juce::Path circle;
        // Each dot is the twelve o'clock one turned about the skirt's centre, so the dots lie on a
        // circle whose radius comes from the height alone.
        circle.addEllipse (top);
        g.fillPath (circle, juce::AffineTransform::rotation (skirtAngle (i), cx, cy));
    }
}

void drawLogo (juce::Graphics& g, const design::Logo& logo, int width)
{
    g.setFont (gui::editorFont (logo.fontFace, (float) logo.fontSize, logo.fontStyle));
    g.setColour (juce::Colour (logo.colour));
    // x shifts the text area without narrowing it: width 400, xMargin 10 and x 5 give 15 .. 395.
    g.drawText (logo.text, logo.xMargin + logo.x, logo.y, width - 2 * logo.xMargin, logo.h,
                logo.alignLeft ? juce::Justification::topLeft : juce::Justification::topRight, false);
}
} // namespace

juce::Colour designLightShade (juce::uint32 argb, float f) noexcept
{
    return mapChannels (argb, juce::Colour (argb).getAlpha(),
                        [f] (int c) { return (int) (255.0f - (float) (255 - c) * f); });
}

juce::Colour designDarkShade (juce::uint32 argb, float f) noexcept
{
    // Truncating twice matters: 5 with f = 0.9 gives 4, then 3, while a single multiplication by f
    // squared would give 4.
    return mapChannels (argb, juce::Colour (argb).getAlpha(),
                        [f] (int c) { return (int) ((float) (int) ((float) c * f) * f); });
}

juce::Image renderSurfaceDesign (const design::SurfaceDesign& surface, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    if (width > maxDesignImageSide || height > maxDesignImageSide)
    {
        platform::log ("Surface design: a " + juce::String (width) + " x " + juce::String (height) +
                       " panel is too large to draw a design into; drawn without one");
        return {};
    }

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (surface.background.has_value())
        drawBackground (g, *surface.background, width, height);

    for (const auto& box : surface.boxes)
        drawBox (g, box);

    for (const auto& label : surface.labels)
        drawLabel (g, label);

    for (const auto& skirt : surface.skirts)
        drawSkirt (g, skirt);

    for (const auto& logo : surface.logos)
        drawLogo (g, logo, width);

    return image;
}
