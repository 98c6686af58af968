// The knob and button view: how presses and drags become values and gestures, and what each
// draw style paints.

#include "SurfaceTestSupport.h"

#include "gui/GuiTest.h"
#include "surface/PluginKnobView.h"
#include "editor/look/GuiColours.h"

#include <cmath>
#include <memory>

namespace lumora::test
{
namespace
{
// Tests build a view on the shared parameter set, call its mouse handlers directly, then compare
// three records: the listener's calls, the parameter's observer and its group edit mark. Views
// hold plain pointers to the parameter and the listener, so they must go first; as locals of the
// tests they do.
class PluginKnobViewTest : public GuiTest
{
protected:
    /** A 60 × 60 view of the parameter drawn in the style, reporting to the listener. */
    std::unique_ptr<PluginKnobView> makeView (ADspParam* param, float value, int drawStyle = 1, int width = 60,
                                              int height = 60, juce::Colour colour = juce::Colour (0xFF4080C0))
    {
        // No parent and an empty image path: the view is drawn from its style, and mouse positions
        // are in its own coordinates.
        return std::make_unique<PluginKnobView> (nullptr, &listener, param, juce::String(), 0, 0, value, drawStyle,
                                                 width, height, 6, colour);
    }

    /** Presses at (30, 30), drags by the steps (each relative to the last) and releases. */
    void pressDragRelease (PluginKnobView& view, std::initializer_list<juce::Point<int>> steps,
                           juce::ModifierKeys mods = leftButton)
    {
        // The position adds up over the steps, so {0, -30} twice ends 60 pixels above the press.
        juce::Point<float> at (30.0f, 30.0f);
        view.mouseDown (mouseAt (view, at.x, at.y, mods));

        for (const auto& step : steps)
        {
            at += step.toFloat();
            view.mouseDrag (mouseAt (view, at.x, at.y, mods));
        }

        // The release drops the mouse buttons from the modifiers but keeps keys such as Shift.
        view.mouseUp (mouseAt (view, at.x, at.y, mods.withoutMouseButtons()));
    }

    SurfaceParams params;
    RecordingListener listener;
};

//==============================================================================
TEST_F (PluginKnobViewTest, DragsMoveThePositionByAThreeHundredthPerPixel)
{
    struct Case
    {
        const char* name;
        int curve;
        // Start and expected are values, not positions. A drag moves the position, and the
        // parameter's curve turns that into the value, so the two differ for curves 1 and 2.
        float start;
        std::vector<juce::Point<int>> steps;
        juce::ModifierKeys mods;
        float expected;
    };

    // Right and up both add, so 40 left and 40 up cancel out. Shift slows the drag to a fifth: 300
    // pixels give 0.2. The position is limited at every step: 0.9 plus 100 pixels stops at 1.0,
    // and 30 back gives 0.9, where limiting at the end would give 1.0. On the cubic curve 0.125 is
    // position 0.5, which moves to 0.6 and gives 0.216.
    const Case cases[] = {
        {"300 up in ten steps", 0, 0.0f, std::vector<juce::Point<int>> (10, {0, -30}), leftButton, 1.0f},
        {"300 right", 0, 0.0f, {{150, 0}, {150, 0}}, leftButton, 1.0f},
        {"300 up with Shift", 0, 0.0f, std::vector<juce::Point<int>> (10, {0, -30}), leftWithShift, 0.2f},
        {"diagonal up and left", 0, 0.5f, {{-40, -40}, {-60, -60}}, leftButton, 0.5f},
        {"down past the end", 0, 0.2f, {{0, 100}, {0, 100}}, leftButton, 0.0f},
        {"up past the end, then back", 0, 0.9f, {{0, -100}, {0, 30}}, leftButton, 0.9f},
        {"cubic curve: 0.125 is position 0.5", 1, 0.125f, {{0, -30}}, leftButton, 0.6f * 0.6f * 0.6f},
        {"cube-root curve: 0.5 is position 0.125", 2, 0.5f, {{0, -30}}, leftButton, std::cbrt (0.225f)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The parameter is shared by all the cases, so the curve has to be set again for each one.
        params.level->setCurve (c.curve);
        auto view = makeView (params.level, c.start);
        // Drops whatever was reported while the view was being built; the counts below are for the
        // gesture alone.
        listener.calls.clear();

        juce::Point<float> at (30.0f, 30.0f);
        view->mouseDown (mouseAt (*view, at.x, at.y, c.mods));
        // The mark stands for a gesture in progress: on from the press to the release.
        EXPECT_TRUE (params.level->getGroupEditMark());

        for (const auto& step : c.steps)
        {
            at += step.toFloat();
            view->mouseDrag (mouseAt (*view, at.x, at.y, c.mods));
        }

        view->mouseUp (mouseAt (*view, at.x, at.y));
        EXPECT_NEAR (view->getValue(), c.expected, 1.0e-5f);
        EXPECT_FALSE (params.level->getGroupEditMark());

        // One gesture around the values; the view reports values but never sets the parameter.
        ASSERT_GE (listener.calls.size(), 2u);
        EXPECT_EQ (listener.calls.front().what, "start");
        EXPECT_EQ (listener.calls.back().what, "end");
        // One call per drag step plus the start and the end. A step that leaves the value where it
        // was still reports: the diagonal case expects 4 calls for 2 steps.
        EXPECT_EQ (listener.calls.size(), c.steps.size() + 2);
        EXPECT_EQ (params.level->getValue(), 0.0f);
    }

    params.level->setCurve (1);
    EXPECT_NEAR (makeView (params.level, 0.125f)->positionOfValue (0.125f), 0.5f, 1.0e-6f);
}

TEST_F (PluginKnobViewTest, ADragPressMakesTheParameterAnnounceItsValueAgain)
{
    params.level->setValue (0.4f, 2);
    auto view = makeView (params.level, 0.4f);
    // Setting the value above may already have been announced; cleared, so that what is received
    // below comes from the press.
    params.observer.received.clear();

    view->mouseDown (mouseAt (*view, 30, 30));

    // The press repeats the code 2 given to setValue above and leaves the value at 0.4.
    EXPECT_EQ (params.observer.codes(), std::vector<int> ({2}));
    EXPECT_FLOAT_EQ (params.level->getValue(), 0.4f);
    view->mouseUp (mouseAt (*view, 30, 30));
}

TEST_F (PluginKnobViewTest, ATogglePressFlipsBetweenZeroAndOne)
{
    struct Case
    {
        float start, expected;
    };

    // Anything above 0 counts as on and goes to 0, as 0.3 does; 0 and below goes to 1, as -0.5
    // does.
    for (const auto& c : {Case{0.3f, 0.0f}, Case{0.0f, 1.0f}, Case{1.0f, 0.0f}, Case{-0.5f, 1.0f}})
    {
        SCOPED_TRACE (c.start);
        auto view = makeView (params.level, c.start);
        view->setTag (ControlType::toggle);
        listener.calls.clear();

        // Dragging 100 pixels up would add a third to a knob. Here the single value call shows
        // that the drag did nothing.
        pressDragRelease (*view, {{0, -100}});

        EXPECT_EQ (view->getValue(), c.expected);
        EXPECT_EQ (listener.kinds(), std::vector<std::string> ({"start", "value", "end"}));
        EXPECT_EQ (listener.calls[1].value, c.expected);
        EXPECT_FALSE (params.level->getGroupEditMark());
    }
}

TEST_F (PluginKnobViewTest, AMomentaryButtonReportsOneWhilePressedAndZeroAfter)
{
    auto view = makeView (params.level, 0.0f);
    view->setTag (ControlType::momentary);
    listener.calls.clear();

    view->mouseDown (mouseAt (*view, 30, 30));
    EXPECT_EQ (view->getValue(), 1.0f);
    EXPECT_TRUE (params.level->getGroupEditMark());
    view->mouseDrag (mouseAt (*view, 30, 0));
    view->mouseUp (mouseAt (*view, 30, 0));

    // The drag adds no call. The 0 of the release comes before the end, so a listener receives it
    // while the gesture is still open.
    EXPECT_EQ (listener.kinds(), std::vector<std::string> ({"start", "value", "value", "end"}));
    EXPECT_EQ (listener.calls[1].value, 1.0f);
    EXPECT_EQ (listener.calls[2].value, 0.0f);
    EXPECT_EQ (view->getValue(), 0.0f);
    EXPECT_FALSE (params.level->getGroupEditMark());
}

TEST_F (PluginKnobViewTest, ButtonTypesNeverMoveOnADrag)
{
    for (const int tag : {ControlType::momentary, ControlType::toggle, ControlType::noDrag, ControlType::confirmation})
    {
        SCOPED_TRACE (tag);
        auto view = makeView (params.level, 0.25f);
        view->setTag (tag);
        view->mouseDown (mouseAt (*view, 30, 30));
        // The press itself may change the value, to 1 for a momentary button and to 0 for the
        // toggle, so the drag is measured against the value after it.
        const auto afterPress = view->getValue();
        listener.calls.clear();

        // 100 pixels right and 100 up would move a knob by two thirds, so a button type that
        // followed the mouse would show clearly.
        view->mouseDrag (mouseAt (*view, 130, -70));

        EXPECT_EQ (view->getValue(), afterPress);
        EXPECT_TRUE (listener.calls.empty());
        view->mouseUp (mouseAt (*view, 130, -70));
        EXPECT_FALSE (params.level->getGroupEditMark());
    }
}

TEST_F (PluginKnobViewTest, NoDragPressHoldsTheParameterUntilRelease)
{
    auto view = makeView (params.level, 0.25f);
    view->setTag (ControlType::noDrag);
    listener.calls.clear();

    view->mouseDown (mouseAt (*view, 30, 30));
    EXPECT_TRUE (params.level->getGroupEditMark());
    view->mouseUp (mouseAt (*view, 30, 30));

    EXPECT_FALSE (params.level->getGroupEditMark());
    // The gesture is reported without a value in between: the press marks the parameter as held
    // and changes nothing.
    EXPECT_EQ (listener.kinds(), std::vector<std::string> ({"start", "end"}));
    EXPECT_EQ (view->getValue(), 0.25f);
}

TEST_F (PluginKnobViewTest, AConfirmationButtonReportsNothingAndHoldsNothing)
{
    params.deleteBank->setValue (0.0f, 2);
    auto view = makeView (params.deleteBank, 0.0f, PluginKnobView::switchStyle);
    view->setTag (ControlType::confirmation);
    listener.calls.clear();

    view->mouseDown (mouseAt (*view, 30, 30));
    // Checked while the button is down, since the mark is also off after a release. The full press
    // with a drag that follows must leave no trace either.
    EXPECT_FALSE (params.deleteBank->getGroupEditMark());
    pressDragRelease (*view, {{0, -50}});

    // Not even a start and an end are reported, unlike a noDrag button, which sends both.
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (view->getValue(), 0.0f);
    EXPECT_EQ (params.deleteBank->getValue(), 0.0f);
}

TEST_F (PluginKnobViewTest, InactiveViewsAndParametersIgnoreTheMouse)
{
    struct Case
    {
        const char* name;
        bool viewActive, paramActive;
        int tag;
    };

    // One inactive side is enough to block the press, whichever it is; the tag decides nothing
    // here.
    const Case cases[] = {
        {"inactive parameter, drag", true, false, ControlType::drag},
        {"inactive parameter, toggle", true, false, ControlType::toggle},
        {"inactive parameter, momentary", true, false, ControlType::momentary},
        {"inactive view, drag", false, true, ControlType::drag},
        {"inactive view, toggle", false, true, ControlType::toggle},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        params.level->setActive (c.paramActive);
        auto view = makeView (params.level, 0.5f);
        view->setActive (c.viewActive);
        view->setTag (c.tag);
        listener.calls.clear();
        params.observer.received.clear();

        pressDragRelease (*view, {{0, -100}});

        EXPECT_TRUE (listener.calls.empty());
        // An accepted drag press would make the parameter announce its value again, so an empty
        // record shows that the press was refused before that step.
        EXPECT_TRUE (params.observer.received.empty());
        EXPECT_EQ (view->getValue(), 0.5f);
        EXPECT_FALSE (params.level->getGroupEditMark());
    }

    params.level->setActive (true);
}

TEST_F (PluginKnobViewTest, ARightButtonPressOpensAndClosesAGestureAndChangesNothing)
{
    for (const int tag : {ControlType::drag, ControlType::toggle, ControlType::momentary})
    {
        SCOPED_TRACE (tag);
        auto view = makeView (params.level, 0.5f);
        view->setTag (tag);
        listener.calls.clear();
        params.observer.received.clear();

        view->mouseDown (mouseAt (*view, 30, 30, rightButton));
        // Already off while the button is still down: the gesture is over within the press, so the
        // drag and the release below have nothing to add.
        EXPECT_FALSE (params.level->getGroupEditMark());
        view->mouseDrag (mouseAt (*view, 30, -200, rightButton));
        view->mouseUp (mouseAt (*view, 30, -200, {}));

        EXPECT_EQ (listener.kinds(), std::vector<std::string> ({"start", "end"}));
        EXPECT_EQ (view->getValue(), 0.5f);
        // Unlike a left press on a knob, a right press does not make the parameter announce its
        // value.
        EXPECT_TRUE (params.observer.received.empty());
    }
}

TEST_F (PluginKnobViewTest, AGestureIsClosedEvenWhenTheParameterWentInactiveDuringIt)
{
    for (const int tag : {ControlType::drag, ControlType::momentary})
    {
        SCOPED_TRACE (tag);
        // The round before left the parameter inactive, and an inactive parameter would refuse the
        // press.
        params.level->setActive (true);
        auto view = makeView (params.level, 0.5f);
        view->setTag (tag);
        listener.calls.clear();

        view->mouseDown (mouseAt (*view, 30, 30));
        ASSERT_TRUE (params.level->getGroupEditMark());
        params.level->setActive (false);
        // 0.5 for the knob and 1 for the momentary button, which is pressed at this point. The
        // release of an inactive parameter still ends the gesture but changes no value, so the
        // button stays at 1 instead of going back to 0.
        const auto valueWhenReleased = view->getValue();
        view->mouseDrag (mouseAt (*view, 30, -100));
        view->mouseUp (mouseAt (*view, 30, -100));

        EXPECT_EQ (listener.calls.front().what, "start");
        EXPECT_EQ (listener.calls.back().what, "end");
        EXPECT_EQ (view->getValue(), valueWhenReleased);
        EXPECT_FALSE (params.level->getGroupEditMark());
    }

    params.level->setActive (true);
}

TEST_F (PluginKnobViewTest, AViewWithoutAParameterWorksAsAButton)
{
    auto view = makeView (nullptr, 14.0f, PluginKnobView::switchStyle, 50, 30);
    view->setTag (ControlType::toggle);
    view->setLabel ("OK");

    pressDragRelease (*view, {});
    EXPECT_EQ (view->getValue(), 0.0f);
    // The listener is not cleared in this test, so the call made by setTag comes first; setLabel
    // reports nothing. The start value of 14 is above 0, so the toggle goes to 0.
    EXPECT_EQ (listener.kinds(), std::vector<std::string> ({"tag", "start", "value", "end"}));

    // A drag press and a right-button press without a parameter.
    view->setTag (ControlType::drag);
    pressDragRelease (*view, {{0, -150}});
    // 150 pixels up from 0 are half of the 300 for the full range. The right press after it must
    // leave this value.
    EXPECT_FLOAT_EQ (view->getValue(), 0.5f);
    pressDragRelease (*view, {}, rightButton);
    EXPECT_FLOAT_EQ (view->getValue(), 0.5f);

    EXPECT_TRUE (snapshot (*view).isValid());
}

//==============================================================================
TEST_F (PluginKnobViewTest, AFilmstripGivesTheSizeAndTheFrameOfTheValue)
{
    const auto filmstrip = "ORVIX\\knob-075.png";
    PluginKnobView view (nullptr, &listener, params.level, filmstrip, 12, 34, 0.0f, 0, 0, 0, 6, juce::Colours::yellow);

    ASSERT_NE (view.getImages(), nullptr);
    ASSERT_EQ (view.getImages()->getNumFrames(), 75);
    // Width and height were given as 0, so the size is that of one frame, 32 × 32.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (12, 34, 32, 32));
    EXPECT_EQ (view.getDrawStyle(), PluginKnobView::knobStyle);

    struct Case
    {
        float value;
        int frame;
    };

    const auto& frames = view.getImages()->getFrames();

    // The frame is the value times 75, cut to an integer: 0.5 gives 37.5 and so 37, 0.02 gives 1.5
    // and so 1. 1.0 would give 75, one past the end, and stays at 74.
    for (const auto& c : {Case{0.0f, 0}, Case{0.5f, 37}, Case{0.999f, 74}, Case{1.0f, 74}, Case{0.02f, 1}})
    {
        view.setValue (c.value);
        EXPECT_EQ (view.getCurrentImage(), frames[(size_t) c.frame]) << c.value;
    }

    // With a width the view keeps the size it is given; other styles with an image path and no
    // width are 10 × 10, without a path the size given.
    EXPECT_EQ (PluginKnobView (nullptr, nullptr, nullptr, filmstrip, 0, 0, 0.0f, 0, 40, 50, 6, {}).getBounds(),
               juce::Rectangle<int> (0, 0, 40, 50));
    EXPECT_EQ (PluginKnobView (nullptr, nullptr, nullptr, filmstrip, 5, 5, 0.0f, 3, 0, 0, 6, {}).getBounds(),
               juce::Rectangle<int> (5, 5, 10, 10));
    // The -1 sizes end as 0, because a JUCE component raises a negative width or height to 0.
    EXPECT_EQ (PluginKnobView (nullptr, nullptr, nullptr, {}, 5, 5, 0.0f, 3, -1, -1, 6, {}).getBounds(),
               juce::Rectangle<int> (5, 5, 0, 0));
}

TEST_F (PluginKnobViewTest, TheChoiceBoxShowsAnEntryUpToItsFirstSlashAndLastDot)
{
    struct Case
    {
        const char* entry;
        const char* shown;
    };

    // "A/B.txt" is cut at the slash to "A"; "a.b.c" loses just its last part. A slash at the very
    // start leaves nothing.
    const Case cases[] = {
        {"Club.xml", "Club"}, {"A/B.txt", "A"}, {"/root.x", ""}, {"Plain", "Plain"}, {"a.b.c", "a.b"}, {"", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginKnobView::shortEntryText (c.entry), c.shown) << c.entry;
}

//==============================================================================
// Pixels. Expected colours are computed here from the drawing rules, with JUCE's colour operations.

/** The colour of a linear gradient at the centre of pixel (x, y). */
juce::Colour gradientAt (juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2, int x, int y)
{
    const auto axis = p2 - p1;
    // The share of the way from p1 to p2, found by projecting the pixel's centre (hence the 0.5)
    // onto the line between them. From (0, 0) to (0, 30), y 15 gives 15.5 / 30 = 0.517. The two
    // points must differ, or this divides by zero.
    const auto t = ((juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) - p1).getDotProduct (axis)) /
                   axis.getDotProduct (axis);
    // Limited to 0..1: before the first point and past the second one the end colours carry on.
    return c1.interpolatedWith (c2, juce::jlimit (0.0f, 1.0f, t));
}

TEST_F (PluginKnobViewTest, TheKnobIsAShadedDiscWithAPointer)
{
    const juce::Colour colour (0xFF4080C0);
    auto view = makeView (params.level, 0.5f);
    auto image = snapshot (*view);

    // The disc's gradient at its centre, away from the pointer.
    const auto bright = colour.withMultipliedBrightness (2.0f);
    const auto dark = colour.withMultipliedBrightness (0.5f);
    // (33, 33) lies below and right of the centre, clear of the pointer both at 0.5 and at 0. Its
    // share of the gradient is 27.5 / 42 = 0.65.
    EXPECT_TRUE (pixelNear (image, 33, 33, gradientAt (bright, {6, 6}, dark, {48, 48}, 33, 33), 4));
    // At 0.5 the pointer stands straight up from (30, 6) to (30, 22), 3 pixels wide.
    EXPECT_TRUE (pixelNear (image, 30, 14, juce::Colour (0xFFD0D0D0), 3));
    // Outside the disc nothing.
    EXPECT_TRUE (pixelNear (image, 2, 2, juce::Colours::transparentBlack, 0));

    // At 0 the pointer has turned 2.6 rad anticlockwise: the top is plain disc, the pointer's
    // middle sits at 16 pixels from the centre towards the lower left.
    view->setValue (0.0f);
    image = snapshot (*view);
    EXPECT_TRUE (pixelNear (image, 30, 14, gradientAt (bright, {6, 6}, dark, {48, 48}, 30, 14), 4));
    const auto angle = -2.6f;
    // The pointer runs from 8 to 24 pixels off the centre, so its middle is at 16. With sin(-2.6)
    // = -0.52 and cos(-2.6) = -0.86 that is pixel (21, 43).
    const auto px = (int) std::floor (30.0f + 16.0f * std::sin (angle));
    const auto py = (int) std::floor (30.0f - 16.0f * std::cos (angle));
    EXPECT_TRUE (pixelNear (image, px, py, juce::Colour (0xFFD0D0D0), 30));

    // An inactive parameter dims the disc and the pointer to half their alpha.
    params.level->setActive (false);
    // The value has not changed since the last picture; the parameter's active flag alone must
    // make the view draw again.
    image = snapshot (*view);
    const auto dimmed = colour.withAlpha (0.5f);
    EXPECT_TRUE (pixelNear (image, 33, 33,
                            gradientAt (dimmed.withMultipliedBrightness (2.0f), {6, 6},
                                        dimmed.withMultipliedBrightness (0.5f), {48, 48}, 33, 33),
                            4));
    params.level->setActive (true);
}

TEST_F (PluginKnobViewTest, ThePillSwitchPutsItsThumbAtThePosition)
{
    const juce::Colour colour (0xFF4080C0);

    struct Case
    {
        const char* name;
        ADspParam* param;
        float value;
        float shownPosition;
    };

    // Entry 1 of 4 is shown at the middle of its quarter: (1 + 0.5) / 4 = 0.375.
    params.choice->setIndex (1, 2);
    const Case cases[] = {
        {"on", params.level, 1.0f, 1.0f},
        {"off", params.level, 0.0f, 0.0f},
        // An EnumParam shows its selected entry (1 of 4: 1.5 / 4), whatever the view's value.
        {"entry 1 of 4", params.choice, 0.9f, 1.5f / 4.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = makeView (c.param, c.value, PluginKnobView::switchStyle, 60, 20, colour);
        const auto image = snapshot (*view);
        // The thumb travels the width less the height, 60 - 20 = 40 pixels, from 1 at the left:
        // "on" puts it at 41, "off" at 1 and entry 1 at 16.
        const auto thumbX = (int) std::floor (40.0f * c.shownPosition) + 1;

        EXPECT_TRUE (pixelNear (image, thumbX + 9, 10, juce::Colour (0xFFDDDDDD), 3));
        // Probes the end of the track that the thumb is not on.
        const auto trackX = c.shownPosition > 0.5f ? 8 : 52;
        // The track's brightness grows with the position, from a tenth when off to the full colour
        // when on; entry 1 gets 0.4375.
        EXPECT_TRUE (pixelNear (image, trackX, 10, colour.withMultipliedBrightness (c.shownPosition * 0.9f + 0.1f), 3));
        EXPECT_TRUE (pixelNear (image, 30, 0, colour.withMultipliedBrightness (0.5f), 3));
    }
}

TEST_F (PluginKnobViewTest, TheCaptionedButtonIsLitWhenOn)
{
    const juce::Colour colour (0xFF4080C0);

    for (const float value : {1.0f, 0.0f})
    {
        SCOPED_TRACE (value);
        auto view = makeView (nullptr, value, PluginKnobView::switchStyle, 80, 30, colour);
        view->setLabel ("Go");
        const auto image = snapshot (*view);
        // Off, the whole gradient starts from a darker colour, and its lower end is darkened once
        // more.
        const auto c1 = value > 0.0f ? colour : colour.darker (0.4f);
        const auto c2 = c1.darker (0.4f);

        // x 6 lies left of the caption, so the plain background is compared here.
        EXPECT_TRUE (pixelNear (image, 6, 15, gradientAt (c1, {0, 0}, c2, {0, 30}, 6, 15), 4));

        // The caption is drawn in the text colour in the middle.
        int textPixels = 0;

        // The exact shape of the letters depends on the font, so pixels close to the text colour
        // are counted instead of probing a single one.
        for (int y = 8; y < 22; ++y)
            for (int x = 30; x < 50; ++x)
                textPixels += colourDistance (image.getPixelAt (x, y), guiTextColour()) < 40 ? 1 : 0;

        EXPECT_GT (textPixels, 5);
    }
}

/** A bar's gradient, from the colour at (1, 1) to the colour brighter (2.0) at the far corner. */
auto barGradient (juce::Colour colour, juce::Point<float> farCorner)
{
    // Captures by copy, because the returned function outlives the arguments of this call.
    return [=] (int x, int y) { return gradientAt (colour, {1, 1}, colour.brighter (2.0f), farCorner, x, y); };
}

TEST_F (PluginKnobViewTest, BarsFillFromTheBottomOrTheLeftWithAHandleAtThePosition)
{
    // The base colour lets 40 percent of what is below show through. That is why the expected
    // colours are stacked in drawing order: track, bar, handle.
    const auto base = guiAccentColour().withAlpha (0.6f);
    const auto barColour = base.withMultipliedBrightness (1.4f);
    const auto handleColour = base.withMultipliedBrightness (1.8f);

    {
        SCOPED_TRACE ("vertical");
        auto view = makeView (params.level, 0.5f, PluginKnobView::verticalBarStyle, 20, 100);
        const auto image = snapshot (*view);
        // d = (100 - 14) × 0.5 = 43: the handle covers y 45..55, the bar 45..98.
        const auto track = barGradient (base, {18, 98});
        const auto bar = barGradient (barColour, {18, 98});

        // At y 50 all three layers lie on top of each other; y 75 has the track and the bar, y 25
        // the track alone.
        EXPECT_TRUE (
            pixelNear (image, 10, 50, track (10, 50).overlaidWith (bar (10, 50)).overlaidWith (handleColour), 4));
        EXPECT_TRUE (pixelNear (image, 10, 75, track (10, 75).overlaidWith (bar (10, 75)), 4));
        EXPECT_TRUE (pixelNear (image, 10, 25, track (10, 25), 4));
        // The outer outline in the shade colour, or brighter while the parameter is selected.
        EXPECT_TRUE (pixelNear (image, 0, 50, guiDarkColour(), 3));
        // The 1.5-pixel inner outline covers three quarters of that column, under the outer one.
        params.level->setSelected (true);
        const auto inner = base.withMultipliedBrightness (0.4f).withAlpha (0.5f).withMultipliedAlpha (0.75f);
        const auto outer = base.withMultipliedBrightness (2.0f).withMultipliedSaturation (2.0f);
        // The bright outline is translucent as well, so the inner one below it adds to the colour.
        EXPECT_TRUE (pixelNear (snapshot (*view), 0, 50, inner.overlaidWith (outer), 3));
        params.level->setSelected (false);
    }

    {
        SCOPED_TRACE ("vertical at 0: a bar 10 pixels high");
        auto view = makeView (params.level, 0.0f, PluginKnobView::verticalBoxStyle, 20, 100);
        const auto image = snapshot (*view);
        // d = 86: bar and handle cover y 88..98; above them only the track.
        const auto track = barGradient (base, {18, 98});
        const auto bar = barGradient (barColour, {18, 98});
        EXPECT_TRUE (
            pixelNear (image, 10, 93, track (10, 93).overlaidWith (bar (10, 93)).overlaidWith (handleColour), 4));
        EXPECT_TRUE (pixelNear (image, 10, 85, track (10, 85), 4));
    }

    {
        SCOPED_TRACE ("horizontal");
        auto view = makeView (params.level, 0.5f, PluginKnobView::horizontalBarStyle, 100, 20);
        const auto image = snapshot (*view);
        // The handle covers x 45..55, the bar 1..53.
        const auto track = barGradient (base, {98, 18});
        const auto bar = barGradient (barColour, {98, 18});

        // The position grows to the right here, so x 25 is the filled side and x 75 the bare
        // track.
        EXPECT_TRUE (
            pixelNear (image, 50, 10, track (50, 10).overlaidWith (bar (50, 10)).overlaidWith (handleColour), 4));
        EXPECT_TRUE (pixelNear (image, 25, 10, track (25, 10).overlaidWith (bar (25, 10)), 4));
        EXPECT_TRUE (pixelNear (image, 75, 10, track (75, 10), 4));
    }
}

TEST_F (PluginKnobViewTest, TheChoiceBoxHasADownwardArrow)
{
    const juce::Colour colour (0xFF4080C0);
    params.choice->setIndex (0, 2);
    auto view =
        makeView (params.choice, params.choice->getNormalisedValue(), PluginKnobView::choiceBoxStyle, 120, 30, colour);
    const auto image = snapshot (*view);
    const auto base = colour.withAlpha (0.6f);
    const auto fill = [&] (int x, int y) { return gradientAt (base, {1, 1}, base.brighter (2.0f), {118, 28}, x, y); };
    const auto arrow = base.withMultipliedBrightness (0.2f);

    // d = 6: the arrow's centre is (120 - 6 - 7, 13); its lowest corner 6 below, its upper ones 3 above.
    EXPECT_TRUE (pixelNear (image, 107, 13, fill (107, 13).overlaidWith (arrow), 4));
    // The arrow's upper edge is at y 10, so y 8 lies above it. (112, 17) is beside the lower half,
    // where a downward arrow has narrowed; one that pointed up would cover more there.
    EXPECT_TRUE (pixelNear (image, 107, 8, fill (107, 8), 4));
    EXPECT_TRUE (pixelNear (image, 112, 17, fill (112, 17), 4));

    // The text in light grey on the left: the entry "Club", a plain parameter's value text, or
    // nothing without a parameter.
    const auto textPixels = [&] (ADspParam* param)
    {
        // The temporary view lives until the end of this statement, long enough for the snapshot,
        // which is an image of its own.
        const auto shown = snapshot (*makeView (param, 0.5f, PluginKnobView::choiceBoxStyle, 120, 30, colour));
        int count = 0;

        // The counted area ends at x 59, well before the arrow around x 107.
        for (int y = 5; y < 25; ++y)
            for (int x = 7; x < 60; ++x)
                count += colourDistance (shown.getPixelAt (x, y), juce::Colour (0xFFDDDDDD)) < 40 ? 1 : 0;

        return count;
    };

    EXPECT_GT (textPixels (params.choice), 5);
    EXPECT_GT (textPixels (params.level), 5);
    // Zero also proves that the background and the outline are not mistaken for text, which gives
    // the two counts above their meaning.
    EXPECT_EQ (textPixels (nullptr), 0);
}

TEST_F (PluginKnobViewTest, TheIconIsRecolouredAndFadedWhenOff)
{
    const juce::Colour red (0xFFE02020);

    for (const float value : {1.0f, 0.3f})
    {
        SCOPED_TRACE (value);
        PluginKnobView view (nullptr, &listener, params.level, "icons\\Icon-Delete.svg", 0, 0, value,
                             PluginKnobView::iconStyle, 48, 48, 6, red);
        ASSERT_NE (view.getIcon(), nullptr);
        const auto image = snapshot (view);
        // The bin's body is solid below the middle (the icon's 24 units fill 48 pixels).
        const auto expected = value > 0.5f ? red : red.withAlpha (0.6f);
        // The icon is scaled by two, so this pixel is at about (8, 15) in its own units.
        EXPECT_TRUE (pixelNear (image, 16, 30, expected, 3));
        EXPECT_TRUE (pixelNear (image, 1, 1, juce::Colours::transparentBlack, 0));
    }
}

TEST_F (PluginKnobViewTest, NothingIsDrawnWhereThereIsNothingToDraw)
{
    struct Case
    {
        const char* name;
        const char* path;
        int style;
        int width, height;
    };

    // Two icons that cannot be had, a style number that no drawing belongs to, and two sizes
    // without any area. Painting must get through all of them without drawing or failing.
    const Case cases[] = {
        {"missing icon", "NoSuchIcon.svg", PluginKnobView::iconStyle, 20, 20},
        {"undecodable icon", "Lumora.prefs", PluginKnobView::iconStyle, 20, 20},
        {"unknown style", "", 9, 20, 20},
        {"zero size", "", PluginKnobView::knobStyle, 0, 0},
        {"zero height bar", "", PluginKnobView::verticalBarStyle, 20, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginKnobView view (nullptr, &listener, params.level, c.path, 0, 0, 1.0f, c.style, c.width, c.height, 6,
                             juce::Colours::red);
        EXPECT_EQ (view.getIcon(), nullptr);

        juce::Image canvas (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (canvas);
            // Painted straight onto a canvas of fixed size, since a view with no width or height
            // has no picture of its own to take. The inner block ends the Graphics before the
            // pixels are read.
            view.paint (g);
        }

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_TRUE (pixelNear (canvas, x, y, juce::Colours::transparentBlack, 0));

        // Selected, a view with a size draws only the outline.
        if (c.width > 0 && c.height > 0)
        {
            view.setSelected (true);
            const auto image = snapshot (view);
            EXPECT_TRUE (pixelNear (image, 0, 10, juce::Colour (0xFFFFFF00), 0));
            EXPECT_TRUE (pixelNear (image, 10, 10, juce::Colours::transparentBlack, 0));
        }
    }
}

TEST_F (PluginKnobViewTest, TheCacheIsRenderedAgainOnlyWhenWhatItShowsChanges)
{
    auto view = makeView (params.level, 0.5f, PluginKnobView::verticalBarStyle, 20, 100);
    const auto first = snapshot (*view);
    EXPECT_TRUE (pixelNear (first, 0, 50, guiDarkColour(), 3));

    // Values outside 0..1 are drawn as they are: above 1 the bar reaches past its top.
    view->setValue (1.2f);
    const auto above = snapshot (*view);
    // At 0.5 the bar begins at y 45, so y 25 is bare track. At 1.2 the offset is 86 × (1 - 1.2) =
    // -17.2, the bar starts above the view and covers y 25.
    EXPECT_FALSE (pixelNear (above, 10, 25, first.getPixelAt (10, 25), 2));

    // A new size renders again at the new size.
    view->setSize (20, 60);
    const auto resizedImage = snapshot (*view);
    // A picture kept from the old size would still be 100 high.
    EXPECT_EQ (resizedImage.getHeight(), 60);
    EXPECT_TRUE (pixelNear (resizedImage, 0, 30, guiDarkColour(), 3));

    // The parameter's active flag dims the bar at the next paint.
    params.level->setActive (false);
    const auto dimmed = snapshot (*view);
    // Both pictures have the same size and value, so the lower alpha can come from the active flag
    // alone.
    EXPECT_LT (dimmed.getPixelAt (10, 30).getAlpha(), resizedImage.getPixelAt (10, 30).getAlpha());
    params.level->setActive (true);
}

//==============================================================================
TEST_F (PluginKnobViewTest, PictureOfEveryStyle)
{
    // Rows: values 0, 0.5, 1 and an inactive parameter at 0.7; columns: the styles.
    const juce::Colour colour (0xFFE0B000);
    const auto background = juce::Colour (0xFF303848);
    // Every fixed size in the columns is at most 84, so a view fits its cell.
    constexpr int cell = 90;
    juce::Component panel;
    panel.setSize (8 * cell, 4 * cell);
    std::vector<std::unique_ptr<PluginKnobView>> views;
    params.choice->setIndex (1, 2);

    struct Column
    {
        int style;
        int width, height;
        ADspParam* param;
        const char* caption;
        const char* path;
    };

    const Column columns[] = {
        {PluginKnobView::knobStyle, 60, 60, params.level, "", ""},
        {PluginKnobView::switchStyle, 60, 24, params.level, "", ""},
        {PluginKnobView::switchStyle, 70, 30, nullptr, "Delete all", ""},
        {PluginKnobView::verticalBarStyle, 24, 80, params.level, "", ""},
        {PluginKnobView::horizontalBarStyle, 80, 24, params.level, "", ""},
        {PluginKnobView::choiceBoxStyle, 84, 26, params.choice, "", ""},
        {PluginKnobView::iconStyle, 40, 40, params.level, "", "IconDelete.svg"},
        {0, 0, 0, params.level, "", "ORVIX\\knob-075.png"},
    };

    struct Row
    {
        float value;
        bool active;
    };

    // The last row is the inactive one and uses 0.7, a value that no other row has.
    const Row rows[] = {{0.0f, true}, {0.5f, true}, {1.0f, true}, {0.7f, false}};
    // The parameters are shared by the rows, so switching one of the fixture's off would dim all
    // four. The last row therefore gets a set of its own.
    auto separate = std::make_unique<SurfaceParams>();

    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 8; ++c)
        {
            const auto& column = columns[c];
            // The inactive row uses a parameter of its own.
            auto* param = column.param;

            // A column without a parameter keeps its null, so the captioned button is drawn as
            // usual in the last row too, and lit, as 0.7 is above 0. The cast gives both branches
            // one pointer type.
            if (!rows[r].active && param != nullptr)
                param = param == params.choice ? (ADspParam*) separate->choice : separate->level;

            auto view = std::make_unique<PluginKnobView> (nullptr, &listener, param, column.path, 0, 0, rows[r].value,
                                                          column.style, column.width, column.height, 6, colour);
            view->setLabel (column.caption);
            // Centred with the view's own size and not the column's, because the filmstrip column
            // passes 0 and takes its size from the frame: a 60 pixel knob is moved in by (90 - 60)
            // / 2 = 15.
            view->setTopLeftPosition (c * cell + (cell - view->getWidth()) / 2,
                                      r * cell + (cell - view->getHeight()) / 2);
            // Passing a reference leaves the ownership here: the views belong to the vector below,
            // not to the panel.
            panel.addAndMakeVisible (*view);
            views.push_back (std::move (view));
        }
    }

    // Can follow the building of the views, because they look at the flag when they paint, which
    // happens in the snapshot below.
    separate->level->setActive (false);
    separate->choice->setActive (false);

    juce::Image picture (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (picture);
        // The views are partly transparent, so the background goes in first and shows through
        // them.
        g.fillAll (background);
        g.drawImageAt (snapshot (panel), 0, 0);
    }

    const auto file = savePng (picture, "knob-view-styles");
    // No colours are compared here; the test asks that all the styles can be painted together and
    // the picture written, for a person to look at.
    EXPECT_TRUE (file.existsAsFile());
    // The second parameter set was declared after the views and so would be destroyed before them.
    // Clearing the views here removes them while their parameters still exist.
    views.clear();
}

} // namespace
} // namespace lumora::test
