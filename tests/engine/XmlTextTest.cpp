// Reading XML from files that may be hostile: text the XML parser could not finish is refused
// before it reaches it, and every reader built on it refuses such a file cleanly.

#include "engine/XmlText.h"
#include "engine/CmPreset.h"
#include "engine/PresetFile.h"

#include <gtest/gtest.h>

namespace
{
// JUCE's parser loops forever on a processing instruction followed by text inside an element.
constexpr const char* parserTrap = "<a><?x?>t</a>";

TEST (XmlText, RefusesProcessingInstructionsAfterTheDeclarationOnly)
{
    struct Case
    {
        const char* text;
        bool parses;
    };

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
        EXPECT_EQ (xmltext::parse (text) != nullptr, c.parses);
    }

    EXPECT_EQ (xmltext::stripDeclaration ("<?xml version=\"1.0\"?>\n<a/>").trim(), "<a/>");
}

TEST (XmlText, APresetHoldingTheParserTrapIsRefused)
{
    const juce::String text =
        juce::String ("<FenwoldPreset name=\"x\" algoname=\"y\">") + parserTrap + "</FenwoldPreset>";
    EXPECT_EQ (readPresetXml (text, text.length()), nullptr);
}
} // namespace
