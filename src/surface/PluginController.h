#pragma once

#include <juce_graphics/juce_graphics.h>

class ADspParam;
class ADspParamListener;

/**
    The base of the controllers that bind a control-surface view to one engine parameter. A
    concrete controller also derives from PluginObjectListener (its views report to it) and, to
    learn of changes made elsewhere, from Observer.

    The editor's panels own the controllers; the editor's 100 ms timer calls refresh() on every
    visible one and poll() on every fifth tick. Message thread, except where a concrete controller
    says otherwise.
*/
class PluginController
{
public:
    /** A controller of the parameter (not owned) reporting gestures to the hook (not owned; may be null). */
    PluginController (ADspParam* param, ADspParamListener* hook);
    virtual ~PluginController();

    /** Stores the flag; concrete controllers also show or hide their views. */
    virtual void setVisible (bool shouldBeVisible);

    /** Brings the views up to date with the parameter. */
    virtual void refresh() = 0;

    /** Slower periodic work. */
    virtual void poll() = 0;

    /** Lays the controller's views out in the given box. */
    virtual void setBounds (juce::Rectangle<int> box) = 0;

    bool isVisible() const noexcept { return visible; }
    ADspParam* getParam() const noexcept { return param; }
    ADspParamListener* getHook() const noexcept { return hook; }
    void setHook (ADspParamListener* newHook) noexcept { hook = newHook; }

protected:
    ADspParam* param = nullptr;
    ADspParamListener* hook = nullptr;
    bool visible = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginController)
};
