#pragma once

#include "surface/PluginController.h"
#include "surface/PluginObjectListener.h"
#include "surface/PluginObjectView.h"

class CompoundModule;
class PluginViewContainer;
class XYControl;

/**
    The X-Y pad: one point dragged over a square, x from 0 at the left edge to 1 at the right, y
    from 0 at the top to 1 at the bottom. The drag is relative: a press alone does not move the
    point, a drag across the whole pad moves it over the whole range (a quarter of it with Shift),
    and the point stays within 0..1. A pad without width or height does not move along that axis.

    It draws only its marker (a yellow dot with a cross), over the container's background.
    Message thread only.
*/
class XYView : public PluginObjectView
{
public:
    /** The pad's default place and size in its container. */
    static constexpr int defaultX = 0, defaultY = 100, defaultSize = 92;

    /** The marker's colour. */
    static constexpr juce::uint32 markerColour = 0xFFFFFF00;

    explicit XYView (PluginObjectListener* listener);
    ~XYView() override;

    /** Places the point (each coordinate clamped to 0..1; a non-finite one is left as it is) without telling anybody.
     */
    void setPoint (float newX, float newY);

    float getPointX() const noexcept { return pointX; }
    float getPointY() const noexcept { return pointY; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    float pointX = 0.5f, pointY = 0.5f;
    float pressX = 0.5f, pressY = 0.5f;
    juce::Point<int> pressPosition;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYView)
};

/**
    Connects the X-Y pad to an X-Y control module: a drag on the pad sets the module's "X Value"
    and "Y Value" (ChangeCode::valueChanged). The pad starts at the parameters' current values
    (clamped to 0..1), so that the first drag continues from where the targets are; later changes
    of the parameters do not move it.

    It builds its view at (0, 100), 92 × 92, and adds it to the container, which owns it.
    Message thread only.
*/
class XYController : public PluginController, public PluginObjectListener
{
public:
    XYController (PluginViewContainer& container, XYControl& module, CompoundModule* root);
    ~XYController() override;

    void refresh() override {}
    void poll() override {}
    void setBounds (juce::Rectangle<int>) override {}

    void valueChanged (juce::Component* source) override;
    void viewMoved (PluginObjectView* view, int x, int y) override;

    /**
        Lets go of the module and its parameters without touching them (the engine destroyed them
        or is about to): drags then send nothing.
    */
    void dropModule() noexcept;

    XYView* getView() const noexcept { return view; }
    /** The module; null after dropModule(). */
    XYControl* getModule() const noexcept { return module; }
    CompoundModule* getRoot() const noexcept { return root; }

private:
    XYControl* module = nullptr;
    CompoundModule* root = nullptr;
    ADspParam* xParam = nullptr;
    ADspParam* yParam = nullptr;
    XYView* view = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYController)
};
