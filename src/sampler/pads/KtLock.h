#pragma once

#include <atomic>
#include <chrono>
#include <thread>

/**
    The sampler's scoped busy-flag lock over its pads' playing settings (notes, layers, volumes,
    envelopes, outputs, filters).

    The message thread waits for the flag (sleeping 1 ms between looks); the audio thread tries it once
    and, when the message thread holds it, goes on without it (see isHeld()). It is not re-entrant:
    no holder takes it again while holding it.
*/
class KtLock
{
public:
    enum class Mode
    {
        wait,   ///< message thread: until the flag is free
        tryOnce ///< audio thread: one attempt, never waits
    };

    KtLock (std::atomic<bool>& busyFlag, Mode mode) noexcept : flag (busyFlag)
    {
        if (mode == Mode::tryOnce)
        {
            held = !flag.exchange (true, std::memory_order_acquire);
            return;
        }

        while (flag.exchange (true, std::memory_order_acquire))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        held = true;
    }

    virtual ~KtLock()
    {
        if (held)
            flag.store (false, std::memory_order_release);
    }

    /** True when this lock took the flag. */
    bool isHeld() const noexcept { return held; }

    KtLock (const KtLock&) = delete;
    KtLock& operator= (const KtLock&) = delete;

private:
    std::atomic<bool>& flag;
    bool held = false;
};
