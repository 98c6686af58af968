#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

/**
    The process-wide sample clock. It counts the samples the engine has processed (64 per slice), so
    that oscillators and sequencers in different modules stay in phase with each other, and it is
    re-anchored to the host's position at every block while the host plays.

    The position is a 64-bit count held in an atomic: the audio thread writes it and any thread may
    read it. Every operation is lock-free and allocates nothing.
*/
class GlobalClock
{
public:
    /**
        The process's clock, at position 0 from the library's load and never deleted. Safe from any
        thread.
    */
    static GlobalClock& instance() noexcept;

    /**
        Puts the process's clock back to how it was created (position 0). The first processor
        instance calls it when it starts. Message thread.
    */
    static void resetInstance() noexcept;

    ~GlobalClock() = default;

    /** The sample position. Safe from any thread. */
    std::int64_t getSamplePosition() const noexcept { return samplePosition.load (std::memory_order_relaxed); }

    /** Sets the sample position (host anchoring, the recorder transport's jumps). Audio thread. */
    void setSamplePosition (std::int64_t newPosition) noexcept
    {
        samplePosition.store (newPosition, std::memory_order_relaxed);
    }

    /** Adds numSamples to the position; the compound calls it with 64 after every slice. Audio thread. */
    void advance (std::int64_t numSamples) noexcept
    {
        samplePosition.fetch_add (numSamples, std::memory_order_relaxed);
    }

private:
    constexpr GlobalClock() noexcept = default;

    std::atomic<std::int64_t> samplePosition{0};
    static_assert (std::atomic<std::int64_t>::is_always_lock_free);
    static_assert (std::is_trivially_destructible_v<std::atomic<std::int64_t>>);

    JUCE_DECLARE_NON_COPYABLE (GlobalClock)
};
