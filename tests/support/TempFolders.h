#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::test
{
/**
    A fresh temporary folder for one test, with every folder variable the code reads pointed
    into it, as on a new user account:

    | variable            | folder                     | exists at start |
    |---------------------|----------------------------|-----------------|
    | HOME                | <root>/home                | yes             |
    | XDG_CONFIG_HOME     | <root>/home/.config        | no              |
    | XDG_DATA_HOME       | <root>/home/.local/share   | no              |
    | XDG_DOCUMENTS_DIR   | <root>/home/Documents      | no              |
    | LUMORA_DATA_DIR     | <root>/lumora-data         | no              |
    | LUMORA_CONFIG_DIR   | <root>/lumora-config       | no              |
    | LUMORA_APP_DATA_DIR | <root>/lumora-app-data     | no              |

    Only the home folder exists, so code that forgets to create a folder fails here as it would
    on a fresh machine. A test of the defaults removes an override with unsetVariable().

    The destructor puts every variable it touched back as it was (set or unset) and deletes the
    folder with everything in it. A failure to create the folder is reported as a GoogleTest
    failure and isValid() returns false.

    Environment variables are process-wide: use it on the test's main thread while no other
    thread reads the environment.
*/
class TempFolders
{
public:
    /** Creates the folder and sets the variables. */
    TempFolders();

    /** Restores the variables and deletes the folder. */
    ~TempFolders();

    /** True when the folder was created and the variables set. */
    bool isValid() const noexcept { return valid; }

    /** The temporary folder holding all the others. */
    const juce::File& root() const noexcept { return rootFolder; }

    /** $HOME. */
    juce::File home() const { return rootFolder.getChildFile ("home"); }
    /** $LUMORA_DATA_DIR. */
    juce::File dataFolder() const { return rootFolder.getChildFile ("lumora-data"); }
    /** $LUMORA_CONFIG_DIR. */
    juce::File configFolder() const { return rootFolder.getChildFile ("lumora-config"); }
    /** $LUMORA_APP_DATA_DIR. */
    juce::File appDataFolder() const { return rootFolder.getChildFile ("lumora-app-data"); }
    /** $XDG_CONFIG_HOME. */
    juce::File xdgConfigHome() const { return home().getChildFile (".config"); }
    /** $XDG_DATA_HOME. */
    juce::File xdgDataHome() const { return home().getChildFile (".local/share"); }
    /** $XDG_DOCUMENTS_DIR. */
    juce::File documentsFolder() const { return home().getChildFile ("Documents"); }

    /** Sets an environment variable for the rest of the test; restored by the destructor. */
    void setVariable (const std::string& name, const std::string& value);

    /** Removes an environment variable for the rest of the test; restored by the destructor. */
    void unsetVariable (const std::string& name);

private:
    struct SavedVariable
    {
        std::string name;
        std::optional<std::string> value;
    };

    void remember (const std::string& name);

    juce::File rootFolder;
    std::vector<SavedVariable> saved;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE (TempFolders)
};

//==============================================================================
/**
    A GoogleTest fixture that gives each test its own TempFolders (as `folders`), set up before
    the test body runs and removed after it.

    @code
        class DataFolderTest : public lumora::test::TempFolderTest {};

        TEST_F (DataFolderTest, IsCreatedOnFirstUse)
        {
            ...
            EXPECT_TRUE (folders.dataFolder().isDirectory());
        }
    @endcode
*/
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folders.isValid()); }

    /** This test's folders. */
    TempFolders folders;
};

} // namespace lumora::test
