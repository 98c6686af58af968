#pragma once

#include "engine/clock/ParamClock.h"
#include "engine/core/PublishedList.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

class ADspParam;
class MidiReceiver;

/**
    What the root of an engine (the root compound) provides to every module and parameter below it:
    the parameter clock, the additive-modulation and sample-accurate flags, the parameters with a
    MIDI controller, note or NRPN assigned, and the modules that take MIDI.

    Modules and parameters find it with ADspModule::getEngineRoot(), which follows the parent links
    to the top. A module without such a root (a module made outside any compound) gets none: its
    parameters then never ramp and keep their MIDI assignments to themselves.

    The receiver list changes on the message thread while the engine's busy flag keeps the audio
    thread out. The controller and NRPN lists change on the message thread while the audio thread
    dispatches MIDI (a preset assigns controllers): they are published lists, which the dispatch
    walks without a lock. The sample-accurate flag is set on the message thread and read
    on the audio thread.
*/
class EngineRoot
{
public:
    /** A root with the given additive-modulation setting and the sample-accurate flag clear. */
    explicit EngineRoot (bool additiveModulation);

    virtual ~EngineRoot();

    //==============================================================================
    /** The engine's parameter clock. */
    ParamClock& getRootParamClock() noexcept { return paramClock; }

    /**
        Whether a modulation source adds to a parameter's own value (true) or replaces it (false).
        Each parameter copies it when it is made.
    */
    bool getAdditiveModulation() const noexcept { return additiveModulation; }

    /**
        Whether smoothed parameters ramp sample by sample (set while the host plays). Safe from any
        thread.
    */
    bool getSampleAccurateParams() const noexcept { return sampleAccurateParams.load (std::memory_order_relaxed); }

    /** Sets the sample-accurate flag (the processor, when it prepares and releases). Any thread. */
    void setSampleAccurateParams (bool shouldBeSampleAccurate) noexcept
    {
        sampleAccurateParams.store (shouldBeSampleAccurate, std::memory_order_relaxed);
    }

    //==============================================================================
    /** The parameters with a controller or note assigned, in order of assignment (a copy). Not for the audio thread. */
    std::vector<ADspParam*> getMidiCcParams() const { return midiCcParams.copy(); }

    /** The parameters with an NRPN assigned, in order of assignment (a copy). Not for the audio thread. */
    std::vector<ADspParam*> getMidiNrpnParams() const { return midiNrpnParams.copy(); }

    /**
        The controller or NRPN list for the MIDI dispatch on the audio thread: valid, with every
        parameter in it alive, while the walk exists. Never blocks, never allocates.
    */
    using MidiParamsWalk = PublishedList<ADspParam*>::Walk;
    const PublishedList<ADspParam*>& midiCcList() const noexcept { return midiCcParams; }
    const PublishedList<ADspParam*>& midiNrpnList() const noexcept { return midiNrpnParams; }

    /** Appends a parameter to the controller list (no duplicate check). Message thread. */
    void addMidiCcParam (ADspParam* param) { midiCcParams.add (param); }

    /**
        Removes the first occurrence of a parameter from the controller list; true when it was there.
        Then waits for a dispatch running on another thread that may still hold it. Message thread.
    */
    bool removeMidiCcParam (ADspParam* param) noexcept;

    /** Appends a parameter to the NRPN list (no duplicate check). Message thread. */
    void addMidiNrpnParam (ADspParam* param) { midiNrpnParams.add (param); }

    /** Removes the first occurrence of a parameter from the NRPN list, as removeMidiCcParam() does. */
    bool removeMidiNrpnParam (ADspParam* param) noexcept;

    //==============================================================================
    /** The modules that take MIDI, in dispatch order. */
    const std::vector<MidiReceiver*>& getMidiReceivers() const noexcept { return midiReceivers; }

    /** Appends a receiver; a module that takes MIDI calls it from its constructor. Message thread. */
    void addMidiReceiver (MidiReceiver* receiver) { midiReceivers.push_back (receiver); }

    /** Removes the first occurrence of a receiver; the module calls it from its destructor. */
    void removeMidiReceiver (MidiReceiver* receiver) noexcept;

private:
    ParamClock paramClock;
    const bool additiveModulation;
    std::atomic<bool> sampleAccurateParams{false};
    PublishedList<ADspParam*> midiCcParams;
    PublishedList<ADspParam*> midiNrpnParams;
    std::vector<MidiReceiver*> midiReceivers;

    JUCE_DECLARE_NON_COPYABLE (EngineRoot)
};
