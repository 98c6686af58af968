#pragma once

#include "engine/osc/OscillatorSync.h"

#include <juce_core/juce_core.h>

#include <array>

class BandLimitedRamp;

/**
    A single-precision table oscillator: one cycle of a waveform in a table, read at a position that
    the user advances by getIncrement() (times its speed factor) per sample and wraps at
    getTableSize().

    Shapes: 0 sine-like (a half cosine falling from the top, then rising back; the duty sets where
    the fall ends), 1 square (the duty is the share of the cycle at the top), 2 curved triangle,
    3 ramp up, 4 ramp down (for 2 to 4 the duty bends the slopes: straight at 0.5). The waveform spans
    the amplitude, placed by the offset mode: 0 from 0 up, 1 centred on 0.5, 2 ending at 1.

    In band-limited mode a ramp up is read from shared band-limited tables instead, the band chosen
    by the frequency (one band per octave from C1 up), so that it does not alias.

    The frequency, rate, increment, phase offset, clock sync and position are a TableOscCore, which
    the DMX universe's oscillators share.

    Threads: getSample(), syncToClock() and the position run on the audio thread and allocate
    nothing. The setters and buildTables() run on whichever thread changes a setting (the audio
    thread included); they allocate nothing either. Nothing is locked: a rebuild while another thread
    reads may yield one sample from a half-built table. The constructor and prepareBandTables() are
    for the message thread.
*/
class WaveTableOsc
{
public:
    static constexpr int maxTableSize = 8000;
    static constexpr int numBands = 9;

    /**
        An oscillator with the given offset mode (0, 1 or 2) and amplitude: a 2 Hz sine-like wave of
        8000 points at 44100 Hz. Also makes sure the band-limited tables of 1024 points exist.
        Message thread.
    */
    WaveTableOsc (int offsetMode, float amplitude);

    /**
        Builds the shared band-limited tables for another table size (1 to 1024), so that a later
        buildTables() in band-limited mode at that size finds them. Returns false for a size out of
        that range. Message thread.
    */
    static bool prepareBandTables (int tableSize);

    //==============================================================================
    /**
        Sets the frequency in Hz, which sets the increment, the samples per cycle and the band at
        once; the same frequency again costs nothing. 0 stops the oscillator (increment 0).
    */
    void setFrequency (float newFrequency) noexcept;

    /**
        Locks the position to the GlobalClock, when the process-wide clock sync is on or force is
        set: the position becomes the clock's place within the current cycle (at the master speed)
        plus the phase offset. Audio thread.
    */
    void syncToClock (bool force) noexcept { core.syncToClock (force); }

    /** Sets the position to the phase offset alone. */
    void resetPhase() noexcept { core.resetPhase(); }

    /**
        Sets the phase offset to |x| modulo 1 and moves the running position by the change, so the
        wave keeps running; the same offset again does nothing. A non-finite x is ignored.
    */
    void setPhaseOffset (float x) noexcept { core.setPhaseOffset (x); }

    /** The sample at the current position. Audio thread. */
    float getSample() const noexcept;

    /**
        Fills the table for the current shape, duty, amplitude, offset mode and table size. A ramp up
        in band-limited mode takes the shared band-limited tables of the table size instead, when
        they have been prepared (1024 points always are), and leaves the main table as it was; the
        band tables read 0 until then. Any thread; allocates nothing.
    */
    void buildTables() noexcept;

    //==============================================================================
    /** The amplitude the waveform spans. Takes effect at the next buildTables(). */
    void setAmplitude (float newAmplitude) noexcept { amplitude = newAmplitude; }
    float getAmplitude() const noexcept { return amplitude; }

    /** The duty (0 to 1). Takes effect at the next buildTables(). */
    void setDuty (float newDuty) noexcept { duty = newDuty; }
    float getDuty() const noexcept { return duty; }

    /** A factor applied to the main table when it is not 1. Takes effect at the next buildTables(). */
    void setGain (float newGain) noexcept { gain = newGain; }
    float getGain() const noexcept { return gain; }

    /** The shape, 0 to 4 (any other leaves the table as it is). Takes effect at the next buildTables(). */
    void setShape (int newShape) noexcept { shape = newShape; }
    int getShape() const noexcept { return shape; }

    /** Where the waveform lies: 0, 1 or 2 (see the class comment). Takes effect at the next buildTables(). */
    void setOffsetMode (int newMode) noexcept { offsetMode = newMode; }
    int getOffsetMode() const noexcept { return offsetMode; }

    /**
        The number of points of one cycle, 1 to 8000 (clamped); the increment follows at once, the
        table at the next buildTables(). Band-limited mode needs 1024 or fewer.
    */
    void setTableSize (int numPoints) noexcept;
    int getTableSize() const noexcept { return core.getTableSize(); }

    /** The sample rate; the increment and the samples per cycle follow at once, keeping the frequency. */
    void setSampleRate (float newSampleRate) noexcept { core.setSampleRate (newSampleRate); }
    float getSampleRate() const noexcept { return core.getSampleRate(); }

    /** The read position in points; the user keeps it within 0 <= position < getTableSize(). */
    void setPosition (float newPosition) noexcept { core.setPosition (newPosition); }
    float getPosition() const noexcept { return core.getPosition(); }

    /** Read the main table with linear interpolation between points. */
    void setInterpolate (bool shouldInterpolate) noexcept { interpolate = shouldInterpolate; }
    bool isInterpolating() const noexcept { return interpolate; }

    /** Read the band-limited tables instead of the main table. Takes effect at once for reading. */
    void setBandLimited (bool shouldBeBandLimited) noexcept { bandLimited = shouldBeBandLimited; }
    bool isBandLimited() const noexcept { return bandLimited; }

    /** While held, every sample is 0.5. */
    void setHold (bool shouldHold) noexcept { hold = shouldHold; }
    bool isHeld() const noexcept { return hold; }

    float getFrequency() const noexcept { return core.getFrequency(); }
    float getIncrement() const noexcept { return core.getIncrement(); }
    float getSamplesPerCycle() const noexcept { return core.getSamplesPerCycle(); }
    float getPhaseOffset() const noexcept { return core.getPhaseOffset(); }

    /** The band table read in band-limited mode, 0 to 8. */
    int getBand() const noexcept { return band; }

    /** Entry i (0 to 7999) of the main table. */
    float getMainTableEntry (int i) const noexcept { return mainTable[(size_t) i]; }

private:
    void buildMainTable (float base) noexcept;

    const BandLimitedRamp* bandRamp = nullptr; // shared, not owned; null until a band-limited ramp is built
    float bandAmplitude = 0.0f;
    float bandBase = 0.0f;
    int band = 0;
    std::array<float, maxTableSize> mainTable{};
    float amplitude;
    float duty = 0.5f;
    float gain = 1.0f;
    TableOscCore core{maxTableSize};
    int offsetMode;
    int shape = 0;
    bool interpolate = false;
    bool bandLimited = false;
    bool hold = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveTableOsc)
};
