#pragma once

// Small pieces the module families share: switch and note-length entries, block buffers, the
// parameter clock, choice indexes.

#include "engine/graph/ADspModule.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/ChannelPins.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace module_support
{
/** The entries of an off/on switch parameter. */
inline const char* const switchNames[] = {"OFF", "ON"};

/** The note lengths of a tempo-synced time: a beat divided into 16, 8, 6, 4, 3 or 2 parts. */
inline const char* const noteUnitNames[] = {"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"};

/** The most samples per channel a pin callback receives. */
constexpr int maxBlock = 64;

/** One buffer per channel, on the stack of a block callback. */
template <int numChannels> using Buffers = std::array<std::array<float, maxBlock>, (size_t) numChannels>;

/** Joins the root's slow parameter list, when the module has a root. Message thread. */
inline void joinParamClock (ADspModule& module)
{
    if (auto* clock = module.getParamClock())
        clock->addModule (&module);
}

/** Leaves the root's parameter lists, when the module has a root. Message thread. */
inline void leaveParamClock (ADspModule& module)
{
    if (auto* clock = module.getParamClock())
        clock->removeModule (&module);
}

/** The selected entry of a choice parameter at the slice's first sample, kept inside its entries. */
inline int choiceIndex (const EnumParam& param) noexcept
{
    return std::clamp (param.getIndex (true, false), 0, std::max (0, param.getNumItems() - 1));
}

/** The bound beyond which a module's output counts as run away. */
constexpr float runawayLimit = 65536.0f;

/** True when a sample of the first n is beyond +-runawayLimit or not a number. */
inline bool ranAway (const float* samples, int n) noexcept
{
    int within = 1;

    for (int i = 0; i < n; ++i)
        within &= (int) (std::abs (samples[i]) <= runawayLimit);

    return within == 0;
}

/** ranAway() over every channel of the buffers. */
template <int numChannels> bool ranAway (const Buffers<numChannels>& buffers, int n) noexcept
{
    bool any = false;

    for (const auto& channel : buffers)
        any |= ranAway (channel.data(), n);

    return any;
}

/** Zeroes the first n samples of every channel. */
template <int numChannels> void silence (Buffers<numChannels>& buffers, int n) noexcept
{
    for (auto& channel : buffers)
        std::fill_n (channel.data(), n, 0.0f);
}

/** The buffers as a block for an output pin. */
template <int numChannels> ChannelBlock<numChannels> blockOf (const Buffers<numChannels>& buffers) noexcept
{
    ChannelBlock<numChannels> block{};

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        block[c] = buffers[c].data();

    return block;
}

/** Writes an empty block (a latency probe) to the output with the latency given. */
template <int numChannels>
int writeProbe (typename ChannelPins<numChannels>::Output& output, int latency, bool silent) noexcept
{
    static const float none[1] = {};
    ChannelBlock<numChannels> empty;
    empty.fill (none);
    return ChannelPins<numChannels>::write (output, empty, 0, latency, silent);
}

/**
    Values that a parameter tick records and the block path takes over. The tick may run on the
    message thread (refreshParams) while the audio thread processes, so it only stores; the next
    block (or latency probe) on the audio thread applies what changed.
*/
template <size_t numValues> class PendingValues
{
public:
    /** Nothing taken yet: the first store is always pending. */
    PendingValues() noexcept
    {
        for (auto& value : taken)
            value.store (std::nanf (""), std::memory_order_relaxed);
    }

    /** Records the values; marks them pending when any differs from what the block path took last. */
    void store (const std::array<float, numValues>& values) noexcept
    {
        bool changed = false;

        for (size_t i = 0; i < numValues; ++i)
        {
            pending[i].store (values[i], std::memory_order_relaxed);
            changed |= values[i] != taken[i].load (std::memory_order_relaxed);
        }

        // Published after the values, so that the block that sees the mark also sees them.
        if (changed)
            dirty.store (true, std::memory_order_release);
    }

    /** When values are pending, copies them into out, remembers them as taken and returns true. Audio thread. */
    bool take (std::array<float, numValues>& out) noexcept
    {
        if (!dirty.exchange (false, std::memory_order_acquire))
            return false;

        for (size_t i = 0; i < numValues; ++i)
        {
            out[i] = pending[i].load (std::memory_order_relaxed);
            taken[i].store (out[i], std::memory_order_relaxed);
        }

        return true;
    }

private:
    std::array<std::atomic<float>, numValues> pending{};
    std::array<std::atomic<float>, numValues> taken{};
    std::atomic<bool> dirty{false};
};
} // namespace module_support
