#pragma once

#include <juce_core/juce_core.h>

/*
    Where the image and video layers find their files: a path as stored in a scene is tried as it
    stands, then in the current show's folder of the media library, then in the media library itself.
*/
namespace fx
{
/** The path with every backslash turned into "/" and every "//" into "/". */
juce::String normaliseMediaPath (const juce::String& path);

/** The outcome of resolveMediaPath(). */
struct ResolvedMediaPath
{
    /** The file found; juce::File() when none was. */
    juce::File file;

    /** True when the path as given (a "../" path of an older show expanded) named it. */
    bool givenPathExisted = false;

    /** The normalised path as given, when the file was found in the media library. */
    juce::String relativePath;

    /** What a layer stores as its "path": the full path when the given path existed, else the
        path as given inside the media library (a bare name for a file of the show's folder), so
        that it resolves again when the scene is loaded. */
    juce::String storedPath() const;
};

/**
    Resolves a layer's file path: the normalised path as given (only when absolute, or when it starts
    with "../", which older shows used and which stands for the data folder + "Media/"); then the
    media folder + show name + "/" + path; then the media folder + path. The first that names an
    existing file wins; a folder or nothing gives no file. A bare name is never looked up in the
    process's working folder. The show is ShowManager's current one. Message thread (it reads the
    file system).
*/
ResolvedMediaPath resolveMediaPath (const juce::String& path);
} // namespace fx
