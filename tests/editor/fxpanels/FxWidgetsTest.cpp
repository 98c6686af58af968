// The effect editors' widgets: the titled box, bar sliders bound to a layer's properties (percent
// and plain texts, typed text, drags, the current property, the trigger and oscillator icons) and
// the choice sliders, and the hint label.

#include "FxPanelTest.h"

#include "CommaLocale.h"
#include "editor/look/GuiColours.h"

namespace lumora::test
{
namespace
{
// Drives single widgets by typed text, clicks and drags, and checks both what they show and what
// reaches the property behind them. Bound supplies an FxProperty with a chosen range on a circle's
// tree, and its base() reads back what a widget stored. Text and drags are checked at once, while
// a choice slider's store after a click is waited for on the message loop. Widgets built with a
// null property test the display and the movement alone.
class FxWidgetsTest : public FxPanelTest
{
protected:
    /** A layer whose tree holds the test's own property, over minimum .. maximum. */
    struct Bound
    {
        Bound (float minimum, float maximum, float base)
        {
            property = std::make_unique<FxProperty> (&layer, "Test : Value", "testValue", base, minimum, maximum);
        }

        // The fallback lies outside every range used in these tests, so a missing entry can't pass
        // for a stored value.
        double base() const { return fx::readNumber (layer.tree.getProperty ("testValue"), -12345.0); }

        // Must stay declared before the property, which is built with the layer's address: members
        // are destroyed in reverse order, so the property goes first.
        FxCircle layer;
        std::unique_ptr<FxProperty> property;
    };

    /** Counts the writes to a tree. */
    struct WriteCounter : juce::ValueTree::Listener
    {
        explicit WriteCounter (juce::ValueTree& treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
        ~WriteCounter() override { tree.removeListener (this); }
        // A ValueTree reports changes only, so storing an identical value again is not counted.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++writes; }

        // A reference and not a copy, because listeners belong to the ValueTree object they were
        // added to. The tree must outlive the counter, which removes itself on destruction.
        juce::ValueTree& tree;
        int writes = 0;
    };
};

TEST_F (FxWidgetsTest, PercentTextReadsAndTypedTextWritesThePropertyJunkChangesNothing)
{
    Bound bound (-1.0f, 1.0f, 0.0f);
    FxSlider slider (bound.property.get(), "Value", true, -1.0f, 1.0f, 0.0001f, 0.0f, false);
    slider.setSize (200, 30);

    EXPECT_EQ (slider.getTextFromValue (-1.0), "0.0%");
    EXPECT_EQ (slider.getTextFromValue (0.0), "50.0%");
    EXPECT_EQ (slider.getTextFromValue (1.0), "100.0%");
    EXPECT_EQ (shownText (slider), "50.0%");

    // Percent runs from the minimum to the maximum: -1 + 0.75 x 2 = 0.5.
    typeInto (slider, "75");
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    EXPECT_NEAR (bound.base(), 0.5, 1e-6);
    EXPECT_EQ (shownText (slider), "75.0%");

    // Text that is no number leaves the value and the property as they were.
    for (const char* junk : {"abc", "", "%", "nan", "inf", "-", ". %", "x75"})
    {
        // The value is 0.5 from the text typed before. Junk read as zero percent would move it to
        // -1, so it can't slip through unnoticed.
        typeInto (slider, junk);
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.5) << junk;
        EXPECT_NEAR (bound.base(), 0.5, 1e-6) << junk;
        EXPECT_EQ (shownText (slider), "75.0%") << junk;
    }

    // Out of range: limited to the range, and that is what is stored.
    const struct
    {
        const char* typed;
        // Typed percent on a range of -1 to 1: "25 %" gives -1 + 0.25 x 2 = -0.5, and "1e1" is ten
        // percent, so -0.8. "500" would be 9 and "-50" would be -2, and both stop at the ends.
        double value;
    } cases[] = {{"500", 1.0}, {"-50", -1.0}, {"25 %", -0.5}, {"  62.5%", 0.25}, {"1e1", -0.8}};

    for (const auto& c : cases)
    {
        typeInto (slider, c.typed);
        EXPECT_NEAR (slider.getValue(), c.value, 1e-9) << c.typed;
        // Looser than the check on the slider, because the property takes floats and a value such
        // as -0.8 has no exact float.
        EXPECT_NEAR (bound.base(), c.value, 1e-6) << c.typed;
    }
}

TEST_F (FxWidgetsTest, FullScaleValueSetsWhatReadsAsAHundredPercentAndNeverDividesByZero)
{
    Bound bound (0.01f, 4.0f, 1.0f);
    FxSlider slider (bound.property.get(), "Width", true, 0.01f, 4.0f, 0.001f, 1.0f, false);
    slider.setSize (200, 30);
    // Percent now runs from the minimum to 1.0 and no longer to the maximum. 4.0 reads as 3.99 /
    // 0.99 = 403.0%, and typing "50" gives 0.01 + 0.5 x 0.99 = 0.505. With both ends equal the
    // divisor would be zero, which is the case tested last.
    slider.setFullScaleValue (1.0f);

    EXPECT_EQ (shownText (slider), "100.0%");
    EXPECT_EQ (slider.getTextFromValue (4.0), "403.0%");

    typeInto (slider, "50");
    EXPECT_NEAR (slider.getValue(), 0.505, 1e-9);

    // A full-scale value at the minimum: the plain number, both ways.
    slider.setFullScaleValue (0.01f);
    EXPECT_EQ (shownText (slider), "0.505");
    typeInto (slider, "2");
    EXPECT_DOUBLE_EQ (slider.getValue(), 2.0);
    EXPECT_NEAR (bound.base(), 2.0, 1e-6);
}

TEST_F (FxWidgetsTest, PlainTextHasTheDecimalsOfTheStepAndIgnoresTheLocale)
{
    // In force until the test ends. Number conversions that obey the locale would print "12,500"
    // and stop reading "7.25" at the point. Such a locale isn't installed everywhere, hence the
    // skip.
    CommaLocale comma;

    if (!comma.isActive())
        GTEST_SKIP() << "no locale with a decimal comma";

    Bound bound (0.0f, 40.0f, 12.5f);
    FxSlider repeat (bound.property.get(), "Repeat", false, 0.0f, 40.0f, 0.001f, 12.5f, false);
    repeat.setShowsPercent (false);
    EXPECT_EQ (shownText (repeat), "12.500");

    typeInto (repeat, "7.25");
    EXPECT_DOUBLE_EQ (repeat.getValue(), 7.25);
    EXPECT_EQ (shownText (repeat), "7.250");

    // The step of 1 gives no decimals, where the step of 0.001 above gives three.
    FxSlider points (nullptr, "Points", true, 2.0f, 20.0f, 1.0f, 5.0f, false);
    points.setShowsPercent (false);
    EXPECT_EQ (shownText (points), "5");

    FxSlider percent (nullptr, "Level", true, 0.0f, 2.0f, 0.01f, 1.23f, false);
    EXPECT_EQ (shownText (percent), "61.5%");
    // A point within typed percent: 12.5% of the range 0 to 2 is 0.25.
    typeInto (percent, "12.5");
    EXPECT_DOUBLE_EQ (percent.getValue(), 0.25);
}

TEST_F (FxWidgetsTest, BuildingShowsTheValueWithoutWritingItAndTheFirstUserChangeStoresItLimited)
{
    Bound bound (0.01f, 4.0f, 7.0f);
    // Attached after the property has been built, so only writes from the slider's construction
    // onwards are counted, and declared after the tree's owner so that it is destroyed first.
    WriteCounter counter (bound.layer.tree);

    FxSlider slider (bound.property.get(), "Width", true, 0.01f, 4.0f, 0.001f, 7.0f, false);
    slider.setSize (300, 30);
    // Gives a deferred write the chance to happen before the count is checked.
    runMessageLoop (50);

    EXPECT_DOUBLE_EQ (slider.getValue(), 4.0);
    EXPECT_EQ (bound.base(), 7.0);
    EXPECT_EQ (counter.writes, 0);

    // A drag to the left: the stored value is the slider's, inside the range.
    dragBy (slider, -30.0f);
    EXPECT_LT (slider.getValue(), 4.0);
    EXPECT_NEAR (bound.base(), slider.getValue(), 1e-6);
}

TEST_F (FxWidgetsTest, DragsMoveRelativeToThePressAndAPressMakesThePropertyCurrent)
{
    Bound bound (0.0f, 1.0f, 0.5f);
    FxSlider slider (bound.property.get(), "Mix", true, 0.0f, 1.0f, 0.001f, 0.5f, false);
    slider.setSize (200, 30);

    // A press does not jump to the pointer; 30 pixels of the 300 that span the range add 0.1.
    mouseDown (slider, {5.0f, 15.0f});
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (fx::currentFxProperty.load(), bound.property.get());
    mouseDrag (slider, {5.0f, 15.0f}, {35.0f, 15.0f});
    mouseUp (slider, {5.0f, 15.0f}, {35.0f, 15.0f});
    EXPECT_NEAR (slider.getValue(), 0.6, 1e-9);
    EXPECT_NEAR (bound.base(), 0.6, 1e-6);

    // A long bar spans its own length; an unbound bar leaves the current property alone.
    FxSlider unbound (nullptr, "Free", true, 0.0f, 1.0f, 0.001f, 0.0f, false);
    unbound.setSize (600, 30);
    // 150 of the bar's own 600 pixels are a quarter of the range. Counted against 300 pixels it
    // would have been half.
    dragBy (unbound, 150.0f);
    EXPECT_NEAR (unbound.getValue(), 0.25, 1e-9);
    EXPECT_EQ (fx::currentFxProperty.load(), bound.property.get());

    // A vertical bar moves up with the pointer.
    FxSlider vertical (nullptr, "Up", false, 0.0f, 1.0f, 0.001f, 0.0f, false);
    vertical.setSize (40, 150);
    // Screen y grows downwards, so moving up is a negative distance. The bar is only 150 high, so
    // 300 pixels still span the range and 60 of them add 0.2.
    dragBy (vertical, 0.0f, -60.0f);
    EXPECT_NEAR (vertical.getValue(), 0.2, 1e-9);
}

TEST_F (FxWidgetsTest, ChoiceSlidersStepOnAClickMoveOnADragAndStartAtTheFirstChoiceWhenAskedWrong)
{
    Bound bound (0.0f, 5.0f, 2.0f);
    FxEnumSlider wave (bound.property.get(), "Oscillate", false, {"OFF", "SIN", "SQUARE"}, 2);
    wave.setSize (60, 300);
    EXPECT_EQ (shownText (wave), "SQUARE");

    // From the last choice a click wraps round to the first. The text changes at once, but the
    // property is written later, on the message loop.
    click (wave, {30.0f, 150.0f});
    EXPECT_EQ (shownText (wave), "OFF");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bound.base() == 0.0; }));

    click (wave, {30.0f, 150.0f});
    EXPECT_EQ (shownText (wave), "SIN");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return bound.base() == 1.0; }));

    // A drag of a few pixels neither steps nor moves; a long drag moves through the choices.
    dragBy (wave, 0.0f, -5.0f);
    runMessageLoop (20);
    EXPECT_EQ (shownText (wave), "SIN");
    // 160 of 300 pixels cover just over half of a range two steps wide, which is one whole choice
    // on from "SIN".
    dragBy (wave, 0.0f, -160.0f);
    EXPECT_EQ (shownText (wave), "SQUARE");

    // -1 and 3 lie just outside the valid indices 0 to 2, on either side.
    for (int initial : {-1, 3, 1000})
    {
        FxEnumSlider wrong (nullptr, "Oscillate", false, {"OFF", "SIN", "SQUARE"}, initial);
        EXPECT_EQ (shownText (wrong), "OFF") << initial;
    }

    // An index outside the list has no text, while a name that isn't in the list counts as the
    // first choice.
    EXPECT_EQ (wave.getTextFromValue (7.0), "");
    EXPECT_DOUBLE_EQ (wave.getValueFromText ("SIN"), 1.0);
    EXPECT_DOUBLE_EQ (wave.getValueFromText ("junk"), 0.0);

    // Two empty names: an on/off switch without text, full when on.
    FxEnumSlider onOff (nullptr, "Lights", true, fxpanels::onOffChoices(), 1);
    onOff.setSize (50, 20);
    // Both names are empty, so the text can't tell on from off. The state is read from the bar's
    // fill and value instead.
    EXPECT_EQ (shownText (onOff), "");
    EXPECT_DOUBLE_EQ (onOff.valueToProportionOfLength (onOff.getValue()), 1.0);
    click (onOff, {25.0f, 10.0f});
    EXPECT_DOUBLE_EQ (onOff.getValue(), 0.0);
}

TEST_F (FxWidgetsTest, IconsShowTheTriggerAndOscillatorAndFollowAChangeMadeElsewhere)
{
    Bound bound (0.0f, 1.0f, 0.5f);
    FxSlider slider (bound.property.get(), "Size", true, 0.0f, 1.0f, 0.001f, 0.5f, false);
    slider.setSize (200, 30);
    // The picture without icons that the later ones are compared with. The value must not change
    // during the test, or the bar itself would count as a difference.
    const auto plain = snapshot (slider);

    // The icons' white strokes over the bar: the area around the centre changes.
    const auto differsAround = [&] (const juce::Image& image, int fromX, int toX)
    {
        int differing = 0;

        for (int y = 5; y < 25; ++y)
            for (int x = fromX; x < toX; ++x)
                if (colourDistance (image.getPixelAt (x, y), plain.getPixelAt (x, y)) > 40)
                    ++differing;

        return differing;
    };

    // The oscillator is set through the property and the trigger straight in the tree. The slider
    // isn't told about either by the test and has to find both while the message loop runs.
    bound.property->setOscType (1);
    bound.layer.tree.setProperty ("testValue-satype", 2, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return slider.isShowingTrigger() && slider.isShowingOscillator(); }));
    const auto both = snapshot (slider);
    savePng (both, "fx-slider-icons");
    // The bar is 200 wide, so its centre is at x = 100 and each icon is looked for in the 20
    // columns on its side.
    EXPECT_GT (differsAround (both, 80, 100), 10) << "the oscillator left of the centre";
    EXPECT_GT (differsAround (both, 101, 121), 10) << "the speaker right of the centre";

    // The oscillator switched off elsewhere: the speaker alone, centred.
    bound.property->setOscType (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !slider.isShowingOscillator(); }, 10000));
    EXPECT_TRUE (slider.isShowingTrigger());
    const auto speakerOnly = snapshot (slider);
    EXPECT_GT (differsAround (speakerOnly, 91, 110), 10);
    // Exactly zero: once the speaker has moved to the centre, the place where the oscillator's
    // left part was has to be repainted as plain bar.
    EXPECT_EQ (differsAround (speakerOnly, 75, 88), 0);
}

TEST_F (FxWidgetsTest, ABarOutlivingItsLayerTouchesNothing)
{
    auto layer = std::make_unique<FxCircle>();
    FxSlider slider (layer->size.get(), "Size", true, 0.0f, 2.0f, 0.001f, 1.0f, false);
    FxEnumSlider lights (layer->lights.get(), "Lights", true, fxpanels::onOffChoices(), 1);
    slider.setSize (200, 30);
    lights.setSize (50, 20);
    layer.reset();

    EXPECT_EQ (slider.getProperty(), nullptr);
    // The press would normally make the bar's property current. The check at the end shows that a
    // bar without a living property doesn't set the pointer.
    dragBy (slider, 40.0f);
    click (lights, {25.0f, 10.0f});
    slider.refreshIcons();
    // Long enough for work posted by the click, or done regularly by the widgets, to run after the
    // layer is gone.
    runMessageLoop (250);
    EXPECT_EQ (fx::currentFxProperty.load(), nullptr);
}

TEST_F (FxWidgetsTest, PanelsPlaceTheirTitleAndContentAndHintsSitOnTheAccentColour)
{
    const struct
    {
        const char* title;
        int width, height;
        // With room to spare the content starts at 22 + 5 = 27 and gets 100 - 27 = 73. At a height
        // of 24 it is pushed to the bottom edge with height 0, at 10 the title itself is cut
        // short, and a width of 6 less the two 5 pixel margins ends at 0 and not below. An empty
        // title takes no space and creates no title component.
        juce::Rectangle<int> titleBounds, contentBounds;
    } cases[] = {
        {"Effects", 200, 100, {5, 0, 190, 22}, {5, 27, 190, 73}},
        {"Effects", 200, 24, {5, 0, 190, 22}, {5, 24, 190, 0}},
        {"Effects", 200, 10, {5, 0, 190, 10}, {5, 10, 190, 0}},
        {"Effects", 6, 50, {5, 0, 0, 22}, {5, 27, 0, 23}},
        {"", 200, 100, {}, {5, 0, 190, 100}},
    };

    for (const auto& c : cases)
    {
        FxPanel panel (c.title, 22);
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getContent().getBounds(), c.contentBounds) << c.title << " " << c.width << "x" << c.height;

        if (auto* title = panel.getTitle())
            EXPECT_EQ (title->getBounds(), c.titleBounds) << c.width << "x" << c.height;
        else
            EXPECT_STREQ (c.title, "");
    }

    RoundedLbl hint ("A hint");
    hint.setJustificationType (juce::Justification::centred);
    hint.setSize (200, 40);
    const auto image = snapshot (hint);
    // Both points lie near the edges, clear of the short centred text, so they show the background
    // only.
    EXPECT_TRUE (pixelNear (image, 100, 3, guiAccentColour()));
    EXPECT_TRUE (pixelNear (image, 8, 20, guiAccentColour()));
    EXPECT_EQ (hint.getName(), "A hint");
}
} // namespace
} // namespace lumora::test
