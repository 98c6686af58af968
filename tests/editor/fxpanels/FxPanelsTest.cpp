// The general, sound-trigger and modifier panels of the effect editors: what they show of a
// layer, what the user's changes write, and where their controls go.

#include "FxPanelTest.h"

#include "editor/look/GuiColours.h"

namespace lumora::test
{
namespace
{
// Builds the effect editor panels over an FxCircle and checks both directions: what each panel
// shows of values already in the layer, and what a user's change writes back to the layer's value
// trees. The sound-trigger panel isn't tied to one property. It follows the process-wide
// fx::currentFxProperty, which a press on a bound bar sets, and catches up while the message loop
// runs. Stores caused by clicks are therefore waited for with runMessageLoopUntil, while typed
// text can be checked at once. The layout checks pin exact bounds, so a changed margin, gap or
// rounding shows up here.
class FxPanelsTest : public FxPanelTest
{
};

TEST_F (FxPanelsTest, TheSoundTriggerPanelFollowsThePropertyPressedLastAndShowsItsSettingsWithoutWriting)
{
    // Declared before the panels, so it outlives them when the test ends. The sound-trigger panel
    // sits in a unique_ptr so that it can be destroyed in mid-test while the layer lives on.
    FxCircle layer;
    FxGeneralPanel general (layer);
    general.setSize (600, 200);
    auto sa = std::make_unique<FxSaPanel> (layer);
    sa->setSize (300, 200);

    ASSERT_NE (sa->getTitle(), nullptr);
    EXPECT_EQ (sa->getTitle()->getText(), "Sound Trigger & Oscillator\n---");
    EXPECT_TRUE (sa->getHint().isVisible());
    EXPECT_EQ (sa->getHint().getText(), "Click a parameter, then adjust audio trigger and oscillator settings here.");
    EXPECT_FALSE (sa->getAudio().isVisible());

    // Settings outside the controls' steps and ranges, written as a hand-edited preset might.
    auto& tree = layer.tree;
    tree.setProperty ("opacity-satype", 3, nullptr);
    tree.setProperty ("opacity-salevel", 1.234, nullptr);
    tree.setProperty ("opacity-sadir", 1, nullptr);
    tree.setProperty ("opacity-osctype", 3, nullptr);
    tree.setProperty ("opacity-osclevel", 0.25, nullptr);
    tree.setProperty ("opacity-oscphase", 0.5, nullptr);
    tree.setProperty ("opacity-oscspeed", 9, nullptr);
    tree.setProperty ("opacity-oscshape", 0.3, nullptr);
    // Taken before the press, so the comparison further down covers the press itself as well as
    // the panel filling its controls.
    const auto before = tree.createCopy();

    const auto mixCentre = general.getMix().getLocalBounds().getCentre().toFloat();
    // Press and release at one point: the bar's value stays put, and only the press makes the
    // property current.
    mouseDown (general.getMix(), mixCentre);
    mouseUp (general.getMix(), mixCentre, mixCentre);
    EXPECT_EQ (fx::currentFxProperty.load(), layer.opacity.get());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sa->getShownProperty() == layer.opacity.get(); }));

    EXPECT_EQ (sa->getTitle()->getText(), "Sound Trigger & Oscillator\nEffect : Mix");
    EXPECT_FALSE (sa->getHint().isVisible());
    EXPECT_TRUE (sa->getAudio().isVisible());
    EXPECT_TRUE (sa->getShape().isVisible());
    EXPECT_EQ (shownText (sa->getAudio()), "MID");
    EXPECT_EQ (shownText (sa->getDirection()), "DOWN");
    // The stored 1.234 is shown on the control's 0.01 steps as 1.23, and 1.23 of a range of 0 to 2
    // reads as 61.5%. The tree keeps 1.234 until the user changes something.
    EXPECT_DOUBLE_EQ (sa->getTriggerLevel().getValue(), 1.23);
    EXPECT_EQ (shownText (sa->getTriggerLevel()), "61.5%");
    EXPECT_EQ (shownText (sa->getOscillate()), "TRIANGLE");
    EXPECT_DOUBLE_EQ (sa->getOscLevel().getValue(), 0.25);
    EXPECT_DOUBLE_EQ (sa->getPhase().getValue(), 0.5);
    EXPECT_EQ (shownText (sa->getSpeed()), "3 bars");
    EXPECT_DOUBLE_EQ (sa->getShape().getValue(), 0.3);

    // Time for late notifications to arrive. Filling eight controls must not echo back as changes,
    // or the stored 1.234 would already have been cut to 1.23.
    runMessageLoop (50);
    EXPECT_TRUE (tree.isEquivalentTo (before)) << "showing a property wrote to it";

    // A click on "Dir" writes all eight settings; the oscillator setters run with theirs.
    EXPECT_EQ (layer.opacity->getNoteIndex(), -1);
    click (sa->getDirection(), sa->getDirection().getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return fx::readNumber (tree.getProperty ("opacity-sadir"), -1) == 0.0; }));
    EXPECT_EQ (fx::readNumber (tree.getProperty ("opacity-satype"), -1), 3.0);
    // The level comes back as the control's 1.23 and no longer 1.234, which shows that one changed
    // control writes the whole group as displayed.
    EXPECT_NEAR (fx::readNumber (tree.getProperty ("opacity-salevel"), -1), 1.23, 1e-9);
    EXPECT_EQ (layer.opacity->getOscType(), 3);
    EXPECT_NEAR (fx::readNumber (tree.getProperty ("opacity-osclevel"), -1), 0.25, 1e-6);
    EXPECT_NEAR (fx::readNumber (tree.getProperty ("opacity-oscphase"), -1), 0.5, 1e-6);
    EXPECT_NEAR (fx::readNumber (tree.getProperty ("opacity-oscshape"), -1), 0.3, 1e-6);
    EXPECT_EQ (layer.opacity->getNoteIndex(), 9) << "the speed setter ran";

    // Another property pressed: a control changed before the panel looked again writes nothing to
    // it and shows it instead.
    const auto sizeBefore = layer.tree.createCopy();
    // Stored directly and followed by a synchronous change with no message loop in between, so the
    // panel still shows the opacity when its control moves. The change was meant for the old
    // property and must not land in the new one.
    fx::currentFxProperty.store (layer.size.get());
    sa->getAudio().setValue (1.0, juce::sendNotificationSync);
    EXPECT_TRUE (layer.tree.isEquivalentTo (sizeBefore));
    EXPECT_EQ (sa->getShownProperty(), layer.size.get());
    EXPECT_EQ (sa->getTitle()->getText(), "Sound Trigger & Oscillator\nCircle : Size");

    // The panel going clears the current property; a new one starts with none.
    sa.reset();
    EXPECT_EQ (fx::currentFxProperty.load(), nullptr);
    FxSaPanel next (layer);
    EXPECT_EQ (next.getTitle()->getText(), "Sound Trigger & Oscillator\n---");
}

TEST_F (FxPanelsTest, TheSoundTriggerPanelDropsAPropertyWhoseLayerWasDeleted)
{
    auto layer = std::make_unique<FxCircle>();
    FxSaPanel sa (*layer);
    fx::currentFxProperty.store (layer->size.get());
    // Called directly, so the test needs no message loop for the panel to take up the property.
    sa.followCurrentProperty();
    ASSERT_EQ (sa.getShownProperty(), layer->size.get());

    layer.reset();
    EXPECT_EQ (fx::currentFxProperty.load(), nullptr);
    // The layer is gone but the panel still has its controls. A synchronous change runs the
    // panel's handler at once, which has to notice that its property no longer exists before
    // writing.
    sa.getSpeed().setValue (3.0, juce::sendNotificationSync);
    sa.followCurrentProperty();
    EXPECT_EQ (sa.getShownProperty(), nullptr);
    EXPECT_TRUE (sa.getHint().isVisible());
}

TEST_F (FxPanelsTest, TheSoundTriggerPanelLaysOutFourColumnsAndTwoRows)
{
    FxCircle layer;
    FxSaPanel sa (layer);
    sa.setSize (215, 141);

    // Content 205 x (141 - 36 - 5 = 100); columns of (205 - 15) / 4 = 47, rows of 47 and 48.
    ASSERT_EQ (sa.getContent().getBounds(), juce::Rectangle<int> (5, 41, 205, 100));
    EXPECT_EQ (sa.getHint().getBounds(), juce::Rectangle<int> (0, 0, 205, 100));
    // Offsets add the 5 pixel gap: columns start at 0, 52, 104 and 156. The division leaves 2
    // pixels over, and the last column takes them (205 - 156 = 49), as the lower row takes its odd
    // one (100 - 52 = 48).
    EXPECT_EQ (sa.getAudio().getBounds(), juce::Rectangle<int> (0, 0, 47, 47));
    EXPECT_EQ (sa.getDirection().getBounds(), juce::Rectangle<int> (0, 52, 47, 48));
    EXPECT_EQ (sa.getTriggerLevel().getBounds(), juce::Rectangle<int> (52, 0, 47, 100));
    EXPECT_EQ (sa.getOscillate().getBounds(), juce::Rectangle<int> (104, 0, 47, 47));
    EXPECT_EQ (sa.getOscLevel().getBounds(), juce::Rectangle<int> (104, 52, 47, 48));
    EXPECT_EQ (sa.getSpeed().getBounds(), juce::Rectangle<int> (156, 0, 49, 47));
    EXPECT_EQ (sa.getPhase().getBounds(), juce::Rectangle<int> (156, 52, 49, 48));
    // The shape bar gets no room here, as no property is shown, and the last column is shared by
    // speed and phase alone.
    EXPECT_TRUE (sa.getShape().getBounds().isEmpty());
}

TEST_F (FxPanelsTest, TheColourPanelShowsItsSwatchesAndWritesBothColoursThroughTheFill)
{
    FxCircle layer;
    auto& colour = layer.colour;
    colour.col1h->setBaseValue (0.0f);
    colour.col1s->setBaseValue (1.0f);
    colour.col1v->setBaseValue (0.5f);
    colour.col2h->setBaseValue (0.5f);
    colour.col2s->setBaseValue (0.5f);
    colour.col2v->setBaseValue (0.32f);
    colour.colRepeat->setBaseValue (12.5f);
    colour.colBlur->setBaseValue (0.1f);
    colour.colStype->setBaseValue (6.0f);
    const auto before = layer.colour.tree.createCopy();

    FxColourPanel panel (colour);
    panel.setSize (400, 200);
    // Lets anything posted during construction be delivered, so that a delayed write would be
    // caught too.
    runMessageLoop (20);
    EXPECT_TRUE (layer.colour.tree.isEquivalentTo (before)) << "opening the panel wrote to the fill";

    EXPECT_EQ (panel.getTitle()->getText(), "Colour");
    EXPECT_EQ (shownText (panel.getRepeat()), "12.500");
    EXPECT_EQ (shownText (panel.getBlur()), "10.0%");
    // The bar's scale is not linear: 0.1 sits halfway along it, yet the text still reads 10.0%, so
    // the text can't be derived from the bar's position.
    EXPECT_NEAR (panel.getBlur().valueToProportionOfLength (0.1), 0.5, 1e-9);
    EXPECT_EQ (shownText (panel.getStyle()), "BR");

    // Colour A at half brightness: a dark red swatch, drawn as the bars describe it.
    auto& editorA = panel.getEditorA();
    const auto swatchCentre = editorA.getSwatch().getBounds().getCentre();
    // The swatch's bounds are relative to its editor, whereas the snapshot is of the whole panel,
    // so the point has to be converted first.
    const auto inPanel = panel.getLocalPoint (&editorA, swatchCentre);
    EXPECT_TRUE (pixelNear (snapshot (panel), inPanel.x, inPanel.y, juce::Colour (128, 0, 0), 3));

    // Saturation 0 stores hue 0 through the fill; the hue bar keeps its place, and the next move
    // with some saturation stores the bar's hue again.
    auto& editorB = panel.getEditorB();
    typeInto (editorB.getSaturation(), "0");
    EXPECT_EQ (stored (colour, "col2h"), 0.0);
    EXPECT_EQ (stored (colour, "col2s"), 0.0);
    EXPECT_DOUBLE_EQ (editorB.getHue().getValue(), 0.5);
    typeInto (editorB.getSaturation(), "40");
    EXPECT_NEAR (stored (colour, "col2h"), 0.5, 0.003);
    EXPECT_NEAR (stored (colour, "col2s"), 0.4, 1e-6) << "the moved bar's own write comes last and is exact";

    // "Repeat" writes both colours as well (brightness through the 8-bit alpha).
    colour.col1v->setBaseValue (0.123f);
    typeInto (panel.getRepeat(), "3");
    EXPECT_EQ (stored (colour, "colRepeat"), 3.0);
    EXPECT_NEAR (stored (colour, "col1v"), 128.0 / 255.0, 1e-6);
    const double alphaB = 82.0; // 0.32 x 255 = 81.6
    EXPECT_NEAR (stored (colour, "col2v"), alphaB / 255.0, 1e-6);

    // A click on "Style" at "BR" goes back to "Vert".
    click (panel.getStyle(), panel.getStyle().getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (shownText (panel.getStyle()), "Vert");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stored (colour, "colStype") == 0.0; }));

    // After a move the swatch shows the bars again: colour B grey at 32 % (no saturation).
    typeInto (editorB.getSaturation(), "0");
    const auto centreB = panel.getLocalPoint (&editorB, editorB.getSwatch().getBounds().getCentre());
    const auto grey = (juce::uint8) alphaB;
    EXPECT_TRUE (pixelNear (snapshot (panel), centreB.x, centreB.y, juce::Colour (grey, grey, grey), 3));
}

TEST_F (FxPanelsTest, TheRotatorAndScrollerPanelsShowTheirModifiersAndTheirSwitchesToggle)
{
    FxCircle layer;
    // On a range of -1 to 1, -0.5 is a quarter of the way along, which is the 25.0% expected
    // below.
    layer.rotator.rotation->setBaseValue (-0.5f);
    layer.scroller.vreverse->setBaseValue (1.0f);

    FxRotatorPanel rotator (layer.rotator);
    rotator.setSize (200, 100);
    ASSERT_NE (rotator.getTitle(), nullptr);
    EXPECT_EQ (rotator.getTitle()->getText(), "Effects");
    EXPECT_EQ (shownText (rotator.getRotate()), "25.0%");
    // Content 190 x 73: rows of 34, then the rest.
    EXPECT_EQ (rotator.getRotate().getBounds(), juce::Rectangle<int> (0, 0, 190, 34));
    EXPECT_EQ (rotator.getSpin().getBounds(), juce::Rectangle<int> (0, 39, 190, 34));

    FxScrollerPanel scroller (layer.scroller);
    scroller.setSize (210, 85);
    // Without a title the content starts at the top and takes the full height, so the rows are (85
    // - 5) / 2 = 40 high. The switches are 50 wide and the bars get 200 - 55 = 145.
    EXPECT_EQ (scroller.getTitle(), nullptr);
    EXPECT_EQ (scroller.getContent().getBounds(), juce::Rectangle<int> (5, 0, 200, 85));
    EXPECT_EQ (scroller.getHorizontalReverse().getBounds(), juce::Rectangle<int> (0, 0, 50, 40));
    EXPECT_EQ (scroller.getHorizontal().getBounds(), juce::Rectangle<int> (55, 0, 145, 40));
    EXPECT_EQ (scroller.getVerticalReverse().getBounds(), juce::Rectangle<int> (0, 45, 50, 40));
    EXPECT_EQ (scroller.getVertical().getBounds(), juce::Rectangle<int> (55, 45, 145, 40));
    EXPECT_DOUBLE_EQ (scroller.getVerticalReverse().getValue(), 1.0);

    // One switch starts off and the other on, so the two clicks cover both directions of the
    // toggle.
    click (scroller.getHorizontalReverse(), {25.0f, 20.0f});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stored (layer.scroller, "hreverse") == 1.0; }));
    click (scroller.getVerticalReverse(), {25.0f, 20.0f});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stored (layer.scroller, "vreverse") == 0.0; }));

    // The bar is shorter than 300 pixels, so 300 pixels span its range: 30 of them move it by a
    // tenth, which is 0.2 on a range 2 wide.
    dragBy (rotator.getSpin(), 30.0f);
    EXPECT_NEAR (stored (layer.rotator, "speed"), 0.2, 1e-6);
}

TEST_F (FxPanelsTest, TheGeneralAndShapePanelsLayOutByTheirFormulas)
{
    FxCircle layer;
    layer.opacity->setBaseValue (0.25f);
    layer.lights->setBaseValue (0.0f);

    FxGeneralPanel general (layer);
    general.setSize (600, 210);
    EXPECT_EQ (shownText (general.getMix()), "25.0%");
    EXPECT_DOUBLE_EQ (general.getLights().getValue(), 0.0);
    EXPECT_DOUBLE_EQ (general.getVideo().getValue(), 1.0);

    // x = 200: mix 120, lights 40, video the rest; colour int(540 * 0.6) = 324; t = 100.
    EXPECT_EQ (general.getMix().getBounds(), juce::Rectangle<int> (0, 0, 50, 120));
    EXPECT_EQ (general.getLights().getBounds(), juce::Rectangle<int> (0, 125, 50, 40));
    EXPECT_EQ (general.getVideo().getBounds(), juce::Rectangle<int> (0, 170, 50, 40));
    // The 540 is the width of 600 less the 50 pixel mix column and two gaps of 5. The right column
    // starts at 55 + 324 + 5 = 384 and takes the remaining 216. The scroller runs to the bottom
    // edge, so it is 5 pixels higher than the rotator.
    EXPECT_EQ (general.getColourPanel().getBounds(), juce::Rectangle<int> (55, 0, 324, 210));
    EXPECT_EQ (general.getRotatorPanel().getBounds(), juce::Rectangle<int> (384, 0, 216, 100));
    EXPECT_EQ (general.getScrollerPanel().getBounds(), juce::Rectangle<int> (384, 105, 216, 105));

    // 40 pixels: the mix column takes them all.
    general.setSize (40, 210);
    EXPECT_EQ (general.getMix().getWidth(), 40);
    // What is left after the mix column and the gaps would be negative here. Widths must stop at
    // 0.
    EXPECT_EQ (general.getColourPanel().getWidth(), 0);
    EXPECT_EQ (general.getRotatorPanel().getWidth(), 0);
    EXPECT_EQ (general.getScrollerPanel().getWidth(), 0);

    FxCirclePanel editor (layer);
    editor.setSize (1020, 250);
    // Inner 1000 x 230: general 660, type 170, gap 5, property 165.
    ASSERT_NE (editor.getGeneralPanel(), nullptr);
    // The parts add up to the inner width: 660 + 170 + 5 + 165 = 1000. The type panel follows the
    // general panel directly at 670, and the only gap lies before the property panel, at 845.
    EXPECT_EQ (editor.getGeneralPanel()->getBounds(), juce::Rectangle<int> (10, 10, 660, 230));
    EXPECT_EQ (editor.getTypePanel().getBounds(), juce::Rectangle<int> (670, 10, 170, 230));
    EXPECT_EQ (editor.getSaPanel()->getBounds(), juce::Rectangle<int> (845, 10, 165, 230));
    EXPECT_EQ (editor.getTypePanel().getTitle()->getText(), "Circle");
}
} // namespace
} // namespace lumora::test
