#pragma once

#include "engine/core/Observer.h"
#include "engine/core/RetiredList.h"
#include "engine/core/WalkCounter.h"
#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"

#include <atomic>
#include <mutex>
#include <vector>

//==============================================================================
/**
    One axis of the X-Y control: an unbounded parameter (the whole finite float range), default 0,
    neither exposed as a pin of the parent compound nor smoothed. Values, texts and MIDI behave as for
    a plain ADspParam.
*/
class XYParam : public ADspParam
{
public:
    /** Message thread. */
    XYParam (ADspModule* owner, const juce::String& name);

    ~XYParam() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYParam)
};

//==============================================================================
/**
    The X-Y control: two parameters, "X Value" and "Y Value", each mirroring a list of target
    parameters that belong to other modules. A change of an axis is written to every active target
    of that axis; a change of any target is taken back into its axis (but not passed on to the other
    targets). No pins, no audio, no state of its own in presets.

    update() runs on the thread that changed the watched parameter (message thread for the pad,
    editor, scripts and presets; audio thread for MIDI controllers and modulation). A per-thread
    guard stops the re-entry that the writes of one propagation cause; it takes no lock.
    bindTargets() and setParamsReleased() run on the message thread.

    The two target lists are published together as one immutable pair through an atomic pointer:
    update() walks the pair it finds (counted, without a lock or an allocation), and a change
    publishes a new pair. A replaced pair is freed only once no walk runs. A walk skips a target that
    a newer pair no longer holds.

    The targets are not owned. A target that is destroyed while bound is dropped from the lists; the
    drop waits for the walks on other threads that might still write to it.
*/
class XYControl : public ADspModule, public Observer
{
public:
    /** Builds "X Value" and "Y Value" and watches both. Both target lists start empty. Message thread. */
    XYControl (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Stops watching the two axes and every bound target. Message thread. */
    ~XYControl() override;

    //==============================================================================
    /**
        Replaces both target lists: the module stops watching the former targets, then watches each
        new one in order and takes its value into the axis (so a non-empty list leaves the axis at its
        last target's value). An empty list unbinds that axis and leaves its value as it was.
        Message thread.
    */
    void bindTargets (std::vector<ADspParam*> newXTargets, std::vector<ADspParam*> newYTargets);

    /**
        Sets the active flag of X and of Y to the opposite of release, and notifies
        ChangeCode::activeChanged for each whose flag changed. Touches no target. Message thread.
    */
    void setParamsReleased (bool release);

    /**
        Exchanges values between an axis and its targets (ignores ChangeCode::activeChanged and any
        notification caused by a propagation already running on this thread). A target announcing
        ChangeCode::paramDestroyed is dropped from the lists and moves nothing.
    */
    void update (Observable* source, int code) override;

    //==============================================================================
    /** Nothing depends on the rate. */
    void sampleRateChanged() override {}

    /** Nothing to read: the parameters are exchanged through update(). */
    void paramClockTick (int numSamples) override { juce::ignoreUnused (numSamples); }

    /** Nothing to refresh. */
    void refreshParams() override {}

    XYParam* getXParam() const noexcept { return xParam; }
    XYParam* getYParam() const noexcept { return yParam; }

    /** A copy of the X targets. Not for the audio thread. */
    std::vector<ADspParam*> getXTargets() const;

    /** A copy of the Y targets. Not for the audio thread. */
    std::vector<ADspParam*> getYTargets() const;

private:
    /** One published pair of target lists; never changed once published. */
    struct Targets
    {
        std::vector<ADspParam*> x, y;
        Targets* nextRetired = nullptr;
    };

    void publish (Targets* newTargets);
    void dropTarget (const Observable* source);
    void writeTargets (const Targets& walked, const std::vector<ADspParam*>& list, float value);

    XYParam* xParam;
    XYParam* yParam;

    std::atomic<Targets*> targets;
    RetiredList<Targets> retired; // listLock
    mutable std::mutex listLock;
    WalkCounter walks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYControl)
};
