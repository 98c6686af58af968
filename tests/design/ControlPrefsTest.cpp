// The control look of the design text: GUIPREFS defaults and values, CONTROLPREFS overriding them
// by exact name, the 0-means-default offsets, clamped numbers, the built-in text, and texts that
// must not be read.

#include "design/ControlPrefs.h"
#include "engine/files/EmbeddedResources.h"
#include "platform/Log.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::test
{
namespace
{
// Checks how a design text becomes the look of one control. Most tests wrap a few attributes with
// guiPrefs, parse the text with readGuiPrefs and ask lookOfControl for the merged result under a
// control name. labelOffsets then turns such a look and a view size into label positions. Two
// tests differ: one parses the embedded text, and one goes through guiPrefsOf, which hands out a
// shared result for equal texts.
std::string guiPrefs (const std::string& attributes, const std::string& children = {})
{
    // The element name is lower case here, so the tests built on this helper depend on the reader
    // accepting that spelling as well as GUIPREFS.
    return "<ZARN4PREFS><guiprefs " + attributes + ">" + children + "</guiprefs></ZARN4PREFS>";
}

TEST (ControlPrefs, WithoutGuiPrefsEveryControlHasTheDefaultLook)
{
    for (const auto* text : {"", "<ZARN4PREFS/>", "<ZARN4PREFS><DESIGN/></ZARN4PREFS>"})
    {
        const auto prefs = design::readGuiPrefs (text);
        const auto look = design::lookOfControl (prefs, "Level");
        EXPECT_EQ (look.nameColour, 0xFFFFFFFFu) << text;
        EXPECT_EQ (look.valueColour, 0xFFFFFFFFu) << text;
        // An unset font size is an empty optional rather than a number, so it cannot be mistaken
        // for a size given in the text.
        EXPECT_FALSE (look.fontSize.has_value()) << text;
        EXPECT_EQ (look.draw, 0);
        // -1 marks a width or height that was not given; it is also the lowest value a given one
        // can take, as the clamping test shows.
        EXPECT_EQ (look.w, -1);
        EXPECT_EQ (look.h, -1);
        EXPECT_EQ (look.m, 6);
        EXPECT_EQ (look.colour, 0xFFFFFF00u);
        EXPECT_TRUE (look.icon.isEmpty());
        EXPECT_TRUE (look.label.isEmpty());
        EXPECT_FALSE (look.hasControlPrefs);
    }
}

TEST (ControlPrefs, ControlPrefsOverrideGuiPrefsByExactName)
{
    const auto text =
        guiPrefs (R"(nameColour="#FF102030" valueColour="FF405060" fontSize="13.5" valOffsetX="7" valOffsetY="9")",
                  R"(<CONTROLPREFS name="Level" valueColour="FF0000FF" w="60" h="90" draw="5" m="3" colour="FF00FF00")"
                  R"( icon="knob-064.png" label="Go" nameOffsetY="-20"/>)"
                  R"(<CONTROLPREFS name="Level" draw="4"/>)"
                  R"(<controlprefs name="Bare"/>)"
                  R"(<LISTPREFS name="Bank" width="298" height="362" fontSize="16"/>)");
    const auto prefs = design::readGuiPrefs (text);
    // Both Level elements stay in the list, so the count is Level, Level and Bare. The choice of
    // the first one is made when a name is looked up, not while reading.
    ASSERT_EQ (prefs.controls.size(), 3u) << "LISTPREFS is not read";

    // A control without its own element takes GUIPREFS.
    const auto other = design::lookOfControl (prefs, "Other");
    EXPECT_EQ (other.nameColour, 0xFF102030u) << "a leading # changes nothing";
    EXPECT_EQ (other.valueColour, 0xFF405060u);
    EXPECT_EQ (other.fontSize, 13.5f);
    EXPECT_EQ (other.valOffsetX, 7);
    EXPECT_EQ (other.valOffsetY, 9);
    EXPECT_FALSE (other.hasControlPrefs);
    EXPECT_FALSE (design::lookOfControl (prefs, "level").hasControlPrefs) << "names match exactly";

    // The first element of the name counts; what it gives replaces GUIPREFS.
    const auto level = design::lookOfControl (prefs, "Level");
    EXPECT_TRUE (level.hasControlPrefs);
    EXPECT_EQ (level.nameColour, 0xFF102030u) << "not given: GUIPREFS";
    EXPECT_EQ (level.valueColour, 0xFF0000FFu);
    EXPECT_EQ (level.fontSize, 13.5f);
    // The second Level element says 4, so 4 here would mean that the last duplicate had won.
    EXPECT_EQ (level.draw, 5);
    EXPECT_EQ (level.w, 60);
    EXPECT_EQ (level.h, 90);
    EXPECT_EQ (level.m, 3);
    EXPECT_EQ (level.colour, 0xFF00FF00u);
    EXPECT_EQ (level.icon, "knob-064.png");
    EXPECT_EQ (level.label, "Go");
    EXPECT_EQ (level.nameOffsetY, -20);

    // An element always replaces both value offsets, with 0 when it gives none.
    const auto bare = design::lookOfControl (prefs, "Bare");
    // Unlike the colours and the font size, the value offsets are not inherited once an element
    // exists: "Other" got 7 and 9 from this same text.
    EXPECT_EQ (bare.valOffsetX, 0);
    EXPECT_EQ (bare.valOffsetY, 0);
    EXPECT_EQ (bare.draw, 0);
}

TEST (ControlPrefs, AnOffsetOfZeroTakesTheDefaultPlacement)
{
    // One row: attributes put on a CONTROLPREFS element, the view size, and the offsets expected
    // in the order nameX, nameY, valueX, valueY.
    struct Case
    {
        const char* what;
        const char* attributes;
        int viewW, viewH;
        design::LabelOffsets expected;
    };

    // The default placement is minus half the view width, -15, 0 and the view height. For 61 x 41
    // that is -61 / 2 = -30, where rounding down would give -31, and 41 for the value.
    const Case cases[] = {
        {"absent", "", 60, 40, {-30, -15, 0, 40}},
        {"all zero", R"(nameOffsetX="0" nameOffsetY="0" valOffsetX="0" valOffsetY="0")", 60, 40, {-30, -15, 0, 40}},
        {"odd width truncates toward 0", "", 61, 41, {-30, -15, 0, 41}},
        {"given", R"(nameOffsetX="5" nameOffsetY="-4" valOffsetX="-3" valOffsetY="12")", 60, 40, {5, -4, -3, 12}},
        {"zero-size view", "", 0, 0, {0, -15, 0, 0}},
    };

    for (const auto& c : cases)
    {
        // GUIPREFS carries no attributes here, so the offsets can come only from the element or
        // from the default placement.
        const auto prefs =
            design::readGuiPrefs (guiPrefs ("", std::string ("<CONTROLPREFS name=\"K\" ") + c.attributes + "/>"));
        const auto offsets = design::labelOffsets (design::lookOfControl (prefs, "K"), c.viewW, c.viewH);
        EXPECT_EQ (offsets.nameX, c.expected.nameX) << c.what;
        EXPECT_EQ (offsets.nameY, c.expected.nameY) << c.what;
        EXPECT_EQ (offsets.valueX, c.expected.valueX) << c.what;
        EXPECT_EQ (offsets.valueY, c.expected.valueY) << c.what;
    }
}

TEST (ControlPrefs, HostileNumbersAreClampedOrTakeTheirDefaults)
{
    // -99999999999 does not fit a 32-bit int, so it has to be limited before it is narrowed;
    // otherwise it could wrap to an unrelated offset.
    const auto prefs = design::readGuiPrefs (
        guiPrefs (R"(fontSize="1e9" valOffsetX="-99999999999")",
                  R"(<CONTROLPREFS name="A" w="-50" h="99999" m="-4" draw="abc" nameOffsetX="123456" fontSize="0"/>)"
                  R"(<CONTROLPREFS name="B" fontSize="nan" w="x"/>)"));

    EXPECT_EQ (prefs.fontSize, 1000.0f);
    EXPECT_EQ (prefs.valOffsetX, -10000);

    const auto a = design::lookOfControl (prefs, "A");
    // The limits differ by field: w stops at -1, its "not given" value, while m stops at 0.
    EXPECT_EQ (a.w, -1);
    EXPECT_EQ (a.h, 10000);
    EXPECT_EQ (a.m, 0);
    EXPECT_EQ (a.draw, 0) << "not a number: the default";
    EXPECT_EQ (a.nameOffsetX, 10000);
    // "0" is a readable number, so it is raised to the minimum of 1 instead of falling back to the
    // 1000 of GUIPREFS.
    EXPECT_EQ (a.fontSize, 1.0f);

    const auto b = design::lookOfControl (prefs, "B");
    EXPECT_EQ (b.fontSize, 1000.0f) << "a font height that is no number keeps GUIPREFS'";
    EXPECT_EQ (b.w, -1);
}

TEST (ControlPrefs, TheBuiltInTextGivesTheBoxedControls)
{
    int size = 0;
    const auto* bytes = findEmbeddedResource ("Lumora_prefs", size);
    // Stops the test before a string_view is built from a null pointer.
    ASSERT_NE (bytes, nullptr);
    const auto prefs = design::readGuiPrefs (std::string_view (bytes, (size_t) size));

    EXPECT_EQ (prefs.valueColour, 0xFFFFFFFFu);
    EXPECT_EQ (prefs.fontSize, 14.0f);

    // Names match exactly, so renaming one of these controls without changing the embedded text
    // loses its boxed look.
    for (const auto* name : {"Enabled", "Invert", "Master Speed", "Grand Master"})
    {
        const auto look = design::lookOfControl (prefs, name);
        EXPECT_EQ (look.draw, 4) << name;
        EXPECT_EQ (look.w, 60) << name;
        EXPECT_EQ (look.h, 90) << name;
    }

    for (const auto* name : {"Level", "Band", "Attack", "Release", "Dir", "Type", "Amount", "Offset", "Speed", "Shape",
                             "Fade In", "Crossfade", "MasterTempo", "Autoplay Bank"})
        EXPECT_EQ (design::lookOfControl (prefs, name).draw, 5) << name;
}

TEST (ControlPrefs, NumbersReadTheSameInACommaLocale)
{
    // The locale must be in place before the text is read: a parser that follows it would stop at
    // the point and give 14 instead of 14.5.
    CommaLocale locale;

    if (!locale.isActive())
        GTEST_SKIP() << "no locale with a decimal comma";

    const auto prefs = design::readGuiPrefs (guiPrefs (R"(fontSize="14.5")"));
    EXPECT_EQ (prefs.fontSize, 14.5f);
}

TEST (ControlPrefs, AnUnreadableTextGivesTheDefaultsAndALogLine)
{
    platform::ScopedLogCapture log;
    // Neither element is closed. The font size of 20 is complete by itself, yet it is dropped,
    // because a text that fails to parse yields nothing at all.
    const auto prefs = design::readGuiPrefs ("<ZARN4PREFS><GUIPREFS fontSize=\"20\">");
    EXPECT_FALSE (prefs.fontSize.has_value());
    EXPECT_TRUE (prefs.controls.empty());
    EXPECT_TRUE (log.contains ("Design text: not readable as XML")) << log.getLines().joinIntoString ("; ");
}

TEST (ControlPrefs, OneTextIsReadOnceAndANewTextAgain)
{
    // The two calls pass separately built strings, so the shared result is found by the content of
    // the text and not by its address.
    const auto first = design::guiPrefsOf (guiPrefs (R"(fontSize="11")"));
    const auto again = design::guiPrefsOf (guiPrefs (R"(fontSize="11")"));
    EXPECT_EQ (first.get(), again.get());
    EXPECT_EQ (first->fontSize, 11.0f);

    const auto other = design::guiPrefsOf (guiPrefs (R"(fontSize="17")"));
    EXPECT_NE (other.get(), first.get());
    EXPECT_EQ (other->fontSize, 17.0f);
    EXPECT_EQ (first->fontSize, 11.0f) << "a result handed out stays as it was";
}

} // namespace
} // namespace lumora::test
