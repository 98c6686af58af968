/*
 * Drives output pins, input pins and parameters through small hand-wired graphs and checks what
 * travels in each direction. Blocks, latency and the active flag go downstream, while the number
 * returned by write or push comes back up from the sinks. PassModule stands for a module that
 * hands on what it gets, and AnswerModule for a sink that replies with a fixed number and counts
 * its blocks. Connections are checked from both ends, through the lists of the output and the
 * events recorded by the module that owns the input. The last test repeats pushes and flag changes
 * while counting allocations, so everything that may grow is reserved beforehand.
 */
#include "engine/core/ChangeCodes.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include "AllocationCounter.h"
#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using lumora::test::AnswerModule;
using lumora::test::PassModule;
using lumora::test::PinEvent;
using lumora::test::RecordingObserver;
using lumora::test::TestRoot;

// Sample i is i / 64, so the block climbs from 0 to 63/64 and each index has its own value; a
// sample copied to the wrong place shows up.
std::array<float, 64> ramp()
{
    std::array<float, 64> samples{};

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) i / 64.0f;

    return samples;
}

//==============================================================================
TEST (OutputPinM, AnswersTheSmallestLatencyOfItsInputs)
{
    struct Case
    {
        const char* name;
        // One sink is connected for each entry, in this order; an empty list leaves the output
        // without pins.
        std::vector<int> answers;
        int expected;
    };

    // The rule behind the rows: negative answers and answers from 1000000 up are passed over, the
    // smallest of the rest wins, and -1 is returned when none is left. With 128, -1 and 64 the -1
    // is dropped and 64 beats 128.
    const Case cases[] = {
        {"128, -1 and 64", {128, -1, 64}, 64},
        {"nothing connected", {}, -1},
        {"only -1", {-1, -1}, -1},
        {"1000000 counts as no sink", {1000000, 300}, 300},
        {"only 1000000 and more", {1000000, 2000000}, -1},
        {"0 is a real answer", {5, 0}, 0},
        {"other negatives never count", {-7, 12}, 12},
    };

    const auto samples = ramp();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PassModule source (nullptr);
        std::vector<std::unique_ptr<AnswerModule>> targets;

        for (int answer : c.answers)
        {
            targets.push_back (std::make_unique<AnswerModule> (nullptr, answer));
            source.out->connect (targets.back()->in);
        }

        // The block goes straight into the output pin, so the source module adds nothing and the
        // latency of 3 must arrive unchanged.
        EXPECT_EQ (source.out->write (samples.data(), 64, 3, false), c.expected);

        // Sinks whose answer does not count still have to be fed, so each target is checked
        // whatever it replied.
        for (auto& target : targets)
        {
            EXPECT_EQ (target->blocks, 1);
            EXPECT_EQ (target->lastLatency, 3);
            EXPECT_EQ (target->lastCount, 64);
        }
    }
}

TEST (OutputPinM, FeedsConnectedParametersButNeverCountsThem)
{
    TestRoot root;
    PassModule source (&root);
    PassModule owner (&root);
    auto* a = new ADspParam (&owner, "A", 0.0f, 1.0f, 0.0f, false, false);
    auto* b = new ADspParam (&owner, "B", 0.0f, 1.0f, 0.0f, false, false);
    owner.addParam (a);
    owner.addParam (b);
    source.out->connectParam (a);
    source.out->connectParam (b);

    const auto samples = ramp();
    // Both parameters take the block, yet neither is a sink: the result is -1, and not the latency
    // of 17 that was passed in.
    EXPECT_EQ (source.out->write (samples.data(), 64, 17, false), -1);

    // The first, second and last index show that the whole block arrived and not just one value
    // for it.
    for (auto* param : {a, b})
        for (int i : {0, 1, 63})
            EXPECT_FLOAT_EQ (param->getValueAt (i), samples[(size_t) i]);

    // With a pin as well, only the pin's answer counts.
    AnswerModule sink (&root, 40);
    source.out->connect (sink.in);
    EXPECT_EQ (source.out->write (samples.data(), 64, 0, false), 40);
}

TEST (OutputPinM, ALatencyProbeCarriesNoSamplesAndAddsEachModulesLatency)
{
    // source -> a (8) -> b (0) -> c (24) -> sink that answers what it receives
    struct Sink : public ADspModule
    {
        Sink() : ADspModule (3, "Sink", 48000.0, nullptr)
        {
            // The pin calls monoIn for what is pushed into it, so the checks in there run during
            // the push below.
            addInputPinM (in = new InputPinM (this, "In", &Sink::monoIn, false));
        }

        void sampleRateChanged() override {}
        void paramClockTick (int) override {}

        // A probe comes as a null pointer with a count of zero, so the samples must not be read
        // here. Returning the latency received turns the sum gathered on the way down into the
        // answer that travels back up.
        int monoIn (const float* samples, int numSamples, int latency, bool) noexcept
        {
            EXPECT_EQ (samples, nullptr);
            EXPECT_EQ (numSamples, 0);
            return latency;
        }

        InputPinM* in;
    } sink;

    PassModule a (nullptr, "a", 8), b (nullptr, "b", 0), c (nullptr, "c", 24);
    a.out->connect (b.in);
    b.out->connect (c.in);
    c.out->connect (sink.in);

    // The push starts at the input of a, so a's own latency is included: 0 + 8 + 0 + 24 = 32.
    EXPECT_EQ (a.in->push (nullptr, 0), 32);
}

TEST (InputPinM, ReconnectingLeavesTheFirstOutputThenJoinsTheSecond)
{
    PassModule first (nullptr), second (nullptr), target (nullptr);

    first.out->connect (target.in);
    EXPECT_EQ (target.in->getConnectedOutput(), first.out);
    EXPECT_EQ (target.events, std::vector<PinEvent> ({{"connected", target.in}}));

    // No disconnect comes first: connect itself takes the pin off its old output, because an input
    // has one source at a time.
    second.out->connect (target.in);
    EXPECT_EQ (target.in->getConnectedOutput(), second.out);
    EXPECT_TRUE (first.out->getConnectedPins().empty());
    EXPECT_EQ (second.out->getConnectedPins(), std::vector<InputPinM*> ({target.in}));
    // The order matters as well as the number: the pin reports leaving the first output before it
    // reports joining the second.
    EXPECT_EQ (target.events, std::vector<PinEvent> (
                                  {{"connected", target.in}, {"disconnected", target.in}, {"connected", target.in}}));

    // The first output no longer reaches the target; the second does.
    const auto samples = ramp();
    first.out->write (samples.data(), 64, 0, false);
    EXPECT_EQ (target.blocks, 0);
    second.out->write (samples.data(), 64, 0, false);
    EXPECT_EQ (target.blocks, 1);

    // Connecting to the same output again leaves one entry.
    second.out->connect (target.in);
    EXPECT_EQ (second.out->getConnectedPins().size(), 1u);

    // Connecting to none only disconnects.
    target.in->connect (nullptr);
    EXPECT_FALSE (target.in->isConnected());
    EXPECT_TRUE (second.out->getConnectedPins().empty());
    EXPECT_EQ (target.events.back(), (PinEvent{"disconnected", target.in}));

    // Disconnecting an unconnected pin does nothing.
    const auto eventCount = target.events.size();
    target.in->disconnect();
    EXPECT_EQ (target.events.size(), eventCount);
}

TEST (InputPinM, RemovingOnePinKeepsTheOthersTargetsInStep)
{
    PassModule source (nullptr);
    AnswerModule a (nullptr, 10), b (nullptr, 20), c (nullptr, 30);
    source.out->connect (a.in);
    source.out->connect (b.in);
    source.out->connect (c.in);

    // Taking out the first entry moves the others up, which is where a list kept beside the pins
    // could slip by one.
    a.in->disconnect();
    EXPECT_EQ (source.out->getConnectedPins(), std::vector<InputPinM*> ({b.in, c.in}));

    const auto samples = ramp();
    // The smaller of 20 and 30 is left; 10 would mean that a is still being asked.
    EXPECT_EQ (source.out->write (samples.data(), 64, 0, false), 20);
    EXPECT_EQ (a.blocks, 0);
    EXPECT_EQ (b.blocks, 1);
    EXPECT_EQ (c.blocks, 1);

    // Removing something that is not connected does nothing.
    source.out->remove (a.in);
    EXPECT_EQ (source.out->getConnectedPins().size(), 2u);
}

TEST (InputPinM, AParameterIsConnectedQuietlyButItsDisconnectionIsReported)
{
    TestRoot root;
    PassModule source (&root), owner (&root);
    auto* param = new ADspParam (&owner, "P", 0.0f, 1.0f, 0.25f, false, false);
    owner.addParam (param);

    // Connecting a parameter records no event at its owner, unlike connecting a pin, whereas the
    // disconnect below does.
    source.out->connectParam (param);
    EXPECT_TRUE (owner.events.empty());
    EXPECT_TRUE (param->isModulated());
    EXPECT_EQ (param->getConnectedOutput(), source.out);

    param->disconnect();
    EXPECT_EQ (owner.events, std::vector<PinEvent> ({{"disconnected", param}}));
    EXPECT_FALSE (param->isModulated());
    EXPECT_TRUE (source.out->getConnectedParams().empty());

    // Handed to connect() like a pin, a parameter still becomes a modulation target.
    source.out->connect (param);
    EXPECT_TRUE (source.out->getConnectedPins().empty());
    EXPECT_EQ (source.out->getConnectedParams(), std::vector<ADspParam*> ({param}));
    // The content is irrelevant here; the -1 shows that the parameter was not taken for a pin that
    // answers.
    const std::array<float, 64> block{};
    EXPECT_EQ (source.out->write (block.data(), 64, 0, false), -1);
}

TEST (InputPinS, ConnectsWritesAndReconnectsLikeTheMonoPins)
{
    PassModule first (nullptr), second (nullptr), target (nullptr), end (nullptr);
    first.outS->connect (target.inS);
    second.outS->connect (target.inS);

    EXPECT_EQ (target.events,
               std::vector<PinEvent> (
                   {{"connectedS", target.inS}, {"disconnectedS", target.inS}, {"connectedS", target.inS}}));
    EXPECT_TRUE (first.outS->getConnectedPins().empty());

    // Nothing downstream of target reaches a sink.
    const auto samples = ramp();
    // One ramp serves as both channels. The target receives the block but has nothing connected
    // behind it, so -1 comes back although the block was delivered.
    EXPECT_EQ (second.outS->write (samples.data(), samples.data(), 64, 0, false), -1);
    EXPECT_EQ (target.blocks, 1);
    EXPECT_EQ (first.outS->write (samples.data(), samples.data(), 64, 0, false), -1);
    EXPECT_EQ (target.blocks, 1);

    target.inS->disconnect();
    EXPECT_TRUE (second.outS->getConnectedPins().empty());
    EXPECT_EQ (target.events.back(), (PinEvent{"disconnectedS", target.inS}));
}

//==============================================================================
TEST (OutputPinM, SilenceReachesAModuleThreeStepsDownstreamAndSoundComesBackTheSameWay)
{
    TestRoot root;
    PassModule source (&root, "source"), one (&root, "one"), two (&root, "two"), three (&root, "three");
    PassModule modulated (&root, "modulated");
    auto* param = new ADspParam (&modulated, "P", 0.0f, 1.0f, 0.0f, false, false);
    modulated.addParam (param);

    source.out->connect (one.in);
    one.out->connect (two.in);
    two.outS->connect (three.inS); // the flag crosses from mono to stereo outputs
    two.out->connectParam (param);

    // The flag means silence here: setActive (true) makes isInputActive() return false on each
    // input downstream, the parameter included.
    source.out->setActive (true);
    EXPECT_FALSE (one.in->isInputActive());
    EXPECT_FALSE (two.in->isInputActive());
    EXPECT_FALSE (three.inS->isInputActive());
    EXPECT_FALSE (param->isInputActive());
    // The event carries the flag as it was set, which is the opposite of what isInputActive()
    // returns.
    EXPECT_EQ (three.events.back(), (PinEvent{"active", three.inS, true}));
    EXPECT_EQ (modulated.events.back(), (PinEvent{"active", param, true}));

    source.out->setActive (false);
    EXPECT_TRUE (one.in->isInputActive());
    EXPECT_TRUE (two.in->isInputActive());
    EXPECT_TRUE (three.inS->isInputActive());
    EXPECT_TRUE (param->isInputActive());
    EXPECT_EQ (three.events.back(), (PinEvent{"active", three.inS, false}));
}

//==============================================================================
TEST (OutputPinM, PushingThroughAChainAllocatesNothing)
{
    TestRoot root;
    std::vector<std::unique_ptr<PassModule>> chain;

    for (int i = 0; i < 10; ++i)
    {
        chain.push_back (std::make_unique<PassModule> (&root));
        chain.back()->events.reserve (64); // the test module's own record must not count

        if (i > 0)
            chain[(size_t) i - 1]->out->connect (chain.back()->in);
    }

    AnswerModule sink (&root, 5);
    chain.back()->out->connect (sink.in);
    auto* param = new ADspParam (chain.back().get(), "P", 0.0f, 1.0f, 0.0f, false, false);
    chain.back()->addParam (param);
    // The parameter belongs to the last module but is fed by the fifth, so it gets its block in
    // the middle of the push.
    chain[4]->out->connectParam (param);

    RecordingObserver observer;
    param->addObserver (&observer);
    // The observer's own record must not grow inside the counted section either; eight entries are
    // expected.
    observer.received.reserve (16);

    auto samples = ramp();
    int answer = 0;
    LUMORA_EXPECT_NO_ALLOCATIONS (for (int block = 0; block < 8; ++block) {
        samples[0] = (float) block * 0.01f; // a changing block, so the parameter copies and notifies
        answer = chain.front()->in->push (samples.data(), 64);
        // The flag flips on each block, true on even ones, so passing it down the chain is
        // measured along with the samples.
        chain.front()->out->setActive (block % 2 == 0);
    });

    EXPECT_EQ (answer, 5);
    EXPECT_EQ (sink.blocks, 8);
    EXPECT_EQ (observer.received.size(), 8u);
    // The observer is declared after the chain and is destroyed before it, so the parameter must
    // let go of it first.
    param->removeObserver (&observer);
}
} // namespace
