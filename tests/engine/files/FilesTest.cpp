/*
 * Checks the path helpers against a real temporary directory tree: where the data folder lands,
 * what counts as existing, how a path becomes a comparison key and which subfolders a listing
 * returns. The data folder tests steer the result through environment variables set by the
 * fixture, then compare the returned text with what is on disk. The base folder text is kept
 * between calls, so its test has to put the former value back.
 */
#include "engine/files/Files.h"

#include "platform/Log.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using lumora::test::TempFolderTest;

using DataFolderTest = TempFolderTest;

TEST_F (DataFolderTest, IsCreatedWithItsParentsOnFirstUse)
{
    // The test makes none of these three levels itself, so creating only the last one would fail.
    // The space in a name shows that the variable's text is taken whole.
    const auto folder = folders.root().getChildFile ("shared/Fenwold stuff/Lumora");
    folders.setVariable ("LUMORA_DATA_DIR", folder.getFullPathName().toStdString());

    const auto path = dataFolderPath();
    EXPECT_EQ (path, folder.getFullPathName() + "/");
    EXPECT_TRUE (folder.isDirectory());

    // A later call finds the folder and leaves its contents alone.
    ASSERT_TRUE (folder.getChildFile ("DmxConfig.xml").replaceWithText ("<x/>"));
    EXPECT_EQ (dataFolderPath(), path);
    EXPECT_EQ (folder.getChildFile ("DmxConfig.xml").loadFileAsString(), "<x/>");
}

TEST_F (DataFolderTest, DefaultsToTheDocumentsFolder)
{
    // Both variables have to be gone, because either one takes precedence over the home folder and
    // the machine running the test may have them set.
    folders.unsetVariable ("LUMORA_DATA_DIR");
    folders.unsetVariable ("XDG_DOCUMENTS_DIR");

    EXPECT_EQ (dataFolderPath(), folders.home().getFullPathName() + "/Documents/Lumora/");
    EXPECT_TRUE (folders.home().getChildFile ("Documents/Lumora").isDirectory());

    // The variable names the documents folder itself, so it replaces the whole "Documents" part
    // under home and only "/Lumora/" is appended.
    folders.setVariable ("XDG_DOCUMENTS_DIR", folders.documentsFolder().getFullPathName().toStdString());
    EXPECT_EQ (dataFolderPath(), folders.documentsFolder().getFullPathName() + "/Lumora/");
}

TEST_F (DataFolderTest, AFolderThatCannotBeMadeIsLoggedAndItsPathKept)
{
    // A file stands where a parent folder should be.
    const auto blocker = folders.root().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("file"));
    folders.setVariable ("LUMORA_DATA_DIR", blocker.getChildFile ("Lumora").getFullPathName().toStdString());

    platform::ScopedLogCapture log;
    // The path comes back even though the folder does not exist, so a caller cannot read success
    // from the return value; the log is the only sign here.
    EXPECT_EQ (dataFolderPath(), blocker.getFullPathName() + "/Lumora/");
    EXPECT_TRUE (log.contains ("cannot create"));
    EXPECT_EQ (blocker.loadFileAsString(), "file");
}

TEST_F (DataFolderTest, FileExistsForFilesAndFolders)
{
    const auto file = folders.root().getChildFile ("a.prt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto link = folders.root().getChildFile ("dangling");
    // symlink() does not need its target to exist, so this succeeds and leaves a link to nowhere.
    // fileExists looks through the link and therefore answers false for it.
    ASSERT_EQ (::symlink ("/nonexistent/target", link.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (fileExists (file.getFullPathName()));
    EXPECT_TRUE (fileExists (folders.root().getFullPathName()));
    EXPECT_TRUE (fileExists (folders.root().getFullPathName() + "/"));
    EXPECT_FALSE (fileExists (folders.root().getChildFile ("missing").getFullPathName()));
    EXPECT_FALSE (fileExists (link.getFullPathName()));
    EXPECT_FALSE (fileExists (""));
}

TEST (NormalisePath, MakesComparisonKeys)
{
    // Only A to Z are lowered: the capital umlauts stay capital in the expected key. The literals
    // are split after \x9c because the "be" that follows would be read as further hex digits of
    // the escape.
    const std::pair<juce::String, juce::String> cases[] = {
        {"C:\\Data\\Kit\\Snare.WAV", "c:/data/kit/snare.wav"},
        {"/home/Show/Presets/Bank 1/A.prt", "/home/show/presets/bank 1/a.prt"},
        {juce::String::fromUTF8 ("Kits\\\xc3\x84RGER\\\xc3\x9c"
                                 "ber.WAV"),
         juce::String::fromUTF8 ("kits/\xc3\x84rger/\xc3\x9c"
                                 "ber.wav")},
        {"", ""},
    };

    for (auto [path, expected] : cases)
    {
        // The argument is changed in place, which is why the loop binds a copy of each pair
        // instead of a reference to the const array.
        normalisePath (path);
        EXPECT_EQ (path, expected);
    }

    // Longer than any fixed buffer: every character is still handled.
    auto longPath = juce::String::repeatedString ("Dir\\", 2000) + "END.WAV";
    normalisePath (longPath);
    EXPECT_EQ (longPath, juce::String::repeatedString ("dir/", 2000) + "end.wav");
}

TEST (BaseFolderPath, KeepsTheInstallationFolderText)
{
    const auto before = baseFolderPath();
    setBaseFolderPath ("/home/u/.vst3/Lumora.vst3/Contents/Resources");
    EXPECT_EQ (baseFolderPath(), "/home/u/.vst3/Lumora.vst3/Contents/Resources");
    setBaseFolderPath (before);
}

} // namespace

namespace
{
using SubfolderListTest = lumora::test::TempFolderTest;

TEST_F (SubfolderListTest, KeepsVisibleFoldersWhoseNamesHoldTheFilter)
{
    const auto folder = folders.root().getChildFile ("Shows");

    // The first round also creates "Shows" itself. ".Old" holds the filter "Old" used below, yet
    // the leading dot keeps it out of the result.
    for (auto* name : {"Zed", "alpha", "Beta", ".Old", "Live Set", "live set 2", "Dead Set"})
        ASSERT_TRUE (folder.getChildFile (name).createDirectory());

    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("a file"));
    // This name holds the filter "Set", so only the check for a folder can keep it off the list.
    ASSERT_TRUE (folder.getChildFile ("Set.txt").replaceWithText ("a file"));

    const auto path = folder.getFullPathName();

    struct Case
    {
        const char* filter;
        juce::StringArray expected;
    };

    // The order ignores case: "alpha" comes before "Beta", and "Live Set" before "live set 2"
    // because it is the shorter of two otherwise equal names.
    const Case cases[] = {
        {"", {"alpha", "Beta", "Dead Set", "Live Set", "live set 2", "Zed"}},
        {"Set", {"Dead Set", "Live Set"}}, // case-sensitive: "live set 2" is not listed
        {"set", {"live set 2"}},
        {"Old", {}},
        {"zz", {}},
    };

    for (auto& c : cases)
        EXPECT_EQ (listSubfolderNames (path, c.filter), c.expected) << "filter \"" << c.filter << "\"";

    // A missing folder, a file, a relative or an empty path give nothing.
    EXPECT_TRUE (listSubfolderNames (path + "/Missing", {}).isEmpty());
    EXPECT_TRUE (listSubfolderNames (folder.getChildFile ("notes.txt").getFullPathName(), {}).isEmpty());
    EXPECT_TRUE (listSubfolderNames ("Shows", {}).isEmpty());
    EXPECT_TRUE (listSubfolderNames ({}, {}).isEmpty());
}

TEST_F (SubfolderListTest, SortsNonAsciiNamesByTheirUpperCase)
{
    const auto folder = folders.root().getChildFile ("Shows");

    // The names are UTF-8 bytes, so they need CharPointer_UTF8 when they are turned into a path.
    // "cole" stands in its own literal because its "c" would extend the hex escape before it.
    for (auto* name : {"\xc3\xa9t\xc3\xa9",
                       "\xc3\x89"
                       "cole",
                       "Eve", "zulu"}) // été, École, Eve, zulu
        ASSERT_TRUE (folder.getChildFile (juce::CharPointer_UTF8 (name)).createDirectory());

    // E (U+0045) < Z (U+005A) < É (U+00C9), and "École" < "ÉTÉ" at their second letter.
    juce::StringArray expected;
    for (auto* name : {"Eve", "zulu",
                       "\xc3\x89"
                       "cole",
                       "\xc3\xa9t\xc3\xa9"})
        expected.add (juce::String::fromUTF8 (name));

    const auto names = listSubfolderNames (folder.getFullPathName(), {});
    EXPECT_EQ (names, expected) << names.joinIntoString ("|");
}
} // namespace
