/*
 * Converts between numbers and text with std::to_chars and std::from_chars, which ignore the
 * locale. Formatting goes through toText(), which turns a failed conversion into empty text.
 * Parsing brings JUCE and C text to a string_view, lets numberStart() drop what from_chars would
 * refuse, and reports failure as an empty optional.
 */
#include "platform/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform
{

namespace
{
template <typename... Args> juce::String toText (Args... args)
{
    // Enough for any double in fixed notation with 100 decimals.
    std::array<char, 512> buffer{};
    // to_chars writes no terminating null, so the length comes from result.ptr.
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), args...);

    if (result.ec != std::errc())
        return {};

    return juce::String (buffer.data(), (size_t) (result.ptr - buffer.data()));
}

bool isSpace (char c) noexcept
{
    // A fixed list, because std::isspace would follow the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** Skips leading white space and a '+' (std::from_chars takes only '-'). */
std::string_view numberStart (std::string_view text) noexcept
{
    // Only one '+' is dropped: "  +5" leaves "5", while "++5" leaves "+5", which from_chars then
    // refuses.
    size_t i = 0;

    while (i < text.size() && isSpace (text[i]))
        ++i;

    if (i < text.size() && text[i] == '+')
    {
        ++i;

        // "+-5" is not a number.
        if (i < text.size() && text[i] == '-')
            return {};
    }

    return text.substr (i);
}

template <typename Number> std::optional<Number> parseFloating (std::string_view text)
{
    const auto start = numberStart (text);
    Number value{};
    const auto result = std::from_chars (start.data(), start.data() + start.size(), value);

    // from_chars accepts "inf" and "nan" without an error, so the finite check has to refuse them.
    if (result.ec != std::errc() || !std::isfinite (value))
        return std::nullopt;

    return value;
}

std::string_view view (const juce::String& text) noexcept
{
    // The view points into the string's own storage and must not outlive it.
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

std::string_view view (const char* text) noexcept
{
    return text != nullptr ? std::string_view (text) : std::string_view();
}
} // namespace

juce::String formatInt (std::int64_t value)
{
    return toText (value);
}

juce::String formatFloat (float value)
{
    return toText (value);
}

juce::String formatDouble (double value)
{
    return toText (value);
}

juce::String formatFixed (double value, int decimals)
{
    // The upper limit keeps the text within toText()'s buffer: the largest double has 309 digits
    // before the point, so sign, point and 100 decimals make 411 characters.
    return toText (value, std::chars_format::fixed, juce::jlimit (0, 100, decimals));
}

juce::String formatSignificant (double value, int significantDigits)
{
    return toText (value, std::chars_format::general, juce::jlimit (1, 100, significantDigits));
}

std::optional<std::int64_t> parseInt64 (std::string_view text)
{
    const auto start = numberStart (text);
    std::int64_t value = 0;
    const auto result = std::from_chars (start.data(), start.data() + start.size(), value);

    if (result.ec != std::errc())
        return std::nullopt;

    return value;
}

std::optional<int> parseInt (std::string_view text)
{
    const auto value = parseInt64 (text);

    // Reading 64 bits first lets 3000000000 be seen as too large instead of wrapping.
    if (!value.has_value() || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;

    return (int) *value;
}

std::optional<double> parseDouble (std::string_view text)
{
    return parseFloating<double> (text);
}

std::optional<float> parseFloat (std::string_view text)
{
    return parseFloating<float> (text);
}

std::optional<std::int64_t> parseInt64 (const juce::String& text)
{
    return parseInt64 (view (text));
}
std::optional<int> parseInt (const juce::String& text)
{
    return parseInt (view (text));
}
std::optional<double> parseDouble (const juce::String& text)
{
    return parseDouble (view (text));
}
std::optional<float> parseFloat (const juce::String& text)
{
    return parseFloat (view (text));
}

// Without the char pointer overloads a literal would be ambiguous, as it converts equally well to
// string_view and juce::String.
std::optional<std::int64_t> parseInt64 (const char* text)
{
    return parseInt64 (view (text));
}
std::optional<int> parseInt (const char* text)
{
    return parseInt (view (text));
}
std::optional<double> parseDouble (const char* text)
{
    return parseDouble (view (text));
}
std::optional<float> parseFloat (const char* text)
{
    return parseFloat (view (text));
}

} // namespace platform
