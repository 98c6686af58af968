// The design text read into plain structs: defaults, the box chain, the alpha rule, alignments,
// the clamped ranges, the message box's look, and texts that must not be read.

#include "design/DesignDocument.h"
#include "engine/files/EmbeddedResources.h"
#include "platform/Log.h"
#include "platform/XmlText.h"

#include "CommaLocale.h"
#include "NestedXml.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace lumora::test
{
namespace
{
using design::Label;

/** x, y, w, h: gtest prints arrays. */
std::array<int, 4> bounds (int x, int y, int w, int h)
{
    return {x, y, w, h};
}

/** A design text whose DESIGN element holds the given children. */
std::string designWith (const std::string& children)
{
    return "<ZARN4PREFS><DESIGN>" + children + "</DESIGN></ZARN4PREFS>";
}

// Reads the children inside a DESIGN element and hands back that design alone, for tests that do
// not look at the rest of the document.
design::SurfaceDesign readDesign (const std::string& children)
{
    const auto document = design::readDesignDocument (designWith (children));
    // A function that returns a value cannot use ASSERT. A missing design is therefore recorded as
    // a failure and replaced by an empty one, and the caller's own size checks then stop the test.
    EXPECT_TRUE (document.design.has_value());
    return document.design.value_or (design::SurfaceDesign{});
}

TEST (DesignDocument, ElementsWithoutAttributesTakeTheirDefaults)
{
    const auto surface = readDesign ("<BG/><BOX/><LABEL/><SKIRT/><LOGO/>");

    ASSERT_TRUE (surface.background.has_value());
    const auto& bg = *surface.background;
    EXPECT_EQ (bg.colour, 0xFF8888FFu);
    EXPECT_EQ (bg.corner, 0.0f);
    EXPECT_TRUE (bg.texture.isEmpty());
    EXPECT_EQ (bg.gradientAlpha, 255);
    // The outline gets twice the alpha of the gradient, held at 255, so both are 255 when no alpha
    // is given.
    EXPECT_EQ (bg.outlineAlpha, 255);
    EXPECT_EQ (bg.gradLight, 0.0f);
    EXPECT_EQ (bg.gradDark, 0.0f);
    EXPECT_EQ (bg.outline, 0.0f);

    ASSERT_EQ (surface.boxes.size(), 1u);
    const auto& box = surface.boxes[0];
    EXPECT_EQ (bounds (box.x, box.y, box.w, box.h), bounds (0, 0, 0, 0));
    EXPECT_EQ (box.colour, 0xFF8888FFu);
    EXPECT_EQ (box.bright, 0.0f);
    EXPECT_EQ (box.corner, 16);
    EXPECT_TRUE (box.title.isEmpty());
    EXPECT_EQ (box.titleColour, 0xFFFFFFFFu);
    EXPECT_EQ (box.fontSize, 15);

    ASSERT_EQ (surface.labels.size(), 1u);
    const auto& label = surface.labels[0];
    EXPECT_EQ (label.text, "label");
    EXPECT_EQ (label.colour, 0xFFFFFF00u);
    EXPECT_EQ (label.align, Label::Align::centred);
    EXPECT_EQ (label.fontSize, 12);
    EXPECT_EQ (bounds (label.x, label.y, label.w, label.h), bounds (0, 0, 0, 0));

    ASSERT_EQ (surface.skirts.size(), 1u);
    const auto& skirt = surface.skirts[0];
    EXPECT_EQ (skirt.first, 0);
    // 0 and 10 are also the limits of the range, so a SKIRT without attributes spans all of it.
    EXPECT_EQ (skirt.last, 10);
    EXPECT_EQ (skirt.dotSize, 6);
    EXPECT_FALSE (skirt.join);
    EXPECT_EQ (skirt.colour, 0xFFFFFF00u);

    ASSERT_EQ (surface.logos.size(), 1u);
    const auto& logo = surface.logos[0];
    EXPECT_EQ (logo.text, "logo");
    EXPECT_EQ (logo.xMargin, 10);
    EXPECT_EQ (logo.x, 0);
    EXPECT_EQ (logo.y, 10);
    EXPECT_EQ (logo.h, 20);
    EXPECT_TRUE (logo.alignLeft);
    EXPECT_EQ (logo.fontFace, "Arial");
    EXPECT_EQ (logo.fontSize, 12);
    EXPECT_EQ (logo.fontStyle, "Black");
    EXPECT_EQ (logo.colour, 0xFFFFFF00u);
}

TEST (DesignDocument, ReadsEveryAttributeOfEveryElement)
{
    // Several attribute names differ from the fields they fill: r1 gives corner, tcol gives
    // titleColour, and fontSz and dotSz give fontSize and dotSize. The message box below spells
    // its attribute fontSize instead.
    const auto surface = readDesign (
        R"(<BG colour="FF102030" corner="4.5" texture="tex-001.png" alpha="0.25" gradLight="0.5" gradDark="2" outline="3"/>)"
        R"(<BOX x="20" y="30" w="100" h="60" colour="80405060" alpha="1" bright="0.3" r1="8" title="Mixer" tcol="FF00FF00" fontSz="18" edge="4" r2="2"/>)"
        R"(<LABEL text="Gain" colour="FF0000FF" align="0" fontSz="14" x="1" y="2" w="3" h="4"/>)"
        R"(<SKIRT x="10" y="20" w="40" h="50" first="3" last="7" dotSz="4" join="1" colour="FFABCDEF"/>)"
        R"(<LOGO text="Lumora" xMargin="12" x="3" y="6" h="30" align="right" fontFace="Liberation Serif" fontSz="20" fontStyle="Italic" colour="FF123456"/>)");

    ASSERT_TRUE (surface.background.has_value());
    EXPECT_EQ (surface.background->colour, 0xFF102030u);
    EXPECT_EQ (surface.background->corner, 4.5f);
    EXPECT_EQ (surface.background->texture, "tex-001.png");
    // The product is rounded to the nearest whole number; cutting it off would give 63.
    EXPECT_EQ (surface.background->gradientAlpha, 64); // 0.25 x 255 = 63.75
    EXPECT_EQ (surface.background->outlineAlpha, 128); // twice the alpha: 0.5 x 255 = 127.5
    EXPECT_EQ (surface.background->gradLight, 0.5f);
    EXPECT_EQ (surface.background->gradDark, 2.0f);
    EXPECT_EQ (surface.background->outline, 3.0f);

    ASSERT_EQ (surface.boxes.size(), 1u);
    const auto& box = surface.boxes[0];
    EXPECT_EQ (bounds (box.x, box.y, box.w, box.h), bounds (20, 30, 100, 60));
    EXPECT_EQ (box.colour, 0xFF405060u) << "the alpha byte comes from alpha";
    EXPECT_EQ (box.bright, 0.3f);
    EXPECT_EQ (box.corner, 8);
    EXPECT_EQ (box.title, "Mixer");
    EXPECT_EQ (box.titleColour, 0xFF00FF00u);
    EXPECT_EQ (box.fontSize, 18);

    // at() throws when the list is empty, which gtest reports as a failure, whereas [0] would read
    // past the end.
    const auto& label = surface.labels.at (0);
    EXPECT_EQ (label.text, "Gain");
    EXPECT_EQ (label.colour, 0xFF0000FFu);
    EXPECT_EQ (label.align, Label::Align::left);
    EXPECT_EQ (label.fontSize, 14);
    EXPECT_EQ (bounds (label.x, label.y, label.w, label.h), bounds (1, 2, 3, 4));

    const auto& skirt = surface.skirts.at (0);
    EXPECT_EQ (bounds (skirt.x, skirt.y, skirt.w, skirt.h), bounds (10, 20, 40, 50));
    EXPECT_EQ (skirt.first, 3);
    EXPECT_EQ (skirt.last, 7);
    EXPECT_EQ (skirt.dotSize, 4);
    EXPECT_TRUE (skirt.join);
    EXPECT_EQ (skirt.colour, 0xFFABCDEFu);

    const auto& logo = surface.logos.at (0);
    EXPECT_EQ (logo.text, "Lumora");
    // xMargin and x are separate values: reading one does not alter the other.
    EXPECT_EQ (logo.xMargin, 12);
    EXPECT_EQ (logo.x, 3);
    EXPECT_EQ (logo.y, 6);
    EXPECT_EQ (logo.h, 30);
    EXPECT_FALSE (logo.alignLeft);
    EXPECT_EQ (logo.fontFace, "Liberation Serif");
    EXPECT_EQ (logo.fontSize, 20);
    EXPECT_EQ (logo.fontStyle, "Italic");
    EXPECT_EQ (logo.colour, 0xFF123456u);
}

TEST (DesignDocument, BoxesChainThroughXdAndYdInDocumentOrder)
{
    // The previous box starts as (0, 0, 10, 10); every box becomes the previous one of the next,
    // placed by xd/yd or not, and labels between boxes do not break the chain.
    const auto surface = readDesign (R"(<BOX xd="5" yd="-3" w="30" h="40"/>)"
                                     R"(<BOX x="20" y="50" w="100" h="25"/>)"
                                     R"(<LABEL/>)"
                                     R"(<BOX xd="5" y="7" w="10" h="10"/>)"
                                     R"(<BOX x="999" xd="0" yd="2" w="1" h="1"/>)");

    // With xd a box starts at the previous x + width + xd, and yd works the same way with y and
    // height. Each axis is decided by itself: the third box chains in x but takes its own y. An xd
    // of 0 still counts as given, so the fourth box lands at 125 + 10 + 0 = 135 and its x of 999
    // is ignored.
    const std::array<int, 4> expected[] = {
        {15, 7, 30, 40},   // 0 + 10 + 5, 0 + 10 - 3
        {20, 50, 100, 25}, // placed by x and y
        {125, 7, 10, 10},  // 20 + 100 + 5
        {135, 19, 1, 1},   // xd wins over x; 7 + 10 + 2
    };

    // The loop below indexes expected by box number, so the counts must agree before it runs.
    ASSERT_EQ (surface.boxes.size(), std::size (expected));

    for (size_t i = 0; i < surface.boxes.size(); ++i)
    {
        const auto& b = surface.boxes[i];
        EXPECT_EQ (bounds (b.x, b.y, b.w, b.h), expected[i]) << "box " << i;
    }
}

TEST (DesignDocument, ABoxsAlphaReplacesTheAlphaByteOfItsColour)
{
    struct Case
    {
        const char* alpha;
        std::uint32_t expected;
    };

    // The alpha is held to 0..1, multiplied by 255 and rounded: 0.5 gives 127.5, then 128 or 0x80,
    // and 0.1 gives 25.5, then 26 or 0x1A.
    const Case cases[] = {
        {"0.5", 0x80112233u}, {"1.5", 0xFF112233u}, {"0", 0x00112233u},        {"-2", 0x00112233u},
        {"1", 0xFF112233u},   {"0.1", 0x1A112233u}, {"nonsense", 0xFF112233u}, // unreadable: the default 1
    };

    for (const auto& c : cases)
    {
        // The colour's own alpha byte, 33, equals none of the expected ones, so a row fails if
        // that byte survives.
        const auto surface = readDesign (std::string (R"(<BOX colour="33112233" alpha=")") + c.alpha + "\"/>");
        ASSERT_EQ (surface.boxes.size(), 1u);
        EXPECT_EQ (surface.boxes[0].colour, c.expected) << "alpha " << c.alpha;
    }

    // alphaByte limits its argument itself, so callers may pass values outside 0..1.
    EXPECT_EQ (design::alphaByte (0.5), 128);
    EXPECT_EQ (design::alphaByte (1.5), 255);
    EXPECT_EQ (design::alphaByte (0.0), 0);
}

TEST (DesignDocument, LabelAndLogoAlignments)
{
    struct LabelCase
    {
        const char* attribute;
        Label::Align expected;
    };

    // Only 0 and 1 have a meaning of their own. Other numbers, negative ones included, mean right,
    // and a missing attribute acts like 1.
    const LabelCase labels[] = {
        {"", Label::Align::centred},
        {R"(align="0")", Label::Align::left},
        {R"(align="1")", Label::Align::centred},
        {R"(align="2")", Label::Align::right},
        {R"(align="-1")", Label::Align::right},
        {R"(align="7")", Label::Align::right},
    };

    for (const auto& c : labels)
    {
        const auto surface = readDesign (std::string ("<LABEL ") + c.attribute + "/>");
        ASSERT_EQ (surface.labels.size(), 1u);
        EXPECT_EQ (surface.labels[0].align, c.expected) << c.attribute;
    }

    struct LogoCase
    {
        const char* attribute;
        bool alignLeft;
    };

    // Left is the result only for a missing attribute or for exactly "left". Other spellings are
    // not rejected; they give the other alignment.
    const LogoCase logos[] = {
        {"", true},
        {R"(align="left")", true},
        {R"(align="Left")", false}, // the comparison is exact
        {R"(align="LEFT")", false},
        {R"(align="right")", false},
        {R"(align="")", false},
    };

    for (const auto& c : logos)
    {
        const auto surface = readDesign (std::string ("<LOGO ") + c.attribute + "/>");
        ASSERT_EQ (surface.logos.size(), 1u);
        EXPECT_EQ (surface.logos[0].alignLeft, c.alignLeft) << c.attribute;
    }
}

TEST (DesignDocument, ElementNamesIgnoreCaseAttributeNamesDoNot)
{
    // X and x can stand on one element because XML attribute names are case-sensitive; a reader
    // that ignored case could pick 50 instead of 5. The root element is lower case too.
    const auto document = design::readDesignDocument (
        R"(<zarn4prefs><PpDesign><bg colour="FF010203"/><Box X="50" x="5"/><label/><Skirt/><logo/></PpDesign>)"
        R"(<design><BG/></design><dialogBox w="300"/></zarn4prefs>)");

    ASSERT_TRUE (document.presetDesign.has_value());
    // The design and its background are both optional, so each is asserted before the line that
    // reaches through it.
    ASSERT_TRUE (document.presetDesign->background.has_value());
    EXPECT_EQ (document.presetDesign->background->colour, 0xFF010203u);
    ASSERT_EQ (document.presetDesign->boxes.size(), 1u);
    EXPECT_EQ (document.presetDesign->boxes[0].x, 5) << "X is not x";
    EXPECT_EQ (document.presetDesign->labels.size(), 1u);
    EXPECT_EQ (document.presetDesign->skirts.size(), 1u);
    EXPECT_EQ (document.presetDesign->logos.size(), 1u);

    ASSERT_TRUE (document.design.has_value());
    // The box, label, skirt and logo of PpDesign stay with the preset design; DESIGN is filled
    // only from its own children.
    EXPECT_TRUE (document.design->boxes.empty());
    EXPECT_EQ (document.dialogBox.w, 300);

    // Comparing addresses shows that surface() returns a reference to the document's own member
    // and not a copy, so the result is valid only as long as the document is.
    EXPECT_EQ (&document.surface (true), &document.presetDesign);
    EXPECT_EQ (&document.surface (false), &document.design);
}

TEST (DesignDocument, OnlyTheFirstOfAnElementCounts)
{
    // The root is called R and the text is still read, so the root's name does not matter to the
    // reader.
    const auto document = design::readDesignDocument (
        R"(<R><DESIGN><BG colour="FF000001"/><BG colour="FF000002"/><BOX x="1"/></DESIGN><DESIGN><BOX x="2"/><BOX x="3"/></DESIGN>)"
        R"(<DIALOGBOX w="200"/><DIALOGBOX w="400"/></R>)");

    ASSERT_TRUE (document.design.has_value());
    ASSERT_TRUE (document.design->background.has_value());
    EXPECT_EQ (document.design->background->colour, 0xFF000001u);
    // The second DESIGN is skipped as a whole, not merged: its two boxes would otherwise make
    // three. Boxes inside one DESIGN do accumulate, while a repeated BG is ignored.
    ASSERT_EQ (document.design->boxes.size(), 1u);
    EXPECT_EQ (document.design->boxes[0].x, 1);
    EXPECT_FALSE (document.presetDesign.has_value());
    EXPECT_EQ (document.dialogBox.w, 200);
}

TEST (DesignDocument, ADesignWithoutBgHasNoBackgroundButItsOtherElements)
{
    const auto surface = readDesign ("<BOX/><LABEL/>");
    // An empty optional tells a missing BG apart from a BG without attributes, which gives a
    // background made of defaults.
    EXPECT_FALSE (surface.background.has_value());
    EXPECT_EQ (surface.boxes.size(), 1u);
    EXPECT_EQ (surface.labels.size(), 1u);
}

TEST (DesignDocument, ValuesAreClampedToDrawableRanges)
{
    const auto surface = readDesign (R"(<BG gradLight="-0.5" gradDark="-1" corner="-3" outline="-2"/>)"
                                     R"(<BOX x="99999" y="-99999" w="-5" h="20000" bright="-0.9" r1="-4" fontSz="0"/>)"
                                     R"(<BOX xd="9000" yd="-9000" w="5000" h="1"/>)"
                                     R"(<LABEL fontSz="-12" w="-1"/>)"
                                     R"(<SKIRT first="-3" last="50" dotSz="-6" w="123456789012"/>)"
                                     R"(<LOGO fontSz="5000" h="-1" xMargin="-20000"/>)");

    ASSERT_TRUE (surface.background.has_value());
    EXPECT_EQ (surface.background->gradLight, 0.0f);
    EXPECT_EQ (surface.background->gradDark, 0.0f);
    EXPECT_EQ (surface.background->corner, 0.0f);
    EXPECT_EQ (surface.background->outline, 0.0f);

    ASSERT_EQ (surface.boxes.size(), 2u);
    const auto& box = surface.boxes[0];
    // Positions are held to -10000..10000 and sizes to 0..10000, so a negative width becomes 0 and
    // not a box that extends to the left.
    EXPECT_EQ (bounds (box.x, box.y, box.w, box.h), bounds (10000, -10000, 0, 10000));
    EXPECT_EQ (box.bright, 0.0f);
    EXPECT_EQ (box.corner, 0);
    EXPECT_EQ (box.fontSize, 1);
    EXPECT_EQ (surface.boxes[1].x, 10000) << "10000 + 0 + 9000, clamped";
    // The chain continues from the limited values of the previous box. From the raw ones the sum
    // would be -99999 + 20000 - 9000, which ends at -10000 instead of -9000.
    EXPECT_EQ (surface.boxes[1].y, -9000) << "-10000 + 10000 - 9000";

    // Font sizes run from 1 to 1000: -12 and 0 rise to 1, and the logo's 5000 drops to 1000.
    EXPECT_EQ (surface.labels.at (0).fontSize, 1);
    EXPECT_EQ (surface.labels.at (0).w, 0);
    // -3 and 50 are brought back to the ends of 0..10.
    EXPECT_EQ (surface.skirts.at (0).first, 0);
    EXPECT_EQ (surface.skirts.at (0).last, 10);
    EXPECT_EQ (surface.skirts.at (0).dotSize, 0);
    EXPECT_EQ (surface.skirts.at (0).w, 10000) << "a number too large for an int";
    EXPECT_EQ (surface.logos.at (0).fontSize, 1000);
    EXPECT_EQ (surface.logos.at (0).h, 0);
    EXPECT_EQ (surface.logos.at (0).xMargin, -10000);
}

TEST (DesignDocument, TheMessageBoxLook)
{
    // Absent: the defaults, with a font size of 14.
    for (const auto* text : {"", "<ZARN4PREFS/>", "<ZARN4PREFS><DIALOGBOX/></ZARN4PREFS>", "<ZARN4PREFS><DIALOG"})
    {
        // The defaults are reached by different routes: no DIALOGBOX, one without attributes, and
        // a text cut off inside the tag, which does not parse at all.
        const auto box = design::readDesignDocument (text).dialogBox;
        EXPECT_EQ (box.w, 100) << text;
        EXPECT_EQ (box.h, 50);
        EXPECT_EQ (box.hratio, 0.9f);
        EXPECT_EQ (box.vratio, 0.9f);
        EXPECT_EQ (box.bgcolour, 0xFF404060u);
        EXPECT_EQ (box.colour, 0xFF8888FFu);
        EXPECT_EQ (box.bright, 0.0f);
        EXPECT_EQ (box.corner, 6.0f);
        EXPECT_EQ (box.fontSize, 14);
        EXPECT_EQ (box.bw, 36);
        EXPECT_EQ (box.bh, 18);
        EXPECT_EQ (box.bcol, 0xFFFFFF00u);
    }

    // One row: the attributes of a DIALOGBOX and the complete expected values of the fields
    // listed, so fields the row does not set are checked to keep their defaults.
    struct Case
    {
        const char* attributes;
        int w, h, fontSize, bw, bh;
        float hratio, vratio, bright;
    };

    // Width and height are held to 16..4096, so 5 becomes 16 and 100000 becomes 4096. The button
    // sizes may go down to 1, the two ratios stay within 0..1, and bright does not go below 0. The
    // font size loses its fraction before use: 17.9 gives 17, not 18.
    const Case cases[] = {
        {R"(fontSize="17.9")", 100, 50, 17, 36, 18, 0.9f, 0.9f, 0.0f}, // a real number, truncated
        {R"(w="5" h="100000")", 16, 4096, 14, 36, 18, 0.9f, 0.9f, 0.0f},
        {R"(hratio="1.5" vratio="-0.2" bright="-3")", 100, 50, 14, 36, 18, 1.0f, 0.0f, 0.0f},
        {R"(bw="0" bh="99999" fontSize="0")", 100, 50, 1, 1, 4096, 0.9f, 0.9f, 0.0f},
    };

    for (const auto& c : cases)
    {
        const auto box =
            design::readDesignDocument (std::string ("<R><DIALOGBOX ") + c.attributes + "/></R>").dialogBox;
        EXPECT_EQ (box.w, c.w) << c.attributes;
        EXPECT_EQ (box.h, c.h) << c.attributes;
        EXPECT_EQ (box.fontSize, c.fontSize) << c.attributes;
        EXPECT_EQ (box.bw, c.bw) << c.attributes;
        EXPECT_EQ (box.bh, c.bh) << c.attributes;
        EXPECT_EQ (box.hratio, c.hratio) << c.attributes;
        EXPECT_EQ (box.vratio, c.vratio) << c.attributes;
        EXPECT_EQ (box.bright, c.bright) << c.attributes;
    }
}

TEST (DesignDocument, TheBuiltInTextHasNoSurfaceDesignAndItsMessageBoxLook)
{
    int size = 0;
    const auto* bytes = findEmbeddedResource ("Lumora_prefs", size);
    // Stops the test before a string_view is built from a null pointer.
    ASSERT_NE (bytes, nullptr);

    const auto document = design::readDesignDocument (std::string_view (bytes, (size_t) size));
    // Without the element the optional stays empty, so a caller can tell "no design given" from a
    // design that has no children.
    EXPECT_FALSE (document.presetDesign.has_value());
    EXPECT_FALSE (document.design.has_value());

    const auto& box = document.dialogBox;
    EXPECT_EQ (box.w, 790);
    EXPECT_EQ (box.h, 250);
    EXPECT_EQ (box.hratio, 0.4f);
    EXPECT_EQ (box.vratio, 0.75f);
    // The colour's own alpha byte is kept here, C0 or 192 of 255, unlike a BOX, where the alpha
    // attribute replaces it.
    EXPECT_EQ (box.bgcolour, 0xC0000000u);
    EXPECT_EQ (box.colour, 0xFF6070B0u);
    EXPECT_EQ (box.bright, 0.3f);
    EXPECT_EQ (box.corner, 30.0f);
    EXPECT_EQ (box.fontSize, 14);
    EXPECT_EQ (box.bw, 50);
    EXPECT_EQ (box.bh, 30);
    EXPECT_EQ (box.bcol, 0xFF5060A0u);
}

TEST (DesignDocument, NumbersReadTheSameInACommaLocale)
{
    // The locale has to be set before the document is read, since the test is about the parsing
    // that happens under it.
    CommaLocale locale;

    if (!locale.isActive())
        GTEST_SKIP() << "no locale with a decimal comma";

    const auto document = design::readDesignDocument (
        R"(<R><DESIGN><BOX colour="FF000000" alpha="0.5" bright="0.25"/><BOX alpha="0,5"/></DESIGN>)"
        R"(<DIALOGBOX hratio="0.4" fontSize="14.5"/></R>)");

    ASSERT_TRUE (document.design.has_value());
    ASSERT_EQ (document.design->boxes.size(), 2u);
    EXPECT_EQ (document.design->boxes[0].colour, 0x80000000u);
    EXPECT_EQ (document.design->boxes[0].bright, 0.25f);
    // The number ends at the comma, which leaves a readable 0 and thus a transparent box. That
    // differs from "nonsense", which holds no number and takes the default of 1.
    EXPECT_EQ (document.design->boxes[1].colour >> 24, 0u) << "\"0,5\" reads as 0, as everywhere";
    // A parser that followed the locale would stop at the point and give 0.
    EXPECT_EQ (document.dialogBox.hratio, 0.4f);
    // 14.5 is cut to 14 with or without its fraction, so the evidence for the decimal point comes
    // from the ratio, bright and alpha checks.
    EXPECT_EQ (document.dialogBox.fontSize, 14);
}

TEST (DesignDocument, TextsThatAreNotReadGiveTheEmptyDocumentAndALogLine)
{
    struct Case
    {
        const char* what;
        // A std::string can hold the zero byte that starts the binary row; a plain C string would
        // end there. That row passes its length of 5 for the same reason.
        std::string text;
        const char* logged; // null: nothing logged
    };

    // The row nested too deep has a well-formed DESIGN before the nesting and a DIALOGBOX after
    // it. Neither may show up in the result, because the text is refused as a whole.
    const Case cases[] = {
        {"empty", "", nullptr},
        {"cut off", "<ZARN4PREFS><DESIGN><BG/>", "Design text: not readable as XML"},
        {"not XML", "hello", "Design text: not readable as XML"},
        {"binary", std::string ("\0\xff\xfe<\x01", 5), "Design text: not readable as XML"},
        {"nested too deep",
         "<ZARN4PREFS><DESIGN><BG/></DESIGN>" + nestedElements (xmltext::maxNestingDepth + 1).toStdString() +
             "<DIALOGBOX w=\"300\"/></ZARN4PREFS>",
         "Design text: not readable as XML"},
        {"hostile nesting", nestedElements (hostileDepth).toStdString(), "Design text: not readable as XML"},
    };

    for (const auto& c : cases)
    {
        // A new capture for each row keeps a line logged by one row from satisfying the next.
        platform::ScopedLogCapture log;
        const auto document = design::readDesignDocument (c.text);

        EXPECT_FALSE (document.presetDesign.has_value()) << c.what;
        EXPECT_FALSE (document.design.has_value()) << c.what;
        // The row nested too deep asks for 300, so 100 shows that its DIALOGBOX was not read.
        EXPECT_EQ (document.dialogBox.w, 100) << c.what;

        // An empty text counts as no design at all and stays silent; the other rows must leave a
        // log line.
        if (c.logged == nullptr)
            EXPECT_TRUE (log.getLines().isEmpty()) << c.what;
        else
            EXPECT_TRUE (log.contains (c.logged)) << c.what << ": " << log.getLines().joinIntoString ("; ");
    }

    // Nesting right at the cap is read.
    platform::ScopedLogCapture log;
    // The root element is a level of its own, so maxNestingDepth - 1 elements inside it reach the
    // cap exactly.
    const auto document =
        design::readDesignDocument ("<ZARN4PREFS><DESIGN><BG/></DESIGN>" +
                                    nestedElements (xmltext::maxNestingDepth - 1).toStdString() + "</ZARN4PREFS>");
    EXPECT_TRUE (document.design.has_value());
    EXPECT_TRUE (log.getLines().isEmpty());
}

} // namespace
} // namespace lumora::test
