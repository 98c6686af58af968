// A whole control surface as the editor shows one: a container drawn from a design text, knob views
// of every draw style, labels, and the message box over the main view. Bounds are checked against
// the layout's formulas, pixels against colours computed here from the design's numbers, and a
// picture of it all is written for a person to look at.

#include "surface/PluginKnobView.h"
#include "surface/PluginLabelView.h"
#include "surface/PluginUserMessage.h"
#include "surface/PluginViewContainer.h"

#include "gui/MainView.h"

#include "SurfaceTestSupport.h"
#include "gui/GuiTest.h"

#include <cmath>

namespace lumora::test
{
namespace
{
/** The test's design: a plain background, chained boxes, labels, two skirts and two logos, and the
    built-in message box look. */
const char* const testDesign = R"(<?xml version="1.0" encoding="UTF-8"?>
<ZARN4PREFS>
  <DESIGN>
    <BG colour="FF283040"/>
    <BOX x="20" y="60" w="240" h="200" colour="FF5070C0" bright="0.5" r1="12" title="Levels" tcol="FFFFFFFF" fontSz="15"/>
    <BOX xd="20" yd="-200" w="240" h="200" colour="FF40A070" alpha="0.5" r1="12" title="Colours"/>
    <BOX xd="20" y="60" w="200" h="200" colour="FFC06040" bright="1" r1="0"/>
    <LABEL text="Left" colour="FFFFFF00" align="0" fontSz="14" x="20" y="280" w="200" h="20"/>
    <LABEL text="Right" colour="FFFFFF00" align="2" fontSz="14" x="20" y="300" w="200" h="20"/>
    <SKIRT x="560" y="320" w="100" h="100" first="3" last="7" dotSz="6" join="1" colour="FFFFAA00"/>
    <SKIRT x="680" y="320" w="100" h="100" first="3" last="7" dotSz="6" colour="FFFFAA00"/>
    <LOGO text="Lumora" xMargin="10" y="8" h="30" align="left" fontFace="Arial" fontSz="24" fontStyle="Black" colour="FFFFFFFF"/>
    <LOGO text="surface" xMargin="10" y="8" h="30" align="Left" fontSz="20" colour="FFFFAA00"/>
  </DESIGN>
  <DIALOGBOX w="790" h="250" hratio="0.4" vratio="0.75" bgcolour="C0000000" colour="FF6070B0" bright="0.3" corner="30" fontSize="14" bw="50" bh="30" bcol="FF5060A0"/>
</ZARN4PREFS>)";

constexpr juce::uint32 backgroundColour = 0xFF283040;

/** A box's gradient colour at y (0 at its top, h at its bottom), from the design's own numbers. */
juce::Colour boxColourAt (juce::uint32 argb, double bright, double y, double h)
{
    const juce::Colour base (argb);
    const double f = 1.0 / (bright + 1.0);
    auto channel = [&] (int c)
    {
        const int light = (int) (255.0 - (255 - c) * f);
        const int dark = (int) ((int) (c * f) * f);
        return (juce::uint8) juce::roundToInt (light + (dark - light) * y / h);
    };

    return juce::Colour (channel (base.getRed()), channel (base.getGreen()), channel (base.getBlue()), base.getAlpha());
}

/** Source over destination, both opaque results. */
juce::Colour over (juce::Colour source, juce::Colour destination)
{
    return destination.overlaidWith (source);
}

/** How many pixels of the area differ from the colour by more than the tolerance. */
int inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), background) > tolerance)
                ++count;

    return count;
}

/** The centre of dot i of a skirt whose box is (x, y, size, size), dots of diameter dot. */
juce::Point<int> dotCentre (int x, int y, int size, int dot, int i)
{
    const double angle = i * 0.52 - 2.6;
    const double centre = size / 2.0;
    const double radius = size / 2.0 - dot; // the dots sit dotSz inside the box at angle 0
    return {juce::roundToInt (x + centre + radius * std::sin (angle)),
            juce::roundToInt (y + centre - radius * std::cos (angle))};
}

class SurfaceTest : public GuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folders.isValid());
        mainView.setSize (800, 600);
        mainView.setVisible (true); // hit-tests look at visible components only
        gui::setCurrentMainView (&mainView);
    }

    void TearDown() override
    {
        gui::setCurrentMainView (nullptr);
        setDesignText ({});
    }

    juce::Component mainView;
    SurfaceParams params;
    RecordingListener listener;
};

TEST_F (SurfaceTest, AWholeSurfaceWithItsViewsAndTheMessageBox)
{
    setDesignText (testDesign);

    PluginViewContainer container ({}, false, true, 800, 600);
    mainView.addAndMakeVisible (container);
    ASSERT_TRUE (container.getBackground().isValid());

    // Knob views in every draw style, on the colours their controllers would give.
    struct Knob
    {
        ADspParam* param;
        int style;
        juce::Rectangle<int> bounds;
        const char* image;
        float value;
        const char* caption;
    };

    const Knob knobs[] = {
        {params.level, 1, {40, 100, 60, 60}, "", 0.3f, ""},
        {params.level, 2, {120, 100, 60, 24}, "", 1.0f, ""},
        {params.level, 2, {120, 140, 60, 24}, "", 1.0f, "Store"},
        {params.level, 3, {40, 170, 30, 80}, "", 0.6f, ""},
        {params.level, 4, {80, 200, 100, 24}, "", 0.4f, ""},
        {params.level, 5, {200, 120, 30, 100}, "", 0.8f, ""},
        {params.choice, 6, {300, 100, 180, 28}, "", 0.0f, ""},
        {params.deleteBank, 7, {300, 160, 40, 40}, "IconDelete.svg", 1.0f, ""},
    };

    std::vector<PluginKnobView*> views;

    for (const auto& k : knobs)
    {
        auto view = std::make_unique<PluginKnobView> (&container, &listener, k.param, k.image, k.bounds.getX(),
                                                      k.bounds.getY(), k.value, k.style, k.bounds.getWidth(),
                                                      k.bounds.getHeight(), 6, juce::Colour (0xFF7090E0));
        view->setLabel (k.caption);
        views.push_back (view.get());
        container.addView (std::move (view));
    }

    auto label = std::make_unique<PluginLabelView> (&listener, 40, 62 + 20, 120, 16, "Grand Master", false,
                                                    juce::Colours::white, 13.0f, false);
    auto valueLabel = std::make_unique<PluginLabelView> (&listener, 300, 132, 120, 18, "0.42", true,
                                                         juce::Colours::white, 14.0f, true);
    auto* labelView = label.get();
    container.addView (std::move (label));
    container.addView (std::move (valueLabel));

    // Bounds: each view where its controller put it, the LED in its corner, the box over the main view.
    for (size_t i = 0; i < views.size(); ++i)
    {
        EXPECT_EQ (views[i]->getBounds(), knobs[i].bounds) << "style " << knobs[i].style;
        EXPECT_EQ (container.getComponentAt (knobs[i].bounds.getCentre()), views[i]) << "style " << knobs[i].style;
    }

    EXPECT_EQ (labelView->getBounds(), juce::Rectangle<int> (40, 82, 120, 16));
    ASSERT_NE (container.getLed(), nullptr);
    EXPECT_EQ (container.getLed()->getBounds(), juce::Rectangle<int> (10, 600 - 32, 21, 23));

    auto& box = container.getMessageBox();
    EXPECT_EQ (box.getParentComponent(), &mainView);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 790, 250));

    // Pixels of the design, before the views hide any of it. The first box, opaque, is a vertical
    // gradient; the second, at x 20 + 240 + 20 and y 60 + 200 - 200, is half transparent over the
    // background; the third follows the second.
    const auto design = container.getBackground();
    EXPECT_TRUE (pixelNear (design, 700, 580, juce::Colour (backgroundColour)));

    for (int y : {62, 160, 258})
        EXPECT_TRUE (pixelNear (design, 30, y, boxColourAt (0xFF5070C0, 0.5, y - 60, 200), 3)) << "box 1 at y " << y;

    const auto halfBox = juce::Colour (0xFF40A070).withAlpha ((juce::uint8) 128);
    EXPECT_TRUE (pixelNear (design, 290, 160, over (halfBox, juce::Colour (backgroundColour)), 3));
    EXPECT_TRUE (pixelNear (design, 515, 160, over (halfBox, juce::Colour (backgroundColour)), 3));
    EXPECT_TRUE (pixelNear (design, 270, 160, juce::Colour (backgroundColour))) << "the 20-pixel gap";

    for (int y : {61, 160, 259})
        EXPECT_TRUE (pixelNear (design, 560, y, boxColourAt (0xFFC06040, 1.0, y - 60, 200), 3)) << "box 3 at y " << y;

    EXPECT_TRUE (pixelNear (design, 739, 160, boxColourAt (0xFFC06040, 1.0, 100, 200), 3));
    EXPECT_TRUE (pixelNear (design, 741, 160, juce::Colour (backgroundColour))) << "box 3 ends at 540 + 200";

    // Skirts: dots 3 to 7 are drawn, 2 and 8 are not; the joined one has its arc between the dots.
    for (int i = 2; i <= 8; ++i)
    {
        const auto expected = i >= 3 && i <= 7 ? juce::Colour (0xFFFFAA00) : juce::Colour (backgroundColour);
        const auto joined = dotCentre (560, 320, 100, 6, i);
        const auto plain = dotCentre (680, 320, 100, 6, i);
        EXPECT_TRUE (pixelNear (design, joined.x, joined.y, expected, 8)) << "joined dot " << i;
        EXPECT_TRUE (pixelNear (design, plain.x, plain.y, expected, 8)) << "plain dot " << i;
    }

    const juce::Rectangle<int> betweenDots4And5 (608 - 14, 320 + 6 - 4, 10, 8);
    EXPECT_GT (inkIn (design, betweenDots4And5, juce::Colour (backgroundColour)), 0) << "the arc";
    EXPECT_EQ (inkIn (design, betweenDots4And5.translated (120, 0), juce::Colour (backgroundColour)), 0) << "no arc";

    // Labels: align 0 draws at the left of its box, align 2 at the right. Logos: "left" at the
    // left, "Left" at the right (the comparison is exact).
    const auto bg = juce::Colour (backgroundColour);
    EXPECT_GT (inkIn (design, {20, 280, 60, 20}, bg), 0);
    EXPECT_EQ (inkIn (design, {160, 280, 60, 20}, bg), 0);
    EXPECT_EQ (inkIn (design, {20, 300, 120, 20}, bg), 0);
    EXPECT_GT (inkIn (design, {160, 300, 60, 20}, bg), 0);
    EXPECT_GT (inkIn (design, {10, 8, 100, 30}, bg), 0);
    EXPECT_GT (inkIn (design, {690, 8, 100, 30}, bg), 0);
    EXPECT_EQ (inkIn (design, {300, 8, 200, 30}, bg), 0);

    // A drag of 300 pixels up moves a knob's value by 1.0; with Shift by 0.2.
    auto& knob = *views[0];
    knob.setValue (0.0f);
    knob.mouseDown (mouseAt (knob, 30.0f, 30.0f));
    knob.mouseDrag (mouseAt (knob, 30.0f, 30.0f - 300.0f));
    knob.mouseUp (mouseAt (knob, 30.0f, 30.0f - 300.0f));
    EXPECT_NEAR (knob.getValue(), 1.0f, 1.0e-5f);

    knob.setValue (0.0f);
    knob.mouseDown (mouseAt (knob, 30.0f, 30.0f, leftWithShift));
    knob.mouseDrag (mouseAt (knob, 30.0f, 30.0f - 300.0f, leftWithShift));
    knob.mouseUp (mouseAt (knob, 30.0f, 30.0f - 300.0f, leftWithShift));
    EXPECT_NEAR (knob.getValue(), 0.2f, 1.0e-5f);
    knob.setValue (0.3f);

    // The message box: a question answered by a click on OK found by hit-testing the main view,
    // then by Cancel, Return and Escape.
    std::vector<int> answers;
    auto record = [&] (int answer) { answers.push_back (answer); };

    auto clickAt = [&] (juce::Point<int> point)
    {
        auto* hit = mainView.getComponentAt (point);
        auto* button = dynamic_cast<PluginKnobView*> (hit);
        ASSERT_NE (button, nullptr) << point.toString();
        const auto local = button->getLocalPoint (&mainView, point).toFloat();
        button->mouseDown (mouseAt (*button, local.x, local.y));
        button->mouseUp (mouseAt (*button, local.x, local.y));
    };

    savePng (snapshot (mainView), "surface");
    box.askQuestion ("Delete bank?", "Bank \"Live\" and its 12 presets will be deleted.", record);
    ASSERT_TRUE (box.isVisible());
    EXPECT_EQ (mainView.getIndexOfChildComponent (&box), mainView.getNumChildComponents() - 1) << "in front";

    const auto picture = snapshot (mainView);
    savePng (picture, "surface-with-message-box");
    EXPECT_TRUE (pixelNear (picture, 780, 240, over (juce::Colour (0xC0000000), design.getPixelAt (780, 240)), 3))
        << "the box's translucent fill over the surface";

    clickAt ({317 + 25, 178 + 15});
    EXPECT_EQ (answers, std::vector<int>{1});
    EXPECT_FALSE (box.isVisible());

    box.askQuestion ("Overwrite?", "Preset \"Intro\"", record);
    clickAt ({423 + 25, 178 + 15});
    box.askQuestion ("Again?", "", record);
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    box.askQuestion ("Again?", "", record);
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (answers, (std::vector<int>{1, 0, 1, 0}));

    // A plain message: its single OK.
    box.showMessage ("Saved", "The show was saved.");
    clickAt ({370 + 25, 178 + 15});
    EXPECT_FALSE (box.isVisible());
    EXPECT_EQ (answers.size(), 4u);

    mainView.removeChildComponent (&container);
}

TEST_F (SurfaceTest, TheBuiltInDesignTextDrawsNoBackgroundAndGivesTheBoxItsGeometry)
{
    setDesignText (builtInDesignText());

    for (bool preset : {false, true})
    {
        PluginViewContainer container ({}, preset, false, 800, 600);
        EXPECT_FALSE (container.getBackground().isValid()) << preset;

        auto& box = container.getMessageBox();
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 790, 250));
        EXPECT_EQ (box.getPanelBounds(), juce::Rectangle<int> (237, 31, 316, 187));
        EXPECT_EQ (box.getOkButton().getBounds(), juce::Rectangle<int> (370, 178, 50, 30));
        EXPECT_EQ (box.getQuestionOkButton().getBounds(), juce::Rectangle<int> (317, 178, 50, 30));
        EXPECT_EQ (box.getCancelButton().getBounds(), juce::Rectangle<int> (423, 178, 50, 30));

        // Nothing drawn: the container is transparent.
        EXPECT_TRUE (pixelNear (snapshot (container), 400, 300, juce::Colours::transparentBlack, 0));
    }
}

TEST_F (SurfaceTest, TheBackgroundGradientHighlightAndOutline)
{
    setDesignText (R"(<ZARN4PREFS><DESIGN>
        <BG colour="FF406080" gradDark="1" gradLight="0.5" alpha="0.5" outline="4"/>
        </DESIGN><PPDESIGN><BG colour="FF406080" gradDark="1" alpha="0.5"/></PPDESIGN></ZARN4PREFS>)");

    // Without the highlight: the fill, then the half-transparent gradient from light at (0, 0) to
    // dark at (w, h) over it.
    PluginViewContainer plain ({}, true, false, 400, 400);
    const auto image = plain.getBackground();
    ASSERT_TRUE (image.isValid());
    savePng (image, "background-gradient");

    const juce::Colour base (0xFF406080);
    auto gradientAt = [&] (double t) // t along the diagonal, 0 .. 1
    {
        auto channel = [&] (int c)
        {
            const int light = c; // gradLight 0: 255 - (255 - c) / 1
            const int dark = (int) (c * (1.0 / 2.0));
            return (juce::uint8) juce::roundToInt (light + (dark - light) * t);
        };

        return juce::Colour (channel (base.getRed()), channel (base.getGreen()), channel (base.getBlue()),
                             (juce::uint8) 128);
    };

    for (double t : {0.1, 0.5, 0.9})
    {
        const auto p = juce::roundToInt (400 * t);
        EXPECT_TRUE (pixelNear (image, p, p, over (gradientAt (t), base), 3)) << "t " << t;
    }

    // With highlight and outline: the outline's colours run from half way to white at the top left
    // to a third of the way at the bottom right, at twice the alpha; the highlight brightens the
    // top right more than the bottom left.
    PluginViewContainer full ({}, false, false, 400, 400);
    const auto fullImage = full.getBackground();
    savePng (fullImage, "background-highlight-outline");
    EXPECT_GT (fullImage.getPixelAt (360, 40).getBrightness(), fullImage.getPixelAt (40, 360).getBrightness() + 0.05f);

    auto outlineColour = [&] (double toWhite) // each channel moved that share of the way to 255
    {
        auto channel = [&] (int c) { return (juce::uint8) (int) (255.0 - (255 - c) * (1.0 - toWhite)); };
        return juce::Colour (channel (base.getRed()), channel (base.getGreen()), channel (base.getBlue()));
    };

    EXPECT_TRUE (pixelNear (fullImage, 200, 0, outlineColour (0.5 + (1.0 / 3.0 - 0.5) * 0.25), 6));
    EXPECT_TRUE (pixelNear (fullImage, 399, 390, outlineColour (1.0 / 3.0 + 0.0125 * (0.5 - 1.0 / 3.0)), 6));
}

} // namespace
} // namespace lumora::test
