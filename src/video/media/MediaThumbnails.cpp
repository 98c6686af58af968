#include "video/media/MediaThumbnails.h"

#include "platform/Log.h"
#include "video/media/FxImageFile.h"
#include "video/media/VpxDecoder.h"

#include <set>

namespace fx
{
namespace media_thumbnails_detail
{
/** The extension of a file name, from its last "." on; empty when it has none. */
juce::String extensionOf (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot >= 0 ? fileName.substring (dot) : juce::String();
}

/** What decoding a video's first seconds gave. */
struct VideoThumbnail
{
    bool opened = false;
    juce::Image frame;
};

VideoThumbnail decodeVideoThumbnail (const juce::File& file)
{
    VideoThumbnail result;
    VpxDecoder decoder;

    if (!decoder.open (file.getFullPathName()))
        return result;

    result.opened = true;
    double timestampMs = 0.0;
    bool endOfStream = false;

    // Each step reads at most one frame; the step count bounds a stream whose timestamps never
    // reach the thumbnail's time (all zero, or going backwards).
    for (int step = 0; step < maxVideoThumbnailFrames && timestampMs < videoThumbnailTimeMs; ++step)
    {
        auto frame =
            decoder.decodeNextFrame (thumbnailSize, thumbnailSize, false, 0xFFFFFFFFu, &timestampMs, &endOfStream);

        if (endOfStream)
            break;

        if (frame.isValid())
            result.frame = frame;
    }

    decoder.close();
    return result;
}
} // namespace media_thumbnails_detail

bool isThumbnailFileName (const juce::String& fileName)
{
    return fileName.endsWith (imageThumbnailExtension) || fileName.endsWith (videoThumbnailExtension);
}

bool isImageFileName (const juce::String& fileName)
{
    const auto extension = media_thumbnails_detail::extensionOf (fileName);

    for (const auto* imageExtension : {".jpg", ".jpeg", ".png", ".bmp"})
        if (extension.equalsIgnoreCase (imageExtension))
            return true;

    return false;
}

juce::String thumbnailPathFor (const juce::String& mediaPath, MediaKind kind)
{
    return mediaPath + (kind == MediaKind::image ? imageThumbnailExtension : videoThumbnailExtension);
}

//==============================================================================
MediaFolderListing listMediaFolder (const juce::String& folder)
{
    MediaFolderListing listing;

    // A relative text would be taken from the process's working folder: never look there.
    if (!juce::File::isAbsolutePath (folder))
        return listing;

    const juce::File root (folder);

    if (!root.isDirectory())
        return listing;

    // The thumbnails are looked up in this one listing rather than asked of the file system per file.
    std::set<juce::String> thumbnails;

    for (const auto& file : root.findChildFiles (juce::File::findFiles, false, "*"))
    {
        if (isThumbnailFileName (file.getFileName()))
        {
            thumbnails.insert (file.getFileName());
            continue;
        }

        listing.mediaFiles.add (file);
    }

    listing.numThumbnails = (int) thumbnails.size();

    for (const auto& file : listing.mediaFiles)
    {
        const auto name = file.getFileName();

        if (thumbnails.count (thumbnailPathFor (name, MediaKind::image)) == 0 &&
            thumbnails.count (thumbnailPathFor (name, MediaKind::video)) == 0)
            ++listing.numMissingThumbnails;
    }

    return listing;
}

std::optional<MediaRecord> readMediaFile (const juce::File& file, bool showImages, bool showVideos,
                                          bool writeThumbnails)
{
    const auto fileName = file.getFileName();

    if (isThumbnailFileName (fileName) || !file.existsAsFile())
        return std::nullopt;

    MediaRecord record;
    record.fileName = fileName;
    record.sizeText = juce::File::descriptionOfSizeInBytes (file.getSize());

    const auto path = file.getFullPathName();
    const juce::File imageThumbnail (thumbnailPathFor (path, MediaKind::image));
    const juce::File videoThumbnail (thumbnailPathFor (path, MediaKind::video));

    // A thumbnail that exists stands for its file: the file itself is not read. One that does not
    // decode leaves the tile without a picture.
    if (showImages && imageThumbnail.existsAsFile())
    {
        record.kind = MediaKind::image;
        record.thumbnail = loadMediaPicture (imageThumbnail);
        record.hasThumbnail = true;
        return record;
    }

    if (showVideos && videoThumbnail.existsAsFile())
    {
        record.kind = MediaKind::video;
        record.thumbnail = loadMediaPicture (videoThumbnail);
        record.hasThumbnail = true;
        return record;
    }

    if (showImages)
    {
        const auto picture = loadMediaPicture (file);

        if (picture.isValid())
        {
            record.kind = MediaKind::image;
            record.thumbnail = makeImageThumbnail (picture);
            record.hasThumbnail = true;

            if (writeThumbnails)
                saveThumbnail (record.thumbnail, imageThumbnail);

            return record;
        }
    }

    if (showVideos && !isImageFileName (fileName))
    {
        const auto video = media_thumbnails_detail::decodeVideoThumbnail (file);

        if (video.opened)
        {
            record.kind = MediaKind::video;
            record.thumbnail = video.frame;
            record.hasThumbnail = video.frame.isValid();

            // Only a frame that was decoded becomes a thumbnail: a file whose frames all fail is
            // tried again at the next rebuild.
            if (writeThumbnails && record.hasThumbnail)
                saveThumbnail (record.thumbnail, videoThumbnail);

            return record;
        }
    }

    return std::nullopt;
}

std::vector<MediaRecord> readMediaFiles (const juce::Array<juce::File>& files, bool showImages, bool showVideos,
                                         MediaJobProgress* progress)
{
    std::vector<MediaRecord> records;
    const auto n = files.size();

    for (int i = 0; i < n; ++i)
    {
        if (progress != nullptr)
        {
            if (progress->shouldStop())
                return records;

            progress->setProgress ((double) i / (double) n);
        }

        if (auto record = readMediaFile (files.getReference (i), showImages, showVideos))
            records.push_back (std::move (*record));
    }

    if (progress != nullptr)
        progress->setProgress (1.0);

    return records;
}

//==============================================================================
bool hasLoadablePictureHeader (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (!stream.openedOk() || stream.getTotalLength() > maxPictureFileBytes)
        return false;

    const auto header = readPictureHeader (stream);
    return header.has_value() && header->width > 0 && header->height > 0 && header->width <= maxPictureSide &&
           header->height <= maxPictureSide && (juce::int64) header->width * header->height <= maxPicturePixels;
}

juce::Image loadMediaPicture (const juce::File& file)
{
    // Only what starts like a picture goes on to the picture loader, which logs what it refuses:
    // a video or a text file in the library is simply not a picture.
    {
        juce::FileInputStream stream (file);

        if (!stream.openedOk() || !readPictureHeader (stream).has_value())
            return {};
    }

    return loadPictureFile (file);
}

bool opensAsVideo (const juce::File& file)
{
    VpxDecoder decoder;
    const bool opened = decoder.open (file.getFullPathName());
    decoder.close();
    return opened;
}

juce::Image makeImageThumbnail (const juce::Image& picture)
{
    if (!picture.isValid())
        return {};

    return picture.rescaled (thumbnailSize, thumbnailSize, juce::Graphics::mediumResamplingQuality);
}

juce::Image makeVideoThumbnail (const juce::File& file)
{
    return media_thumbnails_detail::decodeVideoThumbnail (file).frame;
}

bool saveThumbnail (const juce::Image& thumbnail, const juce::File& file)
{
    if (!thumbnail.isValid())
        return false;

    // Written beside the target and moved over it, so that a window reading the thumbnail (or a
    // second window making the same one) never meets half a file. The temporary's name ends like
    // a thumbnail's, so a listing never takes it for a media file.
    juce::TemporaryFile temporary (file);
    bool written = false;

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (stream.openedOk())
        {
            juce::PNGImageFormat png;
            written = png.writeImageToStream (thumbnail, stream);
            stream.flush();
            written = written && !stream.getStatus().failed();
        }
    }

    if (!written || !temporary.overwriteTargetFileWithTemporary())
    {
        platform::log ("Thumbnail " + file.getFullPathName() + " could not be written");
        return false;
    }

    return true;
}
} // namespace fx
