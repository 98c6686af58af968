#include "editor/look/GuiColours.h"

#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/Settings.h"

#include <atomic>

namespace
{
/** The base colour and contrast, and what is derived from them. */
struct Shades
{
    juce::Colour dark, darker, light, lighter, text, inverseText, accent;
};

/** One channel times a factor, limited to 0..255 and truncated. */
juce::uint8 scaledChannel (juce::uint8 value, float factor) noexcept
{
    return (juce::uint8) juce::jlimit (0.0f, 255.0f, (float) value * factor);
}

/** The base colour's red, green and blue times a factor; opaque. */
juce::Colour scaled (juce::Colour base, float factor) noexcept
{
    return juce::Colour (scaledChannel (base.getRed(), factor), scaledChannel (base.getGreen(), factor),
                         scaledChannel (base.getBlue(), factor), (juce::uint8) 0xFF);
}

/** One channel of a colour made from hue and lightness terms (the usual HSL to RGB step). */
double hueChannel (double low, double high, double hue) noexcept
{
    if (hue < 0.0)
        hue += 1.0;

    if (hue > 1.0)
        hue -= 1.0;

    if (6.0 * hue < 1.0)
        return low + (high - low) * 6.0 * hue;

    if (2.0 * hue < 1.0)
        return high;

    if (3.0 * hue < 2.0)
        return low + (high - low) * (2.0 / 3.0 - hue) * 6.0;

    return low;
}

/** A channel of 0..1 as 0..255, truncated. The guard keeps a value that is a whole number in exact
    arithmetic from losing one to the rounding of the steps above. */
juce::uint8 toByte (double value) noexcept
{
    return (juce::uint8) juce::jlimit (0.0, 255.0, value * 255.0 + 1.0e-6);
}

/** The colour with its hue turned by half a circle, saturation and lightness kept; opaque. */
juce::Colour withOppositeHue (juce::Colour colour) noexcept
{
    const double r = colour.getRed() / 255.0;
    const double g = colour.getGreen() / 255.0;
    const double b = colour.getBlue() / 255.0;
    const double max = juce::jmax (r, g, b);
    const double min = juce::jmin (r, g, b);
    const double lightness = (max + min) / 2.0;

    if (max == min)
        return juce::Colour (toByte (lightness), toByte (lightness), toByte (lightness), (juce::uint8) 0xFF);

    const double delta = max - min;
    const double saturation = lightness < 0.5 ? delta / (max + min) : delta / (2.0 - max - min);
    const double dR = ((max - r) / 6.0 + delta / 2.0) / delta;
    const double dG = ((max - g) / 6.0 + delta / 2.0) / delta;
    const double dB = ((max - b) / 6.0 + delta / 2.0) / delta;

    double hue = r == max ? dB - dG : g == max ? 1.0 / 3.0 + dR - dB : 2.0 / 3.0 + dG - dR;

    if (hue < 0.0)
        hue += 1.0;

    if (hue > 1.0)
        hue -= 1.0;

    hue = hue > 0.5 ? hue - 0.5 : hue + 0.5;

    const double high =
        lightness < 0.5 ? lightness * (1.0 + saturation) : (lightness + saturation) - saturation * lightness;
    const double low = 2.0 * lightness - high;

    return juce::Colour (toByte (hueChannel (low, high, hue + 1.0 / 3.0)), toByte (hueChannel (low, high, hue)),
                         toByte (hueChannel (low, high, hue - 1.0 / 3.0)), (juce::uint8) 0xFF);
}

Shades deriveShades (juce::Colour base, float contrast) noexcept
{
    const float inverse = 1.0f / contrast;
    const float inverseSquare = 1.0f / (contrast * contrast);

    Shades shades;
    shades.dark = scaled (base, inverse);
    shades.darker = scaled (base, inverseSquare);
    shades.light = scaled (base, contrast);
    shades.lighter = scaled (base, contrast * contrast);

    const float mean = (float) (base.getRed() + base.getGreen() + base.getBlue()) * (1.0f / 3.0f);
    shades.text = mean > 128.0f ? juce::Colour (0xFF000000) : juce::Colour (0xFFFFFFFF);
    shades.inverseText = mean > 128.0f ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFF000000);

    shades.accent = withOppositeHue (shades.light);
    return shades;
}

/** The process-wide values, each atomic so that any thread may read it. */
struct GuiColourValues
{
    GuiColourValues() { store (juce::Colour (defaultGuiColour), defaultGuiContrast); }

    void store (juce::Colour newBase, float newContrast) noexcept
    {
        const auto shades = deriveShades (newBase, newContrast);
        base = newBase.getARGB();
        contrast = newContrast;
        dark = shades.dark.getARGB();
        darker = shades.darker.getARGB();
        light = shades.light.getARGB();
        lighter = shades.lighter.getARGB();
        text = shades.text.getARGB();
        inverseText = shades.inverseText.getARGB();
        accent = shades.accent.getARGB();
    }

    std::atomic<juce::uint32> base{0}, dark{0}, darker{0}, light{0}, lighter{0}, text{0}, inverseText{0}, accent{0};
    std::atomic<float> contrast{0.0f};
};

GuiColourValues& values()
{
    static GuiColourValues colourValues;
    return colourValues;
}

/** The contrast setting, or the previous contrast when it is empty or not a number. */
float readContrast (float previous)
{
    const auto text = getSettingText (Setting::guiContrast);

    if (text.isEmpty())
        return previous;

    const auto parsed = platform::parseFloat (text);

    if (!parsed)
    {
        platform::log ("GUI colours: the setting \"guiContrast\" (\"" + text +
                       "\") cannot be read as a number; keeping " + platform::formatFloat (previous));
        return previous;
    }

    const auto limited = juce::jlimit (minGuiContrast, maxGuiContrast, *parsed);

    if (limited != *parsed)
        platform::log ("GUI colours: the setting \"guiContrast\" (" + platform::formatFloat (*parsed) +
                       ") is outside " + platform::formatFloat (minGuiContrast) + " to " +
                       platform::formatFloat (maxGuiContrast) + "; using " + platform::formatFloat (limited));

    return limited;
}

/** The base colour setting, or the previous colour when it is empty or not a number. */
juce::Colour readBaseColour (juce::Colour previous)
{
    const auto text = getSettingText (Setting::guiColour);

    if (text.isEmpty())
        return previous;

    if (const auto parsed = platform::parseInt64 (text))
        return juce::Colour ((juce::uint32) ((juce::uint64) *parsed & 0xFFFFFFFFu));

    platform::log ("GUI colours: the setting \"guiColour\" (\"" + text + "\") cannot be read as a number; keeping 0x" +
                   previous.toDisplayString (true));
    return previous;
}
} // namespace

void loadGuiColours()
{
    auto& v = values();
    const auto contrast = readContrast (v.contrast.load());
    const auto base = readBaseColour (juce::Colour (v.base.load()));
    v.store (base, contrast);
}

void resetGuiColours()
{
    values().store (juce::Colour (defaultGuiColour), defaultGuiContrast);
}

juce::Colour guiBaseColour() noexcept
{
    return juce::Colour (values().base.load());
}

float guiContrastFactor() noexcept
{
    return values().contrast.load();
}

juce::Colour guiDarkColour() noexcept
{
    return juce::Colour (values().dark.load());
}

juce::Colour guiDarkerColour() noexcept
{
    return juce::Colour (values().darker.load());
}

juce::Colour guiLightColour() noexcept
{
    return juce::Colour (values().light.load());
}

juce::Colour guiLighterColour() noexcept
{
    return juce::Colour (values().lighter.load());
}

juce::Colour guiTextColour() noexcept
{
    return juce::Colour (values().text.load());
}

juce::Colour guiInverseTextColour() noexcept
{
    return juce::Colour (values().inverseText.load());
}

juce::Colour guiAccentColour() noexcept
{
    return juce::Colour (values().accent.load());
}
