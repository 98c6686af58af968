/*
 * Screens text before JUCE parses it: parse() relies on hasStrayProcessingInstruction(), which
 * searches only what stripDeclaration() leaves.
 */
#include "engine/XmlText.h"

namespace xmltext
{
juce::String stripDeclaration (const juce::String& text)
{
    auto body = text.trimStart();

    if (body.startsWithChar ((juce::juce_wchar) 0xfeff))
        body = body.substring (1).trimStart();

    if (body.startsWith ("<?xml"))
    {
        // The 2 skips the closing mark itself; a declaration that never closes leaves an empty
        // string.
        const auto end = body.indexOf ("?>");
        body = end < 0 ? juce::String() : body.substring (end + 2);
    }

    return body;
}

bool hasStrayProcessingInstruction (const juce::String& text)
{
    return stripDeclaration (text).contains ("<?");
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (hasStrayProcessingInstruction (text))
        return nullptr;

    // The parser gets the whole text, declaration included.
    return juce::XmlDocument::parse (text);
}
} // namespace xmltext
