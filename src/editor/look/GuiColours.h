#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    The editor's colours: one base colour and one contrast factor from the settings file, and the
    shades, text colours and accent derived from them. Every panel of the editor and of the control
    surface reads them; the look-and-feel applies them to JUCE's own widgets.

    The values are process-wide. loadGuiColours() recomputes them, on the message thread (or with it
    held), whenever a plug-in instance starts; the readers below are safe from any thread, so a panel
    that paints on the OpenGL thread reads them as well.
*/

/** The base colour when the settings name none. */
constexpr juce::uint32 defaultGuiColour = 0xFF303848;

/** The contrast factor when the settings name none. */
constexpr float defaultGuiContrast = 1.4f;

/**
    The range the contrast factor is held in. A factor of 0 or less would divide by zero or turn
    the shades negative; one far beyond 10 pushes nearly every shade to black or white.
*/
constexpr float minGuiContrast = 0.1f;
constexpr float maxGuiContrast = 10.0f;

/**
    Reads "guiColour" (a decimal number, the ARGB value as a signed 32-bit number, so -1 is
    0xFFFFFFFF; larger numbers keep their low 32 bits) and "guiContrast" (a decimal number, read
    whatever the C locale says) and recomputes every value below. A setting that is absent or empty
    keeps the value read before (at first, the defaults above); one that cannot be read as a number
    keeps it too, and is logged. A contrast out of range is limited to it, and logged.

    Message thread, or a thread holding it (it reads the settings).
*/
void loadGuiColours();

/** Puts every value back to what the defaults give, as before the first loadGuiColours() (for
    tests). Message thread. */
void resetGuiColours();

/** The setting "guiColour", with the alpha it was given. */
juce::Colour guiBaseColour() noexcept;

/** The setting "guiContrast", limited to minGuiContrast..maxGuiContrast. */
float guiContrastFactor() noexcept;

/** The base colour's red, green and blue divided by the contrast; opaque. */
juce::Colour guiDarkColour() noexcept;

/** The base colour's red, green and blue divided by the square of the contrast; opaque. */
juce::Colour guiDarkerColour() noexcept;

/** The base colour's red, green and blue times the contrast, at most 255; opaque. */
juce::Colour guiLightColour() noexcept;

/** The base colour's red, green and blue times the square of the contrast, at most 255; opaque. */
juce::Colour guiLighterColour() noexcept;

/** Black on a base colour whose mean of red, green and blue exceeds 128, else white. */
juce::Colour guiTextColour() noexcept;

/** The other one of black and white. */
juce::Colour guiInverseTextColour() noexcept;

/** The light shade with its hue turned half way round (saturation and lightness kept); opaque. */
juce::Colour guiAccentColour() noexcept;
