/*
 * Reads numbers and chunk headers out of an open file without leaving its bounds. ChunkReader
 * keeps its own position beside the wrapper's, and its id and number reads go through read and
 * readSome, where the bounds are checked. Chunk notes where a header lay, so skip reaches the next
 * chunk by absolute position, however much of the body was read. CueChunk and ListChunk take such
 * a header and seek to its body themselves.
 */
#include "sampler/files/AudioChunks.h"

#include "engine/files/FenwoldFileWrapper.h"

#include <algorithm>
#include <cstring>
#include <limits>

ChunkReader::ChunkReader (FenwoldFileWrapper& wrapper, std::int64_t sizeInBytes) noexcept
    : file (wrapper), fileSize (std::max<std::int64_t> (sizeInBytes, 0))
{
}

bool ChunkReader::seek (std::int64_t newPosition)
{
    // The end itself is a valid target, with 0 bytes remaining there. The position changes after
    // the wrapper has moved, so a refused seek leaves it as it was.
    if (newPosition < 0 || newPosition > fileSize || !file.seek (newPosition))
        return false;

    pos = newPosition;
    return true;
}

std::int64_t ChunkReader::readSome (void* destination, std::int64_t count)
{
    const auto wanted = std::min (count, remaining());

    if (wanted <= 0)
        return 0;

    const auto got = file.read (destination, 1, (std::size_t) wanted);

    // A closed file form answers all ones: nothing was read.
    if (got == std::numeric_limits<std::uint64_t>::max())
        return 0;

    // Capping at the request keeps the position within the file size even if the wrapper reports
    // more.
    const auto bytes = (std::int64_t) std::min<std::uint64_t> (got, (std::uint64_t) wanted);
    pos += bytes;
    return bytes;
}

bool ChunkReader::read (void* destination, std::int64_t count)
{
    // A request longer than the rest is refused before a byte is consumed; a count of 0 succeeds.
    return count >= 0 && count <= remaining() && readSome (destination, count) == count;
}

bool ChunkReader::readId (std::array<char, 4>& id)
{
    return read (id.data(), 4);
}

bool ChunkReader::readU32 (std::uint32_t& value, bool bigEndian)
{
    std::uint8_t b[4];

    if (!read (b, 4))
        return false;

    // The bytes 00 00 01 00 give 256 as big-endian and 65536 as little-endian, whatever the host's
    // own byte order.
    value = bigEndian
                ? ((std::uint32_t) b[0] << 24) | ((std::uint32_t) b[1] << 16) | ((std::uint32_t) b[2] << 8) | b[3]
                : ((std::uint32_t) b[3] << 24) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[1] << 8) | b[0];
    return true;
}

bool ChunkReader::readU16 (std::uint16_t& value, bool bigEndian)
{
    std::uint8_t b[2];

    if (!read (b, 2))
        return false;

    value = bigEndian ? (std::uint16_t) ((b[0] << 8) | b[1]) : (std::uint16_t) ((b[1] << 8) | b[0]);
    return true;
}

bool idEquals (const std::array<char, 4>& id, const char* text) noexcept
{
    return std::memcmp (id.data(), text, 4) == 0;
}

//==============================================================================
Chunk::Chunk (const char* ownIdText) noexcept
{
    std::memcpy (ownId.data(), ownIdText, 4);
}

bool Chunk::checkId() const noexcept
{
    return id == ownId;
}

bool Chunk::readHeader (ChunkReader& reader, bool bigEndian)
{
    position = reader.position();
    return reader.readId (id) && reader.readU32 (size, bigEndian);
}

bool Chunk::skip (ChunkReader& reader) const
{
    // An id at 12 with size 5 puts the body at 20 and the next chunk at 26, counting the pad byte.
    // In a file of 25 bytes that is one past the end, which the test below accepts.
    const auto next = nextChunk();

    // The pad byte of a last chunk is often missing: ending exactly at the end is fine.
    if (next == reader.size() + 1 && (size & 1u) != 0)
        return reader.seek (reader.size());

    return reader.seek (next);
}

//==============================================================================
bool CueChunk::read (ChunkReader& reader, const Chunk& header)
{
    cuePoints.clear();
    id = header.id;
    size = header.size;
    count = 0;

    const auto bodyEnd = std::min<std::int64_t> (header.bodyStart() + header.size, reader.size());

    if (!reader.seek (header.bodyStart()) || !reader.readU32 (count, false))
        return false;

    // Never more points than the body holds, whatever the count field says.
    const auto room = std::max<std::int64_t> (0, (bodyEnd - reader.position()) / 24);
    // A size of 100 leaves 96 bytes after the count, room for 4 points. With a count of 10, those
    // 4 are read and the result is false.
    const auto toRead = std::min<std::int64_t> (count, room);

    for (std::int64_t i = 0; i < toRead; ++i)
    {
        auto point = std::make_unique<CuePoint>();

        if (!reader.readU32 (point->identifier, false) || !reader.readU32 (point->position, false) ||
            !reader.readId (point->dataChunkId) || !reader.readU32 (point->chunkStart, false) ||
            !reader.readU32 (point->blockStart, false) || !reader.readU32 (point->sampleOffset, false))
            return false;

        cuePoints.push_back (std::move (point));
    }

    return toRead == (std::int64_t) count;
}

bool ListChunk::read (ChunkReader& reader, const Chunk& header)
{
    id = header.id;
    size = header.size;
    position = header.position;
    return header.size >= 4 && reader.seek (header.bodyStart()) && reader.readId (listType);
}
