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
    folders.unsetVariable ("LUMORA_DATA_DIR");
    folders.unsetVariable ("XDG_DOCUMENTS_DIR");

    EXPECT_EQ (dataFolderPath(), folders.home().getFullPathName() + "/Documents/Lumora/");
    EXPECT_TRUE (folders.home().getChildFile ("Documents/Lumora").isDirectory());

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
    EXPECT_EQ (dataFolderPath(), blocker.getFullPathName() + "/Lumora/");
    EXPECT_TRUE (log.contains ("cannot create"));
    EXPECT_EQ (blocker.loadFileAsString(), "file");
}

TEST_F (DataFolderTest, FileExistsForFilesAndFolders)
{
    const auto file = folders.root().getChildFile ("a.prt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto link = folders.root().getChildFile ("dangling");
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
