/*
 * Plays a video file or memory block as a series of JUCE images, using libvpx to decode and libyuv
 * to scale and convert. open() and openMemory() set the source, then start() finds the container
 * and creates the codec. Each decodeNextFrame() call takes at most one compressed frame and
 * returns at most one picture; after the last frame it flushes the codec and drains what remains.
 * frameAvailable and gotData carry the end-of-stream state from one call to the next. An empty
 * image does not by itself mean the end: callers must look at endOfStream.
 */
#include "video/media/VpxDecoder.h"

#include "platform/Log.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace
{
struct DecoderEntry
{
    const char* name;
    uint32_t fourcc;
    vpx_codec_iface_t* (*interface)();
};

// The order matters: peekVpxStream() tries the entries from the top, and start() falls back to the
// first one.
const DecoderEntry decoders[] = {{"vp8", video::fourccVp8, &vpx_codec_vp8_dx},
                                 {"vp9", video::fourccVp9, &vpx_codec_vp9_dx}};

juce::String codecError (vpx_codec_ctx_t& context)
{
    const char* text = vpx_codec_error (&context);
    return text != nullptr ? juce::String (text) : juce::String ("Unrecognized error code");
}

bool isConvertible (vpx_img_fmt_t format) noexcept
{
    // These are the 8-bit planar formats that the scalers and converters below handle. High bit
    // depth pictures have format values of their own and are refused.
    return format == VPX_IMG_FMT_I420 || format == VPX_IMG_FMT_I422 || format == VPX_IMG_FMT_I444;
}
} // namespace

bool peekVpxStream (const uint8_t* data, size_t size, video::StreamInfo& info)
{
    for (const auto& entry : decoders)
    {
        vpx_codec_stream_info_t streamInfo{};
        // libvpx requires the caller to set the structure's size before the peek.
        streamInfo.sz = sizeof (streamInfo);

        // A successful peek without a picture size does not count. info is written only on a
        // match, so a failed probe leaves it as it was.
        if (vpx_codec_peek_stream_info (entry.interface(), data, static_cast<unsigned int> (size), &streamInfo) == VPX_CODEC_OK
            && streamInfo.w > 0 && streamInfo.h > 0)
        {
            info.fourcc = entry.fourcc;
            info.width = static_cast<int> (streamInfo.w);
            info.height = static_cast<int> (streamInfo.h);
            return true;
        }
    }

    return false;
}

//==============================================================================
struct VpxDecoder::Codec
{
    ~Codec()
    {
        if (scaled != nullptr)
            vpx_img_free (scaled);

        // Destroying is tied to initialised because start() can drop a Codec whose initialisation
        // failed.
        if (initialised && vpx_codec_destroy (&context) != VPX_CODEC_OK)
            platform::log ("Failed to destroy decoder: " + codecError (context));
    }

    vpx_codec_ctx_t context{};
    bool initialised = false;
    vpx_image_t* scaled = nullptr;
};

VpxDecoder::VpxDecoder() = default;

VpxDecoder::~VpxDecoder()
{
    close();
}

bool VpxDecoder::open (const juce::String& path)
{
    close();

    // On some platforms fopen succeeds on a directory, so one is refused before it is opened.
    if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
        return false;

    auto file = std::make_unique<video::FileByteSource> (path.toRawUTF8());

    if (! file->isOpen())
        return false;

    source = std::move (file);
    return start();
}

bool VpxDecoder::openMemory (const void* data, size_t size)
{
    close();
    // The block is not copied: it must stay valid until close() or the next open.
    source = std::make_unique<video::MemoryByteSource> (data, size);
    return start();
}

bool VpxDecoder::start()
{
    reader = video::openContainer (*source, &peekVpxStream);

    if (reader == nullptr)
    {
        close();
        return false;
    }

    // A copy, so it does not depend on the reader's lifetime.
    streamInfo = reader->getInfo();

    // An unknown fourcc (possible with IVF) is tried as VP8.
    const DecoderEntry* entry = &decoders[0];

    for (const auto& candidate : decoders)
        if (candidate.fourcc == streamInfo.fourcc)
            entry = &candidate;

    codec = std::make_unique<Codec>();
    vpx_codec_dec_cfg_t config{0, 0, 0};

    if (vpx_codec_dec_init (&codec->context, entry->interface(), &config, 0) != VPX_CODEC_OK)
    {
        // The error text is read from the context, so it must be logged before close() destroys
        // the codec.
        platform::log ("Failed to initialize decoder: " + codecError (codec->context));
        close();
        return false;
    }

    codec->initialised = true;

    // The value 0 turns row multi-threading off. The control belongs to VP9, so it is not sent to
    // a VP8 decoder.
    if (entry->fourcc == video::fourccVp9 && vpx_codec_control (&codec->context, VP9D_SET_ROW_MT, 0) != VPX_CODEC_OK)
    {
        platform::log ("Failed to set decoder in row multi-thread mode: " + codecError (codec->context));
        close();
        return false;
    }

    // Nothing has been read yet; this lets the first decodeNextFrame() past its end check.
    frameAvailable = true;
    gotData = false;
    framesRead = 0;
    opened = true;
    return true;
}

void VpxDecoder::close()
{
    opened = false;
    frameAvailable = false;
    gotData = false;
    codec.reset();
    // The reader holds a reference to the source, so it goes first.
    reader.reset();
    source.reset();
    streamInfo = {};
}

//==============================================================================
juce::Image VpxDecoder::decodeNextFrame (int scaleWidth, int scaleHeight, bool alphaFromLuma, juce::uint32 tint,
                                         double* timestampMs, bool* endOfStream)
{
    auto setEnd = [endOfStream] (bool end)
    {
        if (endOfStream != nullptr)
            *endOfStream = end;
    };

    // The stream is over when the previous call neither read a frame nor got a picture. With three
    // frames and nothing held back by the codec, calls 1 to 3 give pictures, call 4 finds nothing
    // and reports the end, and call 5 stops here.
    if (! opened || (! frameAvailable && ! gotData))
    {
        setEnd (true);
        return {};
    }

    auto& context = codec->context;
    frameAvailable = false;
    video::CompressedFrame frame;

    if (reader->readFrame (frame))
    {
        frameAvailable = true;
        ++framesRead;

        if (timestampMs != nullptr)
            *timestampMs = frame.timestampMs;

        if (vpx_codec_decode (&context, frame.data, static_cast<unsigned int> (frame.size), nullptr, 0) != VPX_CODEC_OK)
        {
            auto message = "Failed to decode frame " + juce::String (framesRead) + ": " + codecError (context);

            if (const char* detail = vpx_codec_error_detail (&context))
                message << "\nAdditional information: " << detail;

            platform::log (message);
            // A frame that fails to decode costs one empty image. frameAvailable is already true,
            // so the next call goes on with the following frame.
            setEnd (false);
            return {};
        }
    }
    else if (vpx_codec_decode (&context, nullptr, 0, nullptr, 0) != VPX_CODEC_OK)
    {
        platform::log ("Failed to flush decoder: " + codecError (context));
        setEnd (false);
        return {};
    }

    gotData = false;
    vpx_codec_iter_t iterator = nullptr;
    vpx_image_t* picture = vpx_codec_get_frame (&context, &iterator);
    // Recorded before the format check below can clear picture, so a skipped picture does not end
    // the stream.
    gotData = picture != nullptr;

    int corrupted = 0;

    if (vpx_codec_control (&context, VP8D_GET_FRAME_CORRUPTED, &corrupted) != VPX_CODEC_OK)
    {
        platform::log ("Failed VP8_GET_FRAME_CORRUPTED: " + codecError (context));
        setEnd (false);
        return {};
    }

    juce::Image image;

    if (picture != nullptr && ! isConvertible (picture->fmt))
    {
        // Logged once per decoder object, not once per frame; close() does not reset the flag.
        if (! warnedFormat)
            platform::log ("Skipped video pictures of an unsupported format (" + juce::String (static_cast<int> (picture->fmt))
                           + ")");

        warnedFormat = true;
        picture = nullptr;
    }

    // A width or height of 0 or less keeps the video's own size.
    if (picture != nullptr && scaleWidth > 0 && scaleHeight > 0)
    {
        auto*& scaled = codec->scaled;

        // The scaled picture is kept in the codec and reused from frame to frame, and replaced
        // when the requested size or the video's format changes.
        if (scaled != nullptr
            && (static_cast<int> (scaled->d_w) != scaleWidth || static_cast<int> (scaled->d_h) != scaleHeight
                || scaled->fmt != picture->fmt))
        {
            vpx_img_free (scaled);
            scaled = nullptr;
        }

        if (scaled == nullptr)
        {
            scaled = vpx_img_alloc (nullptr, picture->fmt, static_cast<unsigned int> (scaleWidth),
                                    static_cast<unsigned int> (scaleHeight), 16);

            if (scaled != nullptr)
                scaled->bit_depth = picture->bit_depth;
        }

        // When the sizes already match, the decoded picture is used directly. If the allocation
        // failed, the picture is returned unscaled.
        if (scaled != nullptr && (picture->d_w != scaled->d_w || picture->d_h != scaled->d_h))
        {
            const auto scaler = picture->fmt == VPX_IMG_FMT_I420   ? &libyuv::I420Scale
                                : picture->fmt == VPX_IMG_FMT_I422 ? &libyuv::I422Scale
                                                                   : &libyuv::I444Scale;
            scaler (picture->planes[VPX_PLANE_Y], picture->stride[VPX_PLANE_Y], picture->planes[VPX_PLANE_U],
                    picture->stride[VPX_PLANE_U], picture->planes[VPX_PLANE_V], picture->stride[VPX_PLANE_V],
                    static_cast<int> (picture->d_w), static_cast<int> (picture->d_h), scaled->planes[VPX_PLANE_Y],
                    scaled->stride[VPX_PLANE_Y], scaled->planes[VPX_PLANE_U], scaled->stride[VPX_PLANE_U],
                    scaled->planes[VPX_PLANE_V], scaled->stride[VPX_PLANE_V], scaleWidth, scaleHeight,
                    libyuv::kFilterBilinear);
            picture = scaled;
        }
    }

    // A picture flagged as corrupted gives an empty image, but gotData still counts it and
    // playback goes on.
    if (picture != nullptr && corrupted == 0)
    {
        const int width = static_cast<int> (picture->d_w), height = static_cast<int> (picture->d_h);
        // The image is not cleared first because the converter writes all of its pixels.
        image = juce::Image (juce::Image::ARGB, width, height, false);
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        auto* pixels = bitmap.data;
        const int stride = bitmap.lineStride;

        const auto converter = picture->fmt == VPX_IMG_FMT_I420   ? &libyuv::I420ToARGB
                               : picture->fmt == VPX_IMG_FMT_I422 ? &libyuv::I422ToARGB
                                                                  : &libyuv::I444ToARGB;
        converter (picture->planes[VPX_PLANE_Y], picture->stride[VPX_PLANE_Y], picture->planes[VPX_PLANE_U],
                   picture->stride[VPX_PLANE_U], picture->planes[VPX_PLANE_V], picture->stride[VPX_PLANE_V], pixels,
                   stride, width, height);

        // Luma as alpha first, then the tint, so that every pixel stays premultiplied.
        if (alphaFromLuma)
        {
            libyuv::ARGBCopyYToAlpha (picture->planes[VPX_PLANE_Y], picture->stride[VPX_PLANE_Y], pixels, stride, width,
                                      height);
            // Multiplies the colours by the new alpha, as JUCE's ARGB images require: with a luma
            // of 128, a channel of 200 becomes about 100.
            libyuv::ARGBAttenuate (pixels, stride, pixels, stride, width, height);
        }

        // Both 0 and opaque white mean no tint.
        if (tint != 0xFFFFFFFFu && tint != 0)
        {
            juce::PixelARGB shade (static_cast<juce::uint8> (tint >> 24), static_cast<juce::uint8> (tint >> 16),
                                   static_cast<juce::uint8> (tint >> 8), static_cast<juce::uint8> (tint));
            // The shade multiplies all four channels, so its colours must carry its alpha too. A
            // tint of 0x80FF0000 roughly halves alpha and red and clears green and blue.
            shade.premultiply();
            libyuv::ARGBShade (pixels, stride, pixels, stride, width, height, shade.getNativeARGB());
        }
    }

    setEnd (! (frameAvailable || gotData));
    return image;
}
