#pragma once

#include "video/media/MediaLibrary.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/*
    The files of a show's media folder as the media window shows them: which are pictures, which
    are videos, which are thumbnails, and the 256 x 256 thumbnails themselves. A thumbnail lies next
    to its file, named after the file's whole name plus ".thumb" (a picture) or ".vthumb" (a video),
    and holds a PNG. Nothing here shows a window.
*/
namespace fx
{
/** The side of every thumbnail, in pixels. */
constexpr int thumbnailSize = 256;

/** A video's thumbnail is its first frame at or after this time (or its last, when shorter). */
constexpr double videoThumbnailTimeMs = 3000.0;

/** The most decoding steps spent on one video's thumbnail, whatever its timestamps say. */
constexpr int maxVideoThumbnailFrames = 300;

/** The extensions of the two thumbnail kinds. */
constexpr const char* imageThumbnailExtension = ".thumb";
constexpr const char* videoThumbnailExtension = ".vthumb";

/** The two kinds of media file, as the tiles number them. */
enum class MediaKind
{
    image = 0,
    video = 1
};

/** True when the file name (not a path) ends with ".thumb" or ".vthumb", compared exactly. */
bool isThumbnailFileName (const juce::String& fileName);

/** True when the file name's extension is .jpg, .jpeg, .png or .bmp, ignoring case. */
bool isImageFileName (const juce::String& fileName);

/** The media file's path + ".thumb" or + ".vthumb". */
juce::String thumbnailPathFor (const juce::String& mediaPath, MediaKind kind);

//==============================================================================
/** A show's media folder as listed: its media files and how many of them lack a thumbnail. */
struct MediaFolderListing
{
    /** Every file directly in the folder that is not a thumbnail, in listing order. */
    juce::Array<juce::File> mediaFiles;

    /** The thumbnail files found there. */
    int numThumbnails = 0;

    /** The media files that have neither a ".thumb" nor a ".vthumb": those a rebuild may have to
        make a thumbnail for. */
    int numMissingThumbnails = 0;
};

/** Lists the files directly in the folder (not its sub-folders). A folder that does not exist, or
    a path that is not absolute, gives an empty listing. Any thread. */
MediaFolderListing listMediaFolder (const juce::String& folder);

/** One tile's worth of a media file, in plain values (made on any thread, shown on the message
    thread). */
struct MediaRecord
{
    juce::String fileName;
    juce::String sizeText;
    MediaKind kind = MediaKind::image;

    /** The 256 x 256 picture; null when none could be loaded or made. */
    juce::Image thumbnail;

    /** True when a thumbnail file was found, or a thumbnail made. */
    bool hasThumbnail = false;
};

/**
    What a media file shows as a tile, or nothing when it is none of the kinds shown. With pictures
    shown, a file with a ".thumb" is a picture; else, with videos shown, one with a ".vthumb" is a
    video; else the file is tried as a picture (pictures shown), then, unless its name is a
    picture's, as a video (videos shown). A missing thumbnail is made and written next to the file
    (writeThumbnails). Any thread: it only reads and writes files.
*/
std::optional<MediaRecord> readMediaFile (const juce::File& file, bool showImages, bool showVideos,
                                          bool writeThumbnails = true);

/**
    readMediaFile() for each file in order, keeping those that give a tile. Progress, when given,
    is set to i / n before file i is read; a stop request ends the reading early. Any thread.
*/
std::vector<MediaRecord> readMediaFiles (const juce::Array<juce::File>& files, bool showImages, bool showVideos,
                                         MediaJobProgress* progress = nullptr);

//==============================================================================
/** Whether the file holds a PNG, JPEG or GIF picture whose header names a size the picture layer
    would load; nothing is decoded and nothing is logged. Any thread. */
bool hasLoadablePictureHeader (const juce::File& file);

/** Loads a picture file as the picture layer does (its header checked before it is decoded); a
    null image for anything else. Quiet for a file that is not a picture at all. Any thread. */
juce::Image loadMediaPicture (const juce::File& file);

/** True when the video decoder opens the file (it is closed again). Any thread. */
bool opensAsVideo (const juce::File& file);

/** The picture scaled to 256 x 256 (its shape not kept), with medium resampling quality. */
juce::Image makeImageThumbnail (const juce::Image& picture);

/**
    A video's thumbnail at 256 x 256: frames are decoded from the start until one at or after
    3000 ms (or the end of the stream, or maxVideoThumbnailFrames steps); the last frame decoded is
    the thumbnail. Null when the file does not open or no frame decodes. Any thread.
*/
juce::Image makeVideoThumbnail (const juce::File& file);

/** Writes the picture as a PNG file (replacing one there); false when the file cannot be written
    or the image is null. Any thread. */
bool saveThumbnail (const juce::Image& thumbnail, const juce::File& file);
} // namespace fx
