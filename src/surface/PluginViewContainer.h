#pragma once

#include "engine/core/Observer.h"
#include "surface/PluginObjectView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CompoundModule;
class DmxUniverse;
class GlobalDmx;
class PluginUserMessage;
class XYControl;

/**
    The panel that holds the views of a control surface; every control panel of the editor is one,
    or derives from one.

    - It owns the views added to it (addView) and lays none of them out: each controller places
      its view (PluginObjectListener::viewMoved).
    - It renders a background once into an image from the design text's PPDESIGN element (the
      preset panel) or DESIGN element (the others), at construction and again in attachToEngine();
      without one it draws the first frame of its background image, if any.
    - In design mode (setActive (false)) views are selected and moved with the mouse, the arrow
      keys and drag and drop; a press near the top-left corner resets the channel selection.
    - It may show the USB status LED of the DMX interface, updated every 250 ms: blinking while the
      interface is online, dark while it is offline or paused.
    - It owns the message box its views use, shown over the editor's main view (over the container
      itself while no editor is open).
    - It holds the links from the fader rack's surface to the DMX universe, the global fade module
      and the X-Y controls, and resets or fills them from the channel selection.

    The Button::Listener, Observer and AsyncUpdater callbacks are for derived panels; the
    container's own do nothing.

    Message thread only. The LED timer reads the DMX handler's reconnect flag under the channel-table
    lock.
*/
class PluginViewContainer : public juce::DragAndDropContainer,
                            public juce::DragAndDropTarget,
                            public juce::Button::Listener,
                            public PluginObjectView,
                            public Observer,
                            public juce::Timer,
                            public juce::AsyncUpdater,
                            public juce::KeyListener
{
public:
    /** The LED's images and size. */
    static constexpr const char* ledOnImageName = "UsbLedOn.png";
    static constexpr const char* ledOffImageName = "UsbLedOff.png";
    static constexpr int ledWidth = 21;
    static constexpr int ledHeight = 23;

    /** The timer's period, which is the LED's blink period. */
    static constexpr int ledIntervalMs = 250;

    /** A press left of this x and above this y resets the selection. */
    static constexpr int resetCornerWidth = 150;
    static constexpr int resetCornerHeight = 70;

    /**
        A container with the background image of the path (empty for none; a ".bmp" path is
        refused with a message), the preset panel's design or the others', the USB LED or not, and
        the size to take when the image gives none.
    */
    PluginViewContainer (const juce::String& backgroundImagePath, bool usePresetDesign, bool showUsbLed,
                         int defaultWidth, int defaultHeight);

    /** Deletes the views, the LED and the message box. */
    ~PluginViewContainer() override;

    //==============================================================================
    /**
        Binds the container to the engine's root: takes the root's editor background size, renders
        the design again at that size, and keeps the last DMX universe, global fade module and X-Y
        control among the root's modules.
    */
    void attachToEngine (CompoundModule& engineRoot);

    /** Makes the view visible, adds it on top of the other children and takes ownership of it. */
    void addView (std::unique_ptr<PluginObjectView> view);

    /**
        Removes the view from the children and from the list and hands it back to the caller. Null
        when the view is not in the list.
    */
    std::unique_ptr<PluginObjectView> removeView (PluginObjectView* view);

    /** The views in the order they were added. */
    std::vector<PluginObjectView*> getViews() const;

    /** Stores the flag and passes it to every view in order; false enters design mode. */
    void setActive (bool shouldBeActive) override;

    /** Renders the container's design element into the background (none when the design text has
        no such element). */
    void parseDesign();

    /**
        Releases the X-Y control's parameters and, with a global fade module, clears the selection
        of every DMX channel view's channel (change code 20) and releases the twelve per-channel
        settings of the global fade module.
    */
    void resetSelection();

    /**
        Shows the selection's settings on the global fade module (the last selected channel's, or
        none) with "ModPhase" ranging over the number of selected channels, and binds the pan/tilt
        X-Y control to the selected pan and tilt channels.
    */
    void syncGlobalsFromSelection();

    //==============================================================================
    /** The X-Y module that follows the selected pan and tilt channels (set by the editor; may be null). */
    void setPanTiltControl (XYControl* control) noexcept { panTiltControl = control; }
    XYControl* getPanTiltControl() const noexcept { return panTiltControl; }

    CompoundModule* getRoot() const noexcept { return root; }
    DmxUniverse* getUniverse() const noexcept { return universe; }
    GlobalDmx* getGlobalFade() const noexcept { return globalFade; }
    XYControl* getXYControl() const noexcept { return xyControl; }

    /** The message box the container's views use. */
    PluginUserMessage& getMessageBox() const noexcept { return *messageBox; }

    /** The rendered design; null when there is none. */
    const juce::Image& getBackground() const noexcept { return background; }

    bool usesPresetDesign() const noexcept { return usePresetDesign; }

    /** The view last pressed in design mode (null before the first, and after it was removed). */
    PluginObjectView* getDraggedView() const noexcept { return draggedView; }

    /** The LED; null when the container has none. */
    juce::ImageComponent* getLed() const noexcept { return led.get(); }
    bool isLedLit() const noexcept { return ledLit; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    /** Reads the DMX interface's state and updates the LED. */
    void timerCallback() override;

    void buttonClicked (juce::Button*) override {}
    void update (Observable*, int) override {}
    void handleAsyncUpdate() override {}

private:
    void updateLed (bool offline);
    std::vector<std::unique_ptr<PluginObjectView>>::iterator findView (const juce::Component* view);

    std::vector<std::unique_ptr<PluginObjectView>> views;
    const bool usePresetDesign;
    CompoundModule* root = nullptr;
    PluginObjectView* draggedView = nullptr;
    juce::Image background;
    XYControl* panTiltControl = nullptr;
    std::unique_ptr<PluginUserMessage> messageBox;
    DmxUniverse* universe = nullptr;
    GlobalDmx* globalFade = nullptr;
    XYControl* xyControl = nullptr;
    std::unique_ptr<juce::ImageComponent> led;
    std::unique_ptr<PluginImage> ledOnImage, ledOffImage;
    bool ledLit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginViewContainer)
};
