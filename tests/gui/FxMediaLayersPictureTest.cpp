// The text, image and video layers drawn as the renderer draws them, with the editor's typeface
// mapping: pictures of each written for a person to look at, the text in the installed face that
// stands for "Arial Black" (and in the default face for one that is not installed), and the
// placeholders of layers without a file.

#include "gui/Fonts.h"

#include "platform/GlobalStatics.h"
#include "platform/Settings.h"
#include "video/FxEnvironment.h"
#include "video/media/FxImage.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"
#include "video/SpaceFx.h"

#include "RunCommand.h"
#include "gui/GuiTest.h"

namespace
{
using lumora::test::GuiTest;
using lumora::test::pixelNear;

class FxMediaLayersPictureTest : public GuiTest
{
protected:
    FxMediaLayersPictureTest()
    {
        createSettings();
        initMediaFolder();
        showFolder = juce::File (getMediaFolder()).getChildFile ("Default Show");
        showFolder.createDirectory();
        gui::installSceneTypefaceMapping();
    }

    ~FxMediaLayersPictureTest() override
    {
        fx::typefaceMapper.store (nullptr);
        SpaceFx::deleteInstance();
        releaseSettings();
    }

    /** The layer drawn over black into a 400 x 300 frame, as the output pass draws it. */
    static juce::Image drawLayer (FxShape& layer)
    {
        juce::Image frame (juce::Image::ARGB, 400, 300, true);
        juce::Graphics g (frame);
        g.fillAll (juce::Colours::black);
        layer.draw (g, true, 400.0f, 300.0f);
        return frame;
    }

    /** The bounds of the pixels that are not black. */
    static juce::Rectangle<int> litArea (const juce::Image& image)
    {
        juce::Rectangle<int> area;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != 0xFF000000u)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});

        return area;
    }

    juce::File showFolder;
};

TEST_F (FxMediaLayersPictureTest, TextIsDrawnInTheInstalledFaceThatStandsForItsTypeface)
{
    FxText layer;
    layer.setText ("Lumora");
    layer.height->setBaseValue (0.3f);
    layer.colour.setColours (juce::Colours::yellow, juce::Colours::cyan);
    const auto frame = drawLayer (layer);
    savePng (frame, "fx-text-layer");

    // The layer covers (40, 30, 320, 240); its box is 0.3 of that high (72) around its centre.
    // "Arial Black" is drawn in Liberation Sans Bold at the box height: the ink is about as wide as
    // that face says the text is, and centred.
    const auto lit = litArea (frame);
    const juce::Font expectedFace ("Liberation Sans", "Bold", 72.0f);
    EXPECT_NEAR (lit.getWidth(), expectedFace.getStringWidthFloat ("Lumora"), 10.0f) << lit.toString();
    EXPECT_NEAR (lit.getCentreX(), 200, 6);
    EXPECT_TRUE (juce::Rectangle<int> (40, 114, 320, 72).contains (lit)) << lit.toString();
    EXPECT_EQ (layer.getFont(), "Arial Black");

    // A face this machine lacks still shows its text, in the default face.
    FxText missing;
    missing.setText ("Lumora");
    missing.setFont ("No Such Typeface");
    missing.height->setBaseValue (0.3f);
    const auto fallback = drawLayer (missing);
    savePng (fallback, "fx-text-layer-missing-face");
    EXPECT_GT (litArea (fallback).getWidth(), 120);
    EXPECT_EQ (missing.getFont(), "No Such Typeface");
}

TEST_F (FxMediaLayersPictureTest, PlaceholdersAskForAFileAndAPictureFillsItsBox)
{
    FxImage image;
    const auto placeholder = drawLayer (image);
    savePng (placeholder, "fx-image-placeholder");
    // A new layer covers (40, 30, 320, 240) of the 400 x 300 frame.
    EXPECT_TRUE (pixelNear (placeholder, 42, 32, juce::Colour (FxImage::placeholderColour)));
    EXPECT_TRUE (pixelNear (placeholder, 357, 267, juce::Colour (FxImage::placeholderColour)));
    EXPECT_TRUE (pixelNear (placeholder, 38, 28, juce::Colours::black));
    // The black words across the middle.
    EXPECT_GT (litArea (placeholder).getWidth(), 0);
    int dark = 0;
    for (int x = 0; x < 400; ++x)
        dark += placeholder.getPixelAt (x, 150).getBrightness() < 0.2f ? 1 : 0;
    EXPECT_GT (dark, 20);

    FxVPX video;
    video.update (0.0f);
    const auto videoPlaceholder = drawLayer (video);
    savePng (videoPlaceholder, "fx-video-placeholder");
    EXPECT_TRUE (pixelNear (videoPlaceholder, 42, 32, juce::Colour (FxVPX::placeholderColour)));

    // A picture: four coloured quarters, drawn into the middle half of the layer.
    juce::Image quarters (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (quarters);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 32, 32);
        g.setColour (juce::Colours::lime);
        g.fillRect (32, 0, 32, 32);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 32, 32, 32);
        g.setColour (juce::Colours::white);
        g.fillRect (32, 32, 32, 32);
    }
    juce::FileOutputStream out (showFolder.getChildFile ("quarters.png"));
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (quarters, out));
    out.flush();

    image.setPath ("quarters.png");
    image.width->setBaseValue (0.5f);
    image.height->setBaseValue (0.5f);
    const auto picture = drawLayer (image);
    savePng (picture, "fx-image-layer");
    // Half the layer: (120, 90, 160, 120).
    EXPECT_TRUE (pixelNear (picture, 160, 120, juce::Colours::red));
    EXPECT_TRUE (pixelNear (picture, 240, 120, juce::Colours::lime));
    EXPECT_TRUE (pixelNear (picture, 160, 180, juce::Colours::blue));
    EXPECT_TRUE (pixelNear (picture, 240, 180, juce::Colours::white));
    EXPECT_TRUE (pixelNear (picture, 117, 87, juce::Colours::black));
    EXPECT_TRUE (pixelNear (picture, 282, 212, juce::Colours::black));
}

TEST_F (FxMediaLayersPictureTest, AVideoFrameFillsItsBox)
{
    // Three frames: a white disc on blue, moving right.
    const auto folder = showFolder;
    juce::MemoryOutputStream y4m;
    y4m << "YUV4MPEG2 W160 H120 F10:1 Ip A1:1 C420jpeg\n";

    for (int f = 0; f < 3; ++f)
    {
        y4m << "FRAME\n";
        std::vector<juce::uint8> y (160 * 120), u (80 * 60), v (80 * 60);

        for (int row = 0; row < 120; ++row)
            for (int col = 0; col < 160; ++col)
            {
                const bool disc = juce::square (col - 50 - 30 * f) + juce::square (row - 60) < 900;
                y[(size_t) (row * 160 + col)] = disc ? 235 : 41;
            }

        for (int row = 0; row < 60; ++row)
            for (int col = 0; col < 80; ++col)
            {
                const bool disc = juce::square (col * 2 - 50 - 30 * f) + juce::square (row * 2 - 60) < 900;
                u[(size_t) (row * 80 + col)] = disc ? 128 : 240;
                v[(size_t) (row * 80 + col)] = disc ? 128 : 110;
            }

        y4m.write (y.data(), y.size());
        y4m.write (u.data(), u.size());
        y4m.write (v.data(), v.size());
    }

    const auto source = folder.getChildFile ("disc.y4m");
    source.replaceWithData (y4m.getData(), y4m.getDataSize());
    lumora::test::runCommand (
        "vpxenc --codec=vp9 --ivf --good --cpu-used=4 --lag-in-frames=0 --end-usage=q --cq-level=4 -o '" +
        folder.getChildFile ("disc.ivf").getFullPathName().toStdString() + "' '" +
        source.getFullPathName().toStdString() + "' 2>/dev/null");

    FxVPX video;
    ASSERT_TRUE (video.openVideo ("disc.ivf"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return video.getPicturesHandedOver() >= 2; }));

    const auto frame = drawLayer (video);
    savePng (frame, "fx-video-layer");

    // A frame stretched over the layer (40, 30, 320, 240), twice the clip's size: the disc's centre
    // (50, 80 or 110 across, 60 down) lands on row 150 at 140, 200 or 260; blue around it.
    float brightest = 0.0f;
    for (const int x : {140, 200, 260})
        brightest = juce::jmax (brightest, frame.getPixelAt (x, 150).getBrightness());
    EXPECT_GT (brightest, 0.8f);

    for (const auto corner : {juce::Point<int> (46, 36), juce::Point<int> (353, 263)})
    {
        const auto background = frame.getPixelAt (corner.x, corner.y);
        EXPECT_GT (background.getBlue(), 150) << corner.toString();
        EXPECT_LT (background.getRed(), 80) << corner.toString();
    }
    EXPECT_TRUE (pixelNear (frame, 37, 27, juce::Colours::black));
}
} // namespace
