// The editor's fonts: the layouts' family and style names reach real installed faces.

#include "gui/Fonts.h"
#include "gui/GuiTest.h"

namespace lumora::test
{
namespace
{
class FontsTest : public GuiTest
{
};

TEST_F (FontsTest, ArialIsDrawnInLiberationSansWithItsOwnMetrics)
{
    const auto font = gui::editorFont ("Arial", 14.0f);
    EXPECT_EQ (font.getTypefaceName(), "Liberation Sans");

    // The face found is the installed one, so the font's ascent is Liberation Sans's own (about
    // 0.905 of the em; an empty fallback face has none) and text has a width.
    auto typeface = gui::typefaceFor (font);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Liberation Sans");
    EXPECT_NEAR (typeface->getAscent(), 0.905f / (0.905f + 0.212f), 0.01f);
    EXPECT_NEAR (font.getAscent(), 14.0f * typeface->getAscent(), 0.01f);
    EXPECT_GT (font.getStringWidthFloat ("Grand Master"), 50.0f);
}

TEST_F (FontsTest, StyleAndFamilyNamesMapOntoInstalledOnes)
{
    struct Case
    {
        const char* family;
        const char* style;
        const char* expectedFamily;
        const char* expectedStyle;
    };

    const Case cases[] = {
        { "Arial", "Black", "Liberation Sans", "Bold" },
        { "Arial Black", "Regular", "Liberation Sans", "Bold" },
        { "arial", "Regular", "Liberation Sans", "Regular" },
        { "Liberation Mono", "Bold", "Liberation Mono", "Bold" },
    };

    for (const auto& c : cases)
    {
        const auto font = gui::editorFont (c.family, 12.0f, juce::String (c.style));
        EXPECT_EQ (font.getTypefaceName(), c.expectedFamily) << c.family;
        EXPECT_EQ (font.getTypefaceStyle(), c.expectedStyle) << c.family << " " << c.style;
        EXPECT_EQ (gui::typefaceFor (font)->getName(), c.expectedFamily) << c.family;
    }
}

TEST_F (FontsTest, DefaultFamiliesAreLeftToTheToolkit)
{
    const juce::Font font (14.0f);
    EXPECT_EQ (gui::withInstalledTypeface (font).getTypefaceName(), font.getTypefaceName());
    EXPECT_NE (gui::typefaceFor (font), nullptr);
}

} // namespace
} // namespace lumora::test
