#pragma once

#include "video/media/VideoContainer.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

/**
    Decodes a VP8 or VP9 video file (WebM, IVF or a raw stream of size-prefixed frames) frame by
    frame into ARGB images, optionally scaled, tinted and with each pixel's alpha taken from its
    brightness. Pictures are premultiplied, as juce::Image expects.

    A plain single-threaded object: open a file, then pull frames with decodeNextFrame(); re-open to
    start again. Failures are logged through platform::log and reported by the return values.
*/
class VpxDecoder
{
public:
    VpxDecoder();
    virtual ~VpxDecoder();

    /** Closes any open file, then opens and identifies this one and starts a decoder. */
    bool open (const juce::String& path);

    /** The same from bytes in memory, which must outlive the decoder's use of them. */
    bool openMemory (const void* data, size_t size);

    /** Releases the decoder, the reader and the file; nothing happens when none is open. */
    void close();

    bool isOpen() const noexcept { return opened; }

    /** The container's description of the open stream. */
    const video::StreamInfo& getStreamInfo() const noexcept { return streamInfo; }

    /**
        One decoding step: reads and decodes at most one compressed frame and returns its picture,
        or a null image when this step gave none (a corrupt frame, a picture format it cannot
        convert, or the end). Scales to scaleWidth x scaleHeight when both are non-zero. A tint of
        0xFFFFFFFF (or 0) leaves colours as they are. *timestampMs is written by a step that read a
        frame; *endOfStream is set once the stream is exhausted.
    */
    juce::Image decodeNextFrame (int scaleWidth, int scaleHeight, bool alphaFromLuma, juce::uint32 tint,
                                 double* timestampMs, bool* endOfStream);

    /** The number of compressed frames read since the file was opened. */
    int getFramesRead() const noexcept { return framesRead; }

private:
    bool start();

    struct Codec;
    std::unique_ptr<Codec> codec;
    std::unique_ptr<video::ByteSource> source;
    std::unique_ptr<video::ContainerReader> reader;
    video::StreamInfo streamInfo;
    bool opened = false, frameAvailable = false, gotData = false, warnedFormat = false;
    int framesRead = 0;

    JUCE_DECLARE_NON_COPYABLE (VpxDecoder)
};

/** Whether the bytes at the start of a frame are a VP8 or VP9 picture (the raw-stream probe). */
bool peekVpxStream (const uint8_t* data, size_t size, video::StreamInfo& info);
