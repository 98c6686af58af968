/*
 * Runs compressor and gate modules from the factory as a working signal path: blocks are pushed
 * into the input pins, and recording sinks collect the processed signal and the gain. A test sets
 * parameters on a Rig, calls apply() to take them over and build the gain table, then run() to
 * send audio. That order matters, since a new compressor passes its input unchanged until its
 * table is built. The tests check the resulting gains against worked decibel values, the window
 * and hold lengths in samples, the reaction to rate changes and odd values, and that block
 * processing allocates nothing.
 */
#include "modules/dynamics/CompressorModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include "../../engine/CoreTestModules.h"
#include "../processing/ProcessingTestModules.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using lumora::test::AllocationCounter;
using lumora::test::Noise;
using lumora::test::RecordingSink;
using lumora::test::TestRoot;

/** A module from the factory under a test root, with "Out" and "Gain" (when it has one) recorded. */
struct Rig
{
    Rig (int typeId, double rate = 44100.0) : sink (&root), gainSink (&root)
    {
        module.reset (dynamic_cast<CompressorModuleBase*> (
            DspModuleFactory::getInstance().createModule (&root, typeId, (int) rate).release()));

        // An id that yields no module of this base class leaves the pointer null and the sinks
        // unconnected. The other methods of the Rig use the pointer unchecked and need a module.
        if (module == nullptr)
            return;

        if (module->isStereo())
            module->getOutputS()->connect (sink.inS);
        else
            module->getOutputM()->connect (sink.in);

        // Ids 51 and 52 have no gain output, so their gainSink stays empty.
        if (module->getGainOutput() != nullptr)
            module->getGainOutput()->connect (gainSink.in);
    }

    // The name must exist in the module, as the result of findParam is used unchecked; "RMS Time",
    // for example, belongs to ids 27 and 37 but not to 92.
    void set (const char* name, float value) { module->findParam (name)->setValue (value, ChangeCode::valueChanged); }

    /** Refreshes the parameters and runs the message thread's table build, as the engine does. */
    void apply()
    {
        module->refreshParams();
        module->prepareBlock();
    }

    /** Pushes the key (when given) and the signal in blocks of 64; right = left when right is empty. */
    void run (const std::vector<float>& left, const std::vector<float>& right = {}, const std::vector<float>& key = {})
    {
        // A right channel or a key that is given must be at least as long as the left, whose
        // length alone drives the loop.
        const auto& r = right.empty() ? left : right;

        for (size_t start = 0; start < left.size(); start += 64)
        {
            // The last block may be shorter: 100 samples go out as 64 and 36.
            const auto n = (int) std::min<size_t> (64, left.size() - start);

            // The key goes in before the main signal of the same block, because the main input
            // reads the key that is there when it is pushed. In the other order the gain would lag
            // by one block.
            if (!key.empty())
            {
                if (module->isStereo())
                    module->getSidechainS()->push (key.data() + start, key.data() + start, n);
                else
                    module->getSidechainM()->push (key.data() + start, n);
            }

            if (module->isStereo())
                module->getInputS()->push (left.data() + start, r.data() + start, n);
            else
                module->getInputM()->push (left.data() + start, n);
        }
    }

    TestRoot root;
    RecordingSink sink, gainSink;
    // Declared last so that the module is destroyed before the sinks it is connected to and before
    // its root.
    std::unique_ptr<CompressorModuleBase> module;
};

std::vector<float> constant (size_t n, float value)
{
    return std::vector<float> (n, value);
}

//==============================================================================
TEST (CompressorModules, EveryIdMakesItsClassWithItsPinsAndParameters)
{
    struct Case
    {
        int id;
        const char* className;
        bool stereo;
        std::vector<const char*> params;
        bool gain, sidechain;
    };

    // The order of the names counts, since they are compared index by index with the module's
    // parameter list.
    const std::vector<const char*> compressor = {"Thresh", "Ratio",    "Attack",   "Release",
                                                 "Knee",   "AutoGain", "RMS Time", "Oversample"};
    const std::vector<const char*> scCompressor = {"Thresh", "Ratio", "Attack", "Release", "Knee", "AutoGain"};
    const std::vector<const char*> gate = {"Thresh", "Ratio", "Attack", "Release", "Hold"};
    const std::vector<const char*> scGate = {"Thresh", "Ratio", "Attack", "Release", "Hold", "Floor"};
    const Case cases[] = {
        {27, "CompressorModule", false, compressor, true, false},
        {37, "CompressorModule", true, compressor, true, false},
        {92, "CompressorScModule", false, scCompressor, true, true},
        {93, "CompressorScModule", true, scCompressor, true, true},
        {51, "GateModule", false, gate, false, false},
        {52, "GateModule", true, gate, false, false},
        {156, "GateScModule", false, scGate, true, true},
        {157, "GateScModule", true, scGate, true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Rig rig (c.id);
        ASSERT_NE (rig.module, nullptr);
        EXPECT_EQ (rig.module->getClassName(), c.className);
        EXPECT_EQ (rig.module->isStereo(), c.stereo);
        EXPECT_EQ (rig.module->getGainOutput() != nullptr, c.gain);
        EXPECT_EQ ((rig.module->getSidechainM() != nullptr) || (rig.module->getSidechainS() != nullptr), c.sidechain);
        ASSERT_EQ (rig.module->getParams().size(), c.params.size());

        for (size_t i = 0; i < c.params.size(); ++i)
            EXPECT_EQ (rig.module->getParams()[i]->getName(), c.params[i]);

        EXPECT_EQ (rig.module->getHelpKey(), c.className);
    }

    // Ranges that keep every length at one sample or more.
    Rig rig (27);
    EXPECT_FLOAT_EQ (rig.module->findParam ("Attack")->getMin(), 0.1f);
    EXPECT_FLOAT_EQ (rig.module->findParam ("Attack")->getHardMin(), 0.0f);
    EXPECT_FLOAT_EQ (rig.module->findParam ("Release")->getMax(), 1000.0f);
    EXPECT_FLOAT_EQ (rig.module->findParam ("Release")->getHardMax(), 60000.0f);
    EXPECT_FLOAT_EQ (rig.module->findParam ("Ratio")->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (rig.module->findParam ("Thresh")->getValue(), -6.0f);
}

TEST (CompressorModules, NewCompressorPassesItsInputUntilTheFirstTableBuild)
{
    // refreshParams() alone takes over the threshold without building the table, so the first run
    // must come out at unity gain even though the input is far above -40 dB.
    Rig rig (27);
    rig.set ("Thresh", -40.0f);
    rig.module->refreshParams();
    const auto loud = constant (640, 0.9f);
    rig.run (loud);
    ASSERT_EQ (rig.sink.left.size(), loud.size());

    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_FLOAT_EQ (rig.sink.left[i], 0.9f) << i;

    rig.module->prepareBlock();
    rig.sink.clear();
    rig.run (loud);
    // The gain needs time to fall, so the last sample is checked and not the first ones.
    EXPECT_LT (rig.sink.left.back(), 0.5f);
}

TEST (CompressorModules, StereoKeysOnTheLouderChannelAndScalesBothAlike)
{
    Rig rig (37);
    rig.set ("Thresh", -30.0f);
    rig.set ("Ratio", 0.1f);
    rig.apply();
    Noise noise;
    // The left channel is quiet and the right one loud. With a gain of its own the left would
    // hardly be reduced, but both must be scaled by the one recorded gain.
    auto left = noise.block (4096, 0.05f);
    auto right = noise.block (4096, 0.9f);
    rig.run (left, right);
    ASSERT_EQ (rig.gainSink.left.size(), left.size());

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float g = rig.gainSink.left[i];
        // The left channel gets an offset of 2e-20 before the gain and the right does not. In
        // float it vanishes beside ordinary samples, as 0.05 + 2e-20 is still 0.05, and it matters
        // just for samples at or next to zero.
        ASSERT_FLOAT_EQ (rig.sink.left[i], (left[i] + 2e-20f) * g) << i;
        ASSERT_FLOAT_EQ (rig.sink.right[i], right[i] * g) << i;
    }

    EXPECT_LT (rig.gainSink.left.back(), 0.2f);
}

TEST (CompressorModules, OversamplingMultipliesTheRateOfTheMonoEngineOnly)
{
    Rig mono (27, 44100.0);
    Rig stereo (37, 44100.0);

    for (auto* rig : {&mono, &stereo})
    {
        rig->set ("Thresh", -30.0f);
        rig->module->findParam ("Oversample")->setValue (1.0f, ChangeCode::valueChanged);
        rig->apply();
        rig->run (constant (64, 0.0f));
    }

    // 1 ms of RMS time at 4 x 44100 Hz is 176 samples.
    EXPECT_EQ (mono.module->getEngine().getSensor().getLength(), 176);
    EXPECT_FLOAT_EQ (mono.module->getEngine().rate, 176400.0f);
    // The stereo module has the same parameter but keeps the base rate: 1 ms at 44100 Hz is 44.1,
    // cut to 44 samples.
    EXPECT_EQ (stereo.module->getEngine().getSensor().getLength(), 44);
    EXPECT_FLOAT_EQ (stereo.module->getEngine().rate, 44100.0f);

    // "Gain" is filled with the gain in force, which settles at the table's value for a loud input.
    mono.gainSink.clear();
    mono.run (constant (8192, 1.0f));
    // One gain value for each input sample, even though the engine runs at four times the rate.
    ASSERT_EQ (mono.gainSink.left.size(), 8192u);
    const float settled = mono.gainSink.left.back();
    // An input of 1.0 is 0 dB, 30 dB above the threshold. The default ratio of 0.5 keeps half of
    // that, so the gain settles near -15 dB.
    EXPECT_NEAR (20.0 * std::log10 (settled), -15.0, 0.5);

    for (const float g : mono.gainSink.left)
        ASSERT_TRUE (g > 0.0f && g <= 1.0f);

    // Off again: the base rate.
    mono.module->findParam ("Oversample")->setValue (0.0f, ChangeCode::valueChanged);
    mono.apply();
    mono.run (constant (64, 0.0f));
    EXPECT_EQ (mono.module->getEngine().getSensor().getLength(), 44);
}

TEST (CompressorModules, SidechainCompressorTakesItsWindowAndHoldFromAttackAndRelease)
{
    struct Case
    {
        float attack, release;
        int window, hold;
    };

    // The window is the attack in samples, cut to a whole number and at least 1: 5 ms is 220.5, so
    // 220. The hold stops at 882 samples, which is 20 ms: a release of 10 ms gives 441 and one of
    // 100 ms gives 882. The last case reaches 882 with a release of 5 ms, so the attack of 30 ms
    // counts there too.
    const Case cases[] = {
        {5.0f, 100.0f, 220, 882}, {0.0f, 10.0f, 1, 441}, {0.0f, 100.0f, 1, 882}, {30.0f, 5.0f, 1323, 882}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.attack << " / " << c.release);
        Rig rig (92);
        rig.set ("Attack", c.attack);
        rig.set ("Release", c.release);
        rig.apply();
        rig.run (constant (64, 0.0f));
        EXPECT_EQ (rig.module->getEngine().getSensor().getLength(), c.window);
        EXPECT_EQ (rig.module->getEngine().getHoldAfterFall(), c.hold);
    }

    // Attack 0: the gain follows the table at once when the key gets loud.
    Rig rig (92);
    rig.set ("Attack", 0.0f);
    rig.set ("Thresh", -20.0f);
    rig.set ("Ratio", 0.25f);
    rig.apply();
    // A block with a silent key comes first, so that the gain stands at 1 before the loud key
    // sample arrives.
    rig.run (constant (64, 0.5f), {}, constant (64, 0.0f));
    auto key = constant (64, 0.0f);
    // With a window of one sample, a single loud key sample must change the gain at its own index:
    // 9 is still 1 and 10 already has the table's value.
    key[10] = 1.0f;
    rig.gainSink.clear();
    rig.run (constant (64, 0.5f), {}, key);
    EXPECT_FLOAT_EQ (rig.gainSink.left[9], 1.0f);
    // The key is 20 dB above the threshold and a ratio of 0.25 keeps 5 dB of it, which leaves a
    // gain of -15 dB.
    EXPECT_NEAR (20.0 * std::log10 (rig.gainSink.left[10]), -15.0, 0.01);
}

TEST (CompressorModules, SidechainExpanderNeverGoesBelowItsFloor)
{
    for (const int id : {156, 157})
    {
        Rig rig (id);
        rig.set ("Thresh", -10.0f);
        rig.set ("Ratio", 0.05f);
        rig.set ("Floor", -20.0f);
        rig.apply();
        // The silent key lies far below the threshold, where a ratio of 0.05 would push the gain
        // well under the floor. The main signal stays at 0.5, so its output shows the gain
        // directly.
        rig.run (constant (8192, 0.5f), {}, constant (8192, 0.0f));
        // The floor of -20 dB as a factor is 10^(-20/20) = 0.1, so the output settles at 0.05.
        const float floor = std::pow (10.0f, -1.0f);

        for (const float g : rig.gainSink.left)
            ASSERT_GE (g, floor * 0.9999f);

        EXPECT_NEAR (rig.gainSink.left.back(), floor, 1e-6f);
        EXPECT_NEAR (rig.sink.left.back(), 0.5f * floor, 1e-6f);
    }
}

TEST (CompressorModules, EveryEngineFollowsTheModulesSampleRate)
{
    for (const int id : {27, 92, 51, 156})
    {
        SCOPED_TRACE (id);
        Rig rig (id, 44100.0);
        rig.set ("Attack", 10.0f);
        rig.apply();
        rig.run (constant (64, 0.0f));
        EXPECT_FLOAT_EQ (rig.module->getEngine().rate, 44100.0f);

        // prepareBlock() is not called again: the rate and the lengths must follow from
        // refreshParams() and the next block alone.
        rig.module->setSampleRate (96000);
        rig.module->refreshParams();
        rig.run (constant (64, 0.0f));
        EXPECT_FLOAT_EQ (rig.module->getEngine().rate, 96000.0f);
        const auto& e = rig.module->getEngine();
        // An attack of 10 ms is 960 samples at 96000 Hz. In the two gates it is the time in which
        // the gain rises, in the two compressors the time in which it falls, hence the different
        // getters.
        EXPECT_EQ (id == 51 || id == 156 ? e.getRiseLength() : e.getFallLength(), 960);
    }
}

TEST (CompressorModules, RateChangeClearsTheLevelWindowAndTheKey)
{
    Rig rig (92);
    rig.set ("Attack", 5.0f);
    rig.set ("Thresh", -40.0f);
    rig.apply();
    rig.run (constant (4096, 0.5f), {}, constant (4096, 1.0f));
    EXPECT_GT (rig.module->getEngine().getSensor().getSum(), 1.0);

    // Called directly with the rate unchanged, so what is tested is the clearing and not a new
    // window length.
    rig.module->sampleRateChanged();
    rig.sink.clear();
    // No side-chain block: the main input reads the cleared key.
    rig.run (constant (64, 0.5f));
    // The main signal is 0.5 here, so a sum near zero shows that the window measures the key and
    // holds nothing of the former loud one. The bound leaves room for a tiny residue.
    EXPECT_LT (rig.module->getEngine().getSensor().getSum(), 1e-20);
}

TEST (CompressorModules, EmptyBlocksPassThroughAndBadValuesChangeNothing)
{
    Rig rig (27);
    rig.sink.answer = 7;
    // A block of no samples comes with a null pointer that must not be read. The 7 shows that the
    // sink's return value is handed back through the module to the caller.
    EXPECT_EQ (rig.module->getInputM()->push (nullptr, 0), 7);

    // Values that are not numbers are clamped by the parameters or ignored by the engine.
    rig.set ("Thresh", std::numeric_limits<float>::quiet_NaN());
    rig.set ("Attack", std::numeric_limits<float>::infinity());
    rig.set ("RMS Time", -5.0f);
    rig.set ("Release", std::numeric_limits<float>::quiet_NaN());
    rig.apply();
    Noise noise;
    rig.run (noise.block (4096, 0.8f));

    for (const float y : rig.sink.left)
        ASSERT_TRUE (std::isfinite (y));

    // Even an RMS time of -5 must leave a window of at least one sample.
    EXPECT_GE (rig.module->getEngine().getSensor().getLength(), 1);
}

TEST (CompressorModules, BlockPathsAllocateNothing)
{
    for (const int id : {27, 37, 92, 93, 51, 52, 156, 157})
    {
        SCOPED_TRACE (id);
        Rig rig (id);
        rig.set ("Thresh", -30.0f);

        // Id 27 is the mono module in which this parameter changes the rate, so its oversampled
        // path is the one measured.
        if (id == 27)
            rig.module->findParam ("Oversample")->setValue (1.0f, ChangeCode::valueChanged);

        rig.apply();
        Noise noise;
        const auto signal = noise.block (4096, 0.7f);
        const bool keyed = rig.module->getSidechainM() != nullptr || rig.module->getSidechainS() != nullptr;
        const auto key = keyed ? noise.block (4096, 0.7f) : std::vector<float>{};
        rig.run (signal, signal, key); // the sinks' first growth

        rig.sink.clear();
        rig.gainSink.clear();
        // Counting starts after the signals exist and the sinks have grown once, so that neither
        // is counted. The table build in apply() lies outside the counted stretch; refreshParams()
        // and the pushes lie within it.
        AllocationCounter counter;
        rig.module->refreshParams();
        rig.run (signal, signal, key);
        EXPECT_EQ (counter.count(), 0u);
    }
}
} // namespace
