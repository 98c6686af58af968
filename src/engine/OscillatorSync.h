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
