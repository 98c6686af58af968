/*
 * Turns the path a layer stores into an existing file by trying candidates in order and stopping
 * at the first hit. The result also records how the file was found, from which storedPath()
 * derives what goes back into the scene.
 */
#include "video/media/FxMediaPath.h"

#include "engine/files/Files.h"
#include "engine/presets/ShowManager.h"
#include "platform/GlobalStatics.h"

namespace fx
{
juce::String normaliseMediaPath (const juce::String& path)
{
    auto normalised = path.replaceCharacter ('\\', '/');

    // One pass is not enough: "///" becomes "//" first and "/" on the second round.
    while (normalised.contains ("//"))
        normalised = normalised.replace ("//", "/");

    return normalised;
}

juce::String ResolvedMediaPath::storedPath() const
{
    return givenPathExisted ? file.getFullPathName() : relativePath;
}

namespace
{
/** A file (not a folder) at an absolute path, else juce::File(). */
juce::File existingFileAt (const juce::String& path)
{
    // juce::File would resolve a relative path against the working folder.
    if (!juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    return file.existsAsFile() ? file : juce::File();
}
} // namespace

ResolvedMediaPath resolveMediaPath (const juce::String& path)
{
    ResolvedMediaPath result;
    const auto p = normaliseMediaPath (path);

    if (p.isEmpty())
        return result;

    auto given = p;

    if (given.startsWith ("../"))
        given = given.replace ("../", dataFolderPath() + "Media/");

    // The path as given is taken when it names anything; a folder there leaves only the media
    // folder itself to try.
    const bool givenExists = juce::File::isAbsolutePath (given) && juce::File (given).exists();
    result.givenPathExisted = givenExists;
    result.file = existingFileAt (given);

    if (result.file != juce::File())
        return result;

    const auto mediaFolder = getMediaFolder();

    if (mediaFolder.isEmpty())
        return result;

    // Set before the search, so it is filled even when nothing is found; callers must test file.
    result.relativePath = p;

    if (!givenExists)
    {
        const auto showName = ShowManager::instance().getCurrentShowName();
        result.file = existingFileAt (normaliseMediaPath (mediaFolder + showName + "/" + p));

        if (result.file != juce::File())
            return result;
    }

    // No separator is added here, so the media folder has to end in one.
    result.file = existingFileAt (normaliseMediaPath (mediaFolder + p));
    return result;
}
} // namespace fx
