#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumora::test
{
/** Builds the bytes of a WAV or AIFF file chunk by chunk, for tests that need exact headers. */
class FileBytes
{
public:
    explicit FileBytes (bool bigEndian) : big (bigEndian) {}

    FileBytes& id (const char* text)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) text[i]);
        return *this;
    }

    FileBytes& u16 (std::uint32_t value) { return number (value, 2); }
    FileBytes& u32 (std::uint32_t value) { return number (value, 4); }

    FileBytes& raw (std::initializer_list<int> values)
    {
        for (auto v : values)
            bytes.push_back ((std::uint8_t) v);

        return *this;
    }

    FileBytes& zeros (size_t count)
    {
        bytes.insert (bytes.end(), count, 0);
        return *this;
    }

    /** A whole chunk: id, size of the body and the body, with the pad byte after an odd body. */
    FileBytes& chunk (const char* chunkId, const std::vector<std::uint8_t>& body)
    {
        id (chunkId).u32 ((std::uint32_t) body.size());
        bytes.insert (bytes.end(), body.begin(), body.end());

        if (body.size() % 2 != 0)
            bytes.push_back (0);

        return *this;
    }

    /** Writes the container's size field (bytes 4..7) from the bytes so far. */
    FileBytes& fixContainerSize()
    {
        const auto size = (std::uint32_t) bytes.size() - 8;
        auto saved = std::move (bytes);
        bytes.clear();
        number (size, 4);
        std::copy (bytes.begin(), bytes.end(), saved.begin() + 4);
        bytes = std::move (saved);
        return *this;
    }

    std::vector<std::uint8_t> bytes;

private:
    FileBytes& number (std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
        {
            const int shift = big ? 8 * (width - 1 - i) : 8 * i;
            bytes.push_back ((std::uint8_t) (value >> shift));
        }

        return *this;
    }

    bool big;
};

/** A plain PCM "fmt " body. */
inline std::vector<std::uint8_t> waveFormat (int tag, int channels, std::uint32_t rate, int blockAlign, int bits)
{
    FileBytes f (false);
    f.u16 ((std::uint32_t) tag).u16 ((std::uint32_t) channels).u32 (rate).u32 (rate * (std::uint32_t) blockAlign);
    f.u16 ((std::uint32_t) blockAlign).u16 ((std::uint32_t) bits);
    return f.bytes;
}

/** A WAV file: RIFF header, format chunk, then the data chunk holding `data`. */
inline std::vector<std::uint8_t> waveFile (int tag, int channels, std::uint32_t rate, int bits,
                                           const std::vector<std::uint8_t>& data, int blockAlign = -1)
{
    if (blockAlign < 0)
        blockAlign = channels * ((bits + 7) / 8);

    FileBytes f (false);
    f.id ("RIFF")
        .u32 (0)
        .id ("WAVE")
        .chunk ("fmt ", waveFormat (tag, channels, rate, blockAlign, bits))
        .chunk ("data", data);
    return f.fixContainerSize().bytes;
}

/** The COMM body of an AIFF file at 44100 Hz (or the given 10-byte rate). */
inline std::vector<std::uint8_t> aiffCommon (int channels, std::uint32_t frames, int bits,
                                             std::vector<std::uint8_t> rate = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0,
                                                                               0},
                                             const char* compression = nullptr)
{
    FileBytes f (true);
    f.u16 ((std::uint32_t) channels).u32 (frames).u16 ((std::uint32_t) bits);
    f.bytes.insert (f.bytes.end(), rate.begin(), rate.end());

    if (compression != nullptr)
        f.id (compression).raw ({0, 0});

    return f.bytes;
}

/** The SSND body: offset 0, block size 0, then the data. */
inline std::vector<std::uint8_t> aiffSound (const std::vector<std::uint8_t>& data)
{
    FileBytes f (true);
    f.u32 (0).u32 (0);
    f.bytes.insert (f.bytes.end(), data.begin(), data.end());
    return f.bytes;
}
} // namespace lumora::test
