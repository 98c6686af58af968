#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string_view>

/*
    Number text that does not depend on the C locale: a decimal point is always ".", whatever
    LC_NUMERIC says. Every function is safe from any thread; the format functions allocate, so they
    are not for the audio thread.
*/
namespace platform
{

/** Decimal text of an integer ("-42"). */
juce::String formatInt (std::int64_t value);

/** The shortest text that reads back as the same float ("0.1", "1e+20"). */
juce::String formatFloat (float value);

/** The shortest text that reads back as the same double. */
juce::String formatDouble (double value);

/** Fixed notation with the given number of decimals (0..100), like printf's "%.*f". */
juce::String formatFixed (double value, int decimals);

/**
    General notation with the given number of significant digits (1..100), like printf's "%.*g":
    0.5 gives "0.5", 10 gives "10", 0.1234567 with 6 digits gives "0.123457".
*/
juce::String formatSignificant (double value, int significantDigits);

/**
    Reads a whole number from the start of the text, like C's strtol: leading white space and one
    sign ('+' or '-') are allowed, reading stops at the first character that is not a digit, and the
    rest is ignored ("  42px" gives 42, "12.7" gives 12). Gives nothing when the text does not start
    with a number or the number does not fit.
*/
std::optional<std::int64_t> parseInt64 (std::string_view text);

/** As parseInt64, for numbers that fit a 32-bit int. */
std::optional<int> parseInt (std::string_view text);

/**
    Reads a finite number from the start of the text, like C's strtod in the "C" locale: leading
    white space and one sign are allowed, then decimal or exponent notation ("1.5", ".5", "2e3");
    the rest is ignored. Gives nothing when the text does not start with a number, when the number
    is out of range, or for "inf" and "nan".
*/
std::optional<double> parseDouble (std::string_view text);

/** As parseDouble, for a float. */
std::optional<float> parseFloat (std::string_view text);

/** The parse functions for JUCE text. */
std::optional<std::int64_t> parseInt64 (const juce::String& text);
std::optional<int> parseInt (const juce::String& text);
std::optional<double> parseDouble (const juce::String& text);
std::optional<float> parseFloat (const juce::String& text);

/** The parse functions for C text (a null pointer reads as empty text). */
std::optional<std::int64_t> parseInt64 (const char* text);
std::optional<int> parseInt (const char* text);
std::optional<double> parseDouble (const char* text);
std::optional<float> parseFloat (const char* text);

} // namespace platform
