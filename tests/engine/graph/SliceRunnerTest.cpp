/*
 * Drives SliceRunner with blocks of many sizes and checks the samples, counters and bus positions
 * it produces against exact values. The central helper is a client with a known delay: the runner
 * calls it back to prime, to connect the capture bus and to process 64 samples at a time, and it
 * pushes its result into the runner's own bus. A test creates a runner, usually prepares it and
 * picks the bus type, builds the client on it, requests a prime and then runs blocks. Since the
 * client's delay is known, an output sample can be predicted from its index alone.
 */
#include "AllocationCounter.h"
#include "TestSignals.h"

#include "engine/graph/SliceRunner.h"
#include "engine/pins/DestBus.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{
using Form = SliceRunner::Form;
// The tests' worked numbers, such as 64 queued after a prime, assume this is 64.
constexpr int slice = SliceRunner::sliceSize;

const char* formName (Form form)
{
    switch (form)
    {
        case Form::mono:
            return "mono";
        case Form::stereo:
            return "stereo";
        case Form::sidechain:
            return "sidechain";
    }

    // Reached only for a value outside the three enumerators. With no default case, compilers that
    // check enum switches can warn when a form is added.
    return "?";
}

/**
    A graph of two delay lines: each slice's left and right input reach the capture bus `delay`
    samples later, the right one with the side-chain left added in the side-chain form. It records
    what the runner asks of it, in storage sized in advance.
*/
class DelayGraph : public SliceRunner::Client
{
public:
    // The line sizes read `delay`, so that member must stay declared ahead of the lines: members
    // are initialised in declaration order. The value-initialised lines start as zeros, which
    // gives the first `delay` output samples their silence. The runner is held by reference and
    // must outlive the graph.
    explicit DelayGraph (SliceRunner& runnerToUse, int delaySamples = 0)
        : runner (runnerToUse), delay (delaySamples), lineLeft ((size_t) (delay + slice)),
          lineRight ((size_t) (delay + slice))
    {
        // Room for 16384 slice positions, so the push_back in runSlice does not allocate. The
        // no-allocation test runs about 16000 samples in all, which at 64 per slice stays far
        // below this.
        slicePositions.reserve (1 << 14);
    }

    void queuePrimed (Form form) noexcept override
    {
        ++primes;
        primedForm = form;
    }

    void connectCapture (DestBus& bus, Form) noexcept override
    {
        ++connects;
        connectedBus = &bus;
    }

    // Reads one slice from each input, delays both channels and pushes them to the bus fetched
    // from the runner. That bus must exist by now, as the pointer is dereferenced unchecked.
    // Position and count are recorded before the silent exit, so a silent graph still shows that
    // its slices ran.
    void runSlice (Form form, const SliceRunner::Inputs& inputs) noexcept override
    {
        auto& bus = *runner.getCaptureBus();
        slicePositions.push_back (bus.getLeftPos());
        ++slices;

        // Leaves before the delay lines are fed, so slices run while silent neither push output
        // nor move the lines on.
        if (silent)
            return;

        std::array<float, slice> mixed{};
        // Mono has a single input, so it feeds both lines; the other forms take the right channel
        // from the second pointer.
        const float* right = form == Form::mono ? inputs[0] : inputs[1];

        for (int i = 0; i < slice; ++i)
            mixed[(size_t) i] = right[i] + (form == Form::sidechain ? inputs[2][i] : 0.0f);

        std::array<float, slice> outLeft{}, outRight{};
        delayLine (lineLeft, inputs[0], outLeft.data());
        delayLine (lineRight, mixed.data(), outRight.data());

        // A bus offers either one stereo input or a left and right pair, and the null check tells
        // which. In the mono form the right push is still made on the paired bus, and the capture
        // bus test expects its right position to stay at 0.
        if (auto* stereoIn = bus.getStereoInput())
        {
            stereoIn->push (outLeft.data(), outRight.data(), slice);
        }
        else
        {
            bus.getLeftInput()->push (outLeft.data(), slice);
            bus.getRightInput()->push (outRight.data(), slice);
        }
    }

    SliceRunner& runner;
    // Extra samples of latency on top of the slice the runner itself adds.
    const int delay;
    bool silent = false;
    int primes = 0;
    Form primedForm = Form::mono;
    // Goes up once per piece of a block, not once per block, when a block is larger than the
    // prepared size.
    int connects = 0;
    // Not owned: points into the runner and is only compared, never dereferenced.
    DestBus* connectedBus = nullptr;
    int slices = 0;
    std::vector<int> slicePositions; // the bus's left position as each slice starts

private:
    /** The line holds the last `delay` inputs, then room for one slice. */
    void delayLine (std::vector<float>& line, const float* in, float* out) const noexcept
    {
        // The new slice goes in behind the kept samples, the oldest 64 come out, and the rest
        // moves to the front. With a delay of 37 the line holds 101 samples: the output is 37 old
        // ones and the first 27 new ones, and the last 37 new ones are kept. With a delay of 0 the
        // output is the input and the final copy moves nothing. The forward copy is valid because
        // its destination starts before its source.
        std::copy_n (in, slice, line.begin() + delay);
        std::copy_n (line.begin(), slice, out);
        std::copy (line.begin() + slice, line.end(), line.begin());
    }

    std::vector<float> lineLeft, lineRight;
};

using lumora::test::ramp;

struct Blocks
{
    const char* name;
    std::vector<int> sizes;
};

// Sizes just below, at and above one slice, single samples, blocks larger than the sizes the
// latency test prepares, and empty blocks at the start and in between.
const std::vector<Blocks>& runnerBlockSequences()
{
    static const std::vector<Blocks> sequences{
        {"ones", std::vector<int> (150, 1)},
        {"63", std::vector<int> (9, 63)},
        {"64", std::vector<int> (6, 64)},
        {"65", std::vector<int> (9, 65)},
        {"1000", {1000, 1000}},
        {"mixed with empty blocks", {0, 1, 0, 63, 64, 0, 65, 1000, 1, 0, 127, 129}},
    };

    return sequences;
}

/** Runs the blocks one after another through the runner, each at its place in the buffers. */
void runBlocks (SliceRunner& runner, SliceRunner::Client& graph, Form form, const std::vector<int>& sizes,
                const std::vector<float>& left, const std::vector<float>& right, const std::vector<float>& sidechain,
                std::vector<float>& outLeft, std::vector<float>& outRight)
{
    size_t position = 0;

    for (int n : sizes)
    {
        // The fourth pointer stays null because DelayGraph reads at most the first three.
        const SliceRunner::Inputs inputs{left.data() + position, right.data() + position, sidechain.data() + position,
                                         nullptr};
        runner.run (graph, form, inputs, outLeft.data() + position, outRight.data() + position, n);
        // An empty block leaves the position alone, so the next one continues at the same sample.
        position += (size_t) n;
    }
}

//==============================================================================
TEST (SliceRunner, OutputIsTheInputDelayedByExactlyTheReportedLatency)
{
    for (const Form form : {Form::mono, Form::stereo, Form::sidechain})
        for (const bool stereoBus : {false, true})
            for (const int graphLatency : {0, 37, 100})
                for (const int prepared : {0, 64, 256})
                    for (const auto& blocks : runnerBlockSequences())
                    {
                        SCOPED_TRACE (testing::Message()
                                      << formName (form) << ", stereo bus " << stereoBus << ", graph latency "
                                      << graphLatency << ", prepared " << prepared << ", blocks " << blocks.name);
                        SliceRunner runner;

                        if (prepared > 0)
                            runner.prepare (prepared);

                        runner.ensureCaptureBus (stereoBus);
                        DelayGraph graph (runner, graphLatency);
                        // The runner is told the same latency the graph really has; the two must
                        // agree for the expected offsets below to hold.
                        const int latency = runner.setGraphLatency (graphLatency);
                        ASSERT_EQ (latency, graphLatency + slice);
                        ASSERT_EQ (runner.getLatency(), latency);
                        runner.requestPrime();

                        const int total = std::accumulate (blocks.sizes.begin(), blocks.sizes.end(), 0);
                        const auto left = ramp (total, 0.0f);
                        const auto right = ramp (total, 100000.0f);
                        const auto sidechain = ramp (total, 500000.0f);
                        // Filled with -1 so that a sample the runner never wrote differs from the
                        // silence expected at the start.
                        std::vector<float> outLeft ((size_t) total, -1.0f), outRight ((size_t) total, -1.0f);

                        runBlocks (runner, graph, form, blocks.sizes, left, right, sidechain, outLeft, outRight);
                        // One request gives one prime, however many blocks follow.
                        EXPECT_EQ (graph.primes, 1);
                        EXPECT_EQ (graph.primedForm, form);

                        for (int i = 0; i < total; ++i)
                        {
                            // Wraps to a huge index while i is below the latency, so it may be
                            // used only behind the `i < latency` checks. With a graph latency of
                            // 37 the total is 101: output 100 is still zero and output 101 is
                            // input 0. A sequence shorter than the latency, such as 150 ones
                            // against 164, must come out wholly silent.
                            const auto source = (size_t) (i - latency);
                            const float expectedLeft = i < latency ? 0.0f : left[source];
                            ASSERT_EQ (outLeft[(size_t) i], expectedLeft) << "sample " << i;

                            // The mono form leaves the right output alone.
                            float expectedRight = -1.0f;

                            if (form == Form::stereo)
                                expectedRight = i < latency ? 0.0f : right[source];
                            else if (form == Form::sidechain)
                                expectedRight = i < latency ? 0.0f : right[source] + sidechain[source];

                            ASSERT_EQ (outRight[(size_t) i], expectedRight) << "right sample " << i;
                        }
                    }
}

TEST (SliceRunner, TheGraphLatencyCountsFromZero)
{
    const struct
    {
        // Negative latencies count as 0, so the reported value never drops below one slice: -1000
        // gives 64 and 37 gives 101. Before any call the runner reports 0.
        int graph, reported;
    } cases[]{{-1, 64}, {-1000, 64}, {0, 64}, {1, 65}, {37, 101}};

    for (const auto& c : cases)
    {
        SliceRunner runner;
        EXPECT_EQ (runner.getLatency(), 0);
        EXPECT_EQ (runner.setGraphLatency (c.graph), c.reported) << c.graph;
        EXPECT_EQ (runner.getLatency(), c.reported) << c.graph;
    }
}

TEST (SliceRunner, SlicesRunAndCarriesFollowTheQueue)
{
    struct Case
    {
        std::vector<int> blocks; // after a prime
        // Entry b belongs to block b: slices run during that block alone, then the queued and
        // carried counts once it has returned.
        std::vector<int> slices, queued, carried;
    };

    // T is the queued count plus the block size, starting from 64 after a prime. (T - 1) / 64
    // slices run and the remainder stays queued, so at least one sample is left. For 100 then 100:
    // T = 164 runs 2 slices and leaves 36, then T = 136 runs 2 and leaves 8.
    const std::vector<Case> cases{
        {{512}, {8}, {64}, {0}},                          // T = 576
        {{100, 100}, {2, 2}, {36, 8}, {28, 56}},          // T = 164, then T = 136
        {{64, 64}, {1, 1}, {64, 64}, {0, 0}},             // T = 128 runs one slice, not two
        {{1}, {1}, {1}, {63}},                            // T = 65
        {{63, 65}, {1, 1}, {63, 64}, {1, 0}},             // T = 127, then T = 128
        {{1000, 1}, {16, 0}, {40, 41}, {24, 23}},         // T = 1064, then T = 41
        {{0, 63, 1}, {0, 1, 0}, {64, 63, 64}, {0, 1, 0}}, // 64 queued run nothing until a sample more arrives
    };

    // The counts must not depend on the prepared size: with 64 the block of 1000 is split into
    // pieces, with 1024 it runs whole.
    for (const int prepared : {64, 1024})
        for (const auto& c : cases)
        {
            SliceRunner runner;
            runner.prepare (prepared);
            runner.ensureCaptureBus (false);
            DelayGraph graph (runner);
            runner.requestPrime();

            for (size_t b = 0; b < c.blocks.size(); ++b)
            {
                SCOPED_TRACE (testing::Message()
                              << "prepared " << prepared << ", first block " << c.blocks[0] << ", block " << b);
                // One extra element keeps the vectors non-empty for a block of 0, where data() of
                // an empty vector may be null.
                std::vector<float> in ((size_t) c.blocks[b] + 1, 0.5f), out ((size_t) c.blocks[b] + 1);
                const int before = graph.slices;

                runner.run (graph, Form::mono, {in.data(), nullptr, nullptr, nullptr}, out.data(), nullptr,
                            c.blocks[b]);
                EXPECT_EQ (graph.slices - before, c.slices[b]);
                EXPECT_EQ (runner.getQueuedInputCount(), c.queued[b]);
                EXPECT_EQ (runner.getCarriedOutputCount(), c.carried[b]);

                // Every output sample a slice made is handed back or carried: one slice in all.
                EXPECT_EQ (runner.getQueuedInputCount() + runner.getCarriedOutputCount(), slice);
            }
        }
}

TEST (SliceRunner, TheCaptureBusTakesEachBlocksOutputAfterTheCarriedSamples)
{
    for (const Form form : {Form::mono, Form::stereo, Form::sidechain})
        for (const bool stereoBus : {false, true})
        {
            SCOPED_TRACE (testing::Message() << formName (form) << ", stereo bus " << stereoBus);
            SliceRunner runner;
            runner.prepare (256);
            runner.ensureCaptureBus (stereoBus);
            auto* bus = runner.getCaptureBus();
            ASSERT_NE (bus, nullptr);
            EXPECT_EQ (bus->getStereoInput() != nullptr, stereoBus);

            DelayGraph graph (runner);
            runner.requestPrime();
            std::vector<float> in (1000, 0.25f), outLeft (1000), outRight (1000);
            int connectsBefore = 0;

            for (const int n : {100, 100, 1, 63, 700, 0})
            {
                SCOPED_TRACE (testing::Message() << "block " << n);
                // Read before the run, since the run replaces it and the capacity check below
                // needs the old value.
                const int carried = runner.getCarriedOutputCount();
                graph.slicePositions.clear();

                runner.run (graph, form, {in.data(), in.data(), in.data(), in.data()}, outLeft.data(), outRight.data(),
                            n);

                // The graph is connected to the runner's own bus before the slices of every piece
                // (a block of 700 runs in three pieces of at most 256).
                EXPECT_EQ (graph.connectedBus, bus);
                // The division rounds up: 700 gives 955 / 256 = 3. An empty block still connects
                // once, which the rounding alone would give as 0.
                EXPECT_EQ (graph.connects - connectsBefore, n == 0 ? 1 : (n + 255) / 256);
                connectsBefore = graph.connects;

                // Within one piece the slices follow each other in the bus, which starts where the
                // carried output ends and holds what the block hands back plus one slice.
                if (n <= 256)
                {
                    for (size_t i = 0; i < graph.slicePositions.size(); ++i)
                        EXPECT_EQ (graph.slicePositions[i], (int) i * slice) << "slice " << i;

                    // The second block of 100 meets 28 carried samples, so the capacity is 100 -
                    // 28 + 64 = 136.
                    EXPECT_EQ (bus->getCapacity(), n - carried + slice);
                }

                // Only the stereo forms give the bus a right buffer.
                if (!stereoBus && !graph.slicePositions.empty())
                {
                    // Checked only when a slice ran, since without one nothing was pushed; the
                    // block of 1 is such a case here.
                    EXPECT_EQ (bus->getRightPos() > 0, form != Form::mono);
                }
            }
        }
}

TEST (SliceRunner, WhatTheGraphDoesNotWriteIsSilenceAfterTheCarriedOutput)
{
    SliceRunner runner;
    runner.prepare (512);
    runner.ensureCaptureBus (true);
    DelayGraph graph (runner);
    runner.requestPrime();

    const auto first = ramp (100, 0.0f);
    std::vector<float> left (100, -1.0f), right (100, -1.0f);
    runner.run (graph, Form::stereo, {first.data(), first.data(), nullptr, nullptr}, left.data(), right.data(), 100);
    // T = 64 + 100 = 164 runs two slices, which make 128 samples: 64 of silence from the prime and
    // first[0] to first[63]. The block takes 100 of them, ending at first[35], so 28 are carried,
    // starting at first[36].
    ASSERT_EQ (runner.getCarriedOutputCount(), 28);

    // The graph falls silent: the 28 samples it made last time come first, then nothing.
    graph.silent = true;
    std::vector<float> in (100, 9.0f);
    runner.run (graph, Form::stereo, {in.data(), in.data(), nullptr, nullptr}, left.data(), right.data(), 100);

    for (int i = 0; i < 100; ++i)
    {
        // The offset 36 is where the first block stopped reading the graph's output.
        const float expected = i < 28 ? first[(size_t) (i + 36)] : 0.0f;
        ASSERT_EQ (left[(size_t) i], expected) << i;
        ASSERT_EQ (right[(size_t) i], expected) << i;
    }
}

TEST (SliceRunner, APrimeStartsTheQueueAgainOnTheNextBlockEvenAnEmptyOne)
{
    // With 0 the empty block itself must consume the prime; with 100 the prime and the first
    // samples arrive together. The final output has to be the same.
    for (const int firstAfterPrime : {0, 100})
    {
        SliceRunner runner;
        runner.prepare (512);
        runner.ensureCaptureBus (false);
        DelayGraph graph (runner);
        runner.requestPrime();

        std::vector<float> in = ramp (300, 0.0f), out (300);
        // Leaves 36 samples queued and 28 carried, so there is old material for the next prime to
        // drop.
        runner.run (graph, Form::mono, {in.data(), nullptr, nullptr, nullptr}, out.data(), nullptr, 100);
        EXPECT_FALSE (runner.isPrimePending());
        EXPECT_EQ (graph.primes, 1);

        // A block without a prime carries on; one with a prime forgets what was queued.
        runner.requestPrime();
        EXPECT_TRUE (runner.isPrimePending());
        const auto again = ramp (300, 1000.0f);
        runner.run (graph, Form::mono, {again.data(), nullptr, nullptr, nullptr}, out.data(), nullptr, firstAfterPrime);
        EXPECT_FALSE (runner.isPrimePending());
        EXPECT_EQ (graph.primes, 2);
        // Runs the rest of the 300 samples without a new request, so the prime count must stay at
        // 2.
        runner.run (graph, Form::mono, {again.data() + firstAfterPrime, nullptr, nullptr, nullptr},
                    out.data() + firstAfterPrime, nullptr, 300 - firstAfterPrime);
        EXPECT_EQ (graph.primes, 2);

        // 64 zeros and then the second ramp from its start: any leftover of the first run would
        // show in the opening samples.
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (out[(size_t) i], i < slice ? 0.0f : again[(size_t) (i - slice)]) << i;
    }
}

TEST (SliceRunner, ABlockBeforePrepareSizesTheRunnerAndAReleasedOneStartsAgain)
{
    SliceRunner runner;
    EXPECT_EQ (runner.getBufferCapacity(), 0);
    EXPECT_EQ (runner.getCaptureBus(), nullptr);

    // The second round repeats the first on the same runner after release(), so it starts from the
    // same empty state and must size itself again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        DelayGraph graph (runner);
        runner.requestPrime();
        const auto in = ramp (2000, 0.0f);
        std::vector<float> out (2000);
        // Neither prepare nor ensureCaptureBus was called, so this run has to create both the
        // buffers and the bus before its first slice.
        runner.run (graph, Form::mono, {in.data(), nullptr, nullptr, nullptr}, out.data(), nullptr, 2000);

        EXPECT_EQ (runner.getBufferCapacity(), SliceRunner::defaultBlockSize);
        ASSERT_NE (runner.getCaptureBus(), nullptr);
        EXPECT_EQ (graph.connectedBus, runner.getCaptureBus());

        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (out[(size_t) i], i < slice ? 0.0f : in[(size_t) (i - slice)]) << i;

        runner.release();
        EXPECT_EQ (runner.getBufferCapacity(), 0);
        EXPECT_EQ (runner.getCaptureBus(), nullptr);
    }
}

TEST (SliceRunner, APreparedRunnerMakesNoHeapAllocationWhateverTheBlockSizes)
{
    for (const bool stereoBus : {false, true})
    {
        SliceRunner runner;
        runner.prepare (256);
        runner.ensureCaptureBus (stereoBus);
        // The graph's lines and its position storage are allocated here, outside the counted
        // section, so they do not disturb the count.
        DelayGraph graph (runner, 37);
        runner.setGraphLatency (37);
        runner.requestPrime();

        // Each block starts at the front of these buffers, so they need only hold the largest one,
        // 4096.
        std::vector<float> in (5000, 0.5f), outLeft (5000), outRight (5000);
        const SliceRunner::Inputs inputs{in.data(), in.data(), in.data(), in.data()};

        // Covers blocks far above the prepared 256, an empty block, a change of form between runs
        // without a prime, and a prime in mid-stream.
        LUMORA_EXPECT_NO_ALLOCATIONS ({
            for (int n : {1, 63, 64, 65, 1000, 0, 4096, 17})
                for (const Form form : {Form::mono, Form::stereo, Form::sidechain})
                    runner.run (graph, form, inputs, outLeft.data(), outRight.data(), n);

            runner.requestPrime();
            runner.run (graph, Form::stereo, inputs, outLeft.data(), outRight.data(), 100);
        });
        // Shows that slices really ran, as a runner that did nothing would also allocate nothing.
        EXPECT_GT (graph.slices, 0);
    }
}
} // namespace
