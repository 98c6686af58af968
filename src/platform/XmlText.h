#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Reading XML that may come from a hostile or damaged file. Every file the system reads as XML
    goes through parse() or parseWrapped(), which refuse, before JUCE's parser sees it, text the
    parser could not read safely:

    - a processing instruction inside an element (such as <a><?x?>t</a>) sends the parser into an
      endless loop; none of this system's files holds one after its XML declaration;
    - the parser recurses once per nesting level, so deeply nested elements overflow the stack of
      the reading thread; nothing the system writes comes near maxNestingDepth;
    - entity declarations in a DOCTYPE, and entity references whose name starts with '<', make the
      parser read elements out of the reference (nested as deep as they like), and a hexadecimal
      character reference cut off by the end of the text makes it read past the end.

    A refused text is logged, saying why, and reads as malformed XML does.
*/
namespace xmltext
{
/** The deepest element nesting accepted: far beyond anything this system writes. */
constexpr int maxNestingDepth = 256;

/** The text after a leading byte-order mark and XML declaration (the whole text when it has none). */
juce::String stripDeclaration (const juce::String& text);

/** True when text holds a processing instruction anywhere but in its leading XML declaration. */
bool hasStrayProcessingInstruction (const juce::String& text);

/**
    The deepest element nesting JUCE's parser would reach reading text (the document element alone
    is 1), counting no further than a little past limit. Walks the text once, the way the parser
    does, with no recursion. Never less than the parser's depth; may be more on malformed text.
*/
int nestingDepth (const juce::String& text, int limit = maxNestingDepth);

/** Why text is refused before it is parsed (see above), or an empty string when it is not. */
juce::String findRefusal (const juce::String& text);

/** The document element of text, or null when the text is malformed or refused (see above). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/**
    The top-level elements of text (after its declaration) as the children of one element named
    wrapperTag, so that text with several top-level elements, or none, reads too. The text's own
    elements may nest maxNestingDepth deep under the wrapper. Null when the text is malformed or
    refused, with error saying why.
*/
std::unique_ptr<juce::XmlElement> parseWrapped (const juce::String& text, const juce::String& wrapperTag,
                                                juce::String& error);
} // namespace xmltext
