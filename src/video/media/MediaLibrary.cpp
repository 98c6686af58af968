#include "video/media/MediaLibrary.h"

#include "engine/files/Files.h"
#include "platform/GlobalStatics.h"
#include "video/media/FxMediaPath.h"

namespace fx
{
juce::String showMediaFolderPath (const juce::String& showName)
{
    const auto mediaFolder = getMediaFolder();

    if (mediaFolder.isEmpty())
        return {};

    return normaliseMediaPath (mediaFolder + "/" + showName).trimCharactersAtEnd ("/");
}

juce::String showPresetFolderPath (const juce::String& showName)
{
    if (showName == "Default Show")
        return dataFolderPath() + "Presets/";

    return dataFolderPath() + "Shows/" + showName + "/";
}

juce::StringArray& usedMediaPaths()
{
    static juce::StringArray paths;
    return paths;
}
} // namespace fx
