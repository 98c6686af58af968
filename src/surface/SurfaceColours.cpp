/*
 * Derives an accent, a text colour and a shade from one base colour; surfaceColours() computes the
 * default set on its first call and returns that same object afterwards.
 */
#include "surface/SurfaceColours.h"

#include <cmath>

SurfaceColours surfaceColoursFor (juce::Colour base, float contrast)
{
    const auto scaled = [&] (juce::uint8 component, float factor)
    { return (juce::uint8) juce::jlimit (0, 255, (int) ((float) component * factor)); };

    const auto mean = ((int) base.getRed() + (int) base.getGreen() + (int) base.getBlue()) / 3.0;

    const auto light = juce::Colour (scaled (base.getRed(), contrast), scaled (base.getGreen(), contrast),
                                     scaled (base.getBlue(), contrast));
    // A contrast of 1.4 scales by about 0.71, so 72 becomes 51; zero or less keeps the base.
    const auto divisor = contrast > 0.0f ? 1.0f / contrast : 1.0f;
    const auto shade = juce::Colour (scaled (base.getRed(), divisor), scaled (base.getGreen(), divisor),
                                     scaled (base.getBlue(), divisor));

    float hue = 0.0f, saturation = 0.0f, lightness = 0.0f;
    light.getHSL (hue, saturation, lightness);
    // Half a turn round the colour circle: hue 0.7 wraps to 0.2.
    const auto accent = juce::Colour::fromHSL (std::fmod (hue + 0.5f, 1.0f), saturation, lightness, 1.0f);

    return {accent, mean > 128.0 ? juce::Colours::black : juce::Colours::white, shade};
}

const SurfaceColours& surfaceColours()
{
    static const SurfaceColours defaults = surfaceColoursFor (juce::Colour (0xFF303848), 1.4f);
    return defaults;
}
