#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The drawable object of a control surface: a component with a control type (its tag), a
    normalised value and an active flag.

    The tag's values are defined by the views that read it (PluginKnobView); the controllers store
    it in the parameter's tweak record. The active flag is false while the surface is in design mode.
    None of the setters notifies anybody or repaints.

    Message thread only.
*/
class PluginObject : public juce::Component
{
public:
    PluginObject() = default;
    ~PluginObject() override = default;

    /** Stores the normalised value (0..1; other values are kept as they are). */
    virtual void setValue (float newValue) { value = newValue; }

    /** Stores the active flag. */
    virtual void setActive (bool shouldBeActive) { active = shouldBeActive; }

    /** Stores the control type. */
    virtual void setTag (int newTag) { tag = newTag; }

    float getValue() const noexcept { return value; }
    bool isActive() const noexcept { return active; }
    int getTag() const noexcept { return tag; }

protected:
    int tag = 0;
    float value = 0.0f;
    bool active = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginObject)
};
