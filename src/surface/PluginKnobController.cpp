/*
 * Builds the view and labels of one parameter and keeps them in step with it in both directions.
 * Input from the view or the value label arrives in valueChanged(), which writes the parameter,
 * lets afterValueChanged() adjust linked ones and then updates the text. Changes made elsewhere
 * are found by refresh(), which compares the parameter with the state last shown and leaves a held
 * knob alone. The container owns the views, so the controller keeps plain pointers that are valid
 * only as long as the container keeps them.
 */
#include "surface/PluginKnobController.h"

#include "design/ControlPrefs.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ADspParamListener.h"
#include "engine/params/EnumParam.h"
#include "engine/params/ParamTweaks.h"
#include "platform/Log.h"
#include "surface/PluginEnumController.h"
#include "surface/PluginKnobView.h"
#include "surface/PluginLabelView.h"
#include "surface/PluginViewContainer.h"

#include <cmath>

namespace
{
/** The label font height of a knob whose design text gives none. */
constexpr float knobFontHeight = 12.0f;

// Styles 4 and 5 place the labels inside the view's box, and setBounds() lays out only these two.
bool isBoxed (int drawStyle) noexcept
{
    return drawStyle == 4 || drawStyle == 5;
}

// Null when the parameter has no owner or the root is not a CompoundModule; tweaks, control types
// and stored positions are then skipped.
CompoundModule* knobRootOf (ADspParam& param)
{
    auto* owner = param.getOwner();
    return owner != nullptr ? dynamic_cast<CompoundModule*> (owner->getRoot()) : nullptr;
}

ADspParam* firstRootParamNamed (CompoundModule* root, const char* name)
{
    if (root == nullptr)
        return nullptr;

    // The match is exact and case-sensitive, and the first of several equal names wins.
    for (auto* candidate : root->getParams())
        if (candidate != nullptr && candidate->getNameRef() == name)
            return candidate;

    return nullptr;
}
} // namespace

//==============================================================================
PluginKnobController::PluginKnobController (PluginViewContainer& containerToUse, ADspParam& paramToUse,
                                            ADspParamListener* hookToUse)
    : PluginKnobController (containerToUse, paramToUse, hookToUse, Kind::knob)
{
}

PluginKnobController::PluginKnobController (PluginViewContainer& containerToUse, ADspParam& paramToUse,
                                            ADspParamListener* hookToUse, Kind kindToUse)
    : PluginController (&paramToUse, hookToUse), container (containerToUse), root (knobRootOf (paramToUse)),
      kind (kindToUse)
{
    // During this call the object is still a PluginKnobController, even when a derived controller
    // is being made, so a virtual call would not reach the derived override. The kind therefore
    // selects the differences.
    build();
}

PluginKnobController::~PluginKnobController() = default;

// The view comes first because the label positions depend on its size, and the shown state is
// recorded last for refresh() to compare with.
void PluginKnobController::build()
{
    auto& p = *param;
    const auto* tweaks = root != nullptr ? root->getParamTweaks (&p) : nullptr;
    auto imagePath = tweaks != nullptr ? tweaks->getGraphicsFile() : juce::String();
    const auto showValue = tweaks != nullptr && tweaks->showValue;

    const auto prefs = design::guiPrefsOf (getDesignText());
    const auto look = design::lookOfControl (*prefs, p.getNameRef());

    // An icon from the design text takes precedence over the graphics file of the parameter's
    // tweaks.
    if (look.icon.isNotEmpty())
        imagePath = look.icon;

    drawStyle = look.draw;
    const auto colour = juce::Colour (look.colour);
    // A choice control without a font height keeps its labels' own (0 asks for it).
    const auto fontHeight = look.fontSize.value_or (kind == Kind::choice ? 0.0f : knobFontHeight);

    std::unique_ptr<PluginKnobView> newView;

    if (kind == Kind::choice)
    {
        // PluginEnumController passes Kind::choice together with an EnumParam, which is what makes
        // this cast valid; any other caller using that kind must do the same.
        auto& choice = static_cast<EnumParam&> (p);
        newView = std::make_unique<PluginEnumView> (&container, this, &choice, imagePath, 0, 0, p.getNormalisedValue(),
                                                    choice.getNumItems(), look.draw, look.w, look.h, colour);
    }
    else
    {
        newView = std::make_unique<PluginKnobView> (&container, this, &p, imagePath, 0, 0, p.getNormalisedValue(),
                                                    look.draw, look.w, look.h, look.m, colour);
    }

    // Taken before the move below, which hands ownership to the container and empties newView.
    view = newView.get();
    view->setTag (root != nullptr ? root->getParamControlType (&p) : 0);
    view->setLabel (look.label);
    container.addView (std::move (newView));

    const auto viewWidth = view->getWidth();
    const auto viewHeight = view->getHeight();
    const auto offsets = design::labelOffsets (look, viewWidth, viewHeight);
    nameOffsetX = offsets.nameX;
    nameOffsetY = offsets.nameY;
    valOffsetX = offsets.valueX;
    valOffsetY = offsets.valueY;

    const auto boxed = isBoxed (drawStyle);
    shownName = p.getNameRef();

    {
        // In a box 60 high, the name label starts at 10 and is 50 high. Outside a box it gets
        // twice the view's width, so a name can be wider than its knob.
        auto label =
            boxed
                ? std::make_unique<PluginLabelView> (this, 0, 10, viewWidth, juce::jmax (0, viewHeight - 10), shownName,
                                                     false, juce::Colour (look.nameColour), fontHeight, false)
                : std::make_unique<PluginLabelView> (this, nameOffsetX, nameOffsetY, 2 * viewWidth, 15, shownName,
                                                     false, juce::Colour (look.nameColour), fontHeight, false);

        if (boxed)
        {
            // The label lies over the view, so its mouse events are sent to the view too. Their
            // positions are relative to the label, which is why the view's handlers convert them
            // with getEventRelativeTo().
            label->addMouseListener (view, true);
            label->setJustification (juce::Justification::centredTop);
        }

        nameLabel = label.get();
        container.addView (std::move (label));
    }

    if (showValue)
    {
        const auto text = p.getCurrentText (false);
        const auto withBackground = kind == Kind::knob && drawStyle != 0;
        std::unique_ptr<PluginLabelView> label;

        if (boxed)
        {
            // For a view 60 high, the value label starts at 30 and is 20 high, ending 10 above the
            // bottom edge.
            label = std::make_unique<PluginLabelView> (this, 0, viewHeight / 2, viewWidth,
                                                       juce::jmax (0, viewHeight / 2 - 10), text, true,
                                                       juce::Colour (look.valueColour), fontHeight, withBackground);

            if (kind == Kind::choice)
                label->setReadOnly();
            else
                label->setBackgroundColour (juce::Colours::transparentBlack);

            label->addMouseListener (view, true);
            label->setJustification (juce::Justification::centredBottom);
        }
        else if (kind == Kind::choice)
        {
            label = std::make_unique<PluginLabelView> (this, valOffsetX, valOffsetY, viewWidth, 15, text, true,
                                                       juce::Colour (look.valueColour), fontHeight, false);
        }
        else
        {
            // The label reaches 3 pixels past the view's width on both sides: with offset 10 and a
            // view 40 wide, it spans 7 to 53.
            label = std::make_unique<PluginLabelView> (this, valOffsetX - 3, valOffsetY, viewWidth + 6, 15, text, true,
                                                       juce::Colour (look.valueColour), fontHeight, withBackground);
        }

        valueLabel = label.get();
        container.addView (std::move (label));
    }

    if (kind == Kind::knob)
    {
        // Either pointer may stay null when the root has no parameter of that name;
        // afterValueChanged() allows for it.
        exclusiveFirst = firstRootParamNamed (root, exclusiveFirstName);
        exclusiveSecond = firstRootParamNamed (root, exclusiveSecondName);
    }

    // Recorded as already shown, so refresh() does no work until something differs from this
    // state.
    shownValue = normalisedValueOf (p);
    shownActive = p.isActive();
    shownSelected = p.isSelected();

    if (valueLabel != nullptr && !shownActive)
        valueLabel->setVisible (false);
}

//==============================================================================
float PluginKnobController::normalisedValueOf (const ADspParam& p) noexcept
{
    const auto minimum = p.getMin();
    const auto range = p.getMax() - minimum;

    // A parameter whose minimum equals its maximum, or whose range is not finite, reads as 0
    // instead of dividing by it.
    if (range == 0.0f || !std::isfinite (range))
        return 0.0f;

    // With minimum -10, maximum 30 and value 0, this is 10 / 40 = 0.25.
    const auto v = (p.getValue() - minimum) / range;
    return std::isfinite (v) ? v : 0.0f;
}

// Afterwards refresh(), valueChanged() and the gesture methods return at once. An open gesture is
// forgotten without a call to the hook, and the view must still exist, since it drops its own
// pointer here.
void PluginKnobController::dropParam() noexcept
{
    param = nullptr;
    exclusiveFirst = exclusiveSecond = nullptr;
    gestureOpen = false;
    view->dropParam();
}

void PluginKnobController::setLabelText (const juce::String& text)
{
    // Keeps refresh() from putting the parameter's name back over this text.
    customCaption = true;
    nameLabel->setText (text);
}

void PluginKnobController::setVisible (bool shouldBeVisible)
{
    PluginController::setVisible (shouldBeVisible);
    view->setVisible (shouldBeVisible);
    nameLabel->setVisible (shouldBeVisible);

    // An inactive parameter keeps its value label hidden even when the control is shown. The flag
    // may be out of date after a hidden spell, as refresh() skips hidden controls; the next
    // refresh() corrects it.
    if (valueLabel != nullptr)
        valueLabel->setVisible (shouldBeVisible && shownActive);
}

void PluginKnobController::refresh()
{
    if (!visible || param == nullptr)
        return;

    // While the user holds a knob, the knob shows what the user does.
    if (gestureOpen && kind == Kind::knob)
        return;

    const auto v = normalisedValueOf (*param);
    const auto isActive = param->isActive();
    const auto isSelected = param->isSelected();
    // Exact comparison works here because normalisedValueOf() never returns NaN, which would
    // differ from itself on every refresh.
    const auto valueDiffers = v != shownValue;
    const auto flagsDiffer = isActive != shownActive || isSelected != shownSelected;
    const auto nameDiffers = !customCaption && shownName != param->getNameRef();

    if (!valueDiffers && !flagsDiffer && !nameDiffers)
        return;

    if (valueDiffers || flagsDiffer)
    {
        view->setValue (v);
        view->repaint();
    }

    if (valueDiffers && valueLabel != nullptr)
        valueLabel->setText (param->getCurrentText (false));

    if (nameDiffers)
    {
        shownName = param->getNameRef();
        nameLabel->setText (shownName);
    }

    // The activity flag alone is enough, as a hidden control has already returned above.
    if (valueLabel != nullptr && isActive != shownActive)
        valueLabel->setVisible (isActive);

    // Stored before the report below, so that a refresh started by the listener finds nothing new.
    shownValue = v;
    shownActive = isActive;
    shownSelected = isSelected;

    // A change of a control held elsewhere; the control's own gesture reports as it goes.
    if (valueDiffers && !gestureOpen)
        reportIfHeld();
}

void PluginKnobController::setBounds (juce::Rectangle<int> r)
{
    // Other styles ignore the box and are placed through viewMoved().
    if (!isBoxed (drawStyle))
        return;

    view->setBounds (r);
    const auto halfW = r.getWidth() / 2;
    const auto halfH = r.getHeight() / 2;

    if (drawStyle == 5)
    {
        nameLabel->setJustification (juce::Justification::centredTop);
        // Style 5 stacks the labels. In a box 61 high, halfH is 30: the name gets 22 from y + 4,
        // and the value gets 23 from y + 34, so the odd pixel goes to the value.
        nameLabel->setBounds (r.getX(), r.getY() + 4, juce::jmax (r.getWidth(), 0), juce::jmax (halfH - 8, 0));

        if (valueLabel != nullptr)
        {
            valueLabel->setJustification (juce::Justification::centredBottom);
            valueLabel->setBounds (r.getX(), r.getY() + halfH + 4, juce::jmax (r.getWidth(), 0),
                                   juce::jmax (r.getHeight() - halfH - 8, 0));
        }
    }
    else
    {
        nameLabel->setJustification (juce::Justification::centredLeft);
        // Style 4 sets the labels side by side. In a box 101 wide, the name gets 42 from x + 4 and
        // the value 43 from x + 54.
        nameLabel->setBounds (r.getX() + 4, r.getY(), juce::jmax (halfW - 8, 0), juce::jmax (r.getHeight(), 0));

        if (valueLabel != nullptr)
        {
            valueLabel->setJustification (juce::Justification::centredRight);
            valueLabel->setBounds (r.getX() + halfW + 4, r.getY(), juce::jmax (r.getWidth() - halfW - 8, 0),
                                   juce::jmax (r.getHeight(), 0));
        }
    }
}

//==============================================================================
void PluginKnobController::gestureStarted (PluginObjectView* source)
{
    if (source != view || param == nullptr)
        return;

    // Set before the hook is called, so that a refresh() during that call already leaves the knob
    // alone.
    gestureOpen = true;

    if (hook != nullptr)
        hook->beginGesture (param);
}

void PluginKnobController::valueChanged (juce::Component* source)
{
    if (param == nullptr)
        return;

    if (source == view)
    {
        // With minimum 20, maximum 220 and a view value of 0.5, the parameter gets 20 + 200 × 0.5
        // = 120.
        param->setValue (param->getMin() + (param->getMax() - param->getMin()) * view->getValue(),
                         ChangeCode::valueChanged);
        // Must run before the text and the hook, because an override may change the parameter
        // again, as the radio rule does; both then see the final value.
        afterValueChanged();

        if (valueLabel != nullptr)
            valueLabel->setText (param->getCurrentText (false));

        if (hook != nullptr)
            hook->parameterChanged (param);
    }
    else if (source != nullptr && source == valueLabel)
    {
        // The parameter parses the typed text itself, and the label is then rewritten with the
        // text of the value it ended up with.
        param->setFromText (valueLabel->getText());
        afterValueChanged();
        valueLabel->setText (param->getCurrentText (false));
    }
    else
    {
        return;
    }

    reportIfHeld();
}

void PluginKnobController::afterValueChanged()
{
    if (param != exclusiveFirst && param != exclusiveSecond)
        return;

    // At the maximum, both sides of the division are the same difference, so the quotient is
    // exactly 1 and needs no tolerance.
    if (normalisedValueOf (*param) != 1.0f)
        return;

    auto* other = (param == exclusiveFirst) ? exclusiveSecond : exclusiveFirst;

    // Raising one of the pair to its maximum lowers the other to its minimum; lower values leave
    // both alone. Nothing happens if the other is absent or both names led to the same parameter.
    if (other != nullptr && other != param)
        other->setValue (other->getMin(), ChangeCode::valueChanged);
}

void PluginKnobController::gestureEnded (PluginObjectView* source)
{
    if (source != view || param == nullptr)
        return;

    if (hook != nullptr)
        hook->endGesture (param);

    // Cleared after the hook's call, so a refresh() during it still treats the knob as held.
    gestureOpen = false;
}

void PluginKnobController::viewMoved (PluginObjectView* source, int x, int y)
{
    if (source != view)
        return;

    view->setTopLeftPosition (x, y);
    // The labels follow at the offsets worked out in build(): a view moved to x = 100 with a name
    // offset of -5 puts the name at 95.
    nameLabel->setTopLeftPosition (x + nameOffsetX, y + nameOffsetY);

    if (valueLabel != nullptr)
        valueLabel->setTopLeftPosition (x + valOffsetX, y + valOffsetY);

    if (root != nullptr && param != nullptr)
    {
        // The root keeps the position per parameter, so a move without a root or parameter changes
        // only what is on screen.
        root->setParamX (param, x);
        root->setParamY (param, y);
    }
}

void PluginKnobController::tagChanged (int tag)
{
    if (root != nullptr && param != nullptr)
        root->setParamControlType (param, tag);
}

// Nothing is sent unless a listener is set and the parameter carries the group-edit mark.
void PluginKnobController::reportIfHeld()
{
    if (heldListener != nullptr && param != nullptr && param->getGroupEditMark())
        heldListener->heldControlChanged (*param, param->getText (false));
}

// A container without a root is treated like an unknown name: it is logged and the result is null,
// which callers must check. The result is a plain knob controller whatever the parameter's type,
// even for an EnumParam.
std::unique_ptr<PluginKnobController> createKnobController (PluginViewContainer& container,
                                                            const juce::String& paramName,
                                                            ADspParamListener* hook)
{
    auto* root = container.getRoot();
    auto* param = root != nullptr ? root->findParamByName (paramName) : nullptr;

    if (param == nullptr)
    {
        platform::log ("No parameter named \"" + paramName + "\" for a knob");
        return nullptr;
    }

    return std::make_unique<PluginKnobController> (container, *param, hook);
}
