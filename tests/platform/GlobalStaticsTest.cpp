/*
 * Checks values shared by the whole process: the note length table, the product name and the media
 * folder. The media folder is taken from the settings by initMediaFolder, which stores a default
 * if there is none, so each test calls it before reading the folder. The settings fixture supplies
 * temporary folders, which keeps these tests away from the user's own settings.
 */
#include "platform/GlobalStatics.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using lumora::test::SettingsTest;

TEST (NoteLengths, TwentyOneLengthsInSixteenths)
{
    // One bar is 16 sixteenths, so 3/8 bar is 6 and 128 bars are 2048.
    const std::pair<const char*, float> expected[] = {
        {"1/16 bar", 1},   {"1/8 bar", 2},    {"3/16 bar", 3},    {"1/4 bar", 4},   {"3/8 bar", 6},   {"1/2 bar", 8},
        {"3/4 bar", 12},   {"1 bar", 16},     {"2 bars", 32},     {"3 bars", 48},   {"4 bars", 64},   {"6 bars", 96},
        {"8 bars", 128},   {"12 bars", 192},  {"16 bars", 256},   {"24 bars", 384}, {"32 bars", 512}, {"48 bars", 768},
        {"64 bars", 1024}, {"96 bars", 1536}, {"128 bars", 2048},
    };

    // Checked first, and fatally, because the loop uses the same count to index the expected
    // table.
    ASSERT_EQ (std::size (expected), (size_t) numNoteLengths);

    for (int i = 0; i < numNoteLengths; ++i)
    {
        EXPECT_STREQ (noteLengthNames[(size_t) i], expected[i].first) << i;
        EXPECT_EQ (noteLengthValues[(size_t) i], expected[i].second) << i;
    }
}

TEST (ProductName, StartsUndefined)
{
    EXPECT_EQ (getProductName(), "PRODUCT_NAME_UNDEFINED");

    setProductName ("Lumora");
    EXPECT_EQ (getProductName(), "Lumora");
    // The name outlives this test, so the starting value is put back for whatever runs next.
    setProductName ("PRODUCT_NAME_UNDEFINED");
}

using MediaFolderTest = SettingsTest;

TEST_F (MediaFolderTest, DefaultIsWrittenToTheSettings)
{
    initMediaFolder();

    const auto expected = folders.appDataFolder().getChildFile ("Media Library").getFullPathName();
    // The folder in memory ends with a slash so that file names can be appended directly; the
    // stored setting has none.
    EXPECT_EQ (getMediaFolder(), expected + "/");
    EXPECT_EQ (getSettingText (Setting::mediaFolder), expected);

    // The settings are released before the file is read, so the default must have reached the disk
    // by then.
    releaseSettings();
    EXPECT_EQ (valueOnDisk ("mediaFolder"), expected);
}

TEST_F (MediaFolderTest, DefaultFollowsXdgDataHome)
{
    folders.unsetVariable ("LUMORA_APP_DATA_DIR");
    initMediaFolder();

    EXPECT_EQ (getMediaFolder(), folders.xdgDataHome().getFullPathName() + "/Lumora/Media Library/");
}

TEST_F (MediaFolderTest, StoredFolderGetsASlashOnlyInMemory)
{
    // The second path already ends with a slash and must not get another one.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/show media", "/srv/show media/"},
        {"/srv/show media/", "/srv/show media/"},
    };

    for (const auto& [stored, used] : cases)
    {
        setSetting (Setting::mediaFolder, juce::String (stored));
        // Called again for each case, since this is the step that takes the newly stored path into
        // memory.
        initMediaFolder();

        EXPECT_EQ (getMediaFolder(), used);
        EXPECT_EQ (getSettingText (Setting::mediaFolder), stored);
    }
}

TEST_F (MediaFolderTest, ProgramFilesFolderIsTheInstallationFolder)
{
    const auto install = folders.root().getChildFile ("install");
    folders.setVariable ("LUMORA_INSTALL_DIR", install.getFullPathName().toStdString());

    // Unlike the media folder, this path carries no trailing slash.
    EXPECT_EQ (getProgramFilesFolder(), install.getFullPathName());
}

} // namespace
