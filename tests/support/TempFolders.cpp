/*
 * Builds a temporary folder tree for a test and points the process environment into it, then
 * undoes both. Changes to variables pass through remember(), which notes the value found before
 * the first change, so the destructor can put it back whatever the test did in between. A
 * constructor that fails returns early with valid still false; the destructor runs even then and
 * undoes whatever was done.
 */
#include "TempFolders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lumora::test
{
TempFolders::TempFolders()
{
    std::error_code error;
    const auto tempRoot = std::filesystem::temp_directory_path (error);

    if (error)
    {
        ADD_FAILURE() << "no temporary directory: " << error.message();
        return;
    }

    // mkdtemp() replaces the X characters in place, so this must be a writable string, and
    // afterwards it holds the real path.
    std::string pattern = (tempRoot / "lumora-test-XXXXXX").string();

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        ADD_FAILURE() << "cannot create a folder from " << pattern;
        return;
    }

    rootFolder = juce::File (pattern);

    if (!home().createDirectory())
    {
        ADD_FAILURE() << "cannot create " << home().getFullPathName();
        return;
    }

    const std::pair<const char*, juce::File> variables[] = {
        {"HOME", home()},
        {"XDG_CONFIG_HOME", xdgConfigHome()},
        {"XDG_DATA_HOME", xdgDataHome()},
        {"XDG_DOCUMENTS_DIR", documentsFolder()},
        {"LUMORA_DATA_DIR", dataFolder()},
        {"LUMORA_CONFIG_DIR", configFolder()},
        {"LUMORA_APP_DATA_DIR", appDataFolder()},
    };

    for (const auto& [name, folder] : variables)
        setVariable (name, folder.getFullPathName().toStdString());

    valid = true;
}

TempFolders::~TempFolders()
{
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    {
        // An empty value is still a value and is set again as empty; only nullopt means the
        // variable was absent.
        if (it->value.has_value())
            ::setenv (it->name.c_str(), it->value->c_str(), 1);
        else
            ::unsetenv (it->name.c_str());
    }

    // Without a created folder there is nothing to delete.
    if (rootFolder == juce::File())
        return;

    std::error_code error;
    std::filesystem::remove_all (rootFolder.getFullPathName().toStdString(), error);

    if (error)
        std::fprintf (stderr, "TempFolders: cannot delete %s: %s\n", rootFolder.getFullPathName().toRawUTF8(),
                      error.message().c_str());
}

void TempFolders::setVariable (const std::string& name, const std::string& value)
{
    remember (name);
    ::setenv (name.c_str(), value.c_str(), 1);
}

void TempFolders::unsetVariable (const std::string& name)
{
    remember (name);
    ::unsetenv (name.c_str());
}

void TempFolders::remember (const std::string& name)
{
    // Only the first change counts: a later one would save the test's own value as the original.
    for (const auto& variable : saved)
        if (variable.name == name)
            return;

    // Copied at once, because a later setenv() may invalidate the pointer.
    const char* value = std::getenv (name.c_str());
    saved.push_back ({name, value != nullptr ? std::optional<std::string> (value) : std::nullopt});
}

} // namespace lumora::test
