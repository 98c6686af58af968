#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class FenwoldFileWrapper;

/**
    Bounded reading of a file's bytes for the audio-file readers: every read stays inside the
    wrapper's size, and a read that cannot be completed reports failure instead of returning part.

    Wraps an open FenwoldFileWrapper without owning it. One thread, never the audio thread.
*/
class ChunkReader
{
public:
    /** Reads from `file`, which must be open, whose size is `fileSize` bytes. */
    ChunkReader (FenwoldFileWrapper& file, std::int64_t fileSize) noexcept;

    /** The size of the file in bytes. */
    std::int64_t size() const noexcept { return fileSize; }

    /** The read position. */
    std::int64_t position() const noexcept { return pos; }

    /** Bytes between the read position and the end. */
    std::int64_t remaining() const noexcept { return fileSize - pos; }

    /** Moves to an absolute position from 0 to the size; false, moving nothing, outside that. */
    bool seek (std::int64_t newPosition);

    /** Reads exactly `count` bytes; false (position unknown) when fewer are there. */
    bool read (void* destination, std::int64_t count);

    /** Reads up to `count` bytes and returns how many it read (0 at the end). */
    std::int64_t readSome (void* destination, std::int64_t count);

    /** Reads a 4-character id; false at the end. */
    bool readId (std::array<char, 4>& id);

    /** Reads an unsigned 32-bit number, little-endian or big-endian; false at the end. */
    bool readU32 (std::uint32_t& value, bool bigEndian);

    /** Reads a 16-bit number, little-endian or big-endian; false at the end. */
    bool readU16 (std::uint16_t& value, bool bigEndian);

private:
    FenwoldFileWrapper& file;
    std::int64_t fileSize = 0;
    std::int64_t pos = 0;
};

/** True when the id holds exactly the four characters of `text`. */
bool idEquals (const std::array<char, 4>& id, const char* text) noexcept;

//==============================================================================
/**
    The header of one RIFF or AIFF chunk: its id, its size field and where its id lies.

    Sizes are unsigned 32-bit numbers as stored. A chunk's body starts 8 bytes after its id; the
    next chunk starts after the body and, when the size is odd, one pad byte.
*/
class Chunk
{
public:
    /** A chunk record for chunks whose id is `ownId`. */
    explicit Chunk (const char* ownId) noexcept;

    virtual ~Chunk() = default;

    /** True when the id read equals the record's own id (all four characters, case-exact). */
    virtual bool checkId() const noexcept;

    /**
        Position = the reader's position; reads the id and the size field (in the file's byte
        order). False when the 8 bytes are not there.
    */
    bool readHeader (ChunkReader& reader, bool bigEndian);

    /**
        Positions the reader at the next chunk: after the body and its pad byte. False, moving
        nothing, when that lies past the end of the file (a chunk ending exactly at the end, with
        or without its pad byte, leaves the reader at the end and succeeds).
    */
    bool skip (ChunkReader& reader) const;

    /** The file position of the first byte of the body. */
    std::int64_t bodyStart() const noexcept { return position + 8; }

    /** The position after the body and its pad byte. */
    std::int64_t nextChunk() const noexcept { return bodyStart() + (std::int64_t) size + (size & 1u); }

    std::array<char, 4> id{};
    std::uint32_t size = 0;
    std::int64_t position = 0;

private:
    std::array<char, 4> ownId{};
};

/** A "minf" chunk (kept by the WAV header). */
class MinfChunk : public Chunk
{
public:
    MinfChunk() noexcept : Chunk ("minf") {}
};

/** An "elm1" chunk (kept by the WAV header). */
class Elm1Chunk : public Chunk
{
public:
    Elm1Chunk() noexcept : Chunk ("elm1") {}
};

//==============================================================================
/** One cue point of a "cue " chunk: six little-endian 32-bit fields. */
struct CuePoint
{
    std::uint32_t identifier = 0;
    std::uint32_t position = 0;
    std::array<char, 4> dataChunkId{};
    std::uint32_t chunkStart = 0;
    std::uint32_t blockStart = 0;
    std::uint32_t sampleOffset = 0;
};

/** The cue points of a WAV file. */
struct CueChunk
{
    std::array<char, 4> id{};
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    std::vector<std::unique_ptr<CuePoint>> cuePoints;

    /**
        Reads the chunk whose header is `header` (the reader anywhere): the count and as many cue
        points as both the count and the chunk's body hold. Replaces what was read before. False
        when the body is shorter than its count field.
    */
    bool read (ChunkReader& reader, const Chunk& header);
};

/** A "LIST" chunk of a WAV file: its header and list type. */
struct ListChunk
{
    std::array<char, 4> id{};
    std::array<char, 4> listType{};
    std::uint32_t size = 0;
    std::int64_t position = 0;

    /** Reads the list type from the chunk whose header is `header`. False when it is not there. */
    bool read (ChunkReader& reader, const Chunk& header);
};
