// The layer base, the modifiers and the drawn layer types.

#include "video/FxDrawnLayers.h"

#include "AllocationCounter.h"
#include "VideoTestSupport.h"

#include <cmath>

using namespace lumora::test;

namespace
{
using LayerTest = VideoTest;

// Renders one frame into an image that is then thrown away. Tests call it for what drawing leaves
// behind in the layer, such as pixelBounds, the spin angle, the scroll offsets or the star image.
// Each call moves running animations on by one frame, so the number of calls matters.
void draw (FxShape& layer, bool isOutput, int width, int height)
{
    auto image = blackImage (width, height);
    juce::Graphics g (image);
    layer.draw (g, isOutput, (float) width, (float) height);
}

// Same as draw(), but hands back the pixels. juce::Image is a shared handle, so the returned image
// refers to the pixels that were drawn on.
juce::Image drawn (FxShape& layer, bool isOutput, int width, int height)
{
    auto image = blackImage (width, height);
    juce::Graphics g (image);
    layer.draw (g, isOutput, (float) width, (float) height);
    return image;
}
} // namespace

// Bounds are fractions of the frame: on 320 x 240, 0.1 gives 32 and 24, and 0.8 gives 256 and 192.
TEST_F (LayerTest, NewLayerHasTheDefaultRectangleAndTreeOrder)
{
    FxCircle circle;
    EXPECT_EQ (circle.getBounds(), juce::Rectangle<float> (0.1f, 0.1f, 0.8f, 0.8f));
    draw (circle, false, 320, 240);
    EXPECT_EQ (circle.pixelBounds, (std::array<int, 4>{32, 24, 256, 192}));

    // Properties are checked by index, so adding, removing or reordering one ahead of these fails
    // here even when every name still exists.
    const auto& tree = circle.tree;
    EXPECT_EQ (tree.getPropertyName (0).toString(), "opacity");
    EXPECT_EQ (tree.getPropertyName (9).toString(), "video");
    EXPECT_EQ (tree.getPropertyName (18).toString(), "lights");
    EXPECT_EQ (tree.getPropertyName (27).toString(), "x");
    EXPECT_EQ (tree.getPropertyName (30).toString(), "h");
    EXPECT_EQ (tree.getPropertyName (31).toString(), "shape");
    ASSERT_EQ (tree.getNumChildren(), 4);

    const char* modifiers[] = {"FxColour", "FxScroller", "FxRotator", "FxTrails"};

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), juce::String (modifiers[i]));

    EXPECT_EQ (tree.getChild (0).getPropertyName (63).toString(), "colBlur") << "blur comes before the style";
}

TEST_F (LayerTest, DefaultNamesOfTheTypes)
{
    EXPECT_EQ (FxCircle().getName(), "Circle");
    EXPECT_EQ (FxRect().getName(), "Rectangle");
    EXPECT_EQ (FxMask().getName(), "Mask");
    EXPECT_EQ (FxStar().getName(), "Star");
    EXPECT_EQ (FxStarField().getName(), "Starfield");
    // A default name comes from getName() alone and is not written to the tree, which keeps it
    // apart from a name that was set.
    EXPECT_FALSE (FxCircle().tree.hasProperty ("name"));
}

// Opacity times fade gives the result, as in 0.8 * 0.25 = 0.2, but a pass switch below 1 shuts its
// pass completely: video at 0.99 gives 0 on the output, not 0.99. The hidden flag shuts both
// passes.
TEST_F (LayerTest, EffectiveOpacityFollowsThePassSwitchesHiddenFlagAndFade)
{
    struct Case
    {
        float opacity, video, lights, fade;
        bool hidden;
        float output, preview;
    };

    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0f, false, 1.0f, 1.0f}, {1.0f, 0.99f, 1.0f, 1.0f, false, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.5f, 1.0f, false, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f, 1.0f, false, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 1.0f, true, 0.0f, 0.0f},  {0.8f, 1.0f, 1.0f, 0.25f, false, 0.2f, 0.2f},
        {0.5f, 1.0f, 1.0f, 0.0f, false, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        FxRect layer;
        layer.opacity->setBaseValue (c.opacity);
        layer.video->setBaseValue (c.video);
        layer.lights->setBaseValue (c.lights);
        layer.fadeAlpha = c.fade;
        layer.hidden = c.hidden;
        // The argument picks the pass: true is the output, governed by video, and false is the
        // preview, governed by lights.
        EXPECT_FLOAT_EQ (layer.getEffectiveOpacity (true), c.output) << c.opacity << " " << c.video << " " << c.fade;
        EXPECT_FLOAT_EQ (layer.getEffectiveOpacity (false), c.preview) << c.opacity << " " << c.lights;
    }
}

TEST_F (LayerTest, HiddenOrTransparentLayersDrawNothing)
{
    FxRect hiddenRect;
    hiddenRect.hidden = true;
    EXPECT_TRUE (isAllBlack (drawn (hiddenRect, true, 40, 30)));

    FxCircle clear;
    clear.opacity->setBaseValue (0.0f);
    EXPECT_TRUE (isAllBlack (drawn (clear, true, 40, 30)));

    // The control case: without it, a layer that never drew at all would pass the two checks
    // above.
    FxRect shown;
    EXPECT_FALSE (isAllBlack (drawn (shown, true, 40, 30)));
}

TEST_F (LayerTest, ReadingKeepsMissingAttributesAndTheTextsRead)
{
    // Covers three kinds of attribute: x is given, y is empty and w and h are absent. The last two
    // kinds keep the defaults 0.1 and 0.8. Note that width is a parameter of its own, separate
    // from the w of the bounds.
    const auto xml = parseXml (R"(<FxRect x="0.5" y="" name="Band" width="2.50" opacity-osctype="2">
                                    <FxRotator speed="0.125"/></FxRect>)");
    FxRect layer (xml.get());

    EXPECT_EQ (layer.getBounds(), juce::Rectangle<float> (0.5f, 0.1f, 0.8f, 0.8f));
    EXPECT_EQ (layer.getName(), "Band");
    // The tree keeps the text exactly as read, while the parameter holds the parsed 2.5. Writing
    // the number back would turn "2.50" into another text.
    EXPECT_EQ (layer.tree.getProperty ("width").toString(), "2.50");
    EXPECT_FLOAT_EQ (layer.width->getValue(), 2.5f);
    EXPECT_EQ (layer.opacity->getOscType(), 2);
    EXPECT_FLOAT_EQ (layer.rotator.speed->getValue(), 0.125f);
}

TEST_F (LayerTest, PositionsAreLimitedBeforeTheyBecomePixels)
{
    // Finite values are limited to 16 frames either way, so x becomes 16 * 100 = 1600 and w
    // becomes -1600. The defaults stand in for the other two: 0.1 * 50 = 5 and 0.8 * 50 = 40.
    const auto xml = parseXml (R"(<FxRect x="1e30" y="nan" w="-1e30" h="inf"/>)");
    FxRect layer (xml.get());
    draw (layer, true, 100, 50);
    EXPECT_EQ (layer.pixelBounds, (std::array<int, 4>{1600, 5, -1600, 40})) << "nan and inf read as missing";
}

// At speed 1 the step is 5 radians divided by the render rate: 5 / 20 = 0.25, and 5 / 25 = 0.2.
// Going backwards from 0 passes below zero and wraps to two pi less 0.2.
TEST_F (LayerTest, SpinTurnsByTheSquaredSpeedAndWraps)
{
    FxRect layer;
    layer.rotator.speed->setBaseValue (1.0f);
    draw (layer, true, 40, 30);
    EXPECT_FLOAT_EQ (layer.rotator.getSpinAngle(), 0.25f) << "0.25 rad per draw at 20 frames per second";

    FxRect backwards;
    fx::renderRate.store (25);
    backwards.rotator.speed->setBaseValue (-1.0f);
    draw (backwards, true, 40, 30);
    EXPECT_NEAR (backwards.rotator.getSpinAngle(), juce::MathConstants<float>::twoPi - 0.2f, 1e-5f);

    // With steps this large, adding or subtracting a single turn could not bring the angle back
    // into range. The upper bound is inclusive, which leaves room for float rounding.
    masterSpeedFactor.store (1.0e18f);

    for (int i = 0; i < 5; ++i)
    {
        draw (backwards, true, 40, 30);
        const float angle = backwards.rotator.getSpinAngle();
        EXPECT_TRUE (angle >= 0.0f && angle <= juce::MathConstants<float>::twoPi) << angle;
    }

    // The huge speed factor is still set here, so the zero rate is met together with it.
    fx::renderRate.store (0);
    draw (layer, true, 40, 30);
    EXPECT_TRUE (std::isfinite (layer.rotator.getSpinAngle())) << "a render rate of 0 divides nothing";
}

// The step is speed over render rate, 0.5 / 50 = 0.01 of a cycle.
TEST_F (LayerTest, ScrollingAdvancesWrapsAndReverses)
{
    fx::renderRate.store (50);
    FxRect layer;
    layer.scroller.speedh->setBaseValue (0.5f);
    draw (layer, true, 40, 30);
    EXPECT_NEAR (layer.scroller.getOffsetH(), 0.01f, 1e-7f);

    // Starts at 1 because one draw has already been made, giving 100 in total.
    for (int i = 1; i < 100; ++i)
        draw (layer, true, 40, 30);

    EXPECT_NEAR (layer.scroller.getOffsetH(), 1.0f, 1e-4f) << "a full cycle every 100 draws";

    // A reversed step from 0 goes to -0.01 and wraps to 0.99.
    FxRect reversed;
    reversed.scroller.speedv->setBaseValue (0.5f);
    reversed.scroller.vreverse->setBaseValue (0.3f);
    draw (reversed, true, 40, 30);
    EXPECT_NEAR (reversed.scroller.getOffsetV(), 0.99f, 1e-6f) << "0.3 reverses as 1 does";

    // One step is now about 3e16 cycles. The offset must still land above 0 and at most 1, so a
    // finished cycle reads as 1 and not as 0.
    masterSpeedFactor.store (3.0e18f);

    for (int i = 0; i < 5; ++i)
    {
        draw (layer, true, 40, 30);
        EXPECT_GT (layer.scroller.getOffsetH(), 0.0f);
        EXPECT_LE (layer.scroller.getOffsetH(), 1.0f);
    }
}

// Alpha is brightness times the opacity passed in: 0.4 * 0.5 * 255 = 51.
TEST_F (LayerTest, GradientColoursCarryTheBrightnessAsAlpha)
{
    FxRect layer;
    layer.colour.col1v->setBaseValue (0.4f);
    const auto gradient = layer.colour.makeGradient (0, 0, 100, 10, 0.5f);
    EXPECT_EQ (gradient.getColour (0).getAlpha(), 51);

    EXPECT_EQ (gradient.getNumColours(), 2) << "repeat 0: colour A alone";
    EXPECT_EQ (gradient.getColour (1), gradient.getColour (0));
    EXPECT_FALSE (gradient.isRadial);

    // Repeat 2 without blur gives six stops, and style 2 makes the gradient radial, starting from
    // the centre of the 100 x 10 area at (50, 5). Stop 2 is expected at 0.5 - 0.5 / 2.1, about
    // 0.262.
    layer.colour.colRepeat->setBaseValue (2.0f);
    layer.colour.colBlur->setBaseValue (0.0f);
    layer.colour.colStype->setBaseValue (2.0f);
    const auto bands = layer.colour.makeGradient (0, 0, 100, 10, 1.0f);
    EXPECT_TRUE (bands.isRadial);
    EXPECT_EQ (bands.point1, juce::Point<float> (50.0f, 5.0f));
    ASSERT_EQ (bands.getNumColours(), 6);
    EXPECT_NEAR (bands.getColourPosition (2), 0.5 - 0.5 / 2.1, 1e-3);
    EXPECT_EQ (bands.getColour (2), juce::Colour (0xFF0000FF)) << "the middle band is colour B";
}

// The image is filled white first, since a mask's cover could not be seen on black. The second
// draw reuses that image, which the 1.5 setting must have left untouched.
TEST_F (LayerTest, MaskBetweenTheTypesDrawsNothing)
{
    FxMask mask;
    mask.maskType->setBaseValue (1.5f);
    auto image = blackImage (40, 30);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        mask.draw (g, true, 40.0f, 30.0f);
    }
    EXPECT_EQ (image.getPixelAt (5, 15).getARGB(), 0xFFFFFFFF);

    mask.maskType->setBaseValue (1.0f);
    {
        juce::Graphics g (image);
        mask.draw (g, true, 40.0f, 30.0f);
    }
    // The default rectangle starts at x = 4 on a 40 pixel frame, so pixel 5 lies just inside its
    // left edge.
    EXPECT_LT (image.getPixelAt (5, 15).getBrightness(), 0.2f) << "the left part is covered";
}

TEST_F (LayerTest, ClonesAreEqualLayers)
{
    std::vector<std::unique_ptr<FxShape>> layers;
    layers.push_back (std::make_unique<FxCircle>());
    layers.push_back (std::make_unique<FxRect>());
    layers.push_back (std::make_unique<FxMask>());
    layers.push_back (std::make_unique<FxStar>());
    layers.push_back (std::make_unique<FxStarField>());

    for (auto& layer : layers)
    {
        layer->setName ("Mine");
        layer->opacity->setOscType (3);
        layer->opacity->setOscSpeed (4.0f);
        // Written straight to the tree, past the parameter's setters, so the clone has to carry
        // over plain properties as well.
        layer->tree.setProperty ("opacity-satype", 2, nullptr);
        layer->colour.colRepeat->setBaseValue (7.0f);
        layer->setBounds (0.2f, 0.3f, 0.4f, 0.5f);

        const auto copy = layer->clone();
        EXPECT_EQ (copy->type, layer->type);
        EXPECT_EQ (copy->getName(), "Mine");
        EXPECT_EQ (copy->opacity->getOscType(), 3);
        // The note index was never set directly; it follows from the oscillator speed of 4.
        EXPECT_EQ (copy->opacity->getNoteIndex(), 4);
        // isEquivalentTo compares properties and children in depth, so the modifiers are covered
        // too.
        EXPECT_TRUE (copy->tree.isEquivalentTo (layer->tree)) << layer->tree.getType().toString();
    }
}

TEST_F (LayerTest, StarfieldPlacesItsDotsWithTheProjectGenerator)
{
    FxStarField field;
    field.numStars->setBaseValue (3000.0f);
    field.starSize->setBaseValue (0.05f);
    draw (field, true, 300, 225);

    const auto* image = field.getStarImage();
    ASSERT_NE (image, nullptr);
    // The star image has the size of the whole frame, not of the layer's default rectangle, which
    // would be 240 x 180.
    EXPECT_EQ (image->getWidth(), 300);
    EXPECT_EQ (image->getHeight(), 225);

    // Compares addresses, not pixels: an unchanged second draw must keep the same image object.
    const auto* again = image;
    draw (field, true, 300, 225);
    EXPECT_EQ (field.getStarImage(), again) << "the cache is kept while its key holds";

    field.starSize->setBaseValue (0.01f);
    draw (field, true, 300, 225);
    // Only the presence of an image is checked after the size change, not that its address
    // differs.
    EXPECT_NE (field.getStarImage(), nullptr);
}
