/*
 * Checks that numbers become text and text becomes numbers in the same way whatever the C
 * library's locale says. The first tests fix the exact text of the formatters and the result of
 * the parsers, with an empty optional where the text gives no usable number. The last test
 * switches to a locale with a decimal comma and repeats a sample of both directions, so code that
 * leaned on the locale would fail there.
 */
#include "platform/NumberText.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{

TEST (NumberText, FormatsWithAPoint)
{
    EXPECT_EQ (platform::formatInt (-42), "-42");
    EXPECT_EQ (platform::formatInt (std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ (platform::formatFloat (0.1f), "0.1");
    EXPECT_EQ (platform::formatFloat (1.4f), "1.4");
    EXPECT_EQ (platform::formatDouble (0.1), "0.1");
    EXPECT_EQ (platform::formatDouble (-2.5), "-2.5");
    EXPECT_EQ (platform::formatDouble (480.0), "480");
    EXPECT_EQ (platform::formatFixed (1.25, 1), "1.2"); // round half to even, as printf
    EXPECT_EQ (platform::formatFixed (2.0, 3), "2.000");
    EXPECT_EQ (platform::formatFixed (122.4, 0), "122");
    EXPECT_EQ (platform::formatSignificant (0.5, 6), "0.5");
    EXPECT_EQ (platform::formatSignificant (10.0, 6), "10");
    EXPECT_EQ (platform::formatSignificant (0.1234567, 6), "0.123457");
    // 1.0e300 has 301 digits before the point, then come the point and 100 decimals: 402
    // characters, so the result must not be cut to a small buffer.
    EXPECT_EQ (platform::formatFixed (1.0e300, 100).length(), 301 + 1 + 100);
}

TEST (NumberText, ShortestTextReadsBackExactly)
{
    // -0.0 compares equal to 0.0, so that value shows a zero coming back, not its sign.
    for (const double value : {0.1, 1.0 / 3.0, 1e-300, 123456789.123456789, -0.0})
        EXPECT_EQ (platform::parseDouble (platform::formatDouble (value)), value);

    for (const float value : {0.1f, 1.0f / 3.0f, 3.4e38f, 1e-45f})
        EXPECT_EQ (platform::parseFloat (platform::formatFloat (value)), value);
}

TEST (NumberText, ParsesTheStartOfTheText)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
    };

    // The two parsers stop at different places: "2e3" is 2 as an integer, which ends at the 'e',
    // but 2000 as a double. A number too large for its type gives nothing instead of the nearest
    // limit, so the row of twenty nines has no integer and "1e999" has no double.
    const Case cases[] = {
        {"42", 42, 42.0},
        {"  \t\n-7", -7, -7.0},
        {"+15", 15, 15.0},
        {"12.7", 12, 12.7},
        {"2e3", 2, 2000.0},
        {".5", std::nullopt, 0.5},
        {"3px", 3, 3.0},
        {"4281349192", 4281349192LL, 4281349192.0},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"- 5", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"1,5", 1, 1.0}, // a comma is never a decimal point
        {"99999999999999999999", std::nullopt, 99999999999999999999.0},
        {"1e999", 1, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::parseInt64 (c.text), c.integer) << '"' << c.text << '"';
        EXPECT_EQ (platform::parseDouble (c.text), c.number) << '"' << c.text << '"';
        EXPECT_EQ (platform::parseDouble (juce::String (c.text)), c.number) << '"' << c.text << '"';
    }

    // 4281349192 is above 2147483647: parseInt64 reads it, while parseInt must give nothing and
    // not a wrapped negative number.
    EXPECT_EQ (platform::parseInt ("4281349192"), std::nullopt);
    EXPECT_EQ (platform::parseInt ("-2147483648"), std::numeric_limits<int>::min());
    EXPECT_EQ (platform::parseInt ((const char*) nullptr), std::nullopt);
    EXPECT_EQ (platform::parseFloat ("1e39"), std::nullopt);
}

using lumora::test::CommaLocale;

TEST (NumberText, IgnoresACommaDecimalLocale)
{
    CommaLocale locale;

    // Which locales exist depends on the machine, so a missing one skips the test and does not
    // fail it.
    if (!locale.isActive())
        GTEST_SKIP() << "no locale with a decimal comma, and localedef could not make one";

    // The C library now writes and reads a comma ...
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.1f", 1.5);
    // Without this proof that the comma is in force, the checks below could pass in a point locale
    // and show nothing.
    ASSERT_STREQ (buffer, "1,5");

    // ... while the project's number text keeps the point.
    EXPECT_EQ (platform::formatDouble (1.5), "1.5");
    EXPECT_EQ (platform::formatFloat (0.25f), "0.25");
    EXPECT_EQ (platform::formatFixed (1.5, 2), "1.50");
    EXPECT_EQ (platform::formatSignificant (1234.5678, 6), "1234.57");
    EXPECT_EQ (platform::parseDouble ("1.5"), 1.5);
    EXPECT_EQ (platform::parseFloat (" 2.75"), 2.75f);
    EXPECT_EQ (platform::parseDouble ("1,5"), 1.0);
}

} // namespace
