/*
 * Lets the user drag a point over a pad and writes its position into two module parameters. The
 * view keeps the point and the state of the current press, and reports press, move and release to
 * its listener. The controller is that listener and reads the point back from the view in
 * valueChanged(). It reads the parameters just once, for the starting point.
 */
#include "surface/XYController.h"

#include "engine/core/ChangeCodes.h"
#include "engine/params/ADspParam.h"
#include "modules/controls/XYControl.h"
#include "surface/PluginViewContainer.h"

#include <cmath>

namespace
{
/** The pad's coordinate for a parameter value: clamped to 0..1, the centre when it is no number. */
float startCoordinate (const ADspParam* param) noexcept
{
    if (param == nullptr)
        return 0.5f;

    const auto v = param->getValue();
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.5f;
}
} // namespace

//==============================================================================
XYView::XYView (PluginObjectListener* listenerToUse) : PluginObjectView (listenerToUse)
{
    setBounds (defaultX, defaultY, defaultSize, defaultSize);
}

XYView::~XYView() = default;

void XYView::setPoint (float newX, float newY)
{
    if (std::isfinite (newX))
        pointX = juce::jlimit (0.0f, 1.0f, newX);

    if (std::isfinite (newY))
        pointY = juce::jlimit (0.0f, 1.0f, newY);
}

void XYView::mouseDown (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    pressed = true;
    pressPosition = e.getPosition();
    // The point at the press stays the base for the whole drag, so rounding does not add up from
    // move to move.
    pressX = pointX;
    pressY = pointY;

    if (listener != nullptr)
        listener->gestureStarted (this);
}

void XYView::mouseDrag (const juce::MouseEvent& event)
{
    if (!pressed)
        return;

    const auto e = event.getEventRelativeTo (this);
    // With a width of 92, a press at x = 20 and the point at 0.5, a drag to x = 43 adds 23 / 92 =
    // 0.25 and gives 0.75; with Shift it adds 0.0625.
    const auto k = e.mods.isShiftDown() ? 4.0f : 1.0f;

    // A side without length does not move.
    if (getWidth() > 0)
        pointX = juce::jlimit (0.0f, 1.0f, pressX + (float) (e.x - pressPosition.x) / (k * (float) getWidth()));

    if (getHeight() > 0)
        pointY = juce::jlimit (0.0f, 1.0f, pressY + (float) (e.y - pressPosition.y) / (k * (float) getHeight()));

    repaint();

    if (listener != nullptr)
        listener->valueChanged (this);
}

void XYView::mouseUp (const juce::MouseEvent&)
{
    // Keeps each gestureEnded() paired with a press that mouseDown() has seen.
    if (!pressed)
        return;

    pressed = false;

    if (listener != nullptr)
        listener->gestureEnded (this);
}

void XYView::paint (juce::Graphics& g)
{
    const auto px = (int) ((float) getWidth() * pointX);
    const auto py = (int) ((float) getHeight() * pointY);

    g.setColour (juce::Colour (markerColour));
    g.fillEllipse ((float) (px - 4), (float) (py - 4), 8.0f, 8.0f);
    g.drawLine ((float) px, (float) (py - 8), (float) px, (float) (py + 8), 1.0f);
    g.drawLine ((float) (px - 8), (float) py, (float) (px + 8), (float) py, 1.0f);
}

//==============================================================================
XYController::XYController (PluginViewContainer& container, XYControl& moduleToUse, CompoundModule* rootToUse)
    : PluginController (nullptr, nullptr), module (&moduleToUse), root (rootToUse),
      xParam (moduleToUse.findParam ("X Value")), yParam (moduleToUse.findParam ("Y Value"))
{
    auto newView = std::make_unique<XYView> (this);
    newView->setPoint (startCoordinate (xParam), startCoordinate (yParam));
    // The raw pointer has to be taken before the move hands the view to the container.
    view = newView.get();
    container.addView (std::move (newView));
}

XYController::~XYController() = default;

// Afterwards valueChanged() skips both writes because the parameters are null, while the view
// still moves its point under the mouse.
void XYController::dropModule() noexcept
{
    module = nullptr;
    xParam = yParam = nullptr;
}

void XYController::valueChanged (juce::Component* source)
{
    if (source != view)
        return;

    if (xParam != nullptr && std::isfinite (view->getPointX()))
        xParam->setValue (view->getPointX(), ChangeCode::valueChanged);

    if (yParam != nullptr && std::isfinite (view->getPointY()))
        yParam->setValue (view->getPointY(), ChangeCode::valueChanged);
}

void XYController::viewMoved (PluginObjectView* source, int x, int y)
{
    if (source == view)
        view->setTopLeftPosition (x, y);
}
