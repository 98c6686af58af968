#pragma once

#include "editor/devices/BeamRaster.h"
#include "editor/devices/BeamWindow.h"
#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class BeamWindow;
class DeviceIcon;
class DmxUniverse;
class FaderRack;
class FaderScroller;
class FixButton;
class FloatingToolbar;
class FxDisplay;

/** Set when the device panel must rebuild its icons (its size changed, the projector panel changed
    the plan); the panel's timer does it when no mouse button is down. Message thread. */
extern std::atomic<bool> iconsNeedRebuild;

/**
    The stage plan in the middle of the editor's top row: one DeviceIcon for every head of every
    fixture of the first DMX universe, on a plan that runs from 0 to 1 across the panel, under each
    head's live light; the effects preview faintly beneath (FxDisplay); a column of buttons (video
    view, projector window, edit mode, new fixture); and in edit mode a floating toolbar over the
    selection with the fixture commands and arrangements.

    Icon positions and sizes are written through to the heads (xpos, ypos, sz), so the heads always
    hold the plan; the panel's timer saves DmxConfig.xml every 5.1 s when something changed, and the
    destructor saves what is still unsaved. The heads' selected flags (DmxFixtureHead::marker) are
    the selection that the fader rack shares; the panel picks up changes made elsewhere every 600 ms.

    Dialogs go through the dialog services and capture channel numbers, never icons, for their
    answers, since the icons may have been rebuilt by then; the panel's dialogs close with it.

    Message thread.
*/
class DevicePanel : public juce::Component, public BeamWindowOwner, private juce::Timer, private juce::Button::Listener
{
public:
    static constexpr int timerMs = 100;
    static constexpr int saveTicks = 51;
    static constexpr int resyncTicks = 6;
    static constexpr int frameMargin = 25;
    static constexpr int handleSide = 14;

    /** The buttons, in the order the table of commands lists them. */
    enum ButtonId
    {
        eyeButton,
        monitorButton,
        editButton,
        newButton,
        keyboardButton,
        smallerButton,
        biggerButton,
        textButton,
        beamsButton,
        bucketButton,
        layoutButton,
        cropButton,
        binButton,
        numButtons
    };

    /** The fader rack and overview strip are refreshed after mouse edits; either may be null. */
    DevicePanel (FaderRack* rack, FaderScroller* strip);
    ~DevicePanel() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The 100 ms work: the 5.1 s save, the 600 ms selection resync and pending icon rebuilds.
        Public for tests. */
    void timerCallback() override;

    //==============================================================================
    /** Deletes the icons and makes one per head of every fixture of the first universe. */
    void rebuildIcons();

    /** Empties the selection and deletes every icon. */
    void clearIcons();

    /** Draws every icon into the cached icon layer and marks the panel picture for a redraw. */
    void renderIconImage();

    /** The selection's extent (minX, maxX, minY, maxY) from its icons' rectangles. */
    void updateSelectionBounds();

    /** Shows the toolbar above the selection in edit mode with a selection, else hides it. */
    void placeToolbar();

    /** Clears every icon's selection and the channel selection of the first universe. */
    void deselectAll();

    /** FxDisplay over the whole panel. */
    void fitDisplay();

    /** Lays out the selected icons (0 row, 1 column, 2 grid with its dialog, 3 circle). */
    void arrangeSelection (int kind);

    /** Puts every icon into a square grid over the plan. */
    void arrangeAllIcons();

    /** Opens the "Beam properties" window over the panel, or closes it. */
    void toggleBeamWindow() override;

    /** Loads the first selected head's beam into the open window. */
    void syncBeamWindow();

    /** Copies the window's changed beam values into the selected icons and their heads. */
    void applyBeamWindowChanges() override;

    /** Saves DmxConfig.xml now when something changed. */
    void saveIfDirty();

    //==============================================================================
    // State, for the editor and tests.
    const std::vector<std::unique_ptr<DeviceIcon>>& getIcons() const noexcept { return icons; }
    const std::vector<DeviceIcon*>& getSelection() const noexcept { return selection; }
    std::vector<DeviceIcon*>& getSelectionList() noexcept { return selection; }
    DeviceIcon* findIcon (int firstChannel, int headIndex = 0) const noexcept;

    bool isEditMode() const noexcept { return editMode; }
    bool isVideoView() const noexcept { return videoView; }
    bool isConfigDirty() const noexcept { return configDirty; }
    void markConfigDirty() noexcept { configDirty = true; }
    int getAnchorIcon() const noexcept { return anchorIcon; }
    bool isBandActive() const noexcept { return rubberBand; }

    /** minX, maxX, minY, maxY of the selection. */
    const std::array<float, 4>& getSelectionBounds() const noexcept { return selectionBounds; }
    juce::Rectangle<int> getRotateHandle() const noexcept;
    juce::Rectangle<int> getScaleHandle() const noexcept;

    juce::ImageButton& getButton (ButtonId id) const noexcept { return *buttons[(size_t) id]; }
    FloatingToolbar& getToolbar() const noexcept { return *toolbar; }
    FxDisplay& getDisplay() const noexcept { return *display; }
    BeamWindow* getBeamWindow() const noexcept { return beamWindow.get(); }
    const juce::Image& getIconsImage() const noexcept { return iconsImage; }
    platform::DialogOwner& getDialogOwner() noexcept { return dialogs; }

    /** Icon extents as fractions of the panel: h = scale × size, w = h × height ÷ width. */
    float iconHeight (const DeviceIcon& icon) const noexcept;
    float iconWidth (const DeviceIcon& icon) const noexcept;

    /** Height ÷ width of the panel (1 for an empty panel). */
    float aspect() const noexcept;

    /** The universe the plan shows (the first universe), or null. */
    static DmxUniverse* universe() noexcept;

private:
    void buttonClicked (juce::Button* button) override;
    void makeButtons();
    void redrawPanelImage();
    void redrawLitImage (juce::Colour ground);
    void refreshFaders();
    bool beamWindowShowing() const;

    // Fixture commands
    void newFixture();
    void newFixtureChosen (const juce::String& path);
    void patchFixtures (const juce::String& path, const juce::String& name, juce::int64 universeNumber,
                        juce::int64 channelNumber, juce::int64 count, int layoutKind);
    void deleteSelected();
    void renameSelected();
    void colourMenu();
    void scaleSelected (bool bigger);
    void stepLabels();
    void toggleProjector (bool on);
    void layoutMenu();
    void alignMenu();
    std::vector<int> selectedChannels() const;

    // Arranging
    /** The selection as (first channel, head number) pairs, which outlive a rebuild of the icons. */
    std::vector<std::pair<int, int>> selectionKeys() const;
    std::vector<DeviceIcon*> iconsFor (const std::vector<std::pair<int, int>>& keys) const;
    void afterArranging();

    // Mouse helpers
    juce::Point<float> normalised (const juce::MouseEvent& event) const noexcept;
    int hitIcon (juce::Point<float> p) const noexcept;
    void writeHead (DeviceIcon& icon);
    bool readLayerBounds (float& x, float& y, float& w, float& h) const;
    void writeLayerBounds (float x, float y, float w, float h);
    void pickLayer (juce::Point<float> p);

    FaderRack* faderRack = nullptr;
    FaderScroller* faderStrip = nullptr;

    std::vector<DeviceIcon*> selection;
    std::vector<std::unique_ptr<DeviceIcon>> icons;
    int grabbedIcon = -1;

    bool rubberBand = false;
    std::array<float, 4> layerStartBounds{}; // the band's x, y, w, h while a band is drawn
    juce::Point<float> dragStart;
    juce::Point<float> selectionCentre;
    float startAngle = 0.0f;
    std::array<float, 4> selectionBounds{1.0f, 0.0f, 1.0f, 0.0f};
    std::array<float, 3> rotateHandle{}, scaleHandle{};
    bool overRotateHandle = false, overScaleHandle = false;
    enum class Press
    {
        none,
        layer,
        rotate,
        scale,
        icon,
        band
    };
    Press press = Press::none;
    bool editMode = false;
    bool videoView = false;
    int anchorIcon = -1;

    juce::Image panelImage;
    bool panelImageStale = true;
    double lastPanelRedrawMs = 0.0;
    juce::Image iconsImage;

    // The panel's picture under the selection frame (the ground, the icons and their lights), kept
    // while none of them changes; the lights as it shows them, and what it was drawn with. With a
    // frame, panelImage is framedImage (a copy with the frame on it), without it litImage itself.
    juce::Image litImage, framedImage;
    bool litImageValid = false;
    juce::Colour litGround;
    bool litWithBeams = false;
    std::vector<DeviceLight> shownLights, currentLights;
    BeamRaster lightRaster{2};

    std::unique_ptr<BeamWindow> beamWindow;
    bool configDirty = false;
    int saveCounter = 0, resyncCounter = 0;
    int dashLength = 4;

    std::array<juce::ImageButton*, numButtons> buttons{};
    std::unique_ptr<FloatingToolbar> toolbar;
    std::unique_ptr<FxDisplay> display;
    std::array<bool, 5> layerHandleHit{};

    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (DevicePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};
