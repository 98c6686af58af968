#pragma once

#include "engine/GlobalClock.h"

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
