#include "modules/controls/XYControl.h"

#include "engine/core/ChangeCodes.h"
#include "platform/ThreadLocal.h"

#include <algorithm>
#include <limits>

namespace
{
/**
    Set while this thread propagates a change between an axis and its targets: the notifications
    that the propagation's own writes cause come back into update() and must go no further. Per
    thread, so that a propagation on the audio thread never swallows one on the message thread.
*/
LUMORA_STATIC_TLS thread_local bool propagating = false;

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

/** True when the list holds the parameter. */
bool holds (const std::vector<ADspParam*>& list, const ADspParam* param) noexcept
{
    return std::find (list.begin(), list.end(), param) != list.end();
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
    : ADspModule (typeId, name, rate, parentModule), targets (new Targets())
{
    setClassName ("XYControl");

    addParam (xParam = new XYParam (this, "X Value"));
    addParam (yParam = new XYParam (this, "Y Value"));

    xParam->addObserver (this);
    yParam->addObserver (this);
}

XYControl::~XYControl()
{
    // After each removal no thread calls update() through that parameter again.
    xParam->removeObserver (this);
    yParam->removeObserver (this);

    auto* last = targets.load (std::memory_order_relaxed);

    for (auto* target : last->x)
        target->removeObserver (this);

    for (auto* target : last->y)
        target->removeObserver (this);

    walks.waitForOtherWalks();
    retired.freeAll();
    delete last;
}

//==============================================================================
void XYControl::bindTargets (std::vector<ADspParam*> newXTargets, std::vector<ADspParam*> newYTargets)
{
    std::vector<ADspParam*> former;

    {
        const std::lock_guard<std::mutex> lock (listLock);
        const auto* old = targets.load (std::memory_order_relaxed);
        former = old->x;
        former.insert (former.end(), old->y.begin(), old->y.end());
    }

    for (auto* target : former)
        target->removeObserver (this);

    auto* fresh = new Targets();
    fresh->x = newXTargets;
    fresh->y = newYTargets;
    publish (fresh);

    // Each new target is watched and taken into its axis in order, X first (so a non-empty list
    // leaves the axis at its last target's value).
    for (const auto* list : {&newXTargets, &newYTargets})
    {
        for (auto* target : *list)
        {
            target->addObserver (this);
            update (target, ChangeCode::nameChanged);
        }
    }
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
    const WalkCounter::Walk walk (walks);
    const auto& walked = *targets.load (std::memory_order_seq_cst);

    if (source == static_cast<Observable*> (xParam))
        writeTargets (walked, walked.x, xParam->getValueAt (0));
    else if (source == static_cast<Observable*> (yParam))
        writeTargets (walked, walked.y, yParam->getValueAt (0));

    // The source's own active flag is not consulted: a released channel still moves the pad.
    if (auto* target = findTarget (walked.x, source))
        xParam->setValue (target->getValueAt (0), ChangeCode::valueChanged);
    else if (auto* yTarget = findTarget (walked.y, source))
        yParam->setValue (yTarget->getValueAt (0), ChangeCode::valueChanged);
}

std::vector<ADspParam*> XYControl::getXTargets() const
{
    const std::lock_guard<std::mutex> lock (listLock);
    return targets.load (std::memory_order_relaxed)->x;
}

std::vector<ADspParam*> XYControl::getYTargets() const
{
    const std::lock_guard<std::mutex> lock (listLock);
    return targets.load (std::memory_order_relaxed)->y;
}

//==============================================================================
void XYControl::writeTargets (const Targets& walked, const std::vector<ADspParam*>& list, float value)
{
    for (auto* target : list)
    {
        // A write may reach code that drops a destroyed target, and another thread may bind anew:
        // a target that the newest lists no longer hold is left alone. (The newest lists live at
        // least as long as this walk.)
        if (const auto* newest = targets.load (std::memory_order_seq_cst);
            newest != &walked && !holds (newest->x, target) && !holds (newest->y, target))
            continue;

        if (target->isActive())
            target->setValue (value, ChangeCode::valueChanged);
    }
}

void XYControl::publish (Targets* newTargets)
{
    const std::lock_guard<std::mutex> lock (listLock);
    retired.retire (targets.exchange (newTargets, std::memory_order_seq_cst), walks);
}

void XYControl::dropTarget (const Observable* source)
{
    // The parameter is in the middle of telling its observers that it goes, so the module does not
    // take itself off its list; only the module's own lists lose it.
    const auto isSource = [source] (const ADspParam* target)
    { return static_cast<const Observable*> (target) == source; };

    {
        const std::lock_guard<std::mutex> lock (listLock);
        const auto* old = targets.load (std::memory_order_relaxed);

        if (std::none_of (old->x.begin(), old->x.end(), isSource) &&
            std::none_of (old->y.begin(), old->y.end(), isSource))
            return;
    }

    auto* fresh = new Targets();

    {
        const std::lock_guard<std::mutex> lock (listLock);
        const auto* old = targets.load (std::memory_order_relaxed);
        std::remove_copy_if (old->x.begin(), old->x.end(), std::back_inserter (fresh->x), isSource);
        std::remove_copy_if (old->y.begin(), old->y.end(), std::back_inserter (fresh->y), isSource);
    }

    publish (fresh);

    // A walk on another thread that began before may still be about to write to the parameter.
    walks.waitForOtherWalks();
}
