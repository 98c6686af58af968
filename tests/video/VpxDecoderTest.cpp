// The video file decoder against clips that vpxenc makes from a generated picture sequence at test
// time (VP8 and VP9, IVF and WebM, and a raw stream cut from the IVF file): frame counts and times,
// pixels against vpxdec's own I420 output converted here with the BT.601 formulas, scaling, tint
// and luma as alpha, and corrupt, truncated and foreign files.

#include "platform/Log.h"
#include "video/media/VpxDecoder.h"

#include "RunCommand.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

namespace
{
// Builds four small VP8 and VP9 clips with the vpxenc tool and checks what VpxDecoder makes of
// them. ClipFolder writes the picture pattern, encodes it on first use and keeps the files until
// the program exits, so the tests share one set and must not alter it. Most tests open a clip and
// run it through decodeAll(), which gathers pictures and times until the decoder reports the end.
// The results are held against vpxdec's planes, against each other, or, for damaged copies made in
// memory, against limits on the picture count and expected log lines.
constexpr int clipWidth = 64, clipHeight = 48, clipFrames = 10;

/** The test pattern: colour bars that move one column per frame, over a vertical grey ramp. */
void writeY4m (const juce::File& file)
{
    juce::MemoryBlock data;
    juce::String header = "YUV4MPEG2 W" + juce::String (clipWidth) + " H" + juce::String (clipHeight)
                          + " F30:1 Ip A1:1 C420jpeg\n";
    data.append (header.toRawUTF8(), header.getNumBytesAsUTF8());

    for (int f = 0; f < clipFrames; ++f)
    {
        data.append ("FRAME\n", 6);
        // I420 keeps one U and one V sample for each 2 by 2 block of pixels, so 3072 luma bytes go
        // with 768 bytes in each chroma plane.
        std::vector<uint8_t> y (clipWidth * clipHeight), u (clipWidth * clipHeight / 4), v (u.size());

        // The largest value is 30 + 47 * 3 + 4 * 10 = 211, at the bottom right of the last frame,
        // so the cast to a byte never wraps.
        for (int row = 0; row < clipHeight; ++row)
            for (int col = 0; col < clipWidth; ++col)
                y[(size_t) (row * clipWidth + col)] = (uint8_t) (30 + row * 3 + ((col + f) / 16) * 10);

        for (int row = 0; row < clipHeight / 2; ++row)
            for (int col = 0; col < clipWidth / 2; ++col)
            {
                // A chroma column covers two luma columns, hence col * 2, which keeps the colour
                // bars in step with the luma bars. The bar number runs from 0 to 3, so U goes from
                // 64 to 184 while V falls from 200 to 80.
                const int bar = ((col * 2 + f) / 16) % 4;
                u[(size_t) (row * clipWidth / 2 + col)] = (uint8_t) (64 + bar * 40);
                v[(size_t) (row * clipWidth / 2 + col)] = (uint8_t) (200 - bar * 40);
            }

        data.append (y.data(), y.size());
        data.append (u.data(), u.size());
        data.append (v.data(), v.size());
    }

    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

struct Clip
{
    const char* name;
    const char* codec;
    const char* container;
};

const Clip clips[] = {{"vp8.ivf", "vp8", "--ivf"},
                      {"vp8.webm", "vp8", "--webm"},
                      {"vp9.ivf", "vp9", "--ivf"},
                      {"vp9.webm", "vp9", "--webm"}};

/** The clips, made once for the whole binary. */
class ClipFolder
{
public:
    // The folder is made on the first call, so a run that needs no clip never starts the encoder.
    // Its destructor deletes the files when the program exits.
    static ClipFolder& get()
    {
        static ClipFolder folder;
        return folder;
    }

    juce::File file (const juce::String& name) const { return root.getChildFile (name); }

    /** The I420 planes vpxdec decodes from a clip, frame after frame. */
    std::vector<uint8_t> vpxdecI420 (const char* name)
    {
        // Each call runs vpxdec again and writes its planes beside the clip. If the tool fails to
        // write a file, the block stays empty and the callers' size checks report it.
        auto out = file (juce::String (name) + ".yuv");
        lumora::test::runCommand ("vpxdec --i420 -o '" + out.getFullPathName().toStdString() + "' '"
                                  + file (name).getFullPathName().toStdString() + "' 2>/dev/null");
        juce::MemoryBlock block;
        out.loadFileAsData (block);
        auto* bytes = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (bytes, bytes + block.getSize());
    }

private:
    ClipFolder()
    {
        // createTempFile() only picks an unused name, so the folder itself still has to be
        // created.
        root = juce::File::createTempFile ("lumora-clips");
        root.createDirectory();
        const auto y4m = file ("pattern.y4m");
        writeY4m (y4m);

        // Without lag and automatic alternate reference frames the encoder adds no hidden frames,
        // so the steps counted in the tests match the pictures. The low quantizer limits keep the
        // loss small.
        for (const auto& clip : clips)
            lumora::test::runCommand (std::string ("vpxenc --codec=") + clip.codec + " " + clip.container
                                      + " --good --cpu-used=4 --lag-in-frames=0 --auto-alt-ref=0 --end-usage=q"
                                        " --cq-level=4 --min-q=2 --max-q=10 --limit="
                                      + std::to_string (clipFrames) + " -o '"
                                      + file (clip.name).getFullPathName().toStdString() + "' '"
                                      + y4m.getFullPathName().toStdString() + "' 2>/dev/null");

        // A raw stream: the IVF frames with 4-byte size prefixes only.
        juce::MemoryBlock ivf, raw;
        file ("vp8.ivf").loadFileAsData (ivf);
        auto* bytes = static_cast<const uint8_t*> (ivf.getData());

        // An IVF file has a 32-byte header, then for each frame a 4-byte little-endian size, an
        // 8-byte timestamp and the data. A first frame of 500 bytes puts the next header at 32 +
        // 12 + 500 = 544. Only the size and the data are copied, so the raw stream carries no
        // times.
        for (size_t pos = 32; pos + 12 <= ivf.getSize();)
        {
            const uint32_t size = (uint32_t) bytes[pos] | (uint32_t) bytes[pos + 1] << 8 | (uint32_t) bytes[pos + 2] << 16
                                  | (uint32_t) bytes[pos + 3] << 24;
            raw.append (bytes + pos, 4);
            raw.append (bytes + pos + 12, size);
            pos += 12 + size;
        }

        file ("vp8.raw").replaceWithData (raw.getData(), raw.getSize());
    }

    ~ClipFolder() { root.deleteRecursively(); }

    juce::File root;
};

// What one pass over a clip gave: images and times run in parallel, nullSteps counts the steps
// without a picture, and ended tells a reported end from a pass that ran out of steps.
struct Decoded
{
    std::vector<juce::Image> images;
    std::vector<double> times;
    int nullSteps = 0;
    bool ended = false;
};

// Steps the decoder until it reports the end. The cap of 1000 steps turns a decoder that never
// ends into a failed check on ended instead of a hang. The picture is looked at before the end
// flag, so one that arrived together with the end would still be kept.
Decoded decodeAll (VpxDecoder& decoder, int scaleW = 0, int scaleH = 0, bool luma = false, juce::uint32 tint = 0xFFFFFFFF)
{
    Decoded result;

    for (int step = 0; step < 1000; ++step)
    {
        double ts = -1.0;
        bool end = false;
        auto image = decoder.decodeNextFrame (scaleW, scaleH, luma, tint, &ts, &end);

        if (image.isValid())
        {
            result.images.push_back (image);
            result.times.push_back (ts);
        }
        else
            ++result.nullSteps;

        if (end)
        {
            result.ended = true;
            break;
        }
    }

    return result;
}

// Clamps before rounding, so -18.6 becomes 0, 254.6 becomes 255 and nothing wraps in the later
// cast to a byte.
int clampByte (double v)
{
    return (int) std::lround (std::min (255.0, std::max (0.0, v)));
}

/** BT.601 limited-range YUV to RGB, computed independently of libyuv. */
juce::Colour referenceColour (int y, int u, int v)
{
    // Luma 16 is black and 235 is white: 1.164383 * (235 - 16) is 255 when both chroma samples are
    // at their neutral 128.
    const double c = 1.164383 * (y - 16), d = u - 128, e = v - 128;
    return juce::Colour ((juce::uint8) clampByte (c + 1.596027 * e), (juce::uint8) clampByte (c - 0.391762 * d - 0.812968 * e),
                         (juce::uint8) clampByte (c + 2.017232 * d));
}

// Takes one Clip as its parameter, so the test body below runs once for each codec and container.
class VpxDecoderTest : public ::testing::TestWithParam<Clip>
{
};
} // namespace

TEST_P (VpxDecoderTest, FramesTimesAndPixelsMatchTheEncodersInputAndVpxdec)
{
    const auto& clip = GetParam();
    auto& folder = ClipFolder::get();
    // The encoder's exit status is not looked at when the clips are made, so a missing tool shows
    // up here.
    ASSERT_TRUE (folder.file (clip.name).existsAsFile()) << "vpxenc made no " << clip.name;

    VpxDecoder decoder;
    ASSERT_TRUE (decoder.open (folder.file (clip.name).getFullPathName()));
    EXPECT_EQ (decoder.getStreamInfo().width, clipWidth);
    EXPECT_EQ (decoder.getStreamInfo().height, clipHeight);
    EXPECT_EQ (decoder.getStreamInfo().fourcc, juce::String (clip.codec) == "vp8" ? video::fourccVp8 : video::fourccVp9);

    auto decoded = decodeAll (decoder);
    ASSERT_TRUE (decoded.ended);
    ASSERT_EQ ((int) decoded.images.size(), clipFrames);
    const bool webm = juce::String (clip.name).endsWith ("webm");

    for (int f = 0; f < clipFrames; ++f)
    {
        // IVF times must match the exact value, while WebM times are compared as whole
        // milliseconds. Frame 2 is due at 66.67 ms, so a WebM time of 66 or 67 passes.
        const double expected = f * 1000.0 / 30.0;
        EXPECT_NEAR (decoded.times[(size_t) f], webm ? std::floor (expected) : expected, webm ? 1.0 : 1.0e-9) << f;
    }

    // Every pixel within 2 of vpxdec's planes converted here.
    const auto planes = folder.vpxdecI420 (clip.name);
    // 64 * 48 * 3 / 2 = 4608 bytes for each frame: the luma plane, then two chroma planes of a
    // quarter its size.
    const size_t frameBytes = clipWidth * clipHeight * 3 / 2;
    ASSERT_EQ (planes.size(), frameBytes * clipFrames);
    int worst = 0;

    for (int f = 0; f < clipFrames; ++f)
    {
        const auto* y = planes.data() + frameBytes * (size_t) f;
        const auto* u = y + clipWidth * clipHeight;
        const auto* v = u + clipWidth * clipHeight / 4;
        const auto& image = decoded.images[(size_t) f];
        ASSERT_EQ (image.getWidth(), clipWidth);
        ASSERT_EQ (image.getHeight(), clipHeight);

        for (int row = 0; row < clipHeight; ++row)
            for (int col = 0; col < clipWidth; ++col)
            {
                // Four neighbouring pixels share a chroma sample. The last pixel (63, 47) gives 23
                // * 32 + 31 = 767, the end of the 768-byte plane.
                const int chroma = (row / 2) * (clipWidth / 2) + col / 2;
                const auto expected = referenceColour (y[row * clipWidth + col], u[chroma], v[chroma]);
                const auto actual = image.getPixelAt (col, row);
                // One running maximum over all frames gives a single report instead of one for
                // each bad pixel. The alpha term makes a picture that is not opaque fail the same
                // limit.
                worst = std::max ({worst, std::abs (actual.getRed() - expected.getRed()),
                                   std::abs (actual.getGreen() - expected.getGreen()),
                                   std::abs (actual.getBlue() - expected.getBlue()), 255 - actual.getAlpha()});
            }
    }

    EXPECT_LE (worst, 2) << clip.name;
}

// GoogleTest allows only letters, digits and underscores in these names, so vp8.ivf becomes
// vp8_ivf.
INSTANTIATE_TEST_SUITE_P (Clips, VpxDecoderTest, ::testing::ValuesIn (clips),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replaceCharacter ('.', '_').toStdString(); });

TEST (VpxDecoder, RawStreamsPlayAtThirtyFramesPerSecond)
{
    VpxDecoder decoder;
    ASSERT_TRUE (decoder.open (ClipFolder::get().file ("vp8.raw").getFullPathName()));
    EXPECT_EQ (decoder.getStreamInfo().kind, video::ContainerKind::raw);
    const auto decoded = decodeAll (decoder);
    ASSERT_EQ ((int) decoded.images.size(), clipFrames);
    // Raw frames carry no times, so frame 3 is placed by counting: 3 * 1000 / 30 = 100 ms.
    EXPECT_DOUBLE_EQ (decoded.times[3], 100.0);
}

TEST (VpxDecoder, TheStepAfterTheLastPictureReportsTheEndAndEveryLaterOneToo)
{
    VpxDecoder decoder;
    ASSERT_TRUE (decoder.open (ClipFolder::get().file ("vp8.ivf").getFullPathName()));
    const auto decoded = decodeAll (decoder);
    // The end comes on a step of its own, the eleventh, and not together with the tenth picture.
    EXPECT_EQ (decoded.nullSteps, 1);

    for (int i = 0; i < 3; ++i)
    {
        bool end = false;
        EXPECT_FALSE (decoder.decodeNextFrame (0, 0, false, 0xFFFFFFFF, nullptr, &end).isValid());
        EXPECT_TRUE (end);
    }

    // Re-opening starts again from the first frame.
    ASSERT_TRUE (decoder.open (ClipFolder::get().file ("vp8.ivf").getFullPathName()));
    EXPECT_EQ ((int) decodeAll (decoder).images.size(), clipFrames);
}

TEST (VpxDecoder, ScalesTintsAndTakesAlphaFromLumaKeepingPixelsPremultiplied)
{
    const auto path = ClipFolder::get().file ("vp9.webm").getFullPathName();
    // Decoding uses up a stream, so each variant gets its own decoder on the same file.
    VpxDecoder plain, scaled, tinted, luma, both;
    ASSERT_TRUE (plain.open (path) && scaled.open (path) && tinted.open (path) && luma.open (path) && both.open (path));

    const auto a = decodeAll (plain);
    const auto s = decodeAll (scaled, 32, 24);
    // A grey tint of 0x80 multiplies each colour by 128/255, about one half. The width of 0 beside
    // a height of 24 checks in the same pass that a lone size is ignored.
    const auto noScale = decodeAll (tinted, 0, 24, false, 0xFF808080);
    const auto l = decodeAll (luma, 0, 0, true);
    const auto b = decodeAll (both, 0, 0, true, 0x80FF0000);
    ASSERT_EQ (s.images.size(), a.images.size());
    ASSERT_EQ (noScale.images.size(), a.images.size());
    ASSERT_EQ (l.images.size(), a.images.size());
    ASSERT_EQ (b.images.size(), a.images.size());

    EXPECT_EQ (s.images[0].getWidth(), 32);
    EXPECT_EQ (s.images[0].getHeight(), 24);
    EXPECT_EQ (noScale.images[0].getWidth(), clipWidth); // scaling needs both sizes

    for (auto [x, y] : {std::pair{5, 5}, {40, 20}, {63, 47}, {20, 40}})
    {
        const auto original = a.images[2].getPixelAt (x, y);
        const auto half = noScale.images[2].getPixelAt (x, y);
        // The tolerance of 1 covers the integer division and the tint not being exactly one half:
        // 201 / 2 gives 100, while 201 * 128 / 255 is 100.9.
        EXPECT_NEAR (half.getRed(), original.getRed() / 2, 1);
        EXPECT_NEAR (half.getGreen(), original.getGreen() / 2, 1);
        EXPECT_NEAR (half.getBlue(), original.getBlue() / 2, 1);
        EXPECT_EQ (half.getAlpha(), 255);

        // Luma as alpha: premultiplied colours (the un-premultiplied colour is the original).
        juce::Image::BitmapData lumaData (l.images[2], juce::Image::BitmapData::readOnly);
        // getPixelAt() undoes the premultiplication, so the stored bytes are read directly. A
        // colour above its own alpha cannot occur in a premultiplied pixel.
        const auto* raw = reinterpret_cast<const juce::PixelARGB*> (lumaData.getPixelPointer (x, y));
        EXPECT_LE (raw->getRed(), raw->getAlpha());
        EXPECT_LE (raw->getGreen(), raw->getAlpha());
        EXPECT_LE (raw->getBlue(), raw->getAlpha());
        const auto unpremultiplied = l.images[2].getPixelAt (x, y);

        // Undoing the premultiplication magnifies rounding: at alpha 60 one step of the stored
        // colour is worth 255 / 60, over 4 steps of the result. Darker pixels are therefore left
        // out.
        if (unpremultiplied.getAlpha() > 60)
            EXPECT_NEAR (unpremultiplied.getRed(), original.getRed(), 4);

        // A red tint at half alpha over luma alpha: no green or blue, alpha halved again.
        const auto redHalf = b.images[2].getPixelAt (x, y);
        // For a luma alpha of 200 the half-transparent tint should leave about 200 * 128 / 255 =
        // 100.
        EXPECT_NEAR (redHalf.getAlpha(), unpremultiplied.getAlpha() * 128 / 255, 2);
        EXPECT_EQ (redHalf.getGreen(), 0);
        EXPECT_EQ (redHalf.getBlue(), 0);
    }
}

TEST (VpxDecoder, TheLumaOfTheFirstClipPixelBecomesItsAlpha)
{
    VpxDecoder decoder;
    ASSERT_TRUE (decoder.open (ClipFolder::get().file ("vp8.ivf").getFullPathName()));
    const auto decoded = decodeAll (decoder, 0, 0, true);
    const auto planes = ClipFolder::get().vpxdecI420 ("vp8.ivf");
    ASSERT_FALSE (decoded.images.empty());
    // The luma plane of frame 0 comes first in the planes, so (33, 17) is found at 17 * 64 + 33 =
    // 1121. No colour conversion lies between that byte and the alpha, so the match must be exact.
    ASSERT_GE (planes.size(), (size_t) clipWidth * clipHeight);

    for (auto [x, y] : {std::pair{0, 0}, {33, 17}, {63, 47}})
        EXPECT_EQ (decoded.images[0].getPixelAt (x, y).getAlpha(), planes[(size_t) (y * clipWidth + x)]);
}

//==============================================================================
namespace
{
// Gives the caller a copy in memory that it can damage without touching the shared clips.
juce::MemoryBlock loadClip (const char* name)
{
    juce::MemoryBlock block;
    ClipFolder::get().file (name).loadFileAsData (block);
    return block;
}

// Writes the low byte first, so 0x10000001 is stored as 01 00 00 10. The block must already reach
// to offset + 4.
void putLe32 (juce::MemoryBlock& block, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xFF);
}
} // namespace

TEST (VpxDecoder, CorruptTruncatedAndForeignFilesAreRefusedOrEndCleanly)
{
    // One damaged input and what is expected of it. The bytes are made only when the case runs,
    // maxPictures is an upper limit and not an exact count, and a null logged skips the log check.
    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock()> make;
        bool opens;
        int maxPictures;
        const char* logged;
    };

    // In the IVF cases, offset 4 holds the version and offset 32 the first frame's size.
    // 0x10000001 is refused as a size, while 0x0FFFFFFF lies just below 256 MiB, passes that limit
    // and fails only when the data runs out.
    const Case cases[] = {
        {"empty", [] { return juce::MemoryBlock(); }, false, 0, "Unrecognized input file type."},
        {"text", [] { return juce::MemoryBlock ("this is not a video at all, not even close", 43); }, false, 0,
         "Unrecognized input file type."},
        {"first word at 256 MiB", [] { juce::MemoryBlock b (64, true); putLe32 (b, 0, 0x10000000); return b; }, false, 0,
         "Unrecognized input file type."},
        {"IVF cut in the middle of a frame",
         [] { auto b = loadClip ("vp8.ivf"); b.setSize (b.getSize() / 2); return b; }, true, clipFrames - 1,
         "Failed to read full frame"},
        {"IVF frame size of 256 MiB and more",
         [] { auto b = loadClip ("vp8.ivf"); putLe32 (b, 32, 0x10000001); return b; }, true, 0, "Read invalid frame size"},
        {"IVF frame size past the end",
         [] { auto b = loadClip ("vp9.ivf"); putLe32 (b, 32, 0x0FFFFFFF); return b; }, true, 0, "Failed to read full frame"},
        {"IVF version 1", [] { auto b = loadClip ("vp8.ivf"); b[4] = 1; return b; }, true, clipFrames,
         "Unrecognized IVF version"},
        {"IVF with garbage frames",
         [] {
             auto b = loadClip ("vp8.ivf");
             // Starts at 32 + 12 = 44, the first byte of frame data, so the file header and the
             // first frame's header stay whole. Later frame headers can be hit too.
             for (size_t i = 44; i < b.getSize(); i += 7)
                 b[i] = (char) (b[i] ^ 0x5A);
             return b;
         },
         true, clipFrames, nullptr},
        {"WebM cut in half", [] { auto b = loadClip ("vp9.webm"); b.setSize (b.getSize() / 2); return b; }, true,
         clipFrames - 1, nullptr},
        {"WebM cut after its header", [] { auto b = loadClip ("vp8.webm"); b.setSize (60); return b; }, false, 0, nullptr},
        {"WebM with an element larger than the file",
         [] {
             // The EBML header's size field (the byte after its ID) claims 8-byte size 2^40.
             auto b = loadClip ("vp8.webm");
             // Keeps the 4-byte ID and puts eight size bytes in place of the single one at offset
             // 4. The leading 0x01 marks an eight-byte size, and the other seven bytes hold 2^32,
             // far beyond the clip's length.
             juce::MemoryBlock out (b.getData(), 4);
             const uint8_t size[] = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
             out.append (size, sizeof (size));
             out.append (static_cast<const char*> (b.getData()) + 5, b.getSize() - 5);
             return out;
         },
         false, 0, nullptr},
        {"WebM with flipped bytes",
         [] {
             auto b = loadClip ("vp8.webm");
             for (size_t i = 100; i < b.getSize(); i += 13)
                 b[i] = (char) (b[i] ^ 0xA5);
             return b;
         },
         true, clipFrames, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared before the decoder, so the bytes outlive it whether or not openMemory() copies
        // them.
        const auto bytes = c.make();
        // A fresh capture for each case, started before the file is opened, keeps one case's
        // messages from satisfying another.
        platform::ScopedLogCapture log;
        VpxDecoder decoder;
        const bool opened = decoder.openMemory (bytes.getData(), bytes.getSize());

        // "opens" is what a sound reader must do where it is certain; a mangled WebM may or may
        // not still parse as far as its first frame.
        if (juce::String (c.what).contains ("flipped"))
        {
            if (! opened)
                continue;
        }
        else
            EXPECT_EQ (opened, c.opens);

        if (opened)
        {
            const auto decoded = decodeAll (decoder);
            // Damage may cost pictures, but the decoder must still report an end within
            // decodeAll()'s step limit.
            EXPECT_TRUE (decoded.ended);
            EXPECT_LE ((int) decoded.images.size(), c.maxPictures);
        }

        if (c.logged != nullptr)
            EXPECT_TRUE (log.contains (c.logged)) << log.getLines().joinIntoString ("\n");
    }
}

TEST (VpxDecoder, MissingFilesAndFoldersAreRefused)
{
    lumora::test::TempFolders folders;
    VpxDecoder decoder;
    EXPECT_FALSE (decoder.open (folders.root().getChildFile ("missing.webm").getFullPathName()));
    EXPECT_FALSE (decoder.open (folders.root().getFullPathName()));
    EXPECT_FALSE (decoder.isOpen());

    // A decoder with nothing open answers like one that has finished, so a playback loop stops at
    // once.
    bool end = false;
    EXPECT_FALSE (decoder.decodeNextFrame (0, 0, false, 0xFFFFFFFF, nullptr, &end).isValid());
    EXPECT_TRUE (end);
}
