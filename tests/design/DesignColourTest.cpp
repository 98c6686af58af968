// Colours in design texts: hexadecimal digits only, the last eight counting.

#include "design/DesignColour.h"

#include <gtest/gtest.h>

namespace lumora::test
{
namespace
{
TEST (DesignColour, ReadsTheHexDigitsAndSkipsEverythingElse)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    };

    const Case cases[] = {
        { "FF8888FF", 0xFF8888FFu },
        { "ff8888ff", 0xFF8888FFu },
        { "#FF8888FF", 0xFF8888FFu },
        { "ff 88 88 ff", 0xFF8888FFu },
        { "12FF8888FF", 0xFF8888FFu }, // of more than eight digits the last eight count
        { "C0000000", 0xC0000000u },
        { "FFFF", 0x0000FFFFu },
        { "", 0u },
        { "xyz", 0u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (design::parseColour (c.text), c.expected) << '"' << c.text << '"';
}

TEST (DesignColour, AnAbsentAttributeTakesTheFallback)
{
    const auto element = juce::parseXML ("<BOX colour=\"#80112233\"/>");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (design::colourAttribute (*element, "colour", "FF8888FF"), 0x80112233u);
    EXPECT_EQ (design::colourAttribute (*element, "tcol", "FFFFFFFF"), 0xFFFFFFFFu);
}

} // namespace
} // namespace lumora::test
