/*
 * Turns the hexadecimal colour text of design attributes into 32-bit values, running fallback
 * texts through the same parser as given ones.
 */
#include "design/DesignColour.h"

namespace design
{

uint32_t parseColour (const juce::String& text) noexcept
{
    uint32_t value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

        if (digit >= 0)
            value = (value << 4) | (uint32_t) digit; // the older digits drop off the top
    }

    return value;
}

uint32_t colourAttribute (const juce::XmlElement& element, const char* name, const char* fallback)
{
    // The fallback covers a missing attribute; one present without digits gives 0.
    return parseColour (element.hasAttribute (name) ? element.getStringAttribute (name) : juce::String (fallback));
}

} // namespace design
