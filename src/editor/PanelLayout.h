#pragma once

#include "editor/look/ColouredBox.h"
#include "editor/CommonControls.h"
#include "editor/ControlsPanel.h"
#include "editor/dmx/FaderRack.h"
#include "editor/PresetPanel.h"
#include "surface/PluginViewContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class CompoundModule;

/** True while the Effects tab is the current tab of the editor; the device panel reads it. */
extern std::atomic<bool> effectsTabShown;

/**
    The panels the layout holds but that are built elsewhere are placed as named coloured boxes
    until they exist. The names are the class names of the panels that take their places.
*/
namespace panelNames
{
inline constexpr const char* controlsPanel = "ControlsPanel";
inline constexpr const char* fxEditor = "FxEditor";
inline constexpr const char* presetPanel = "PresetPanel";
inline constexpr const char* devicePanel = "DevicePanel";
inline constexpr const char* commonControls = "CommonControls";
inline constexpr const char* faderPanel = "FaderPanel";
inline constexpr const char* fxEditorPanel = "FxEditorPanel";
inline constexpr const char* performancePanel = "PerformancePanel";
} // namespace panelNames

//==============================================================================
/**
    The area below the top row: the fader panel, the effect editor panel and the performance grid
    on top of each other, each filling the whole panel; the current tab decides which one shows.
*/
class BottomPanel : public ColouredBox
{
public:
    /** Builds the three panels (the fader panel for the root's universe; root may be null), shows
        only the fader panel and clears effectsTabShown. */
    explicit BottomPanel (CompoundModule* root = nullptr);

    void resized() override;
    void lookAndFeelChanged() override;

    /** Shows the fader panel, the effect editor panel or the performance grid (0, 1, 2). */
    void showPanel (int index);

    juce::Component& getFaderPanel() const noexcept { return *faderPanel; }
    FaderPanel& getFaders() const noexcept { return *faderPanel; }
    juce::Component& getFxEditorPanel() const noexcept { return *fxEditorPanel; }
    juce::Component& getPerformancePanel() const noexcept { return *performancePanel; }

private:
    // Owned as children of the box.
    FaderPanel* faderPanel = nullptr;
    juce::Component* fxEditorPanel = nullptr;
    juce::Component* performancePanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomPanel)
};

//==============================================================================
/**
    The tabbed column: "Controls", "Effects" and "Perform", tabs on top, "Controls" current at
    start. Changing the tab shows the matching panel of the bottom area.
*/
class PrefsPanel : public juce::TabbedComponent, public juce::DragAndDropContainer
{
public:
    static constexpr int tabBarDepth = 34;

    /** The tabs of the engine's root (may be null). */
    PrefsPanel (CompoundModule* root, BottomPanel& bottomPanel);
    ~PrefsPanel() override;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void lookAndFeelChanged() override;

    ControlsPanel& getControlsPanel() const noexcept { return *controlsPanel; }
    juce::Component& getFxEditor() const noexcept { return *fxEditor; }
    PresetPanel& getPresetPanel() const noexcept { return *presetPanel; }

private:
    // Owned here: the tabs hold them without owning them.
    std::unique_ptr<PresetPanel> presetPanel;
    std::unique_ptr<ControlsPanel> controlsPanel;
    std::unique_ptr<ColouredBox> fxEditor;
    BottomPanel& bottomPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefsPanel)
};

//==============================================================================
/**
    The left column: the tabbed column over a 40-pixel status strip, which holds the USB status
    LED at its left and, added by the main view, the remote display across it.
*/
class PrefsAndStatusPanel : public PluginViewContainer
{
public:
    static constexpr int statusHeight = 40;
    static constexpr int ledX = 10;

    PrefsAndStatusPanel (CompoundModule* root, BottomPanel& bottomPanel);
    ~PrefsAndStatusPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    PrefsPanel& getPrefsPanel() const noexcept { return *prefsPanel; }

private:
    std::unique_ptr<PrefsPanel> prefsPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefsAndStatusPanel)
};

//==============================================================================
/**
    The top row, left to right: the tabbed column, a draggable bar, the device panel, a hidden
    6-pixel gap and the common controls at a fixed 200 pixels. The preferred widths of the column
    and the device panel come from the settings "cwidth" (480) and "vwidth" (500).
*/
class HorPanel : public ColouredBox
{
public:
    static constexpr int columnMinimum = 400;
    static constexpr int deviceMinimum = 400;
    static constexpr int commonControlsWidth = 200;
    static constexpr int barSize = 6;

    HorPanel (CompoundModule* root, BottomPanel& bottomPanel);
    ~HorPanel() override;

    void resized() override;
    void lookAndFeelChanged() override;

    PrefsAndStatusPanel& getPrefsAndStatusPanel() const noexcept { return *prefsAndStatus; }
    juce::Component& getDevicePanel() const noexcept { return *devicePanel; }
    CommonControls& getCommonControls() const noexcept { return *commonControls; }
    juce::StretchableLayoutResizerBar& getBar() const noexcept { return *bar; }
    juce::StretchableLayoutManager& getLayout() noexcept { return layout; }

private:
    // Owned as children of the box.
    juce::Component* devicePanel = nullptr;
    PrefsAndStatusPanel* prefsAndStatus = nullptr;
    CommonControls* commonControls = nullptr;
    juce::StretchableLayoutManager layout;
    juce::StretchableLayoutResizerBar* bar = nullptr;
    juce::StretchableLayoutResizerBar* hiddenBar = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorPanel)
};

//==============================================================================
/**
    The root of the editor's panels, top to bottom: the top row, a draggable bar and the bottom
    area. The top row's share of the height comes from the setting "vsplit" (0.5); the top row
    keeps at least 400 pixels and the bottom area at least 250.

    Every re-layout of the two layout panels also asks their parent to lay out again, so the main
    view re-places what it puts over the panels when a bar is dragged.
*/
class VertPanel : public ColouredBox
{
public:
    static constexpr int topMinimum = 400;
    static constexpr int bottomMinimum = 250;
    static constexpr int barSize = 6;

    explicit VertPanel (CompoundModule* root);
    ~VertPanel() override;

    void resized() override;
    void lookAndFeelChanged() override;

    HorPanel& getHorPanel() const noexcept { return *horPanel; }
    BottomPanel& getBottomPanel() const noexcept { return *bottomPanel; }
    juce::StretchableLayoutResizerBar& getBar() const noexcept { return *bar; }
    juce::StretchableLayoutManager& getLayout() noexcept { return layout; }

private:
    // Owned as children of the box.
    HorPanel* horPanel = nullptr;
    BottomPanel* bottomPanel = nullptr;
    juce::StretchableLayoutManager layout;
    juce::StretchableLayoutResizerBar* bar = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VertPanel)
};
