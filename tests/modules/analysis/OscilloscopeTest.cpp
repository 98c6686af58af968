// The oscilloscope module fed blocks through its pins: sweep lengths and gains, triggering,
// free-running sweeps, the mono/stereo exclusion.

#include "modules/analysis/OscilloscopeModule.h"

#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"

#include "../signal/SignalTestRig.h"
#include "AllocationCounter.h"

#include <cmath>

namespace
{
using lumora::test::PassModule;
using lumora::test::SignalRig;

OscilloscopeModule& scopeOf (SignalRig& rig)
{
    return dynamic_cast<OscilloscopeModule&> (*rig.module);
}

// The phase is 0 at sample 0, so each signal made here begins on a rising zero crossing. The
// trigger tests depend on that.
std::vector<float> scopeSine (int length, double hz, double rate = 44100.0)
{
    std::vector<float> v ((size_t) length);

    for (int i = 0; i < length; ++i)
        v[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);

    return v;
}

void scopePushMono (ADspModule& module, const float* samples, int n)
{
    module.getInputPinsM()[0]->push (samples, n);
}
} // namespace

//==============================================================================
TEST (OscilloscopeModule, SweepLengthsAndGainsFollowTheirEntries)
{
    SignalRig rig (160, 44100);
    ASSERT_NE (rig.module, nullptr);
    auto& scope = scopeOf (rig);
    EXPECT_EQ (rig.module->getModuleName(), "Scope module");
    EXPECT_EQ (scope.getSweepLength(), 44);
    EXPECT_EQ (scope.getGain(), 1.0f);
    EXPECT_EQ (scope.getChannelMode(), 1);

    // Lengths are whole samples with the fraction dropped: 1 ms is 44.1 samples and becomes 44,
    // and 50 ms is exactly 2205.
    const int lengths[] = {2, 4, 8, 22, 44, 88, 220, 441, 882, 2205};

    for (int index = 0; index < 10; ++index)
    {
        rig.set ({{"X Scale", (float) index}});
        EXPECT_EQ (scope.getSweepLength(), lengths[index]) << index;
    }

    const double yScales[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5,  1,
                              2.5,   5,      10,    25,   50,    100,  250, 500,  1250, 2500};

    for (int index = 0; index < 20; ++index)
    {
        rig.set ({{"Y Scale", (float) index}});
        // The gain is 1 / (4 · scale), so a scale of 0.25 gives 1. Dividing the tolerance by the
        // scale as well keeps it at 4 millionths of the gain over the whole range, from 250 down
        // to 0.0001.
        EXPECT_NEAR (scope.getGain(), 1.0 / (4.0 * yScales[index]), 1e-6 / yScales[index]) << index;
    }

    rig.set ({{"Y Scale", 0}});
    EXPECT_FLOAT_EQ (scope.getGain(), 250.0f);
    rig.set ({{"Y Scale", 19}});
    EXPECT_FLOAT_EQ (scope.getGain(), 0.0001f);

    rig.set ({{"Y-Pos", -0.25f}, {"Channel Mode", 2}});
    EXPECT_EQ (scope.getYPosition(), -0.25f);
    EXPECT_EQ (scope.getChannelMode(), 2);

    // The sample rate does not enter: 44.1 samples per millisecond.
    SignalRig at96 (160, 96000);
    at96.set ({{"X Scale", 9}});
    EXPECT_EQ (scopeOf (at96).getSweepLength(), 2205);
}

TEST (OscilloscopeModule, PassesAudioThroughMonoAndStereo)
{
    SignalRig rig (160, 44100);
    for (auto& sink : rig.sinks)
        sink->answer = 23;

    const auto in = scopeSine (64, 1000.0);
    EXPECT_EQ (rig.module->getInputPinsM()[0]->deliver (in.data(), 64, 4, false), 23);
    EXPECT_EQ (rig.sink (0).left, in);
    EXPECT_EQ (rig.sink (0).lastLatency, 4);

    const auto other = scopeSine (64, 300.0);
    // The two channels carry different tones so that a swap would be noticed. Sink 0 is on the
    // mono output and sink 1 on the stereo one.
    EXPECT_EQ (rig.module->getInputPinsS()[0]->deliver (in.data(), other.data(), 64, 6, false), 23);
    EXPECT_EQ (rig.sink (1).left, in);
    EXPECT_EQ (rig.sink (1).right, other);
    EXPECT_EQ (rig.sink (1).lastLatency, 6);
}

TEST (OscilloscopeModule, SweepsStartAtTheRisingCrossing)
{
    // 1 kHz at 44.1 kHz, 44-sample sweeps: every sweep starts at the rising zero crossing, with the
    // sample at or just below 0 when found by a block's first search, else the one just above it.
    SignalRig rig (160, 44100);
    auto& scope = scopeOf (rig);
    // A reference, not a copy: it shows the channel's state as it stands after each push.
    const auto& left = scope.getChannel (0);
    const auto in = scopeSine (64 * 40, 1000.0);
    // The largest change between two neighbouring samples of the tone, about 0.142. A sweep that
    // starts next to the crossing must have its first sample within one such step of 0.
    const float step = (float) std::sin (2.0 * juce::MathConstants<double>::pi / 44.1);
    int sweeps = 0;

    for (int block = 0; block < 40; ++block)
    {
        scopePushMono (*rig.module, in.data() + block * 64, 64);

        // The display is examined only after a block in which a sweep was completed.
        if (left.completedSweeps == sweeps)
            continue;

        sweeps = left.completedSweeps;
        const float first = left.display[0], second = left.display[1];
        EXPECT_LE (std::abs (first), step * 1.01f) << block;
        EXPECT_GT (second, first) << block;
        EXPECT_GT (second, 0.0f) << block;
        EXPECT_TRUE (left.recentlyTriggered);
    }

    // The signal holds about 58 periods, so this makes sure that the checks above ran often enough
    // to mean something.
    EXPECT_GT (sweeps, 25);

    // The right channel of a mono source stays as it was.
    EXPECT_EQ (scope.getChannel (1).completedSweeps, 0);
}

TEST (OscilloscopeModule, WithoutACrossingTheSweepsRunFree)
{
    // A constant above the trigger, a sine whose peak of 0.5 stays below a trigger of 1, and a
    // constant below the trigger: none of them ever crosses it.
    const struct
    {
        float level;
        float trigger;
        bool sine;
    } cases[] = {{0.3f, 0.0f, false}, {0.5f, 1.0f, true}, {-0.2f, 0.0f, false}};

    for (const auto& c : cases)
    {
        SignalRig rig (160, 44100);
        rig.set ({{"Trigger Value", c.trigger}});
        auto& left = scopeOf (rig).getChannel (0);
        const auto wave = scopeSine (64, 1000.0);
        std::vector<float> in (64, c.level);

        if (c.sine)
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = c.level * wave[i];

        // 640 samples hold 14 sweeps of 44, so more than 10 must be complete even though nothing
        // triggers.
        for (int block = 0; block < 10; ++block)
            scopePushMono (*rig.module, in.data(), 64);

        EXPECT_GT (left.completedSweeps, 10);
        EXPECT_FALSE (left.triggered);
        EXPECT_FALSE (left.recentlyTriggered);

        if (!c.sine)
        {
            for (int i = 0; i < 44; ++i)
                ASSERT_EQ (left.display[(size_t) i], c.level);
        }
    }

    // Recently triggered goes false after 44100 untriggered samples.
    SignalRig rig (160, 44100);
    auto& left = scopeOf (rig).getChannel (0);
    const auto wave = scopeSine (64, 1000.0);
    scopePushMono (*rig.module, wave.data(), 64);
    EXPECT_TRUE (left.recentlyTriggered);
    const std::vector<float> flat (64, 0.25f);
    int samples = 0;

    // The limit of 50000 ends the loop if the flag should never fall; the check on the upper bound
    // then fails.
    while (left.recentlyTriggered && samples < 50000)
    {
        scopePushMono (*rig.module, flat.data(), 64);
        samples += 64;
    }

    // Samples are counted in blocks of 64, so the first possible total is 690 blocks, or 44160.
    // The upper bound admits one block more, 44224.
    EXPECT_GE (samples, 44100);
    EXPECT_LE (samples, 44100 + 64 + 64);
}

TEST (OscilloscopeModule, ShortSweepsCompleteSeveralTimesInABlock)
{
    SignalRig rig (160, 44100);
    rig.set ({{"X Scale", 0}, {"Trigger Status", 0}});
    auto& left = scopeOf (rig).getChannel (0);
    // At 2 kHz a period is 22.05 samples, so the block has rising crossings at about 0, 22 and 44.
    // The integer division below gives 17 / 2 = 8 free-running sweeps, 11 in all.
    const auto wave = scopeSine (64, 2000.0);
    scopePushMono (*rig.module, wave.data(), 64);

    // Three triggered sweeps (one per crossing, each followed by a search that skips to the next
    // crossing), then free-running ones of 2 samples after the last crossing of the block.
    // "Trigger Status" OFF changes nothing: the capture still triggers.
    EXPECT_EQ (left.completedSweeps, 3 + (64 - 47) / 2);
    EXPECT_TRUE (left.recentlyTriggered);
    const int before = left.completedSweeps;

    // Changing "X Scale" takes effect at the next parameter tick.
    rig.module->findParam ("X Scale")->setValue (0.45f, 2);
    // No parameter tick has come yet, so sweeps are still 2 samples long. With 44 samples a block
    // of 64 could not complete five of them.
    scopePushMono (*rig.module, wave.data(), 64);
    EXPECT_GE (left.completedSweeps - before, 5);
    rig.module->refreshParams();
    EXPECT_EQ (scopeOf (rig).getSweepLength(), 44);
}

TEST (OscilloscopeModule, ConnectingOneInputDropsTheSourceOfTheOther)
{
    SignalRig rig (160, 44100);
    // Declared after the rig, so they are destroyed before it and before the root they were
    // created under.
    PassModule mono (&rig.root, "Mono"), stereo (&rig.root, "Stereo");
    auto* inM = rig.module->getInputPinsM()[0];
    auto* inS = rig.module->getInputPinsS()[0];

    stereo.outS->connect (inS);
    EXPECT_TRUE (inS->isConnected());
    mono.out->connect (inM);
    EXPECT_TRUE (inM->isConnected());
    EXPECT_FALSE (inS->isConnected());

    stereo.outS->connect (inS);
    EXPECT_TRUE (inS->isConnected());
    EXPECT_FALSE (inM->isConnected());

    // Clears the remaining connection first, so the last connect is made with neither input in use
    // and has nothing to drop.
    inS->disconnect();
    mono.out->connect (inM);
    EXPECT_TRUE (inM->isConnected());
    EXPECT_FALSE (inS->isConnected());
}

TEST (OscilloscopeModule, TheBlockPathsAllocateNothing)
{
    SignalRig rig (160, 44100);
    const auto wave = scopeSine (64, 1000.0);
    // The first block is sent before counting starts, to leave out anything done only once.
    scopePushMono (*rig.module, wave.data(), 64);
    rig.clearSinks();
    lumora::test::AllocationCounter counter;

    for (int block = 0; block < 100; ++block)
    {
        rig.module->getInputPinsM()[0]->push (wave.data(), 64);
        rig.module->getInputPinsS()[0]->push (wave.data(), wave.data(), 64);
    }

    // The parameter tick is counted too, since that is where a changed setting takes effect.
    rig.module->paramClockTick (64);
    EXPECT_EQ (counter.count(), 0u);
}
