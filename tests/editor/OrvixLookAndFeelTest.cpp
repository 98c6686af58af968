// The editor's look-and-feel: its colours, buttons, bar sliders, knobs, slider layouts, alert boxes,
// property panels and fonts as a person sees them, and its installation as the default look.

#include "LookTest.h"

#include "editor/look/ColouredBox.h"
#include "editor/look/OrvixButton.h"
#include "editor/look/OrvixLookAndFeel.h"

#include <cmath>

namespace lumora::test
{
namespace
{
/** A plain backdrop of one opaque colour under the widgets drawn. */
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (juce::Colour c) : colour (c) {}

    // Most of the styled widgets are translucent, so what lies under them is part of every pixel
    // read. An opaque fill makes that part known and lets the expected pixel be worked out with
    // over().
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    juce::Colour colour;
};

/** Counts the look-and-feel changes it is told of. */
class Watcher : public juce::Component
{
public:
    void lookAndFeelChanged() override { ++changes; }

    // Compared as a difference between two moments, since how often the first installation tells a
    // component is not fixed by the tests.
    int changes = 0;
};

//==============================================================================
// Colour arithmetic written out here, independently of JUCE's colour class.

juce::Colour rgb (int r, int g, int b, int a = 255)
{
    // Limiting before the cast keeps a channel outside 0..255 from wrapping: 260 becomes 255, not
    // 4.
    auto byte = [] (double v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v)); };
    return juce::Colour (byte (r), byte (g), byte (b), byte (a));
}

/** Channels multiplied by a factor, the way HSB brightness scales them (limited at 255 overall). */
juce::Colour brightnessTimes (juce::Colour c, double factor)
{
    // The factor is cut so that the largest channel just reaches 255, which keeps the ratio of the
    // channels and so the hue. For (100, 89, 67) times 3 the limit is 255 / 100 = 2.55, giving
    // (255, 227, 171). Limiting each channel on its own would shift the colour towards white.
    const int top = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const double f = juce::jmin (factor, 255.0 / top);
    return juce::Colour ((juce::uint8) std::lround (c.getRed() * f), (juce::uint8) std::lround (c.getGreen() * f),
                         (juce::uint8) std::lround (c.getBlue() * f), c.getAlpha());
}

/** Part of the way from one colour to another, alpha included. */
juce::Colour mix (juce::Colour a, juce::Colour b, double t)
{
    // Linear in t: 0 gives the first colour, 1 the second. Alpha is mixed as well, so a gradient
    // between two colours of alpha 0x99 keeps that alpha all along and can be handed to over()
    // afterwards.
    auto channel = [t] (int x, int y) { return x + (y - x) * t; };
    return rgb ((int) std::lround (channel (a.getRed(), b.getRed())),
                (int) std::lround (channel (a.getGreen(), b.getGreen())),
                (int) std::lround (channel (a.getBlue(), b.getBlue())),
                (int) std::lround (channel (a.getAlpha(), b.getAlpha())));
}

/** A colour with alpha laid over an opaque one. */
juce::Colour over (juce::Colour below, juce::Colour above)
{
    // Plain source-over blending. An alpha of 0x99 is 153 / 255 = 0.6, so a red of 100 over black
    // gives 60. The result is opaque and the alpha of the lower colour is ignored, so layers have
    // to be stacked from the bottom up.
    const double a = above.getAlpha() / 255.0;
    auto channel = [a] (int x, int y) { return (int) std::lround (x + (y - x) * a); };
    return rgb (channel (below.getRed(), above.getRed()), channel (below.getGreen(), above.getGreen()),
                channel (below.getBlue(), above.getBlue()));
}

/** Each channel times 5/7, truncated (the bottom of a button's gradient). */
juce::Colour fiveSevenths (juce::Colour c)
{
    // Integer arithmetic, multiplying first: 64 * 5 / 7 is 320 / 7 = 45. Dividing 5 by 7 first
    // would give 0 for every channel. (64, 128, 192) becomes (45, 91, 137).
    return juce::Colour ((juce::uint8) (c.getRed() * 5 / 7), (juce::uint8) (c.getGreen() * 5 / 7),
                         (juce::uint8) (c.getBlue() * 5 / 7), c.getAlpha());
}

/** Each channel two sevenths of the way to 255 (a pressed button). */
juce::Colour pressed (juce::Colour c)
{
    // The distance left to 255 shrinks to five sevenths and the cast drops the fraction: 64 gives
    // 255 - 191 * 5 / 7 = 118.57, so 118. White stays white.
    auto up = [] (int v) { return (juce::uint8) (255 - (255 - v) * 5.0 / 7.0); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

/** Each channel a sixth of the way to 255, alpha kept (the far end of a bar's gradient). */
juce::Colour sixthTowardWhite (juce::Colour c)
{
    // Works as in pressed() with a smaller step: 100 gives 255 - 155 * 5 / 6 = 125.83, so 125.
    auto up = [] (int v) { return (juce::uint8) (255 - (255 - v) * 5.0 / 6.0); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

/** Where a pixel's centre falls along a gradient from one point to another, 0..1. */
double along (double px, double py, double x1, double y1, double x2, double y2)
{
    // Projects the pixel's centre, hence the added 0.5, onto the line between the two points and
    // divides by the line's squared length. Pixel (60, 20) on the line from (1, 1) to (198, 22)
    // gives (59.5 * 197 + 19.5 * 21) / 39250 = 0.309. Points before the start or past the end are
    // held at 0 or 1. The two end points must differ, or the division is by zero.
    const double dx = x2 - x1, dy = y2 - y1;
    return juce::jlimit (0.0, 1.0, ((px + 0.5 - x1) * dx + (py + 0.5 - y1) * dy) / (dx * dx + dy * dy));
}

/** The hue bar's colour at a point 0..1 along it. */
juce::Colour rainbowAt (double t)
{
    const juce::Colour stops[] = {rgb (255, 0, 0), rgb (255, 255, 0), rgb (0, 255, 0), rgb (0, 255, 255),
                                  rgb (0, 0, 255), rgb (255, 0, 255), rgb (255, 0, 0)};
    // Seven stops make six equal stretches. At t = 0.25 the scaled value is 1.5, so the colour is
    // halfway from yellow to green, (128, 255, 0). The index stops at 5 so that t = 1 takes the
    // end of the last stretch instead of reading past the array.
    const double scaled = t * 6.0;
    const int index = juce::jlimit (0, 5, (int) scaled);
    return mix (stops[index], stops[index + 1], scaled - index);
}

/** How many pixels of the area are within the tolerance of a colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Used for text, whose smoothed edges make the colour of a single pixel hard to predict, while
    // the number of nearly white pixels in an area is a steady sign. The right and bottom edges of
    // the area are not counted.
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;

    return count;
}

//==============================================================================
class OrvixLookAndFeelTest : public LookTest
{
protected:
    OrvixLookAndFeelTest()
    {
        // The base class has just put settings and colours back to their defaults, so this loads
        // the default colours on which the fixed numbers in the tests rest. It has to come before
        // the look is built, as the look takes its widget colours from them.
        loadGuiColours();
        look = std::make_unique<OrvixLookAndFeel>();
    }

    /** The accent colour of the default settings, turned here from the light shade (67, 78, 100). */
    static juce::Colour defaultAccent() { return rgb (100, 89, 67); }

    // Components only borrow a look-and-feel. The fixture owns this one, so it outlives the
    // widgets, which are locals of the test bodies, and the tests that set it on a component
    // detach it again at their end.
    std::unique_ptr<OrvixLookAndFeel> look;
};

TEST_F (OrvixLookAndFeelTest, WidgetColoursComeFromTheGuiColours)
{
    const auto accent = defaultAccent();
    // The accent at 60 % opacity, which is why the drawing tests below have to blend it with what
    // lies underneath.
    const auto button = accent.withAlpha ((juce::uint8) 0x99);

    struct Case
    {
        int id;
        juce::Colour expected;
        const char* what;
    };

    // Traced for the accent (100, 89, 67): "button on" is times 1.8, (180, 160, 121), with alpha
    // still 0x99. The thumb's factor 3 is cut to 2.55 by the limit in brightnessTimes. The slider
    // background must differ from the colour that marks a hue bar, or ordinary bars would be drawn
    // with the hues.
    const Case cases[] = {
        {juce::TextButton::buttonColourId, button, "button"},
        {juce::TextButton::buttonOnColourId, brightnessTimes (button, 1.8), "button on"},
        {juce::TextButton::textColourOffId, juce::Colours::white, "button text"},
        {juce::Slider::thumbColourId, brightnessTimes (accent, 3.0), "slider thumb (brightness limited)"},
        {juce::Slider::rotarySliderOutlineColourId, brightnessTimes (accent, 0.2), "knob outline"},
        {juce::Slider::backgroundColourId, rgb (255, 255, 0), "slider background: not the hue-bar red"},
        {juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000), "value box outline"},
        {juce::AlertWindow::backgroundColourId, rgb (48, 56, 72), "alert background: the base colour"},
        {juce::AlertWindow::outlineColourId, rgb (24, 28, 36), "alert outline: the darker shade"},
        {juce::ComboBox::backgroundColourId, rgb (34, 40, 51), "combo box: the dark shade"},
        {juce::ScrollBar::thumbColourId, rgb (94, 109, 141), "scroll bar: the lighter shade"},
        {juce::TextEditor::highlightColourId, juce::Colour (0x80808080), "text selection"},
    };

    // A distance of 1 leaves room for rounding, because the expected values come from the
    // arithmetic above and not from JUCE's own colour functions.
    for (const auto& c : cases)
        EXPECT_LE (colourDistance (look->findColour (c.id), c.expected), 1)
            << c.what << ": 0x" << look->findColour (c.id).toDisplayString (true);

    // The V4 colour scheme is kept apart from the colour ids, so a look could have every id right
    // and still hold the stock scheme. It is checked on its own.
    EXPECT_EQ (look->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground),
               rgb (94, 109, 141));
}

TEST_F (OrvixLookAndFeelTest, AButtonFallsFromItsColourToFiveSeventhsPaledWhenPressedAndFadedWhenDisabled)
{
    const auto colour = rgb (64, 128, 192);
    const auto black = rgb (0, 0, 0);

    Backdrop backdrop (black);
    backdrop.setSize (100, 40);

    juce::TextButton button;
    // On and off colour are the same on purpose: in the toggled case below, the only thing that
    // can change the fill is whether pressing pales it.
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId, colour);
    backdrop.addAndMakeVisible (button);
    button.setBounds (10, 5, 80, 30);
    // Set on the parent only. A component without a look of its own uses its parent's, so the
    // button is drawn with it too.
    backdrop.setLookAndFeel (look.get());

    // The gradient runs over the button's full height, from (0, 0) to (0, 30).
    auto expectAt = [&] (juce::Colour top, int y, const char* what)
    {
        // At y 4 the point is 4.5 / 30 = 0.15 down the gradient, so (64, 128, 192) falling to (45,
        // 91, 137) is expected as (61, 122, 184). The button starts at y 5 of the backdrop, hence
        // the 5 added when the pixel is read. A new snapshot is taken on each call, so each check
        // sees the state set just before it.
        const auto expected = mix (top, fiveSevenths (top), (y + 0.5) / 30.0);
        EXPECT_TRUE (pixelNear (snapshot (backdrop), 50, 5 + y, over (black, expected), 3)) << what << " y " << y;
    };

    expectAt (colour, 4, "normal, top");
    expectAt (colour, 25, "normal, bottom");

    // Sets the drawn state directly, without a mouse event or a click.
    button.setState (juce::Button::buttonDown);
    expectAt (pressed (colour), 4, "pressed, top");
    expectAt (pressed (colour), 25, "pressed, bottom");

    // A toggled button keeps its colour while pressed.
    button.setToggleState (true, juce::dontSendNotification);
    expectAt (colour, 4, "toggled and pressed");

    // Toggle and pressed state are both undone first, so that the fading is the only difference
    // from the normal button.
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonNormal);
    button.setEnabled (false);
    // Alpha 51 is a fifth of 255. Row 4, (61, 122, 184) when enabled, therefore shows as about
    // (12, 24, 37) over the black backdrop.
    expectAt (colour.withAlpha ((juce::uint8) 51), 4, "disabled, top");
    expectAt (colour.withAlpha ((juce::uint8) 51), 25, "disabled, bottom");

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, AnOrvixButtonFillsInItsOnColourWhileOnAndDrawsItsTextOverIt)
{
    const auto offColour = rgb (32, 96, 160);
    const auto onColour = rgb (224, 160, 32);
    const auto black = rgb (0, 0, 0);

    Backdrop backdrop (black);
    backdrop.setSize (100, 40);

    OrvixButton button ("Uni 1");
    button.setColour (juce::TextButton::buttonColourId, offColour);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    backdrop.addAndMakeVisible (button);
    button.setBounds (10, 5, 80, 30);
    backdrop.setLookAndFeel (look.get());

    // Forty by sixteen pixels around the button's centre at (50, 20), where the text is expected.
    const juce::Rectangle<int> textArea (30, 12, 40, 16);

    for (const bool on : {false, true})
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = snapshot (backdrop);
        const auto fill = on ? onColour : offColour;

        // Pixel (16, 9) is (6, 4) within the button, left of the text area, so only the fill is
        // read there, 0.15 down its gradient.
        EXPECT_TRUE (pixelNear (image, 16, 9, mix (fill, fiveSevenths (fill), 4.5 / 30.0), 3)) << "on " << on;
        // Neither fill can pass for white, as one has a red of 32 and the other a blue of 32. The
        // pixels counted must come from the text, which would be missing if the fill were painted
        // after it.
        EXPECT_GT (countNear (image, textArea, juce::Colours::white, 40), 5) << "the text over the fill, on " << on;
    }

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, ALinearBarShowsTrackValueThumbAndItsName)
{
    const auto black = rgb (0, 0, 0);
    Backdrop backdrop (black);
    backdrop.setSize (200, 24);

    // Without a value box the bar takes the slider's whole width, on which the positions below
    // depend.
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setName ("Dimmer");
    bar.setRange (0.0, 1.0);
    bar.setValue (0.5, juce::dontSendNotification);
    backdrop.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 200, 24);
    backdrop.setLookAndFeel (look.get());

    // A bar is drawn in its bounds less a 1-pixel border: x 1, y 1, 198 x 22. At 0.5 the value
    // is at 1 + 99 = 100, and the thumb starts at 100 / 198 * 188 along.
    const double thumbX = 100.0 / 198.0 * 188.0;
    // Three layers of alpha 0x99 lie on one another: track, value part and thumb. In red they
    // start at 100, 140 and 180.
    const auto g = defaultAccent().withAlpha ((juce::uint8) 0x99);
    const auto valueColour = brightnessTimes (g, 1.4);
    const auto thumbColour = brightnessTimes (g, 1.8);

    // Both gradients run diagonally over the whole bar, the value part's too, although that part
    // ends at x 100. Stretching it over the filled width alone would give other colours.
    auto track = [&] (int x, int y) { return mix (g, sixthTowardWhite (g), along (x, y, 1, 1, 198, 22)); };
    auto value = [&] (int x, int y)
    { return mix (valueColour, sixthTowardWhite (valueColour), along (x, y, 1, 1, 198, 22)); };

    const auto image = snapshot (backdrop);
    savePng (image, "linear-bar");

    // Row 20 lies just below the area searched for the name, so no letter disturbs the reading. In
    // red: the track is 108 at 0.309 along and 65 over black; the value colour there is 146, and
    // laid over the 65 it gives 114.
    EXPECT_TRUE (pixelNear (image, 60, 20, over (over (black, track (60, 20)), value (60, 20)), 4)) << "value part";
    // x 160 is past the end of the value part at 100 and past the thumb, so the track alone covers
    // the backdrop.
    EXPECT_TRUE (pixelNear (image, 160, 20, over (black, track (160, 20)), 4)) << "track beyond the value";
    // The thumb starts at 94.95, and 5 is half of the 10 pixels by which 188 falls short of 198,
    // so pixel 99 is read. The value part reaches to 100, so all three layers are present there.
    const int thumbCentre = (int) (thumbX + 5.0);
    EXPECT_TRUE (pixelNear (image, thumbCentre, 20,
                            over (over (over (black, track (thumbCentre, 20)), value (thumbCentre, 20)), thumbColour),
                            4))
        << "thumb";

    // The name, in white text from x 10 on, and nothing of it left of there.
    EXPECT_GT (countNear (image, {10, 3, 60, 17}, juce::Colours::white, 60), 10);
    // Not one white pixel may lie in x 3 to 8, which would show a name starting too far left.
    EXPECT_EQ (countNear (image, {3, 3, 6, 17}, juce::Colours::white, 60), 0);

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, ABarWhoseBackgroundIsRedShowsTheHuesWithoutAValuePart)
{
    Backdrop backdrop (rgb (0, 0, 0));
    backdrop.setSize (200, 24);

    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    // The background colour is the switch: a bar with exactly this one is drawn as a hue bar.
    bar.setColour (juce::Slider::backgroundColourId, juce::Colour (OrvixLookAndFeel::hueBarColour));
    bar.setRange (0.0, 1.0);
    // A value part would reach to about x 149 at 0.75 and so cover all the points sampled below.
    // Their untinted hues prove that none is drawn.
    bar.setValue (0.75, juce::dontSendNotification);
    backdrop.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 200, 24);
    backdrop.setLookAndFeel (look.get());

    // The hues are compared without over(), so they are expected to be opaque. At x 45 the point
    // is 44.5 / 197 = 0.226 along, 1.355 in sixths, which is yellow a good third of the way to
    // green: (164, 255, 0).
    const auto image = snapshot (backdrop);

    // The hues run from x 1 to x 198; left of the thumb (at about 142) nothing tints them.
    for (const int x : {20, 45, 66, 100, 125})
        EXPECT_TRUE (pixelNear (image, x, 12, rainbowAt (along (x, 12, 1, 12, 198, 12)), 4)) << "x " << x;

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, AKnobPointsUpAtHalfAndTurnsTwoPointSixRadiansEachWay)
{
    Backdrop backdrop (rgb (0, 0, 0));
    backdrop.setSize (100, 100);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    backdrop.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 100, 100);
    backdrop.setLookAndFeel (look.get());

    // A point of the pointer, 30 pixels from the centre, at the knob's angle.
    auto pointerAt = [] (double angle)
    {
        // Angles count clockwise from straight up, and y grows downwards, hence the minus before
        // the cosine. Angle 0 gives pixel (50, 20), -2.6 gives (34, 75) and 2.6 gives (65, 75).
        // Rounding down picks the pixel that holds the point.
        return juce::Point<int> ((int) std::floor (50.0 + 30.0 * std::sin (angle)),
                                 (int) std::floor (50.0 - 30.0 * std::cos (angle)));
    };

    struct Case
    {
        double value;
        double angle;
    };

    // The angle follows the value evenly, as (value - 0.5) * 5.2, and the cases are the middle and
    // both ends of the range.
    const Case cases[] = {{0.5, 0.0}, {0.0, -2.6}, {1.0, 2.6}};

    for (const auto& c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        const auto image = snapshot (backdrop);

        if (c.value == 0.5)
            savePng (image, "knob");

        // Each picture is looked at in all three places: the pointer must be white at its own
        // angle and absent from the other two. A knob that is white all over, or one that never
        // turns, would fail.
        for (const auto& other : cases)
        {
            const auto point = pointerAt (other.angle);
            const bool white = colourDistance (image.getPixelAt (point.x, point.y), juce::Colours::white) <= 8;
            // Comparing the doubles exactly is sound here, as both come from the same table and
            // nothing is calculated with them.
            EXPECT_EQ (white, other.angle == c.angle) << "value " << c.value << ", looking at angle " << other.angle;
        }
    }

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, ValueBoxesSitBelowKnobsAndAtTheRightEndOfBars)
{
    Backdrop backdrop (rgb (0, 0, 0));
    backdrop.setSize (300, 200);

    // The slider keeps its value box as a child label and gives no access to it, so the first
    // label among the children is taken.
    auto valueBoxOf = [] (juce::Slider& slider) -> juce::Label*
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    };

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxAbove);
    // Asks for a box above the knob and 20 high, yet the test expects it below and 30 high: of
    // this request only the width of 60 shows in the result.
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 60, 20);
    backdrop.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 80, 100);

    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxRight);
    // The requested width of 80 is more than the look allows a bar's box, so the expected 60 shows
    // the limit at work.
    bar.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
    backdrop.addAndMakeVisible (bar);
    bar.setBounds (0, 120, 200, 24);
    backdrop.setLookAndFeel (look.get());

    // Fetched only after the look is set, because a JUCE slider builds its value box anew when its
    // look changes and a pointer taken earlier would dangle.
    auto* knobBox = valueBoxOf (knob);
    auto* barBox = valueBoxOf (bar);
    ASSERT_NE (knobBox, nullptr);
    ASSERT_NE (barBox, nullptr);

    // Knob: 60 wide, centred; min (30, 100 / 2) high, at the bottom.
    EXPECT_EQ (knobBox->getBounds(), juce::Rectangle<int> (10, 70, 60, 30));
    EXPECT_EQ (knobBox->getJustificationType(), juce::Justification (juce::Justification::centredBottom));

    // Bar: the whole height, min (60, 200 / 2) wide, at the right end.
    EXPECT_EQ (barBox->getBounds(), juce::Rectangle<int> (140, 0, 60, 24));
    EXPECT_EQ (barBox->getJustificationType(), juce::Justification (juce::Justification::centredRight));

    for (auto* box : {knobBox, barBox})
    {
        EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (6));
        EXPECT_EQ (box->getFont().getTypefaceName(), "Liberation Sans");
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    }

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, AnAlertBoxHasASheenFromTopToBottomAndADarkerOutline)
{
    juce::AlertWindow alert ("Delete bank", "Delete bank \"Live\" and its presets?", juce::MessageBoxIconType::NoIcon);
    alert.setLookAndFeel (look.get());
    alert.addButton ("OK", 1);
    alert.addButton ("Cancel", 0);

    const auto image = snapshot (alert);
    const int height = alert.getHeight();
    // The rows sampled below count from both ends of the box and divide by its height, so a box
    // without a real size ends the test here.
    ASSERT_GT (height, 20);

    // Base (48, 56, 72): a tenth of the way to white at the top, back by a tenth at the bottom.
    const auto top = rgb (66, 74, 88);
    // At the top each channel's distance to 255 is divided by 1.1: 48 gives 255 - 207 / 1.1 =
    // 66.8, so 66. At the bottom that result is itself divided by 1.1: 66 gives 60.
    const auto bottom = rgb (60, 67, 80);
    // Four pixels in from the right edge, inside the outline and clear of the title, message and
    // buttons.
    const int x = alert.getWidth() - 4;

    EXPECT_TRUE (pixelNear (image, x, 2, mix (top, bottom, 2.5 / height), 2));
    EXPECT_TRUE (pixelNear (image, x, height - 3, mix (top, bottom, (height - 2.5) / height), 2));
    EXPECT_TRUE (pixelNear (image, 0, height / 2, rgb (24, 28, 36), 1)) << "outline";

    alert.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, PropertyRowsAreDarkWithWhiteNamesUnderAWhiteSectionHeader)
{
    // The backdrop differs from the dark shade of the rows, so a row that painted no background
    // would be noticed.
    Backdrop backdrop (rgb (48, 56, 72));
    backdrop.setSize (300, 100);

    juce::PropertyPanel panel;
    juce::Array<juce::PropertyComponent*> properties;
    juce::Value name ("Spot 1");
    // The panel takes ownership of the property components added to it and deletes them, hence the
    // bare new.
    properties.add (new juce::TextPropertyComponent (name, "Name", 40, false));
    panel.addSection ("Beam", properties);
    backdrop.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 100);
    backdrop.setLookAndFeel (look.get());

    const auto image = snapshot (backdrop);

    // The header: 22 high, its text from x = 16 + 2 * 3 + 2 = 24 on.
    EXPECT_GT (countNear (image, {24, 2, 40, 18}, juce::Colours::white, 60), 10) << "section name";

    // The row below it: dark, with its name in white in its left half.
    EXPECT_TRUE (pixelNear (image, 1, 30, rgb (34, 40, 51), 1)) << "row background";
    // The row starts below the 22 pixels of the header, so the area counted begins at y 22 and the
    // section name cannot add to it.
    EXPECT_GT (countNear (image, {3, 22, 60, 24}, juce::Colours::white, 60), 10) << "row name";

    backdrop.setLookAndFeel (nullptr);
}

TEST_F (OrvixLookAndFeelTest, TextIsInArialAsInstalledHere)
{
    // The combo box and the menu bar are never drawn; they are only the arguments the font queries
    // ask for.
    juce::ComboBox box;
    juce::MenuBarModel* noModel = nullptr;
    juce::MenuBarComponent menuBar (noModel);

    struct Case
    {
        juce::Font font;
        float height;
        const char* what;
    };

    // The popup menu is the one larger font, at 16. The face name expected is the one that stands
    // in for Arial on the test machine, so the test depends on the fonts installed there.
    const Case cases[] = {
        {look->getPopupMenuFont(), 16.0f, "popup menu"},
        {look->getComboBoxFont (box), 14.0f, "combo box"},
        {look->getMenuBarFont (menuBar, 0, "File"), 14.0f, "menu bar"},
        {look->getAlertWindowFont(), 14.0f, "alert window"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefaceName(), "Liberation Sans") << c.what;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.what;
        EXPECT_FALSE (c.font.isBold()) << c.what;
    }

    // A font named "Arial" by a layout draws in the installed face.
    const auto typeface = look->getTypefaceForFont (juce::Font ("Arial", 14.0f, juce::Font::plain));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Liberation Sans");
}

TEST_F (OrvixLookAndFeelTest, InstallingReadsTheColoursAgainAndReplacesTheDefault)
{
    Watcher watcher;
    watcher.setSize (10, 10);
    // JUCE tells the components on the desktop when the default look changes, so the watcher has
    // to be one of them. It has no look of its own and therefore follows the default.
    watcher.addToDesktop (0);

    installLookAndFeel();
    auto* first = dynamic_cast<OrvixLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (&watcher.getLookAndFeel(), first);
    const int changesAfterFirst = watcher.changes;
    EXPECT_GE (changesAfterFirst, 1);
    // Becomes null when the look it refers to is deleted. The plain pointer must not be followed
    // after the second installation.
    const juce::WeakReference<juce::LookAndFeel> firstReference (first);

    // A new base colour: pure grey, whose accent is its light shade 96 * 1.4 = 134.
    setColourSettings ("4284506208", "1.4"); // 0xFF606060
    installLookAndFeel();

    auto* second = dynamic_cast<OrvixLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (firstReference.get(), nullptr) << "the old instance is deleted";
    EXPECT_EQ (guiBaseColour(), rgb (96, 96, 96));
    // Grey has no hue to turn, so the accent equals the light shade, and the button colour is that
    // shade at alpha 0x99. This value can only come about if the installation read the settings
    // stored just before.
    EXPECT_EQ (second->findColour (juce::TextButton::buttonColourId), rgb (134, 134, 134, 0x99));

    // Told twice: the default went to none, then to the new instance.
    EXPECT_EQ (watcher.changes, changesAfterFirst + 2);
    EXPECT_EQ (&watcher.getLookAndFeel(), second);

    watcher.removeFromDesktop();
}

//==============================================================================
/** The styled widgets side by side, written as a picture for a person to look at. */
TEST_F (OrvixLookAndFeelTest, APanelOfStyledWidgetsIsWrittenAsAPicture)
{
    // The base colour serves as the background, so the translucent widgets are seen blended with
    // it.
    Backdrop panel (guiBaseColour());
    panel.setSize (560, 300);

    OrvixButton universeOne ("Universe 1"), universeTwo ("Universe 2");
    universeTwo.setToggleState (true, juce::dontSendNotification);
    juce::TextButton plain ("Store"), disabled ("Disabled");
    disabled.setEnabled (false);
    juce::ToggleButton follow ("Follow tempo"), invert ("Invert");
    follow.setToggleState (true, juce::dontSendNotification);

    juce::Slider dimmer (juce::Slider::LinearBar, juce::Slider::TextBoxRight);
    dimmer.setName ("Dimmer");
    dimmer.setRange (0.0, 255.0, 1.0);
    dimmer.setValue (180.0, juce::dontSendNotification);

    juce::Slider hue (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    hue.setName ("Hue");
    hue.setColour (juce::Slider::backgroundColourId, juce::Colour (OrvixLookAndFeel::hueBarColour));
    // This slider keeps JUCE's default range of 0 to 10, so 3 is 30 % along. The same goes for the
    // values of the vertical and the horizontal slider below.
    hue.setValue (3.0, juce::dontSendNotification);

    juce::Slider red (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    red.setName ("Red");
    red.setValue (4.0, juce::dontSendNotification);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxAbove);
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 60, 20);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.3, juce::dontSendNotification);

    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    horizontal.setValue (6.0, juce::dontSendNotification);

    juce::PropertyPanel properties;
    juce::Value name ("Spot 1"), inverted (false);
    juce::Array<juce::PropertyComponent*> rows;
    rows.add (new juce::TextPropertyComponent (name, "Name", 40, false));
    rows.add (new juce::BooleanPropertyComponent (inverted, "Invert pan", "inverted"));
    properties.addSection ("Beam", rows);

    juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop);
    // An index of -1 appends the tab at the end.
    tabs.addTab ("Devices", guiDarkColour(), -1);
    tabs.addTab ("Faders", guiDarkColour(), -1);
    tabs.addTab ("Effects", guiDarkColour(), -1);
    tabs.setCurrentTabIndex (1, false);

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        {&universeOne, {10, 10, 100, 28}}, {&universeTwo, {120, 10, 100, 28}}, {&plain, {230, 10, 80, 28}},
        {&disabled, {320, 10, 80, 28}},    {&follow, {10, 50, 140, 24}},       {&invert, {160, 50, 120, 24}},
        {&dimmer, {10, 90, 260, 24}},      {&hue, {10, 124, 260, 24}},         {&red, {290, 50, 40, 140}},
        {&knob, {350, 50, 80, 110}},       {&horizontal, {10, 160, 260, 24}},  {&properties, {10, 200, 320, 90}},
        {&tabs, {340, 200, 210, 28}},
    };

    for (const auto& [component, bounds] : layout)
    {
        panel.addAndMakeVisible (component);
        component->setBounds (bounds);
    }

    panel.setLookAndFeel (look.get());

    juce::AlertWindow alert ("Delete bank", "Delete bank \"Live\"?", juce::MessageBoxIconType::WarningIcon);
    // The alert box is a window of its own and not a child of the panel, so it does not inherit
    // the panel's look.
    alert.setLookAndFeel (look.get());
    alert.addButton ("OK", 1);
    alert.addButton ("Cancel", 0);

    const auto widgets = snapshot (panel);
    const auto alertImage = snapshot (alert);

    // Wide enough for both snapshots with a gap of 10 pixels between them, and as high as the
    // taller one.
    juce::Image picture (juce::Image::ARGB, widgets.getWidth() + alertImage.getWidth() + 10,
                         juce::jmax (widgets.getHeight(), alertImage.getHeight()), true);
    {
        // The inner block ends the drawing before the picture is written.
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (widgets, 0, 0);
        g.drawImageAt (alertImage, widgets.getWidth() + 10, 0);
    }

    // The one thing checked is that the file was written. How the widgets look is left to the
    // person who opens it, so a change in their drawing does not fail this test.
    EXPECT_TRUE (savePng (picture, "look-and-feel").existsAsFile());

    alert.setLookAndFeel (nullptr);
    panel.setLookAndFeel (nullptr);
}

} // namespace
} // namespace lumora::test
