/*
 * Checks how presets are written to, read from and deleted on disk, both as XML and, for algorithm
 * versions 10 and 11, as text. Most tests share one fixture, which sets up known live parameters
 * and a show folder holding the bank folder Rock. They then call the fixture's root or the free
 * functions readPresetXml, readPresetFile and writePresetXml on it. An XML save takes the live
 * module values and then refreshes the given preset from the result, so tests start from a preset
 * with different contents to tell the two sources apart. Failure cases check that the caller's
 * preset and the files on disk are unchanged.
 */
#include "NestedXml.h"
#include "PresetTestModules.h"
#include "TempFolders.h"

#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetFile.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/resource.h>

namespace
{
using namespace lumora::test;

// The folder comes from a compile definition, so the build has to supply it as a string. The tests
// read golden.prt from it and never write there.
const juce::File presetFixtures (LUMORA_PRESET_FIXTURES);

// The result of the load is not checked: a file that does not exist gives an empty block, which
// then fails the comparison in the calling test.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** The file names in a folder, sorted. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Not recursive, but it takes folders as well as files and does not leave out hidden entries,
    // so a temporary file left by a save shows up in the list.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Directory order depends on the file system. Sorting, here case-sensitive, lets tests compare
    // against a fixed list.
    names.sort (false);
    return names;
}

/**
    The golden algorithm: a synth module with values of every sort, a controller and the names a
    preset treats specially, all published.
*/
struct PresetFileTest : public TempFolderTest, public PresetCompound
{
    // The modules are added in the order synth, show, control, and liveParams() lists their
    // parameters in that same order. Changing the order or a value here means changing
    // liveParams() and golden.prt too.
    void SetUp() override
    {
        // The base class has to run first, because folders.root() is used further down.
        TempFolderTest::SetUp();
        synth = add<PresetSynthModule> (PresetIds::synth);
        show = add<PresetShowModule> (PresetIds::show);
        control = add<FakePresetControl> (PresetIds::presetControl);
        ASSERT_TRUE (synth && show && control);

        // Gives Gain a channel and an NRPN but no controller, so it is stored as 205, 255, 1234.
        // MasterTempo below gets the opposite mix, channel 1 and controller 7 without an NRPN,
        // stored as 1, 7, -1.
        synth->gain->assignMidiNrpn (205, 1234);
        auto* masterTempo = show->findParam ("MasterTempo");
        masterTempo->setValue (128.0f, ChangeCode::valueChanged);
        masterTempo->assignMidiCc (1, 7);
        control->step->setValue (3.0f, ChangeCode::valueChanged);

        showFolder = folders.root().getChildFile ("Show");
        // Saving does not create missing folders, so the bank folder has to exist before any test
        // writes into it.
        ASSERT_TRUE (showFolder.getChildFile ("Rock").createDirectory().wasOk());
        root.setShowFolder (showFolder.getFullPathName());
    }

    /** A preset of this algorithm that holds something else than the live state. */
    std::unique_ptr<CmPreset> stalePreset (const juce::String& name)
    {
        // Every value differs from what SetUp() makes live: Gain is 9 here and 0.5 there, and the
        // live state has no state XML "<stale/>". A test can therefore see whether a save replaced
        // the contents or left them alone.
        auto preset = std::make_unique<CmPreset> (name);
        preset->setAlgorithmName ("Lumora");
        preset->setBankName ("Rock");
        preset->addParam ("Gain", 9.0f, 1, 2, 3);
        preset->addStrParam ("Title", "stale");
        preset->setStateXml ("<stale/>");
        return preset;
    }

    /** The stored parameters the live state of SetUp() gives, in the published order. */
    static std::vector<StoredParam> liveParams()
    {
        // The fields are name, value, channel, controller and NRPN. 255 stands for no channel or
        // no controller, and -1 for no NRPN. Both a freshly saved preset and golden.prt read back
        // must equal this list.
        return {{"Gain", 0.5f, 205, 255, 1234},  {"Crossfade", 0.0f, 255, 255, -1}, {"Third", 0.333333f, 255, 255, -1},
                {"Tiny", 1.0e-7f, 255, 255, -1}, {"Tempo", 120.0f, 255, 255, -1},   {"Negative", -2.5f, 255, 255, -1},
                {"Meter", 0.75f, 255, 255, -1},  {"MasterTempo", 128.0f, 1, 7, -1}, {"Step", 3.0f, 255, 255, -1}};
    }

    PresetSynthModule* synth = nullptr;
    PresetShowModule* show = nullptr;
    FakePresetControl* control = nullptr;
    juce::File showFolder;
};

//==============================================================================
TEST_F (PresetFileTest, AWrittenPresetIsTheGoldenFileAndValidXml)
{
    // The ampersand has to be escaped inside the XML but stays as it is in the file name.
    auto preset = stalePreset ("Rock & Roll");
    const auto file = showFolder.getChildFile ("Rock/Rock & Roll.prt");
    // The path is made of the show folder, the preset's bank name and its own name with .prt
    // added. Asserting it first ties the path used below to the one the engine would choose.
    ASSERT_EQ (root.presetFilePath (preset.get()), file.getFullPathName());

    ASSERT_TRUE (root.savePreset (preset.get(), file.getFullPathName()));

    const auto golden = presetFixtures.getChildFile ("golden.prt");
    const auto written = fileBytes (file);

    // Compared by hand rather than with an expectation, so that a differing file can be copied to
    // the system's temporary folder and set beside the golden one. FAIL() then leaves the test.
    if (written != fileBytes (golden))
    {
        const auto kept = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("written.prt");
        file.copyFileTo (kept);
        FAIL() << "the written file differs from " << golden.getFullPathName() << "; it is kept as "
               << kept.getFullPathName();
    }

    // Line ends are CR LF and nothing else; no NUL at the end; no temporary file left behind.
    const auto text = written.toString();
    // Removing each CR LF pair leaves only stray characters to find: "a\r\nb\n" becomes "ab\n",
    // where the search returns 2 instead of -1.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);
    EXPECT_NE (static_cast<const char*> (written.getData())[written.getSize() - 1], 0);
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("Rock & Roll.prt"));

    // xmllint checks the document on a copy, so that the tool can never touch the file.
    const auto copy = folders.root().getChildFile ("lint copy.prt");
    ASSERT_TRUE (file.copyFileTo (copy));
    // The quotes are needed because the copy's name contains a space. The command gives 0 only if
    // xmllint is installed and accepts the document.
    const auto command = "xmllint --noout '" + copy.getFullPathName() + "' 2>&1";
    EXPECT_EQ (std::system (command.toRawUTF8()), 0) << command;

    // The bytes in memory are the file plus the terminating NUL, which they count.
    const auto bytes = writePresetXml (root, *preset);
    // The size is asserted before the next two lines read up to index getSize() of the written
    // file, which would otherwise run past the end of the block.
    ASSERT_EQ (bytes.getSize(), written.getSize() + 1);
    EXPECT_EQ (juce::MemoryBlock (bytes.getData(), written.getSize()), written);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[written.getSize()], 0);
}

TEST_F (PresetFileTest, SavingMakesThePresetWhatTheFileHoldsButKeepsItsPlace)
{
    // The bank is called Rock while the preset's bank name is set to "Bank Field". With two
    // different values the test can show that a save keeps both the pointer and the text.
    CmPresetBank bank ("Rock", showFolder.getChildFile ("Rock").getFullPathName());
    auto preset = stalePreset ("Verse");
    preset->setBankName ("Bank Field");
    preset->setBank (&bank);
    preset->setSelected (true);
    const auto path = showFolder.getChildFile ("Rock/Verse.prt").getFullPathName();

    ASSERT_TRUE (root.savePreset (preset.get(), path));

    // The stale Gain of 9 on channel 1 is gone, and the nine live parameters have taken its place.
    EXPECT_EQ (storedParams (*preset), liveParams());
    EXPECT_TRUE (preset->getStrParams().empty()); // texts are not part of the file
    EXPECT_EQ (preset->getName(), "Verse");
    EXPECT_EQ (preset->getAlgorithmName(), "Lumora");
    // The state XML is the complete text of the file just written, not a part of it.
    EXPECT_EQ (preset->getStateXml(), juce::File (path).loadFileAsString());
    EXPECT_EQ (preset->getBankName(), "Bank Field");
    EXPECT_EQ (preset->getBank(), &bank);
    EXPECT_TRUE (preset->isSelected());

    // Saving again replaces the file with the new live state.
    synth->tempo->setValue (90.0f, ChangeCode::valueChanged);
    ASSERT_TRUE (root.savePreset (preset.get(), path));
    EXPECT_EQ (preset->findParam ("Tempo")->value, 90.0f);
    // A single name after two saves shows that the second replaced the first file and left nothing
    // beside it.
    EXPECT_EQ (namesIn (showFolder.getChildFile ("Rock")), juce::StringArray ("Verse.prt"));
}

//==============================================================================
struct ReaderCase
{
    const char* label;
    juce::String text;
    // When this is false the reader must return null, and the fields below are not looked at.
    bool parses;
    juce::String name;
    juce::String algorithmName;
    std::vector<StoredParam> params;
};

TEST (PresetXmlReader, ReadsWhatTheDocumentHoldsAndNoMore)
{
    // Once the text is parsed as XML, a Crossfade with these values is added at the end if no
    // Param of that name was met. A Param named Crossfade that lacks attributes is dropped like
    // other incomplete ones, yet still prevents the default, so case D ends with no parameters at
    // all.
    const StoredParam defaultCrossfade{"Crossfade", 0.0f, 255, 255, -1};
    const juce::String head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

    // Texts of up to nine characters, XML or not, give an empty preset named "Current", while the
    // longer non-XML text gives null. A foreign root still has its Params read, but its name and
    // algoname are ignored. Channel and controller are cut to one byte: ch -51 becomes 256 - 51 =
    // 205, cc -1 becomes 255 and cc 300 becomes 300 - 256 = 44. The NRPN is cut to 16 bits, so
    // 70000 becomes 70000 - 65536 = 4464, while -1 stays -1.
    const std::vector<ReaderCase> cases{
        {"empty", "", true, "Current", "", {}},
        {"short XML", "<a/>", true, "Current", "", {}},
        {"nine characters that are no XML", "123456789", true, "Current", "", {}},
        {"not XML", "FP|1 Lumora|Gain", false, {}, {}, {}},
        {"unclosed", "<FenwoldPreset name=\"x\">", false, {}, {}, {}},
        {"no Params", "<FenwoldPreset name=\"A\" algoname=\"Lumora\"/>", true, "A", "Lumora", {defaultCrossfade}},
        {"missing name and algoname", "<FenwoldPreset><Params/></FenwoldPreset>", true, "", "", {defaultCrossfade}},
        {"foreign root",
         "<Other name=\"A\" algoname=\"Lumora\"><Params><Param nm=\"Gain\" v=\"1\" cc=\"2\" nrpn=\"3\" ch=\"4\"/>"
         "</Params></Other>",
         true,
         "Current",
         "",
         {{"Gain", 1.0f, 4, 2, 3}, defaultCrossfade}},
        {"bytes and numbers",
         head + "<FenwoldPreset name=\"B\" algoname=\"L\"><Params>"
                "<Param nm=\"A\" v=\"1e-07\" cc=\"-1\" nrpn=\"-1\" ch=\"-51\"/>"
                "<Param nm=\"B\" v=\"0.333333\" cc=\"300\" nrpn=\"70000\" ch=\"16\"/>"
                "</Params></FenwoldPreset>",
         true,
         "B",
         "L",
         {{"A", 1.0e-7f, 205, 255, -1}, {"B", 0.333333f, 16, 44, 4464}, defaultCrossfade}},
        {"incomplete Params are skipped",
         "<FenwoldPreset name=\"C\" algoname=\"L\"><Params>"
         "<Param v=\"1\" cc=\"1\" nrpn=\"1\" ch=\"1\"/>"
         "<Param nm=\"NoV\" cc=\"1\" nrpn=\"1\" ch=\"1\"/>"
         "<Param nm=\"NoCc\" v=\"1\" nrpn=\"1\" ch=\"1\"/>"
         "<Param nm=\"NoCh\" v=\"1\" cc=\"1\" nrpn=\"1\"/>"
         "<Param nm=\"NoNrpn\" v=\"1\" cc=\"1\" ch=\"1\"/>"
         "<Other nm=\"Elsewhere\" v=\"1\" cc=\"1\" nrpn=\"1\" ch=\"1\"/>"
         "<Param nm=\"Kept\" v=\"2\" cc=\"1\" nrpn=\"1\" ch=\"1\"/>"
         "</Params></FenwoldPreset>",
         true,
         "C",
         "L",
         {{"Kept", 2.0f, 1, 1, 1}, defaultCrossfade}},
        {"an incomplete Crossfade still counts as seen",
         "<FenwoldPreset name=\"D\" algoname=\"L\"><Params><Param nm=\"Crossfade\" "
         "v=\"0.5\"/></Params></FenwoldPreset>",
         true,
         "D",
         "L",
         {}},
        {"a stored Crossfade is kept as it is",
         "<FenwoldPreset name=\"E\" algoname=\"L\"><Params>"
         "<Param nm=\"Crossfade\" v=\"0.25\" cc=\"5\" nrpn=\"-1\" ch=\"2\"/></Params></FenwoldPreset>",
         true,
         "E",
         "L",
         {{"Crossfade", 0.25f, 2, 5, -1}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto preset = readPresetXml (c.text);
        // Asserted so that a null preset where one was expected ends the test here, before the
        // pointer is used below.
        ASSERT_EQ (preset != nullptr, c.parses);

        if (preset == nullptr)
            continue;

        EXPECT_EQ (preset->getName(), c.name);
        EXPECT_EQ (preset->getAlgorithmName(), c.algorithmName);
        EXPECT_EQ (storedParams (*preset), c.params);
        EXPECT_TRUE (preset->getStrParams().empty());
        // The text is kept exactly as given, even when it was too short to be parsed.
        EXPECT_EQ (preset->getStateXml(), c.text);
        EXPECT_EQ (preset->getBank(), nullptr);
        EXPECT_FALSE (preset->isSelected());
    }
}

TEST (PresetXmlReader, OnlyTheGivenLengthIsRead)
{
    const juce::String text ("<FenwoldPreset name=\"A\" algoname=\"L\"/>trailing bytes");
    // The second argument is a length in characters. The index of "trailing" equals the length of
    // the document before it, so the parser and the stored state XML both stop there.
    const auto preset = readPresetXml (text, text.indexOf ("trailing"));
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getName(), "A");
    EXPECT_EQ (preset->getStateXml(), "<FenwoldPreset name=\"A\" algoname=\"L\"/>");

    // The short-text rule goes by the given length, not by the string: nine characters are just
    // "<FenwoldP", which would not parse, yet the result is a preset and not null.
    EXPECT_EQ (readPresetXml (text, 9)->getName(), "Current");
}

//==============================================================================
TEST_F (PresetFileTest, TheFileReaderTakesOnlyPresetsOfItsOwnAlgorithm)
{
    const auto golden = presetFixtures.getChildFile ("golden.prt");
    const auto folder = showFolder.getChildFile ("Rock");

    // Writes the bytes unchanged and returns the full path. It uses EXPECT_TRUE because a gtest
    // ASSERT returns without a value, which a lambda that returns a string cannot do.
    auto put = [&folder] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file.getFullPathName();
    };

    auto goldenBytes = fileBytes (golden);
    const auto plain = put ("plain.prt", goldenBytes);

    auto withNul = goldenBytes;
    // The length is passed explicitly, so the zero byte really is added to the file.
    withNul.append ("\0", 1);
    const auto nulEnded = put ("nul.prt", withNul);

    // These three bytes are the UTF-8 byte-order mark, placed ahead of the XML declaration.
    juce::MemoryBlock withBom ("\xEF\xBB\xBF", 3);
    withBom.append (goldenBytes.getData(), goldenBytes.getSize());
    const auto bomStarted = put ("bom.prt", withBom);

    // Only the algoname attribute changes, so a refusal of this file can have no other cause than
    // the algorithm name.
    const auto otherText = fileBytes (golden).toString().replace ("algoname=\"Lumora\"", "algoname=\"Other\"");
    const auto other = put ("other.prt", juce::MemoryBlock (otherText.toRawUTF8(), otherText.getNumBytesAsUTF8()));
    const auto notXml = put ("legacy.prt", juce::MemoryBlock ("FP|1\nOther\n", 11));

    struct FileCase
    {
        const char* label;
        juce::String path;
        bool reads;
    };

    const std::vector<FileCase> cases{
        {"plain", plain, true},
        {"ending with a NUL", nulEnded, true},
        {"starting with a byte-order mark", bomStarted, true},
        {"another algorithm", other, false},
        {"not XML: a text preset of another algorithm", notXml, false},
        {"empty path", {}, false},
        {"missing file", folder.getChildFile ("missing.prt").getFullPathName(), false},
        {"a folder", folder.getFullPathName(), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The reader replaces the caller's preset only on success. Starting from an existing
        // object lets the test check that, after a refusal, the pointer is still the same one.
        auto sentinel = std::make_unique<CmPreset> ("untouched");
        auto* before = sentinel.get();
        ASSERT_EQ (readPresetFile (root, c.path, sentinel), c.reads);

        if (!c.reads)
        {
            EXPECT_EQ (sentinel.get(), before);
            continue;
        }

        // The name comes from the document: the files are called plain.prt, nul.prt and bom.prt,
        // but all three give "Rock & Roll".
        EXPECT_EQ (sentinel->getName(), "Rock & Roll");
        EXPECT_EQ (sentinel->getAlgorithmName(), "Lumora");
        EXPECT_EQ (storedParams (*sentinel), liveParams());
    }

    // A compound whose algorithm keeps the version-11 text form reads the document as that form,
    // which finds no preset of its algorithm in it, and says so.
    root.setAlgorithmVersion (11);
    // Created after the table has run, so the message looked for below comes from the version-11
    // read and not from the refusals above.
    platform::ScopedLogCapture log;
    std::unique_ptr<CmPreset> read;
    EXPECT_FALSE (readPresetFile (root, plain, read));
    EXPECT_EQ (read, nullptr);
    EXPECT_TRUE (log.contains ("refused"));
}

TEST_F (PresetFileTest, APresetNestedTooDeepIsRefusedAndLeftAsItIs)
{
    const auto file = showFolder.getChildFile ("Rock").getChildFile ("Deep.prt");
    // The nested elements sit two levels down, inside the root and Params. The root has the right
    // algorithm name, so the depth is what gets the document refused.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<FenwoldPreset name=\"Deep\" algoname=\"Lumora\">"
                      "<Params>" +
                      nestedElements (hostileDepth, "Param") + "</Params></FenwoldPreset>\r\n";
    ASSERT_TRUE (file.replaceWithText (text));
    const auto written = file.loadFileAsString();

    const platform::ScopedLogCapture log;
    auto sentinel = std::make_unique<CmPreset> ("untouched");
    auto* before = sentinel.get();

    EXPECT_FALSE (readPresetFile (root, file.getFullPathName(), sentinel));
    EXPECT_EQ (sentinel.get(), before);
    // Two messages are expected: one gives the depth limit as the reason, and the next names the
    // file it applies to.
    EXPECT_TRUE (log.contains ("XML nested deeper than 256 levels refused"));
    EXPECT_TRUE (log.contains ("Deep.prt: not an XML preset document"));
    EXPECT_TRUE (file.loadFileAsString() == written) << "the file is left as it is";
}

//==============================================================================
TEST_F (PresetFileTest, AFailedWriteLosesNoFileAndReloadsNothing)
{
    const auto folder = showFolder.getChildFile ("Rock");
    const auto file = folder.getChildFile ("Verse.prt");
    // A first save that succeeds provides the old file, which the failing saves must not damage.
    ASSERT_TRUE (root.savePreset (stalePreset ("Verse").get(), file.getFullPathName()));
    const auto oldBytes = fileBytes (file);

    // The live tempo now differs from the 120 in the old file. A save that went through by mistake
    // would change the bytes and be noticed.
    synth->tempo->setValue (60.0f, ChangeCode::valueChanged);

    /** The preset still holds its own values: nothing was read back from the old file. */
    auto expectUntouched = [] (const CmPreset& preset)
    {
        // Reading the old file back would give the nine live parameters instead of this single
        // stale one.
        EXPECT_EQ (storedParams (preset), (std::vector<StoredParam>{{"Gain", 9.0f, 1, 2, 3}}));
        EXPECT_EQ (preset.getStateXml(), "<stale/>");
    };

    platform::ScopedLogCapture log;

    {
        SCOPED_TRACE ("the disk refuses the bytes");
        auto preset = stalePreset ("Verse");

        // Files may grow to 100 bytes only, so the write breaks off in the middle of the document.
        rlimit saved{};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. When
        // it is ignored, the write call returns an error that the save can report.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 100;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
        const auto saved100 = root.savePreset (preset.get(), file.getFullPathName());
        // The limit and the signal handler are restored before the result is checked, so that
        // neither affects later writes by this process, including test output.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (saved100);
        expectUntouched (*preset);
        EXPECT_EQ (fileBytes (file), oldBytes);
        // No half-written temporary file may remain beside the old one.
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Verse.prt"));
    }

    {
        SCOPED_TRACE ("the folder is missing");
        auto preset = stalePreset ("Verse");
        // The folder Gone is never created, and the check below makes sure that the save did not
        // create it either.
        const auto missing = showFolder.getChildFile ("Gone/Verse.prt");
        EXPECT_FALSE (root.savePreset (preset.get(), missing.getFullPathName()));
        expectUntouched (*preset);
        EXPECT_FALSE (missing.getParentDirectory().exists());
    }

    {
        SCOPED_TRACE ("a folder stands at the path");
        auto preset = stalePreset ("Verse");
        const auto blocker = folder.getChildFile ("Blocked.prt");
        // Creating the inner file also creates Blocked.prt as its parent folder. The preset's path
        // is now taken by a folder that is not empty.
        ASSERT_TRUE (blocker.getChildFile ("inside.txt").create().wasOk());
        EXPECT_FALSE (root.savePreset (preset.get(), blocker.getFullPathName()));
        expectUntouched (*preset);
        EXPECT_TRUE (blocker.getChildFile ("inside.txt").existsAsFile());
        EXPECT_EQ (namesIn (folder), juce::StringArray ({"Blocked.prt", "Verse.prt"}));
    }

    // The capture covers all three blocks, so this asks for at least one such message among them,
    // not one from each.
    EXPECT_TRUE (log.contains ("Cannot"));
}

TEST_F (PresetFileTest, AnAlgorithmOfTheTextFormWritesThePresetsOwnValues)
{
    // Not the live state: the stored parameters, without channel, NRPN or text parameters.
    root.setAlgorithmVersion (10);
    // Gain is 9 in this preset and 0.5 in the live state, so the 9 in the expected text shows
    // which of the two was written.
    auto preset = stalePreset ("Verse");
    const auto file = showFolder.getChildFile ("Rock/Verse.prt");

    ASSERT_TRUE (root.savePreset (preset.get(), file.getFullPathName()));
    const auto bytes = fileBytes (file);
    // The byte 2 is Gain's controller number, written as a raw character and not as the digit.
    // Channel 1 and NRPN 3 do not appear.
    const juce::String text ("1\r\nGain\r\n9\r\n\x02\r\nLumora\r\n");
    ASSERT_EQ (bytes.getSize(), 5000u + 5u);
    // The string is read up to the first zero byte, so this compares the 23 bytes of text at the
    // start, while the line above checks the size of the whole file.
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData())), text);

    EXPECT_EQ (preset->getName(), "Verse");
    // The preset now holds what the file can express: value and controller survive, while the
    // channel falls back to 255 and the NRPN to -1.
    EXPECT_EQ (storedParams (*preset), (std::vector<StoredParam>{{"Gain", 9.0f, 255, 2, -1}}));
    EXPECT_TRUE (preset->getStrParams().empty());
}

//==============================================================================
TEST_F (PresetFileTest, DeletingAPresetFileUsesItsBanksNameAndOnlyPlainNames)
{
    const auto rock = showFolder.getChildFile ("Rock");
    ASSERT_TRUE (rock.getChildFile ("Verse.prt").replaceWithText ("x"));
    // Lies directly in the show folder, one level above Rock, which is where the name "../Victim"
    // would lead from the bank's folder.
    ASSERT_TRUE (showFolder.getChildFile ("Victim.prt").replaceWithText ("keep"));
    ASSERT_TRUE (rock.getChildFile ("Folder.prt").createDirectory().wasOk());

    CmPresetBank bank ("Rock", rock.getFullPathName());
    CmPreset preset ("Verse");
    // The preset's bank name differs from the name of the bank it is attached to later, so the
    // test can tell which of the two a deletion follows.
    preset.setBankName ("Elsewhere");

    // Without a bank there is no file to name.
    root.deletePresetFile (&preset);
    EXPECT_TRUE (rock.getChildFile ("Verse.prt").existsAsFile());

    preset.setBank (&bank);
    // The path for saving follows the preset's bank name, Elsewhere, whereas the deletion below
    // removes the file in Rock, the folder of the attached bank.
    EXPECT_EQ (root.presetFilePath (&preset), showFolder.getFullPathName() + "/Elsewhere/Verse.prt");
    root.deletePresetFile (&preset);
    EXPECT_FALSE (rock.getChildFile ("Verse.prt").exists());

    // Deleting again, or a preset whose file is a folder, changes nothing.
    root.deletePresetFile (&preset);
    preset.setName ("Folder");
    root.deletePresetFile (&preset);
    // Only a regular file is deleted; a folder with a matching name stays.
    EXPECT_TRUE (rock.getChildFile ("Folder.prt").isDirectory());

    // A name that climbs out of the bank's folder deletes nothing.
    platform::ScopedLogCapture log;

    // Besides the climbing name, these cover an empty name, the two dot names, a path separator
    // and a control character.
    for (auto* name : {"../Victim", "", ".", "..", "a/b", "new\nline"})
    {
        SCOPED_TRACE (name);
        preset.setName (name);
        root.deletePresetFile (&preset);
        EXPECT_TRUE (showFolder.getChildFile ("Victim.prt").existsAsFile());
    }

    // The capture spans the whole loop, so at least one of the names must have been refused with
    // this message.
    EXPECT_TRUE (log.contains ("not a file name"));
}
} // namespace
