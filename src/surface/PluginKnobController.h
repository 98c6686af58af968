#pragma once

#include "surface/PluginController.h"
#include "surface/PluginObjectListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <memory>

class ADspParam;
class CompoundModule;
class PluginKnobView;
class PluginLabelView;
class PluginViewContainer;

/**
    Told by the controllers, on the message thread, that a held control (one the user is pressing
    or dragging, or one marked held elsewhere) changed its parameter. The remote display shows
    such changes.
*/
class HeldControlListener
{
public:
    virtual ~HeldControlListener() = default;

    /** The held parameter now has the value whose text (ADspParam::getText (false)) is given. */
    virtual void heldControlChanged (ADspParam& param, const juce::String& valueText) = 0;
};

/**
    Binds one engine parameter to a knob-type control of a control-surface container: it builds the
    control's PluginKnobView and its name and value labels in the look the design text's GUIPREFS
    and CONTROLPREFS give, turns the user's gestures into parameter changes (ChangeCode::valueChanged)
    and gesture calls on the hook, and brings the views up to date when the parameter changes
    elsewhere.

    The controller does not observe the parameter: refresh() compares the parameter's normalised
    value, its active and selected flags and its name with what it last showed, and rewrites only
    what differs. A refresh that finds nothing changed allocates nothing and repaints nothing.
    While the user holds the control's own view, refresh() leaves the view alone; the first refresh
    after the release shows the parameter as it then is.

    Two root parameters exclude each other: setting "Blackout" or "Full On" to its maximum from its
    control sets the other to its minimum.

    The container owns the views; the controller keeps plain pointers to them and to the parameter.
    The engine destroys parameters only when it deletes its modules (loading an algorithm, which
    ends with the root's ChangeCode::algorithmLoaded, or closing), on the message thread. The owner
    panel then calls dropParam() on its controllers (or destroys them) before the next refresh or
    paint; a dropped controller and its views never touch the old parameter again.
    Message thread only.
*/
class PluginKnobController : public PluginController, public PluginObjectListener
{
public:
    /** The names of the two root parameters that exclude each other. */
    static constexpr const char* exclusiveFirstName = "Blackout";
    static constexpr const char* exclusiveSecondName = "Full On";

    /** Builds the view and labels of the parameter and adds them to the container. */
    PluginKnobController (PluginViewContainer& container, ADspParam& param, ADspParamListener* hook);
    ~PluginKnobController() override;

    /** Replaces the name label's text with a caption that later refreshes keep. */
    void setLabelText (const juce::String& text);

    /** Shows or hides the view and both labels. */
    void setVisible (bool shouldBeVisible) override;

    /** Rewrites what changed since the last refresh (nothing while hidden). */
    void refresh() override;

    void poll() override {}

    /** Lays out a boxed control (draw styles 4 and 5) in the box; nothing for other styles. */
    void setBounds (juce::Rectangle<int> box) override;

    /**
        Lets go of the parameter, without touching it, in the controller and its view: refresh and
        gestures then do nothing. For a parameter the engine destroyed or is about to destroy.
    */
    void dropParam() noexcept;

    /** The listener told of held-control changes (not owned; may be null). */
    void setHeldControlListener (HeldControlListener* listener) noexcept { heldListener = listener; }

    //==============================================================================
    void gestureStarted (PluginObjectView* view) override;
    void valueChanged (juce::Component* source) override;
    void gestureEnded (PluginObjectView* view) override;
    void viewMoved (PluginObjectView* view, int x, int y) override;
    void tagChanged (int tag) override;

    //==============================================================================
    PluginKnobView* getView() const noexcept { return view; }
    PluginLabelView* getNameLabel() const noexcept { return nameLabel; }
    PluginLabelView* getValueLabel() const noexcept { return valueLabel; }
    int getDrawStyle() const noexcept { return drawStyle; }
    bool isGestureOpen() const noexcept { return gestureOpen; }
    juce::Point<int> getNameOffset() const noexcept { return {nameOffsetX, nameOffsetY}; }
    juce::Point<int> getValueOffset() const noexcept { return {valOffsetX, valOffsetY}; }

    /** The parameter's value mapped to 0..1 over its range (0 for an empty range). */
    static float normalisedValueOf (const ADspParam& param) noexcept;

protected:
    /** What the choice controller does differently. */
    enum class Kind
    {
        knob,
        choice
    };

    PluginKnobController (PluginViewContainer& container, ADspParam& param, ADspParamListener* hook, Kind kind);

    /** Tells the held-control listener when the parameter is held. */
    void reportIfHeld();

    /** After a change from the control's own view or label. */
    virtual void afterValueChanged();

    PluginViewContainer& container;
    CompoundModule* root = nullptr;
    PluginKnobView* view = nullptr;
    PluginLabelView* nameLabel = nullptr;
    PluginLabelView* valueLabel = nullptr;
    const Kind kind;
    bool gestureOpen = false;
    bool customCaption = false;
    int nameOffsetX = 0, nameOffsetY = 0, valOffsetX = 0, valOffsetY = 0;
    int drawStyle = 0;
    ADspParam* exclusiveFirst = nullptr;
    ADspParam* exclusiveSecond = nullptr;
    HeldControlListener* heldListener = nullptr;

    // What the views show.
    float shownValue = std::numeric_limits<float>::quiet_NaN();
    bool shownActive = true;
    bool shownSelected = false;
    juce::String shownName;

private:
    void build();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginKnobController)
};

/**
    Finds the named parameter on the container's engine root (the first match in the order of the
    root's modules) and makes a knob controller for it in the container, with the given gesture
    listener. Null when the container is not bound to an engine or no parameter has the name.
*/
std::unique_ptr<PluginKnobController> createKnobController (PluginViewContainer& container,
                                                            const juce::String& paramName,
                                                            ADspParamListener* hook);
