/*
 * Runs the Solo router through the same five tests in a mono and a stereo version. A rig puts a
 * source on each input and a recording sink on each output, so a test sends blocks in at one end
 * and reads samples, latencies and silence notices at the other. Switch values reach the router
 * through paramClockTick or refreshParams, and one of these has to follow a parameter change
 * before its effect is checked. The fixture owns the root and the random generator, which outlive
 * the rig built inside each test.
 */
#include "AllocationCounter.h"
#include "RoutingTestSupport.h"

#include "modules/routing/Solo.h"

namespace
{
using namespace lumora::test;

constexpr int soloMono = 12002, soloStereo = 12003;

/** A Solo with a source on every input and a sink (own latency 5) on every output. */
struct SoloRig
{
    SoloRig (TestRoot& root, int typeId)
    {
        solo = makeModule<Solo> (root, typeId);

        for (size_t i = 0; i < Solo::numChannels; ++i)
        {
            sources[i] = std::make_unique<TestSource> (&root);
            sinks[i] = std::make_unique<TestSink> (&root, 5);

            if (solo->isStereo())
            {
                sources[i]->outS->connect (solo->getInputPinsS()[i]);
                solo->getOutputPinsS()[i]->connect (sinks[i]->inS);
            }
            else
            {
                sources[i]->out->connect (solo->getInputPinsM()[i]);
                solo->getOutputPinsM()[i]->connect (sinks[i]->in);
            }
        }
    }

    // Returns the total latency reported by the write: the latency passed in plus the sink's own
    // 5, so 2 gives 7. With n = 0 no samples travel and the call is only a latency probe.
    int send (size_t channel, const Block& block, int n = 64, int latency = 0)
    {
        if (solo->isStereo())
            return sources[channel]->outS->write (block.data(), block.data(), n, latency, false);

        return sources[channel]->out->write (block.data(), n, latency, false);
    }

    // Channels count from zero but the parameter names from one, so channel 2 drives "Solo 3". The
    // tick makes the router act on the new value.
    void setSwitch (int channel, float value)
    {
        setParam (*solo, ("Solo " + juce::String (channel + 1)).toRawUTF8(), value);
        solo->paramClockTick (64);
    }

    std::unique_ptr<Solo> solo;
    std::array<std::unique_ptr<TestSource>, Solo::numChannels> sources;
    std::array<std::unique_ptr<TestSink>, Solo::numChannels> sinks;
};

class SoloRouter : public ::testing::TestWithParam<int>
{
protected:
    TestRoot root{false, false};
    // The fixed seed gives a test the same blocks on every run.
    std::mt19937 random{3};
};

TEST_P (SoloRouter, WithEverySwitchOffAllChannelsPassBitForBit)
{
    SoloRig rig (root, GetParam());
    rig.solo->refreshParams();
    EXPECT_EQ (rig.solo->getParams().size(), 20u);
    EXPECT_EQ (rig.solo->getParams()[19]->getName(), "Solo 20");

    for (size_t c = 0; c < Solo::numChannels; ++c)
    {
        const auto block = randomBlock (random);
        EXPECT_EQ (rig.send (c, block, 64, 2), 7);
        EXPECT_EQ (rig.sinks[c]->left, block);
        // The sink sees the 2 unchanged, so the router adds no latency of its own.
        EXPECT_EQ (rig.sinks[c]->lastLatency, 2);

        // A latency probe on any channel gets the downstream answer.
        EXPECT_EQ (rig.send (c, block, 0, 11), 16);
    }
}

TEST_P (SoloRouter, OnlySoloedChannelsPassAndTheOthersAnnounceSilenceOnce)
{
    SoloRig rig (root, GetParam());
    rig.solo->refreshParams();

    // Notices left from building and refreshing the rig would spoil the exact comparison below.
    for (auto& sink : rig.sinks)
        sink->notices.clear();

    rig.setSwitch (2, 1.0f);

    // True means silent. One notice per sink is expected, including a "live" one for the soloed
    // channel 2 itself.
    for (size_t c = 0; c < Solo::numChannels; ++c)
        EXPECT_EQ (rig.sinks[c]->notices, std::vector<bool>{c != 2}) << c;

    rig.setSwitch (6, 1.0f);
    EXPECT_EQ (rig.sinks[6]->notices.back(), false);

    const auto block = randomBlock (random);

    for (size_t c = 0; c < Solo::numChannels; ++c)
    {
        rig.send (c, block, 64, 4);
        EXPECT_EQ (rig.sinks[c]->blocks, c == 2 || c == 6 ? 1 : 0) << c;

        // A muted channel still passes latency probes, so no path's latency goes missing.
        EXPECT_EQ (rig.send (c, block, 0, 3), 8) << c;
    }

    // Turning the last switches off makes every output live again.
    for (auto& sink : rig.sinks)
        sink->notices.clear();

    // With only channel 6 still on, channel 2 is muted for a moment, so just the last notice of
    // each sink is checked below.
    rig.setSwitch (2, 0.0f);
    rig.setSwitch (6, 0.0f);

    for (size_t c = 0; c < Solo::numChannels; ++c)
        ASSERT_FALSE (rig.sinks[c]->notices.empty()) << c;

    for (size_t c = 0; c < Solo::numChannels; ++c)
    {
        EXPECT_FALSE (rig.sinks[c]->notices.back()) << c;
        rig.send (c, block);
    }

    // Channels 2 and 6 had one block from the first round and get a second; the others had none.
    // The latency probes did not count as blocks.
    for (size_t c = 0; c < Solo::numChannels; ++c)
        EXPECT_EQ (rig.sinks[c]->blocks, c == 2 || c == 6 ? 2 : 1) << c;
}

TEST_P (SoloRouter, ASwitchCountsOnlyAtExactlyOne)
{
    SoloRig rig (root, GetParam());
    auto* param = rig.solo->findParam ("Solo 4");
    param->setSmoothing (false);

    // A signal driving the switch can hold it anywhere between 0 and 1; only 1 itself is on.
    TestSource modulation (&root);
    modulation.out->connect (param);

    // Channel 0 has its own switch off, so it is muted exactly when some other switch counts as
    // on. That makes it the witness for "Solo 4", which is channel 3.
    for (const float value : {0.0f, 0.5f, 0.999f, -2.0f})
    {
        modulation.out->write (constantBlock (value).data(), 64, 0, false);
        rig.solo->paramClockTick (64);
        EXPECT_FALSE (rig.solo->isMuted (0)) << value;
    }

    modulation.out->write (constantBlock (1.0f).data(), 64, 0, false);
    rig.solo->paramClockTick (64);
    EXPECT_TRUE (rig.solo->isMuted (0));
    EXPECT_FALSE (rig.solo->isMuted (3));
}

TEST_P (SoloRouter, SilenceOfAnInputWinsOverItsSwitchUntilItIsLiveAgain)
{
    SoloRig rig (root, GetParam());
    rig.setSwitch (0, 1.0f);
    // Soloing channel 0 is what mutes index 4, the channel called 5 below.
    auto& notices = rig.sinks[4]->notices;
    notices.clear();

    // Channel 5 is muted: silence stays silence, and a live notice still says silent.
    rig.sources[4]->setSilent (true);
    EXPECT_EQ (notices, std::vector<bool>{true});
    rig.sources[4]->setSilent (false);
    EXPECT_EQ (notices, (std::vector<bool>{true, true}));

    // Once the channel is no longer muted, the silent input keeps its output silent.
    rig.sources[4]->setSilent (true);
    notices.clear();
    rig.setSwitch (0, 0.0f);
    EXPECT_EQ (notices.back(), true);
    rig.sources[4]->setSilent (false);
    EXPECT_EQ (notices.back(), false);
}

TEST_P (SoloRouter, ASwitchSetFromARefreshTakesEffectAtTheNextBlockWithoutAllocating)
{
    SoloRig rig (root, GetParam());
    setParam (*rig.solo, "Solo 9", 1.0f);
    rig.solo->refreshParams();

    // Made before the counter starts, so that building it stays out of the count.
    const auto block = randomBlock (random);
    AllocationCounter allocations;
    rig.send (0, block);
    rig.send (8, block);
    rig.solo->paramClockTick (64);
    EXPECT_EQ (allocations.count(), 0u);

    // The block was sent before the tick and was still held back, so the refresh alone had armed
    // the switch.
    EXPECT_EQ (rig.sinks[0]->blocks, 0);
    EXPECT_EQ (rig.sinks[8]->blocks, 1);
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, SoloRouter, ::testing::Values (soloMono, soloStereo));
} // namespace
