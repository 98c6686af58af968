/*
 * Checks that the temporary folders redirect the environment while they exist and leave no trace
 * afterwards. One test compares the variables with the folder accessors through a table, one nests
 * two instances to watch the inner one clean up, and one goes through the fixture. They all read
 * the environment with variable(), which keeps an unset variable apart from an empty one.
 */
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lumora::test
{
namespace
{
std::optional<std::string> variable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
}

struct FolderVariable
{
    const char* name;
    // A pointer to the accessor, since the path is known only once an instance exists.
    juce::File (TempFolders::*folder)() const;
};

const FolderVariable folderVariables[] = {
    {"HOME", &TempFolders::home},
    {"XDG_CONFIG_HOME", &TempFolders::xdgConfigHome},
    {"XDG_DATA_HOME", &TempFolders::xdgDataHome},
    {"XDG_DOCUMENTS_DIR", &TempFolders::documentsFolder},
    {"LUMORA_DATA_DIR", &TempFolders::dataFolder},
    {"LUMORA_CONFIG_DIR", &TempFolders::configFolder},
    {"LUMORA_APP_DATA_DIR", &TempFolders::appDataFolder},
};

TEST (TempFolders, PointsEveryFolderVariableIntoAFreshFolder)
{
    TempFolders folders;
    ASSERT_TRUE (folders.isValid());
    EXPECT_TRUE (folders.root().isDirectory());
    // The other folders are named in variables but not created, so home is the sole entry.
    EXPECT_EQ (folders.root().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only home/";
    EXPECT_TRUE (folders.home().isDirectory());

    for (const auto& [name, folder] : folderVariables)
    {
        SCOPED_TRACE (name);
        const juce::File expected = (folders.*folder)();
        EXPECT_EQ (variable (name), expected.getFullPathName().toStdString());
        EXPECT_TRUE (expected.isAChildOf (folders.root()));
    }

    // JUCE resolves "~" through HOME.
    EXPECT_EQ (juce::File ("~/x").getFullPathName(), folders.home().getChildFile ("x").getFullPathName());
}

TEST (TempFolders, RestoresVariablesAndDeletesTheFolder)
{
    TempFolders outer; // keeps the test's own environment safe whatever happens below
    outer.setVariable ("LUMORA_DATA_DIR", "/before/data");
    outer.unsetVariable ("LUMORA_CONFIG_DIR");
    const auto homeBefore = variable ("HOME");

    // Declared outside the block so the path can still be checked once the inner instance is gone.
    juce::File root;
    {
        TempFolders folders;
        ASSERT_TRUE (folders.isValid());
        root = folders.root();
        EXPECT_NE (root, outer.root());
        // create() also makes the missing parent folders, which gives the destructor a nested tree
        // to delete.
        root.getChildFile ("lumora-data/nested/file.txt").create();
        // The constructor has already changed HOME, so this second change must not replace the
        // value saved first.
        folders.unsetVariable ("HOME");
        folders.setVariable ("LUMORA_TEST_ONLY_VARIABLE", "x");
    }

    EXPECT_FALSE (root.exists());
    // The inner instance must return to what it found, the values outer had set, not to those from
    // before the test.
    EXPECT_EQ (variable ("LUMORA_DATA_DIR"), "/before/data");
    EXPECT_EQ (variable ("LUMORA_CONFIG_DIR"), std::nullopt);
    EXPECT_EQ (variable ("HOME"), homeBefore);
    EXPECT_EQ (variable ("LUMORA_TEST_ONLY_VARIABLE"), std::nullopt);
}

class TempFolderFixture : public TempFolderTest
{
};

TEST_F (TempFolderFixture, SetsTheFoldersUpBeforeTheTestBody)
{
    EXPECT_TRUE (folders.home().isDirectory());
    EXPECT_EQ (variable ("LUMORA_CONFIG_DIR"), folders.configFolder().getFullPathName().toStdString());
}

} // namespace
} // namespace lumora::test
