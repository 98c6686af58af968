/*
 * Checks how the platform's folders are derived from environment variables, the home folder and
 * the path of the loaded library. A LUMORA_ override comes first, then the XDG setting where there
 * is one, then a fixed place under the home folder. The fixture starts with overrides into a
 * temporary folder, and tests remove them to reach the later sources. Variables are set before the
 * folder is asked for, since each lookup has to see the current values.
 */
#include "platform/Folders.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

namespace
{
using lumora::test::TempFolderTest;

class FoldersTest : public TempFolderTest
{
protected:
    /** Removes every override, leaving HOME pointing at the test's home folder. */
    void useDefaults()
    {
        // The XDG variables are removed as well, because values set by the fixture or the user's
        // session would hide the home defaults.
        for (auto* name : {"LUMORA_DATA_DIR", "LUMORA_CONFIG_DIR", "LUMORA_APP_DATA_DIR", "LUMORA_INSTALL_DIR",
                           "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            folders.unsetVariable (name);
    }
};

TEST_F (FoldersTest, OverridesNameTheFoldersAndNothingIsCreated)
{
    // The fixture already overrides the other three folders; the installation folder is overridden
    // here.
    const auto install = folders.root().getChildFile ("install");
    folders.setVariable ("LUMORA_INSTALL_DIR", install.getFullPathName().toStdString());

    EXPECT_EQ (platform::dataFolder(), folders.dataFolder());
    EXPECT_EQ (platform::configFolder(), folders.configFolder());
    EXPECT_EQ (platform::appDataFolder(), folders.appDataFolder());
    EXPECT_EQ (platform::installFolder(), install);

    // Asking for a folder just names it, so a lookup must leave nothing behind on disk.
    for (auto& folder : {folders.dataFolder(), folders.configFolder(), folders.appDataFolder(), install})
        EXPECT_FALSE (folder.exists()) << folder.getFullPathName();
}

TEST_F (FoldersTest, DefaultsLieInTheHomeFolder)
{
    useDefaults();

    EXPECT_EQ (platform::homeFolder(), folders.home());
    EXPECT_EQ (platform::dataFolder(), folders.home().getChildFile ("Documents/Lumora"));
    EXPECT_EQ (platform::configFolder(), folders.home().getChildFile (".config/Lumora"));
    EXPECT_EQ (platform::appDataFolder(), folders.home().getChildFile (".local/share/Lumora"));
}

TEST_F (FoldersTest, XdgFoldersAreFollowed)
{
    useDefaults();
    const auto documents = folders.root().getChildFile ("docs");
    const auto dataHome = folders.root().getChildFile ("share");
    folders.setVariable ("XDG_DOCUMENTS_DIR", documents.getFullPathName().toStdString());
    folders.setVariable ("XDG_DATA_HOME", dataHome.getFullPathName().toStdString());

    // An XDG variable names the parent, so "Lumora" is appended. A LUMORA_ override names the
    // folder itself and is used as it stands.
    EXPECT_EQ (platform::dataFolder(), documents.getChildFile ("Lumora"));
    EXPECT_EQ (platform::appDataFolder(), dataHome.getChildFile ("Lumora"));
}

TEST_F (FoldersTest, DocumentsFolderComesFromUserDirsFile)
{
    useDefaults();
    const auto documents = folders.home().getChildFile ("Dokumente");
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (folders.home().getChildFile (".config").createDirectory());
    // The desktop entry comes first to prove that the right key is picked, and $HOME has to be
    // replaced by the test's home folder.
    ASSERT_TRUE (folders.home()
                     .getChildFile (".config/user-dirs.dirs")
                     .replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));

    EXPECT_EQ (platform::dataFolder(), documents.getChildFile ("Lumora"));
}

TEST_F (FoldersTest, EmptyAndRelativeValues)
{
    useDefaults();

    // Empty overrides count as unset; relative XDG folders are invalid and ignored.
    folders.setVariable ("LUMORA_DATA_DIR", "");
    folders.setVariable ("XDG_DOCUMENTS_DIR", "docs");
    folders.setVariable ("XDG_DATA_HOME", "share");
    // Both sources before the default drop out here: the override is empty and the XDG path is
    // relative.
    EXPECT_EQ (platform::dataFolder(), folders.home().getChildFile ("Documents/Lumora"));
    EXPECT_EQ (platform::appDataFolder(), folders.home().getChildFile (".local/share/Lumora"));

    // A relative override counts from the current folder.
    folders.setVariable ("LUMORA_CONFIG_DIR", "relative/config");
    EXPECT_EQ (platform::configFolder(), juce::File::getCurrentWorkingDirectory().getChildFile ("relative/config"));
}

TEST (InstallFolder, FollowsTheLibraryFile)
{
    struct Case
    {
        const char* library;
        const char* expected;
    };

    // A library inside a .vst3 bundle uses the bundle's Contents/Resources. Any other library uses
    // a "Lumora Resources" folder beside it, and the "(inst)" in a file name does not carry over
    // into that folder's name.
    const Case cases[] = {
        {"/home/u/.vst3/Lumora.vst3/Contents/x86_64-linux/Lumora.so", "/home/u/.vst3/Lumora.vst3/Contents/Resources"},
        {"/home/u/.vst3/Lumora (inst).vst3/Contents/x86_64-linux/Lumora (inst).so",
         "/home/u/.vst3/Lumora (inst).vst3/Contents/Resources"},
        {"/home/u/.vst/Lumora.so", "/home/u/.vst/Lumora Resources"},
        {"/home/u/.vst/Lumora (inst).so", "/home/u/.vst/Lumora Resources"},
        // Only a real bundle counts: a "Contents" folder elsewhere is an ordinary folder.
        {"/opt/x/Contents/x86_64-linux/Lumora.so", "/opt/x/Contents/x86_64-linux/Lumora Resources"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (platform::installFolderForLibrary (juce::File (c.library)).getFullPathName(), c.expected)
            << c.library;

    // Without a library path there is nothing to derive from, so the result is an empty File and
    // not some folder relative to the current one.
    EXPECT_EQ (platform::installFolderForLibrary (juce::File()), juce::File());
}

TEST_F (FoldersTest, InstallFolderWithoutOverrideIsBesideThisProgram)
{
    // With the override in place the library's location would not be consulted at all.
    folders.unsetVariable ("LUMORA_INSTALL_DIR");

    // The engine is linked into the test program, so the program is the "library" found.
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (platform::loadedLibraryFile(), program);
    EXPECT_EQ (platform::installFolder(), program.getSiblingFile ("Lumora Resources"));
}

} // namespace
