#pragma once

#include <atomic>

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
