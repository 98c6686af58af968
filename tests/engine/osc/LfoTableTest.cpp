#include "engine/osc/LfoTable.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
std::vector<double> entries (const LfoTable& table, int from, int count)
{
    std::vector<double> values;
    for (int i = from; i < from + count; ++i)
        values.push_back (table.getEntry (i));
    return values;
}

/** A table of the given size, amplitude 1 from 0 (offset mode 0), built for the shape. */
std::unique_ptr<LfoTable> makeTable (int shape, int size, int edge = 0, double duty = 0.5)
{
    auto table = std::make_unique<LfoTable>();
    table->setOffsetMode (0);
    table->setShape (shape);
    table->setTableSize (size);
    table->setEdgeLength (edge);
    table->setDuty (duty);
    table->build();
    return table;
}
} // namespace

TEST (LfoTable, FrequencySetsTheTableSizeAndPointLength)
{
    struct Case
    {
        double frequency;
        int tableSize;
        double pointLength;
    };

    const Case cases[]{
        {2.0, 8000, 2.75625}, // 22050 samples per cycle spread over 8000 points
        {10.0, 4410, 1.0},    // one point per sample
        {11.0, 4009, 1.0},    // 4009.09 samples, truncated
        {100000.0, 1, 1.0},   // a cycle shorter than a sample keeps one point
    };

    auto table = std::make_unique<LfoTable>();
    EXPECT_EQ (table->getFrequency(), 2.0f);
    EXPECT_EQ (table->getTableSize(), 8000);
    EXPECT_DOUBLE_EQ (table->getPointLength(), 2.75625);

    for (const auto& c : cases)
    {
        table->setFrequency (c.frequency);
        EXPECT_EQ (table->getTableSize(), c.tableSize) << c.frequency;
        EXPECT_DOUBLE_EQ (table->getPointLength(), c.pointLength) << c.frequency;
    }
}

TEST (LfoTable, SameFrequencyDoesNotRebuild)
{
    auto table = std::make_unique<LfoTable>();
    table->setFrequency (10.0);
    const double top = table->getEntry (0);

    table->setShape (3);
    table->setFrequency (10.0);
    EXPECT_EQ (table->getEntry (0), top);

    table->setFrequency (10.5);
    EXPECT_EQ (table->getEntry (0), 0.0); // a ramp from the floor
}

TEST (LfoTable, ConstructorBuildsASineEndingAtOne)
{
    auto table = std::make_unique<LfoTable>();
    EXPECT_DOUBLE_EQ (table->getEntry (0), 1.0);
    EXPECT_NEAR (table->getEntry (2000), 0.5, 1e-12);
    EXPECT_NEAR (table->getEntry (4000), 0.0, 1e-12);
    EXPECT_NEAR (table->getEntry (6000), 0.5, 1e-12);
}

TEST (LfoTable, ShapesWithSlopedEdges)
{
    // Square of 100 points, duty 0.5, edges of 10: 40 at the top, 10 falling, 40 at the floor, 10 rising.
    auto square = makeTable (1, 100, 10);
    EXPECT_EQ (entries (*square, 38, 3), (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_NEAR (square->getEntry (41), 0.9, 1e-12);
    EXPECT_NEAR (square->getEntry (49), 0.1, 1e-12);
    EXPECT_EQ (entries (*square, 50, 40), std::vector<double> (40, 0.0));
    EXPECT_NEAR (square->getEntry (91), 0.1, 1e-12);
    EXPECT_NEAR (square->getEntry (99), 0.9, 1e-12);

    auto triangle = makeTable (2, 100);
    EXPECT_EQ (entries (*triangle, 0, 1), std::vector<double>{1.0});
    EXPECT_DOUBLE_EQ (triangle->getEntry (25), 0.5);
    EXPECT_DOUBLE_EQ (triangle->getEntry (50), 0.0);
    EXPECT_DOUBLE_EQ (triangle->getEntry (99), 49.0 / 50.0);

    auto rampUp = makeTable (3, 100, 20);
    EXPECT_DOUBLE_EQ (rampUp->getEntry (40), 0.5);
    EXPECT_DOUBLE_EQ (rampUp->getEntry (80), 1.0);
    EXPECT_DOUBLE_EQ (rampUp->getEntry (90), 0.5);

    auto rampDown = makeTable (4, 100);
    EXPECT_DOUBLE_EQ (rampDown->getEntry (0), 1.0);
    EXPECT_NEAR (rampDown->getEntry (99), 0.01, 1e-12);

    // Offset mode 1 centres the waveform; a gain scales it.
    auto centred = makeTable (1, 100);
    centred->setOffsetMode (1);
    centred->setAmplitude (0.5);
    centred->setGain (2.0);
    centred->build();
    EXPECT_DOUBLE_EQ (centred->getEntry (0), 1.5);
    EXPECT_DOUBLE_EQ (centred->getEntry (99), 0.5);
}

TEST (LfoTable, OddTriangleLeavesTheLastEntryAndEdgesNeverWriteBeyondTheCycle)
{
    auto table = makeTable (1, 8000); // a square: the second half at 0
    table->setShape (2);
    table->setTableSize (101);
    table->build();
    EXPECT_DOUBLE_EQ (table->getEntry (99), 49.0 / 50.0);
    EXPECT_EQ (table->getEntry (100), 1.0); // kept from the square

    // Edges longer than the cycle fill it, and the points beyond it keep their content.
    table->setShape (1);
    table->setTableSize (100);
    table->setEdgeLength (80);
    table->build();
    EXPECT_EQ (table->getEntry (100), 1.0);
    EXPECT_EQ (table->getEntry (3999), 1.0);
    EXPECT_EQ (table->getEntry (4000), 0.0);
}

TEST (LfoTable, RebuildsMakeNoHeapAllocation)
{
    auto table = std::make_unique<LfoTable>();
    LUMORA_EXPECT_NO_ALLOCATIONS (for (int shape = 0; shape < 5; ++shape) {
        table->setShape (shape);
        table->setEdgeLength (shape * 3);
        table->setFrequency (1.0 + shape);
        table->build();
    });
}
