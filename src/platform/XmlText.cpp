#include "platform/XmlText.h"

#include "platform/Log.h"

#include <cstring>

namespace xmltext
{
namespace
{
using Pointer = juce::String::CharPointerType;

bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || (c < 128 && (c == '_' || c == '-' || c == ':' || c == '.'));
}

Pointer findEndOfToken (Pointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

/**
    Walks a text the way JUCE's XmlDocument reads it (juce_XmlDocument.cpp: parseDocumentElement
    and the functions it calls), step by step and in the same order, but builds nothing and keeps
    the nesting depth in a counter instead of recursing. Where the parser goes on after an error,
    so does the walk, since the parser still recurses there. It stops once the depth passes the
    limit, or on text the parser must not see (problem is then set).
*/
class DepthWalk
{
public:
    DepthWalk (Pointer text, int limitToUse) : input (text), limit (limitToUse) {}

    void run()
    {
        if (input.isEmpty())
            return;

        // The header: the parser skips an XML declaration as it skips any processing instruction.
        skipWhiteSpace();

        if (!readDtd())
            return;

        if (readTag() != Tag::open)
            return;

        while (depth > 0 && !stopped)
            readChild();
    }

    int deepest = 0;
    juce::String problem;

private:
    enum class Tag
    {
        none,   // no element: the parser returns null
        closed, // an element without children read (or given up on)
        open    // an element whose children come next
    };

    Pointer input;
    const int limit;
    int depth = 0;
    bool outOfData = false;
    bool stopped = false;

    void refuse (const juce::String& why)
    {
        problem = why;
        stopped = true;
    }

    /**
        Moves past the opening (openLength characters) and then past the first closing marker; when
        the text has none, marks it out of data and answers false.
    */
    bool skipPast (int openLength, const char* closing)
    {
        input += openLength;
        const auto close = input.indexOf (juce::CharPointer_ASCII (closing));

        if (close < 0)
        {
            outOfData = true;
            return false;
        }

        input += close + (int) std::strlen (closing);
        return true;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    void skipWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input == '<' && input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                if (!skipPast (4, "-->"))
                    return;

                continue;
            }

            if (*input == '<' && input[1] == '?')
            {
                if (!skipPast (2, "?>"))
                    return;

                continue;
            }

            return;
        }
    }

    /** The DOCTYPE: the parser counts '<' against '>' to find its end, quotes or not. */
    bool readDtd()
    {
        if (input.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
            return true;

        input += 9;
        const auto start = input;

        for (int open = 1; open > 0;)
        {
            const auto c = readNextChar();

            if (outOfData)
                return false; // the parser reads no element

            if (c == '<')
                ++open;
            else if (c == '>')
                --open;
        }

        // A declared entity is expanded where it is referenced, and parsed as elements when it
        // starts with '<': its nesting is not the text's.
        if (juce::String (start, input).containsIgnoreCase ("<!entity"))
            refuse ("XML declaring entities");

        return !stopped;
    }

    bool enterElement()
    {
        ++depth;
        deepest = juce::jmax (deepest, depth);

        if (deepest > limit)
            stopped = true;

        return !stopped;
    }

    /** readNextElement(): an element's tag, up to its end or to the start of its children. */
    Tag readTag()
    {
        skipWhiteSpace();

        if (outOfData || *input != '<')
            return Tag::none;

        ++input;
        auto end = findEndOfToken (input);

        if (end == input)
        {
            skipWhiteSpace();
            end = findEndOfToken (input);

            if (end == input)
                return Tag::none;
        }

        input = end;

        if (!enterElement())
            return Tag::none;

        for (;;)
        {
            skipWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;
                return Tag::open;
            }

            if (isIdentifierChar (c))
            {
                input = findEndOfToken (input);
                skipWhiteSpace();

                if (readNextChar() == '=')
                {
                    skipWhiteSpace();
                    const auto quote = *input;

                    if (quote == '"' || quote == '\'')
                    {
                        readQuotedString();

                        if (stopped)
                            return Tag::none;

                        continue;
                    }
                }
            }

            break;
        }

        --depth;
        return Tag::closed;
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();

        while (!outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                return;

            --input;

            if (c == '&')
            {
                readEntity();

                if (stopped)
                    return;

                continue;
            }

            for (;;)
            {
                const auto character = *input;

                if (character == quote)
                {
                    ++input;
                    return;
                }

                if (character == '&')
                    break;

                if (character == 0)
                {
                    outOfData = true;
                    break;
                }

                ++input;
            }
        }
    }

    void readEntity()
    {
        ++input; // the ampersand

        for (const auto* known : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const auto length = (int) std::strlen (known);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (known), length) == 0)
            {
                input += length;
                return;
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                    ++input;
                }

                // The parser steps over the character that ends the digits, even the text's end.
                if (*input == 0)
                {
                    refuse ("XML ending inside a character reference");
                    return;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int numChars = 0;;)
                {
                    const auto c = input[0];

                    if (c == 0)
                        return;

                    if (c == ';' || ++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }

            return;
        }

        const auto semicolon = input.indexOf ((juce::juce_wchar) ';');

        if (semicolon < 0)
        {
            outOfData = true;
            return;
        }

        // An unknown entity reads as its name, and a name starting with '<' is parsed as elements.
        if (*input == '<')
        {
            refuse ("XML holding an entity reference named with '<'");
            return;
        }

        input += semicolon + 1;
    }

    /** One round of readChildElements() for the element at the current depth. */
    void readChild()
    {
        const auto beforeWhiteSpace = input;
        skipWhiteSpace();

        if (outOfData)
        {
            stopped = true; // every open element gives up
            return;
        }

        if (*input == '<')
        {
            if (input[1] == '/')
            {
                const auto close = input.indexOf ((juce::juce_wchar) '>');

                if (close >= 0)
                    input += close + 1;

                --depth;
                return;
            }

            if (input[1] == '!' && (input + 2).compareUpTo (juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                input += 9;

                for (;;)
                {
                    if (*input == 0)
                    {
                        outOfData = true;
                        return;
                    }

                    if (input[0] == ']' && input[1] == ']' && input[2] == '>')
                    {
                        input += 3;
                        return;
                    }

                    ++input;
                }
            }

            // A child element; when there is none, the parser stops reading this element's children.
            if (readTag() == Tag::none)
                --depth;

            return;
        }

        // A block of characters, from before the white space.
        input = beforeWhiteSpace;

        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    if (!skipPast (4, "-->"))
                        return;

                    continue;
                }

                break;
            }

            if (c == 0)
            {
                outOfData = true;
                return;
            }

            if (c == '&')
            {
                readEntity();

                if (stopped)
                    return;

                continue;
            }

            while (*input != '<' && *input != '&' && *input != 0)
                ++input;
        }

        // Nothing read: the parser would go round here for ever (only a processing instruction
        // does this, and such text is refused before it is walked).
        if (input == beforeWhiteSpace)
            stopped = true;
    }
};

juce::String tooDeep()
{
    return "XML nested deeper than " + juce::String (maxNestingDepth) + " levels";
}

/** Why the parser must not see parsedText (made of text), extraLevels being the levels added around it. */
juce::String refusalOf (const juce::String& text, const juce::String& parsedText, int extraLevels)
{
    if (hasStrayProcessingInstruction (text))
        return "XML holding a processing instruction after its declaration";

    DepthWalk walk (parsedText.getCharPointer(), maxNestingDepth + extraLevels);
    walk.run();

    if (walk.problem.isNotEmpty())
        return walk.problem;

    if (walk.deepest > maxNestingDepth + extraLevels)
        return tooDeep();

    return {};
}

bool refused (const juce::String& why)
{
    if (why.isEmpty())
        return false;

    platform::log (why + " refused");
    return true;
}
} // namespace

juce::String stripDeclaration (const juce::String& text)
{
    auto body = text.trimStart();

    if (body.startsWithChar ((juce::juce_wchar) 0xfeff))
        body = body.substring (1).trimStart();

    if (body.startsWith ("<?xml"))
    {
        const auto end = body.indexOf ("?>");
        body = end < 0 ? juce::String() : body.substring (end + 2);
    }

    return body;
}

bool hasStrayProcessingInstruction (const juce::String& text)
{
    return stripDeclaration (text).contains ("<?");
}

int nestingDepth (const juce::String& text, int limit)
{
    DepthWalk walk (text.getCharPointer(), limit);
    walk.run();
    return walk.deepest;
}

juce::String findRefusal (const juce::String& text)
{
    return refusalOf (text, text, 0);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (refused (findRefusal (text)))
        return nullptr;

    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> parseWrapped (const juce::String& text, const juce::String& wrapperTag,
                                                juce::String& error)
{
    error.clear();
    const auto wrapped = "<" + wrapperTag + ">" + stripDeclaration (text) + "</" + wrapperTag + ">";
    const auto why = refusalOf (text, wrapped, 1);

    if (refused (why))
    {
        error = "not readable: " + why;
        return nullptr;
    }

    juce::XmlDocument document (wrapped);
    auto root = document.getDocumentElement();

    if (root == nullptr)
        error = "not readable as XML: " + document.getLastParseError();

    return root;
}
} // namespace xmltext
