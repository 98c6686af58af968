// The editor's panel tree: the five areas at the sizes the settings and the window give, the two
// draggable splits, the tabs that choose the bottom area, and the colours after a look change.

#include "LookTest.h"

#include "editor/PanelLayout.h"

#include <optional>

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;

class PanelLayoutTest : public LookTest
{
protected:
    /** The panel tree filling a plain parent of the given size, as the main view holds it. */
    struct Tree
    {
        juce::Component parent;
        std::unique_ptr<VertPanel> panels;

        Tree (int width, int height)
        {
            panels = std::make_unique<VertPanel> (nullptr);
            parent.addAndMakeVisible (*panels);
            parent.setBounds (0, 0, width, height);
            panels->setBounds (parent.getLocalBounds());
        }
    };

    /** The named component of the tree, in the tree's own coordinates. */
    static R area (VertPanel& tree, const juce::String& name)
    {
        auto* c = find (tree, name);
        return c == nullptr ? R() : tree.getLocalArea (c->getParentComponent(), c->getBounds());
    }

    static juce::Component* find (juce::Component& root, const juce::String& name)
    {
        if (root.getName() == name)
            return &root;

        for (auto* child : root.getChildren())
            if (auto* found = find (*child, name))
                return found;

        return nullptr;
    }
};

//==============================================================================
TEST_F (PanelLayoutTest, TheFiveAreasFollowTheSettingsAndKeepTheirMinimumSizes)
{
    // Widths: the layout shares the spare width in proportion to the preferred widths (cwidth,
    // vwidth); the common controls keep 200 px at the right edge, after a 6 px gap. Heights: the
    // top row keeps 400 px and the bottom area 250 px; the status strip is the column's last 40.
    struct Case
    {
        const char* label;
        int width, height;
        std::optional<double> vsplit, cwidth, vwidth;
        int columnWidth, deviceWidth, topHeight;
    };

    const Case cases[] = {
        // 1192 px preferred across 1200: the column gets round (480 × 1200 / 1192) = 483.
        {"default-1200x700", 1200, 700, {}, {}, {}, 483, 505, 400},
        // Below the minimum sizes the layout keeps them; what does not fit lies outside the window.
        {"default-800x600", 800, 600, {}, {}, {}, 400, 400, 400},
        // Half of 1000 less the scaled bar: round (500 × 1000 / 1006) = 497.
        {"default-1200x1000", 1200, 1000, {}, {}, {}, 483, 505, 497},
        // 0.8 of the height, but the bottom area keeps 250 px.
        {"vsplit-0.8", 1200, 1000, 0.8, {}, {}, 483, 505, 744},
        // 0.3 of the height, but the top row keeps 400 px.
        {"vsplit-0.3", 1200, 1000, 0.3, {}, {}, 483, 505, 400},
        // A wide column and a narrow device panel: 693 = round (600 × 1400 / 1212).
        {"cwidth-600-vwidth-400", 1400, 800, {}, 600.0, 400.0, 693, 495, 400},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        releaseSettings();

        if (c.vsplit)
            setSetting ("vsplit", *c.vsplit);
        if (c.cwidth)
            setSetting ("cwidth", *c.cwidth);
        if (c.vwidth)
            setSetting ("vwidth", *c.vwidth);

        Tree tree (c.width, c.height);
        auto& panels = *tree.panels;

        const int deviceX = c.columnWidth + 6;
        const int commonX = deviceX + c.deviceWidth + 6;
        const int bottomY = c.topHeight + 6;
        const int bottomHeight = juce::jmax (250, c.height - bottomY);

        EXPECT_EQ (area (panels, "HorPanel"), R (0, 0, c.width, c.topHeight));
        EXPECT_EQ (area (panels, "PrefsAndStatusPanel"), R (0, 0, c.columnWidth, c.topHeight));
        EXPECT_EQ (area (panels, "PrefsPanel"), R (0, 0, c.columnWidth, c.topHeight - 40));
        EXPECT_EQ (area (panels, panelNames::devicePanel), R (deviceX, 0, c.deviceWidth, c.topHeight));
        EXPECT_EQ (area (panels, panelNames::commonControls), R (commonX, 0, 200, c.topHeight));
        EXPECT_EQ (area (panels, "BottomPanel"), R (0, bottomY, c.width, bottomHeight));
        EXPECT_EQ (area (panels, panelNames::faderPanel), R (0, bottomY, c.width, bottomHeight));

        // The USB LED sits at x 10, centred in the status strip.
        auto* led = panels.getHorPanel().getPrefsAndStatusPanel().getLed();
        ASSERT_NE (led, nullptr);
        EXPECT_EQ (area (panels, "PrefsAndStatusPanel").getX() + led->getX(), 10);
        EXPECT_EQ (led->getY(), c.topHeight - 40 + (40 - led->getHeight()) / 2);

        // No two areas overlap.
        const R areas[] = {area (panels, "PrefsPanel"), area (panels, panelNames::devicePanel),
                           area (panels, panelNames::commonControls), area (panels, "BottomPanel")};
        for (size_t i = 0; i < std::size (areas); ++i)
            for (size_t j = i + 1; j < std::size (areas); ++j)
                EXPECT_FALSE (areas[i].intersects (areas[j])) << areas[i].toString() << " / " << areas[j].toString();

        EXPECT_TRUE (panels.getBar().isVisible());
        EXPECT_EQ (area (panels, "VertPanelBar"), R (0, c.topHeight, c.width, 6));
        EXPECT_EQ (area (panels, "HorPanelBar"), R (c.columnWidth, 0, 6, c.topHeight));
        EXPECT_FALSE (find (panels, "HorPanelGap")->isVisible());

        savePng (snapshot (tree.parent), juce::String ("panel-layout-") + c.label);
    }
}

TEST_F (PanelLayoutTest, TheGapsShowTheAccentColourAndTheStatusStripTheDarkShade)
{
    Tree tree (1200, 700);
    const auto image = snapshot (tree.parent);

    // The hidden gap before the common controls (x 994..999) and the status strip right of the LED.
    EXPECT_TRUE (pixelNear (image, 996, 200, guiAccentColour()));
    EXPECT_TRUE (pixelNear (image, 300, 380, guiDarkColour()));
    // The stand-in panels in the base colour.
    EXPECT_TRUE (pixelNear (image, 600, 550, guiBaseColour()));
    EXPECT_TRUE (pixelNear (image, 1100, 200, guiBaseColour()));
}

TEST_F (PanelLayoutTest, DraggingABarMovesItsSplitWithinTheMinimumSizes)
{
    Tree tree (1200, 1000);
    auto& panels = *tree.panels;
    ASSERT_EQ (area (panels, "HorPanel").getHeight(), 497);

    // The horizontal bar: the top row and the bottom area share the height.
    auto& vbar = panels.getBar();
    drag (vbar, {100.0f, 3.0f}, {100.0f, -47.0f});
    EXPECT_EQ (area (panels, "HorPanel"), R (0, 0, 1200, 447));
    EXPECT_EQ (area (panels, "BottomPanel"), R (0, 453, 1200, 547));

    drag (vbar, {100.0f, 3.0f}, {100.0f, -200.0f});
    EXPECT_EQ (area (panels, "HorPanel").getHeight(), 400);

    drag (vbar, {100.0f, 3.0f}, {100.0f, 900.0f});
    EXPECT_EQ (area (panels, "BottomPanel"), R (0, 750, 1200, 250));

    // The vertical bar moves space between the column and the device panel only.
    auto& hbar = panels.getHorPanel().getBar();
    const auto common = area (panels, panelNames::commonControls);
    drag (hbar, {3.0f, 100.0f}, {53.0f, 100.0f});
    EXPECT_EQ (area (panels, "PrefsAndStatusPanel").getWidth(), 533);
    EXPECT_EQ (area (panels, panelNames::devicePanel), R (539, 0, 455, 744));
    EXPECT_EQ (area (panels, panelNames::commonControls), common);

    drag (hbar, {3.0f, 100.0f}, {400.0f, 100.0f});
    EXPECT_EQ (area (panels, panelNames::devicePanel).getWidth(), 400);
    EXPECT_EQ (area (panels, panelNames::commonControls), common);

    savePng (snapshot (tree.parent), "panel-layout-dragged");
}

TEST_F (PanelLayoutTest, TheTabChoosesTheBottomAreaAndTheEffectsFlag)
{
    Tree tree (1200, 700);
    auto& prefs = tree.panels->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel();
    auto& bottom = tree.panels->getBottomPanel();

    EXPECT_EQ (prefs.getTabNames(), juce::StringArray ("Controls", "Effects", "Perform"));
    EXPECT_EQ (prefs.getCurrentTabIndex(), 0);
    EXPECT_EQ (prefs.getTabbedButtonBar().getHeight(), PrefsPanel::tabBarDepth);
    EXPECT_EQ (prefs.getCurrentContentComponent(), &prefs.getControlsPanel());

    struct Case
    {
        int tab;
        juce::Component* content;
        juce::Component* shown;
        bool effects;
    };

    const Case cases[] = {
        {1, &prefs.getFxEditor(), &bottom.getFxEditorPanel(), true},
        {0, &prefs.getControlsPanel(), &bottom.getFaderPanel(), false},
        {2, &prefs.getPresetPanel(), &bottom.getPerformancePanel(), false},
        {1, &prefs.getFxEditor(), &bottom.getFxEditorPanel(), true},
        {0, &prefs.getControlsPanel(), &bottom.getFaderPanel(), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tab);

        // Through the tab's own button, as a click on it would.
        prefs.getTabbedButtonBar().getTabButton (c.tab)->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return prefs.getCurrentTabIndex() == c.tab; }));

        EXPECT_EQ (prefs.getCurrentContentComponent(), c.content);
        EXPECT_EQ (effectsTabShown.load(), c.effects);

        for (auto* panel : {&bottom.getFaderPanel(), &bottom.getFxEditorPanel(), &bottom.getPerformancePanel()})
        {
            EXPECT_EQ (panel->isVisible(), panel == c.shown) << panel->getName();
            EXPECT_EQ (panel->getBounds(), bottom.getLocalBounds());
        }
    }
}

TEST_F (PanelLayoutTest, ALookChangeRecoloursTheGapsAndTheTabs)
{
    Tree tree (1200, 700);
    auto& prefs = tree.panels->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel();

    setColourSettings ("-16744320", "2.0"); // 0xFF008080
    loadGuiColours();
    ASSERT_EQ (guiBaseColour(), juce::Colour (0xFF008080));
    tree.parent.sendLookAndFeelChange();

    EXPECT_EQ (tree.panels->fillColour, guiAccentColour());
    EXPECT_EQ (tree.panels->getHorPanel().fillColour, guiAccentColour());
    EXPECT_EQ (tree.panels->getBottomPanel().fillColour, guiAccentColour());

    for (int i = 0; i < prefs.getNumTabs(); ++i)
        EXPECT_EQ (prefs.getTabBackgroundColour (i), juce::Colour (0xFF008080));

    const auto image = snapshot (tree.parent);
    EXPECT_TRUE (pixelNear (image, 996, 200, guiAccentColour()));
    EXPECT_TRUE (pixelNear (image, 300, 380, guiDarkColour()));
}

TEST_F (PanelLayoutTest, TheStandInsWaitUnderThePanelsNames)
{
    Tree tree (1200, 700);
    auto& prefs = tree.panels->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel();

    EXPECT_EQ (prefs.getControlsPanel().getName(), panelNames::controlsPanel);
    EXPECT_EQ (prefs.getFxEditor().getName(), panelNames::fxEditor);
    EXPECT_EQ (prefs.getPresetPanel().getName(), panelNames::presetPanel);

    for (auto* name : {panelNames::devicePanel, panelNames::commonControls, panelNames::faderPanel,
                       panelNames::fxEditorPanel, panelNames::performancePanel})
        EXPECT_NE (find (*tree.panels, name), nullptr) << name;
}
} // namespace
} // namespace lumora::test
