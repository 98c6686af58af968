/*
 * Builds the nested panels of the editor and keeps the tab strip and the bottom area in step.
 * VertPanel creates BottomPanel first and hands it down through HorPanel and PrefsAndStatusPanel
 * to PrefsPanel, whose tab changes call showPanel() on it. Sizes flow from the two stretchable
 * layouts to the children, and each layout panel then asks its parent to lay out again. The
 * coloured boxes keep a copy of their fill colour, so a look change has to write it again before
 * repainting.
 */
#include "editor/PanelLayout.h"

#include "editor/look/GuiColours.h"
#include "editor/dmx/PerformancePanel.h"
#include "editor/fxeditor/FxEditor.h"
#include "editor/fxeditor/FxEditorPanel.h"
#include "editor/devices/panel/DevicePanel.h"
#include "engine/presets/ShowManager.h"
#include "platform/Settings.h"

std::atomic<bool> effectsTabShown{false};

namespace
{
/** A coloured box named after the panel that will take its place. */
ColouredBox* makeStandIn (const char* name, juce::Colour colour)
{
    auto* box = new ColouredBox (colour);
    box->setName (name);
    return box;
}

// Calls the parent's resized() directly, because dragging a bar changes the children but not the
// parent's own size. From HorPanel this re-enters VertPanel::resized(); the nesting ends because
// JUCE does not call resized() on a child that is given the size it already has. Before the panel
// has a parent, nothing happens.
void relayOutParent (juce::Component& panel)
{
    if (auto* parent = panel.getParentComponent())
        parent->resized();
}
} // namespace

//==============================================================================
BottomPanel::BottomPanel (CompoundModule* root) : ColouredBox (guiAccentColour())
{
    setName ("BottomPanel");

    faderPanel = new FaderPanel (root);
    fxEditorPanel = new FxEditorPanel();
    performancePanel = new PerformancePanel (ShowManager::instance().getPresetControl());

    // addChildComponent() leaves the panels hidden, so only the fader panel, made visible below,
    // shows at first.
    addChildComponent (faderPanel);
    addChildComponent (fxEditorPanel);
    addChildComponent (performancePanel);
    faderPanel->setVisible (true);

    effectsTabShown = false;
}

void BottomPanel::resized()
{
    // The cast gives the list one element type: the other two members are already held as
    // juce::Component pointers. Hidden panels are sized too, so showPanel() only has to switch
    // visibility.
    for (auto* panel : {static_cast<juce::Component*> (faderPanel), fxEditorPanel, performancePanel})
        panel->setBounds (getLocalBounds());
}

void BottomPanel::lookAndFeelChanged()
{
    fillColour = guiAccentColour();
    repaint();
}

// An index outside 0 to 2 hides all three panels and clears the flag.
void BottomPanel::showPanel (int index)
{
    faderPanel->setVisible (index == 0);
    fxEditorPanel->setVisible (index == 1);
    performancePanel->setVisible (index == 2);
    effectsTabShown = index == 1;
}

//==============================================================================
PrefsPanel::PrefsPanel (CompoundModule* root, BottomPanel& bottom)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), bottomPanel (bottom)
{
    setName ("PrefsPanel");

    presetPanel = std::make_unique<PresetPanel> (root);
    controlsPanel = std::make_unique<ControlsPanel>();
    fxEditor = std::make_unique<FxEditor>();

    // Adding the first tab makes it current, which calls currentTabChanged() while this
    // constructor is still running. That works because bottomPanel is already bound in the
    // initialiser list. The final false tells the tabs not to delete the panels.
    addTab ("Controls", guiBaseColour(), controlsPanel.get(), false);
    addTab ("Effects", guiBaseColour(), fxEditor.get(), false);
    addTab ("Perform", guiBaseColour(), presetPanel.get(), false);

    setTabBarDepth (tabBarDepth);
    setOutline (0);
    setIndent (0);
    setVisible (true);
}

PrefsPanel::~PrefsPanel()
{
    // The tabs hold plain pointers to the panels: let them go before the panels are deleted.
    clearTabs();
}

// Tabs are matched by their text, so these strings must stay equal to those passed to addTab(). An
// unknown name leaves the bottom area as it is.
void PrefsPanel::currentTabChanged (int, const juce::String& newCurrentTabName)
{
    if (newCurrentTabName == "Controls")
        bottomPanel.showPanel (0);
    else if (newCurrentTabName == "Effects")
        bottomPanel.showPanel (1);
    else if (newCurrentTabName == "Perform")
        bottomPanel.showPanel (2);
}

void PrefsPanel::lookAndFeelChanged()
{
    juce::TabbedComponent::lookAndFeelChanged();

    const auto base = guiBaseColour();
    bool currentChanged = false;

    for (int i = 0; i < getNumTabs(); ++i)
    {
        if (getTabBackgroundColour (i) == base)
            continue;

        setTabBackgroundColour (i, base);

        if (auto* button = getTabbedButtonBar().getTabButton (i))
            button->repaint();

        // The current tab's colour also fills the area behind its content, so a change there
        // concerns more than the tab button.
        currentChanged = currentChanged || i == getCurrentTabIndex();
    }

    if (currentChanged)
        repaint();

    controlsPanel->setColour (juce::TabbedComponent::backgroundColourId, base);
    presetPanel->setColour (juce::TabbedComponent::backgroundColourId, base);
    // fillColour is a plain field and assigning it draws nothing, hence the explicit repaint.
    fxEditor->fillColour = base;
    fxEditor->repaint();
}

//==============================================================================
PrefsAndStatusPanel::PrefsAndStatusPanel (CompoundModule* root, BottomPanel& bottomPanel)
    : PluginViewContainer ({}, false, true, 1000, 1000)
{
    setName ("PrefsAndStatusPanel");
    prefsPanel = std::make_unique<PrefsPanel> (root, bottomPanel);
    addAndMakeVisible (*prefsPanel);
}

PrefsAndStatusPanel::~PrefsAndStatusPanel() = default;

void PrefsAndStatusPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiDarkColour());
}

void PrefsAndStatusPanel::resized()
{
    // At a height of 600 the tabs get 560 pixels, and an LED 16 pixels high sits at y = 560 + (40
    // - 16) / 2 = 572. Below 40 pixels the tabs get height 0 instead of a negative one.
    prefsPanel->setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - statusHeight));

    if (auto* led = getLed())
        led->setTopLeftPosition (ledX, getHeight() - statusHeight + (statusHeight - led->getHeight()) / 2);
}

//==============================================================================
HorPanel::HorPanel (CompoundModule* root, BottomPanel& bottomPanel) : ColouredBox (guiAccentColour())
{
    setName ("HorPanel");

    const auto columnWidth = (float) getSettingDouble ("cwidth", 480.0);
    const auto deviceWidth = (float) getSettingDouble ("vwidth", 500.0);

    prefsAndStatus = new PrefsAndStatusPanel (root, bottomPanel);
    addAndMakeVisible (prefsAndStatus);

    commonControls = new CommonControls();
    addAndMakeVisible (commonControls);

    // The device panel refreshes the fader panel's rack and overview strip after its edits.
    devicePanel = new DevicePanel (&bottomPanel.getFaders().getRack(), &bottomPanel.getFaders().getScroller());
    addAndMakeVisible (devicePanel);

    bar = new juce::StretchableLayoutResizerBar (&layout, 1, true);
    bar->setName ("HorPanelBar");
    addAndMakeVisible (bar);

    // Stays invisible and so cannot be dragged, but still takes its place in the layout as a fixed
    // gap.
    hiddenBar = new juce::StretchableLayoutResizerBar (&layout, 3, true);
    hiddenBar->setName ("HorPanelGap");
    addChildComponent (hiddenBar);

    // Positive sizes are pixels and negative ones are fractions of the total, so -1.0 lets an item
    // grow to the full width. The item numbers must match the order of the array in resized().
    layout.setItemLayout (0, columnMinimum, -1.0, columnWidth);
    layout.setItemLayout (1, barSize, barSize, barSize);
    layout.setItemLayout (2, deviceMinimum, -1.0, deviceWidth);
    layout.setItemLayout (3, barSize, barSize, barSize);
    layout.setItemLayout (4, commonControlsWidth, commonControlsWidth, commonControlsWidth);
}

HorPanel::~HorPanel() = default;

void HorPanel::resized()
{
    juce::Component* items[] = {prefsAndStatus, bar, devicePanel, hiddenBar, commonControls};
    layout.layOutComponents (items, 5, 0, 0, getWidth(), getHeight(), false, true);

    // The layout gives the last item whatever its other items leave over; the common controls keep
    // their fixed width at the right edge and the device panel takes that space instead.
    const int spare = commonControls->getWidth() - commonControlsWidth;

    // With the common controls laid out 250 pixels wide, spare is 50: the device panel grows by
    // 50, the gap and the controls move right by 50, and the controls shrink to 200, so the right
    // edge stays where it was.
    if (spare > 0)
    {
        devicePanel->setSize (devicePanel->getWidth() + spare, devicePanel->getHeight());
        hiddenBar->setTopLeftPosition (hiddenBar->getX() + spare, 0);
        commonControls->setBounds (commonControls->getX() + spare, 0, commonControlsWidth, getHeight());
    }

    relayOutParent (*this);
}

void HorPanel::lookAndFeelChanged()
{
    fillColour = guiAccentColour();
    repaint();
}

//==============================================================================
VertPanel::VertPanel (CompoundModule* root) : ColouredBox (guiAccentColour())
{
    setName ("VertPanel");

    const auto split = (float) getSettingDouble ("vsplit", 0.5);

    // Built before the top row, which needs a reference to it, although it is the last item of the
    // layout.
    bottomPanel = new BottomPanel (root);
    addAndMakeVisible (bottomPanel);

    horPanel = new HorPanel (root, *bottomPanel);
    addAndMakeVisible (horPanel);

    bar = new juce::StretchableLayoutResizerBar (&layout, 1, false);
    bar->setName ("VertPanelBar");
    addAndMakeVisible (bar);

    // A split of 0.6 asks for 60 percent of the height for the top row and 40 percent for the
    // bottom area, within the minimum sizes.
    layout.setItemLayout (0, topMinimum, -1.0, -split);
    layout.setItemLayout (1, barSize, barSize, barSize);
    layout.setItemLayout (2, bottomMinimum, -1.0, -(1.0f - split));
}

VertPanel::~VertPanel() = default;

void VertPanel::resized()
{
    juce::Component* items[] = {horPanel, bar, bottomPanel};
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), true, true);
    relayOutParent (*this);
}

void VertPanel::lookAndFeelChanged()
{
    fillColour = guiAccentColour();
    repaint();
}
