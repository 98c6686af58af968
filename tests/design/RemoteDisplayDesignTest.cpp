// The remote display's place and caption read from the design text: defaults, each attribute on
// its own, the first element of any letter case, clamping, and texts that are not read.

#include "design/RemoteDisplayDesign.h"
#include "engine/files/EmbeddedResources.h"
#include "platform/Log.h"
#include "platform/XmlText.h"

#include "NestedXml.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace lumora::test
{
namespace
{
/** x, y, width, height and the caption flag: gtest prints arrays. */
std::array<int, 5> fieldsOf (const design::RemoteDisplay& display)
{
    return {display.x, display.y, display.width, display.height, display.showLastPreset ? 1 : 0};
}

std::array<int, 5> read (const std::string& children)
{
    return fieldsOf (design::readRemoteDisplay ("<ZARN4PREFS>" + children + "</ZARN4PREFS>"));
}

TEST (RemoteDisplayDesign, AttributesAreReadOnlyWhenPresent)
{
    struct Case
    {
        const char* children;
        std::array<int, 5> expected;
    };

    const Case cases[] = {
        {"", {0, 0, 100, 100, 0}},
        {"<REMOTEDISP/>", {0, 0, 100, 100, 0}},
        {"<REMOTEDISP width=\"300\"/>", {0, 0, 300, 100, 0}},
        {"<REMOTEDISP height=\"24\"/>", {0, 0, 100, 24, 0}},
        {"<REMOTEDISP xPos=\"357\" yPos=\"22\"/>", {357, 22, 100, 100, 0}},
        {"<REMOTEDISP xPos=\"-5\" yPos=\"7\" width=\"240\" height=\"30\" showlastpreset=\"1\"/>", {-5, 7, 240, 30, 1}},
        // Only the value 1 asks for the caption.
        {"<REMOTEDISP showlastpreset=\"0\"/>", {0, 0, 100, 100, 0}},
        {"<REMOTEDISP showlastpreset=\"2\"/>", {0, 0, 100, 100, 0}},
        {"<REMOTEDISP showlastpreset=\"yes\"/>", {0, 0, 100, 100, 0}},
        {"<REMOTEDISP showlastpreset=\" 1\"/>", {0, 0, 100, 100, 1}},
        // Texts that do not start with a number keep the default; a number's tail is ignored.
        {"<REMOTEDISP width=\"wide\" height=\"\" xPos=\"12px\"/>", {12, 0, 100, 100, 0}},
        // Element names in any case, attribute names exactly.
        {"<remoteDisp width=\"50\"/>", {0, 0, 50, 100, 0}},
        {"<REMOTEDISP Width=\"50\" XPOS=\"9\"/>", {0, 0, 100, 100, 0}},
        // The first element counts.
        {"<REMOTEDISP width=\"50\"/><REMOTEDISP width=\"70\" height=\"70\"/>", {0, 0, 50, 100, 0}},
        // Only a direct child of the root.
        {"<DESIGN><REMOTEDISP width=\"50\"/></DESIGN>", {0, 0, 100, 100, 0}},
        // Values are kept within drawable ranges.
        {"<REMOTEDISP xPos=\"-99999\" yPos=\"99999\" width=\"-3\" height=\"123456789\"/>",
         {-10000, 10000, 0, 10000, 0}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.children), c.expected) << c.children;
}

TEST (RemoteDisplayDesign, TheBuiltInTextGivesTheDefaults)
{
    int size = 0;
    const auto* bytes = findEmbeddedResource ("Lumora_prefs", size);
    ASSERT_NE (bytes, nullptr);

    platform::ScopedLogCapture log;
    const auto display = design::readRemoteDisplay (std::string_view (bytes, (size_t) size));
    EXPECT_EQ (fieldsOf (display), (std::array<int, 5>{0, 0, 100, 100, 0}));
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST (RemoteDisplayDesign, TextsThatAreNotReadGiveTheDefaultsAndALogLine)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool logged;
    };

    const Case cases[] = {
        {"empty", "", false},
        {"cut off", "<ZARN4PREFS><REMOTEDISP width=\"300\"/>", true},
        {"not XML", "REMOTEDISP width=300", true},
        {"binary", std::string ("\0\xff\xfe<\x01", 5), true},
        {"hostile nesting", nestedElements (hostileDepth).toStdString(), true},
    };

    for (const auto& c : cases)
    {
        platform::ScopedLogCapture log;
        EXPECT_EQ (fieldsOf (design::readRemoteDisplay (c.text)), (std::array<int, 5>{0, 0, 100, 100, 0})) << c.what;

        if (c.logged)
            EXPECT_TRUE (log.contains ("Design text: not readable as XML")) << c.what;
        else
            EXPECT_TRUE (log.getLines().isEmpty()) << c.what;
    }
}

} // namespace
} // namespace lumora::test
