#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

/**
    Reads a text of bytes line by line, as the line-oriented algorithm and preset files are read: a
    line ends at a line feed, which is not part of it, and one carriage return at its end is dropped.
    A line longer than the limit is cut there and its rest is read as the next line. The reader only
    looks at the text; the caller keeps it alive.
*/
class TextLineReader
{
public:
    TextLineReader (std::string_view textToRead, size_t maxLineLength) noexcept
        : text (textToRead), maxLength (maxLineLength > 0 ? maxLineLength : 1)
    {
    }

    /** True when every byte of the text has been read. */
    bool atEnd() const noexcept { return position >= text.size(); }

    /** The next line; empty text at the end. */
    std::string_view next() noexcept
    {
        if (atEnd())
            return {};

        const auto rest = text.substr (position);
        const auto lineFeed = rest.find ('\n');
        const auto length = lineFeed == std::string_view::npos ? rest.size() : lineFeed;

        if (length > maxLength)
        {
            position += maxLength;
            return rest.substr (0, maxLength);
        }

        position += lineFeed == std::string_view::npos ? length : length + 1;
        auto line = rest.substr (0, length);

        if (!line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        return line;
    }

private:
    std::string_view text;
    size_t maxLength;
    size_t position = 0;
};

/**
    The bytes as text: read as UTF-8 when they are valid UTF-8, otherwise each byte as the character
    with that code (files written by older programs hold names in an 8-bit character set).
*/
inline juce::String textFromBytes (std::string_view bytes)
{
    if (bytes.empty())
        return {};

    if (juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())))
        return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));

    juce::String result;
    result.preallocateBytes (bytes.size() * 2);

    for (const auto byte : bytes)
        result += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (byte)));

    return result;
}
