#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/*
    Still pictures for the image layer. A file's dimensions are read from its header before anything
    is decoded, so that a picture too large to hold is refused without allocating it.
*/
namespace fx
{
/** The largest picture side, and the most pixels, a picture file may have. */
constexpr int maxPictureSide = 16384;
constexpr juce::int64 maxPicturePixels = 64 * 1000 * 1000;
constexpr juce::int64 maxPictureFileBytes = 256 * 1024 * 1024;

struct PictureHeader
{
    juce::String format; // "PNG", "JPEG" or "GIF"
    int width = 0, height = 0;
};

/** The format and dimensions from the start of a PNG, JPEG or GIF stream (for a GIF, the larger of
    its screen and its first frame); nothing for other or truncated data. Reads from the stream's
    current position. */
std::optional<PictureHeader> readPictureHeader (juce::InputStream& stream);

/** Loads a picture file after checking its header: a null image, with a log line naming the file
    and the reason, for a file that cannot be read, is no PNG, JPEG or GIF, has a side over
    maxPictureSide or more than maxPicturePixels pixels, is a file over maxPictureFileBytes, or
    does not decode. Any thread. */
juce::Image loadPictureFile (const juce::File& file);
} // namespace fx
