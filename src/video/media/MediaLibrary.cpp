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

//==============================================================================
bool isPresetFileName (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 && fileName.substring (dot) == ".prt";
}

juce::Array<juce::File> listPresetFiles (const juce::String& folder)
{
    juce::Array<juce::File> presets;

    // A relative text would be taken from the process's working folder: never look there.
    if (!folder.startsWithChar ('/'))
        return presets;

    const juce::File root (folder);

    if (!root.isDirectory())
        return presets;

    // A link back up the tree would make the walk endless: such links are not followed.
    for (const auto& file :
         root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
        if (isPresetFileName (file.getFileName()))
            presets.add (file);

    presets.sort();
    return presets;
}

namespace media_library_detail
{
/** Appends the non-empty "path" values of the scene's children of that tag, each once. */
void addPaths (const juce::XmlElement& scene, const char* tag, juce::StringArray& paths)
{
    for (auto* layer : scene.getChildWithTagNameIterator (tag))
    {
        const auto path = layer->getStringAttribute ("path");

        if (path.isNotEmpty() && !paths.contains (path))
            paths.add (path);
    }
}
} // namespace media_library_detail

juce::StringArray collectPresetMediaPaths (const juce::Array<juce::File>& presetFiles, MediaJobProgress* progress)
{
    juce::StringArray paths;
    const auto n = presetFiles.size();

    for (int i = 0; i < n; ++i)
    {
        if (progress != nullptr)
        {
            if (progress->shouldStop())
                break;

            progress->setProgress ((double) i / (double) n);
        }

        const auto& file = presetFiles.getReference (i);

        if (!file.existsAsFile())
            continue;

        // Wrapped in an element of its own, so that whatever precedes the preset's root element
        // (its XML declaration) parses as part of the content.
        const auto document = juce::XmlDocument::parse ("<ROOT>" + file.loadFileAsString() + "</ROOT>");

        if (document == nullptr)
            continue;

        auto* preset = document->getChildByName ("FenwoldPreset");
        auto* universe = preset != nullptr ? preset->getChildByName ("DmxUniverse") : nullptr;
        auto* scene = universe != nullptr ? universe->getChildByName ("SpaceFx") : nullptr;

        if (scene == nullptr)
            continue;

        media_library_detail::addPaths (*scene, "FxVPX", paths);
        media_library_detail::addPaths (*scene, "FxImage", paths);
    }

    if (progress != nullptr && !progress->shouldStop())
        progress->setProgress (1.0);

    return paths;
}
} // namespace fx
