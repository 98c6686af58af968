/*
 * Works out Lumora's folders from environment variables, the password database and the location of
 * the loaded library. The lookups try their sources in a fixed order and take the first that
 * yields something other than juce::File(), which stands for "not found" throughout. When no
 * variable decides, the data, settings and application data folders depend on homeFolder(), and
 * the installation folder on loadedLibraryFile().
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform
{

namespace
{
const char* const resourcesFolderName = "Lumora Resources";

juce::String environmentText (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

/** A LUMORA_* override; relative paths count from the current folder. */
juce::File overrideFolder (const char* name)
{
    const auto text = environmentText (name);

    // A variable set to empty text counts as unset; joined below, it would name the current folder
    // itself.
    if (text.isEmpty())
        return {};

    // getChildFile() returns an absolute path as it stands, so only relative text is joined:
    // "data" under /home/u gives /home/u/data.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

/** HOME or an XDG variable: the XDG rules say relative paths are invalid and must be ignored. */
juce::File absoluteFolder (const char* name)
{
    const auto text = environmentText (name);

    // Unset and empty variables end here too, as empty text is not an absolute path.
    if (!juce::File::isAbsolutePath (text))
        return {};

    return juce::File (text);
}

juce::File passwordDatabaseHome()
{
    const auto bufferSize = sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf() returns -1 when the system states no limit; 16384 bytes are used then.
    std::vector<char> buffer ((size_t) (bufferSize > 0 ? bufferSize : 16384));
    passwd entry{};
    passwd* found = nullptr;

    // getpwuid_r() returns 0 with found left null when the user has no entry, so both must be
    // checked.
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || !juce::File::isAbsolutePath (found->pw_dir))
        return {};

    // pw_dir points into buffer, so the text must be copied into the String before buffer goes.
    return juce::File (juce::String (juce::CharPointer_UTF8 (found->pw_dir)));
}

juce::File documentsFolder()
{
    if (auto fromEnvironment = absoluteFolder ("XDG_DOCUMENTS_DIR"); fromEnvironment != juce::File())
        return fromEnvironment;

    // JUCE reads ~/.config/user-dirs.dirs and falls back to ~/Documents; both need a home.
    if (homeFolder() == juce::File())
        return {};

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

juce::File homeFolder()
{
    if (auto home = absoluteFolder ("HOME"); home != juce::File())
        return home;

    return passwordDatabaseHome();
}

juce::File dataFolder()
{
    if (auto folder = overrideFolder ("LUMORA_DATA_DIR"); folder != juce::File())
        return folder;

    const auto documents = documentsFolder();
    return documents != juce::File() ? documents.getChildFile ("Lumora") : juce::File();
}

juce::File configFolder()
{
    if (auto folder = overrideFolder ("LUMORA_CONFIG_DIR"); folder != juce::File())
        return folder;

    const auto home = homeFolder();
    return home != juce::File() ? home.getChildFile (".config/Lumora") : juce::File();
}

juce::File appDataFolder()
{
    if (auto folder = overrideFolder ("LUMORA_APP_DATA_DIR"); folder != juce::File())
        return folder;

    // Unlike the override, which is the folder itself, this is a base folder for many programs, so
    // "Lumora" is added.
    if (auto dataHome = absoluteFolder ("XDG_DATA_HOME"); dataHome != juce::File())
        return dataHome.getChildFile ("Lumora");

    const auto home = homeFolder();
    return home != juce::File() ? home.getChildFile (".local/share/Lumora") : juce::File();
}

juce::File installFolder()
{
    if (auto folder = overrideFolder ("LUMORA_INSTALL_DIR"); folder != juce::File())
        return folder;

    return installFolderForLibrary (loadedLibraryFile());
}

juce::File installFolderForLibrary (const juce::File& libraryFile)
{
    if (libraryFile == juce::File())
        return {};

    // /p/A.vst3/Contents/x86_64-linux/A.so gives /p/A.vst3/Contents/Resources; /home/u/.vst/A.so
    // has no such parents and gives /home/u/.vst/Lumora Resources.
    const auto archFolder = libraryFile.getParentDirectory();
    const auto contents = archFolder.getParentDirectory();

    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension ("vst3"))
        return contents.getChildFile ("Resources");

    return archFolder.getChildFile (resourcesFolderName);
}

juce::File loadedLibraryFile()
{
    Dl_info info{};

    // dladdr() finds a library by an address inside it, so the function passed must be one linked
    // into this same library.
    if (dladdr (reinterpret_cast<void*> (&loadedLibraryFile), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != 0)
    {
        // The name is the one the library was loaded by, which may be relative to the current
        // folder.
        return juce::File::getCurrentWorkingDirectory().getChildFile (
            juce::String (juce::CharPointer_UTF8 (info.dli_fname)));
    }

    // The program itself can come back without a name.
    char path[4096]{};
    // readlink() writes no terminator; the zeroed array and the byte held back supply one. The
    // terminator also ends the text below, where length counts bytes but String takes its limit in
    // characters.
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return {};

    return juce::File (juce::String (juce::CharPointer_UTF8 (path), (size_t) length));
}

} // namespace platform
