#pragma once

#include "engine/clock/GlobalClock.h"

#include <atomic>
#include <cmath>

/*
    Process-wide settings that every table oscillator follows. The DMX universe writes them (the
    clock-sync flag from the settings, the speed factor from its "Master Speed" parameter) on the
    message or audio thread; the oscillators and the modulator modules read them on the audio thread.
    Both are lock-free atomics, safe from any thread.
*/

/** The speed factor of all oscillators that follow the master speed (1 at load). */
inline std::atomic<float> masterSpeedFactor{1.0f};

/** True while oscillators keep their phase locked to the GlobalClock (on at load). */
inline std::atomic<bool> clockSync{true};

static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

/** The master speed factor, 1 while it is no finite number. Any thread. */
inline float masterSpeed() noexcept
{
    const float m = masterSpeedFactor.load (std::memory_order_relaxed);
    return std::isfinite (m) ? m : 1.0f;
}

/**
    Where a table oscillator stands on the GlobalClock, before wrapping into its table: the samples
    of the clock within the current cycle (samplesPerCycle slowed or sped by the master speed),
    times the increment, plus the phase offset. Without a finite cycle (frequency or speed 0) it
    stands at its phase offset. Audio thread; allocates nothing.
*/
inline double clockSyncedPosition (double samplesPerCycle, double increment, int tableSize, float phaseOffset) noexcept
{
    const auto samples = (double) GlobalClock::instance().getSamplePosition();
    const auto speed = (double) masterSpeedFactor.load (std::memory_order_relaxed);
    const double cycle = speed != 0.0 ? samplesPerCycle / speed : 0.0;
    const double withinCycle = (cycle != 0.0 && std::isfinite (cycle)) ? std::fmod (samples, cycle) : 0.0;

    return std::trunc (withinCycle) * speed * increment + (tableSize - 1) * (double) phaseOffset;
}

/** A read position wrapped into 0 .. tableSize; 0 for a position that is no number. */
inline float wrapTablePosition (double p, int tableSize) noexcept
{
    const double size = tableSize;

    // Within one table length either side, fmod's remainder is p itself or p - size, which is
    // exact there (Sterbenz's lemma): the same value to the bit without a division.
    if (p >= size && p < 2.0 * size)
        p -= size;
    else if (!(p > -size && p < size))
        p = std::fmod (p, size);

    if (p < 0.0)
        p += size;

    const auto wrapped = (float) p;
    return wrapped < (float) tableSize && wrapped >= 0.0f ? wrapped : 0.0f;
}

/** The read position of a table oscillator at the start of its cycle: its phase offset. */
inline float phaseStartPosition (float phaseOffset, int tableSize) noexcept
{
    return wrapTablePosition ((double) ((float) (tableSize - 1) * phaseOffset), tableSize);
}

/**
    Sets a table oscillator's phase offset to |x| wrapped into 0 .. 1 and moves its read position by
    the change, so that the wave shifts rather than restarts. A value that is no finite number
    changes nothing.
*/
inline void movePhaseOffset (float x, float& position, float& phaseOffset, int tableSize) noexcept
{
    if (!std::isfinite (x))
        return;

    const float newOffset = std::fmod (std::abs (x), 1.0f);

    if (newOffset == phaseOffset)
        return;

    position = wrapTablePosition ((double) (position + (newOffset - phaseOffset) * (float) (tableSize - 1)), tableSize);
    phaseOffset = newOffset;
}

//==============================================================================
/**
    The running state every table oscillator shares, whatever its table: the frequency, the sample
    rate, the increment and the samples per cycle that follow from them, the phase offset and the
    read position within a table of tableSize points. The table itself belongs to the oscillator
    that holds the core.

    Threads: as the oscillator that holds it; nothing here locks or allocates.
*/
class TableOscCore
{
public:
    /** A core at 44100 Hz with frequency 0 and position 0 on a table of the given size. */
    explicit TableOscCore (int numPoints) noexcept : tableSize (numPoints) {}

    /**
        Sets the frequency in Hz, which sets the increment and the samples per cycle; 0 stops the
        oscillator. Returns false, changing nothing, for the frequency it already has.
    */
    bool setFrequency (float newFrequency) noexcept
    {
        if (newFrequency == frequency)
            return false;

        frequency = newFrequency;
        samplesPerCycle = newFrequency != 0.0f ? sampleRate / newFrequency : 0.0f;
        updateIncrement();
        return true;
    }

    /** Sets the sample rate; the increment and the samples per cycle follow, keeping the frequency. */
    void setSampleRate (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        samplesPerCycle = frequency != 0.0f ? sampleRate / frequency : 0.0f;
        updateIncrement();
    }

    /** Sets the number of points of a cycle (the caller keeps it at 1 or more); the increment follows. */
    void setTableSize (int numPoints) noexcept
    {
        tableSize = numPoints;
        updateIncrement();
    }

    /**
        Locks the position to the GlobalClock when forced or while the process-wide clock sync is on
        (see clockSyncedPosition()). Audio thread.
    */
    void syncToClock (bool force) noexcept
    {
        if (!(force || clockSync.load (std::memory_order_relaxed)))
            return;

        position = wrapTablePosition (
            clockSyncedPosition ((double) samplesPerCycle, (double) increment, tableSize, phaseOffset), tableSize);
    }

    /**
        The position syncToClock() sets, from the samples of the clock within the current cycle
        already taken (trunc of fmod of the clock's samples by the cycle, as clockSyncedPosition()
        takes them) and the master speed read with them: the same arithmetic in the same order, for
        a caller that syncs many oscillators to one reading of the clock.
    */
    void syncToCyclePosition (double samplesIntoCycle, double speed) noexcept
    {
        position = wrapTablePosition (
            samplesIntoCycle * speed * (double) increment + (tableSize - 1) * (double) phaseOffset, tableSize);
    }

    /** Sets the position to the phase offset alone. */
    void resetPhase() noexcept { position = phaseStartPosition (phaseOffset, tableSize); }

    /** Sets the phase offset to |x| modulo 1, moving the running position by the change (see movePhaseOffset()). */
    void setPhaseOffset (float x) noexcept { movePhaseOffset (x, position, phaseOffset, tableSize); }

    /** Moves the position on by the given number of points, wrapped into 0 .. tableSize. */
    void advance (double points) noexcept { position = wrapTablePosition ((double) position + points, tableSize); }

    float getFrequency() const noexcept { return frequency; }
    float getIncrement() const noexcept { return increment; }
    float getSamplesPerCycle() const noexcept { return samplesPerCycle; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getPhaseOffset() const noexcept { return phaseOffset; }
    int getTableSize() const noexcept { return tableSize; }

    /** The read position in points; the user keeps it within 0 <= position < getTableSize(). */
    float getPosition() const noexcept { return position; }
    void setPosition (float newPosition) noexcept { position = newPosition; }

private:
    void updateIncrement() noexcept { increment = (float) tableSize / sampleRate * frequency; }

    float frequency = 0.0f;
    float increment = 0.0f;
    float samplesPerCycle = 0.0f;
    float sampleRate = 44100.0f;
    float phaseOffset = 0.0f;
    float position = 0.0f;
    int tableSize;
};
