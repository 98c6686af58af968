/*
 * Supplies folder texts and path helpers to the engine. The installation folder is a string behind
 * a mutex, set and read as a whole; the data folder is looked up on each call and created when
 * missing. The other functions keep no state: they test a path, turn one into a lookup key, or
 * list and sort subfolders.
 */
#include "engine/files/Files.h"

#include "platform/Folders.h"
#include "platform/Log.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>

namespace
{
struct BaseFolder
{
    std::mutex lock;
    juce::String path;
};

BaseFolder& baseFolder()
{
    static BaseFolder folder;
    return folder;
}
} // namespace

juce::String dataFolderPath()
{
    const auto folder = platform::dataFolder();

    if (folder == juce::File())
    {
        platform::log ("dataFolderPath: there is no data folder (no LUMORA_DATA_DIR and no home folder)");
        return {};
    }

    if (!folder.isDirectory())
    {
        const auto result = folder.createDirectory();

        if (result.failed() || !folder.isDirectory())
            platform::log ("dataFolderPath: cannot create " + folder.getFullPathName() + ": " +
                           result.getErrorMessage());
    }

    auto path = folder.getFullPathName();
    // Callers can append a file name directly: "/data" becomes "/data/", while a path already
    // ending in "/" stays as it is.
    return path.endsWithChar ('/') ? path : path + "/";
}

juce::String baseFolderPath()
{
    auto& folder = baseFolder();
    const std::lock_guard<std::mutex> guard (folder.lock);
    return folder.path;
}

void setBaseFolderPath (const juce::String& path)
{
    auto& folder = baseFolder();
    const std::lock_guard<std::mutex> guard (folder.lock);
    folder.path = path;
}

bool fileExists (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    std::error_code error;
    // The overload with an error code reports failures there instead of throwing. It follows
    // symbolic links, so a link whose target is missing gives false.
    const auto status = std::filesystem::status (std::filesystem::path (path.toStdString()), error);
    return !error && std::filesystem::exists (status);
}

void normalisePath (juce::String& path)
{
    auto bytes = path.toStdString();

    for (auto& c : bytes)
    {
        // Bytes of a multi-byte UTF-8 character have their high bit set, so neither test matches
        // them. "Shows\A.XML" becomes "shows/a.xml".
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    }

    path = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

namespace
{
/** Orders two names by their code points upper-cased one by one; 0 when they are equal so. */
int compareUpperCased (const juce::String& a, const juce::String& b) noexcept
{
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();

    // The terminating zero takes part in the comparison: "ab" against "abc" ends up comparing 0
    // with "C", so the shorter name comes first and neither pointer runs past its end.
    for (;;)
    {
        const auto c = juce::CharacterFunctions::toUpperCase (p.getAndAdvance());
        const auto d = juce::CharacterFunctions::toUpperCase (q.getAndAdvance());

        if (c != d)
            return c < d ? -1 : 1;

        if (c == 0)
            return 0;
    }
}
} // namespace

juce::StringArray listSubfolderNames (const juce::String& folderPath, const juce::String& filter)
{
    juce::StringArray names;

    if (folderPath.isEmpty() || !juce::File::isAbsolutePath (folderPath))
        return names;

    const juce::File folder (folderPath);

    if (!folder.isDirectory())
        return names;

    for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        const auto name = entry.getFileName();

        if (entry.isDirectory() && !entry.isHidden() && name.contains (filter))
            names.add (name);
    }

    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b)
               {
                   const int order = compareUpperCased (a, b);
                   // Names such as "Pop" and "pop" tie in the first comparison; the plain one then
                   // separates them, so the result does not depend on the order of the folder
                   // scan.
                   return order != 0 ? order < 0 : a.compare (b) < 0;
               });

    return names;
}
