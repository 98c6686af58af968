// Reading XML from files that may be hostile: text the XML parser could not finish, or could not
// survive, is refused before it reaches it, and every reader built on it refuses such a file cleanly.

#include "platform/XmlText.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/PresetFile.h"
#include "platform/Log.h"

#include "NestedXml.h"

#include <gtest/gtest.h>

namespace
{
using lumora::test::hostileDepth;
using lumora::test::nestedElements;

// JUCE's parser loops forever on a processing instruction followed by text inside an element.
constexpr const char* parserTrap = "<a><?x?>t</a>";

TEST (XmlText, RefusesProcessingInstructionsAfterTheDeclarationOnly)
{
    struct Case
    {
        const char* text;
        bool parses;
    };

    // One declaration at the very start is accepted. A processing instruction after it is refused,
    // and so is a second declaration. In the third row the brackets are escaped, so the text holds
    // no instruction at all.
    const Case cases[] = {
        {"<a b=\"1\"><c/>text</a>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", true},
        {"<?xml version=\"1.0\"?><a>&lt;?x?&gt;</a>", true},
        {parserTrap, false},
        {"<?xml version=\"1.0\"?>\n<a><?x?>t</a>", false},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", false},
        {"<a><b>unclosed</a>", false},
        {"", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String::fromUTF8 (c.text);
        // A null result covers both kinds of failure: text held back from the parser, and text
        // such as the unclosed element that is simply not well formed.
        EXPECT_EQ (xmltext::parse (text) != nullptr, c.parses);
    }

    // trim takes off the line break that may stay behind where the declaration stood.
    EXPECT_EQ (xmltext::stripDeclaration ("<?xml version=\"1.0\"?>\n<a/>").trim(), "<a/>");
}

TEST (XmlText, APresetHoldingTheParserTrapIsRefused)
{
    // The trap sits inside a root element with the usual attributes. A reader that handed this
    // text straight to the parser would hang here and not merely fail.
    const juce::String text =
        juce::String ("<FenwoldPreset name=\"x\" algoname=\"y\">") + parserTrap + "</FenwoldPreset>";
    EXPECT_EQ (readPresetXml (text, text.length()), nullptr);
}

//==============================================================================
TEST (XmlText, NestingIsCountedThroughEverythingThatIsNotAnElement)
{
    // Bait for the rows below: where these 300 levels sit in a comment, in CDATA or in an
    // attribute they must add nothing, and a scanner that loses track there gives a result near
    // 300.
    const auto deep = nestedElements (300, "b");

    struct Case
    {
        const char* what;
        juce::String text;
        int depth;
    };

    // The result is the deepest level reached, not the number of elements. In "deep, then back up"
    // the root is level 1 and the longer of its two chains adds 20, which gives 21. An end tag
    // closes the innermost element whatever its name: after the stray one the next element is at
    // level 2 again, not 3.
    const Case cases[] = {
        {"one element", "<a/>", 1},
        {"siblings, empty and self-closing", "<a><b/><b></b><b x=\"1\"/>text<b>t</b></a>", 2},
        {"declaration, comment and white space before", "<?xml version=\"1.0\"?>\n<!-- <b><b> -->\n<a><b><c/></b></a>",
         3},
        {"comments inside", "<a><!-- <b><b><b> --><b/><!--<c>--></a>", 2},
        {"a comment holding deep elements", "<a><!--" + deep + "--></a>", 1},
        {"CDATA holding elements", "<a><![CDATA[<a><a><a>]]></a>", 1},
        {"CDATA holding deep elements", "<a><![CDATA[" + deep + "]]><b/></a>", 2},
        {"quoted attributes holding < > / and />", "<a x=\"<b>\" y='/>' z=\"</a>\" w = \"a'b\" v='a\"/>'><b/></a>", 2},
        {"an attribute holding deep elements", "<a x=\"" + deep + "\"/>", 1},
        {"quotes in text do not hide elements", "<a>\"" + deep + "\"</a>", 301},
        {"character references", "<a>&lt;b&gt;&amp;&#60;&#x3C;<b>&quot;&apos;</b></a>", 2},
        {"end tags with white space", "<a><b></b ><b></b\n></a>", 2},
        {"DOCTYPE with an internal subset",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n  <!ELEMENT a (b*)>\n  <!ELEMENT b EMPTY>\n]>\n<a><b/><b/></a>", 2},
        {"DOCTYPE without a subset", "<!DOCTYPE a SYSTEM \"a.dtd\"><a><b/></a>", 2},
        {"256 levels", nestedElements (256), 256},
        {"deep, then back up", "<r>" + nestedElements (10) + nestedElements (20) + "<b/></r>", 21},
        {"unclosed elements still nest", "<a><a><a><a>", 4},
        {"a stray end tag ends an element", "<a><b></c><b></b></a>", 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 1000 lies well above the deepest row, 301, so that argument plays no part in these
        // counts.
        EXPECT_EQ (xmltext::nestingDepth (c.text, 1000), c.depth);
    }
}

TEST (XmlText, TextNestedDeeperThanTheLimitIsRefusedAndLogged)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool parses;
    };

    // The first two rows stand on both sides of the limit: 256 levels pass and 257 do not. The
    // quote in plain text must not hide what follows it, while depth inside a comment or CDATA is
    // harmless because no elements are built from it.
    const Case cases[] = {
        {"exactly the limit", nestedElements (xmltext::maxNestingDepth), true},
        {"one past the limit", nestedElements (xmltext::maxNestingDepth + 1), false},
        {"hostile depth", nestedElements (hostileDepth), false},
        {"hostile depth, never closed", juce::String::repeatedString ("<a>", hostileDepth), false},
        {"hostile depth behind a quote in text", "<r>\"" + nestedElements (hostileDepth) + "\"</r>", false},
        {"hostile depth in a comment", "<r><!--" + nestedElements (hostileDepth) + "--></r>", true},
        {"hostile depth in CDATA", "<r><![CDATA[" + nestedElements (hostileDepth) + "]]></r>", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh capture for each row, so a refusal logged for one row cannot satisfy the next.
        const platform::ScopedLogCapture log;
        EXPECT_EQ (xmltext::parse (c.text) != nullptr, c.parses);
        // Checks both directions: a refusal must be logged, and text that parses must not log one.
        // The 256 is spelled out here, so a change to maxNestingDepth has to be followed in this
        // text and in the wrapper test.
        EXPECT_EQ (log.contains ("XML nested deeper than 256 levels refused"), !c.parses);
    }
}

TEST (XmlText, AWrapperAddsNoLevelToTheTextItWraps)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool parses;
    };

    // The limit applies to the caller's text alone: 256 levels inside ROOT make a tree of 257 and
    // still pass. A declaration may not stand inside an element, so the one in the first row has
    // to be gone before wrapping. The third row has two top-level elements, which are well formed
    // only because of the wrapper.
    const Case cases[] = {
        {"exactly the limit", "<?xml version=\"1.0\"?>\n" + nestedElements (xmltext::maxNestingDepth), true},
        {"one past the limit", nestedElements (xmltext::maxNestingDepth + 1), false},
        {"several top-level elements", "<a/>" + nestedElements (xmltext::maxNestingDepth), true},
        {"hostile depth", "<a/>" + nestedElements (hostileDepth), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const platform::ScopedLogCapture log;
        juce::String error;
        const auto root = xmltext::parseWrapped (c.text, "ROOT", error);
        // Stops the test on a mismatch, because root is dereferenced below when the row should
        // parse.
        ASSERT_EQ (root != nullptr, c.parses);

        if (c.parses)
        {
            EXPECT_TRUE (root->hasTagName ("ROOT"));
            EXPECT_TRUE (error.isEmpty());
            EXPECT_FALSE (log.contains ("refused"));
        }
        else
        {
            // The reason goes to the caller as well as to the log.
            EXPECT_TRUE (error.contains ("nested deeper than 256 levels")) << error;
            EXPECT_TRUE (log.contains ("XML nested deeper than 256 levels refused"));
        }
    }

    juce::String error;
    // Shallow but badly closed: this passes the depth check and fails in the parser, so the error
    // must read differently from the one about depth.
    EXPECT_EQ (xmltext::parseWrapped ("<a><b></a>", "ROOT", error), nullptr);
    EXPECT_TRUE (error.startsWith ("not readable as XML")) << error;
}

// Entities let the parser read elements out of a reference, nested as deep as they like, and a
// hexadecimal character reference at the very end makes it read past the text.
TEST (XmlText, EntityTricksThatHideElementsAreRefused)
{
    struct Case
    {
        const char* what;
        juce::String text;
        const char* refusal; // null: parses
    };

    // The refusal text also serves as the flag for the outcome. Declaring an entity is enough to
    // be refused, even when it is not referenced and even with the keyword in lower case, whereas
    // a reference to an undeclared name such as &nbsp; is let through.
    const Case cases[] = {
        {"character references", "<a x=\"&#x41;&amp;&#65;\">&#x42;&LT;&gt;</a>", nullptr},
        {"an unknown entity reads as its name", "<a>&nbsp;</a>", nullptr},
        {"a declared entity", "<!DOCTYPE a [<!ENTITY e \"" + nestedElements (3, "b") + "\">]><a>&e;</a>",
         "XML declaring entities refused"},
        {"a declared entity never referenced", "<!DOCTYPE a [<!entity e \"x\">]><a/>",
         "XML declaring entities refused"},
        {"an entity named with elements", "<a>&" + nestedElements (hostileDepth) + ";</a>",
         "XML holding an entity reference named with '<' refused"},
        {"an entity named with elements in an attribute", "<a x=\"&<b>;\"/>",
         "XML holding an entity reference named with '<' refused"},
        {"a hexadecimal reference at the end", "<a>&#x4", "XML ending inside a character reference refused"},
        {"a hexadecimal reference at the end of an attribute", "<a x=\"&#x",
         "XML ending inside a character reference refused"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const platform::ScopedLogCapture log;
        const auto root = xmltext::parse (c.text);
        EXPECT_EQ (root != nullptr, c.refusal == nullptr);

        if (c.refusal != nullptr)
        {
            // The specific reason is checked because a null result alone could also come from the
            // parser rejecting the text.
            EXPECT_TRUE (log.contains (c.refusal)) << log.getLines().joinIntoString ("\n");
        }
        else
        {
            // Accepted text must leave no line in the log, not even a warning.
            EXPECT_TRUE (log.getLines().isEmpty());
        }
    }
}
} // namespace
