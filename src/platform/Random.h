#pragma once

#include <cstdint>

namespace platform
{

/** The largest value that nextRandom() returns. */
constexpr int randomMax = 32767;

/**
    The project-wide random generator: the classic linear congruential generator
    x = x * 214013 + 2531011, returning (x >> 16) & 0x7FFF, so values lie in 0..32767.
    Starts as if seeded with 1.

    Safe from any thread (lock-free); concurrent callers each get a distinct step of the sequence.
*/
int nextRandom() noexcept;

/** Restarts the sequence from a seed. Safe from any thread. */
void seedRandom (std::uint32_t seed) noexcept;

} // namespace platform
