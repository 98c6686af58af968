// The images the surface draws from the plug-ins' resources, and the colours it draws with.

#include "gui/GuiTest.h"
#include "surface/PluginImage.h"
#include "surface/SurfaceColours.h"

#include "engine/files/EmbeddedResources.h"

namespace lumora::test
{
namespace
{
class SurfaceImagesTest : public GuiTest
{
};

juce::Image resourceImage (const char* fileName)
{
    int size = 0;
    const auto* data = findEmbeddedResource (resourceNameFromFileName (fileName).toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

TEST_F (SurfaceImagesTest, TheUsbLedIsALitAmberOrADarkRoundLed)
{
    const auto on = resourceImage ("UsbLedOn.png");
    const auto off = resourceImage ("UsbLedOff.png");

    for (const auto* image : {&on, &off})
    {
        ASSERT_TRUE (image->isValid());
        EXPECT_EQ (image->getWidth(), 21);
        EXPECT_EQ (image->getHeight(), 23);
        // Round: the corners are clear, the middle is solid.
        EXPECT_EQ (image->getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image->getPixelAt (20, 22).getAlpha(), 0);
        EXPECT_EQ (image->getPixelAt (10, 11).getAlpha(), 255);
    }

    // Lit: a bright amber (red high, green between, blue low). Dark: dim.
    const auto lit = on.getPixelAt (12, 13);
    EXPECT_GT (lit.getRed(), 220);
    EXPECT_GT (lit.getGreen(), 100);
    EXPECT_LT (lit.getGreen(), lit.getRed());
    EXPECT_LT (lit.getBlue(), 100);
    EXPECT_GT (lit.getHue(), 0.05f);
    EXPECT_LT (lit.getHue(), 0.15f);
    EXPECT_LT (off.getPixelAt (12, 13).getBrightness(), 0.35f);
}

TEST_F (SurfaceImagesTest, TheKnobFilmstripOfTheBuiltInControlsHasItsFrames)
{
    const PluginImage knob ("ORVIX\\knob-075.png");
    ASSERT_EQ (knob.getNumFrames(), 75);
    EXPECT_EQ (knob.getWidth(), 32.0);
    EXPECT_EQ (knob.getHeight(), 32.0);

    // The ring lights up as the value rises: a point of it at 2 rad (lower right) is dark at 0
    // and lit at 1.
    const auto first = knob.getFrames().front().getPixelAt (28, 21);
    const auto last = knob.getFrames().back().getPixelAt (28, 21);
    EXPECT_EQ (first.getAlpha(), 255);
    EXPECT_LT (first.getBrightness(), 0.3f);
    EXPECT_GT (last.getBrightness(), 0.8f);
}

TEST_F (SurfaceImagesTest, TheGuiColoursFollowTheBaseColourAndContrast)
{
    const auto defaults = surfaceColours();
    EXPECT_EQ (defaults.text, juce::Colours::white);
    EXPECT_EQ (defaults.shade, juce::Colour (34, 40, 51)); // 0x30, 0x38, 0x48 divided by 1.4

    // The accent is the light colour (67, 78, 100) with its hue turned half way round.
    const juce::Colour light (67, 78, 100);
    EXPECT_NEAR (defaults.accent.getHue(), std::fmod (light.getHue() + 0.5f, 1.0f), 0.01f);
    EXPECT_NEAR (defaults.accent.getSaturationHSL(), light.getSaturationHSL(), 0.02f);
    EXPECT_NEAR (defaults.accent.getLightness(), light.getLightness(), 0.01f);
    EXPECT_TRUE (defaults.accent.isOpaque());

    // A light base gives black text, and the light colour stops at 255.
    const auto bright = surfaceColoursFor (juce::Colour (0xFFE0F0C0), 1.4f);
    EXPECT_EQ (bright.text, juce::Colours::black);
    EXPECT_EQ (bright.shade, juce::Colour (160, 171, 137));
}

} // namespace
} // namespace lumora::test
