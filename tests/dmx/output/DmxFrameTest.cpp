/*
 * Feeds hand-built table copies to renderDmxFrame and checks the bytes that come out. A table
 * passes through its channel modifiers, then the grand master with the zero-master values, then
 * the patch, and the result fills both the universes and the single USB frame. The helpers take
 * channel numbers from 1, while the table's own arrays and modifier entries are indexed from 0.
 */
#include "dmx/output/DmxFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A table with the given 1-based channel values; everything else at its defaults. */
DmxTableCopy tableWith (std::vector<std::pair<int, int>> values)
{
    DmxTableCopy table;

    // Channels must lie between 1 and the table size: channel 1 goes to index 0, and a 0 would
    // wrap round to a huge index.
    for (auto [channel, value] : values)
        table.values[(size_t) channel - 1] = (std::uint8_t) value;

    return table;
}

DmxRenderedFrame render (const DmxTableCopy& table, int usbMask = 1)
{
    // The scratch buffer is only working space for the renderer, so a fresh one per call is enough
    // and its contents are dropped.
    DmxRenderedFrame frame;
    std::vector<std::uint8_t> scratch;
    renderDmxFrame (table, usbMask, frame, scratch);
    return frame;
}

int out (const DmxRenderedFrame& frame, int channel)
{
    return frame.universes[(size_t) channel - 1];
}

TEST (DmxFrame, GrandMasterAndZeroMasterTable)
{
    struct Case
    {
        float master;
        int dimmableAt255, fixedAt255, dimmableWithZeroValue, fixedWithZeroValue;
    };

    // Channel 1: dimmable at 255; 2: not dimmable at 255; 3: dimmable at 200 with zero-master 40;
    // 4: not dimmable at 10 with zero-master 90.
    const std::vector<Case> cases{
        {1.0f, 255, 255, 200, 10},
        {0.5f, 127, 255, 100, 10},
        {0.0f, 0, 255, 40, 90},
    };

    for (const auto& c : cases)
    {
        auto table = tableWith ({{1, 255}, {2, 255}, {3, 200}, {4, 10}});
        // Index 1 is channel 2 and index 3 is channel 4. At half master 255 becomes 127.5 and
        // truncates to 127, while the fixed channels pass unchanged. At master 0 a zero-master
        // value replaces the output even of fixed channel 4, which goes from 10 to 90.
        table.dimmable[1] = 0;
        table.dimmable[3] = 0;
        table.zeroMaster[2] = 40;
        table.zeroMaster[3] = 90;
        table.grandMaster = c.master;

        const auto frame = render (table);
        EXPECT_EQ (out (frame, 1), c.dimmableAt255) << c.master;
        EXPECT_EQ (out (frame, 2), c.fixedAt255) << c.master;
        EXPECT_EQ (out (frame, 3), c.dimmableWithZeroValue) << c.master;
        EXPECT_EQ (out (frame, 4), c.fixedWithZeroValue) << c.master;
    }
}

TEST (DmxFrame, PatchPairs)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<int, int>> patch;
        std::vector<std::pair<int, int>> expected;
    };

    // Sources are read from the table as it was before patching: with 1 to 2 and 2 to 3, channel 3
    // gets 22 and not the 11 that has just moved into channel 2. A source that receives nothing
    // itself becomes 0, even when a later pair has overwritten its destination.
    const std::vector<Case> cases{
        {"chained pairs take the old values", {{1, 2}, {2, 3}}, {{1, 0}, {2, 11}, {3, 22}, {4, 44}}},
        {"a source that is no destination goes dark", {{4, 8000}}, {{4, 0}, {8000, 44}, {1, 11}}},
        {"the last pair to a destination wins", {{1, 5}, {2, 5}}, {{5, 22}, {1, 0}, {2, 0}}},
        {"swap", {{1, 2}, {2, 1}}, {{1, 22}, {2, 11}}},
        {"pairs outside the table are skipped", {{0, 2}, {1, 8193}, {3, 1}}, {{1, 33}, {2, 22}, {3, 0}}},
    };

    for (const auto& c : cases)
    {
        auto table = tableWith ({{1, 11}, {2, 22}, {3, 33}, {4, 44}});
        table.patch = c.patch;
        const auto frame = render (table);

        for (auto [channel, value] : c.expected)
            EXPECT_EQ (out (frame, channel), value) << c.name << " channel " << channel;
    }
}

TEST (DmxFrame, ModifiersRunBeforeMasterAndPatch)
{
    auto table = tableWith ({{1, 0}, {2, 255}, {3, 128}});
    DmxChMod range;
    range.setMinVal (100);
    range.setMaxVal (200);
    DmxChMod neutral;
    // Each entry pairs a 0-based index with its modifier. Channel 1 shows the order: 0 becomes 100
    // and is then halved to 50, whereas dimming first would leave the full 100.
    table.modifiers = {{0, range}, {1, range}, {2, neutral}};
    table.grandMaster = 0.5f;
    table.patch = {{2, 10}};

    const auto frame = render (table);
    EXPECT_EQ (out (frame, 1), 50) << "range gives 100, the master halves it";
    EXPECT_EQ (out (frame, 10), 100) << "range gives 200, halved, then patched";
    EXPECT_EQ (out (frame, 2), 0);
    EXPECT_EQ (out (frame, 3), 64) << "an unmodified entry is not applied";
}

TEST (DmxFrame, UsbFrameCarriesTheHighestSelectedUniverse)
{
    struct Case
    {
        int mask;
        int expectedFirstChannel;
    };

    // Bit 0 stands for universe 1, so 0b101 selects universe 3 and 0x8001 universe 16. Bit 16 lies
    // beyond the last universe and gives an empty frame, as does a mask of 0.
    const std::vector<Case> cases{{1, 1}, {0b101, 3}, {0x8001, 16}, {0x10000, 0}, {0, 0}};

    DmxTableCopy table;

    for (int u = 0; u < DmxSizes::universeCount; ++u)
    {
        // Marks both ends of each universe, so a frame cut from the wrong place shows up. Universe
        // 3 starts with 3 and ends with 102, which is 99 + 3.
        table.values[(size_t) u * 512] = (std::uint8_t) (u + 1);
        table.values[(size_t) u * 512 + 511] = (std::uint8_t) (100 + u);
    }

    for (const auto& c : cases)
    {
        const auto frame = render (table, c.mask);
        EXPECT_EQ (frame.usbFrame[0], 0) << "start code";
        EXPECT_EQ (frame.usbFrame[1], c.expectedFirstChannel) << c.mask;
        EXPECT_EQ (frame.usbFrame[512], c.expectedFirstChannel == 0 ? 0 : 99 + c.expectedFirstChannel) << c.mask;
        EXPECT_EQ (frame.usbUniverseMask, c.mask);
    }
}

TEST (DmxFrame, AllUniversesAreRendered)
{
    DmxTableCopy table;

    for (size_t i = 0; i < table.values.size(); ++i)
        table.values[i] = (std::uint8_t) (i * 7);

    // With modifiers, master and patch at their defaults, rendering must hand back the table byte
    // for byte.
    const auto frame = render (table);
    EXPECT_EQ (frame.universes, table.values);
}
} // namespace
