/*
 * Turns one table copy into the bytes to send. Every stage works in place on the output buffer, so
 * each sees the result of the one before and their order decides the final byte. Nothing here
 * takes a lock, because the input is a private copy.
 */
#include "dmx/output/DmxFrame.h"

#include <algorithm>
#include <cstring>

DmxTableCopy::DmxTableCopy()
{
    dimmable.fill (1);
    zeroMaster.fill (-1);
}

void renderDmxFrame (const DmxTableCopy& table, int usbUniverseMask, DmxRenderedFrame& out,
                     std::vector<std::uint8_t>& patchScratch)
{
    auto& buffer = out.universes;
    buffer = table.values;

    for (const auto& [channel, modifier] : table.modifiers)
        if (channel >= 0 && channel < DmxSizes::channelCount && modifier.modified)
            buffer[(size_t) channel] = (std::uint8_t) modifier.apply (buffer[(size_t) channel]);

    const float master = table.grandMaster;

    // The product is truncated: 201 at master 0.5 gives 100.
    if (master != 1.0f)
        for (size_t i = 0; i < buffer.size(); ++i)
            if (table.dimmable[i] != 0)
                buffer[i] = (std::uint8_t) (int) ((float) buffer[i] * master);

    if (master == 0.0f)
        for (size_t i = 0; i < buffer.size(); ++i)
            if (table.zeroMaster[i] >= 0)
                buffer[i] = (std::uint8_t) std::min (table.zeroMaster[i], 255);

    if (!table.patch.empty())
    {
        // Sources are read from this snapshot and cleared before any destination is written. The
        // pairs 1 to 2 and 2 to 1 therefore swap two channels, and of two pairs with the same
        // destination the later one wins.
        patchScratch.assign (buffer.begin(), buffer.end());
        const auto inRange = [] (int ch) { return ch >= 1 && ch <= DmxSizes::channelCount; };

        for (const auto& [source, destination] : table.patch)
            if (inRange (source) && inRange (destination))
                buffer[(size_t) source - 1] = 0;

        for (const auto& [source, destination] : table.patch)
            if (inRange (source) && inRange (destination))
                buffer[(size_t) destination - 1] = patchScratch[(size_t) source - 1];
    }

    out.usbUniverseMask = usbUniverseMask;
    out.usbFrame.fill (0);

    for (int u = 0; u < DmxSizes::universeCount; ++u)
        if ((usbUniverseMask & 0xffff & (1 << u)) != 0)
            std::memcpy (out.usbFrame.data() + 1, buffer.data() + u * DmxSizes::channelsPerUniverse,
                         (size_t) DmxSizes::channelsPerUniverse);
}
