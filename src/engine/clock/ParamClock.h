#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    Something the parameter clock ticks: a module that re-reads its parameters either about every
    1000 samples (the clock's slow list) or on every 64-sample slice (its per-slice list).
*/
class ParamClockObserver
{
public:
    virtual ~ParamClockObserver() = default;

    /**
        Re-reads the parameters. numSamples is the slice length (64), 1 from a latency probe, or 0
        when the module refreshes itself outside the clock. Audio thread when the clock calls it.
    */
    virtual void paramClockTick (int numSamples) = 0;
};

//==============================================================================
/** Something the parameter clock smooths once per slice: a parameter with a smoothing ramp. */
class ParamClockSmoothable
{
public:
    virtual ~ParamClockSmoothable() = default;

    /** Advances the ramp by one slice of numSamples samples. Audio thread. */
    virtual void smoothTick (int numSamples) = 0;
};

//==============================================================================
/**
    The root compound's parameter clock, ticked once per 64-sample slice.

    Each tick adds its sample count to a running total; when the total passes 1000 it starts again
    from 0 and the slow list is ticked (on the first tick, then every 16th slice of 64). Then every
    smoothed parameter advances its ramp, and then every module of the per-slice list is ticked.

    The lists do not own their entries. They change only on the message thread while the compound's
    busy flag keeps the audio thread out (module and parameter construction and destruction, and
    connecting a modulation source); tick() runs on the audio thread and allocates nothing.
*/
class ParamClock
{
public:
    /** An empty clock whose first tick is a slow tick. */
    ParamClock();

    virtual ~ParamClock();

    //==============================================================================
    /** Appends a module to the slow list. There is no duplicate check. Message thread. */
    void addModule (ParamClockObserver* module);

    /**
        Removes the first occurrence of the module from the slow list and from the per-slice list;
        nothing for a module in neither. Every module that registered calls it in its destructor.
        Message thread.
    */
    void removeModule (ParamClockObserver* module) noexcept;

    /**
        When the module is in the slow list or the per-slice list, removes its first occurrence from
        both and appends it to the per-slice list, and returns true; otherwise returns false and
        changes nothing. Message thread.
    */
    bool promoteToBlockList (ParamClockObserver* module);

    /**
        Appends a parameter to the smoothed list, unless it is already there (a parameter is ramped
        once per slice, whichever way it registered). Message thread.
    */
    void addSmoothable (ParamClockSmoothable* param);

    /** Removes the first occurrence of a parameter from the smoothed list; nothing when absent. Message thread. */
    void removeSmoothable (ParamClockSmoothable* param) noexcept;

    //==============================================================================
    /**
        Runs one tick of numSamples samples: the slow list when due, then the smoothed parameters,
        then the per-slice list, each in list order. Audio thread; allocates nothing.
    */
    void tick (int numSamples) noexcept;

    //==============================================================================
    /** The slow list, in order. Message thread. */
    const std::vector<ParamClockObserver*>& getSlowModules() const noexcept { return slowModules; }

    /** The per-slice list, in order. Message thread. */
    const std::vector<ParamClockObserver*>& getBlockModules() const noexcept { return blockModules; }

    /** The smoothed parameters, in order. Message thread. */
    const std::vector<ParamClockSmoothable*>& getSmoothedParams() const noexcept { return smoothedParams; }

    /** Samples counted since the last slow tick (1000 before the first tick). Audio thread. */
    int getSampleCount() const noexcept { return sampleCount; }

private:
    std::vector<ParamClockObserver*> slowModules;
    std::vector<ParamClockObserver*> blockModules;
    std::vector<ParamClockSmoothable*> smoothedParams;
    int sampleCount = slowTickInterval;

    static constexpr int slowTickInterval = 1000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamClock)
};
