/*
 * Turns a picture file into a juce::Image in two passes over one stream. readPictureHeader()
 * chooses a parser from the signature bytes, and loadPictureFile() holds the dimensions it returns
 * against the limits, rewinds the stream and decodes. PNG data goes straight to libpng, JPEG and
 * GIF data to JUCE's own formats. Parsers report failure as an empty optional, and
 * loadPictureFile() turns that into a log line and a null image.
 */
#include "video/media/FxImageFile.h"

#include "platform/Log.h"

#include <png.h>

namespace fx
{
namespace
{
namespace picture_header
{
// A short read counts as failure, so callers do not go on to use bytes that were never filled.
bool readBytes (juce::InputStream& stream, void* into, int count)
{
    return stream.read (into, count) == count;
}

// Byte order of JPEG: 0x02 0x58 gives 600. GIF stores the same number as 0x58 0x02, which
// littleEndian16() reads.
int bigEndian16 (const juce::uint8* b) noexcept
{
    return (b[0] << 8) | b[1];
}

int littleEndian16 (const juce::uint8* b) noexcept
{
    return b[0] | (b[1] << 8);
}

std::optional<PictureHeader> readPng (juce::InputStream& stream)
{
    // After the signature comes the IHDR chunk: length, "IHDR", width and height (big-endian).
    juce::uint8 b[16];

    if (!readBytes (stream, b, 16) || std::memcmp (b + 4, "IHDR", 4) != 0)
        return std::nullopt;

    const auto width = (juce::uint32) juce::ByteOrder::bigEndianInt (b + 8);
    const auto height = (juce::uint32) juce::ByteOrder::bigEndianInt (b + 12);

    // Cast to int, such a value would turn negative. Reporting the largest int instead keeps it a
    // PNG header, which loadPictureFile() then refuses for its size.
    if (width > 0x7fffffffu || height > 0x7fffffffu)
        return PictureHeader{"PNG", std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};

    return PictureHeader{"PNG", (int) width, (int) height};
}

std::optional<PictureHeader> readJpeg (juce::InputStream& stream)
{
    // Segments follow the start marker; the first start-of-frame segment holds the size.
    for (int segments = 0; segments < 100000; ++segments)
    {
        juce::uint8 marker = 0;

        // Skips stray bytes up to the next 0xFF, so padding between segments does no harm.
        do
        {
            if (!readBytes (stream, &marker, 1))
                return std::nullopt;
        } while (marker != 0xFF);

        // A marker may be preceded by several 0xFF fill bytes; the first other byte is its code.
        do
        {
            if (!readBytes (stream, &marker, 1))
                return std::nullopt;
        } while (marker == 0xFF);

        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length

        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // the picture data began before any frame header

        juce::uint8 length[2];

        if (!readBytes (stream, length, 2) || bigEndian16 (length) < 2)
            return std::nullopt;

        // 0xC4, 0xC8 and 0xCC lie inside the range but are not frame headers: Huffman tables, a
        // reserved code and arithmetic coding settings.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;

        if (startOfFrame)
        {
            juce::uint8 frame[5];

            if (!readBytes (stream, frame, 5))
                return std::nullopt;

            // Byte 0 is the sample precision, and height comes before width: 08 01 90 02 58 is 600
            // x 400.
            return PictureHeader{"JPEG", bigEndian16 (frame + 3), bigEndian16 (frame + 1)};
        }

        // The length counts its own two bytes, already read, so a length of 16 leaves 14 to skip.
        // Values below 2 were refused above, which keeps the skip from going backwards.
        if (!stream.setPosition (stream.getPosition() + bigEndian16 (length) - 2))
            return std::nullopt;
    }

    return std::nullopt;
}

std::optional<PictureHeader> readGif (juce::InputStream& stream)
{
    juce::uint8 screen[7];

    if (!readBytes (stream, screen, 7))
        return std::nullopt;

    PictureHeader header{"GIF", littleEndian16 (screen), littleEndian16 (screen + 2)};

    // The top flag bit announces a global colour table, and the low three bits n give it 2 << n
    // entries of 3 bytes: n = 7 means 256 entries, 768 bytes to skip.
    if ((screen[4] & 0x80) != 0 && !stream.setPosition (stream.getPosition() + 3 * (2 << (screen[4] & 7))))
        return std::nullopt;

    // Extensions come before the first frame's descriptor, each a run of sized blocks.
    for (;;)
    {
        juce::uint8 introducer = 0;

        if (!readBytes (stream, &introducer, 1))
            return std::nullopt;

        if (introducer == 0x2C)
        {
            juce::uint8 descriptor[8];

            if (!readBytes (stream, descriptor, 8))
                return std::nullopt;

            // A frame may reach beyond the screen, so its offset counts too: on a screen 100 wide,
            // a frame at 80 that is 50 wide gives 130.
            header.width = juce::jmax (header.width, littleEndian16 (descriptor) + littleEndian16 (descriptor + 4));
            header.height =
                juce::jmax (header.height, littleEndian16 (descriptor + 2) + littleEndian16 (descriptor + 6));
            return header;
        }

        // Any other byte, the end-of-file trailer included, means that no frame was found.
        if (introducer != 0x21)
            return std::nullopt;

        juce::uint8 label = 0, size = 0;

        if (!readBytes (stream, &label, 1))
            return std::nullopt;

        // Each block is a size byte and that many bytes of data; a size of zero ends the
        // extension.
        do
        {
            if (!readBytes (stream, &size, 1) || (size > 0 && !stream.setPosition (stream.getPosition() + size)))
                return std::nullopt;
        } while (size != 0);
    }
}
/**
    Decodes a PNG with libpng's own reading functions, which report a broken file as an error
    rather than jumping out of the decoder. (JUCE's PNG reader, built against the system's libpng,
    returns from libpng's error callback, which libpng does not allow: a damaged PNG would end the
    process.) The pixels come out premultiplied, as juce::Image keeps them.
*/
juce::Image decodePng (const juce::MemoryBlock& bytes, juce::String& error)
{
    png_image image{};
    // libpng checks this field and refuses the structure without it, so it is set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;

    if (!png_image_begin_read_from_memory (&image, bytes.getData(), bytes.getSize()))
    {
        error = image.message;
        return {};
    }

    image.format = PNG_FORMAT_BGRA; // juce::PixelARGB's byte order on a little-endian machine
    // The pixels are left uncleared because a successful read fills them all, and a failed one
    // discards the picture.
    juce::Image picture (juce::Image::ARGB, (int) image.width, (int) image.height, false);

    {
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);

        // The format writes four bytes per pixel, so another pixel stride cannot be filled
        // directly. Passing the line stride lets rows carry padding.
        if (data.pixelStride != 4 ||
            !png_image_finish_read (&image, nullptr, data.data, (png_int_32) data.lineStride, nullptr))
        {
            error = image.message;
            // Needed when the stride test fails, as libpng then never reaches the call that
            // releases its reading state.
            png_image_free (&image);
            return {};
        }

        // libpng delivers colour independent of alpha. This must run once per pixel: full red at
        // alpha 128 drops to about half, and a second pass would darken it again.
        for (int y = 0; y < data.height; ++y)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));

            for (int x = 0; x < data.width; ++x)
                pixel[x].premultiply();
        }
    }

    return picture;
}
} // namespace picture_header
} // namespace

// The signature is read in steps of 2, 6 and 8 bytes, because each parser expects the stream to
// stand right behind its own signature.
std::optional<PictureHeader> readPictureHeader (juce::InputStream& stream)
{
    using namespace picture_header;
    juce::uint8 start[8];

    if (!readBytes (stream, start, 2))
        return std::nullopt;

    if (start[0] == 0xFF && start[1] == 0xD8)
        return readJpeg (stream);

    if (!readBytes (stream, start + 2, 4))
        return std::nullopt;

    if (std::memcmp (start, "GIF87a", 6) == 0 || std::memcmp (start, "GIF89a", 6) == 0)
        return readGif (stream);

    static constexpr juce::uint8 pngSignature[8]{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

    if (readBytes (stream, start + 6, 2) && std::memcmp (start, pngSignature, 8) == 0)
        return readPng (stream);

    return std::nullopt;
}

juce::Image loadPictureFile (const juce::File& file)
{
    const auto refuse = [&file] (const juce::String& reason)
    {
        platform::log ("Image " + file.getFullPathName() + ": " + reason);
        return juce::Image();
    };

    juce::FileInputStream stream (file);

    if (!stream.openedOk())
        return refuse ("cannot be read");

    if (stream.getTotalLength() > maxPictureFileBytes)
        return refuse ("the file is larger than " + juce::String (maxPictureFileBytes) + " bytes");

    const auto header = readPictureHeader (stream);

    if (!header.has_value())
        return refuse ("not a PNG, JPEG or GIF picture, or cut short");

    // The sides are tested before the product. A picture of 8000 x 8000 is exactly at the pixel
    // limit and passes; 10000 x 7000 is refused although both sides are allowed.
    if (header->width <= 0 || header->height <= 0 || header->width > maxPictureSide ||
        header->height > maxPictureSide || (juce::int64) header->width * header->height > maxPicturePixels)
        return refuse ("the " + header->format + " picture of " + juce::String (header->width) + " x " +
                       juce::String (header->height) + " pixels is too large (at most " +
                       juce::String (maxPictureSide) + " per side and " + juce::String (maxPicturePixels) + " pixels)");

    // The header parser has moved the stream, and the decoders need the signature again.
    if (!stream.setPosition (0))
        return refuse ("cannot be read");

    juce::Image image;

    if (header->format == "PNG")
    {
        // The whole file goes into memory here, which the file size check above keeps bounded.
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes);
        juce::String error;
        image = picture_header::decodePng (bytes, error);

        if (!image.isValid())
            return refuse ("the PNG picture does not decode (" + error + ")");
    }
    else
    {
        // JUCE picks the decoder from the stream's own bytes, not from header->format.
        image = juce::ImageFileFormat::loadFrom (stream);
    }

    if (!image.isValid())
        return refuse ("the " + header->format + " picture does not decode");

    return image;
}
} // namespace fx
