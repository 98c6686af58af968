// The GUI colours: the base colour and contrast from the settings, the shades, text colours and
// accent derived from them, and settings that are missing, empty, malformed or out of range.

#include "LookTest.h"

#include "CommaLocale.h"
#include "platform/Log.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace lumora::test
{
namespace
{
class GuiColoursTest : public LookTest
{
};

struct Rgb
{
    int r, g, b;
};

juce::Colour opaque (Rgb c)
{
    return juce::Colour ((juce::uint8) c.r, (juce::uint8) c.g, (juce::uint8) c.b, (juce::uint8) 0xFF);
}

/** A channel times a factor, limited to 0..255 and truncated. */
int times (int channel, double factor)
{
    return (int) std::floor (std::clamp (channel * factor, 0.0, 255.0));
}

Rgb times (Rgb c, double factor)
{
    return {times (c.r, factor), times (c.g, factor), times (c.b, factor)};
}

/**
    The colour with the opposite hue at the same HSL saturation and lightness. Turning the hue by
    half a circle maps each channel v to (max + min) - v: the lightest and darkest channels swap
    and the lightness (max + min) / 2 stays.
*/
Rgb oppositeHue (Rgb c)
{
    const int sum = std::max ({c.r, c.g, c.b}) + std::min ({c.r, c.g, c.b});
    return {sum - c.r, sum - c.g, sum - c.b};
}

/** Every value loadGuiColours() derives, computed here from a base colour and a contrast. */
struct Expected
{
    explicit Expected (juce::uint32 argb, double contrast) : base (argb)
    {
        const Rgb rgb{base.getRed(), base.getGreen(), base.getBlue()};
        dark = times (rgb, 1.0 / contrast);
        darker = times (rgb, 1.0 / (contrast * contrast));
        light = times (rgb, contrast);
        lighter = times (rgb, contrast * contrast);
        blackText = (rgb.r + rgb.g + rgb.b) > 3 * 128;
        accent = oppositeHue (light);
    }

    juce::Colour base;
    Rgb dark{}, darker{}, light{}, lighter{}, accent{};
    bool blackText = false;
};

::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " instead of 0x"
                                         << expected.toDisplayString (true);
}

void expectColours (const Expected& e, float contrast, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    EXPECT_TRUE (sameColour (guiBaseColour(), e.base));
    EXPECT_FLOAT_EQ (guiContrastFactor(), contrast);
    EXPECT_TRUE (sameColour (guiDarkColour(), opaque (e.dark)));
    EXPECT_TRUE (sameColour (guiDarkerColour(), opaque (e.darker)));
    EXPECT_TRUE (sameColour (guiLightColour(), opaque (e.light)));
    EXPECT_TRUE (sameColour (guiLighterColour(), opaque (e.lighter)));
    EXPECT_TRUE (sameColour (guiTextColour(), e.blackText ? juce::Colour (0xFF000000) : juce::Colour (0xFFFFFFFF)));
    EXPECT_TRUE (
        sameColour (guiInverseTextColour(), e.blackText ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFF000000)));
    EXPECT_TRUE (sameColour (guiAccentColour(), opaque (e.accent)));
}

TEST_F (GuiColoursTest, WithoutSettingsTheDefaultsGiveTheEditorsBlueGrey)
{
    loadGuiColours();

    // The values a person sees in the editor as shipped.
    EXPECT_EQ (guiBaseColour().getARGB(), 0xFF303848u);
    EXPECT_FLOAT_EQ (guiContrastFactor(), 1.4f);
    EXPECT_TRUE (sameColour (guiDarkColour(), opaque ({34, 40, 51})));
    EXPECT_TRUE (sameColour (guiDarkerColour(), opaque ({24, 28, 36})));
    EXPECT_TRUE (sameColour (guiLightColour(), opaque ({67, 78, 100})));
    EXPECT_TRUE (sameColour (guiLighterColour(), opaque ({94, 109, 141})));
    EXPECT_TRUE (sameColour (guiTextColour(), juce::Colours::white));
    EXPECT_TRUE (sameColour (guiInverseTextColour(), juce::Colours::black));
    EXPECT_TRUE (sameColour (guiAccentColour(), opaque ({100, 89, 67})));
}

TEST_F (GuiColoursTest, TheShadesTextAndAccentFollowTheBaseColourAndContrast)
{
    struct Case
    {
        const char* colour;
        const char* contrast;
        juce::uint32 base;
        float factor;
    };

    const Case cases[] = {
        {"4281350216", "1.4", 0xFF303848u, 1.4f},               // the defaults, written out
        {"-13617080", "1.4", 0xFF303848u, 1.4f},                // the same colour as a signed 32-bit number
        {"-1", "1.4", 0xFFFFFFFFu, 1.4f},                       // white: every lighter shade stays at 255
        {"-4144960", "1", 0xFFC0C0C0u, 1.0f},                   // grey 192 at contrast 1: black text, all shades equal
        {"4286595104", "2", 0xFF804020u, 2.0f},                 // a saturated brown: the accent is a sky blue
        {"4280303744", "0.5", 0xFF204080u, 0.5f},               // a contrast below 1 swaps light and dark
        {"4286611584", "1.25", 0xFF808080u, 1.25f},             // a mean of exactly 128 keeps white text
        {"4286677120", "1.25", 0xFF818080u, 1.25f},             // just above it gives black text
        {"16777215", "1.4", 0x00FFFFFFu, 1.4f},                 // a transparent base; the shades stay opaque
        {" 4285554768px", "1.33e0 strong", 0xFF706050u, 1.33f}, // what follows the number is ignored
    };

    for (const auto& c : cases)
    {
        setColourSettings (c.colour, c.contrast);
        loadGuiColours();
        expectColours (Expected (c.base, c.factor), c.factor,
                       juce::String ("guiColour \"") + c.colour + "\", guiContrast \"" + c.contrast + "\"");
    }
}

TEST_F (GuiColoursTest, TheSpecialCasesHoldAsAUserSeesThem)
{
    // Grey has no hue to turn: the accent is the light shade itself.
    setColourSettings ("4285558896", "1.4"); // 0xFF707070
    loadGuiColours();
    EXPECT_EQ (guiAccentColour(), guiLightColour());

    // At contrast 1 every shade is the base colour.
    setColourSettings ("4282404960", "1"); // 0xFF405060
    loadGuiColours();
    for (auto shade : {guiDarkColour(), guiDarkerColour(), guiLightColour(), guiLighterColour()})
        EXPECT_EQ (shade, juce::Colour (0xFF405060u));

    // A base of 192 grey is light enough for black text.
    setColourSettings ("4290822336", "1.4"); // 0xFFC0C0C0
    loadGuiColours();
    EXPECT_EQ (guiTextColour(), juce::Colour (0xFF000000u));
    EXPECT_EQ (guiInverseTextColour(), juce::Colour (0xFFFFFFFFu));
}

TEST_F (GuiColoursTest, MissingOrEmptySettingsKeepTheValuesReadBefore)
{
    setColourSettings ("4286595104", "2");
    loadGuiColours();
    const Expected before (0xFF804020u, 2.0);

    setColourSettings ("", "");
    loadGuiColours();
    expectColours (before, 2.0f, "empty settings");

    getUserSettings().removeValue ("guiColour");
    getUserSettings().removeValue ("guiContrast");
    loadGuiColours();
    expectColours (before, 2.0f, "no settings");

    // One setting changed, the other still missing.
    setColourSettings (nullptr, "1.25");
    loadGuiColours();
    expectColours (Expected (0xFF804020u, 1.25), 1.25f, "only the contrast");
}

TEST_F (GuiColoursTest, AMalformedSettingKeepsThePreviousValueAndIsLogged)
{
    setColourSettings ("4286595104", "2");
    loadGuiColours();
    const Expected before (0xFF804020u, 2.0);

    struct Case
    {
        const char* colour;
        const char* contrast;
        const char* logged;
    };

    const Case cases[] = {
        {"blue", nullptr, "\"guiColour\" (\"blue\") cannot be read as a number"},
        {"99999999999999999999", nullptr, "\"guiColour\" (\"99999999999999999999\") cannot be read as a number"},
        {nullptr, "strong", "\"guiContrast\" (\"strong\") cannot be read as a number"},
        {nullptr, "nan", "\"guiContrast\" (\"nan\") cannot be read as a number"},
        {nullptr, "inf", "\"guiContrast\" (\"inf\") cannot be read as a number"},
        {nullptr, "1e99", "\"guiContrast\" (\"1e99\") cannot be read as a number"},
    };

    for (const auto& c : cases)
    {
        setColourSettings (c.colour != nullptr ? c.colour : "4286595104", c.contrast != nullptr ? c.contrast : "2");
        const platform::ScopedLogCapture log;
        loadGuiColours();

        expectColours (before, 2.0f, c.logged);
        EXPECT_TRUE (log.contains (c.logged)) << log.getLines().joinIntoString ("\n");
    }
}

TEST_F (GuiColoursTest, AContrastOutOfRangeIsLimitedAndLogged)
{
    struct Case
    {
        const char* contrast;
        float limited;
    };

    const Case cases[] = {
        {"0", minGuiContrast},  {"-2", minGuiContrast},   {"0.01", minGuiContrast},
        {"25", maxGuiContrast}, {"1e30", maxGuiContrast},
    };

    for (const auto& c : cases)
    {
        setColourSettings ("4281350216", c.contrast);
        const platform::ScopedLogCapture log;
        loadGuiColours();

        expectColours (Expected (0xFF303848u, c.limited), c.limited, c.contrast);
        EXPECT_TRUE (log.contains ("\"guiContrast\"")) << c.contrast;
        EXPECT_TRUE (log.contains ("using " + platform::formatFloat (c.limited)))
            << log.getLines().joinIntoString ("\n");
    }

    // The ends of the range themselves are taken as they are, without a word.
    for (auto contrast : {"0.1", "10"})
    {
        setColourSettings ("4281350216", contrast);
        const platform::ScopedLogCapture log;
        loadGuiColours();
        EXPECT_TRUE (log.getLines().isEmpty()) << contrast;
    }
}

TEST_F (GuiColoursTest, TheContrastIsReadWhateverTheLocalesDecimalPoint)
{
    const CommaLocale comma;

    if (!comma.isActive())
        GTEST_SKIP() << "no locale with a decimal comma";

    setColourSettings ("4281350216", "1.25");
    loadGuiColours();
    EXPECT_FLOAT_EQ (guiContrastFactor(), 1.25f);
    expectColours (Expected (0xFF303848u, 1.25), 1.25f, "comma locale");
}

} // namespace
} // namespace lumora::test
