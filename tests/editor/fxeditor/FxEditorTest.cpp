// The "Effects" tab. On their own: the effect browser's layout, its add, copy, move, delete and
// rename buttons and dialogs (answered through the scripted dialog service), the eye icons and solo
// clicks, effects on and off, and the editor panel following the selection with asynchronous
// rebuilds. In the editor of the real processor: layers added, reordered, hidden, renamed and
// deleted through the browser change what the renderer draws, while the processor plays and a
// render thread of the test's own draws the same scene; the scene is saved with a preset and comes
// back when the preset is applied.

#include "editor/fxeditor/FxEditor.h"
#include "PlayingThread.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "editor/fxeditor/FxBrowserListBox.h"
#include "editor/fxeditor/FxEditorBrowser.h"
#include "editor/fxeditor/FxEditorPanel.h"
#include "editor/fxeditor/FxMainPanel.h"
#include "editor/look/FxTitle.h"
#include "editor/look/GuiColours.h"
#include "gui/GuiTest.h"
#include "gui/MainView.h"
#include "plugin/PluginProcessor.h"

#include "engine/graph/CompoundModule.h"
#include "engine/presets/CmPreset.h"
#include "platform/DialogService.h"
#include "platform/GlobalStatics.h"
#include "platform/Locks.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "video/FxCompoundShape.h"
#include "video/FxLayerRegistry.h"
#include "video/SpaceFx.h"
#include "video/media/FxFrames.h"
#include "video/media/MediaLibrary.h"

#include <atomic>
#include <thread>

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;

/** A layer editor that notes which layer it shows and how many of its kind are alive. */
class NotingEditor : public juce::Component
{
public:
    explicit NotingEditor (FxShape& layer) : layerName (layer.getName()) { ++alive; }
    ~NotingEditor() override { --alive; }

    /** What a handler of a real editor may do: change the scene, which tells the listeners. */
    void renameSelectedLayer (const juce::String& name)
    {
        auto* spaceFx = SpaceFx::getInstance();
        int index = -1;

        {
            const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
            index = edit.displayed().selectedIndex;
        }

        spaceFx->renameShape (index, name);
        stillHere = true; // runs on this editor after the listeners had their turn
    }

    juce::String layerName;
    bool stillHere = false;
    static inline int alive = 0;
};

/** Registers the noting editor for rectangles and the projected area while it lives. */
struct ScopedNotingEditors
{
    ScopedNotingEditors()
    {
        for (auto* type : types)
            FxLayerPanels::registerPanel (type,
                                          [] (FxShape& layer) -> juce::Component* { return new NotingEditor (layer); });
    }

    ~ScopedNotingEditors()
    {
        for (auto* type : types)
            FxLayerPanels::registerPanel (type, {});
    }

    static constexpr const char* types[] = {"FxRect", "FxVideo"};
};

juce::StringArray layerNames()
{
    juce::StringArray names;
    const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);

    for (int i = 0; i < edit.displayed().getNumLayers(); ++i)
        names.add (edit.displayed().getLayer (i)->getName());

    return names;
}

int selectedIndex()
{
    const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);
    return edit.displayed().selectedIndex;
}

std::vector<bool> hiddenFlags()
{
    std::vector<bool> flags;
    const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);

    for (int i = 0; i < edit.displayed().getNumLayers(); ++i)
        flags.push_back (edit.displayed().getLayer (i)->hidden);

    return flags;
}

/** Replaces the edited (and displayed) scene as a preset without a crossfade would. */
void loadScene (const char* xml)
{
    const auto element = juce::XmlDocument::parse (xml);
    SpaceFx::getInstance()->setCrossfadeTime (0.0f);
    SpaceFx::getInstance()->loadXml (element.get());
}

//==============================================================================
class FxBrowserTest : public GuiTest
{
protected:
    FxBrowserTest()
    {
        SpaceFx::deleteInstance();
        auto service = std::make_unique<platform::ScriptedDialogService>();
        dialogs = service.get();
        previousService = platform::setDialogService (std::move (service));
    }

    ~FxBrowserTest() override
    {
        editor.reset();
        panel.reset();
        platform::setDialogService (std::move (previousService));
        SpaceFx::deleteInstance();
    }

    /** The editor panel first (as the bottom panel is built before the tabs), then the browser. */
    void open (int width = 480, int height = 326)
    {
        panel = std::make_unique<FxEditorPanel>();
        panel->setBounds (0, 0, 700, 250);
        editor = std::make_unique<FxEditor>();
        editor->setBounds (0, 0, width, height);
    }

    FxEditorBrowser& browser() const { return editor->getBrowser(); }
    FxBrowserListBox& list() const { return browser().getList(); }

    void press (const juce::String& text)
    {
        auto* button = browser().findButton (text);
        ASSERT_NE (button, nullptr) << text;
        browser().buttonClicked (button);
    }

    /** The row's component (hit-tested in the list) and a point of it, x from the row's left. */
    juce::Component* rowAt (int row, int x, juce::Point<float>& local) const
    {
        const auto area = list().getRowPosition (row, true);
        const juce::Point<int> point (area.getX() + x, area.getCentreY());
        auto* component = list().getComponentAt (point);

        if (component == nullptr || component == &list())
            return nullptr;

        local = component->getLocalPoint (&list(), point).toFloat();
        return component;
    }

    void clickRow (int row, int x, juce::ModifierKeys mods = {})
    {
        juce::Point<float> local;
        auto* component = rowAt (row, x, local);
        ASSERT_NE (component, nullptr) << "row " << row;
        click (*component, local, mods);
    }

    void doubleClickRow (int row)
    {
        juce::Point<float> local;
        auto* component = rowAt (row, 10, local);
        ASSERT_NE (component, nullptr) << "row " << row;
        component->mouseDoubleClick (makeMouseEvent (*component, local, local, {}, 2));
    }

    juce::String lastMessage() const
    {
        const auto& records = dialogs->getRecords();
        return records.empty() ? juce::String() : records.back().request.message;
    }

    platform::ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<FxEditorPanel> panel;
    std::unique_ptr<FxEditor> editor;

private:
    std::unique_ptr<platform::DialogService> previousService;
};

//==============================================================================
TEST_F (FxBrowserTest, TheBrowserIsLaidOutByItsFormulasAtFullAndCompactHeights)
{
    struct Case
    {
        int width, height;
    };

    // 326 high leaves the browser 292 (full-size buttons); 150 leaves it 116 (buttons shrink to 22).
    for (const auto c : {Case{480, 326}, Case{700, 150}, Case{300, 90}})
    {
        SCOPED_TRACE (c.height);
        open (c.width, c.height);

        const int t = juce::jmin (24, c.height - 20);
        EXPECT_EQ (editor->getTitle().getBounds(), R (10, 10, c.width - 20, t));
        EXPECT_EQ (editor->getTitle().getText(), "Active FX");
        const R browserArea (10, 10 + t, c.width - 20, c.height - 20 - t);
        EXPECT_EQ (browser().getBounds(), browserArea);

        const int w = browserArea.getWidth(), h = browserArea.getHeight();
        const int b = h <= 133 ? juce::jmax (10, (h - 50) / 3) : 28;
        const int right = w - 80;
        const int column = (right - 30) / 4;
        const char* firstRow[] = {"Video", "Image", "Rectangle", "Text"};
        const char* secondRow[] = {"Circle", "Star", "Star Field", "Mask"};

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (browser().findButton (firstRow[i])->getBounds(), R (75 + i * (column + 10), 10, column, b))
                << firstRow[i];
            EXPECT_EQ (browser().findButton (secondRow[i])->getBounds(), R (75 + i * (column + 10), 20 + b, column, b))
                << secondRow[i];
        }

        const int y = 30 + 2 * b;
        const char* leftColumn[] = {"Up", "Down", "Copy", "Delete"};

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (browser().findButton (leftColumn[i])->getBounds(), R (5, y + i * (b + 10), 60, b))
                << leftColumn[i];

        EXPECT_EQ (browser().getEffectsToggle().getBounds(), R (5, juce::jmax (0, h - b - 10), 60, b));
        const R listArea (80, y, juce::jmax (0, right - 10), juce::jmax (0, h - 40 - 2 * b));
        EXPECT_EQ (list().getBounds(), listArea);
        EXPECT_EQ (browser().getHint().getBounds(), listArea);
        EXPECT_EQ (browser().getHint().getText(), FxEditorBrowser::hintText);

        editor.reset();
        panel.reset();
    }
}

TEST_F (FxBrowserTest, RowsShowNamesTheSelectionAndDimmedEyesOfHiddenLayers)
{
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/><FxStar/></SpaceFx>)");
    open();
    ASSERT_EQ (list().getNumRows(), 4);

    // Opening selects the first row, and so the top layer.
    EXPECT_EQ (selectedIndex(), 0);
    EXPECT_EQ (list().getSelectedRow(), 0);

    clickRow (1, 10);
    clickRow (2, list().getEyeIconX() + 5);
    EXPECT_EQ (hiddenFlags(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ (selectedIndex(), 2);
    clickRow (1, 10);

    const auto image = snapshot (*editor);
    savePng (image, "fx-browser");

    // Row 1 is selected: the lighter colour behind its text, up to 4 pixels from its right end.
    const auto listOrigin = editor->getLocalPoint (&list(), juce::Point<int>());
    const auto row1 = list().getRowPosition (1, true) + listOrigin;
    const auto row0 = list().getRowPosition (0, true) + listOrigin;
    EXPECT_TRUE (pixelNear (image, row1.getX() + 2, row1.getY() + 1, guiLightColour()));
    EXPECT_FALSE (pixelNear (image, row0.getX() + 2, row0.getY() + 1, guiLightColour()));

    // The eye of the hidden layer (row 2) is fainter than that of a shown one (row 0): its
    // brightest pixel is nearer the row's background.
    auto brightestIn = [&image] (R area)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };

    const int eyeX = list().getEyeIconX();
    const int h = list().getRowHeight();
    const auto row2 = list().getRowPosition (2, true) + listOrigin;
    const float shownEye = brightestIn (R (row0.getX() + eyeX, row0.getY() + 2, h - 4, h - 4));
    const float hiddenEye = brightestIn (R (row2.getX() + eyeX, row2.getY() + 2, h - 4, h - 4));
    const float background = image.getPixelAt (row2.getX() + eyeX - 20, row2.getY() + 1).getBrightness();
    EXPECT_GT (shownEye, hiddenEye + 0.1f);
    EXPECT_GT (hiddenEye, background);

    // The projected area's row has no eye.
    const auto row3 = list().getRowPosition (3, true) + listOrigin;
    EXPECT_LE (brightestIn (R (row3.getX() + eyeX, row3.getY() + 2, h - 4, h - 4)), background + 0.02f);
}

TEST_F (FxBrowserTest, AddButtonsPutTheNewLayerOnTopAndSelectIt)
{
    // "Image" and "Video" add their layer once the show's media library is ready, as it is here.
    createSettings();
    initMediaFolder();
    ASSERT_TRUE (juce::File (fx::showMediaFolderPath ("Default Show")).createDirectory());
    open();

    struct Case
    {
        const char* button;
        int type;
        const char* name;
    };

    const Case cases[] = {{"Circle", FxShape::circleLayer, "Circle"},
                          {"Rectangle", FxShape::rectLayer, "Rectangle"},
                          {"Star", FxShape::starLayer, "Star"},
                          {"Text", FxShape::textLayer, "Text"},
                          {"Star Field", FxShape::starFieldLayer, nullptr},
                          {"Image", FxShape::imageLayer, "Image"},
                          {"Video", FxShape::vpxLayer, nullptr},
                          {"Mask", FxShape::maskLayer, "Mask"}};

    int count = 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        press (c.button);
        ++count;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return layerNames().size() == count; }, 20000));

        const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);
        const auto& scene = edit.displayed();
        ASSERT_EQ (scene.getNumLayers(), count);
        EXPECT_EQ (scene.selectedIndex, 0);
        EXPECT_EQ (scene.getLayer (0)->type, c.type);
        EXPECT_EQ (scene.getLayer (count - 1)->type, FxShape::projectedAreaLayer);

        if (c.name != nullptr)
        {
            EXPECT_EQ (scene.getLayer (0)->getName(), c.name);
        }
    }

    EXPECT_EQ (list().getNumRows(), count);
    EXPECT_EQ (list().getSelectedRow(), 0);
    EXPECT_FALSE (browser().getHint().isVisible());

    // A rectangle added to a circle and the projected area comes first, selected.
    loadScene (R"(<SpaceFx fxEnabled="1"><FxCircle/></SpaceFx>)");
    press ("Rectangle");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Projected Area"}));
    EXPECT_EQ (selectedIndex(), 0);
    releaseSettings();
}

TEST_F (FxBrowserTest, EffectsOffDimTheListAndDisableEverythingButTheToggle)
{
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/></SpaceFx>)");
    open();
    auto& toggle = browser().getEffectsToggle();
    EXPECT_EQ (toggle.getButtonText(), "FX ON");

    toggle.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return toggle.getButtonText() == "FX OFF"; }));
    EXPECT_FALSE (SpaceFx::getInstance()->areEffectsEnabled());
    EXPECT_FALSE (list().isEnabled());
    EXPECT_TRUE (toggle.isEnabled());

    for (auto* text : {"Up", "Down", "Copy", "Delete", "Rectangle", "Circle", "Star", "Text", "Star Field", "Image",
                       "Video", "Mask"})
        EXPECT_FALSE (browser().findButton (text)->isEnabled()) << text;

    // The list still shows the edited scene's layers, in the dimmed text colour.
    EXPECT_EQ (list().getNumRows(), 3);
    savePng (snapshot (*editor), "fx-browser-effects-off");

    toggle.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return toggle.getButtonText() == "FX ON"; }));
    EXPECT_TRUE (SpaceFx::getInstance()->areEffectsEnabled());
    EXPECT_TRUE (list().isEnabled());
    EXPECT_TRUE (browser().findButton ("Delete")->isEnabled());
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Projected Area"}));

    // The toggle follows the engine's flag when something else switches effects off.
    SpaceFx::getInstance()->disableEffects();
    editor->sceneChanged();
    EXPECT_EQ (toggle.getButtonText(), "FX OFF");
    EXPECT_FALSE (toggle.getToggleState());
}

TEST_F (FxBrowserTest, UpDownAndCopyMoveOnlyOrdinaryLayersAndNeverBelowTheProjectedArea)
{
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/><FxStar/></SpaceFx>)");
    open();

    // "Up" on the top layer and "Down" just above the projected area do nothing.
    SpaceFx::getInstance()->selectShape (0);
    press ("Up");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Star", "Projected Area"}));
    SpaceFx::getInstance()->selectShape (2);
    press ("Down");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Star", "Projected Area"}));
    EXPECT_EQ (selectedIndex(), 2);

    press ("Up");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Star", "Circle", "Projected Area"}));
    EXPECT_EQ (selectedIndex(), 1);
    EXPECT_EQ (list().getSelectedRow(), 1);
    press ("Down");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Star", "Projected Area"}));

    SpaceFx::getInstance()->selectShape (1);
    press ("Copy");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Circle (copy)", "Rectangle", "Circle", "Star", "Projected Area"}));
    EXPECT_EQ (selectedIndex(), 0);
    EXPECT_TRUE (dialogs->getRecords().empty());

    // The projected area cannot be deleted, copied or moved: a warning each, nothing changes.
    struct Case
    {
        const char* button;
        const char* warning;
    };

    const Case cases[] = {{"Delete", "You cannot delete 'Projected Area'"},
                          {"Copy", "You cannot duplicate 'Projected Area'"},
                          {"Up", "You cannot move 'Projected Area'"},
                          {"Down", "You cannot move 'Projected Area'"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        SpaceFx::getInstance()->selectShape (4);
        const auto count = dialogs->getRecords().size();
        press (c.button);
        ASSERT_EQ (dialogs->getRecords().size(), count + 1);
        EXPECT_FALSE (dialogs->getRecords().back().isQuestion);
        EXPECT_EQ (dialogs->getRecords().back().request.icon, platform::DialogIcon::warning);
        EXPECT_EQ (lastMessage(), c.warning);
        EXPECT_EQ (layerNames(),
                   juce::StringArray ({"Circle (copy)", "Rectangle", "Circle", "Star", "Projected Area"}));
        EXPECT_EQ (dialogs->getNumPending(), 0);
    }

    // With nothing selected, "Copy", "Up" and "Down" leave the scene as it is.
    SpaceFx::getInstance()->selectShape (-1);
    for (auto* text : {"Copy", "Up", "Down"})
        press (text);
    EXPECT_EQ (layerNames(), juce::StringArray ({"Circle (copy)", "Rectangle", "Circle", "Star", "Projected Area"}));
}

TEST_F (FxBrowserTest, EyeClicksHideAndCtrlClicksSoloWhileSelectingTheRow)
{
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/><FxStar/></SpaceFx>)");
    open();
    const int eyeX = list().getEyeIconX();
    EXPECT_EQ (eyeX, list().getVisibleRowWidth() - list().getRowHeight() - 2);

    // Left of the eye: only selects. Right of its left edge: toggles and selects.
    clickRow (1, eyeX - 1);
    EXPECT_EQ (hiddenFlags(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ (selectedIndex(), 1);
    clickRow (2, eyeX + 1);
    EXPECT_EQ (hiddenFlags(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ (selectedIndex(), 2);
    clickRow (2, eyeX + 1);
    EXPECT_EQ (hiddenFlags(), (std::vector<bool>{false, false, false, false}));

    // Ctrl: solo, and again: everything shown (the projected area's flag too, which draws nothing).
    clickRow (0, 10, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (hiddenFlags(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ (selectedIndex(), 0);
    clickRow (0, 10, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (hiddenFlags(), (std::vector<bool>{false, false, false, false}));

    // A click below the last row selects nothing.
    const juce::Point<float> below (20.0f, (float) list().getRowPosition (3, true).getBottom() + 10.0f);
    ASSERT_LT (below.y, (float) list().getHeight());
    click (list(), below);
    EXPECT_EQ (selectedIndex(), -1);
    EXPECT_EQ (list().getSelectedRow(), -1);

    // A selection made elsewhere shows in the list within a timer period.
    SpaceFx::getInstance()->selectShape (2);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return list().getSelectedRow() == 2; }, 5000));

    // The arrow keys move the selection, and so select the layer; Return and Delete do nothing.
    EXPECT_TRUE (pressKey (list(), juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (selectedIndex(), 1);
    pressKey (list(), juce::KeyPress (juce::KeyPress::returnKey));
    pressKey (list(), juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (list().getNumRows(), 4);
    EXPECT_EQ (selectedIndex(), 1);
    EXPECT_TRUE (dialogs->getRecords().empty());
    EXPECT_TRUE (dialogs->getPrompts().empty());
}

TEST_F (FxBrowserTest, RenamingAsksForTheNameAndRenamesTheLayerThatWasDoubleClicked)
{
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/></SpaceFx>)");
    open();

    dialogs->queueText (juce::String ("Sun"));
    doubleClickRow (1);
    ASSERT_EQ (dialogs->getPrompts().size(), 1u);
    EXPECT_EQ (dialogs->getPrompts().back().title, "Effect name");
    EXPECT_EQ (dialogs->getPrompts().back().initialText, "Circle");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Sun", "Projected Area"}));

    // "Cancel" keeps the name; an empty name is taken.
    dialogs->queueText (std::nullopt);
    doubleClickRow (1);
    EXPECT_EQ (layerNames()[1], "Sun");
    dialogs->queueText (juce::String());
    doubleClickRow (1);
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "", "Projected Area"}));

    // The answer comes after the layer moved: the layer asked about gets the name, not the row.
    doubleClickRow (0);
    ASSERT_EQ (dialogs->getNumPendingTexts(), 1);
    SpaceFx::getInstance()->selectShape (0);
    press ("Down");
    ASSERT_TRUE (dialogs->answerPendingText (juce::String ("Moon")));
    EXPECT_EQ (layerNames(), juce::StringArray ({"", "Moon", "Projected Area"}));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return list().getNumRows() == 3; }));

    // A layer gone by the time of the answer renames nothing.
    doubleClickRow (1);
    loadScene (R"(<SpaceFx fxEnabled="1"><FxStar/></SpaceFx>)");
    ASSERT_TRUE (dialogs->answerPendingText (juce::String ("Ghost")));
    EXPECT_EQ (layerNames(), juce::StringArray ({"Star", "Projected Area"}));
}

TEST_F (FxBrowserTest, DeletingAsksAndDeletesTheLayerAskedAboutOrNothing)
{
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/><FxStar/></SpaceFx>)");
    open();

    // "No" deletes nothing.
    SpaceFx::getInstance()->selectShape (1);
    dialogs->queueAnswer (1);
    press ("Delete");
    ASSERT_FALSE (dialogs->getRecords().empty());
    const auto& question = dialogs->getRecords().back();
    EXPECT_TRUE (question.isQuestion);
    EXPECT_EQ (question.request.icon, platform::DialogIcon::question);
    EXPECT_EQ (question.request.title, "");
    EXPECT_EQ (question.request.message, "Really delete the selected effect?");
    EXPECT_EQ (question.request.buttons, juce::StringArray ({"Yes", "No"}));
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Star", "Projected Area"}));

    // "Yes" deletes it; the layer that followed takes its index and the selection.
    dialogs->queueAnswer (0);
    press ("Delete");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Star", "Projected Area"}));
    EXPECT_EQ (selectedIndex(), 1);
    EXPECT_EQ (list().getSelectedRow(), 1);

    // Asked about the star, which moves up before the answer: the star goes, not the rectangle.
    press ("Delete");
    ASSERT_EQ (dialogs->getNumPending(), 1);
    press ("Up");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Star", "Rectangle", "Projected Area"}));
    ASSERT_TRUE (dialogs->answerPending (0));
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Projected Area"}));
    EXPECT_EQ (selectedIndex(), 0);

    // Asked, then a preset replaces the scene: the answer deletes nothing.
    press ("Delete");
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/><FxCircle/></SpaceFx>)");
    SpaceFx::getInstance()->selectShape (0);
    ASSERT_TRUE (dialogs->answerPending (0));
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Projected Area"}));

    // The only ordinary layer deleted: the projected area is selected.
    loadScene (R"(<SpaceFx fxEnabled="1"><FxCircle/></SpaceFx>)");
    SpaceFx::getInstance()->selectShape (0);
    dialogs->queueAnswer (0);
    press ("Delete");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Projected Area"}));
    EXPECT_EQ (selectedIndex(), 0);
    EXPECT_TRUE (SpaceFx::getInstance()->isProjectedAreaSelected());

    // Nothing selected: the question is asked and nothing is deleted.
    loadScene (R"(<SpaceFx fxEnabled="1"><FxCircle/></SpaceFx>)");
    SpaceFx::getInstance()->selectShape (-1);
    dialogs->queueAnswer (0);
    press ("Delete");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Circle", "Projected Area"}));

    // A question still open when the browser goes is dropped with it.
    SpaceFx::getInstance()->selectShape (0);
    press ("Delete");
    ASSERT_EQ (dialogs->getNumPending(), 1);
    editor.reset();
    EXPECT_EQ (dialogs->getNumPending(), 0);
    EXPECT_EQ (layerNames(), juce::StringArray ({"Circle", "Projected Area"}));
}

TEST_F (FxBrowserTest, TheEditorPanelShowsTheSelectedLayersEditorRebuiltAfterEveryChange)
{
    const ScopedNotingEditors editors;
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect name="Box"/><FxCircle/><FxRect name="Bar"/></SpaceFx>)");
    panel = std::make_unique<FxEditorPanel>();
    panel->setBounds (0, 0, 700, 250);

    // No notification yet: the hint.
    EXPECT_EQ (panel->getHolder(), nullptr);
    EXPECT_TRUE (panel->getHint().isVisible());
    EXPECT_EQ (panel->getHint().getText(), "Select an effect in the Active FX list to edit!");

    // Opening the browser selects the first layer; the editor comes asynchronously.
    editor = std::make_unique<FxEditor>();
    editor->setBounds (0, 0, 480, 326);
    EXPECT_EQ (panel->getHolder(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getHolder() != nullptr; }));
    auto* shown = dynamic_cast<NotingEditor*> (panel->getHolder()->getEditor());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->layerName, "Box");
    EXPECT_FALSE (panel->getHint().isVisible());
    EXPECT_EQ (panel->getHolder()->getBounds(), R (0, 0, 700, 250));
    EXPECT_EQ (shown->getBounds(), R (0, 0, 700, 250));
    EXPECT_EQ (NotingEditor::alive, 1);

    // A layer type without an editor: an empty holder, no hint.
    clickRow (1, 10);
    panel->rebuildNowIfPending();
    ASSERT_NE (panel->getHolder(), nullptr);
    EXPECT_EQ (panel->getHolder()->getEditor(), nullptr);
    EXPECT_FALSE (panel->getHint().isVisible());
    EXPECT_EQ (NotingEditor::alive, 0);

    // The projected area's editor is the projected area layer's own.
    clickRow (3, 10);
    panel->rebuildNowIfPending();
    shown = dynamic_cast<NotingEditor*> (panel->getHolder()->getEditor());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->layerName, "Projected Area");

    // A click below the rows: the hint replaces the editor.
    click (list(), {20.0f, (float) list().getRowPosition (3, true).getBottom() + 10.0f});
    panel->rebuildNowIfPending();
    EXPECT_EQ (panel->getHolder(), nullptr);
    EXPECT_TRUE (panel->getHint().isVisible());

    // A handler inside the editor that changes the scene runs to its end; the new editor follows.
    clickRow (2, 10);
    panel->rebuildNowIfPending();
    juce::Component::SafePointer<juce::Component> before (panel->getHolder()->getEditor());
    auto* running = dynamic_cast<NotingEditor*> (before.getComponent());
    ASSERT_NE (running, nullptr);
    running->renameSelectedLayer ("Beam");
    ASSERT_NE (before.getComponent(), nullptr);
    EXPECT_TRUE (running->stillHere);
    panel->rebuildNowIfPending();
    EXPECT_EQ (before.getComponent(), nullptr);
    shown = dynamic_cast<NotingEditor*> (panel->getHolder()->getEditor());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->layerName, "Beam");

    // An eye click on the selected layer rebuilds its editor too.
    before = shown;
    clickRow (2, list().getEyeIconX() + 2);
    panel->rebuildNowIfPending();
    EXPECT_EQ (before.getComponent(), nullptr);
    EXPECT_NE (dynamic_cast<NotingEditor*> (panel->getHolder()->getEditor()), nullptr);

    // Deleting the selected layer takes its editor away at once (before the message loop runs),
    // then shows the editor of the layer that took its index.
    clickRow (0, 10);
    panel->rebuildNowIfPending();
    before = panel->getHolder()->getEditor();
    ASSERT_NE (before.getComponent(), nullptr);
    EXPECT_EQ (dynamic_cast<NotingEditor*> (before.getComponent())->layerName, "Box");
    dialogs->queueAnswer (0);
    press ("Delete");
    EXPECT_EQ (before.getComponent(), nullptr);
    EXPECT_EQ (layerNames(), juce::StringArray ({"Circle", "Beam", "Projected Area"}));
    panel->rebuildNowIfPending();
    ASSERT_NE (panel->getHolder(), nullptr);
    EXPECT_EQ (panel->getHolder()->getEditor(), nullptr); // the circle's (none registered)

    // A preset replacing the scene takes the shown editor away at once as well.
    clickRow (1, 10);
    panel->rebuildNowIfPending();
    before = panel->getHolder()->getEditor();
    ASSERT_NE (before.getComponent(), nullptr);
    loadScene (R"(<SpaceFx fxEnabled="1"><FxRect/></SpaceFx>)");
    EXPECT_EQ (before.getComponent(), nullptr);
    panel->rebuildNowIfPending();
    EXPECT_EQ (panel->getHolder(), nullptr); // a loaded scene has nothing selected

    editor.reset();
    panel.reset();
    EXPECT_EQ (NotingEditor::alive, 0);
}

//==============================================================================
/** Draws the displayed scene on a thread of its own, as the OpenGL renderer's thread does. */
class RenderThread
{
public:
    RenderThread()
        : thread (
              [this]
              {
                  juce::Image image (juce::Image::ARGB, 320, 240, true);

                  while (!stopping.load())
                  {
                      {
                          juce::Graphics g (image);
                          if (auto* spaceFx = SpaceFx::getExistingInstance())
                              spaceFx->renderAt (g, true, 320, 240);
                      }

                      frames.fetch_add (1);
                      std::this_thread::sleep_for (std::chrono::milliseconds (2));
                  }
              })
    {
    }

    ~RenderThread()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<int> frames{0};

private:
    std::atomic<bool> stopping{false};
    std::thread thread;
};

class FxEditorPluginTest : public GuiTest
{
protected:
    FxEditorPluginTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        releaseSettings();
    }

    ~FxEditorPluginTest() override
    {
        processor.reset();

        if (previousService != nullptr)
            platform::setDialogService (std::move (previousService));

        releaseSettings();
    }

    /** Waits for two output frames drawn after now, and copies the newest under its lock. */
    juce::Image nextOutputFrame()
    {
        auto& frames = fx::renderedFrames();
        const int start = frames.outputFrameCount.load();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return frames.outputFrameCount.load() >= start + 2; }, 30000));
        const juce::ScopedLock sl (platform::fxImageLock());
        return frames.outputImage.isValid() ? frames.outputImage.createCopy() : juce::Image();
    }

    /** The top layer coloured and placed as given (what its colour and layout panels would set). */
    static void styleTopLayer (juce::Colour colour, float x, float y, float w, float h)
    {
        const SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance());
        auto* layer = edit.displayed().getLayer (0);
        ASSERT_NE (layer, nullptr);
        layer->colour.setColours (colour, colour);
        layer->setBounds (x, y, w, h);
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<platform::DialogService> previousService;
};

TEST_F (FxEditorPluginTest, LayersEditedInTheBrowserChangeWhatTheRendererDrawsAndComeBackWithTheirPreset)
{
    processor = std::make_unique<PluginAudioProcessor>();
    auto* engine = processor->getEngine();
    ASSERT_NE (engine, nullptr);
    auto service = std::make_unique<platform::ScriptedDialogService>();
    auto* dialogs = service.get();
    previousService = platform::setDialogService (std::move (service));

    processor->prepareToPlay (48000.0, 256);
    PlayingThread playing (*processor, 256, 48000.0, {}, std::chrono::microseconds (2000));
    RenderThread rendering;

    setSetting ("width", 1200);
    setSetting ("height", 700);
    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor (processor->createEditor());
    auto* view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
    ASSERT_NE (view, nullptr);
    ASSERT_NE (view->getPanelTree(), nullptr);
    auto& prefs = view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel();
    auto* fxEditor = dynamic_cast<FxEditor*> (&prefs.getFxEditor());
    auto* fxPanel = dynamic_cast<FxEditorPanel*> (&view->getPanelTree()->getBottomPanel().getFxEditorPanel());
    ASSERT_NE (fxEditor, nullptr);
    ASSERT_NE (fxPanel, nullptr);

    prefs.setCurrentTabIndex (1);
    EXPECT_TRUE (fxPanel->isVisible());
    EXPECT_EQ (prefs.getCurrentContentComponent(), fxEditor);
    EXPECT_TRUE (fxEditor->isVisible());
    EXPECT_TRUE (effectsTabShown.load());

    auto& browser = fxEditor->getBrowser();
    auto& list = browser.getList();
    auto press = [&browser] (const char* text) { browser.buttonClicked (browser.findButton (text)); };
    auto clickRow = [&list] (int row, int x)
    {
        const auto area = list.getRowPosition (row, true);
        const juce::Point<int> point (area.getX() + x, area.getCentreY());
        auto* component = list.getComponentAt (point);
        ASSERT_NE (component, nullptr);
        ASSERT_NE (component, &list);
        click (*component, component->getLocalPoint (&list, point).toFloat());
    };

    loadScene (R"(<SpaceFx fxEnabled="1"/>)");
    auto frame = nextOutputFrame();
    ASSERT_TRUE (frame.isValid());
    const int w = frame.getWidth(), h = frame.getHeight();

    // Probe points: the rectangle alone, the circle alone, and where both lie.
    const juce::Point<int> rectOnly ((int) (w * 0.19f), (int) (h * 0.2f));
    const juce::Point<int> circleOnly ((int) (w * 0.75f), (int) (h * 0.8f));
    const juce::Point<int> overlap ((int) (w * 0.55f), (int) (h * 0.55f));
    const auto green = juce::Colour (0xFF00FF00), blue = juce::Colour (0xFF0000FF);
    auto pixel = [] (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };
    EXPECT_EQ (pixel (frame, overlap).getAlpha(), 0);

    // Added: a green rectangle, then a blue circle over it.
    press ("Rectangle");
    styleTopLayer (green, 0.1f, 0.1f, 0.5f, 0.5f);
    press ("Circle");
    styleTopLayer (blue, 0.4f, 0.4f, 0.5f, 0.5f);
    EXPECT_EQ (layerNames(), juce::StringArray ({"Circle", "Rectangle", "Projected Area"}));
    frame = nextOutputFrame();
    savePng (frame, "fx-plugin-output-added");
    EXPECT_TRUE (pixelNear (frame, rectOnly.x, rectOnly.y, green, 8));
    EXPECT_TRUE (pixelNear (frame, circleOnly.x, circleOnly.y, blue, 8));
    EXPECT_TRUE (pixelNear (frame, overlap.x, overlap.y, blue, 8));

    // Reordered: the circle moved down, the rectangle now on top.
    clickRow (0, 10);
    press ("Down");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Circle", "Projected Area"}));
    frame = nextOutputFrame();
    EXPECT_TRUE (pixelNear (frame, overlap.x, overlap.y, green, 8));

    // Hidden by its eye: the rectangle disappears; shown again.
    clickRow (0, list.getEyeIconX() + 2);
    frame = nextOutputFrame();
    EXPECT_EQ (pixel (frame, rectOnly).getAlpha(), 0);
    EXPECT_TRUE (pixelNear (frame, overlap.x, overlap.y, blue, 8));
    clickRow (0, list.getEyeIconX() + 2);
    frame = nextOutputFrame();
    EXPECT_TRUE (pixelNear (frame, overlap.x, overlap.y, green, 8));

    // Renamed through its dialog.
    dialogs->queueText (juce::String ("Moon"));
    {
        const auto area = list.getRowPosition (1, true);
        auto* row = list.getComponentAt (area.getX() + 10, area.getCentreY());
        ASSERT_NE (row, nullptr);
        const auto p = row->getLocalPoint (&list, juce::Point<int> (area.getX() + 10, area.getCentreY())).toFloat();
        row->mouseDoubleClick (makeMouseEvent (*row, p, p, {}, 2));
    }
    EXPECT_EQ (layerNames(), juce::StringArray ({"Rectangle", "Moon", "Projected Area"}));

    // Deleted after "Yes": only the circle is drawn.
    clickRow (0, 10);
    dialogs->queueAnswer (0);
    press ("Delete");
    EXPECT_EQ (layerNames(), juce::StringArray ({"Moon", "Projected Area"}));
    frame = nextOutputFrame();
    savePng (frame, "fx-plugin-output-deleted");
    EXPECT_EQ (pixel (frame, rectOnly).getAlpha(), 0);
    EXPECT_TRUE (pixelNear (frame, overlap.x, overlap.y, blue, 8));
    savePng (snapshot (*fxEditor), "fx-plugin-browser");

    // Saved with a preset: the file holds the circle, named and placed as edited.
    const auto presetFile = folders.root().getChildFile ("fx-scene.prt");
    auto* preset = engine->captureCurrentPreset();
    engine->addPreset (preset);
    ASSERT_TRUE (engine->savePreset (preset, presetFile.getFullPathName()));
    const auto saved = juce::XmlDocument::parse (presetFile);
    ASSERT_NE (saved, nullptr);
    const auto* sceneElement = FxCompoundShape::findSceneElement (*saved);
    ASSERT_NE (sceneElement, nullptr);
    ASSERT_EQ (sceneElement->getNumChildElements(), 1);
    EXPECT_EQ (sceneElement->getChildElement (0)->getTagName(), "FxCircle");
    EXPECT_EQ (sceneElement->getChildElement (0)->getStringAttribute ("name"), "Moon");

    // Another scene, then the preset again: the circle is back on screen and in the list.
    loadScene (R"(<SpaceFx fxEnabled="1"><FxStar/></SpaceFx>)");
    engine->requestPreset (preset, true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !SpaceFx::getInstance()->isCrossfading(); }, 30000));
    EXPECT_EQ (layerNames(), juce::StringArray ({"Moon", "Projected Area"}));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return list.getNumRows() == 2; }, 5000));
    frame = nextOutputFrame();
    EXPECT_TRUE (pixelNear (frame, overlap.x, overlap.y, blue, 8));
    EXPECT_EQ (pixel (frame, rectOnly).getAlpha(), 0);

    // Layers added and deleted in a burst while both render paths and the audio keep running.
    for (int k = 0; k < 10; ++k)
    {
        press (k % 2 == 0 ? "Star" : "Mask");
        press ("Copy");
        runMessageLoop (5);
        dialogs->queueAnswer (0);
        press ("Delete");
    }

    EXPECT_EQ (layerNames().size(), 12);
    EXPECT_GT (rendering.frames.load(), 0);
    EXPECT_GT (playing.getBlocks(), 0);
    playing.stop();
    pluginEditor.reset();
}
} // namespace
} // namespace lumora::test
