#include "engine/files/Files.h"

#include "platform/Folders.h"
#include "platform/Log.h"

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
    const auto status = std::filesystem::status (std::filesystem::path (path.toStdString()), error);
    return !error && std::filesystem::exists (status);
}

void normalisePath (juce::String& path)
{
    auto bytes = path.toStdString();

    for (auto& c : bytes)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    }

    path = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
