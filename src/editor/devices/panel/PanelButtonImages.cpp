/*
 * Draws the button pictures with vector shapes instead of loading image files. The public function
 * passes the name to draw(), which makes a transparent image, sets white as the colour and runs
 * the artist that a table pairs with that name. The artists share no state and rely on the colour
 * set before they are called.
 */
#include "editor/devices/panel/PanelButtonImages.h"

#include <utility>

namespace
{
namespace panel_button_images_detail
{
// Most artists use fixed coordinates on a 48 by 48 grid, so changing this value alone would crop
// or pad their shapes, not scale them.
constexpr int side = 48;

void drawEye (juce::Graphics& g)
{
    juce::Path lid;
    lid.startNewSubPath (4.0f, 24.0f);
    // The curve reaches only halfway to its control point: with the ends at y 24 and the control
    // at y 4, the lid peaks at y 14, and the lower one at y 34. The pupil, 14 across, is centred
    // between them.
    lid.quadraticTo (24.0f, 4.0f, 44.0f, 24.0f);
    lid.quadraticTo (24.0f, 44.0f, 4.0f, 24.0f);
    lid.closeSubPath();
    g.strokePath (lid, juce::PathStrokeType (3.5f));
    g.fillEllipse (17.0f, 17.0f, 14.0f, 14.0f);
}

void drawMonitor (juce::Graphics& g)
{
    g.drawRoundedRectangle (4.0f, 7.0f, 40.0f, 27.0f, 3.0f, 3.5f);
    g.fillRect (21.0f, 34.0f, 6.0f, 6.0f);
    g.fillRoundedRectangle (12.0f, 39.0f, 24.0f, 4.0f, 2.0f);
}

void drawEdit (juce::Graphics& g)
{
    juce::Path pencil;
    pencil.startNewSubPath (8.0f, 40.0f);
    pencil.lineTo (11.0f, 30.0f);
    pencil.lineTo (32.0f, 9.0f);
    pencil.lineTo (39.0f, 16.0f);
    pencil.lineTo (18.0f, 37.0f);
    pencil.closeSubPath();
    g.fillPath (pencil);
    g.fillRect (6.0f, 42.0f, 36.0f, 3.0f);
}

void drawNew (juce::Graphics& g)
{
    g.fillRoundedRectangle (20.0f, 6.0f, 8.0f, 36.0f, 2.0f);
    g.fillRoundedRectangle (6.0f, 20.0f, 36.0f, 8.0f, 2.0f);
}

void drawKeyboard (juce::Graphics& g)
{
    g.drawRoundedRectangle (3.0f, 12.0f, 42.0f, 25.0f, 3.0f, 3.0f);

    // Two rows of five keys, 7 apart across and 6 down: the last key starts at x 36 and y 23,
    // clear of the long bar at y 30.
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 5; ++k)
            g.fillRect (8.0f + (float) k * 7.0f, 17.0f + (float) row * 6.0f, 4.0f, 4.0f);

    g.fillRect (13.0f, 30.0f, 22.0f, 3.0f);
}

void drawSizeArrows (juce::Graphics& g, bool bigger)
{
    // The bigger variant has a 40 pixel square from 4 to 44, the smaller one a 20 pixel square
    // from 14 to 34.
    const float outer = bigger ? 4.0f : 14.0f;
    g.drawRect (outer, outer, side - 2.0f * outer, side - 2.0f * outer, 3.0f);
    juce::Path arrow;
    // The arrow runs along the diagonal. For bigger it goes outwards from 26 to the corner at 44;
    // for smaller it goes inwards from 40 to 30.
    const float tip = bigger ? 44.0f : 30.0f, tail = bigger ? 26.0f : 40.0f;
    arrow.addArrow ({tail, tail, tip, tip}, 3.0f, 10.0f, 8.0f);
    g.fillPath (arrow);
}

void drawText (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 38.0f, juce::Font::bold));
    g.drawText ("T", juce::Rectangle<int> (0, 0, side, side), juce::Justification::centred, false);
}

void drawBeams (juce::Graphics& g)
{
    g.fillEllipse (4.0f, 19.0f, 10.0f, 10.0f);
    juce::Path cone;
    // The cone widens from 4 pixels at the lamp's edge to 32 at the right.
    cone.startNewSubPath (14.0f, 22.0f);
    cone.lineTo (44.0f, 8.0f);
    cone.lineTo (44.0f, 40.0f);
    cone.lineTo (14.0f, 26.0f);
    cone.closeSubPath();
    // Set after the lamp is filled, so that only the cone is fainter.
    g.setOpacity (0.6f);
    g.fillPath (cone);
}

void drawBucket (juce::Graphics& g)
{
    juce::Path bucket;
    bucket.startNewSubPath (8.0f, 16.0f);
    bucket.lineTo (32.0f, 16.0f);
    bucket.lineTo (28.0f, 42.0f);
    bucket.lineTo (12.0f, 42.0f);
    bucket.closeSubPath();
    g.fillPath (bucket);
    g.drawEllipse (12.0f, 5.0f, 16.0f, 16.0f, 2.5f);
    g.fillEllipse (36.0f, 28.0f, 7.0f, 10.0f);
}

void drawLayout (juce::Graphics& g)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            g.fillRoundedRectangle (5.0f + (float) col * 14.0f, 5.0f + (float) row * 14.0f, 10.0f, 10.0f, 2.0f);
}

void drawCrop (juce::Graphics& g)
{
    // The first two bars form one L and the next two the opposite one; together they enclose the
    // square from 16 to 32.
    g.fillRect (12.0f, 4.0f, 4.0f, 32.0f);
    g.fillRect (12.0f, 32.0f, 32.0f, 4.0f);
    g.fillRect (4.0f, 12.0f, 32.0f, 4.0f);
    g.fillRect (32.0f, 12.0f, 4.0f, 32.0f);
}

void drawBin (juce::Graphics& g)
{
    g.fillRoundedRectangle (8.0f, 9.0f, 32.0f, 4.0f, 1.5f);
    g.fillRect (19.0f, 5.0f, 10.0f, 4.0f);
    juce::Path can;
    can.startNewSubPath (11.0f, 15.0f);
    can.lineTo (37.0f, 15.0f);
    can.lineTo (34.0f, 44.0f);
    can.lineTo (14.0f, 44.0f);
    can.closeSubPath();
    g.fillPath (can);
}

// This wrapper and the next give drawSizeArrows() the one-argument signature that the artist table
// needs.
void drawSmaller (juce::Graphics& g)
{
    drawSizeArrows (g, false);
}

void drawBigger (juce::Graphics& g)
{
    drawSizeArrows (g, true);
}

juce::Image draw (const juce::String& name)
{
    using Artist = void (*) (juce::Graphics&);
    const std::pair<const char*, Artist> artwork[] = {
        {"eye", drawEye},       {"monitor", drawMonitor},   {"edit", drawEdit},
        {"new", drawNew},       {"keyboard", drawKeyboard}, {"smaller", drawSmaller},
        {"bigger", drawBigger}, {"text", drawText},         {"beams", drawBeams},
        {"bucket", drawBucket}, {"layout", drawLayout},     {"crop", drawCrop},
        {"bin", drawBin}};

    // The image is cleared to transparent here, so a name that matches no entry leaves it blank.
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    for (const auto& [artName, artist] : artwork)
        if (name == artName)
            artist (g);

    return image;
}
} // namespace panel_button_images_detail
} // namespace

juce::Image devicePanelButtonImage (const juce::String& name)
{
    return panel_button_images_detail::draw (name);
}
