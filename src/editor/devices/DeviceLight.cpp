/*
 * Paints one resolved DeviceLight record through a juce::Graphics and compares such records.
 * Drawing only reads the record, whose coordinates are already in pixels, so no channel, setting
 * or panel size is consulted here. The body comes first, the yoke box over it and the beam last,
 * and body and beam can also be drawn separately. Both comparisons work on raw bytes, so they
 * depend on the record's layout as well as its values.
 */
#include "editor/devices/DeviceLight.h"

#include <cstddef>
#include <cstring>

namespace
{
namespace device_light_detail
{
constexpr juce::uint32 yokeFaceColour = 0xFF000000;
constexpr juce::uint32 yokeEdgeColour = 0xFF808080;
constexpr juce::uint32 yokeMarkColour = 0xFF90EE90;
constexpr juce::uint8 yokeMarkAlpha = 102;

// Closes the four corners into one outline, so they must be given in order around the face; a
// crossed order would fill a bow-tie shape.
void drawBoxFace (juce::Graphics& g, const juce::Point<float> (&corners)[4], bool fill)
{
    juce::Path face;
    face.startNewSubPath (corners[0]);

    for (int i = 1; i < 4; ++i)
        face.lineTo (corners[i]);

    face.closeSubPath();

    if (fill)
    {
        g.setColour (juce::Colour (yokeFaceColour));
        g.fillPath (face);
    }
    else
    {
        g.setColour (juce::Colour (yokeEdgeColour));
        g.strokePath (face, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void drawYoke (juce::Graphics& g, const DeviceLight& light)
{
    auto c = [&light] (int i, int j, int k) { return light.yokeCorner (i, j, k); };

    // +y, -y, +z, -z, -x, +x, each round its four corners.
    const juce::Point<float> faces[6][4] = {
        {c (0, 1, 0), c (1, 1, 0), c (1, 1, 1), c (0, 1, 1)}, {c (0, 0, 0), c (1, 0, 0), c (1, 0, 1), c (0, 0, 1)},
        {c (0, 0, 1), c (1, 0, 1), c (1, 1, 1), c (0, 1, 1)}, {c (0, 0, 0), c (1, 0, 0), c (1, 1, 0), c (0, 1, 0)},
        {c (0, 0, 0), c (0, 1, 0), c (0, 1, 1), c (0, 0, 1)}, {c (1, 0, 0), c (1, 1, 0), c (1, 1, 1), c (1, 0, 1)},
    };

    // All faces are filled before any edge is stroked. The faces are not sorted by depth, so
    // stroking each with its fill would let later faces cover earlier edges; this way all the
    // edges stay visible.
    for (const auto& face : faces)
        drawBoxFace (g, face, true);

    for (const auto& face : faces)
        drawBoxFace (g, face, false);

    juce::Path mark;
    mark.addTriangle (light.yokeMark[0], light.yokeMark[1], light.yokeMark[2]);
    g.setColour (juce::Colour (yokeMarkColour).withAlpha (yokeMarkAlpha));
    g.fillPath (mark);
}
} // namespace device_light_detail
} // namespace

//==============================================================================
bool DeviceLight::operator== (const DeviceLight& other) const noexcept
{
    // Comparing bits means 0.0f and -0.0f count as different, while identical NaN bits count as
    // equal.
    return std::memcmp (this, &other, sizeof (DeviceLight)) == 0;
}

bool DeviceLight::sameBeam (const DeviceLight& other) const noexcept
{
    // Compares everything from beam to the end of the record, so the beam fields must stay
    // together at the end; a field added after them joins this comparison.
    constexpr auto start = offsetof (DeviceLight, beam);
    return std::memcmp (reinterpret_cast<const char*> (this) + start, reinterpret_cast<const char*> (&other) + start,
                        sizeof (DeviceLight) - start) == 0;
}

//==============================================================================
void drawDeviceLight (juce::Graphics& g, const DeviceLight& light)
{
    drawDeviceLightBody (g, light);
    drawDeviceLightBeam (g, light);
}

void drawDeviceLightBody (juce::Graphics& g, const DeviceLight& light)
{
    const float d = (float) light.side;
    const float left = (float) light.left;
    const float top = (float) light.top;

    if (light.body == DeviceLight::Body::outline)
    {
        g.setColour (juce::Colour (light.bodyColour));
        // With a side of 60 the inset is 10 on each edge, leaving a 40-pixel square.
        const juce::Rectangle<float> inset (left + d / 6.0f, top + d / 6.0f, d - d / 3.0f, d - d / 3.0f);

        if (light.corner > 0.0f)
            g.drawRoundedRectangle (inset, light.corner, 2.0f);
        else
            g.drawRect (inset, 2.0f);
    }
    else if (light.body == DeviceLight::Body::fill)
    {
        g.setColour (juce::Colour (light.bodyColour));
        const juce::Rectangle<float> inner (left + 1.0f, top + 1.0f, d - 2.0f, d - 2.0f);

        if (light.corner > 0.0f)
            g.fillRoundedRectangle (inner, light.corner);
        else
            g.fillRect (inner);
    }

    if (light.yoke != 0)
        device_light_detail::drawYoke (g, light);
}

void drawDeviceLightBeam (juce::Graphics& g, const DeviceLight& light)
{
    if (light.beam == DeviceLight::Beam::none)
        return;

    const juce::Colour start (light.beamColour);
    // The end colour keeps the start's red, green and blue and drops only the alpha, so the beam
    // fades out without shifting in hue. The gradient stays set as the fill for whichever shape
    // follows.
    g.setGradientFill (juce::ColourGradient (start, light.gradientStart, start.withAlpha ((juce::uint8) 0),
                                             light.gradientEnd, light.radialGradient != 0));
    const float r = light.radius;

    if (light.beam == DeviceLight::Beam::disc)
    {
        g.fillEllipse (light.centre.x - r, light.centre.y - r, 2.0f * r, 2.0f * r);
        return;
    }

    juce::Path shape;

    // The final 0 is the inner circle's proportion, so the segment reaches right to the centre
    // instead of leaving a hole.
    if (light.beam == DeviceLight::Beam::pie)
        shape.addPieSegment (light.centre.x - r, light.centre.y - r, 2.0f * r, 2.0f * r, light.fromAngle, light.toAngle,
                             0.0f);
    else
        shape.addTriangle (light.triangle[0], light.triangle[1], light.triangle[2]);

    g.fillPath (shape);
}
