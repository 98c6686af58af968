/*
 * Turns mouse presses and releases on a choice control into entries of its parameter. A press
 * either sets a value at once, depending on control type or tag, or falls through to the knob
 * view's handling, after which the release may step by one entry. The view passes its value on
 * through reportValueChanged(); the controller writes the parameter and then applies the radio
 * rule in afterValueChanged(). These reports run listener code, so the view checks that it still
 * exists before it touches itself again.
 */
#include "surface/PluginEnumController.h"

#include "dmx/modules/DmxChannelParam.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "surface/PluginViewContainer.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The margin of a choice control's knob style. */
constexpr int choiceMargin = 6;

// Falls back to 0 when the parameter, its owner or a CompoundModule root is absent.
int controlTypeOf (EnumParam* param)
{
    if (param == nullptr || param->getOwner() == nullptr)
        return 0;

    auto* root = dynamic_cast<CompoundModule*> (param->getOwner()->getRoot());
    return root != nullptr ? root->getParamControlType (param) : 0;
}
} // namespace

//==============================================================================
PluginEnumController::PluginEnumController (PluginViewContainer& containerToUse, EnumParam& paramToUse,
                                            ADspParamListener* hookToUse)
    : PluginKnobController (containerToUse, paramToUse, hookToUse, Kind::choice)
{
}

PluginEnumController::~PluginEnumController() = default;

EnumParam* PluginEnumController::getEnumParam() const noexcept
{
    return static_cast<EnumParam*> (param);
}

void PluginEnumController::afterValueChanged()
{
    // Choice controls of type 5 of one module, in one container, are radio buttons.
    if (root == nullptr || param == nullptr || root->getParamControlType (param) != ControlType::noDrag)
        return;

    ADspModule* owner = nullptr;

    // Only modules listed by the root's getChildren() are searched; a parameter found in none of
    // them leaves its neighbours untouched.
    for (auto* child : root->getChildren())
    {
        const auto& params = child->getParams();

        if (std::find (params.begin(), params.end(), param) != params.end())
            owner = child;
    }

    if (owner == nullptr)
        return;

    const auto views = container.getViews();

    for (auto* sibling : owner->getParams())
    {
        if (sibling == param || root->getParamControlType (sibling) != ControlType::noDrag)
            continue;

        for (auto* candidate : views)
        {
            // A sibling is lowered only when a choice view in this container shows it, so
            // parameters of the same module without such a view keep their values.
            if (auto* choiceView = dynamic_cast<PluginEnumView*> (candidate);
                choiceView != nullptr && choiceView->getParam() == sibling)
            {
                sibling->setValue (sibling->getMin(), ChangeCode::valueChanged);
                break;
            }
        }
    }

    // Needed although the press has set the maximum already: valueChanged() has since written the
    // view's own value, which a type 5 press leaves unchanged. With buttons A, B and C and B
    // pressed, A and C go to their minimum first, then B to its maximum.
    param->setValue (param->getMax(), ChangeCode::valueChanged);
}

//==============================================================================
PluginEnumView::PluginEnumView (PluginViewContainer* containerToUse, PluginObjectListener* listenerToUse,
                                EnumParam* paramToUse, const juce::String& imagePath, int x, int y, float initialValue,
                                int numEntries, int drawStyleToUse, int width, int height, juce::Colour colour)
    : PluginKnobView (containerToUse, listenerToUse, paramToUse, imagePath, x, y, initialValue, drawStyleToUse, width,
                      height, choiceMargin, colour),
      enumParam (paramToUse), isDmxChannel (dynamic_cast<DmxChannelParam*> (paramToUse) != nullptr),
      controlType (controlTypeOf (paramToUse))
{
    frameCount = numEntries;
}

PluginEnumView::~PluginEnumView() = default;

// What was derived from the parameter goes together with the base's pointer, since later presses
// test enumParam before using it.
void PluginEnumView::dropParam() noexcept
{
    PluginKnobView::dropParam();
    enumParam = nullptr;
    isDmxChannel = false;
}

float PluginEnumView::pickValue (float pos, float length) noexcept
{
    // The negated comparison rejects zero, negative and NaN lengths alike. The result -1 lies
    // outside 0..1, so the caller can tell it from a pick.
    if (!(length > 0.0f) || !std::isfinite (length) || !std::isfinite (pos))
        return -1.0f;

    // Position 30 along a length of 120 gives 0.25; position 150 gives 1.
    return juce::jlimit (0.0f, 1.0f, pos / length);
}

void PluginEnumView::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so that a press rejected below leaves no mark of an earlier one for
    // mouseUp().
    pressHandled = false;

    if (!acceptsInput() || event.mods.isRightButtonDown())
        return;

    const auto e = event.getEventRelativeTo (this);
    const SafePointer<PluginEnumView> alive (this);

    if (controlType == ControlType::noDrag)
    {
        startGesture();

        // The gesture callback may have deleted the view or dropped its parameter, so both are
        // checked again.
        if (alive == nullptr || enumParam == nullptr)
            return;

        pressHandled = true;
        enumParam->setValue (enumParam->getMax(), ChangeCode::valueChanged);
        reportValueChanged();
        return;
    }

    if (controlType == ControlType::horizontalPick || controlType == ControlType::verticalPick)
    {
        const auto horizontal = controlType == ControlType::horizontalPick;
        const auto length = images != nullptr ? (float) (horizontal ? images->getWidth() : images->getHeight())
                                              : (float) (horizontal ? getWidth() : getHeight());
        const auto picked = pickValue ((float) (horizontal ? e.x : e.y), length);

        // Leaving before startGesture() matters: mouseUp() ignores unhandled presses and would
        // never close the gesture.
        if (picked < 0.0f)
            return;

        startGesture();

        if (alive == nullptr)
            return;

        pressHandled = true;
        value = picked;

        if (reportValueChanged())
            repaint();

        return;
    }

    if (tag == ControlType::toggle && enumParam != nullptr)
    {
        startGesture();

        if (alive == nullptr)
            return;

        pressHandled = true;
        holdParam();
        const auto numEntries = enumParam->getNumItems();
        const auto next = enumParam->getIndex (true, false) + 1;
        // With 4 entries, index 3 gives next = 4, which is not below 4, so the value wraps to
        // entry 0.
        value = enumParam->normalisedForIndex (next < numEntries ? next : 0);

        if (reportValueChanged())
            repaint();

        return;
    }

    PluginKnobView::mouseDown (event);
    // The base decides whether the press begins a gesture, and mouseUp() acts only on one that
    // did.
    pressHandled = gestureOpen;
}

void PluginEnumView::mouseUp (const juce::MouseEvent& event)
{
    // A release whose press was ignored (right button, inactive, nothing to pick) does nothing.
    if (!pressHandled || !gestureOpen)
        return;

    pressHandled = false;
    const auto e = event.getEventRelativeTo (this);
    // A toggle has already stepped on the press, so stepping here as well would advance it twice.
    const auto stepsOnRelease = drawStyle != choiceBoxStyle && tag != ControlType::toggle &&
                                tag != ControlType::momentary && tag != ControlType::confirmation;

    if (tag == ControlType::momentary && momentaryPressed && acceptsInput())
    {
        // The return to 0 is reported while the gesture is still open, so press and release belong
        // to one gesture.
        momentaryPressed = false;
        value = 0.0f;

        if (!reportValueChanged())
            return;

        repaint();
    }
    else if (stepsOnRelease && dragPress && !isDmxChannel && enumParam != nullptr && acceptsInput() &&
             e.getPosition() == mouseDownPosition)
    {
        const auto numEntries = enumParam->getNumItems();

        if (numEntries > 0)
        {
            // With 5 entries, a click on index 4 goes to 0, and a Shift-click on index 0 goes to
            // 4. Without entries there is nothing to wrap into, and only the gesture is closed.
            auto index = enumParam->getIndex (true, false) + (e.mods.isShiftDown() ? -1 : 1);

            if (index >= numEntries)
                index = 0;
            else if (index < 0)
                index = numEntries - 1;

            value = enumParam->normalisedForIndex (index);

            if (!reportValueChanged())
                return;
        }
    }

    endGesture();
}
