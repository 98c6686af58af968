#pragma once

#include <juce_graphics/juce_graphics.h>

#include <type_traits>

//==============================================================================
/**
    What a head's light puts on the plan at one moment, resolved from its channels and beam
    settings: the body over the icon square, the yoke box of a selected moving head, and the beam
    with its gradient. DeviceIcon::describeLight() makes it; drawDeviceLight() draws it exactly
    through a juce::Graphics, and BeamRaster draws many of them fast.

    It holds plain four-byte numbers only, without padding, so that two records compare byte for
    byte: the device panel redraws a head's part of the light layer only when its record changed.
*/
struct DeviceLight
{
    enum class Body : juce::uint32
    {
        none,
        outline, ///< a 2-pixel outline inset by a sixth of the side (a head without level or colour)
        fill     ///< the square less a 1-pixel margin, filled in the mixed colour
    };

    enum class Beam : juce::uint32
    {
        none,
        pie,     ///< the segment of the circle from fromAngle to toAngle
        disc,    ///< the whole circle
        triangle ///< the projected cone of the perspective view
    };

    //==============================================================================
    Body body = Body::none;
    /** The body's colour, not premultiplied: the outline's, or the fill's with its own alpha. */
    juce::uint32 bodyColour = 0;
    /** The icon square in pixels. */
    juce::int32 left = 0, top = 0, side = 0;
    /** The corner radius of the body's rounded shapes; 0 draws square corners. */
    float corner = 0.0f;

    /** Non-zero: the yoke box is drawn between the body and the beam. */
    juce::uint32 yoke = 0;
    /** The box's projected corners in pixels; corner (i, j, k) of (±20, ±20, ±20) is at 4i + 2j + k,
        with 0 for −20 and 1 for +20. */
    juce::Point<float> yokeCorners[8];
    /** The light green mark on the box's front. */
    juce::Point<float> yokeMark[3];

    Beam beam = Beam::none;
    /** The gradient's start colour, not premultiplied; it fades to the same colour, clear, at gradientEnd. */
    juce::uint32 beamColour = 0;
    /** Non-zero: the gradient is radial around gradientStart, else linear from gradientStart to gradientEnd. */
    juce::uint32 radialGradient = 0;
    juce::Point<float> gradientStart, gradientEnd;
    /** Pie and disc: the centre and radius in pixels; the pie's angles in radians, clockwise from twelve o'clock. */
    juce::Point<float> centre;
    float radius = 0.0f, fromAngle = 0.0f, toAngle = 0.0f;
    /** Triangle: its three corners in pixels. */
    juce::Point<float> triangle[3];

    //==============================================================================
    /** Corner (i, j, k) of the yoke box, each index 0 or 1. */
    juce::Point<float> yokeCorner (int i, int j, int k) const noexcept { return yokeCorners[4 * i + 2 * j + k]; }

    /** Byte-for-byte equality of the whole record. */
    bool operator== (const DeviceLight& other) const noexcept;
    bool operator!= (const DeviceLight& other) const noexcept { return !operator== (other); }

    /** Byte-for-byte equality of the beam fields alone. */
    bool sameBeam (const DeviceLight& other) const noexcept;
};

static_assert (std::is_trivially_copyable_v<DeviceLight>);
// Body 6, yoke 1 + 16 + 6, beam 3 + 4 + 2 + 3 + 6 four-byte numbers.
static_assert (sizeof (DeviceLight) == 4 * (6 + 23 + 18), "DeviceLight has padding");

//==============================================================================
/** Draws the light through the context as it stands: the body, the yoke box, then the beam. */
void drawDeviceLight (juce::Graphics& g, const DeviceLight& light);

/** Draws only the body and the yoke box of the light. */
void drawDeviceLightBody (juce::Graphics& g, const DeviceLight& light);

/** Draws only the beam of the light. */
void drawDeviceLightBeam (juce::Graphics& g, const DeviceLight& light);
