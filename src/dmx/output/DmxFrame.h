#pragma once

#include "dmx/modules/DmxChMod.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

/** Sizes of the channel table. */
namespace DmxSizes
{
constexpr int universeCount = 16;
constexpr int channelsPerUniverse = 512;
constexpr int channelCount = universeCount * channelsPerUniverse;
constexpr int usbFrameSize = channelsPerUniverse + 1;
} // namespace DmxSizes

/** A copy of everything one output pass needs, taken under the channel-table lock. */
struct DmxTableCopy
{
    DmxTableCopy();

    std::array<std::uint8_t, DmxSizes::channelCount> values{};
    std::array<std::uint8_t, DmxSizes::channelCount> dimmable{};
    std::array<std::int32_t, DmxSizes::channelCount> zeroMaster{};
    /** The modified channel modifiers with their 0-based channels, in channel order. */
    std::vector<std::pair<int, DmxChMod>> modifiers;
    /** The output patch: 1-based (source, destination) pairs in the order they were added. */
    std::vector<std::pair<int, int>> patch;
    float grandMaster = 1.0f;
};

/** What one pass produces: all universes after modifiers, master and patch, and the USB frame. */
struct DmxRenderedFrame
{
    std::array<std::uint8_t, DmxSizes::channelCount> universes{};
    /** Start code 0, then the 512 channels of the highest universe selected by usbUniverseMask. */
    std::array<std::uint8_t, DmxSizes::usbFrameSize> usbFrame{};
    int usbUniverseMask = 1;
};

/**
    Builds a frame from a table copy: modifiers, then the grand master on dimmable channels, then
    the zero-master values when the master is exactly 0, then the patch, then the USB frame from the
    universes selected by usbUniverseMask (the highest wins). A pure function; it allocates only
    when the patch snapshot needs room (scratch is reused between calls).
*/
void renderDmxFrame (const DmxTableCopy& table, int usbUniverseMask, DmxRenderedFrame& out,
                     std::vector<std::uint8_t>& patchScratch);
