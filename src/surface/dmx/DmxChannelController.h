#pragma once

#include "engine/core/Observer.h"
#include "surface/PluginController.h"
#include "surface/PluginEnumController.h"
#include "surface/PluginObjectListener.h"

#include <atomic>
#include <memory>

class CompoundModule;
class DmxChannelParam;
class DmxFixtureMapping;
class PluginLabelView;
class PluginViewContainer;
class XYControl;

/** The colour of a fixture colour index (0..5), darkened twice; transparent for any other index. */
juce::Colour fixtureIconColour (int colourIndex);

//==============================================================================
/**
    The fader of one DMX channel in the fader rack: a vertical bar that ignores the mouse while
    the channel's modifier overrides it, and turns presses into the rack's channel selection.

    | channel state | plain press          | Ctrl            | Shift (with or without Ctrl) |
    |---------------|----------------------|-----------------|------------------------------|
    | selected      | 1 (select this)      | 2 (deselect it) | 4 (range)                    |
    | not selected  | 3 (deselect all), 1  | 1 (add this)    | 4 (range)                    |

    Only a plain press drags, and dragging sends command 5 (move every selected channel) after
    each move. A double click sends command 0 (select by function). A release always closes a
    press's gesture, even when the override was switched on during the press.

    Message thread only.
*/
class DmxChannelView : public PluginEnumView, public juce::SettableTooltipClient
{
public:
    DmxChannelView (PluginObjectListener* listener, DmxChannelParam* param, const juce::String& imagePath, int x,
                    int y, float initialValue, int width, int height);
    ~DmxChannelView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void dropParam() noexcept override;

    DmxChannelParam* getChannelParam() const noexcept { return channelParam; }
    bool isDragEnabled() const noexcept { return dragEnabled; }

    /** Whether the channel's modifier fixes its value (the fader then takes no input). */
    bool isOverridden() const noexcept;

private:
    DmxChannelParam* channelParam = nullptr;
    bool dragEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxChannelView)
};

//==============================================================================
/**
    Binds one DmxChannelParam to four views of the rack's container: the fader, the caption above
    it (the fixture's name on a coloured box spanning the fixture's channels, or the bare channel
    number), the function label and the editable value label under it. The controller owns the
    views and removes them from the container when it goes.

    It observes its parameter: update() (any thread) only raises atomic flags, which refresh() and
    poll() take on the message thread. Selection commands act on every channel of every universe
    through the first universe's channel parameters.

    With a sync request flag (setGlobalsSyncRequest()), a selection change seen in poll() raises
    that flag instead of bringing the global controls in line at once, so that a rack whose every
    fader changed selection syncs once per tick; the owner of the flag does the sync.
*/
class DmxChannelController : public PluginController, public PluginObjectListener, public Observer
{
public:
    /** Caption and label offsets relative to the fader. */
    static constexpr int captionYOffset = -34;
    static constexpr int captionHeight = 24;
    static constexpr int labelHeight = 17;
    static constexpr int faderTopPadding = 10;
    static constexpr int defaultFaderHeight = 600;

    /** A fader of the parameter at x in the container; xyModule may be null. */
    DmxChannelController (PluginViewContainer& container, DmxChannelParam& param, int x, XYControl* xyModule,
                          int faderWidth);
    ~DmxChannelController() override;

    //==============================================================================
    void setVisible (bool shouldBeVisible) override;
    void refresh() override;
    void poll() override;
    void setBounds (juce::Rectangle<int> box) override;

    //==============================================================================
    void gestureStarted (PluginObjectView* view) override;
    void valueChanged (juce::Component* source) override;
    void gestureEnded (PluginObjectView* view) override;
    void channelCommand (PluginObjectView* view, int command) override;
    void viewMoved (PluginObjectView* view, int x, int y) override;
    void labelPressed (PluginObjectView* view, const juce::MouseEvent& event) override;

    /** Flags the fader for the next refresh and poll when the source is the parameter. Any thread. */
    void update (Observable* source, int code) override;

    //==============================================================================
    /** Sizes and colours the caption over the fixture's consecutive channels. */
    void layoutFixtureLabel();

    /** While set, following channels whose override is on add no width to the caption. */
    void setHideOverridden (bool shouldHide) noexcept { hideOverridden = shouldHide; }
    bool getHideOverridden() const noexcept { return hideOverridden; }

    /** The flag poll() raises for a selection change instead of syncing itself (null: sync itself). */
    void setGlobalsSyncRequest (std::atomic<bool>* request) noexcept { syncRequest = request; }

    DmxChannelParam& getChannelParam() const noexcept { return channelParam; }
    DmxChannelView& getFader() const noexcept { return *fader; }
    PluginLabelView& getCaption() const noexcept { return *caption; }
    PluginLabelView& getFunctionLabel() const noexcept { return *functionLabel; }
    PluginLabelView& getValueLabel() const noexcept { return *valueLabel; }

    /** The text of the value label: "[ n ]" for an overridden channel, else the value's text. */
    static juce::String valueText (DmxChannelParam& param);

    /** The colour of the caption's box for a fixture colour index, darkened twice as the box draws it. */
    static juce::Colour captionColour (int colourIndex);

    /** The channel of the fader that ran the last selection command; -1 after deselect-all. */
    static int lastClickedChannel;

    /** The channel of the last caption press; -1 before the first. */
    static int lastLabelChannel;

private:
    DmxChannelParam* channelAt (int channelNumber) const noexcept;
    DmxFixtureMapping* fixtureHolding (int channelNumber) const noexcept;
    bool fixtureSelected (int channelNumber) const noexcept;
    int totalChannels() const noexcept;
    void setChannelSelected (DmxChannelParam& param, bool shouldBeSelected);
    void releaseXY();
    void syncGlobals();

    PluginViewContainer& container;
    DmxChannelParam& channelParam;
    CompoundModule* root = nullptr;
    XYControl* xyModule = nullptr;

    // Held by the container while the controller exists; the controller takes them back and
    // deletes them when it goes.
    DmxChannelView* fader = nullptr;
    PluginLabelView *caption = nullptr, *functionLabel = nullptr, *valueLabel = nullptr;

    int captionXOffset = 0;
    int labelXOffset = 0;
    int valueLabelYOffset = 0;

    std::atomic<bool> valueDirty{true}, textDirty{true}, selectionDirty{false};
    std::atomic<bool>* syncRequest = nullptr;
    bool hideOverridden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxChannelController)
};
