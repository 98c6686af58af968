#pragma once

#include <cstdint>

namespace platform
{

/**
    Milliseconds of a steady clock that never goes back; its origin is arbitrary (fixed per boot).
    Safe from any thread, including the audio thread.
*/
std::uint64_t steadyMilliseconds() noexcept;

/**
    A 32-bit millisecond counter that wraps about every 49.7 days: the low 32 bits of
    steadyMilliseconds(). Compare two readings by unsigned subtraction. Safe from any thread.
*/
std::uint32_t millisecondCounter() noexcept;

/** A high-resolution steady counter in ticks. Safe from any thread. */
std::int64_t highResolutionTicks() noexcept;

/** The number of highResolutionTicks() per second. */
std::int64_t highResolutionTicksPerSecond() noexcept;

} // namespace platform
