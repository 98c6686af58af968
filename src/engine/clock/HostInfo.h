#pragma once

#include "engine/core/Observable.h"
#include "engine/core/ZObject.h"

#include <atomic>

class CompoundModule;

/**
    The host's transport as the root compound sees it: tempo, time signature, the position in
    quarter notes and the start of the current bar. One per root compound, shared by reference count.

    The processor stores the host's values at every block (audio thread), before the engine runs;
    the compound advances the position after every 64-sample slice (advanceSlice(), audio thread).
    setTempo() is also called from the message thread and from a host control thread. Every value is
    one atomic field, so any thread may read any of them without a lock; nothing here allocates
    except setTempo()'s observers.

    Observers are told change code 0 when the tempo changes.
*/
class HostInfo : public ZObject, public Observable
{
public:
    /** A record for the given root compound (not owned), with the values of a stopped host at 120 bpm. */
    explicit HostInfo (CompoundModule* engine);

    ~HostInfo() override;

    /** The root compound this record belongs to. */
    CompoundModule* getEngine() const noexcept { return engine; }

    //==============================================================================
    /**
        Sets the tempo in beats per minute and notifies code 0, when bpm differs from the current
        tempo and is not 0; otherwise does nothing, so a host that reports no tempo keeps the last.
        Any thread; the observers are called on the calling thread.
    */
    void setTempo (double bpm);

    /** The tempo in beats per minute (120 until set). Any thread. */
    double getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }

    //==============================================================================
    /**
        Takes the host's position in quarter notes, or -1 when the host gives none. Also computes the
        quarter notes per slice from the tempo, and, for a position that lies after the start, sets
        the GlobalClock to the same position in samples. Audio thread, before the engine runs.
    */
    void setPpqPosition (double ppq) noexcept;

    /**
        The position in quarter notes: the host's position, folded into whole bars counted from the
        start of the current bar when the host gave a bar start; without a host position, the
        GlobalClock's position converted at the current tempo. Any thread.
    */
    double getPpqPosition() const noexcept;

    /**
        Moves the host position on by one slice: adds the quarter notes per slice when there is a
        position, then moves the bar start on by one bar when the position has run more than a bar
        past it. The compound calls it after every slice. Audio thread.
    */
    void advanceSlice() noexcept;

    //==============================================================================
    /** The host's position as stored, -1 when the host gives none. Any thread. */
    double getHostPpqPosition() const noexcept { return ppqPosition.load (std::memory_order_relaxed); }

    /** Quarter notes per 64-sample slice, from the last setPpqPosition(). Any thread. */
    double getPpqPerSlice() const noexcept { return ppqPerSlice.load (std::memory_order_relaxed); }

    /** The quarter-note position where the current bar started; -1 when the host gave none. Any thread. */
    double getBarStart() const noexcept { return barStart.load (std::memory_order_relaxed); }

    /** Stores the bar start from the host (-1 for none). Audio thread. */
    void setBarStart (double ppq) noexcept { barStart.store (ppq, std::memory_order_relaxed); }

    /** Quarter notes per bar (4 until set). Any thread. */
    double getBeatsPerBar() const noexcept { return beatsPerBar.load (std::memory_order_relaxed); }

    /** Stores the quarter notes per bar (numerator / denominator × 4). Audio thread. */
    void setBeatsPerBar (double quarterNotes) noexcept { beatsPerBar.store (quarterNotes, std::memory_order_relaxed); }

    /** The time signature's numerator (4 until set). Any thread. */
    int getTimeSigNumerator() const noexcept { return timeSigNumerator.load (std::memory_order_relaxed); }

    /** The time signature's denominator (4 until set). Any thread. */
    int getTimeSigDenominator() const noexcept { return timeSigDenominator.load (std::memory_order_relaxed); }

    /** Stores the host's time signature. Audio thread. */
    void setTimeSignature (int numerator, int denominator) noexcept;

    /** The host's block size (1024 until set). Any thread. */
    int getBlockSize() const noexcept { return blockSize.load (std::memory_order_relaxed); }

    /** Stores the host's block size. Audio thread. */
    void setBlockSize (int numSamples) noexcept { blockSize.store (numSamples, std::memory_order_relaxed); }

    /** True while the host's transport plays. Any thread. */
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

    /** Stores the host's transport state. Audio thread. */
    void setPlaying (bool isNowPlaying) noexcept { playing.store (isNowPlaying, std::memory_order_relaxed); }

    /**
        The root compound's sample rate, used (rounded to single precision) to convert between
        quarter notes and samples; 44100 until set. Any thread.
    */
    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    /** The compound passes its sample rate on whenever it changes. Audio or message thread. */
    void setSampleRate (double rate) noexcept { sampleRate.store ((float) rate, std::memory_order_relaxed); }

private:
    CompoundModule* const engine;
    std::atomic<int> blockSize{1024};
    std::atomic<int> timeSigNumerator{4};
    std::atomic<int> timeSigDenominator{4};
    std::atomic<double> tempo{120.0};
    std::atomic<double> beatsPerBar{4.0};
    std::atomic<double> ppqPosition{-1.0};
    std::atomic<double> ppqPerSlice{0.0};
    std::atomic<double> barStart{-1.0};
    std::atomic<bool> playing{false};
    std::atomic<float> sampleRate{44100.0f};

    static_assert (std::atomic<double>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostInfo)
};
