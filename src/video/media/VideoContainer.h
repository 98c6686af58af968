#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

/**
    The readers of the three kinds of video file the decoder plays: IVF, WebM (a Matroska subset,
    through libwebm's incremental parser and a byte reader of our own) and raw streams of frames
    with 4-byte size prefixes. They only cut the file into compressed frames with their times; the
    decoding is VpxDecoder's.

    Every size read from a file is checked before anything is allocated for it: a frame larger than
    maxFrameBytes or larger than what is left of the file ends the stream, and a WebM element that
    holds data (not other elements) is refused when it is larger than maxWebmElementBytes or runs
    past the end of the file.
*/
namespace video
{
/** Where the readers get their bytes from: a file or (tests, fuzzing) a block of memory. */
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    /** Reads up to n bytes; returns how many arrived (fewer only at the end). */
    virtual size_t read (void* destination, size_t n) = 0;

    /** Moves to an absolute position; false when it lies past the end. */
    virtual bool seek (uint64_t position) = 0;

    virtual uint64_t position() const = 0;
    virtual uint64_t size() const = 0;

    uint64_t remaining() const { return size() > position() ? size() - position() : 0; }
};

/** A file opened for reading; it owns and closes the stream. */
class FileByteSource : public ByteSource
{
public:
    /** Opens the file; isOpen() tells whether that worked. */
    explicit FileByteSource (const char* path);
    ~FileByteSource() override;

    bool isOpen() const noexcept { return file != nullptr; }

    size_t read (void* destination, size_t n) override;
    bool seek (uint64_t position) override;
    uint64_t position() const override;
    uint64_t size() const override { return fileSize; }

private:
    std::FILE* file = nullptr;
    uint64_t fileSize = 0;
};

/** Bytes in memory that outlive the source. */
class MemoryByteSource : public ByteSource
{
public:
    MemoryByteSource (const void* data, size_t size) noexcept;

    size_t read (void* destination, size_t n) override;
    bool seek (uint64_t position) override;
    uint64_t position() const override { return offset; }
    uint64_t size() const override { return length; }

private:
    const uint8_t* bytes;
    size_t length, offset = 0;
};

//==============================================================================
enum class ContainerKind
{
    raw = 0,
    ivf = 1,
    webm = 3
};

constexpr uint32_t fourccVp8 = 0x30385056; // "VP80", read little-endian
constexpr uint32_t fourccVp9 = 0x30395056; // "VP90"

constexpr uint64_t maxFrameBytes = 0x10000000;       // 256 MiB
constexpr uint64_t maxWebmElementBytes = 16u << 20;  // 16 MiB
constexpr double rawFramesPerSecond = 30.0;

/** What a container says about its video stream. */
struct StreamInfo
{
    ContainerKind kind = ContainerKind::raw;
    uint32_t fourcc = 0;
    int width = 0, height = 0;

    /** Frames per second as a fraction (IVF: the header's time base, inverted; raw: 30/1). */
    uint32_t rateNumerator = 30, rateDenominator = 1;
};

/** One compressed frame: the bytes stay valid until the next readFrame() call. */
struct CompressedFrame
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    double timestampMs = 0.0;
};

class ContainerReader
{
public:
    virtual ~ContainerReader() = default;

    const StreamInfo& getInfo() const noexcept { return info; }

    /** The next frame of the video stream; false at the end of the stream or on an error
        (logged), after which every call returns false. */
    virtual bool readFrame (CompressedFrame& frame) = 0;

    /** The number of frames read so far. */
    int getFramesRead() const noexcept { return framesRead; }

protected:
    StreamInfo info;
    int framesRead = 0;
};

/** Tells whether the first bytes of a raw stream's first frame are a VP8 or VP9 picture, and if
    so fills in the fourcc and size. */
using RawFrameProbe = std::function<bool (const uint8_t* data, size_t size, StreamInfo& info)>;

/** An IVF reader when the source starts with an IVF header, else nullptr (source rewound). */
std::unique_ptr<ContainerReader> openIvf (ByteSource& source);

/** A WebM reader when the source is a WebM file whose first video track is VP8 or VP9, else
    nullptr (source rewound). */
std::unique_ptr<ContainerReader> openWebm (ByteSource& source);

/** A raw-stream reader when the first frame's size is plausible and the probe accepts its
    bytes, else nullptr (source rewound). */
std::unique_ptr<ContainerReader> openRaw (ByteSource& source, const RawFrameProbe& probe);

/** The three probes in order: IVF, WebM, raw. nullptr when none accepts the source. */
std::unique_ptr<ContainerReader> openContainer (ByteSource& source, const RawFrameProbe& probe);

} // namespace video
