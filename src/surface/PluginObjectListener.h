#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginObjectView;

/**
    What a control-surface view reports to the object that drives it: its controller, or the
    message box for the box's buttons. Every call comes from the view's mouse, keyboard or label
    callbacks, on the message thread.
*/
class PluginObjectListener
{
public:
    virtual ~PluginObjectListener() = default;

    /** The user pressed the view. */
    virtual void gestureStarted (PluginObjectView* view) { juce::ignoreUnused (view); }

    /**
        A value changed: the source is the view whose value changed, a label of the controller whose
        text the user edited, or a button of a message box.
    */
    virtual void valueChanged (juce::Component* source) = 0;

    /** The press on the view ended. */
    virtual void gestureEnded (PluginObjectView* view) { juce::ignoreUnused (view); }

    /** A DMX channel view asks for a selection command or a move of the selected group (0..5). */
    virtual void channelCommand (PluginObjectView* view, int command) { juce::ignoreUnused (view, command); }

    /**
        The container asks the listener to place the view with its top-left corner at (x, y) in
        container coordinates; the listener moves the view and its labels and records the position.
    */
    virtual void viewMoved (PluginObjectView* view, int x, int y) = 0;

    /** The view's control type was set. */
    virtual void tagChanged (int tag) { juce::ignoreUnused (tag); }

    /** A label view was pressed. */
    virtual void labelPressed (PluginObjectView* view, const juce::MouseEvent& event)
    {
        juce::ignoreUnused (view, event);
    }
};
