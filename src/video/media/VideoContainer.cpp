/*
 * Cuts IVF, WebM and raw size-prefixed streams into compressed frames with times in milliseconds.
 * openContainer() tries the openers in turn on one ByteSource, and an opener that declines seeks
 * back to 0 for the next. PrefixedFrameReader pulls frames straight from the source, while
 * WebmReader turns libwebm's callbacks into a pull by blocking the parser once a frame is queued.
 * The readers hold a reference to the source and depend on its position, so it must outlive them
 * and not be moved by other code between calls.
 */
#include "video/media/VideoContainer.h"

#include "platform/Log.h"

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace video
{
//==============================================================================
FileByteSource::FileByteSource (const char* path)
{
    file = std::fopen (path, "rb");

    if (file != nullptr)
    {
        // The size is measured once, by seeking to the end, and later bounds seek() and
        // remaining(). If the measurement fails it stays 0, so the readers treat the file as
        // empty.
        if (std::fseek (file, 0, SEEK_END) == 0)
        {
            const auto end = std::ftell (file);
            fileSize = end > 0 ? static_cast<uint64_t> (end) : 0;
        }

        std::fseek (file, 0, SEEK_SET);
    }
}

FileByteSource::~FileByteSource()
{
    if (file != nullptr)
        std::fclose (file);
}

size_t FileByteSource::read (void* destination, size_t n)
{
    // A zero-length read returns early, so the destination may then be null, as an empty vector's
    // data() can be.
    return n == 0 ? 0 : std::fread (destination, 1, n, file);
}

bool FileByteSource::seek (uint64_t newPosition)
{
    // fseek can accept a position past the end, so the limit is checked here. The end itself is
    // allowed and leaves nothing to read.
    if (newPosition > fileSize)
        return false;

    return std::fseek (file, static_cast<long> (newPosition), SEEK_SET) == 0;
}

uint64_t FileByteSource::position() const
{
    const auto p = std::ftell (file);
    return p > 0 ? static_cast<uint64_t> (p) : 0;
}

//==============================================================================
MemoryByteSource::MemoryByteSource (const void* data, size_t size) noexcept
    : bytes (static_cast<const uint8_t*> (data)), length (size)
{
}

size_t MemoryByteSource::read (void* destination, size_t n)
{
    // The subtraction cannot wrap: seek() refuses positions beyond length, and a read advances
    // offset by no more than what is left.
    const auto count = std::min (n, length - offset);

    if (count > 0)
        std::memcpy (destination, bytes + offset, count);

    offset += count;
    return count;
}

bool MemoryByteSource::seek (uint64_t newPosition)
{
    if (newPosition > length)
        return false;

    offset = static_cast<size_t> (newPosition);
    return true;
}

//==============================================================================
namespace
{
uint16_t readLe16 (const uint8_t* p) noexcept
{
    // Built from single bytes, so it needs no alignment and does not depend on the host's byte
    // order: 0x40 0x01 gives 0x0140, which is 320.
    return static_cast<uint16_t> (p[0] | (p[1] << 8));
}

uint32_t readLe32 (const uint8_t* p) noexcept
{
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. The bytes "VP80" give 0x30385056, the value of fourccVp8.
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16)
           | (static_cast<uint32_t> (p[3]) << 24);
}

uint64_t readLe64 (const uint8_t* p) noexcept
{
    return static_cast<uint64_t> (readLe32 (p)) | (static_cast<uint64_t> (readLe32 (p + 4)) << 32);
}

/**
    IVF and raw streams: each frame has a little-endian size prefix (IVF adds a 64-bit timestamp),
    read into a buffer the reader keeps and grows only when a frame does not fit.
*/
class PrefixedFrameReader : public ContainerReader
{
public:
    PrefixedFrameReader (ByteSource& s, ContainerKind kind) : source (s) { info.kind = kind; }

    bool readFrame (CompressedFrame& frame) override
    {
        // Once the stream has ended or failed, the position may be in the middle of a frame, so no
        // further header is read.
        if (finished)
            return false;

        const bool ivf = info.kind == ContainerKind::ivf;
        // IVF has 4 bytes of size and 8 of timestamp before each frame; a raw stream has the 4
        // size bytes alone.
        const size_t headerSize = ivf ? 12 : 4;
        uint8_t header[12];

        if (const auto got = source.read (header, headerSize); got != headerSize)
        {
            // No bytes at all is the normal end of the stream and is not logged; a partial header
            // means the file was cut off.
            if (got > 0)
                platform::log (ivf ? "Failed to read frame size" : "Failed to read RAW frame size");

            return finish();
        }

        const uint64_t frameSize = readLe32 (header);

        if (frameSize > maxFrameBytes)
        {
            platform::log ("Read invalid frame size (" + juce::String (frameSize) + ")");
            return finish();
        }

        // A size beyond the end of the file is a truncated (or corrupt) file: nothing is allocated
        // for it.
        if (frameSize > source.remaining())
        {
            platform::log ("Failed to read full frame");
            return finish();
        }

        // The vector's size serves as its capacity, and doubling it avoids a resize for each
        // slightly larger frame: after a frame of 1000 bytes the buffer holds 2000, so one of 1500
        // fits. The real length is therefore passed on in frame.size, not taken from the buffer.
        if (frameSize > buffer.size())
            buffer.resize (static_cast<size_t> (frameSize) * 2);

        if (source.read (buffer.data(), static_cast<size_t> (frameSize)) != frameSize)
        {
            platform::log ("Failed to read full frame");
            return finish();
        }

        // The frame points into the shared buffer, which the next call overwrites or reallocates.
        frame.data = buffer.data();
        frame.size = static_cast<size_t> (frameSize);
        // framesRead is still the count before this frame, so raw frames start at 0 ms and the
        // second is at about 33.3 ms.
        frame.timestampMs = ivf ? ivfTimestampMs (readLe64 (header + 4))
                                : framesRead * 1000.0 / rawFramesPerSecond;
        ++framesRead;
        return true;
    }

private:
    double ivfTimestampMs (uint64_t pts) const noexcept
    {
        // The header's rate and scale are the time base's denominator and numerator.
        if (info.rateNumerator == 0 || info.rateDenominator == 0)
            return framesRead * 1000.0 / rawFramesPerSecond;

        // With a rate of 30 and a scale of 1, a pts of 45 gives 45 * 1000 * 1 / 30 = 1500 ms.
        // Converting pts to double first keeps the product from overflowing 64 bits.
        return static_cast<double> (pts) * 1000.0 * info.rateDenominator / info.rateNumerator;
    }

    bool finish() noexcept
    {
        finished = true;
        return false;
    }

    ByteSource& source;
    std::vector<uint8_t> buffer;
    bool finished = false;

    // The two openers fill in the protected info after construction, from the file header or from
    // the probe.
    friend std::unique_ptr<ContainerReader> video::openIvf (ByteSource&);
    friend std::unique_ptr<ContainerReader> video::openRaw (ByteSource&, const RawFrameProbe&);
};

//==============================================================================
/** Hands libwebm's parser the bytes of a ByteSource and makes it pause after each frame. */
class PausingWebmReader : public webm::Reader
{
public:
    explicit PausingWebmReader (ByteSource& s) : source (s) {}

    webm::Status Read (std::size_t numToRead, std::uint8_t* destination, std::uint64_t* numRead) override
    {
        *numRead = 0;

        // Reporting "would block" makes Feed() return with the parser's state kept, so a later
        // Feed() resumes at this very read.
        if (paused)
            return webm::Status (webm::Status::kWouldBlock);

        if (numToRead == 0)
            return webm::Status (webm::Status::kOkCompleted);

        *numRead = source.read (destination, numToRead);

        if (*numRead == numToRead)
            return webm::Status (webm::Status::kOkCompleted);

        // A short read is reported as partial, so the parser can ask for the rest; it learns of
        // the end when a read brings nothing.
        return webm::Status (*numRead > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
    }

    webm::Status Skip (std::uint64_t numToSkip, std::uint64_t* numSkipped) override
    {
        *numSkipped = 0;

        if (paused)
            return webm::Status (webm::Status::kWouldBlock);

        // Clamping to what is left keeps the seek within the source, whatever length the file
        // claims.
        const auto count = std::min (numToSkip, source.remaining());
        source.seek (source.position() + count);
        *numSkipped = count;

        if (count == numToSkip)
            return webm::Status (webm::Status::kOkCompleted);

        return webm::Status (count > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
    }

    std::uint64_t Position() const override { return source.position(); }

    ByteSource& source;
    bool paused = false;
};

/** The elements that hold other elements (their size is that of their children). */
bool isMasterElement (uint32_t id) noexcept
{
    // The IDs include their length marker bits, as libwebm's own Id values do, so a cast id
    // compares directly. An ID not listed here counts as data and falls under the size limit in
    // OnElementBegin().
    switch (id)
    {
        case 0x1A45DFA3: // EBML
        case 0x18538067: // Segment
        case 0x114D9B74: // SeekHead
        case 0x4DBB:     // Seek
        case 0x1549A966: // Info
        case 0x1654AE6B: // Tracks
        case 0xAE:       // TrackEntry
        case 0xE0:       // Video
        case 0xE1:       // Audio
        case 0x55B0:     // Colour
        case 0x55D0:     // MasteringMetadata
        case 0x7670:     // Projection
        case 0x6D80:     // ContentEncodings
        case 0x6240:     // ContentEncoding
        case 0x5035:     // ContentEncryption
        case 0x47E7:     // ContentEncAESSettings
        case 0x1F43B675: // Cluster
        case 0xA0:       // BlockGroup
        case 0x75A1:     // BlockAdditions
        case 0xA6:       // BlockMore
        case 0x8E:       // Slices
        case 0xE8:       // TimeSlice
        case 0x1C53BB6B: // Cues
        case 0xBB:       // CuePoint
        case 0xB7:       // CueTrackPositions
        case 0x1043A770: // Chapters
        case 0x45B9:     // EditionEntry
        case 0xB6:       // ChapterAtom
        case 0x80:       // ChapterDisplay
        case 0x1254C367: // Tags
        case 0x7373:     // Tag
        case 0x63C0:     // Targets
        case 0x67C8:     // SimpleTag
            return true;
        default:
            return false;
    }
}

// Runs libwebm's parser in steps. The callbacks collect the track, the time base and the cluster
// time, and OnFrame() queues a copy of each wanted frame and pauses the parser. start() must
// succeed before readFrame() is used; the frame it finds stays queued and becomes the first one
// handed out.
class WebmReader : public ContainerReader, private webm::Callback
{
public:
    explicit WebmReader (ByteSource& s) : reader (s) { info.kind = ContainerKind::webm; }

    /** Parses up to the first frame of the first video track: false when this is no WebM file
        with a VP8 or VP9 track. */
    bool start()
    {
        uint8_t magic[4];

        // The EBML signature is the bytes 1A 45 DF A3, which read little-endian give 0xA3DF451A.
        if (reader.source.read (magic, 4) != 4 || readLe32 (magic) != 0xA3DF451A)
            return false;

        // The parser needs the EBML header from its first byte, so the four bytes just tested are
        // given back.
        reader.source.seek (0);
        parseUntilFrame();
        return trackFound && ! rejected && ! frames.empty();
    }

    bool readFrame (CompressedFrame& frame) override
    {
        // The frame handed out last time is dropped only now, because the caller may use its bytes
        // until this call.
        if (! frames.empty() && handedOut)
        {
            frames.pop_front();
            handedOut = false;
        }

        if (frames.empty())
            parseUntilFrame();

        if (frames.empty())
            return false;

        auto& next = frames.front();
        frame.data = next.bytes.data();
        frame.size = next.bytes.size();
        frame.timestampMs = next.timestampMs;
        handedOut = true;
        ++framesRead;
        return true;
    }

private:
    struct QueuedFrame
    {
        std::vector<uint8_t> bytes;
        double timestampMs;
    };

    void parseUntilFrame()
    {
        // One Feed() normally runs until OnFrame() has queued a frame and the parser's next read
        // is blocked; the loop condition then sees the frame. Any other outcome, including the
        // normal end, sets ended for good, but a frame already queued is still delivered.
        while (frames.empty() && ! ended)
        {
            reader.paused = false;
            const auto status = parser.Feed (this, &reader);

            if (status.code == webm::Status::kWouldBlock && reader.paused)
                continue;

            // Errors are logged only once a playable track is known. While openWebm() is still
            // probing, a parse failure simply means that the source is not a usable WebM file.
            if (! status.completed_ok() && status.code != webm::Status::kEndOfFile && trackFound && ! rejected)
                platform::log ("Failed to parse the WebM file (" + juce::String (status.code) + ") after "
                               + juce::String (framesRead) + " frames");

            ended = true;
        }

        reader.paused = false;
    }

    webm::Status OnElementBegin (const webm::ElementMetadata& metadata, webm::Action* action) override
    {
        *action = webm::Action::kRead;

        const auto id = static_cast<uint32_t> (metadata.id);

        // A master element may be far larger than the limit, such as a Segment spanning a file of
        // 200 MiB; its children are checked here in their own turn. An unknown size is a marker
        // value and cannot be used in the sum below.
        if (isMasterElement (id) || metadata.size == webm::kUnknownElementSize)
            return webm::Status (webm::Status::kOkCompleted);

        const auto end = metadata.position + metadata.header_size + metadata.size;

        // The last comparison catches a sum that wrapped past 64 bits and would otherwise look
        // like a small, valid end.
        if (metadata.size > maxWebmElementBytes || end > reader.source.size() || end < metadata.position)
        {
            platform::log ("Refused a WebM element of " + juce::String (metadata.size) + " bytes at "
                           + juce::String (metadata.position));
            return webm::Status (webm::Status::kInvalidElementSize);
        }

        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnInfo (const webm::ElementMetadata&, const webm::Info& segmentInfo) override
    {
        // Nanoseconds per timecode tick. The member's initial 1000000, one millisecond, applies
        // when no Info element arrives.
        timecodeScale = segmentInfo.timecode_scale.value();
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry (const webm::ElementMetadata&, const webm::TrackEntry& track) override
    {
        // The first video track decides: later ones are ignored, even when the first has a codec
        // that cannot be played.
        if (trackFound || track.track_type.value() != webm::TrackType::kVideo)
            return webm::Status (webm::Status::kOkCompleted);

        trackFound = true;
        trackNumber = track.track_number.value();
        const auto& codec = track.codec_id.value();

        // rfind with position 0 tests for a prefix, so codec names with a suffix match too.
        if (codec.rfind ("V_VP8", 0) == 0)
            info.fourcc = fourccVp8;
        else if (codec.rfind ("V_VP9", 0) == 0)
            info.fourcc = fourccVp9;
        else
        {
            // The error status stops the parser, and rejected makes start() fail without a log
            // entry.
            rejected = true;
            return webm::Status (webm::Status::kInvalidElementValue);
        }

        const auto& pictureSize = track.video.value();
        // The limit is applied before the cast, so a huge 64-bit size from the file cannot become
        // a negative int.
        info.width = static_cast<int> (std::min<uint64_t> (pictureSize.pixel_width.value(), 65535));
        info.height = static_cast<int> (std::min<uint64_t> (pictureSize.pixel_height.value(), 65535));
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin (const webm::ElementMetadata&, const webm::Cluster& cluster, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        clusterTimecode = cluster.timecode.value();
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status blockBegins (const webm::Block& block, webm::Action* action)
    {
        // Frames before the track list, or of other tracks, are skipped.
        const bool wanted = trackFound && block.track_number == trackNumber;
        *action = wanted ? webm::Action::kRead : webm::Action::kSkip;

        // The block's timecode is a signed offset from its cluster's. At the default scale,
        // cluster 5000 and block 33 give 5033 ms; cluster 0 and block -5 would be negative and
        // become 0. Fractions of a millisecond are dropped.
        const auto ticks = static_cast<int64_t> (clusterTimecode) + block.timecode;
        const auto nanoseconds = static_cast<double> (std::max<int64_t> (0, ticks)) * static_cast<double> (timecodeScale);
        blockTimestampMs = std::floor (nanoseconds / 1.0e6);
        return webm::Status (webm::Status::kOkCompleted);
    }

    webm::Status OnSimpleBlockBegin (const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override
    {
        return blockBegins (block, action);
    }

    webm::Status OnBlockBegin (const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        return blockBegins (block, action);
    }

    webm::Status OnFrame (const webm::FrameMetadata& metadata, webm::Reader* frameReader, std::uint64_t* bytesRemaining) override
    {
        // Checked before the vector is allocated, since the size comes from the file.
        if (metadata.size > maxWebmElementBytes || metadata.size > reader.source.remaining())
        {
            platform::log ("Failed to read full frame");
            return webm::Status (webm::Status::kInvalidElementSize);
        }

        QueuedFrame frame{std::vector<uint8_t> (static_cast<size_t> (metadata.size)), blockTimestampMs};
        uint64_t done = 0;

        while (done < frame.bytes.size())
        {
            uint64_t count = 0;
            // A read may bring only part of the frame, so it is repeated until the vector is full.
            // If the bytes run out, the incomplete frame is discarded and never queued.
            const auto status = frameReader->Read (static_cast<size_t> (frame.bytes.size() - done), frame.bytes.data() + done, &count);
            done += count;

            if (! status.ok() || count == 0)
            {
                *bytesRemaining -= std::min (*bytesRemaining, done);
                return webm::Status (webm::Status::kEndOfFile);
            }
        }

        *bytesRemaining = 0;
        frames.push_back (std::move (frame));
        reader.paused = true; // the parser stops at its next read and goes on from there later
        return webm::Status (webm::Status::kOkCompleted);
    }

    PausingWebmReader reader;
    webm::WebmParser parser;
    std::deque<QueuedFrame> frames;
    bool handedOut = false, ended = false, trackFound = false, rejected = false;
    uint64_t trackNumber = 0, timecodeScale = 1000000, clusterTimecode = 0;
    double blockTimestampMs = 0.0;
};
} // namespace

//==============================================================================
std::unique_ptr<ContainerReader> openIvf (ByteSource& source)
{
    uint8_t header[32];

    // On a match the source is left at byte 32, where the first frame's size prefix begins. Files
    // shorter than the header are declined as well.
    if (source.read (header, 32) != 32 || std::memcmp (header, "DKIF", 4) != 0)
    {
        source.seek (0);
        return nullptr;
    }

    // An unknown version is logged but still opened, with the same header layout assumed.
    if (readLe16 (header + 4) != 0)
        platform::log ("Error: Unrecognized IVF version! This file may not decode properly.");

    auto reader = std::make_unique<PrefixedFrameReader> (source, ContainerKind::ivf);
    reader->info.fourcc = readLe32 (header + 8);
    reader->info.width = readLe16 (header + 12);
    reader->info.height = readLe16 (header + 14);
    // These two form the time base that ivfTimestampMs() uses. Zeros are accepted here and make it
    // count frames at 30 per second instead.
    reader->info.rateNumerator = readLe32 (header + 16);
    reader->info.rateDenominator = readLe32 (header + 20);
    return reader;
}

std::unique_ptr<ContainerReader> openWebm (ByteSource& source)
{
    auto reader = std::make_unique<WebmReader> (source);

    if (reader->start())
        return reader;

    // The parser may have read far into the source before giving up, so the position is reset for
    // the next opener.
    reader.reset();
    source.seek (0);
    return nullptr;
}

std::unique_ptr<ContainerReader> openRaw (ByteSource& source, const RawFrameProbe& probe)
{
    uint8_t header[32];
    const bool complete = source.read (header, 32) == 32;
    // Rewinding before any decision serves both outcomes: the reader starts at the first size
    // prefix, and a refusal leaves the source at its start.
    source.seek (0);

    if (! complete || readLe32 (header) >= maxFrameBytes || ! probe)
        return nullptr;

    auto reader = std::make_unique<PrefixedFrameReader> (source, ContainerKind::raw);

    // The first 4 bytes are the frame's size, so the probe sees the 28 bytes after them. It also
    // supplies the fourcc and picture size, which a raw stream has no header for.
    if (! probe (header + 4, 28, reader->info))
        return nullptr;

    // Set after the probe, which could have changed them because it receives the whole StreamInfo.
    reader->info.kind = ContainerKind::raw;
    reader->info.rateNumerator = static_cast<uint32_t> (rawFramesPerSecond);
    reader->info.rateDenominator = 1;
    return reader;
}

std::unique_ptr<ContainerReader> openContainer (ByteSource& source, const RawFrameProbe& probe)
{
    // IVF and WebM are recognised by a signature. Raw streams have none and depend on a plausible
    // size and the codec probe, so they come last.
    if (auto reader = openIvf (source))
        return reader;

    if (auto reader = openWebm (source))
        return reader;

    if (auto reader = openRaw (source, probe))
        return reader;

    platform::log ("Unrecognized input file type.");
    return nullptr;
}

} // namespace video
