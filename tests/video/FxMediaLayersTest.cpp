// The text, image and video layers: where their files are found in the media library, the
// picture-file header check, what each layer draws, and the video layer's decoder thread playing
// clips that vpxenc makes at test time.

#include "engine/presets/ShowManager.h"
#include "platform/GlobalStatics.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"
#include "video/media/FxImage.h"
#include "video/media/FxImageFile.h"
#include "video/media/FxMediaPath.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"

#include "RunCommand.h"
#include "TempFolders.h"
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using lumora::test::TempFolders;

/** A data folder, settings and a media library of its own for each test. */
class MediaLayerTest : public lumora::test::VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        createSettings();
        initMediaFolder();
        ShowManager::instance().setCurrentShowName ({});
        media = juce::File (getMediaFolder());
        showFolder = media.getChildFile ("Default Show");
        ASSERT_TRUE (showFolder.createDirectory());
    }

    void TearDown() override
    {
        fx::typefaceMapper.store (nullptr);
        SpaceFx::deleteInstance();
        releaseSettings();
        VideoTest::TearDown();
    }

    static juce::File writePng (const juce::File& file, int width, int height, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return file;
    }

    TempFolders folders;
    juce::File media, showFolder;
};

/** A PNG signature and IHDR chunk claiming the given size, and nothing after it. */
juce::MemoryBlock pngHeaderClaiming (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const juce::uint8 signature[8]{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.write (signature, 8);
    out.writeIntBigEndian (13);
    out.write ("IHDR", 4);
    out.writeIntBigEndian ((int) width);
    out.writeIntBigEndian ((int) height);
    const juce::uint8 rest[9]{8, 6, 0, 0, 0, 0, 0, 0, 0};
    out.write (rest, 9);
    return out.getMemoryBlock();
}

/** A GIF89a of a 5 x 4 screen with a comment extension before a frame of frameW x frameH. */
juce::MemoryBlock gifBytes (int frameW, int frameH)
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    out.writeShort (5);
    out.writeShort (4);
    const juce::uint8 screen[3]{0x80, 0, 0}; // a global colour table of two entries
    out.write (screen, 3);
    const juce::uint8 table[6]{0, 0, 0, 255, 255, 255};
    out.write (table, 6);
    const juce::uint8 comment[7]{0x21, 0xFE, 3, 'a', 'b', 'c', 0};
    out.write (comment, 7);
    out.writeByte (0x2C);
    out.writeShort (0);
    out.writeShort (0);
    out.writeShort ((short) frameW);
    out.writeShort ((short) frameH);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::uint32 pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

//==============================================================================
TEST_F (MediaLayerTest, PathsResolveAsShowsStoreThemAndNeverAgainstTheWorkingFolder)
{
    const auto dataMedia = juce::File (folders.dataFolder()).getChildFile ("Media");
    const auto oldShowFile = writePng (dataMedia.getChildFile ("Old/pic.png"), 2, 2, juce::Colours::red);
    const auto showFile = writePng (showFolder.getChildFile ("pic.png"), 2, 2, juce::Colours::red);
    const auto nestedFile = writePng (showFolder.getChildFile ("sub/deep.png"), 2, 2, juce::Colours::red);
    const auto rootFile = writePng (media.getChildFile ("root.png"), 2, 2, juce::Colours::red);
    const auto elsewhere = writePng (folders.root().getChildFile ("elsewhere/abs.png"), 2, 2, juce::Colours::red);

    // A file of that name in the working folder must not be found through a bare name.
    const auto previousCwd = juce::File::getCurrentWorkingDirectory();
    const auto cwd = folders.root().getChildFile ("cwd");
    writePng (cwd.getChildFile ("only-here.png"), 2, 2, juce::Colours::red);
    ASSERT_TRUE (cwd.setAsCurrentWorkingDirectory());

    struct Case
    {
        juce::String path;
        juce::File expectedFile;
        juce::String expectedStored;
    };

    const Case cases[] = {
        {"../Old/pic.png", oldShowFile, oldShowFile.getFullPathName()},
        {"..\\Old\\pic.png", oldShowFile, oldShowFile.getFullPathName()},
        {"pic.png", showFile, "pic.png"},
        {"sub//deep.png", nestedFile, "sub/deep.png"},
        {"sub\\deep.png", nestedFile, "sub/deep.png"},
        {"root.png", rootFile, "root.png"},
        {elsewhere.getFullPathName(), elsewhere, elsewhere.getFullPathName()},
        {"only-here.png", {}, {}},
        {"missing.png", {}, {}},
        {showFolder.getFullPathName(), {}, {}},
        {{}, {}, {}},
    };

    for (const auto& c : cases)
    {
        const auto resolved = fx::resolveMediaPath (c.path);
        EXPECT_EQ (resolved.file, c.expectedFile) << c.path;

        if (c.expectedFile != juce::File())
        {
            EXPECT_EQ (resolved.storedPath(), c.expectedStored) << c.path;
        }
    }

    // A show of its own has its own folder.
    const auto liveFile = writePng (media.getChildFile ("Live/pic.png"), 2, 2, juce::Colours::red);
    ShowManager::instance().setCurrentShowName ("Live");
    EXPECT_EQ (fx::resolveMediaPath ("pic.png").file, liveFile);
    ShowManager::instance().setCurrentShowName ({});

    previousCwd.setAsCurrentWorkingDirectory();
}

TEST_F (MediaLayerTest, PictureHeadersGiveTheSizeBeforeAnythingIsDecoded)
{
    juce::MemoryBlock jpeg;
    {
        juce::Image image (juce::Image::RGB, 33, 17, true);
        juce::MemoryOutputStream out (jpeg, false);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, out));
    }
    juce::MemoryBlock png;
    {
        juce::Image image (juce::Image::ARGB, 30, 20, true);
        juce::MemoryOutputStream out (png, false);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* format; // null: no header
        int width, height;
    };

    const Case cases[] = {
        {"png", png, "PNG", 30, 20},
        {"jpeg", jpeg, "JPEG", 33, 17},
        {"gif", gifBytes (5, 4), "GIF", 5, 4},
        {"gif frame beyond its screen", gifBytes (300, 2), "GIF", 300, 4},
        {"png claiming a huge size", pngHeaderClaiming (100000, 3), "PNG", 100000, 3},
        {"png cut in its header", juce::MemoryBlock (png.getData(), 12), nullptr, 0, 0},
        {"jpeg cut before its frame", juce::MemoryBlock (jpeg.getData(), 4), nullptr, 0, 0},
        {"bmp", juce::MemoryBlock ("BM\0\0\0\0\0\0\0\0\0\0", 12), nullptr, 0, 0},
        {"empty", juce::MemoryBlock(), nullptr, 0, 0},
    };

    for (const auto& c : cases)
    {
        juce::MemoryInputStream in (c.bytes, false);
        const auto header = fx::readPictureHeader (in);
        ASSERT_EQ (header.has_value(), c.format != nullptr) << c.name;

        if (header.has_value())
        {
            EXPECT_EQ (header->format, c.format) << c.name;
            EXPECT_EQ (header->width, c.width) << c.name;
            EXPECT_EQ (header->height, c.height) << c.name;
        }
    }
}

TEST_F (MediaLayerTest, PicturesTooLargeOrBrokenAreRefusedWithALogLine)
{
    juce::Image noise (juce::Image::ARGB, 40, 40, false);
    juce::Random random (7);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u));

    juce::MemoryBlock png, jpeg;
    {
        juce::MemoryOutputStream out (png, false);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (noise, out));
    }
    {
        juce::MemoryOutputStream out (jpeg, false);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (noise, out));
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* logged;
    };

    const Case cases[] = {
        {"wide.png", pngHeaderClaiming (16385, 10), "too large"},
        {"tall.png", pngHeaderClaiming (10, 16385), "too large"},
        {"many.png", pngHeaderClaiming (10000, 10000), "too large"},
        {"zero.png", pngHeaderClaiming (0, 10), "too large"},
        {"cut.png", juce::MemoryBlock (png.getData(), png.getSize() / 2), "does not decode"},
        {"text.png", juce::MemoryBlock ("just some words", 15), "not a PNG, JPEG or GIF"},
    };

    for (const auto& c : cases)
    {
        const auto file = showFolder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const platform::ScopedLogCapture log;
        EXPECT_FALSE (fx::loadPictureFile (file).isValid()) << c.name;
        EXPECT_TRUE (log.contains (file.getFullPathName()) && log.contains (c.logged))
            << c.name << ": " << log.getLines().joinIntoString ("|");
    }

    // A JPEG cut short decodes as far as it goes (the rest grey), or is refused; either way cleanly.
    const auto cutJpeg = showFolder.getChildFile ("cut.jpg");
    ASSERT_TRUE (cutJpeg.replaceWithData (jpeg.getData(), jpeg.getSize() / 2));
    const auto partial = fx::loadPictureFile (cutJpeg);
    EXPECT_TRUE (!partial.isValid() || partial.getWidth() == 40);

    // The largest picture allowed loads.
    const auto edge = writePng (showFolder.getChildFile ("edge.png"), 16384, 1, juce::Colours::blue);
    EXPECT_EQ (fx::loadPictureFile (edge).getWidth(), 16384);
}

//==============================================================================
TEST_F (MediaLayerTest, AnImageLayerLoadsScalesAndDrawsItsPicture)
{
    FxImage layer;
    const auto placeholder = layer.getPicture();
    ASSERT_EQ (placeholder.getWidth(), FxImage::placeholderWidth);
    EXPECT_EQ (pixelAt (placeholder, 2, 2), FxImage::placeholderColour);
    EXPECT_FALSE (layer.hasLoadedFile());

    // Larger than the 800 x 600 output: scaled to it once, at load.
    writePng (showFolder.getChildFile ("Big Photo.png"), 4000, 3000, juce::Colours::green);
    layer.setPath ("Big Photo.png");

    const auto picture = layer.getPicture();
    EXPECT_EQ (picture.getWidth(), 800);
    EXPECT_EQ (picture.getHeight(), 600);
    EXPECT_EQ (layer.getName(), "Image: Big Photo");
    EXPECT_EQ (layer.tree.getProperty ("path").toString(), "Big Photo.png");
    EXPECT_EQ (layer.getResolvedPath(), showFolder.getChildFile ("Big Photo.png").getFullPathName());
    EXPECT_TRUE (layer.hasLoadedFile());

    // Drawn stretched into half the layer, around its centre; the colour modifier does not apply.
    layer.width->setBaseValue (0.5f);
    layer.height->setBaseValue (0.5f);
    auto target = lumora::test::blackImage (80, 60);
    {
        juce::Graphics g (target);
        layer.draw (g, true, 80.0f, 60.0f);
    }
    // The layer's rectangle is (8, 6, 64, 48) of the 80 x 60 frame: the box is (24, 18, 32, 24).
    EXPECT_EQ (pixelAt (target, 40, 30), juce::Colours::green.getARGB());
    EXPECT_EQ (pixelAt (target, 25, 19), juce::Colours::green.getARGB());
    EXPECT_EQ (pixelAt (target, 54, 40), juce::Colours::green.getARGB());
    EXPECT_EQ (pixelAt (target, 22, 16), 0xFF000000u);
    EXPECT_EQ (pixelAt (target, 58, 44), 0xFF000000u);

    // A path that resolves to nothing changes nothing.
    layer.setPath ("nowhere.png");
    EXPECT_EQ (layer.getName(), "Image: Big Photo");
    EXPECT_TRUE (layer.getPicture().isValid());

    // A file that is refused leaves the layer without a picture, its path and name as they were.
    const auto huge = pngHeaderClaiming (20000, 20000);
    showFolder.getChildFile ("huge.png").replaceWithData (huge.getData(), huge.getSize());
    const platform::ScopedLogCapture log;
    layer.setPath ("huge.png");
    EXPECT_FALSE (layer.getPicture().isValid());
    EXPECT_EQ (layer.getName(), "Image: Big Photo");
    EXPECT_EQ (layer.tree.getProperty ("path").toString(), "Big Photo.png");
    EXPECT_TRUE (log.contains ("too large"));

    auto afterRefusal = lumora::test::blackImage (80, 60);
    {
        juce::Graphics g (afterRefusal);
        layer.draw (g, true, 80.0f, 60.0f);
    }
    EXPECT_TRUE (lumora::test::isAllBlack (afterRefusal));
}

TEST_F (MediaLayerTest, ALayerWhoseFileIsMissingKeepsItsPathForTheNextSave)
{
    const auto xml = lumora::test::parseXml ("<SpaceFx><FxImage name=\"Logo\" path=\"logo.png\"/>"
                                             "<FxVPX name=\"Clip\" path=\"intro.webm\"/></SpaceFx>");
    const platform::ScopedLogCapture log;

    FxImage image (xml->getChildByName ("FxImage"));
    FxVPX video (xml->getChildByName ("FxVPX"));

    EXPECT_EQ (image.tree.getProperty ("path").toString(), "logo.png");
    EXPECT_EQ (video.tree.getProperty ("path").toString(), "intro.webm");
    EXPECT_EQ (image.getName(), "Logo");
    EXPECT_FALSE (video.isPlaying());
    EXPECT_TRUE (log.contains ("logo.png") && log.contains ("intro.webm"));

    // Once the file is there, a clone (as a preset copy makes) finds it.
    writePng (showFolder.getChildFile ("logo.png"), 8, 8, juce::Colours::white);
    auto copy = image.clone();
    EXPECT_EQ (copy->getName(), "Image: logo");
}

//==============================================================================
/** The text layer drawn over a black target of 200 x 100. */
juce::Image drawText (FxText& layer, int width = 200, int height = 100)
{
    auto target = lumora::test::blackImage (width, height);
    juce::Graphics g (target);
    layer.draw (g, true, (float) width, (float) height);
    return target;
}

/** The bounds of the pixels that are not black. */
juce::Rectangle<int> litArea (const juce::Image& image)
{
    juce::Rectangle<int> area;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixelAt (image, x, y) != 0xFF000000u)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});

    return area;
}

TEST_F (MediaLayerTest, ATextLayerFillsItsBoxWithTheGradientAndMapsItsTypefaceWhenDrawn)
{
    static juce::StringArray asked;
    asked.clear();
    fx::typefaceMapper.store (
        [] (const juce::Font& font)
        {
            asked.add (font.getTypefaceName());
            juce::Font mapped (font);
            mapped.setTypefaceName (juce::Font::getDefaultSansSerifFontName());
            return mapped;
        });

    FxText layer;
    layer.setText ("HHHH");
    layer.height->setBaseValue (0.5f);
    const auto target = drawText (layer);

    // Default colour A is red; the text sits in the box of half the layer's height (the layer is
    // (20, 10, 160, 80) of the frame) around its centre.
    const auto lit = litArea (target);
    ASSERT_FALSE (lit.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (20, 30, 160, 40).contains (lit)) << lit.toString();
    EXPECT_GT (lit.getHeight(), 15);
    int reddest = 0, greenest = 0;
    for (int y = lit.getY(); y < lit.getBottom(); ++y)
        for (int x = lit.getX(); x < lit.getRight(); ++x)
        {
            reddest = juce::jmax (reddest, (int) target.getPixelAt (x, y).getRed());
            greenest = juce::jmax (greenest, (int) target.getPixelAt (x, y).getGreen());
        }
    EXPECT_GT (reddest, 240);
    EXPECT_LT (greenest, 20);

    // The stored name stays as it was and is not written until set.
    EXPECT_TRUE (asked.contains (FxText::defaultFont));
    EXPECT_EQ (layer.getFont(), FxText::defaultFont);
    EXPECT_FALSE (layer.tree.hasProperty ("font"));
    layer.setFont ("Some Face");
    EXPECT_EQ (layer.tree.getProperty ("font").toString(), "Some Face");

    const auto copy = layer.clone();
    auto* text = dynamic_cast<FxText*> (copy.get());
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), "HHHH");
    EXPECT_EQ (text->getFont(), "Some Face");
}

TEST_F (MediaLayerTest, ATextLayerDrawsNothingWithoutTextOrHeightAndOnlyTheFrameOfAHugeLayer)
{
    fx::typefaceMapper.store (
        [] (const juce::Font& font)
        {
            juce::Font mapped (font);
            mapped.setTypefaceName (juce::Font::getDefaultSansSerifFontName());
            return mapped;
        });

    FxText empty;
    empty.setText ({});
    EXPECT_TRUE (lumora::test::isAllBlack (drawText (empty)));

    FxText flat;
    flat.height->setBaseValue (0.0f);
    EXPECT_TRUE (lumora::test::isAllBlack (drawText (flat)));

    // A layer sixteen frames wide and high around a full-HD frame: only what the frame shows is
    // rasterised (the whole layer would be 30720 x 17280 pixels).
    FxText huge;
    huge.setText ("I");
    huge.setBounds (-7.5f, -7.5f, 16.0f, 16.0f);
    huge.height->setBaseValue (0.05f);
    const auto target = drawText (huge, 1920, 1080);
    EXPECT_FALSE (litArea (target).isEmpty());
}

//==============================================================================
/** Clips made once for the binary: grey frames getting brighter, 10 per second. */
class VideoClips
{
public:
    static constexpr int frames = 6, width = 64, height = 48;

    static VideoClips& get()
    {
        static VideoClips clips;
        return clips;
    }

    juce::File clip() const { return root.getChildFile ("steps.webm"); }

    /** The luma of frame f. */
    static int lumaOf (int f) { return 40 + 30 * f; }

    /** The grey frame f shows as (BT.601 studio range to full range). */
    static int levelOf (int f) { return juce::roundToInt ((lumaOf (f) - 16) * 255.0 / 219.0); }

private:
    VideoClips()
    {
        root = juce::File::createTempFile ("lumora-layer-clips");
        root.createDirectory();
        juce::MemoryOutputStream y4m;
        y4m << "YUV4MPEG2 W" << width << " H" << height << " F10:1 Ip A1:1 C420jpeg\n";

        for (int f = 0; f < frames; ++f)
        {
            y4m << "FRAME\n";
            const std::vector<juce::uint8> luma ((size_t) (width * height), (juce::uint8) lumaOf (f));
            const std::vector<juce::uint8> chroma ((size_t) (width * height / 2), 128);
            y4m.write (luma.data(), luma.size());
            y4m.write (chroma.data(), chroma.size());
        }

        const auto source = root.getChildFile ("steps.y4m");
        source.replaceWithData (y4m.getData(), y4m.getDataSize());
        lumora::test::runCommand ("vpxenc --codec=vp8 --webm --good --cpu-used=4 --lag-in-frames=0 --end-usage=q"
                                  " --cq-level=4 --min-q=2 --max-q=10 -o '" +
                                  clip().getFullPathName().toStdString() + "' '" +
                                  source.getFullPathName().toStdString() + "' 2>/dev/null");
    }

    ~VideoClips() { root.deleteRecursively(); }

    juce::File root;
};

/** Waits (10 s at most) until the condition holds, polling every millisecond. */
template <typename Condition> bool waitFor (Condition condition)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** The grey level of a frame's centre, -1 for no picture, -2 for the placeholder. */
int levelOf (const juce::Image& picture)
{
    if (!picture.isValid())
        return -1;

    if (picture.getWidth() == FxVPX::placeholderWidth)
        return -2;

    return picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2).getGreen();
}

/** The distinct levels the layer shows while it plays until the condition holds. */
template <typename Condition> std::vector<int> watch (const FxVPX& layer, Condition condition)
{
    std::vector<int> levels;

    waitFor (
        [&]
        {
            // The condition is read before the picture, so the last picture read is
            // at least as new as the hand-over that ended the watch.
            const bool done = condition();
            const int level = levelOf (layer.getPicture());

            if (level != -2 && (levels.empty() || levels.back() != level))
                levels.push_back (level);

            return done;
        });

    return levels;
}

class VideoLayerTest : public MediaLayerTest
{
protected:
    void SetUp() override
    {
        MediaLayerTest::SetUp();
        ASSERT_TRUE (VideoClips::get().clip().copyFileTo (showFolder.getChildFile ("steps.webm")));
    }
};

TEST_F (VideoLayerTest, AVideoPlaysItsFramesInOrderAndShowsNothingAtItsEndWithoutLoop)
{
    FxVPX layer;
    EXPECT_EQ (layer.getPicture().getPixelAt (2, 2).getARGB(), FxVPX::placeholderColour);

    layer.loop->setBaseValue (0.0f);
    layer.update (0.0f);
    ASSERT_TRUE (layer.openVideo ("steps.webm"));
    EXPECT_EQ (layer.getName(), "Video: steps");
    EXPECT_EQ (layer.tree.getProperty ("path").toString(), "steps.webm");

    const auto levels = watch (layer, [&] { return layer.getPicturesHandedOver() >= VideoClips::frames + 1; });

    // Each frame in turn (within the codec's error), then no picture.
    ASSERT_EQ ((int) levels.size(), VideoClips::frames + 1) << ::testing::PrintToString (levels);
    for (int f = 0; f < VideoClips::frames; ++f)
        EXPECT_NEAR (levels[(size_t) f], VideoClips::levelOf (f), 3) << f;
    EXPECT_EQ (levels.back(), -1);
    EXPECT_EQ (layer.getPicture().getWidth(), 0);

    // The picture the decoder thread handed over is what the render thread takes and draws.
    EXPECT_TRUE (layer.isPlaying());
}

TEST_F (VideoLayerTest, ALoopingVideoStartsAgainAndRendersTheFrameItTook)
{
    FxVPX layer;
    ASSERT_TRUE (layer.openVideo (showFolder.getChildFile ("steps.webm").getFullPathName()));
    EXPECT_EQ (layer.tree.getProperty ("path").toString(), showFolder.getChildFile ("steps.webm").getFullPathName());

    const auto levels = watch (layer, [&] { return layer.getPicturesHandedOver() >= 2 * VideoClips::frames + 2; });

    // Brighter and brighter, then dark again: the file re-opened at its end.
    const auto wrap = std::adjacent_find (levels.begin(), levels.end(), [] (int a, int b) { return b < a - 20; });
    EXPECT_NE (wrap, levels.end()) << ::testing::PrintToString (levels);
    EXPECT_EQ (std::count (levels.begin(), levels.end(), -1), 0);

    auto target = lumora::test::blackImage (32, 24);
    {
        juce::Graphics g (target);
        layer.draw (g, true, 32.0f, 24.0f);
    }
    EXPECT_NEAR (target.getPixelAt (16, 12).getGreen(), levelOf (layer.getPicture()), 40);
    EXPECT_GT (target.getPixelAt (16, 12).getGreen(), 30);
}

TEST_F (VideoLayerTest, FramesAreScaledToASmallOutputTintedAndMadeTransparentByLuma)
{
    struct Case
    {
        int resolution;
        int width, height;
    };

    for (const auto c : {Case{0, 640, 480}, Case{7, VideoClips::width, VideoClips::height}})
    {
        SpaceFx::getInstance()->setOutputResolution (c.resolution);
        FxVPX layer;
        ASSERT_TRUE (layer.openVideo ("steps.webm"));
        ASSERT_TRUE (waitFor ([&] { return layer.getPicturesHandedOver() >= 1; }));
        EXPECT_EQ (layer.getPicture().getWidth(), c.width) << c.resolution;
        EXPECT_EQ (layer.getPicture().getHeight(), c.height) << c.resolution;
    }

    FxVPX tinted;
    tinted.colour.setColours (juce::Colours::red, juce::Colours::white);
    tinted.transparent->setBaseValue (1.0f);
    tinted.loop->setBaseValue (0.0f);
    tinted.update (0.0f);
    ASSERT_TRUE (tinted.openVideo ("steps.webm"));
    ASSERT_TRUE (waitFor ([&] { return tinted.getPicturesHandedOver() >= 3; }));

    // The frame's grey as alpha, and as red once the alpha is taken out again; no green or blue.
    const auto pixel = tinted.getPicture().getPixelAt (VideoClips::width / 2, VideoClips::height / 2);
    EXPECT_GE (pixel.getAlpha(), VideoClips::lumaOf (2) - 4);
    EXPECT_NEAR (pixel.getRed(), pixel.getAlpha(), 8);
    EXPECT_LE (pixel.getGreen(), 3);
    EXPECT_LE (pixel.getBlue(), 3);
}

TEST_F (VideoLayerTest, FilesThatAreNoVideoAreRefusedAndTheLayerKeepsWhatItShows)
{
    juce::MemoryBlock clip;
    showFolder.getChildFile ("steps.webm").loadFileAsData (clip);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool opens;
    };

    // The decoder's own tests cover the damaged files in detail; these reach it through the layer.
    const Case cases[] = {
        {"words.webm", juce::MemoryBlock ("not a video at all, only words", 30), false},
        {"empty.webm", juce::MemoryBlock(), false},
        {"head.webm", juce::MemoryBlock (clip.getData(), 60), false},
    };

    for (const auto& c : cases)
    {
        showFolder.getChildFile (c.name).replaceWithData (c.bytes.getData(), c.bytes.getSize());
        FxVPX layer;
        const platform::ScopedLogCapture log;

        EXPECT_EQ (layer.openVideo (c.name), c.opens) << c.name;
        EXPECT_EQ (layer.isPlaying(), c.opens) << c.name;
        EXPECT_EQ (layer.getName(), "Video") << c.name;
        EXPECT_EQ (layer.getPicture().getPixelAt (2, 2).getARGB(), FxVPX::placeholderColour) << c.name;
        EXPECT_TRUE (log.contains (c.name)) << c.name << ": " << log.getLines().joinIntoString ("|");
    }

    // A file cut short, whichever way its reader takes it, never plays past what it holds: it is
    // refused, or it plays and ends.
    for (const auto fraction : {2, 3})
    {
        showFolder.getChildFile ("cut.webm").replaceWithData (clip.getData(), clip.getSize() / (size_t) fraction);
        FxVPX layer;
        layer.loop->setBaseValue (0.0f);
        layer.update (0.0f);

        if (layer.openVideo ("cut.webm"))
        {
            EXPECT_TRUE (waitFor ([&] { return layer.getPicturesHandedOver() >= 1 && !layer.getPicture().isValid(); }))
                << fraction;
        }
    }

    // A path that resolves to nothing is refused too.
    FxVPX layer;
    EXPECT_FALSE (layer.openVideo ("missing.webm"));
    EXPECT_FALSE (layer.tree.hasProperty ("path"));
}
} // namespace
