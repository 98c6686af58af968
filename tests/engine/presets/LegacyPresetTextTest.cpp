/*
 * Checks the two text forms of a preset, first in memory through their writers and readers, then
 * on disk through savePreset and readPresetFile, where the algorithm version set on root decides
 * the form. The round trips start from gainAndMix() and compare the bytes with gainAndMixBody and
 * the parameters read back with gainAndMixRead. These three describe the same data, so a change to
 * one needs the others changed too. The in-memory writers end lines with LF while the saved files
 * hold CR LF, which is why the file tests build their own expected text.
 */
#include "AllocationCounter.h"
#include "PresetTestModules.h"
#include "TempFolders.h"

#include "engine/presets/CmPreset.h"
#include "engine/presets/LegacyPresetText.h"
#include "engine/presets/PresetFile.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace lumora::test;
using namespace std::string_literals;

std::string bytesOf (const juce::MemoryBlock& block)
{
    // The size is passed explicitly because the blocks hold NUL bytes as padding and terminator; a
    // string built from the pointer alone would stop at the first one.
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return bytesOf (block);
}

std::unique_ptr<CmPreset> readV10 (const std::string& bytes)
{
    return readPresetTextV10 (bytes.data(), bytes.size());
}

std::unique_ptr<CmPreset> readV11 (const std::string& bytes)
{
    return readPresetTextV11 (bytes.data(), bytes.size());
}

/** "Gain" = 0.5 without a controller and "Mix" = 1 on controller 7, of the algorithm "Lumora". */
CmPreset gainAndMix()
{
    CmPreset preset ("Verse");
    preset.setAlgorithmName ("Lumora");
    // Channel 3 and NRPN 12 are set so that their loss in the text form shows up in
    // gainAndMixRead.
    preset.addParam ("Gain", 0.5f, 3, 255, 12);
    preset.addParam ("Mix", 1.0f, 255, 7, -1);
    return preset;
}

/** What the text forms keep of gainAndMix(): no channel, no NRPN. */
const std::vector<StoredParam> gainAndMixRead{{"Gain", 0.5f, 255, 255, -1}, {"Mix", 1.0f, 255, 7, -1}};

// The count comes first, then three lines for each parameter: name, value and controller. The
// controller is one raw byte and not digits, so \xFF is 255 (none) and \x07 is controller 7.
const std::string gainAndMixBody = "2\nGain\n0.5\n\xFF\nMix\n1\n\x07\n";

//==============================================================================
TEST (LegacyPresetText, TheVersion10FormIsTheTextPaddedTo5000Bytes)
{
    const auto written = bytesOf (writePresetTextV10 (gainAndMix()));

    const auto text = gainAndMixBody + "Lumora\n";
    // The text is 21 bytes of body plus 7 for the algorithm line, so 28 bytes are followed by 4972
    // NULs. This has to be an ASSERT, since substr below throws if the block is shorter than the
    // text.
    ASSERT_EQ (written.size(), 5000u);
    EXPECT_EQ (written.substr (0, text.size()), text);
    EXPECT_EQ (written.substr (text.size()), std::string (5000 - text.size(), '\0'));

    const auto read = readV10 (written);
    // This form has no line for the name, so "Verse" is lost and the reader supplies "Current".
    EXPECT_EQ (read->getName(), "Current");
    EXPECT_EQ (read->getAlgorithmName(), "Lumora");
    EXPECT_EQ (storedParams (*read), gainAndMixRead);
    EXPECT_TRUE (read->getStrParams().empty());

    // Writing what was read gives the same bytes again.
    EXPECT_EQ (bytesOf (writePresetTextV10 (*read)), written);
}

TEST (LegacyPresetText, TheVersion11FormIsAnEmptyBlockTheTextAndANul)
{
    const auto written = bytesOf (writePresetTextV11 (gainAndMix()));

    // The four zero bytes are the length of a leading block, here empty. After the body come the
    // name, the algorithm and an empty line, then one NUL with no padding: 40 bytes in all.
    EXPECT_EQ (written, std::string (4, '\0') + gainAndMixBody + "Verse\nLumora\n\n" + std::string (1, '\0'));

    const auto read = readV11 (written);
    EXPECT_EQ (read->getName(), "Verse");
    EXPECT_EQ (read->getAlgorithmName(), "Lumora");
    EXPECT_EQ (storedParams (*read), gainAndMixRead);
    EXPECT_EQ (bytesOf (writePresetTextV11 (*read)), written);
}

TEST (LegacyPresetText, ControllersThatWouldEndOrShiftTheTextAreWrittenAsNone)
{
    struct Case
    {
        int cc;
        int written;
    };

    // The controller is written as a raw byte, so 0 would be the NUL that ends the text, and 10
    // and 13 would be read as line ends. These three become 255. The neighbours 9, 11 and 12 must
    // survive, so a reader may not trim white space from this line, and 200 passes although it is
    // above the MIDI range.
    const std::vector<Case> cases{{0, 255}, {10, 255},  {13, 255},  {1, 1},     {9, 9},    {11, 11},
                                  {12, 12}, {124, 124}, {127, 127}, {200, 200}, {255, 255}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cc);
        CmPreset preset ("Chorus");
        preset.setAlgorithmName ("Lumora");
        preset.addParam ("Gain", 0.25f, 255, c.cc, -1);
        // A second parameter follows because a stray line end in the first one's controller would
        // shift each later line by one, which shows here and in the names read after it.
        preset.addParam ("After", 2.0f, 255, 255, -1);

        const platform::ScopedLogCapture log;
        const auto v10 = bytesOf (writePresetTextV10 (preset));
        const auto v11 = bytesOf (writePresetTextV11 (preset));
        // The warning is expected exactly when the controller was replaced; a controller that is
        // kept must not log it.
        EXPECT_EQ (log.contains ("cannot be kept in the text form"), c.written != c.cc);

        const std::vector<StoredParam> expected{{"Gain", 0.25f, 255, c.written, -1}, {"After", 2.0f, 255, 255, -1}};
        const auto fromV10 = readV10 (v10);
        const auto fromV11 = readV11 (v11);
        EXPECT_EQ (storedParams (*fromV10), expected);
        EXPECT_EQ (fromV10->getAlgorithmName(), "Lumora");
        EXPECT_EQ (storedParams (*fromV11), expected);
        EXPECT_EQ (fromV11->getName(), "Chorus");
        EXPECT_EQ (fromV11->getAlgorithmName(), "Lumora");
    }
}

TEST (LegacyPresetText, AVersion10TextTooLongForItsBlockIsWrittenWhole)
{
    CmPreset preset ("Big");
    preset.setAlgorithmName ("Lumora");

    // The name lines alone take 400 * 11 + 1090 digits = 5490 bytes, so the text passes 5000
    // whatever the values need.
    for (int i = 0; i < 400; ++i)
        preset.addParam ("Parameter " + juce::String (i), (float) i, 255, 255, -1);

    const platform::ScopedLogCapture log;
    const auto written = bytesOf (writePresetTextV10 (preset));
    EXPECT_GT (written.size(), 5000u);
    EXPECT_EQ (written.back(), '\0');
    EXPECT_TRUE (log.contains ("written whole"));

    const auto read = readV10 (written);
    // The last parameter and the algorithm stand at the end of the text, so reading both back
    // shows that nothing was cut at 5000 bytes.
    ASSERT_EQ (read->getParams().size(), 400u);
    EXPECT_EQ (read->getParams().back().name, "Parameter 399");
    EXPECT_EQ (read->getAlgorithmName(), "Lumora");
}

//==============================================================================
TEST (LegacyPresetText, ReadersStopWhereTheTextEnds)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::vector<StoredParam> params;
        const char* algorithm;
    };

    // A parameter counts only when its three lines are there: "Mix" without a value line is
    // dropped, while an empty controller line still counts and reads as 255. A first line that is
    // no number gives no parameters, and the next line is then taken as the algorithm, hence "0.5"
    // in one case and the empty second line of the XML in another. The case with a NUL needs the s
    // suffix, or the literal would end at that NUL and the text after it would not reach the
    // reader.
    const std::vector<Case> v10Cases{
        {"CR LF line ends", "2\r\nGain\r\n0.5\r\n\xFF\r\nMix\r\n1\r\n\x07\r\nLumora\r\n", gainAndMixRead, "Lumora"},
        {"a count past the end", "2147483647\nGain\n0.5\n\xFF\n", {{"Gain", 0.5f, 255, 255, -1}}, ""},
        {"a parameter cut after its name", "2\nGain\n0.5\n\xFF\nMix\n", {{"Gain", 0.5f, 255, 255, -1}}, ""},
        {"text after a NUL", "1\nGain\n0.5\n\xFF\nLumora\n\0\n1\nMore\n"s, {{"Gain", 0.5f, 255, 255, -1}}, "Lumora"},
        {"under ten bytes", "1\nA\n1\n\x07\n", {}, ""},
        {"no number", "Gain\n0.5\n\xFF\nLumora\n", {}, "0.5"},
        {"an XML document",
         "<?xml version=\"1.0\"?>\r\n\r\n<FenwoldPreset name=\"X\" algoname=\"Lumora\"/>\r\n",
         {},
         ""},
        {"an empty controller line", "1\nGain\n0.5\n\nLumora\n", {{"Gain", 0.5f, 255, 255, -1}}, "Lumora"},
    };

    for (const auto& c : v10Cases)
    {
        SCOPED_TRACE (std::string ("version 10: ") + c.label);
        const auto read = readV10 (c.text);
        EXPECT_EQ (read->getName(), "Current");
        EXPECT_EQ (storedParams (*read), c.params);
        EXPECT_EQ (read->getAlgorithmName(), c.algorithm);
    }

    const std::string noBlock (4, '\0');
    // The first four bytes are the block length, highest byte first: 0 0 0 3 skips "xyz" and the
    // count line follows. A length of FF FF FF FF runs past the data, so nothing is read. The
    // explicit length 7 keeps the leading NULs in the string.
    const std::vector<Case> v11Cases{
        {"a skipped block of three bytes", std::string ("\0\0\0\x03xyz", 7) + gainAndMixBody + "Verse\nLumora\n\n",
         gainAndMixRead, "Lumora"},
        {"a block longer than the data", "\xFF\xFF\xFF\xFF" + gainAndMixBody + "Verse\nLumora\n\n", {}, ""},
        {"a text ending after a name line", noBlock + "2\nGain\n0.5\n\xFF\nMix\n", {{"Gain", 0.5f, 255, 255, -1}}, ""},
        {"a text ending after a value line",
         noBlock + "2\nGain\n0.5\n\xFF\nMix\n1\n",
         {{"Gain", 0.5f, 255, 255, -1}},
         ""},
        {"nine bytes", noBlock + "1\nA\n1", {}, ""},
    };

    for (const auto& c : v11Cases)
    {
        SCOPED_TRACE (std::string ("version 11: ") + c.label);
        const auto read = readV11 (c.text);
        EXPECT_EQ (storedParams (*read), c.params);
        EXPECT_EQ (read->getAlgorithmName(), c.algorithm);
    }

    // The text ending after the parameters leaves the name as it was.
    EXPECT_EQ (readV11 (noBlock + "2\nGain\n0.5\n\xFF\nMix\n")->getName(), "Current");
}

TEST (LegacyPresetText, ALineOver9999CharactersContinuesAsTheNextLine)
{
    // 9999 characters are the longest line read whole. The first name fits exactly, and its line
    // end must not leave an empty line behind. The second is three longer, so "xyz" becomes the
    // value line and "3" moves on to the controller line.
    const std::string name (9999, 'n');
    const auto read = readV10 ("2\n" + name + "\n0.5\n\x07\n" + name + "xyz\n3\n");

    ASSERT_EQ (read->getParams().size(), 2u);
    EXPECT_EQ (read->getParams()[0].name, juce::String (name));
    EXPECT_EQ (read->getParams()[0].cc, 7);
    EXPECT_EQ (read->getParams()[1].name, juce::String (name));
    EXPECT_EQ (read->getParams()[1].value, 0.0f); // "xyz" is the value line
    // The controller line is taken as a byte, so the digit gives its character code 51 and not 3.
    EXPECT_EQ (read->getParams()[1].cc, '3');
}

//==============================================================================
struct LegacyPresetFileTest : public TempFolderTest, public PresetCompound
{
    juce::File fileNamed (const char* name) const { return folders.root().getChildFile (name); }
};

TEST_F (LegacyPresetFileTest, SavedTextPresetsRoundTripByteForByte)
{
    struct Case
    {
        int version;
        std::string text;
    };

    // In the file each line ends CR LF.
    const std::string crLfBody = "2\r\nGain\r\n0.5\r\n\xFF\r\nMix\r\n1\r\n\x07\r\n";
    const auto v10Text = crLfBody + "Lumora\r\n";
    // The 8 is the number of CRs in v10Text, one for each line. Padding is measured on the LF
    // text: 28 bytes plus 4972 NULs make 5000, and the CRs are added afterwards, so the file has
    // 5008 bytes. Version 4 is expected to use the same form as version 10.
    const std::vector<Case> cases{
        {10, v10Text + std::string (5000 - (v10Text.size() - 8), '\0')},
        {4, v10Text + std::string (5000 - (v10Text.size() - 8), '\0')},
        {11, std::string (4, '\0') + crLfBody + "Verse\r\nLumora\r\n\r\n" + std::string (1, '\0')},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        root.setAlgorithmVersion (c.version);
        const auto file = fileNamed ("Verse.prt");

        // Each round needs a fresh preset because saving rewrites its parameters to what the file
        // holds.
        auto preset = gainAndMix();
        preset.setBankName ("Rock");
        preset.setSelected (true);
        ASSERT_TRUE (root.savePreset (&preset, file.getFullPathName()));
        EXPECT_EQ (bytesOf (file), c.text);

        // The preset became what the file holds, and kept its place.
        EXPECT_EQ (storedParams (preset), gainAndMixRead);
        // The version 10 form has no name, yet the preset in memory keeps its own; a preset newly
        // read from that file is called "Current", as checked below.
        EXPECT_EQ (preset.getName(), "Verse");
        EXPECT_EQ (preset.getBankName(), "Rock");
        EXPECT_TRUE (preset.isSelected());

        std::unique_ptr<CmPreset> read;
        ASSERT_TRUE (readPresetFile (root, file.getFullPathName(), read));
        EXPECT_EQ (storedParams (*read), gainAndMixRead);
        EXPECT_EQ (read->getAlgorithmName(), "Lumora");
        EXPECT_EQ (read->getName(), c.version == 11 ? "Verse" : "Current");

        // Saving what was read writes the same bytes.
        const auto again = fileNamed ("Again.prt");
        // The file name does not enter the text: for version 11, Again.prt still holds "Verse".
        ASSERT_TRUE (root.savePreset (read.get(), again.getFullPathName()));
        EXPECT_EQ (bytesOf (again), c.text);
    }
}

TEST_F (LegacyPresetFileTest, AGarbagePresetIsRefusedWithoutALargeAllocation)
{
    struct Case
    {
        const char* label;
        std::string bytes;
    };

    std::string binary;

    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char> ((i * 7919 + 13) & 0xff);

    // The last case is well formed and differs only in its algorithm name, so it is that name
    // which gets it refused. The cut XML does name "Lumora" and is refused even so.
    const std::vector<Case> cases{
        {"a huge count", "2147483647\nGain\n0.5\n\xFF\nGain\n"},
        {"a count beyond 32 bits", "99999999999999999999\nGain\n0.5\n\xFF\n"},
        {"binary bytes", binary},
        {"half a document", "<?xml version=\"1.0\"?>\n<FenwoldPreset name=\"X\" algoname=\"Lumora\">"},
        {"another algorithm's text preset", "1\nGain\n0.5\n\xFF\nOther\n"},
    };

    for (const int version : {13, 11, 10})
    {
        root.setAlgorithmVersion (version);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (version) + ": " + c.label);
            const auto file = fileNamed ("Garbage.prt");
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

            const platform::ScopedLogCapture log;
            std::unique_ptr<CmPreset> read;
            // Created last, right before the read, so that writing the file and setting up the log
            // capture stay out of the count. A reader that made room for 2147483647 parameters on
            // the word of the count line would fail here.
            const AllocationCounter allocations;
            EXPECT_FALSE (readPresetFile (root, file.getFullPathName(), read));
            EXPECT_LT (allocations.count(), 500u);
            EXPECT_EQ (read, nullptr);
            EXPECT_TRUE (log.contains ("refused"));
        }
    }
}

TEST_F (LegacyPresetFileTest, ATextPresetThatIsNotXmlIsReadAsTheVersion10Form)
{
    root.setAlgorithmVersion (13);
    const auto file = fileNamed ("Old.prt");
    // The three bytes in front are a UTF-8 byte order mark. The reader has to skip them, or the
    // count line would not start with a digit and no parameter would be read.
    const auto bytes = "\xEF\xBB\xBF" + bytesOf (fileLineEnds (writePresetTextV10 (gainAndMix())));
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    const platform::ScopedLogCapture log;
    std::unique_ptr<CmPreset> read;
    ASSERT_TRUE (readPresetFile (root, file.getFullPathName(), read));
    EXPECT_EQ (storedParams (*read), gainAndMixRead);
    // The name "Current" shows that the version 10 form was used, although the algorithm version
    // is 13.
    EXPECT_EQ (read->getName(), "Current");
    EXPECT_TRUE (log.contains ("not an XML preset document"));
}
} // namespace
