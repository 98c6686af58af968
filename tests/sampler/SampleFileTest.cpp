/*
 * Checks that WAV and AIFF files are recognised, walked chunk by chunk, decoded to floats and
 * refused with the right message when broken or unsupported. Most tests build exact bytes with
 * FileBytes and its helpers, open them from memory through OpenedBytes, then look at the header
 * information, the log lines and the decoded frames. Opening and support are separate stages: a
 * file can open and still fail checkSupported. Two tests go through load and real files in
 * temporary folders, because they need a file that shrinks or does not exist.
 */
#include "engine/files/FenwoldFileWrapper.h"
#include "platform/Log.h"
#include "sampler/files/AudioFileHandle.h"

#include "SampleFileBytes.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
using namespace lumora::test;
using Bytes = std::vector<std::uint8_t>;

/** A handle opened on a memory copy of the bytes under the given name. */
struct OpenedBytes
{
    // Some tests pass a temporary that is gone before they call readAll, so later reads must not
    // depend on the caller's bytes. The wrapper is released right after opening for the same kind
    // of reason: from then on the handle has to keep alive whatever it needs.
    OpenedBytes (const Bytes& bytes, const char* name = "test.wav")
    {
        auto* wrapper = new FenwoldFileWrapper (name, bytes.data(), (std::int64_t) bytes.size());
        opened = handle.openFile (wrapper);
        wrapper->release();
        // The lines are taken at the end of opening, so anything logged by a later checkSupported
        // or readAll does not change the counts the tests compare.
        logLines = capture.getLines();
    }

    // Fills left and right and returns the number of frames. The default -1 for both ends means
    // the whole file; otherwise last is inclusive, so 10 to 19 gives ten frames.
    std::int64_t readAll (std::int64_t first = -1, std::int64_t last = -1)
    {
        return handle.readAll (left, right, first, last);
    }

    // Declared before the handle so that capturing starts before the handle exists and ends after
    // it is destroyed.
    platform::ScopedLogCapture capture;
    AudioFileHandle handle;
    bool opened = false;
    juce::StringArray logLines;
    std::unique_ptr<float[]> left, right;
};

// The size after FORM is written as 0 and patched by fixContainerSize once all chunks are in
// place. Pass "AIFC" as the type when the common chunk carries a compression id.
Bytes aiffFile (const Bytes& common, const Bytes& sound, const char* type = "AIFF")
{
    FileBytes f (true);
    f.id ("FORM").u32 (0).id (type).chunk ("COMM", common).chunk ("SSND", aiffSound (sound));
    return f.fixContainerSize().bytes;
}

//==============================================================================
struct DecodeCase
{
    const char* what;
    Bytes file;
    float expectedLeft;
    float expectedRight;
};

TEST (SampleFileDecode, ConvertsEachSampleFormatToFullScale)
{
    // Every file holds a single frame. Integers are divided by half their container's range:
    // 16-bit 0x8000 is -32768 / 32768 = -1. WAV 8-bit is unsigned around 128, so byte 0 gives -1,
    // while AIFF 8-bit is signed, so 0x80 gives -1. The 20-bit case scales by the 24-bit
    // container: bytes 00 10 00 are 4096, divided by 8388608.
    const DecodeCase cases[] = {
        {"WAV 8-bit 0 and 128", waveFile (1, 2, 44100, 8, {0, 128}), -1.0f, 0.0f},
        {"WAV 8-bit 255", waveFile (1, 1, 44100, 8, {255}), 127.0f / 128.0f, 127.0f / 128.0f},
        {"WAV 16-bit 00 80 and ff 7f", waveFile (1, 2, 44100, 16, {0x00, 0x80, 0xff, 0x7f}), -1.0f,
         32767.0f / 32768.0f},
        {"WAV 24-bit 00 00 80 and 00 00 40", waveFile (1, 2, 44100, 24, {0, 0, 0x80, 0, 0, 0x40}), -1.0f, 0.5f},
        {"WAV 20-bit in 24-bit containers", waveFile (1, 2, 44100, 20, {0, 0, 0x80, 0x00, 0x10, 0x00}, 6), -1.0f,
         4096.0f / 8388608.0f},
        {"WAV 32-bit integer", waveFile (1, 2, 44100, 32, {0, 0, 0, 0x80, 0, 0, 0, 0x40}), -1.0f, 0.5f},
        {"WAV 32-bit float", waveFile (3, 2, 44100, 32, {0, 0, 0x40, 0x3f, 0, 0, 0x80, 0xbf}), 0.75f, -1.0f},
        {"AIFF 8-bit signed", aiffFile (aiffCommon (2, 1, 8), {0x80, 0x40}), -1.0f, 0.5f},
        {"AIFF 16-bit", aiffFile (aiffCommon (2, 1, 16), {0x80, 0x00, 0x40, 0x00}), -1.0f, 0.5f},
        {"AIFF 24-bit", aiffFile (aiffCommon (2, 1, 24), {0x80, 0, 0, 0x40, 0, 0}), -1.0f, 0.5f},
        {"AIFC sowt",
         aiffFile (aiffCommon (2, 1, 16, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, "sowt"), {0x00, 0x80, 0x00, 0x40},
                   "AIFC"),
         -1.0f, 0.5f},
        {"AIFC fl32",
         aiffFile (aiffCommon (2, 1, 32, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, "fl32"),
                   {0x3f, 0x40, 0, 0, 0xbf, 0x80, 0, 0}, "AIFC"),
         0.75f, -1.0f},
        {"AIFC in24",
         aiffFile (aiffCommon (2, 1, 24, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, "in24"), {0x80, 0, 0, 0x40, 0, 0},
                   "AIFC"),
         -1.0f, 0.5f},
        {"AIFC in32",
         aiffFile (aiffCommon (2, 1, 32, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, "in32"),
                   {0x80, 0, 0, 0, 0x40, 0, 0, 0}, "AIFC"),
         -1.0f, 0.5f},
        {"mono WAV: right copies left", waveFile (1, 1, 44100, 16, {0x00, 0xc0}), -0.5f, -0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenedBytes file (c.file);
        ASSERT_TRUE (file.opened);
        // An assertion, not an expectation, because the lines below index the arrays; a failure
        // ends the test and skips the remaining cases.
        ASSERT_EQ (file.readAll(), 1);
        EXPECT_FLOAT_EQ (file.left[0], c.expectedLeft);
        EXPECT_FLOAT_EQ (file.right[0], c.expectedRight);
    }
}

TEST (SampleFileDecode, ReadsTheExtensibleFormatsSubFormat)
{
    FileBytes format (false);
    format.bytes = waveFormat (0xFFFE, 2, 44100, 6, 24);
    // The 22 counts the extension bytes that follow it: 2 for the valid bits, 4 for the channel
    // mask and 16 for the sub-format, whose first two bytes hold the real format tag. The samples
    // still advance by 3 bytes each, as the block align of 6 for two channels says.
    format.u16 (22).u16 (20).u32 (3).u16 (1).zeros (14); // 20 valid bits, PCM sub-format

    FileBytes f (false);
    f.id ("RIFF").u32 (0).id ("WAVE").chunk ("fmt ", format.bytes).chunk ("data", {0, 0, 0x80, 0, 0, 0x40});
    OpenedBytes file (f.fixContainerSize().bytes);

    ASSERT_TRUE (file.opened);
    EXPECT_EQ (file.handle.getInformation().bitsPerSample, 20);
    EXPECT_TRUE (file.handle.checkSupported());
    ASSERT_EQ (file.readAll(), 1);
    EXPECT_FLOAT_EQ (file.left[0], -1.0f);
    EXPECT_FLOAT_EQ (file.right[0], 0.5f);
}

//==============================================================================
TEST (SampleFileChunks, WalksChunksBySizeWithPadBytesInAnyOrder)
{
    // An odd-sized unknown chunk and a cue chunk before the format, a LIST after it.
    FileBytes cue (false);
    // A count, then 24 bytes per cue point. Each point also contains the text "data", which must
    // not be mistaken for the data chunk.
    cue.u32 (2);

    for (int i = 0; i < 2; ++i)
        cue.u32 ((std::uint32_t) i + 1)
            .u32 (100u * (std::uint32_t) i)
            .id ("data")
            .u32 (0)
            .u32 (0)
            .u32 (100u * (std::uint32_t) i);

    FileBytes list (false);
    list.id ("INFO").id ("ICMT").u32 (3).raw ({'d', 'a', 0, 0});

    FileBytes f (false);
    f.id ("RIFF").u32 (0).id ("WAVE");
    // The body spells "data" and is 5 bytes long, so a search for the id would stop here, and a
    // walk that forgets the pad byte would be one byte off for all later chunks.
    f.chunk ("junk", {'d', 'a', 't', 'a', 9});
    f.chunk ("cue ", cue.bytes);
    f.chunk ("fmt ", waveFormat (1, 1, 44100, 2, 16));
    f.chunk ("LIST", list.bytes);
    f.chunk ("data", {0x00, 0x40, 0x00, 0xc0});
    OpenedBytes file (f.fixContainerSize().bytes);

    ASSERT_TRUE (file.opened);
    const auto& header = file.handle.getWaveHeader();
    EXPECT_EQ (header.cue.cuePoints.size(), 2u);
    EXPECT_EQ (header.cue.cuePoints[1]->position, 100u);
    EXPECT_TRUE (idEquals (header.list.listType, "INFO"));
    EXPECT_EQ (file.handle.getInformation().frames, 2);
    ASSERT_EQ (file.readAll(), 2);
    EXPECT_FLOAT_EQ (file.left[0], 0.5f);
    EXPECT_FLOAT_EQ (file.left[1], -0.5f);
}

TEST (SampleFileChunks, ReadsAiffWithVersionChunkAndSoundBeforeCommon)
{
    FileBytes f (true);
    f.id ("FORM").u32 (0).id ("AIFC");
    f.chunk ("FVER", {0xa2, 0x80, 0x51, 0x40});
    // The sound comes before the chunk that describes it, so its position has to be remembered
    // until the format is known. The 3-byte ANNO chunk in between adds a pad byte to the walk.
    f.chunk ("SSND", aiffSound ({0x40, 0x00, 0xc0, 0x00}));
    f.chunk ("ANNO", {'o', 'd', 'd'});
    f.chunk ("COMM", aiffCommon (1, 2, 16, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, "NONE"));
    OpenedBytes file (f.fixContainerSize().bytes, "no-extension");

    ASSERT_TRUE (file.opened);
    EXPECT_TRUE (file.handle.isAiff());
    EXPECT_EQ (file.handle.getInformation().sampleRate, 44100);
    ASSERT_EQ (file.readAll(), 2);
    EXPECT_FLOAT_EQ (file.left[0], 0.5f);
    EXPECT_FLOAT_EQ (file.left[1], -0.5f);
}

TEST (SampleFileChunks, ChoosesTheFormatByTheFirstBytesNotTheName)
{
    OpenedBytes wavNamedAif (waveFile (1, 1, 44100, 16, {0, 0}), "sound.aif");
    OpenedBytes aiffNamedWav (aiffFile (aiffCommon (1, 1, 16), {0, 0}), "sound.wav");
    OpenedBytes upperCase (waveFile (1, 1, 44100, 16, {0, 0}), "SOUND.Wav");

    EXPECT_TRUE (wavNamedAif.opened && wavNamedAif.handle.isWav());
    EXPECT_TRUE (aiffNamedWav.opened && aiffNamedWav.handle.isAiff());
    EXPECT_TRUE (upperCase.opened && upperCase.handle.isWav());
}

//==============================================================================
Bytes withU32At (Bytes bytes, size_t offset, std::uint32_t value, bool big = false)
{
    // Overwrites four bytes in the copy, lowest byte first unless big is set. There is no bounds
    // check: offset + 4 must not exceed the size.
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (std::uint8_t) (value >> (big ? 8 * (3 - i) : 8 * i));

    return bytes;
}

struct HostileCase
{
    const char* what;
    Bytes file;
    bool opens;             // a file whose data is merely cut short still opens
    std::int64_t maxFrames; // frames it may then claim
};

TEST (SampleFileHostile, RefusesOrBoundsBrokenHeadersWithoutLargeAllocations)
{
    const auto plain = waveFile (1, 2, 44100, 16, Bytes (16, 1)); // fmt at 12, data chunk at 36
    // Offsets used below: COMM size at 16, channels at 20, frame count at 22, SSND size at 42 and
    // sound offset at 46. Both files hold 16 bytes of 4-byte frames, so four frames is the most
    // they can give.
    const auto aiff = aiffFile (aiffCommon (2, 4, 16), Bytes (16, 1));

    Bytes extraBeforeData = waveFile (1, 2, 44100, 16, Bytes (16, 1));
    // The size f8 ff ff ff is -8 when read as signed. Added to the 8-byte chunk header it moves
    // the walk by nothing, so a reader that accepted it would visit this chunk forever.
    extraBeforeData.insert (extraBeforeData.begin() + 36, {'J', 'U', 'N', 'K', 0xf8, 0xff, 0xff, 0xff});

    Bytes pastTheEnd = plain;
    // Here the size is 0x1000, or 4096 bytes, far more than the file holds.
    pastTheEnd.insert (pastTheEnd.begin() + 36, {'J', 'U', 'N', 'K', 0x00, 0x10, 0x00, 0x00});

    // The patches write whole 32-bit fields, so two 16-bit values can change at once: at 20 the
    // low half is the format tag and the high half the channel count, so 1u means PCM with zero
    // channels. Cutting 6 of the 16 data bytes leaves 10, which is two whole frames and a
    // remainder that must not count.
    const HostileCase cases[] = {
        {"empty", {}, false, 0},
        {"RIFF header only", Bytes (plain.begin(), plain.begin() + 12), false, 0},
        {"cut inside the format chunk", Bytes (plain.begin(), plain.begin() + 30), false, 0},
        {"cut inside the data chunk header", Bytes (plain.begin(), plain.begin() + 40), false, 0},
        {"cut inside the data", Bytes (plain.begin(), plain.end() - 6), true, 2},
        {"data claiming 2^31 frames", withU32At (plain, 40, 0x80000000u * 4u - 4u), true, 4},
        {"data size 0xffffffff", withU32At (plain, 40, 0xffffffffu), true, 4},
        {"negative chunk size before the data", extraBeforeData, false, 0},
        {"chunk size past the end", pastTheEnd, false, 0},
        {"negative format chunk size", withU32At (plain, 16, 0xfffffff0u), false, 0},
        {"zero channels", withU32At (plain, 20, 1u), false, 0},
        {"zero block align", withU32At (plain, 32, 16u << 16), false, 0},
        {"negative channels", withU32At (plain, 20, 1u | (0xffffu << 16)), false, 0},
        {"RIFF size 0xffffffff", withU32At (plain, 4, 0xffffffffu), true, 4},
        {"RIFF and data sizes 0", withU32At (withU32At (plain, 4, 0), 40, 0), true, 4},
        {"AIFF claiming 2^31 frames", withU32At (aiff, 22, 0x80000000u, true), true, 4},
        {"AIFF sound chunk past the end", withU32At (aiff, 42, 0x7ffffff0u, true), true, 4},
        {"AIFF sound offset past the end", withU32At (aiff, 46, 0x7ffffff0u, true), true, 0},
        {"AIFF negative common size", withU32At (aiff, 16, 0xfffffff0u, true), false, 0},
        {"AIFF zero channels", withU32At (aiff, 20, 0x00000000u, true), false, 0},
        {"AIFF cut inside the common chunk", Bytes (aiff.begin(), aiff.begin() + 30), false, 0},
        {"not audio", Bytes (64, 'x'), false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenedBytes file (c.file);
        EXPECT_EQ (file.opened, c.opens);

        if (!c.opens)
        {
            // One line says why; no dialog is involved.
            EXPECT_EQ (file.logLines.size(), 1);
            EXPECT_FALSE (file.handle.checkSupported() && file.handle.getInformation().frames > 0);
        }

        // Checked for refused files too: there the limit is 0, and readAll must cope with a handle
        // that failed to open.
        EXPECT_LE (file.handle.getInformation().frames, c.maxFrames);
        EXPECT_LE (file.readAll(), c.maxFrames);
    }
}

//==============================================================================
TEST (SampleFileRange, ClampsTheRangeAndNeverWraps)
{
    Bytes data;

    // Frame k holds k in its high byte, so its value is k * 256 / 32768 and shows which frame was
    // read.
    for (int k = 0; k < 30; ++k)
        data.insert (data.end(), {0, (std::uint8_t) k});

    OpenedBytes file (waveFile (1, 1, 44100, 16, data));
    ASSERT_TRUE (file.opened);

    ASSERT_EQ (file.readAll (10, 19), 10);
    EXPECT_FLOAT_EQ (file.left[0], 10.0f * 256.0f / 32768.0f);
    EXPECT_FLOAT_EQ (file.left[9], 19.0f * 256.0f / 32768.0f);

    // The end is clamped to frame 29, leaving frames 25 to 29.
    ASSERT_EQ (file.readAll (25, 1000), 5);
    EXPECT_FLOAT_EQ (file.left[4], 29.0f * 256.0f / 32768.0f);

    // A start past the end and a reversed range both give no frames.
    EXPECT_EQ (file.readAll (40, 50), 0);
    EXPECT_EQ (file.readAll (5, 2), 0);
}

TEST (SampleFileRange, FramesMissingFromAShortenedFileAreZeros)
{
    TempFolders folders;
    ASSERT_TRUE (folders.isValid());

    // Larger than a stdio buffer, so that the frames cut off are not read from one.
    constexpr int frames = 10000;
    Bytes data;

    for (int k = 0; k < frames; ++k)
        data.insert (data.end(), {0, 0x40});

    const auto bytes = waveFile (1, 1, 44100, 16, data);
    const auto path = folders.root().getChildFile ("short.wav");
    ASSERT_TRUE (path.replaceWithData (bytes.data(), bytes.size()));

    AudioFileHandle handle;
    ASSERT_TRUE (handle.load (path.getFullPathName()));
    ASSERT_EQ (handle.getInformation().frames, frames);

    // The file loses its last 6000 frames after it was opened (in place: the open file sees it).
    std::filesystem::resize_file (path.getFullPathName().toStdString(), bytes.size() - 12000);

    std::unique_ptr<float[]> left, right;
    // The count still comes from the header read at opening. 12000 bytes are 6000 two-byte frames,
    // so frames 0 to 3999 keep their 0.5 and the rest must be zeros, not leftover memory.
    ASSERT_EQ (handle.readAll (left, right, -1, -1), frames);
    EXPECT_FLOAT_EQ (left[3999], 0.5f);
    EXPECT_FLOAT_EQ (left[4000], 0.0f);
    EXPECT_FLOAT_EQ (right[frames - 1], 0.0f);
}

TEST (SampleFileRange, DataSizeZeroRunsToTheEndOfTheRiff)
{
    // Only the data size is cleared; the RIFF size still covers the 16 bytes, which make four
    // frames of 4 bytes.
    auto bytes = withU32At (waveFile (1, 2, 44100, 16, Bytes (16, 0)), 40, 0);
    OpenedBytes file (bytes);
    ASSERT_TRUE (file.opened);
    EXPECT_EQ (file.handle.getInformation().frames, 4);
}

//==============================================================================
struct SupportCase
{
    const char* what;
    Bytes file;
    bool supported;
    const char* message;
};

TEST (SampleFileSupport, RefusesWithTheSamplersTexts)
{
    // The first two bytes are the exponent, biased by 16383, and the next hold the mantissa.
    // 0x400D halves what 0x400E would give, so 0xAC44 means 22050 here instead of 44100.
    const std::vector<std::uint8_t> rate48k{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> rate22k{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

    // All of these files open; only checkSupported tells them apart. The rules differ by type:
    // 48000 Hz is accepted for WAV but refused for AIFF. A supported file must leave the message
    // empty.
    const SupportCase cases[] = {
        {"16-bit stereo WAV at 48000", waveFile (1, 2, 48000, 16, Bytes (4, 0)), true, ""},
        {"20-bit WAV", waveFile (1, 1, 44100, 20, Bytes (3, 0), 3), true, ""},
        {"12-bit WAV", waveFile (1, 1, 44100, 12, Bytes (2, 0), 2), false,
         "That wave file has a bit depth of 12. You can only load 16/24/32 bit files"},
        {"three channels", waveFile (1, 3, 44100, 16, Bytes (6, 0)), false,
         "Sorry, you can only load mono or stereo wave files."},
        {"WAV at 22050", waveFile (1, 1, 22050, 16, Bytes (2, 0)), false,
         "That wave file has a sample rate of 22050 Hz. You can only load 44.1kHz files."},
        {"AIFF at 44100", aiffFile (aiffCommon (2, 1, 16), Bytes (4, 0)), true, ""},
        {"AIFF at 48000", aiffFile (aiffCommon (2, 1, 16, rate48k), Bytes (4, 0)), false,
         "That AIFF audio file has a sample rate of 48000 Hz. You can only load 44.1kHz files."},
        {"AIFF at 22050", aiffFile (aiffCommon (1, 1, 16, rate22k), Bytes (2, 0)), false,
         "That AIFF audio file has a sample rate of 22050 Hz. You can only load 44.1kHz files."},
        {"AIFF with four channels", aiffFile (aiffCommon (4, 1, 16), Bytes (8, 0)), false,
         "Sorry, you can only load mono or stereo AIFF files."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenedBytes file (c.file);
        ASSERT_TRUE (file.opened);
        EXPECT_EQ (file.handle.checkSupported(), c.supported);
        EXPECT_EQ (file.handle.getMessage(), juce::String (c.message));
    }
}

TEST (SampleFileSupport, RefusesCompressedDataWithItsText)
{
    // Unlike the cases above, compressed data is refused while opening, and the same text must
    // reach both the message and the log.
    OpenedBytes adpcm (waveFile (2, 1, 44100, 4, Bytes (8, 0), 1));
    EXPECT_FALSE (adpcm.opened);
    EXPECT_EQ (adpcm.handle.getMessage(),
               "That wave file is compressed (format 2). You can only load PCM or float files");
    ASSERT_EQ (adpcm.logLines.size(), 1);
    EXPECT_TRUE (adpcm.logLines[0].contains (adpcm.handle.getMessage()));

    OpenedBytes ima (
        aiffFile (aiffCommon (1, 1, 16, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, "ima4"), Bytes (34, 0), "AIFC"));
    EXPECT_FALSE (ima.opened);
    EXPECT_EQ (ima.handle.getMessage(),
               "That AIFF file is compressed (ima4). You can only load uncompressed or 32 bit float files");
}

TEST (SampleFileSupport, ConvertsAiffRates)
{
    // Exponent 0x400F doubles 0xBB80 to 96000, and 0x3FFF with only the top mantissa bit set is
    // exactly 1. A set sign bit must give 0, and the largest exponent must be held at the highest
    // int instead of overflowing.
    const std::pair<std::vector<std::uint8_t>, int> rates[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100}, {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000},
        {{0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 96000}, {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0},     {{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 2147483647},
    };

    for (const auto& [bytes, expected] : rates)
    {
        AIFFHeader header;
        std::copy (bytes.begin(), bytes.end(), header.rate.begin());
        EXPECT_EQ (header.getSampleRate(), expected);
    }
}

TEST (SampleFileLoad, AMissingFileIsNotSupported)
{
    TempFolders folders;
    ASSERT_TRUE (folders.isValid());
    platform::ScopedLogCapture capture;

    AudioFileHandle handle;
    // The folder is new and nothing was written to it, so the path cannot exist; the failure must
    // still leave one log line.
    EXPECT_FALSE (handle.load (folders.root().getChildFile ("none.wav").getFullPathName()));
    EXPECT_EQ (handle.getMessage(), "This file is not supported.");
    EXPECT_EQ (capture.getLines().size(), 1);
}
} // namespace
