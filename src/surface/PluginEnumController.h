#pragma once

#include "surface/PluginKnobController.h"
#include "surface/PluginKnobView.h"

class EnumParam;

/**
    The knob controller specialised for a choice parameter (EnumParam): its view is a
    PluginEnumView, its labels keep their own 14-point font unless GUIPREFS or CONTROLPREFS gives a
    font height, its knob margin is always 6, and its value label has no background.

    It refreshes also while the user holds its view (a choice view shows the entry the parameter
    quantised to). Choice controls of control type 5 whose parameters belong to one module and
    whose views sit in one container act as radio buttons: the one pressed goes to its maximum,
    the others to their minimum.

    Message thread only.
*/
class PluginEnumController : public PluginKnobController
{
public:
    PluginEnumController (PluginViewContainer& container, EnumParam& param, ADspParamListener* hook = nullptr);
    ~PluginEnumController() override;

    /** The choice parameter; null after dropParam(). */
    EnumParam* getEnumParam() const noexcept;

protected:
    void afterValueChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEnumController)
};

/**
    A PluginKnobView for a choice parameter. Its frame count is the number of entries.

    - Control type 5: a press sets the parameter to its maximum (the controller applies the radio
      rule); the view's value follows on the next refresh.
    - Control types 9 and 10: a press picks the value from the horizontal or vertical position over
      the view's width or height (the frame's size when the view has frames), clamped to 0..1; a
      view without size picks nothing.
    - Tag 4: a press steps to the next entry, wrapping to the first.
    - Any other drag-type tag: a click without movement steps one entry forward on the release
      (backward with Shift), wrapping; not on a DMX channel, and not on a choice box (style 6).
    - A right-button press starts no gesture and changes nothing; its release does nothing.

    Message thread only.
*/
class PluginEnumView : public PluginKnobView
{
public:
    PluginEnumView (PluginViewContainer* container, PluginObjectListener* listener, EnumParam* param,
                    const juce::String& imagePath, int x, int y, float initialValue, int numEntries, int drawStyle,
                    int width, int height, juce::Colour colour);
    ~PluginEnumView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void dropParam() noexcept override;

    EnumParam* getEnumParam() const noexcept { return enumParam; }
    int getControlType() const noexcept { return controlType; }

    /** The value of a pick at pos along a length: pos / length clamped to 0..1; -1 without a length. */
    static float pickValue (float pos, float length) noexcept;

private:
    EnumParam* enumParam = nullptr;
    bool isDmxChannel = false;
    int controlType = 0;
    bool pressHandled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEnumView)
};
