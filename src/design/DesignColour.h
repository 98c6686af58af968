#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace design
{

/**
    A colour of a design text: hexadecimal digits read as a 32-bit ARGB value (AARRGGBB).
    Characters that are not hexadecimal digits are skipped, and of more than eight digits the
    last eight count ("#FF8888FF", "ff 88 88 ff" and "12FF8888FF" all give 0xFF8888FF). A text
    without digits gives 0.
*/
uint32_t parseColour (const juce::String& text) noexcept;

/** The colour of an attribute of an element: parseColour() of its text, or the fallback text's
    colour when the element has no such attribute. */
uint32_t colourAttribute (const juce::XmlElement& element, const char* name, const char* fallback);

} // namespace design
