// The editors of the drawn layers and of the projected area, made through the scene's panel
// registry: what they show of a layer, where their controls go, what an edit stores and draws,
// and edits made while the render thread draws the scene.

#include "FxPanelTest.h"

#include "editor/look/GuiColours.h"
#include "video/FxVideo.h"

namespace lumora::test
{
namespace
{
// The layer under test is built directly or added to the scene, and its editor comes from the
// layer's own createPanel(). A wrong or unregistered panel type therefore shows up here as well as
// in the panel's own checks.
class FxLayerEditorsTest : public FxPanelTest
{
protected:
    // The registration has to come before the first createPanel() call, since the editors are made
    // through the registry. The constructor runs for each test, so no test relies on another
    // having registered them.
    FxLayerEditorsTest() { registerFxLayerPanels(); }

    /** The layer's editor from the registry, laid out at the editor panel's usual size. */
    template <typename Editor> static std::unique_ptr<Editor> editorFor (FxShape& layer)
    {
        // The component is owned here until its type is confirmed. If the cast fails, the early
        // return destroys it and the caller gets null, which the tests catch with ASSERT_NE before
        // using the editor.
        std::unique_ptr<juce::Component> made (layer.createPanel());
        auto* editor = dynamic_cast<Editor*> (made.get());
        // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in
        // a function that returns a value. The tree's type name tells which layer failed.
        EXPECT_NE (editor, nullptr) << layer.tree.getType().toString();

        if (editor == nullptr)
            return {};

        // Ownership moves to the typed pointer returned below; without the release both pointers
        // would delete the same editor.
        made.release();
        editor->setSize (1020, 250);
        return std::unique_ptr<Editor> (editor);
    }

    /** The editor's picture for a person to look at, over the GUI's base colour as the editor
        panel shows it. */
    static void savePicture (juce::Component& editor, const char* name)
    {
        juce::Image picture (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (picture);
        // The image starts out transparent, so the base colour must be painted before the snapshot
        // for any see-through parts of the editor to look as they do in the panel.
        g.fillAll (guiBaseColour());
        g.drawImageAt (snapshot (editor), 0, 0);
        savePng (picture, name);
    }
};

TEST_F (FxLayerEditorsTest, EachLayersEditorShowsItsValuesWithoutWritingThem)
{
    // The type panel's content of a 1020 x 250 editor: 160 x 203.
    FxCircle circle;
    circle.shape->setBaseValue (0.5f);
    circle.size->setBaseValue (1.5f);
    // A deep copy, taken after the base values are set and before the editor exists, so the later
    // comparison catches any write made by building, showing, pressing or closing the editor.
    const auto circleBefore = circle.tree.createCopy();
    {
        auto editor = editorFor<FxCirclePanel> (circle);
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getContent().getBounds(), juce::Rectangle<int> (5, 27, 160, 203));
        EXPECT_NEAR (editor->getShape().getValue(), 0.5, 1e-9);
        EXPECT_EQ (shownText (editor->getShape()), "75.3%");
        // The text is the position within the range: 1.5 shown as 75% fits a range of 0 to 2, and
        // typing 20 in a later test accordingly stores 0.4.
        EXPECT_EQ (shownText (editor->getSize()), "75.0%");
        // The content holds four rows of 47 with gaps of 5: 4 x 47 + 3 x 5 = 203. Rows start at 0,
        // 52, 104 and 156, and a control two rows high is 47 + 5 + 47 = 99.
        EXPECT_EQ (editor->getShape().getBounds(), juce::Rectangle<int> (0, 0, 160, 47));
        EXPECT_EQ (editor->getSize().getBounds(), juce::Rectangle<int> (0, 52, 160, 47));
        savePicture (*editor, "fx-editor-circle");

        // "Size" pressed: its sound trigger and oscillator show on the right.
        mouseDown (editor->getSize(), {80.0f, 20.0f});
        mouseUp (editor->getSize(), {80.0f, 20.0f}, {80.0f, 20.0f});
        // The switch is awaited through the message loop, so the test does not depend on it
        // happening inside the mouse event. Properties are compared by address, which tells apart
        // two properties with equal values.
        ASSERT_TRUE (
            runMessageLoopUntil ([&] { return editor->getSaPanel()->getShownProperty() == circle.size.get(); }, 20000));
        savePicture (*editor, "fx-editor-circle-size-pressed");
        // Gives any deferred write time to arrive before the editor closes and the tree is
        // compared.
        runMessageLoop (30);
    }
    EXPECT_TRUE (circle.tree.isEquivalentTo (circleBefore));

    FxRect rect;
    rect.width->setBaseValue (6.0f);
    rect.height->setBaseValue (0.5f);
    rect.alignw->setBaseValue (0.0f);
    rect.alignh->setBaseValue (2.0f);
    {
        auto editor = editorFor<FxRectPanel> (rect);
        ASSERT_NE (editor, nullptr);
        // The stored width of 6 is above the bar's range, so the bar stands at its upper end of 4
        // while the layer keeps 6.
        EXPECT_DOUBLE_EQ (editor->getWidthBar().getValue(), 4.0);
        // These texts fit a scale where 0.01 is 0% and 1 is 100%: (4 - 0.01) / 0.99 gives 403.0%
        // and (0.5 - 0.01) / 0.99 gives 49.5%.
        EXPECT_EQ (shownText (editor->getWidthBar()), "403.0%");
        EXPECT_EQ (shownText (editor->getHeightBar()), "49.5%");
        // The bar is skewed: 1.0 sits at its middle although the range goes up to 4.
        EXPECT_NEAR (editor->getHeightBar().valueToProportionOfLength (1.0), 0.5, 1e-9);
        EXPECT_EQ (shownText (editor->getAlignW()), "Left");
        EXPECT_EQ (shownText (editor->getAlignH()), "Top");
        EXPECT_EQ (editor->getAlignW().getBounds(), juce::Rectangle<int> (0, 0, 38, 99));
        EXPECT_EQ (editor->getWidthBar().getBounds(), juce::Rectangle<int> (43, 0, 117, 99));
        EXPECT_EQ (editor->getAlignH().getBounds(), juce::Rectangle<int> (0, 104, 38, 99));
        EXPECT_EQ (editor->getHeightBar().getBounds(), juce::Rectangle<int> (43, 104, 117, 99));
        savePicture (*editor, "fx-editor-rectangle");
        runMessageLoop (30);
        EXPECT_EQ (stored (rect, "width"), 6.0) << "a value above the range stays until the user changes it";

        // The click steps on from 2, "Top", and wraps round to 0, "Bottom". The text changes at
        // once, while the stored value is awaited through the message loop.
        click (editor->getAlignH(), {19.0f, 50.0f});
        EXPECT_EQ (shownText (editor->getAlignH()), "Bottom");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return stored (rect, "alignh") == 0.0; }));
    }

    FxMask mask;
    mask.maskType->setBaseValue (3.0f);
    mask.blur->setBaseValue (0.25f);
    mask.maskInvert->setBaseValue (1.0f);
    {
        auto editor = editorFor<FxMaskPanel> (mask);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (shownText (editor->getType()), "Circle");
        EXPECT_EQ (shownText (editor->getBlur()), "25.0%");
        EXPECT_DOUBLE_EQ (editor->getInvert().getValue(), 1.0);
        EXPECT_EQ (shownText (editor->getInvert()), "");
        EXPECT_EQ (editor->getType().getBounds(), juce::Rectangle<int> (0, 0, 160, 47));
        EXPECT_EQ (editor->getBlur().getBounds(), juce::Rectangle<int> (0, 104, 160, 47));
        EXPECT_EQ (editor->getInvert().getBounds(), juce::Rectangle<int> (0, 156, 160, 47));
        savePicture (*editor, "fx-editor-mask");
    }

    FxStar star;
    star.npoints->setBaseValue (5.0f);
    {
        auto editor = editorFor<FxStarPanel> (star);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (shownText (editor->getPoints()), "5");
        EXPECT_EQ (editor->getPoints().getBounds(), juce::Rectangle<int> (0, 0, 160, 99));
        EXPECT_EQ (editor->getWeight().getBounds(), juce::Rectangle<int> (0, 104, 160, 99));
        savePicture (*editor, "fx-editor-star");

        // Whole steps from 2 to 20: a drag over the whole span and beyond.
        dragBy (editor->getPoints(), 20.0f);
        EXPECT_EQ (stored (star, "npoints"), 6.0);
        dragBy (editor->getPoints(), 1000.0f);
        EXPECT_EQ (stored (star, "npoints"), 20.0);
        dragBy (editor->getPoints(), -1000.0f);
        EXPECT_EQ (stored (star, "npoints"), 2.0);
    }

    // The count bar is skewed as well: 100 lies at the middle and 3000 at the end. The field is
    // declared before its editor in each pass, so the editor is destroyed first.
    for (const auto& [count, proportion] : std::vector<std::pair<float, double>>{{100.0f, 0.5}, {3000.0f, 1.0}})
    {
        FxStarField field;
        field.numStars->setBaseValue (count);
        auto editor = editorFor<FxStarFieldPanel> (field);
        ASSERT_NE (editor, nullptr);
        EXPECT_NEAR (editor->getCount().valueToProportionOfLength (editor->getCount().getValue()), proportion, 1e-9);
        EXPECT_EQ (shownText (editor->getCount()), juce::String ((int) count));
        EXPECT_EQ (shownText (editor->getWidthBar()), "100.0%");
        EXPECT_EQ (editor->getWidthBar().getBounds(), juce::Rectangle<int> (0, 0, 160, 47));
        EXPECT_EQ (editor->getCount().getBounds(), juce::Rectangle<int> (0, 104, 160, 47));
        EXPECT_EQ (editor->getSize().getBounds(), juce::Rectangle<int> (0, 156, 160, 47));

        if (count == 100.0f)
            savePicture (*editor, "fx-editor-star-field");
    }
}

TEST_F (FxLayerEditorsTest, TheProjectedAreaEditorShowsItsHintAndCopiesTheUniversesArea)
{
    // Being static, the array can be used by the lambda without a capture, and it outlives the
    // test body, so the stored reader does not refer to a dead local.
    static std::array<float, 4> universeArea{0.2f, 0.3f, 0.4f, 0.5f};
    FxVideo area;
    // Installed after the area is constructed but before its editor is made, so the bounds checked
    // below cannot come from the constructor. The four numbers are x, y, width and height.
    fx::projectedAreaReader.store (
        [] (std::array<float, 4>& into)
        {
            into = universeArea;
            return true;
        });

    auto editor = editorFor<FxVideoPanel> (area);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (area.getBounds(), juce::Rectangle<float> (0.2f, 0.3f, 0.4f, 0.5f));

    // This editor has neither a general nor a sound-trigger panel, so callers must allow for null.
    // The type panel takes the whole 1020 x 250 less a margin of 10 on each side.
    EXPECT_EQ (editor->getGeneralPanel(), nullptr);
    EXPECT_EQ (editor->getSaPanel(), nullptr);
    EXPECT_EQ (editor->getTypePanel().getBounds(), juce::Rectangle<int> (10, 10, 1000, 230));
    EXPECT_EQ (editor->getTypePanel().getTitle()->getText(), "Projected Area");
    EXPECT_EQ (editor->getHint().getText(), "Adjust the position and size to match your secondary screen or projector");
    EXPECT_EQ (editor->getHint().getBounds(), editor->getContent().getLocalBounds());
    EXPECT_EQ (editor->getContent().getNumChildComponents(), 1);
    savePicture (*editor, "fx-editor-projected-area");
}

TEST_F (FxLayerEditorsTest, EditsThroughTheEditorsReachTheStoredValuesAndTheRenderedPicture)
{
    // Each case: a layer on top of a green circle, an edit through its editor, the value it stores.
    struct Case
    {
        const char* name;
        // A factory rather than a finished layer, because the scene is deleted before each case
        // and takes a new layer by ownership.
        std::function<std::unique_ptr<FxShape>()> make;
        std::function<void (juce::Component&)> edit;
        const char* ownerKey;
        double expected;
    };

    // Turns a slider getter and a text into an edit. The getters spell out their juce::Slider&
    // return type, since a lambda would otherwise return by value and a slider cannot be copied.
    const auto typeIn = [] (auto getter, const char* text)
    { return [getter, text] (juce::Component& editor) { typeInto (getter (editor), text); }; };

    // Expected values are the typed percentages put through each control's scale: width 50 gives
    // 0.01 + 0.5 x 0.99 = 0.505, and mask size 20 gives 0.01 + 0.2 x 0.99 = 0.208. The star field
    // takes a plain count.
    const std::vector<Case> cases{
        {"circle size", [] { return std::make_unique<FxCircle>(); },
         typeIn ([] (juce::Component& e) -> juce::Slider& { return dynamic_cast<FxCirclePanel&> (e).getSize(); }, "20"),
         "size", 0.4},
        {"rectangle width", [] { return std::make_unique<FxRect>(); },
         typeIn ([] (juce::Component& e) -> juce::Slider& { return dynamic_cast<FxRectPanel&> (e).getWidthBar(); },
                 "50"),
         "width", 0.505},
        {"mask size", [] { return std::make_unique<FxMask>(); },
         typeIn ([] (juce::Component& e) -> juce::Slider& { return dynamic_cast<FxMaskPanel&> (e).getSize(); }, "20"),
         "dimension", 0.208},
        {"star weight", [] { return std::make_unique<FxStar>(); },
         typeIn ([] (juce::Component& e) -> juce::Slider& { return dynamic_cast<FxStarPanel&> (e).getWeight(); },
                 "100"),
         "weight", 1.0},
        {"star field count", [] { return std::make_unique<FxStarField>(); },
         typeIn ([] (juce::Component& e) -> juce::Slider& { return dynamic_cast<FxStarFieldPanel&> (e).getCount(); },
                 "1500"),
         "numStars", 1500.0},
        {"mix", [] { return std::make_unique<FxStar>(); },
         typeIn ([] (juce::Component& e) -> juce::Slider&
                 { return dynamic_cast<FxShapePanel&> (e).getGeneralPanel()->getMix(); },
                 "0"),
         "opacity", 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty scene, so earlier layers cannot affect the pictures. The
        // previous case's editor has already gone out of scope by then.
        SpaceFx::deleteInstance();
        auto& base = addToScene (std::make_unique<FxCircle>());
        // Both fill hues are set, a third of the way round the colour wheel, so that the whole
        // circle is green and stands out from the layer above it.
        base.colour.col1h->setBaseValue (0.333f);
        base.colour.col2h->setBaseValue (0.333f);
        auto& layer = addToScene (c.make());
        // Taken before the editor is even made, so the difference counted below covers the
        // editor's creation and the edit together.
        const auto before = renderScene();

        std::unique_ptr<juce::Component> editor (layer.createPanel());
        ASSERT_NE (editor, nullptr);
        editor->setSize (1020, 250);
        c.edit (*editor);
        runMessageLoop (10);

        EXPECT_NEAR (stored (layer, c.ownerKey), c.expected, 1e-6);
        const auto after = renderScene();
        // A pixel counts only if its colour moved by more than 30, and more than 50 such pixels
        // are needed, so slight rendering differences do not pass for a visible edit.
        int changed = 0;

        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                if (colourDistance (after.getPixelAt (x, y), before.getPixelAt (x, y)) > 30)
                    ++changed;

        EXPECT_GT (changed, 50) << "pixels changed";
    }

    // The fill's hue, edited through the general panel, turns the circle from red to blue.
    SpaceFx::deleteInstance();
    auto& circle = addToScene (std::make_unique<FxCircle>());
    circle.colour.colBlur->setBaseValue (0.0f);
    std::unique_ptr<juce::Component> made (circle.createPanel());
    // A cast to a reference throws on the wrong type, so no null check is needed.
    auto& editor = dynamic_cast<FxCirclePanel&> (*made);
    editor.setSize (1020, 250);
    EXPECT_TRUE (pixelNear (renderScene(), 80, 60, juce::Colours::red, 8));
    auto& colourPanel = editor.getGeneralPanel()->getColourPanel();
    // Both ends of the fill are edited, as one alone would leave red in it. 66.667% is stored as
    // 0.667, rounded to three decimals, which is about 240 degrees: blue.
    typeInto (colourPanel.getEditorA().getHue(), "66.667");
    typeInto (colourPanel.getEditorB().getHue(), "66.667");
    EXPECT_NEAR (stored (circle.colour, "col1h"), 0.667, 1e-6);
    EXPECT_TRUE (pixelNear (renderScene(), 80, 60, juce::Colours::blue, 8));
}

TEST_F (FxLayerEditorsTest, EditsWhileTheRenderThreadDrawsTheScene)
{
    auto& circle = addToScene (std::make_unique<FxCircle>());
    std::unique_ptr<juce::Component> made (circle.createPanel());
    auto& editor = dynamic_cast<FxCirclePanel&> (*made);
    editor.setSize (1020, 250);
    // Declared after the editor, so if the assertion below returns early, the loop is destroyed
    // before the editor.
    SceneRenderLoop renderer;

    auto& general = *editor.getGeneralPanel();
    auto& sa = *editor.getSaPanel();
    mouseDown (general.getMix(), {25.0f, 60.0f});
    mouseUp (general.getMix(), {25.0f, 60.0f}, {25.0f, 60.0f});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sa.getShownProperty() == circle.opacity.get(); }, 20000));

    for (int round = 0; round < 20; ++round)
    {
        click (general.getScrollerPanel().getHorizontalReverse(), {5.0f, 5.0f});
        typeInto (general.getColourPanel().getRepeat(), juce::String (round % 5));
        // This drag also makes size the property shown in the sound-trigger panel, so the two
        // edits after it go to size and not to opacity. Drags of +25 and -20 alternate, which
        // keeps the bar moving in both directions.
        dragBy (editor.getSize(), round % 2 == 0 ? 25.0f : -20.0f);
        click (sa.getOscillate(), {5.0f, 5.0f});
        sa.getSpeed().setValue ((double) (round % 21), juce::sendNotificationSync);
        runMessageLoop (5);
    }

    // Five more frames after the last edit show that the render thread is still running and was
    // not left blocked by the edits.
    const int target = renderer.frames() + 5;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return renderer.frames() >= target; }, 20000));
    // Drawing stops before the final values are compared.
    renderer.stop();

    EXPECT_NEAR (stored (circle, "size"), editor.getSize().getValue(), 1e-6);
    // The size bar pressed last is the property the sound-trigger panel wrote to.
    EXPECT_EQ (sa.getShownProperty(), circle.size.get());
    // The last round is 19, and 19 % 21 = 19, so the speed set in that round must be the one
    // stored.
    EXPECT_EQ (circle.size->getNoteIndex(), 19);
}
} // namespace
} // namespace lumora::test
