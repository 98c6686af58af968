#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Reading XML that may come from a hostile or damaged file.

    JUCE's parser never finishes on some text holding a processing instruction inside an element
    (such as <a><?x?>t</a>); none of this system's files holds one after its XML declaration, so
    such text is refused before it reaches the parser.
*/
namespace xmltext
{
/** The text after a leading byte-order mark and XML declaration (the whole text when it has none). */
juce::String stripDeclaration (const juce::String& text);

/** True when text holds a processing instruction anywhere but in its leading XML declaration. */
bool hasStrayProcessingInstruction (const juce::String& text);

/** The document element of text, or null when the text is malformed or refused (see above). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
} // namespace xmltext
