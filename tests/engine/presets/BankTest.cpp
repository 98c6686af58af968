/*
 * Checks how preset banks are kept on disk and in memory. A show folder holds one folder per bank,
 * with .prt presets and a bank.xml that gives preset order, crossfades, tempo and the bank's
 * position. Tests mostly lay out folders with makeBank, scan them with loadBanksAndPresets and
 * compare the lists with the files, or use readBankFile and writeBankFile on a single bank. Many
 * of them check what must stay untouched when a name is refused, a file cannot be read or a write
 * fails. The rest deal with pointers that must be dropped when presets go away, and with the
 * modules that are told about a scan.
 */
#include "BankTestSupport.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/ItemNames.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowHooks.h"
#include "platform/Log.h"

#include "CoreTestModules.h"
#include "NestedXml.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
using namespace lumora::test;

//==============================================================================
TEST (ItemNames, RefuseWhatCannotBeOneFileName)
{
    // Only "." and ".." have a special meaning as paths, so three dots, inner dots and surrounding
    // spaces are all accepted. The names are decoded as UTF-8 because one of them is not plain
    // ASCII.
    for (const auto* name : {"Intro", "Live Set-2", "a.b", "...", "Grüße", " x ", "-"})
        EXPECT_TRUE (isSafeItemName (juce::String::fromUTF8 (name))) << name;

    // Refused are the empty name, the two directory names, both kinds of slash and control
    // characters. 0x7f and 0x85 are control characters that lie above the space, so a test for
    // codes below 0x20 alone would let them through.
    const juce::String refused[] = {"",
                                    ".",
                                    "..",
                                    "a/b",
                                    "/",
                                    "a\\b",
                                    "line\nbreak",
                                    juce::String ("nul") + juce::String::charToString (1),
                                    "tab\tname",
                                    juce::String ("del") + juce::String::charToString (0x7f),
                                    juce::String ("c1") + juce::String::charToString (0x85)};

    for (const auto& name : refused)
        EXPECT_FALSE (isSafeItemName (name)) << name.toStdString();
}

//==============================================================================
TEST_F (BankTest, ScanOrdersBanksByTheirFilesAndRewritesTheOrder)
{
    makeBank ("Alpha", {"a1"}, bankXml ({}, 120.0, 5));
    makeBank ("Beta", {"b1", "b2"}, bankXml ({}, 90.5, 2));
    // No order is given for Gamma, which then counts as 0, so the sort sees 0, 2 and 5 and puts
    // Gamma before Beta and Alpha.
    makeBank ("Gamma", {"g1"});

    // None of these is a bank.
    makeBank (".hidden", {"h1"});
    ASSERT_TRUE (show().getChildFile ("DmxConfig.xml").replaceWithText ("<DmxConfig/>"));
    ASSERT_TRUE (show().getChildFile ("loose.prt").replaceWithText (presetText ("loose")));

    // The result speaks for the show configuration and not for the scan, so false goes together
    // with three loaded banks.
    EXPECT_FALSE (root.loadBanksAndPresets (showPath()));

    EXPECT_EQ (bankNames(), (Names{"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ (root.getShowFolder(), showPath());
    EXPECT_EQ (root.getPresetFileExtension(), "prt");

    // Positions are closed up to 0, 1, 2 in memory and on disk: Beta's file goes from 2 to 1 and
    // Alpha's from 5 to 2.
    for (int i = 0; i < 3; ++i)
    {
        auto* bank = root.getBanks()[(size_t) i];
        SCOPED_TRACE (bank->getName());
        EXPECT_EQ (bank->getOrder(), i);
        EXPECT_EQ (bank->getFolder(), showPath() + "/" + bank->getName());
        EXPECT_EQ (readBankOrder (bank->getName()), i);
    }

    // Gamma has no tempo of its own and gets the default of 120.
    EXPECT_EQ (root.getBanks()[0]->getTempo(), 120.0);
    EXPECT_EQ (root.getBanks()[1]->getTempo(), 90.5);

    // Every preset read is in exactly one bank and in the preset list.
    EXPECT_EQ (root.getPresets().size(), 4u);

    // The link has to hold both ways: the preset points to its bank, and that bank lists the
    // preset.
    for (auto* preset : root.getPresets())
    {
        ASSERT_NE (preset->getBank(), nullptr);
        EXPECT_EQ (preset->getBank()->getName(), preset->getBankName());
        EXPECT_TRUE (preset->getBank()->containsPreset (preset));
    }

    EXPECT_EQ (presetNames (*root.getBanks()[1]), (Names{"b1", "b2"}));
}

TEST_F (BankTest, APresetIsNamedAfterItsFileAndForeignFilesAreSkippedButKept)
{
    const auto folder = makeBank ("Songs", {});
    // The name inside the document differs from the file name on purpose; the file name wins.
    ASSERT_TRUE (folder.getChildFile ("Intro.prt").replaceWithText (presetText ("Something else")));
    // A preset made for another algorithm is not loaded, but its file must survive the scan.
    ASSERT_TRUE (folder.getChildFile ("Foreign.prt").replaceWithText (presetText ("Foreign", "Another Algorithm")));
    // Valid preset content is not enough: the extension has to match, and the next file shows that
    // a leading dot also rules a file out.
    ASSERT_TRUE (folder.getChildFile ("Notes.txt").replaceWithText (presetText ("Notes")));
    ASSERT_TRUE (folder.getChildFile (".Draft.prt").replaceWithText (presetText ("Draft")));

    root.loadBanksAndPresets (showPath());

    ASSERT_EQ (root.getBanks().size(), 1u);
    EXPECT_EQ (presetNames (*root.getBanks()[0]), (Names{"Intro"}));
    EXPECT_EQ (root.getPresets()[0]->getBankName(), "Songs");
    EXPECT_TRUE (folder.getChildFile ("Foreign.prt").existsAsFile());
}

TEST_F (BankTest, TheBankFileOrdersThePresetsAndGivesTheirCrossfades)
{
    // The file lists B, A and Z while the folder holds A, B and C. Z has no preset and is passed
    // over, and C is not listed and goes to the end, which gives B, A, C.
    makeBank (
        "Songs", {"A", "B", "C"},
        "<CmPresetBank><Order><Preset name=\"B\" crossfade=\"2.5\"/><Preset name=\"A\"/>"
        "<Preset name=\"Z\" crossfade=\"9.0\"/></Order><Tempo val=\"133.0\"/><BankOrder val=\"7\"/></CmPresetBank>");

    root.loadBanksAndPresets (showPath());
    auto& bank = *root.getBanks()[0];

    EXPECT_EQ (presetNames (bank), (Names{"B", "A", "C"}));
    EXPECT_EQ (bank.getTempo(), 133.0);
    EXPECT_EQ (crossfadeOf (*bank.getPresets()[0]), 2.5f);
    EXPECT_EQ (crossfadeOf (*bank.getPresets()[1]), 0.0f); // listed without a crossfade: 0
    EXPECT_EQ (crossfadeOf (*bank.getPresets()[2]), 0.5f); // not listed: as its file says
}

TEST_F (BankTest, AnUnreadableBankFileOrPresetIsLeftAsItIsAndTheShowLoadsTheRest)
{
    struct Case
    {
        const char* what;
        juce::String bankFile;
        // A part of the log line that must explain why the bank file was not used.
        const char* says;
    };

    const Case cases[] = {
        {"nested too deep",
         "<CmPresetBank><Order>" + nestedElements (hostileDepth, "Preset") + "</Order></CmPresetBank>",
         "XML nested deeper than 256 levels refused"},
        {"not XML", "this is <not xml", "not readable as XML"},
    };

    // Apart from its depth this is a preset for the algorithm loaded below, so the nesting is the
    // reason for refusing it. It must not take A and B down with it.
    const auto deepPreset = "<FenwoldPreset name=\"Deep\" algoname=\"Lumora\"><Params>" +
                            nestedElements (hostileDepth, "Param") + "</Params></FenwoldPreset>";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (show().deleteRecursively());
        const auto songs = makeBank ("Songs", {"A", "B"}, c.bankFile);
        ASSERT_TRUE (songs.getChildFile ("Deep.prt").replaceWithText (deepPreset));
        makeBank ("Other", {"C"}, bankXml ({"C"}, 100.0, 5));

        // A new module for each case, so no bank or preset of the previous case can be mistaken
        // for a freshly loaded one.
        CompoundModule compound{CompoundModule::typeId, "Lumora", 48000, nullptr, false};
        // The capture has to exist before the scan, or the messages checked below would be missed.
        const platform::ScopedLogCapture log;
        compound.loadBanksAndPresets (showPath());

        // Without a readable file Songs falls back to order 0 and comes before Other, whose file
        // says 5.
        EXPECT_EQ (bankNamesOf (compound), (Names{"Songs", "Other"}));

        for (auto* bank : compound.getBanks())
        {
            EXPECT_EQ (presetNames (*bank), (bank->getName() == "Songs" ? Names{"A", "B"} : Names{"C"}));
            // The flag sets Songs apart from Other: the scan renumbers bank files, but the file of
            // a bank marked like this keeps its content, as checked below.
            EXPECT_EQ (bank->hasUnreadableFile(), bank->getName() == "Songs");
        }

        EXPECT_TRUE (log.contains (c.says)) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (log.contains ("Deep.prt: not an XML preset document"));
        // Compared inside EXPECT_TRUE so that a failure does not print the deeply nested text
        // twice.
        EXPECT_TRUE (songs.getChildFile ("bank.xml").loadFileAsString() == c.bankFile)
            << "the bank file is left as it is";
        EXPECT_TRUE (songs.getChildFile ("Deep.prt").loadFileAsString() == deepPreset);
        EXPECT_EQ (readBankOrder ("Other"), 1) << "the readable bank file is renumbered as ever";
    }
}

TEST_F (BankTest, ReadingABankFileTable)
{
    struct Case
    {
        const char* what;
        const char* text; // null: no file
        double tempo;
        int order;
        Names presets;
    };

    // An element that is absent and one that has no value are different cases: without Tempo the
    // default of 120 applies, while a Tempo without val reads as 0. Presets the file does not list
    // follow the listed ones, so naming only B turns A, B into B, A.
    const Case cases[] = {
        {"no file", nullptr, 120.0, 0, {"A", "B"}},
        {"not XML", "this is <not xml", 120.0, 0, {"A", "B"}},
        {"empty file", "", 120.0, 0, {"A", "B"}},
        {"missing values", "<CmPresetBank><Tempo/><BankOrder/></CmPresetBank>", 0.0, 0, {"A", "B"}},
        {"several top-level elements",
         "<?xml version=\"1.0\"?><Other/><CmPresetBank><Order><Preset name=\"B\"/></Order>"
         "<BankOrder val=\"3\"/></CmPresetBank>",
         120.0,
         3,
         {"B", "A"}},
        {"no CmPresetBank element", "<Tempo val=\"99.0\"/><Order><Preset name=\"B\"/></Order>", 99.0, 0, {"B", "A"}},
        {"only the first Order counts",
         "<CmPresetBank><Order/><Order><Preset name=\"B\"/></Order></CmPresetBank>",
         120.0,
         0,
         {"A", "B"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = folders.root().getChildFile ("table");
        ASSERT_TRUE (folder.deleteRecursively());
        ASSERT_TRUE (folder.createDirectory());

        // A null text leaves the folder without bank.xml, which is a separate case from a file
        // that exists but is empty.
        if (c.text != nullptr)
        {
            ASSERT_TRUE (folder.getChildFile ("bank.xml").replaceWithText (c.text));
        }

        CmPresetBank bank ("table", folder.getFullPathName());
        // 42 and 77 are expected in no row, so a value that reading fails to reset stands out,
        // even when there is no file at all.
        bank.setOrder (42);
        bank.setTempo (77.0);
        // A then B is the order that must remain when the file says nothing about it.
        bank.addPreset (new CmPreset ("A"));
        bank.addPreset (new CmPreset ("B"));

        readBankFile (bank);

        EXPECT_EQ (bank.getTempo(), c.tempo);
        EXPECT_EQ (bank.getOrder(), c.order);
        EXPECT_EQ (presetNames (bank), c.presets);
    }
}

TEST_F (BankTest, TheBankFileIsWrittenAsTheGoldenFile)
{
    const auto folder = show().getChildFile ("Live");
    ASSERT_TRUE (folder.createDirectory());

    CmPresetBank bank ("Live", folder.getFullPathName());
    bank.setOrder (2);

    // Without a crossfade the preset gets no such parameter at all, which is a different case from
    // a crossfade of 0.
    auto add = [&bank] (const char* name, std::optional<float> crossfade)
    {
        auto* preset = new CmPreset (name);

        if (crossfade.has_value())
            preset->addParam ("Crossfade", *crossfade, 255, 255, -1);

        bank.addPreset (preset);
    };

    add ("Intro", 0.25f);
    // The ampersand has to be escaped in XML, so this name also checks the escaping.
    add ("Rock & Roll", 3.0f);
    add ("No Fade", std::nullopt);
    add ("Zero", 0.0f);

    ASSERT_TRUE (writeBankFile (bank));

    juce::MemoryBlock written, golden;
    ASSERT_TRUE (folder.getChildFile ("bank.xml").loadFileAsData (written));
    ASSERT_TRUE (fixture ("bank.xml").loadFileAsData (golden));
    // The texts are compared first because a failure then prints both; the comparison of the raw
    // bytes after it is the stricter one.
    EXPECT_EQ (written.toString(), golden.toString());
    EXPECT_TRUE (written == golden);

    // Only bank.xml is left in the folder: no temporary file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // It reads back as written.
    CmPresetBank reread ("Live", folder.getFullPathName());
    // Added in the opposite order to the file, so Intro before Zero can only come from reading it.
    // The two other names in the file have no preset in this bank and are passed over.
    reread.addPreset (new CmPreset ("Zero"));
    reread.addPreset (new CmPreset ("Intro"));
    readBankFile (reread);
    EXPECT_EQ (reread.getOrder(), 2);
    EXPECT_EQ (reread.getTempo(), 120.0);
    EXPECT_EQ (presetNames (reread), (Names{"Intro", "Zero"}));
}

//==============================================================================
TEST (CmPresetBank, MovesWrapAtBothEnds)
{
    struct Case
    {
        const char* selected; // names of selected presets
        bool up;
        Names expected;
    };

    // One step swaps neighbours, but a step past the end shifts the whole list: A moved up gives
    // B, C, A, not C, B, A as a swap with the last one would.
    const Case cases[] = {
        {"A", true, {"B", "C", "A"}},  // the first one up goes last
        {"C", false, {"C", "A", "B"}}, // the last one down goes first
        {"B", true, {"B", "A", "C"}},  {"B", false, {"A", "C", "B"}}, {"A", false, {"B", "A", "C"}},
        {"C", true, {"A", "C", "B"}},  {"", true, {"A", "B", "C"}},   // nothing selected: nothing moves
        {"", false, {"A", "B", "C"}},  {"BC", true, {"B", "A", "C"}}, // only the first selected one moves
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selected) + (c.up ? " up" : " down"));
        CmPresetBank bank ("b", "/nowhere");

        for (auto* name : {"A", "B", "C"})
        {
            auto* preset = new CmPreset (name);
            // A preset is selected when its letter occurs in the string, so "BC" selects two and
            // the empty string none.
            preset->setSelected (juce::String (c.selected).contains (name));
            bank.addPreset (preset);
        }

        c.up ? bank.moveSelectedPresetUp() : bank.moveSelectedPresetDown();
        EXPECT_EQ (presetNames (bank), c.expected);
    }

    // With a single preset both ends are the same place, so wrapping must neither lose nor double
    // it.
    CmPresetBank single ("b", "/nowhere");
    auto* only = new CmPreset ("Only");
    only->setSelected (true);
    single.addPreset (only);
    single.moveSelectedPresetUp();
    single.moveSelectedPresetDown();
    EXPECT_EQ (presetNames (single), (Names{"Only"}));
}

TEST (CmPresetBank, ListsAPresetOnceAndRenamesItsPresetsButNotItsFolder)
{
    CmPresetBank bank ("Old", "/show/Old");
    // The order of a bank that has not been given one, far above the positions counted from 0 that
    // a scan hands out.
    EXPECT_EQ (bank.getOrder(), 1000000);
    EXPECT_EQ (bank.getTempo(), 120.0);
    EXPECT_FALSE (bank.isSelected());

    auto* preset = new CmPreset ("P");
    bank.addPreset (preset);
    // Adding the same pointer again must change nothing, or the preset would be listed twice.
    bank.addPreset (preset);
    EXPECT_EQ (bank.getPresets().size(), 1u);
    EXPECT_EQ (preset->getBank(), &bank);

    bank.setName ("New");
    // The new name is passed on to the presets, while the folder keeps the old one; after a rename
    // the path must be taken from getFolder() and not built from the name.
    EXPECT_EQ (preset->getBankName(), "New");
    EXPECT_EQ (bank.getFolder(), "/show/Old");
}

TEST_F (BankTest, APresetOfAnUnknownBankMakesTheBankWithoutAFolder)
{
    // Sets the base for the paths of new banks without scanning anything.
    root.setShowFolder (showPath());
    auto* first = new CmPreset ("One");
    first->setBankName ("Fresh");
    auto* second = new CmPreset ("Two");
    second->setBankName ("Fresh");
    // This only enters the preset in the root's list; it joins a bank in the separate step below,
    // which goes by the bank name set on it.
    root.addPreset (first);
    root.addPreset (second);

    // True says that a bank had to be made. The second preset finds Fresh already there and just
    // joins it.
    EXPECT_TRUE (root.addPresetToBank (first));
    EXPECT_FALSE (root.addPresetToBank (second));

    ASSERT_EQ (root.getBanks().size(), 1u);
    auto& bank = *root.getBanks()[0];
    EXPECT_EQ (bank.getName(), "Fresh");
    EXPECT_EQ (bank.getFolder(), showPath() + "/Fresh");
    EXPECT_EQ (root.bankFolderPath (&bank), showPath() + "/Fresh");
    EXPECT_EQ (bank.getOrder(), 1000000);
    EXPECT_EQ (presetNames (bank), (Names{"One", "Two"}));
    // Only the path has been worked out so far; nothing has been written to disk.
    EXPECT_FALSE (show().getChildFile ("Fresh").exists());
}

//==============================================================================
TEST_F (BankTest, CreatingABankFolder)
{
    root.setShowFolder (showPath());
    CmPresetBank bank ("Live Set-2", showPath() + "/Live Set-2");

    EXPECT_TRUE (root.createBankFolder (&bank));
    EXPECT_TRUE (show().getChildFile ("Live Set-2").isDirectory());

    // Something already there: refused, left alone.
    EXPECT_FALSE (root.createBankFolder (&bank));
    ASSERT_TRUE (show().getChildFile ("Taken").replaceWithText ("a file"));
    // A plain file blocks the name just as a folder does.
    CmPresetBank taken ("Taken", showPath() + "/Taken");
    EXPECT_FALSE (root.createBankFolder (&taken));
    EXPECT_EQ (show().getChildFile ("Taken").loadFileAsString(), "a file");
}

TEST_F (BankTest, UnsafeBankNamesAreRefusedOnEveryPathAndTouchNothing)
{
    // Each name would reach something real if it were used as it stands.
    makeBank ("a", {"inA"});
    makeBank ("Keep", {"k1"}, bankXml ({"k1"}, 120.0, 0));
    // With this folder inside bank a, the name "a/b" would lead to a real place if the slash were
    // let through.
    ASSERT_TRUE (show().getChildFile ("a/b").createDirectory());
    ASSERT_TRUE (show().getChildFile ("a/b/deep.prt").replaceWithText ("x"));
    ASSERT_TRUE (folders.dataFolder().getChildFile ("precious.txt").replaceWithText ("keep me"));
    root.loadBanksAndPresets (showPath());
    const auto banksBefore = bankNames();

    for (const auto& name : unsafeNames())
    {
        SCOPED_TRACE (name.toStdString());
        // Taken anew for each name, so a change on disk is reported under the name that caused it.
        const auto before = snapshot();
        const platform::ScopedLogCapture log;

        CmPresetBank bank (name, showPath() + "/" + name);
        EXPECT_FALSE (root.createBankFolder (&bank));
        EXPECT_FALSE (root.deleteBankFolder (&bank));
        EXPECT_FALSE (writeBankFile (bank));

        // A bank of that name in the list is not deleted either.
        auto* listed = new CmPresetBank (name, showPath() + "/" + name);
        auto* preset = new CmPreset ("inside");
        listed->addPreset (preset);
        // Put into the list by hand so that deleteBank gets a valid index and has to refuse
        // because of the name.
        root.getBanks().push_back (listed);
        root.addPreset (preset);
        root.deleteBank ((int) root.getBanks().size() - 1);
        // This has to be an ASSERT: the lines below use and delete the bank, which must not happen
        // if deleteBank has already taken it away.
        ASSERT_EQ (root.getBanks().back(), listed);
        EXPECT_TRUE (listed->containsPreset (preset));

        // The order matters: the preset is removed through its bank while that bank still exists,
        // then the bank leaves the list, and only then is it deleted.
        root.removePreset (preset);
        root.getBanks().pop_back();
        delete listed;

        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (bankNames(), banksBefore);
        // One line each from createBankFolder, deleteBankFolder, writeBankFile and deleteBank.
        EXPECT_EQ (log.getLines().size(), 4); // each refusal says why
    }
}

TEST_F (BankTest, DeletingABankRemovesItsFilesPresetsAndFolderAndRenumbersTheRest)
{
    makeBank ("One", {"o1"}, bankXml ({}, 120.0, 0));
    makeBank ("Two", {"t1", "t2"}, bankXml ({}, 120.0, 1));
    makeBank ("Three", {"h1"}, bankXml ({}, 120.0, 2));
    root.loadBanksAndPresets (showPath());
    ASSERT_EQ (bankNames(), (Names{"One", "Two", "Three"}));

    auto* two = root.getBanks()[1];
    auto* t1 = two->getPresets()[0];
    // The bank is made current and one of its presets is queued, so that deleting it has pointers
    // to clear in both places.
    root.setCurrentBank (two);
    root.requestPreset (t1, false);
    ASSERT_EQ (root.getQueuedPresets().size(), 1u);

    // The valid indices are 0 to 2; one past the end and a negative one are both ignored.
    root.deleteBank (5);
    root.deleteBank (-1);
    EXPECT_EQ (root.getBanks().size(), 3u);

    root.deleteBank (1);

    EXPECT_EQ (bankNames(), (Names{"One", "Three"}));
    EXPECT_FALSE (show().getChildFile ("Two").exists());
    // Four presets were loaded and two went with the bank, leaving o1 and h1.
    EXPECT_EQ (root.getPresets().size(), 2u);
    EXPECT_TRUE (root.getQueuedPresets().empty());
    EXPECT_EQ (root.getCurrentBank(), nullptr);
    // Three moves from 2 to 1 in its file too, which closes the gap left by Two.
    EXPECT_EQ (readBankOrder ("Three"), 1);
    EXPECT_TRUE (show().getChildFile ("One/o1.prt").existsAsFile());
}

TEST_F (BankTest, DeletingABankFolderThatIsALinkRemovesOnlyTheLink)
{
    const auto outside = folders.root().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    // A preset file is used as the bait, since it is what a delete that followed the link would
    // come across.
    ASSERT_TRUE (outside.getChildFile ("precious.prt").replaceWithText ("keep"));
    ASSERT_TRUE (show().createDirectory());
    // The link is created at the path given as the argument and points to outside; false means
    // that nothing already there is replaced.
    ASSERT_TRUE (outside.createSymbolicLink (show().getChildFile ("Linked"), false));
    root.setShowFolder (showPath());

    CmPresetBank bank ("Linked", showPath() + "/Linked");
    EXPECT_TRUE (root.deleteBankFolder (&bank));

    // Asks about the link itself, because a plain check for existence would follow it to its
    // target.
    EXPECT_FALSE (show().getChildFile ("Linked").isSymbolicLink());
    EXPECT_EQ (outside.getChildFile ("precious.prt").loadFileAsString(), "keep");
}

TEST_F (BankTest, AFailedBankFileWriteLosesNothing)
{
    const auto folder = makeBank ("Songs", {"A"}, bankXml ({"A"}, 98.0, 0));
    const auto file = folder.getChildFile ("bank.xml");
    const auto original = file.loadFileAsString();

    const platform::ScopedLogCapture log;
    CmPresetBank bank ("Songs", folder.getFullPathName());
    // Differs from the 98 in the file, so a write that got through would be noticed.
    bank.setTempo (140.0);

    // Twenty names of more than forty characters come to over 800 bytes, far beyond the limit of
    // 64 set below.
    for (int i = 0; i < 20; ++i)
        bank.addPreset (new CmPreset ("A long preset name, so that the file is large " + juce::String (i)));

    {
        // The file system refuses to let any file grow past 64 bytes while this is in force.
        const FileSizeLimit limit (64);
        // The limit is held by an object in this inner block, so it is lifted again before the
        // steps that follow.
        EXPECT_FALSE (writeBankFile (bank));
    }

    EXPECT_EQ (file.loadFileAsString(), original);
    // The two entries are A.prt and bank.xml. The count is made without hidden files and then with
    // them, so a leftover would be found whether it is hidden or not.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               2);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2); // no temporary file left

    // The rename fails: something that is not a file stands at "bank.xml".
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (writeBankFile (bank));
    EXPECT_EQ (file.getChildFile ("inside").loadFileAsString(), "kept");
    // Still two entries, A.prt and the directory in place of bank.xml, so the temporary file is
    // cleared away after a failed rename as well.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // No folder: nothing is created.
    CmPresetBank homeless ("Gone", show().getChildFile ("Gone").getFullPathName());
    // The writer does not create a missing folder; that is left to createBankFolder.
    EXPECT_FALSE (writeBankFile (homeless));
    EXPECT_FALSE (show().getChildFile ("Gone").exists());
}

//==============================================================================
TEST_F (BankTest, ARescanForgetsTheOldPresets)
{
    makeBank ("Songs", {"A", "B"});
    root.loadBanksAndPresets (showPath());
    // Both pointers come from the first scan, and after the rescan they must no longer be used.
    auto* a = root.getBanks()[0]->getPresets()[0];
    auto* b = root.getBanks()[0]->getPresets()[1];

    // This and the next lines fill the places that hold on to a preset or bank: the current
    // preset, the queue and the current bank. The rescan has to empty all three.
    root.applyPreset (a);
    ASSERT_EQ (root.getCurrentPreset(), a);
    root.requestPreset (b, false);
    root.requestPreset (a, false);
    root.setCurrentBank (root.getBanks()[0]);

    root.loadBanksAndPresets (showPath());

    EXPECT_TRUE (root.getQueuedPresets().empty());
    EXPECT_EQ (root.getCurrentPreset(), nullptr);
    EXPECT_EQ (root.getCurrentBank(), nullptr);
    // Each name appears once, so the new presets have replaced the old ones instead of joining
    // them.
    EXPECT_EQ (presetNames (*root.getBanks()[0]), (Names{"A", "B"}));
}

TEST_F (BankTest, RemovingAPresetDeletesItThroughItsBankAndForgetsIt)
{
    makeBank ("Songs", {"A", "B"});
    root.loadBanksAndPresets (showPath());
    auto& bank = *root.getBanks()[0];
    auto* a = bank.getPresets()[0];

    // The preset is made current and queued first, so that its removal has something to forget in
    // both places.
    root.applyPreset (a);
    root.requestPreset (a, false);
    // The pointer must not be used after this call, so the checks below go by names and counts.
    root.removePreset (a);

    EXPECT_EQ (presetNames (bank), (Names{"B"}));
    EXPECT_EQ (root.getPresets().size(), 1u);
    EXPECT_TRUE (root.getQueuedPresets().empty());
    EXPECT_EQ (root.getCurrentPreset(), nullptr);

    // The file stays: removing is not deleting the file.
    EXPECT_TRUE (show().getChildFile ("Songs/A.prt").existsAsFile());
}

//==============================================================================
/** Stands in for the DMX universe: only that it takes the show's configuration matters here. */
class UniverseStandIn : public ADspModule
{
public:
    UniverseStandIn (int typeId, double rate, ADspModule* parent) : ADspModule (typeId, "DMX Univ", rate, parent)
    {
        // The class name that ReaderLog::read checks on the module it is handed.
        setClassName ("DmxUniverse");
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
    bool publishesAllParams() const noexcept override { return true; }
    // Marks the module as one that the show configuration is meant for.
    bool takesShowConfig() const noexcept override { return true; }
};

// Stands in for the reader of the show configuration. It is installed as a plain function with no
// object behind it, so its record and its reply are static; they keep their values between calls
// and have to be set before each use.
struct ReaderLog
{
    static inline std::vector<juce::String> folders;
    static inline bool answer = false;

    static bool read (ADspModule& universe, const juce::String& showFolder)
    {
        EXPECT_EQ (universe.getClassName(), "DmxUniverse");
        folders.push_back (showFolder);
        return answer;
    }
};

TEST_F (BankTest, TheShowConfigurationGoesToTheFirstUniverseAndDecidesTheResult)
{
    constexpr int universeId = 11006;
    // The creator has to be in place before addModule asks for this id.
    DspModuleFactory::getInstance().replaceCreator (
        universeId,
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<UniverseStandIn> (a.typeId(), a.rate(), a.parent); });

    auto* universe = root.addModule (universeId, {});
    ASSERT_NE (universe, nullptr);
    RecordingObserver observer;
    universe->addObserver (&observer);
    makeBank ("Songs", {"A"});

    // No reader installed: the configuration cannot be read.
    EXPECT_FALSE (root.loadBanksAndPresets (showPath()));

    setShowConfigReader (&ReaderLog::read);
    ReaderLog::folders.clear();
    // The reader's reply becomes the result of the scan, so the same folder gives true and then
    // false.
    ReaderLog::answer = true;
    EXPECT_TRUE (root.loadBanksAndPresets (showPath()));
    ReaderLog::answer = false;
    EXPECT_FALSE (root.loadBanksAndPresets (showPath()));
    // The reader is set globally, so it is taken out again for the tests that follow.
    setShowConfigReader (nullptr);

    // Two entries for three scans, because the first ran before a reader was installed.
    EXPECT_EQ (ReaderLog::folders, (std::vector<juce::String>{showPath(), showPath()}));
    // Three codes, so the universe reports a change after each scan, even the one without a reader
    // and the one whose reader returned false.
    EXPECT_EQ (observer.codes(),
               (std::vector<int>{ChangeCode::displayChanged, ChangeCode::displayChanged, ChangeCode::displayChanged}));
    // The universe belongs to the root and outlives the local observer, so it must not keep the
    // pointer.
    universe->removeObserver (&observer);
}

TEST_F (BankTest, ThePresetControllerListsTheScannedBanks)
{
    // The controller is added before the scan, so its list has to be brought up to date by the
    // scan and cannot stem from its creation.
    auto* control = dynamic_cast<PresetControl*> (root.addModule (11001, {}));
    ASSERT_NE (control, nullptr);
    makeBank ("Alpha", {"a1"});
    makeBank ("Beta", {"b1"});

    root.loadBanksAndPresets (showPath());

    // Compares the pointers and their order, so the controller must list the root's own banks and
    // not copies with the same names.
    EXPECT_EQ (control->getBankList(), root.getBanks());
}
} // namespace
