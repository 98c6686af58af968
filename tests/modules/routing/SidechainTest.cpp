/*
 * Checks the Sidechain modules, which carry audio from a sender to receivers over shared buses
 * picked by channel, and their switching between the "Chain", "Signal" and "Bypass" outputs. A
 * Node feeds one module and records its three outputs. The buses are shared by all modules in the
 * process, so nodes in a test affect one another through them. Joining and leaving happen as
 * settings are applied, by a slow tick in most tests, so the order of set() calls and ticks
 * decides who holds a seat. A sender must write before a receiver can read its frames.
 */
#include "AllocationCounter.h"
#include "RoutingTestSupport.h"

#include "modules/routing/Sidechain.h"

namespace
{
using namespace lumora::test;

constexpr int sidechainMono = 147, sidechainStereo = 148;
// Output positions, in the order of the module's output pins and of Node::sinks.
constexpr int chain = 0, signal = 1, bypass = 2;

/** One Sidechain module with a source on "In" and a stream sink on each of its three outputs. */
struct Node
{
    // The stereo flag of the built module, not the type id, decides which kind of pin is wired on
    // both sides.
    Node (TestRoot& root, int typeId) : source (&root)
    {
        module = makeModule<Sidechain> (root, typeId);

        for (size_t i = 0; i < 3; ++i)
        {
            // Each sink reserves its streams in advance, so recording does not allocate until
            // 65536 frames per channel are held.
            sinks[i] = std::make_unique<StreamSink> (&root);

            if (module->isStereo())
                module->getOutputPinsS()[i]->connect (sinks[i]->inS);
            else
                module->getOutputPinsM()[i]->connect (sinks[i]->in);
        }

        if (module->isStereo())
            source.outS->connect (module->getInputPinsS()[0]);
        else
            source.out->connect (module->getInputPinsM()[0]);
    }

    /** Mode (0 send, 1 receive), channel (0 = A) and power, applied by a slow tick. */
    void set (int mode, int channel, bool power)
    {
        // All three choices are set before the one tick, so the module moves to its new place in a
        // single step and does not pass through a half-changed setting.
        setChoice (*module, "Mode", mode);
        setChoice (*module, "Channel", channel);
        setChoice (*module, "Power", power ? 1 : 0);
        module->paramClockTick (64);
    }

    // A mono module gets the left block and the right is ignored. With n = 0 the call is a probe,
    // which the sinks record as a latency instead of samples.
    void send (const Block& left, const Block& right, int n = 64, int latency = 0)
    {
        if (module->isStereo())
            source.outS->write (left.data(), right.data(), n, latency, false);
        else
            source.out->write (left.data(), n, latency, false);
    }

    StreamSink& out (int index) { return *sinks[(size_t) index]; }

    TestSource source;
    std::unique_ptr<Sidechain> module;
    std::array<std::unique_ptr<StreamSink>, 3> sinks;
};

// Nodes are locals of the test bodies, so they are destroyed before the root, and the shared buses
// go with the last of them before the next test starts.
class SidechainBuses : public ::testing::Test
{
protected:
    TestRoot root{false, false};
    std::mt19937 random{11};
};

// The buses appear with the first module and go with the last: the inner node's end changes
// nothing, the outer one's removes them. Channels 0 to 5 exist and 6 yields null. The first check
// needs every module of earlier tests to be gone.
TEST_F (SidechainBuses, TheBusesLiveAsLongAsAnySidechainModule)
{
    EXPECT_EQ (SidechainBus::get (0), nullptr);
    // With no module alive, nothing is there to mark.
    {
        Node a (root, sidechainMono);
        EXPECT_NE (SidechainBus::get (0), nullptr);
        EXPECT_NE (SidechainBus::get (5), nullptr);
        EXPECT_EQ (SidechainBus::get (6), nullptr);
        {
            Node b (root, sidechainStereo);
            EXPECT_EQ (Sidechain::getInstanceCount(), 2);
        }
        EXPECT_NE (SidechainBus::get (0), nullptr);
    }
    EXPECT_EQ (SidechainBus::get (0), nullptr);
    EXPECT_EQ (Sidechain::getInstanceCount(), 0);
}

TEST_F (SidechainBuses, ASenderCarriesItsInputToAReceiverOnTheSameChannel)
{
    for (const auto& [senderId, receiverId] :
         {std::pair (sidechainMono, sidechainMono), std::pair (sidechainStereo, sidechainStereo),
          std::pair (sidechainMono, sidechainStereo), std::pair (sidechainStereo, sidechainMono)})
    {
        SCOPED_TRACE (testing::Message() << senderId << " -> " << receiverId);
        Node sender (root, senderId), receiver (root, receiverId);
        sender.set (0, 2, true);
        // Alone on the bus: the sender passes its input on "Bypass".
        EXPECT_EQ (sender.module->getBypassState(), 1);
        EXPECT_EQ (sender.module->getChainState(), 0);

        receiver.set (1, 2, true);
        // The sender ticks again now that a receiver has joined, and must go on passing its input
        // on "Bypass".
        sender.module->paramClockTick (64);
        EXPECT_EQ (receiver.module->getChainState(), 1);
        EXPECT_EQ (receiver.module->getSignalState(), 1);
        EXPECT_EQ (receiver.module->getBypassState(), 0);
        EXPECT_EQ (sender.module->getBypassState(), 1);

        const auto l = randomBlock (random), r = randomBlock (random);
        const auto own = randomBlock (random);
        // The sender writes first so that 64 frames are queued when the receiver's block asks for
        // them; the other way round, "Chain" would carry zeros.
        sender.send (l, r, 64, 3);
        receiver.send (own, own, 64, 9);

        ASSERT_EQ (sender.out (bypass).left.size(), 64u);
        ASSERT_EQ (receiver.out (chain).left.size(), 64u);
        ASSERT_EQ (receiver.out (signal).left.size(), 64u);

        for (size_t i = 0; i < 64; ++i)
        {
            ASSERT_EQ (receiver.out (chain).left[i], l[i]);
            // A mono sender leaves the right ring silent; a mono receiver takes the left.
            const float right = receiver.module->isStereo() ? (sender.module->isStereo() ? r[i] : 0.0f) : l[i];
            ASSERT_EQ (receiver.out (chain).right[i], right);
            ASSERT_EQ (receiver.out (signal).left[i], own[i]);
        }

        // "Signal" and "Bypass" keep the latency their input brought, so the probe is not under-reported.
        sender.send (l, r, 0, 4);
        // A send of zero frames reaches the sink as a probe, which stores the latency it arrived
        // with.
        EXPECT_EQ (sender.out (bypass).lastProbe, 4);
        receiver.send (own, own, 0, 6);
        EXPECT_EQ (receiver.out (signal).lastProbe, 6);
    }
}

// A receiver takes a whole block from its queue or nothing. With 40 frames queued and 64 asked
// for, it puts out 64 zeros and leaves the 40 in place.
TEST_F (SidechainBuses, AShortQueueReadsZerosAndKeepsItsFramesForLater)
{
    Node sender (root, sidechainMono), receiver (root, sidechainMono);
    sender.set (0, 0, true);
    receiver.set (1, 0, true);
    sender.module->paramClockTick (64);

    Block ramp{};
    // The ramp starts at 1, so no real sample can be taken for a zero of an underrun.
    for (size_t i = 0; i < 64; ++i)
        ramp[i] = (float) i + 1.0f;

    sender.send (ramp, ramp, 40);
    receiver.send (ramp, ramp);
    ASSERT_EQ (receiver.out (chain).left.size(), 64u);
    EXPECT_EQ (receiver.out (chain).left, std::vector<float> (64, 0.0f));

    sender.send (ramp, ramp, 40);
    receiver.send (ramp, ramp);
    ASSERT_EQ (receiver.out (chain).left.size(), 128u);

    // Now 40 + 40 = 80 frames are queued, and the 64 read are the whole first ramp followed by
    // samples 0 to 23 of the second.
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ (receiver.out (chain).left[64 + i], ramp[i % 40]) << i;

    // What is left is 80 - 64 = 16 frames.
    EXPECT_EQ (SidechainBus::get (0)->getQueued (0), 16u);
}

// When the queue is full, new frames push out the oldest, so it holds the last "capacity" frames
// written and reading resumes at the oldest of those. The test needs a capacity below the 25600
// frames it writes.
TEST_F (SidechainBuses, AReceiverThatStopsReadingKeepsTheOldestRingOfFrames)
{
    Node sender (root, sidechainMono), receiver (root, sidechainMono);
    sender.set (0, 1, true);
    receiver.set (1, 1, true);
    sender.module->paramClockTick (64);

    Block block{};
    float next = 0.0f;

    for (int b = 0; b < 400; ++b)
    {
        // Each sample is its own frame number, so a value read back tells which frame it was. The
        // numbers stay far below 2^24 and are exact as floats.
        for (auto& s : block)
            s = next++;

        sender.send (block, block);
    }

    EXPECT_EQ (SidechainBus::get (1)->getQueued (0), SidechainBus::capacity);
    receiver.send (block, block);
    ASSERT_EQ (receiver.out (chain).left.size(), 64u);
    // After the loop "next" is 25600, one past the last frame written, so the oldest frame still
    // held is 25600 minus the capacity.
    EXPECT_EQ (receiver.out (chain).left[0], next - (float) SidechainBus::capacity);
}

// A bus has one sender seat, and the first module to be set takes it. The second stays pending and
// works as if off the bus.
TEST_F (SidechainBuses, ASecondSenderWaitsForTheSeatAndJoinsAtTheNextTickAfterItFrees)
{
    Node first (root, sidechainMono), receiver (root, sidechainMono);
    auto second = std::make_unique<Node> (root, sidechainMono);
    first.set (0, 3, true);
    second->set (0, 3, true);
    receiver.set (1, 3, true);

    EXPECT_EQ (SidechainBus::get (3)->sender, first.module.get());
    EXPECT_TRUE (second->module->isJoinPending());

    const auto a = constantBlock (1.0f), b = constantBlock (2.0f);
    second->send (b, b);
    EXPECT_EQ (second->out (bypass).left.size(), 64u) << "off the bus, the input passes on Bypass";

    // Switching the first sender off frees the seat at its own tick, but the second does not get
    // it until it ticks itself.
    setChoice (*first.module, "Power", 0);
    first.module->paramClockTick (64);
    EXPECT_EQ (SidechainBus::get (3)->sender, nullptr);

    second->module->paramClockTick (64);
    EXPECT_EQ (SidechainBus::get (3)->sender, second->module.get());
    second->send (b, b);
    receiver.send (a, a);
    ASSERT_EQ (receiver.out (chain).left.size(), 64u);
    // The 2 is the second sender's constant; the receiver's own input was 1.
    EXPECT_EQ (receiver.out (chain).left[0], 2.0f);
}

// A bus seats six receivers. The seventh keeps its wish to join and gets in at its first tick
// after a seat is free.
TEST_F (SidechainBuses, JoiningOrLeavingResetsTheBusAndASeventhReceiverIsRefused)
{
    Node sender (root, sidechainStereo);
    std::vector<std::unique_ptr<Node>> receivers;
    sender.set (0, 4, true);

    for (int i = 0; i < 7; ++i)
    {
        receivers.push_back (std::make_unique<Node> (root, sidechainStereo));
        receivers.back()->set (1, 4, true);
    }

    auto* bus = SidechainBus::get (4);
    EXPECT_EQ (bus->getNumReceivers(), 6);
    auto& seventh = *receivers.back();
    EXPECT_FALSE (seventh.module->isOnBus());
    EXPECT_TRUE (seventh.module->isJoinPending());
    // Refused, it is no joined receiver: its input passes on "Bypass" and "Chain" stays silent.
    EXPECT_EQ (seventh.module->getBypassState(), 1);
    EXPECT_EQ (seventh.module->getChainState(), 0);

    const auto block = randomBlock (random);
    sender.send (block, block);
    EXPECT_EQ (bus->getQueued (0), 64u);

    // The first receiver leaves: the queues of the others are emptied, and the seventh gets a seat.
    receivers.front()->set (1, 4, false);
    EXPECT_EQ (bus->getNumReceivers(), 5);
    // The 64 frames queued before are gone: a change of members empties the queues, so the
    // receivers that stay start again from an empty one.
    EXPECT_EQ (bus->getQueued (0), 0u);
    seventh.module->paramClockTick (64);
    EXPECT_TRUE (seventh.module->isOnBus());
    EXPECT_EQ (bus->getNumReceivers(), 6);
}

// Being set to receive on a channel in use is not enough. With power off the module passes its
// input on "Bypass", and the "Chain" sink gets no blocks at all, not even zeros.
TEST_F (SidechainBuses, APoweredOffReceiverIsNotRoutedAsJoined)
{
    Node sender (root, sidechainMono), receiver (root, sidechainMono), off (root, sidechainMono);
    sender.set (0, 5, true);
    receiver.set (1, 5, true);
    off.set (1, 5, false);

    EXPECT_EQ (off.module->getChainState(), 0);
    EXPECT_EQ (off.module->getSignalState(), 0);
    EXPECT_EQ (off.module->getBypassState(), 1);

    const auto block = randomBlock (random);
    off.send (block, block);
    EXPECT_EQ (off.out (bypass).left.size(), 64u);
    EXPECT_TRUE (off.out (chain).left.empty());
}

TEST_F (SidechainBuses, PowerAndDirectExcludeEachOtherAndDirectFeedsTheHostSideChainOnChain)
{
    Node node (root, sidechainStereo);
    node.set (1, 0, true);
    EXPECT_TRUE (node.module->isOnBus());

    setChoice (*node.module, "Direct SC", 1);
    // The tick settles the conflict in favour of the switch just turned on: "Power" is set back to
    // 0 and the module leaves the bus.
    node.module->paramClockTick (64);
    EXPECT_TRUE (node.module->isDirectSidechain());
    EXPECT_EQ (node.module->findParam ("Power")->getValue(), 0.0f);
    EXPECT_FALSE (node.module->isOnBus());
    EXPECT_EQ (node.module->getChainState(), 1);
    EXPECT_EQ (node.module->getBypassState(), 0);

    const auto hostL = randomBlock (random), hostR = randomBlock (random), own = randomBlock (random);
    // The host's samples are handed to the module directly, not through the "In" pin, and
    // setHostFed() follows them. The graph's block comes last, so the checks can tell the two
    // inputs apart.
    node.module->startHostBlock (256);
    EXPECT_EQ (node.module->processStereo (hostL.data(), hostR.data(), 64, 0, false), 0);
    node.module->setHostFed();
    node.send (own, own, 64, 2);

    // "Chain" carries the host's side chain; the graph's own input reaches no output.
    ASSERT_EQ (node.out (chain).left.size(), 64u);
    EXPECT_EQ (node.out (chain).left[7], hostL[7]);
    EXPECT_EQ (node.out (chain).right[7], hostR[7]);
    EXPECT_TRUE (node.out (bypass).left.empty());
    EXPECT_TRUE (node.out (signal).left.empty());

    // Turning Power on turns Direct SC off again.
    setChoice (*node.module, "Power", 1);
    node.module->paramClockTick (64);
    EXPECT_FALSE (node.module->isDirectSidechain());
    EXPECT_EQ (node.module->findParam ("Direct SC")->getValue(), 0.0f);
}

// The third module is given no mode, channel or power here, yet its rate change must still clear
// the 64 frames waiting on channel 0.
TEST_F (SidechainBuses, ARateChangeOfAnyModuleEmptiesEveryQueue)
{
    Node sender (root, sidechainMono), receiver (root, sidechainMono), other (root, sidechainMono);
    sender.set (0, 0, true);
    receiver.set (1, 0, true);
    sender.send (constantBlock (1.0f), constantBlock (1.0f));
    EXPECT_EQ (SidechainBus::get (0)->getQueued (0), 64u);

    other.module->setSampleRate (44100);
    EXPECT_EQ (SidechainBus::get (0)->getQueued (0), 0u);
}

TEST_F (SidechainBuses, SwitchesFromARefreshApplyAtTheNextBlockAndNoBlockAllocates)
{
    Node sender (root, sidechainStereo), receiver (root, sidechainStereo);
    setChoice (*sender.module, "Power", 1);
    setChoice (*receiver.module, "Power", 1);
    setChoice (*receiver.module, "Mode", 1);
    sender.module->refreshParams();
    receiver.module->refreshParams();
    // Index -1 means on no bus, although "Power" is already set. The joining is left to the calls
    // in the loop below.
    EXPECT_EQ (sender.module->getBusIndex(), -1) << "a refresh leaves the bus to the audio thread";

    const auto block = randomBlock (random);
    // Counting starts before the modules join, so joining the bus is held to the same rule as the
    // blocks.
    AllocationCounter allocations;

    for (int slice = 0; slice < 20; ++slice)
    {
        sender.module->startHostBlock (64);
        // The receiver runs before the sender, so it reads what an earlier slice queued. The 20
        // slices leave room for that delay and for the joins.
        receiver.send (block, block);
        sender.send (block, block);
        sender.module->paramClockTick (64);
        receiver.module->paramClockTick (64);
    }

    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (sender.module->isOnBus());
    EXPECT_TRUE (receiver.module->isOnBus());
    EXPECT_FALSE (receiver.out (chain).left.empty());
}
} // namespace
