// Decoding sample files as the sampler loads them: a 60-second stereo 24-bit WAV, from a file on
// disk and from a memory copy, and the same length as 16-bit AIFF. The target is under 200 ms for
// the 24-bit file from disk.

#include "engine/files/FenwoldFileWrapper.h"
#include "sampler/files/AudioFileHandle.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr std::uint32_t sampleRate = 44100;
constexpr std::uint32_t frames = 60 * sampleRate;

// Appends the low bytes of the value, high byte first if big is set. With width 4, 44100 (0xAC44)
// becomes 00 00 AC 44, or 44 AC 00 00 otherwise.
void put (std::vector<std::uint8_t>& out, std::uint32_t value, int width, bool big)
{
    for (int i = 0; i < width; ++i)
        out.push_back ((std::uint8_t) (value >> (big ? 8 * (width - 1 - i) : 8 * i)));
}

void putId (std::vector<std::uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) id[i]);
}

/** A stereo file of a pseudo-random signal: WAV 24-bit or AIFF 16-bit. */
std::vector<std::uint8_t> makeFile (bool aiff)
{
    const int bytes = aiff ? 2 : 3;
    const auto dataSize = frames * 2u * (std::uint32_t) bytes;
    std::vector<std::uint8_t> out;
    // The headers come to 44 bytes in the WAV and 54 in the AIFF, so 64 spare bytes keep the
    // vector from reallocating while it fills.
    out.reserve (dataSize + 64);

    if (aiff)
    {
        putId (out, "FORM");
        // The size excludes the FORM id and this field: 4 for the AIFF id, 26 for the COMM chunk
        // (8 + 18) and 16 for the SSND fields ahead of the samples.
        put (out, 4 + 26 + 16 + dataSize, 4, true);
        putId (out, "AIFF");
        putId (out, "COMM");
        put (out, 18, 4, true);
        put (out, 2, 2, true);
        put (out, frames, 4, true);
        put (out, 16, 2, true);
        // AIFF stores the rate as a ten-byte extended float; these bytes are fixed, so a change to
        // sampleRate does not reach them.
        out.insert (out.end(), {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
        putId (out, "SSND");
        put (out, dataSize + 8, 4, true);
        put (out, 0, 8, true);
    }
    else
    {
        putId (out, "RIFF");
        // What follows this field: 4 bytes of WAVE id, 24 of fmt chunk, 8 of data header, then the
        // samples.
        put (out, 36 + dataSize, 4, false);
        putId (out, "WAVE");
        putId (out, "fmt ");
        put (out, 16, 4, false);
        put (out, 1, 2, false);
        put (out, 2, 2, false);
        put (out, sampleRate, 4, false);
        put (out, sampleRate * 6, 4, false);
        put (out, 6, 2, false);
        put (out, 24, 2, false);
        putId (out, "data");
        put (out, dataSize, 4, false);
    }

    juce::Random random (35);

    for (std::uint32_t i = 0; i < dataSize; ++i)
        out.push_back ((std::uint8_t) random.nextInt (256));

    return out;
}

// Times opening, decoding and closing together, with a new handle per iteration but one wrapper
// throughout. The caller keeps ownership and releases the wrapper afterwards.
void decodeAll (benchmark::State& state, FenwoldFileWrapper* wrapper)
{
    for (auto _ : state)
    {
        AudioFileHandle handle;

        if (!handle.openFile (wrapper))
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError ("the file did not open");
            break;
        }

        std::unique_ptr<float[]> left, right;
        benchmark::DoNotOptimize (handle.readAll (left, right, -1, -1));
        benchmark::DoNotOptimize (left.get());
        wrapper->close();
    }

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) wrapper->getSize());
}

void BM_DecodeWav24FromDisk (benchmark::State& state)
{
    const auto file = juce::File::createTempFile (".wav");
    const auto bytes = makeFile (false);
    file.replaceWithData (bytes.data(), bytes.size());

    auto* wrapper = new FenwoldFileWrapper (file.getFullPathName());
    decodeAll (state, wrapper);
    // Releasing comes before the delete, so the wrapper is done with the file when it is removed.
    wrapper->release();
    file.deleteFile();
}

void BM_DecodeWav24FromMemory (benchmark::State& state)
{
    const auto bytes = makeFile (false);
    auto* wrapper = new FenwoldFileWrapper ("bench.wav", bytes.data(), (std::int64_t) bytes.size());
    decodeAll (state, wrapper);
    wrapper->release();
}

void BM_DecodeAiff16FromMemory (benchmark::State& state)
{
    const auto bytes = makeFile (true);
    auto* wrapper = new FenwoldFileWrapper ("bench.aif", bytes.data(), (std::int64_t) bytes.size());
    decodeAll (state, wrapper);
    wrapper->release();
}
} // namespace

BENCHMARK (BM_DecodeWav24FromDisk)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeWav24FromMemory)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DecodeAiff16FromMemory)->Unit (benchmark::kMillisecond);
