#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The GUI colours the control surface draws with (accent, text, shade), in one place.

    They are the editor's process-wide GUI colours; until the editor publishes its own, this gives
    the values they have with the default settings (base colour 0x303848, contrast 1.4):
    - text: opaque black when the mean of the base's red, green and blue exceeds 128, else white;
    - shade: the base divided by the contrast;
    - accent: the base multiplied by the contrast (each component at most 255), its hue turned
      half way round, saturation and lightness kept, opaque.

    Safe from any thread.
*/
struct SurfaceColours
{
    juce::Colour accent;
    juce::Colour text;
    juce::Colour shade;
};

/** The colours the control surface draws with. */
const SurfaceColours& surfaceColours();

/** The colours that a base colour and contrast factor give, by the rules above. */
SurfaceColours surfaceColoursFor (juce::Colour base, float contrast);
