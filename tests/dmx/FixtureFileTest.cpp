// The ".dmx" fixture library file reader.

#include "dmx/FixtureFile.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using FixtureFile::Definition;

// Failure is recorded with EXPECT_TRUE because ASSERT macros need a function returning void, so a
// failed parse still hands back its Definition. Callers that index several channels therefore
// assert the channel count first.
Definition parseOk (const juce::String& text, int maxChannels = 8192)
{
    Definition d;
    const auto result = FixtureFile::parse (text, maxChannels, d);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return d;
}

// Only the gaps between lines get a newline, so the last line of such a text ends at the end of
// the input rather than at a line break.
juce::String lines (std::initializer_list<const char*> l)
{
    juce::StringArray a;

    for (auto* s : l)
        a.add (s);

    return a.joinIntoString ("\n");
}
} // namespace

//==============================================================================
TEST (FixtureFileScan, ReadsTheFieldsAsTheLineFormatsDo)
{
    // The flag five selects the format with a factor between HIGH and NAME. The field count stops
    // at the first field that can't be read: "DC,0,255,Dim" gives 3, since "Dim" is no number and
    // NAME is then never reached. An empty NAME counts as not read, so "V,0,255," and "V,0,255"
    // both give 3.
    struct Case
    {
        const char* line;
        bool five;
        int fields;
        const char* type;
        int low, high;
        const char* name;
    };

    const Case cases[] = {
        {"D,0,255,Intensity", false, 4, "D", 0, 255, "Intensity"},
        {"V,0,255,", false, 3, "V", 0, 255, ""},
        {"V,0,255", false, 3, "V", 0, 255, ""},
        {"G,16,31,Gobo 1", false, 4, "G", 16, 31, "Gobo 1"},
        {"G, 16, -31,x", false, 4, "G", 16, -31, "x"}, // %d skips white space and takes a sign
        {"G,16 ,31,x", false, 2, "G", 16, 0, ""},      // a blank before the comma stops the scan
        {",0,255,x", false, 0, "", 0, 0, ""},          // TYPE needs at least one character
        {"Dimmer", false, 1, "Dimmer", 0, 0, ""},
        {"D,abc,255,x", false, 1, "D", 0, 0, ""},
        {"D,1,2,a,b", false, 4, "D", 1, 2, "a"}, // NAME stops at the next comma
        {"DC,0,255,0.5,Dim", true, 5, "DC", 0, 255, "Dim"},
        {"DC,0,255,.5e1,Dim", true, 5, "DC", 0, 255, "Dim"},
        {"DC,0,255,nan,Dim", true, 5, "DC", 0, 255, "Dim"},
        {"DC,0,255,Dim", true, 3, "DC", 0, 255, ""}, // no factor: three fields of the five
        {"D,99999999999999999999,-99999999999999999999,x", false, 4, "D", std::numeric_limits<int>::max(),
         std::numeric_limits<int>::min(), "x"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto r = FixtureFile::scanRangeLine (c.line, c.five);
        EXPECT_EQ (r.fieldsRead, c.fields);
        EXPECT_EQ (r.type, c.type);

        // LOW and HIGH are compared only when the count says they were read. The zeros in the
        // shorter rows are thus no promise about the result, whereas type and name must be empty
        // when unread.
        if (c.fields >= 2)
        {
            EXPECT_EQ (r.low, c.low);
        }

        if (c.fields >= 3)
        {
            EXPECT_EQ (r.high, c.high);
        }

        EXPECT_EQ (r.name, c.name);
    }
}

//==============================================================================
TEST (FixtureFileParse, DimmerAndNumberedChannel)
{
    const auto d = parseOk (lines ({"Dimmer", "D,0,255,Intensity", "Red", "V,0,255,"}));
    ASSERT_EQ (d.channels.size(), 2u);

    const auto& dim = d.channels[0];
    EXPECT_EQ (dim.function, "Dimmer");
    EXPECT_TRUE (dim.dimmable);
    EXPECT_FALSE (dim.namedValues);
    EXPECT_EQ (dim.zeroMaster, -1);
    // The expected percentages fit 100 * (value - LOW) / (HIGH - LOW - 1), truncated and capped at
    // 100. For 0..255 the divisor is 254, so 127 gives 50, and 254 already reaches 100.
    EXPECT_EQ (dim.getValueName (0), "Intensity 0");
    EXPECT_EQ (dim.getValueName (127), "Intensity 50");
    EXPECT_EQ (dim.getValueName (254), "Intensity 100");
    EXPECT_EQ (dim.getValueName (255), "Intensity 100");

    const auto& red = d.channels[1];
    EXPECT_EQ (red.function, "Red");
    EXPECT_FALSE (red.dimmable);
    EXPECT_EQ (red.getValueName (0), "0");
    EXPECT_EQ (red.getValueName (1), "0") << "0.39 is written truncated";
    EXPECT_EQ (red.getValueName (3), "1");
    EXPECT_EQ (red.getValueName (255), "100");
}

TEST (FixtureFileParse, NamedRangesEndAtTheLineThatReaches255)
{
    juce::StringArray text{"Gobo", "G,0,15,Open"};

    // The loop writes 16..31 up to 224..239. With the first and last lines added by hand, sixteen
    // ranges cover 0..255 without a gap, and only the last has HIGH 255, which lets "Shutter" be
    // read as a header.
    for (int i = 1; i < 15; ++i)
        text.add ("G," + juce::String (i * 16) + "," + juce::String (i * 16 + 15) + ",Gobo " + juce::String (i));

    text.add ("G,240,255,Spin");
    text.add ("Shutter");

    const auto d = parseOk (text.joinIntoString ("\n"));
    ASSERT_EQ (d.channels.size(), 2u);
    const auto& gobo = d.channels[0];
    EXPECT_TRUE (gobo.namedValues);
    EXPECT_FALSE (gobo.dimmable);
    EXPECT_EQ (gobo.getValueName (0), "Open");
    EXPECT_EQ (gobo.getValueName (15), "Open");
    EXPECT_EQ (gobo.getValueName (16), "Gobo 1");
    EXPECT_EQ (gobo.getValueName (239), "Gobo 14");
    EXPECT_EQ (gobo.getValueName (255), "Spin");
    EXPECT_EQ (d.channels[1].function, "Shutter");
    EXPECT_EQ (d.channels[1].rangesRead, 0);
    EXPECT_TRUE (d.channels[1].valueNames.isEmpty()) << "a block without ranges keeps the plain names";
}

TEST (FixtureFileParse, ABlockNotEndingAt255SwallowsTheNextHeader)
{
    // The first range stops at 200, so the block stays open and "Pan" and the blank line are
    // passed over as unreadable range lines. The 201..255 range still belongs to "Strobe" and
    // closes it, leaving "Tilt" as the next header.
    const auto d = parseOk (lines ({"Strobe", "V,0,200,Speed", "Pan", "", "V,201,255,Fast", "Tilt"}));
    ASSERT_EQ (d.channels.size(), 2u);
    EXPECT_EQ (d.channels[0].function, "Strobe");
    EXPECT_EQ (d.channels[0].rangesRead, 2);
    // Here 54 / 53 would be 101 percent after truncation, so this also pins the cap at 100.
    EXPECT_EQ (d.channels[0].getValueName (255), "Fast 100");
    EXPECT_EQ (d.channels[1].function, "Tilt");
}

TEST (FixtureFileParse, TypesDecideDimmingNamesAndBlackout)
{
    // A zeroMaster of -1 means the channel has no blackout value; a range of type "B" sets it to
    // its LOW, 10 in the table.
    struct Case
    {
        const char* range;
        bool dimmable;
        bool named;
        int zeroMaster;
        int value;
        const char* valueName;
    };

    // The "Wide" row checks that the percentage uses the range as written, not clipped to 0..255:
    // value 0 lies 50 steps above LOW, and 50 / 349 gives 14.
    const Case cases[] = {
        {"DC,0,255,0.5,Dim", true, false, -1, 255, "Dim 100"},
        {"DC,0,255,0.5,Dim", true, false, -1, 0, "Dim 0"},
        {"DC,0,255,Dim", false, true, -1, 7, "Dim"}, // no factor: an ordinary named range of type "DC"
        {"B,10,10,Black", false, true, 10, 10, "Black"},
        {"D,0,255,", true, false, -1, 255, "100"},
        {"X,0,255,Spin", false, true, -1, 128, "Spin"},
        {"V,-50,300,Wide", false, false, -1, 0, "Wide 14"}, // values outside 0..255 are skipped
        {"V,10,11,Two", false, false, -1, 11, "Two 100"},   // HIGH = LOW + 1 divides by nothing
        {"V,10,10,One", false, false, -1, 10, "One 0"},
        {"V,20,10,Back", false, false, -1, 15, "15"}, // a reversed range names nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.range) + " value " + juce::String (c.value));
        // Each range is the only one in its block, so rows such as "B,10,10,Black" also show that
        // a block may end with the text without reaching 255.
        const auto d = parseOk (juce::String ("Ch\n") + c.range);
        ASSERT_EQ (d.channels.size(), 1u);
        const auto& ch = d.channels[0];
        EXPECT_EQ (ch.dimmable, c.dimmable);
        EXPECT_EQ (ch.namedValues, c.named);
        EXPECT_EQ (ch.zeroMaster, c.zeroMaster);
        EXPECT_EQ (ch.getValueName (c.value), c.valueName);
    }
}

TEST (FixtureFileParse, TheLastReadableRangeLineDecidesDimming)
{
    // "junk" yields a single field, so it neither counts as a range nor changes the flags. Dimming
    // follows the last readable range, while namedValues stays set once a named range has been
    // seen.
    const auto dimThenNamed = parseOk (lines ({"Ch", "D,0,100,Dim", "junk", "S,101,255,Strobe"}));
    EXPECT_FALSE (dimThenNamed.channels[0].dimmable);
    EXPECT_TRUE (dimThenNamed.channels[0].namedValues);
    EXPECT_EQ (dimThenNamed.channels[0].rangesRead, 2);

    const auto namedThenDim = parseOk (lines ({"Ch", "S,0,100,Strobe", "D,101,255,Dim"}));
    EXPECT_TRUE (namedThenDim.channels[0].dimmable);
    EXPECT_TRUE (namedThenDim.channels[0].namedValues) << "any named range of the block counts";
}

TEST (FixtureFileParse, BlankLinesCrLfAndHeadersAreKeptAsTheyAre)
{
    // Lines of nothing but white space are skipped where a header is expected, yet a header with
    // text keeps its leading and trailing blanks. Only the carriage return is dropped.
    const auto d = parseOk ("\r\n  \r\n Colour wheel \r\nW,0,255,White\r\n\r\n\tPan\r\nD,0,255,\r\n");
    ASSERT_EQ (d.channels.size(), 2u);
    EXPECT_EQ (d.channels[0].function, " Colour wheel ");
    EXPECT_EQ (d.channels[0].getValueName (3), "White") << "no carriage return left in the name";
    EXPECT_EQ (d.channels[1].function, "\tPan");
}

TEST (FixtureFileParse, StopsAtTheChannelLimit)
{
    const auto text = lines ({"A", "D,0,255,", "B", "D,0,255,", "C", "D,0,255,", "D", "D,0,255,"});
    // Reaching the limit is not an error: parsing succeeds with the first three channels and
    // leaves the fourth unread.
    const auto d = parseOk (text, 3);
    ASSERT_EQ (d.channels.size(), 3u);
    EXPECT_EQ (d.channels[2].function, "C");

    Definition counted;
    // The final argument selects counting, which still fills in channels and flags such as
    // dimmable but leaves valueNames empty.
    ASSERT_TRUE (FixtureFile::parse (text, 8192, counted, true).wasOk());
    EXPECT_EQ (counted.channels.size(), 4u);
    EXPECT_TRUE (counted.channels[0].dimmable);
    EXPECT_TRUE (counted.channels[0].valueNames.isEmpty()) << "counting builds no names";
}

TEST (FixtureFileParse, RefusesTextWithoutChannels)
{
    for (const char* text : {"", "\n\n", "   \t\n  "})
    {
        Definition d;
        // Two channels are put in beforehand so that the check below proves a failed parse clears
        // what the Definition held.
        d.channels.resize (2);
        const auto result = FixtureFile::parse (text, 8192, d);
        EXPECT_TRUE (result.failed());
        EXPECT_FALSE (result.getErrorMessage().isEmpty());
        EXPECT_TRUE (d.channels.empty());
    }

    Definition d;
    // A limit of zero fails even with a valid header, since no channel can be kept.
    EXPECT_TRUE (FixtureFile::parse ("Dimmer", 0, d).failed());
}

TEST (FixtureFileParse, ReadsHostileLinesOfAnyLength)
{
    const auto longName = juce::String::repeatedString ("n", 5000);
    const auto longHeader = juce::String::repeatedString ("Red ", 1300);
    const auto longNumber = juce::String::repeatedString ("9", 5000);

    // The second block has a range with a saturated HIGH and then one with a saturated LOW and
    // HIGH 255. The latter is reversed, so it names nothing but still closes the block. In the
    // third, the line of commas has no TYPE and isn't counted.
    const auto text = longHeader + "\n" + "V,0,255," + longName + "\n" + "Ch2\n" + "V,0," + longNumber + ",x\n" + "V," +
                      longNumber + ",255," + longName + "\n" + "Ch3\n" + juce::String::repeatedString (",", 5000) +
                      "\n" + juce::String::repeatedString ("D", 5000) + ",0,255\n";

    const auto d = parseOk (text);
    ASSERT_EQ (d.channels.size(), 3u);
    EXPECT_EQ (d.channels[0].function, longHeader);
    EXPECT_EQ (d.channels[0].getValueName (255), longName + " 100");
    // A block closes on a HIGH of exactly 255, not on anything larger; otherwise the second range
    // would have been taken for a header.
    EXPECT_EQ (d.channels[1].rangesRead, 2) << "the huge HIGH saturates and does not end the block";
    // Over a span of about two thousand million, 255 truncates to 0 percent.
    EXPECT_EQ (d.channels[1].getValueName (255), "x 0") << "only the first range named, a range past 255 nothing";
    EXPECT_EQ (d.channels[2].rangesRead, 1);
    // A type of five thousand letters D is not the type "D", so the range counts as an ordinary
    // named one.
    EXPECT_TRUE (d.channels[2].namedValues);
}

TEST (FixtureFileParse, SurvivesBinaryText)
{
    juce::MemoryBlock block;

    for (int i = 0; i < 4096; ++i)
        block.append ("\x01\xff,\n,-,9\x80,", (size_t) ((i % 11) + 1));

    Definition d;
    const auto text = juce::String::createStringFromData (block.getData(), (int) block.getSize());
    const auto result = FixtureFile::parse (text, 8192, d);
    // How many channels come out is left open; what must hold is that success and a non-empty
    // channel list go together.
    EXPECT_EQ (result.wasOk(), !d.channels.empty());
}
