#include "modules/controls/XYControl.h"

#include "engine/ChangeCodes.h"

#include <algorithm>
#include <limits>

namespace
{
/**
    Set while this thread propagates a change between an axis and its targets: the notifications
    that the propagation's own writes cause come back into update() and must go no further. Per
    thread, so that a propagation on the audio thread never swallows one on the message thread.
*/
thread_local bool propagating = false;

/** Sets the guard for one propagation and clears it again. */
struct PropagationScope
{
    PropagationScope() noexcept { propagating = true; }
    ~PropagationScope() { propagating = false; }

    JUCE_DECLARE_NON_COPYABLE (PropagationScope)
};

/** The target that is the source (compared by identity), or null. */
ADspParam* findTarget (const std::vector<ADspParam*>& targets, const Observable* source) noexcept
{
    const auto found =
        std::find_if (targets.begin(), targets.end(),
                      [source] (const ADspParam* target) { return static_cast<const Observable*> (target) == source; });
    return found != targets.end() ? *found : nullptr;
}

/** Writes the value to every active target, in list order. */
void writeTargets (const std::vector<ADspParam*>& targets, float value)
{
    // By index: a write may reach code that drops a destroyed target from the list.
    for (size_t i = 0; i < targets.size(); ++i)
        if (auto* target = targets[i]; target->isActive())
            target->setValue (value, ChangeCode::valueChanged);
}
} // namespace

//==============================================================================
XYParam::XYParam (ADspModule* ownerModule, const juce::String& paramName)
    : ADspParam (ownerModule, paramName, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 0.0f,
                 false, false)
{
    setClassName ("XYParam");
}

XYParam::~XYParam() = default;

//==============================================================================
XYControl::XYControl (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("XYControl");

    addParam (xParam = new XYParam (this, "X Value"));
    addParam (yParam = new XYParam (this, "Y Value"));

    xParam->addObserver (this);
    yParam->addObserver (this);
}

XYControl::~XYControl()
{
    xParam->removeObserver (this);
    yParam->removeObserver (this);
    unbind (xTargets);
    unbind (yTargets);
}

//==============================================================================
void XYControl::bindTargets (std::vector<ADspParam*> newXTargets, std::vector<ADspParam*> newYTargets)
{
    unbind (xTargets);
    unbind (yTargets);
    bind (xTargets, newXTargets);
    bind (yTargets, newYTargets);
}

void XYControl::setParamsReleased (bool release)
{
    const bool active = !release;

    for (auto* axis : {xParam, yParam})
    {
        if (axis->isActive() != active)
        {
            axis->setActive (active);
            axis->notify (ChangeCode::activeChanged);
        }
    }
}

void XYControl::update (Observable* source, int code)
{
    // A target that goes must not stay in the lists, whatever else is running.
    if (code == ChangeCode::paramDestroyed)
    {
        dropTarget (source);
        return;
    }

    if (code == ChangeCode::activeChanged || propagating)
        return;

    const PropagationScope scope;

    if (source == static_cast<Observable*> (xParam))
        writeTargets (xTargets, xParam->getValueAt (0));
    else if (source == static_cast<Observable*> (yParam))
        writeTargets (yTargets, yParam->getValueAt (0));

    // The source's own active flag is not consulted: a released channel still moves the pad.
    if (auto* target = findTarget (xTargets, source))
        xParam->setValue (target->getValueAt (0), ChangeCode::valueChanged);
    else if (auto* yTarget = findTarget (yTargets, source))
        yParam->setValue (yTarget->getValueAt (0), ChangeCode::valueChanged);
}

//==============================================================================
void XYControl::unbind (std::vector<ADspParam*>& targets) noexcept
{
    for (auto* target : targets)
        target->removeObserver (this);

    targets.clear();
}

void XYControl::bind (std::vector<ADspParam*>& targets, const std::vector<ADspParam*>& newTargets)
{
    for (auto* target : newTargets)
    {
        target->addObserver (this);
        targets.push_back (target);
        update (target, ChangeCode::nameChanged);
    }
}

void XYControl::dropTarget (const Observable* source) noexcept
{
    // The parameter is in the middle of telling its observers that it goes; its list goes with it,
    // so only the module's own lists are cleaned (removing from the list being walked would make the
    // parameter skip its next observer).
    const auto matches = [source] (const ADspParam* target)
    { return static_cast<const Observable*> (target) == source; };
    xTargets.erase (std::remove_if (xTargets.begin(), xTargets.end(), matches), xTargets.end());
    yTargets.erase (std::remove_if (yTargets.begin(), yTargets.end(), matches), yTargets.end());
}
