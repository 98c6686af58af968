/*
 * Plays signals through a three-band crossover and checks its bands, filter settings, latency
 * answers, allocations and pins. A rig wires a recording sink to each output, sets parameters and
 * pushes blocks of at most 64 samples through the input pin. Parameter changes take two steps that
 * the tests depend on: a refresh or a slow clock tick records the new values, and the next pushed
 * block applies them to the filters. The 6 dB bands are judged by their sum against the input, the
 * 12 dB bands against the same filter chains run by the sox program.
 */
#include "modules/processing/Crossover3Module.h"

#include "dsp/FilterDesign.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include "../../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "ProcessingTestModules.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using lumora::test::Noise;
using lumora::test::RecordingSink;
using lumora::test::TestRoot;
using Slot = Crossover3Module::FilterSlot;

// The eight sections that follow the split, the F1 ones first. The low band's all-pass is left out
// because it stays at 1 Hz whatever the split is, so it needs expectations of its own.
constexpr Slot bandSlots[] = {Crossover3Module::f1LowPassA,  Crossover3Module::f1LowPassB,
                              Crossover3Module::f1HighPassA, Crossover3Module::f1HighPassB,
                              Crossover3Module::f2LowPassA,  Crossover3Module::f2LowPassB,
                              Crossover3Module::f2HighPassA, Crossover3Module::f2HighPassB};

/** A crossover under a test root with its three bands recorded. */
struct CrossoverRig
{
    // The type id must agree with the width: 39 goes with stereo, 9 with mono. The default reserve
    // of 65536 exceeds the 8192 samples of the longest run made with this rig.
    CrossoverRig (float rate, bool stereo, size_t reserved = 1 << 16)
        : xo (stereo ? 39 : 9, "3-way Crossover", rate, stereo, &root)
    {
        for (int band = 0; band < 3; ++band)
        {
            sinks.push_back (std::make_unique<RecordingSink> (&root, 0, reserved));

            if (stereo)
                xo.getOutputS (band)->connect (sinks.back()->inS);
            else
                xo.getOutputM (band)->connect (sinks.back()->in);
        }
    }

    /** Sets the split and the slope as a preset would, and refreshes the parameters. */
    void set (float f1, float f2, int slope = 0)
    {
        // Setting values leaves the filters as they are; even after the refresh below they change
        // when the next block is pushed, not before.
        xo.getF1Param()->setValue (f1, ChangeCode::valueChanged);
        xo.getF2Param()->setValue (f2, ChangeCode::valueChanged);
        xo.getSlopeParam()->setIndex (slope, ChangeCode::valueChanged);
        xo.refreshParams();
    }

    /** Pushes the signal (right = left when right is empty) in blocks of 64. */
    void run (const std::vector<float>& left, const std::vector<float>& right = {})
    {
        // The last block may be short: 6000 samples make 93 blocks of 64 and one of 48. A right
        // signal, when given, must be at least as long as the left, since the left's size alone
        // sets the loop.
        for (size_t start = 0; start < left.size(); start += 64)
            push (left.data() + start, (right.empty() ? left : right).data() + start,
                  (int) std::min<size_t> (64, left.size() - start));
    }

    void push (const float* left, const float* right, int n)
    {
        if (xo.getNumChannels() == 2)
            xo.getInputS()->push (left, right, n);
        else
            xo.getInputM()->push (left, n);
    }

    // Recordings build up over successive runs, so sample i here lines up with sample i of the
    // whole input as long as the module adds no delay. Ask for the right channel of stereo rigs
    // only.
    const std::vector<float>& band (int index, bool right = false) const
    {
        return right ? sinks[(size_t) index]->right : sinks[(size_t) index]->left;
    }

    double designFrequency (Slot slot) const
    {
        return xo.getFilter (slot).getDesign()->getParam (dsp::ParamId::frequency);
    }

    // The order matters: the root is built first because the module and the sinks receive its
    // address, and it is destroyed last, after everything that refers to it.
    TestRoot root;
    Crossover3Module xo;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
};

//==============================================================================
TEST (Crossover3Module, SixDbBandsAddUpToTheInputForAnySplit)
{
    // The fixed seed repeats the same splits on each run with a given standard library, so a
    // failing trial can be reproduced.
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> logFrequency (std::log (20.0f), std::log (20000.0f));
    int f2BelowF1 = 0;

    for (int trial = 0; trial < 24; ++trial)
    {
        // Width alternates and every third trial runs at 44100, so each group of six covers both
        // widths at both rates: trial 0 is mono and 3 stereo at 44100, 1 is stereo and 2 mono at
        // 48000.
        const bool stereo = trial % 2 == 1;
        const float rate = trial % 3 == 0 ? 44100.0f : 48000.0f;
        const float f1 = std::exp (logFrequency (random)), f2 = std::exp (logFrequency (random));
        const float laterF1 = std::exp (logFrequency (random)), laterF2 = std::exp (logFrequency (random));
        f2BelowF1 += f2 < f1 ? 1 : 0;
        SCOPED_TRACE (testing::Message() << "F1 " << f1 << ", F2 " << f2 << ", then " << laterF1 << ", " << laterF2
                                         << ", stereo " << stereo << ", " << rate << " Hz");

        CrossoverRig rig (rate, stereo);
        rig.set (f1, f2);
        Noise noise ((std::uint32_t) trial + 1);
        const auto left = noise.block (8192), right = noise.block (8192);

        // Half way through the split moves, and the filters glide to it.
        rig.run ({left.begin(), left.begin() + 4096}, {right.begin(), right.begin() + 4096});
        // 4096 samples are exactly 64 blocks, so the new split arrives on a block boundary and the
        // second half continues the same recording.
        rig.set (laterF1, laterF2);
        rig.run ({left.begin() + 4096, left.end()}, {right.begin() + 4096, right.end()});

        for (const bool rightChannel : {false, true})
        {
            if (rightChannel && !stereo)
                continue;

            const auto& in = rightChannel ? right : left;
            double worst = 0.0;

            for (size_t i = 0; i < in.size(); ++i)
            {
                const double sum = (double) rig.band (0, rightChannel)[i] + rig.band (1, rightChannel)[i] +
                                   rig.band (2, rightChannel)[i];
                worst = std::max (worst, std::abs (sum - in[i]));
            }

            EXPECT_LE (worst, 1e-6);
        }

        // The bands are real bands, not the input in one of them.
        EXPECT_NE (rig.band (0), left);
    }

    // Backs the claim in the test's name: had no draw put F2 below F1, the crossed-over split
    // would have gone untested.
    EXPECT_GT (f2BelowF1, 0);
}

//==============================================================================
/** Runs sox over raw interleaved float samples with the effects given; empty when sox fails. */
std::vector<float> runSox (const juce::File& folder, const std::vector<float>& interleaved, int channels, int rate,
                           const juce::StringArray& effects)
{
    const auto in = folder.getChildFile ("in.raw"), out = folder.getChildFile ("out.raw");
    // The bands share one folder, so the previous result goes first; otherwise a sox run that
    // wrote nothing could be judged by old samples.
    out.deleteFile();

    if (!in.replaceWithData (interleaved.data(), interleaved.size() * sizeof (float)))
        return {};

    // Raw 32-bit floats in and out at the rate, no dither, only errors reported.
    const auto format = "-t f32 -r " + juce::String (rate) + " -c " + juce::String (channels);
    // Only the fixed options are split at spaces. Paths are added as whole arguments, so a folder
    // name with a space stays in one piece.
    auto command = juce::StringArray::fromTokens ("/usr/bin/sox -V1 -D " + format, false);
    command.add (in.getFullPathName());
    // Options apply to the file named after them, so the output's type is given again; sox takes
    // its rate and channel count from the input. Effects have to follow the output path.
    command.addArray (juce::StringArray::fromTokens ("-t f32", false));
    command.add (out.getFullPathName());
    command.addArray (effects);

    juce::ChildProcess process;

    if (!process.start (command, juce::ChildProcess::wantStdErr))
        return {};

    const auto messages = process.readAllProcessOutput();

    if (process.getExitCode() != 0)
    {
        // Failures return an empty vector, which the caller's size check turns into a failed test;
        // this branch also shows what sox reported.
        ADD_FAILURE() << messages;
        return {};
    }

    juce::MemoryBlock data;
    out.loadFileAsData (data);
    std::vector<float> result (data.getSize() / sizeof (float));
    data.copyTo (result.data(), 0, result.size() * sizeof (float));
    return result;
}

/** A number as sox reads it, to the last digit of a float. */
juce::String exact (double value)
{
    char text[64];
    // Nine significant digits are enough to tell any two floats apart, and this prints up to ten:
    // 0.7071f becomes 0.7070999742, the value the module's filters hold, rather than the decimal
    // it was typed as.
    std::snprintf (text, sizeof (text), "%.10g", value);
    return text;
}

struct SoxCase
{
    int rate;
    float f1, f2;
    bool stereo;
};

// With slope index 1 each band is a chain of sections, so sox can run the same chain on the same
// noise. Samples are compared one by one without aligning them first, so an extra delay would fail
// too.
TEST (Crossover3Module, TwelveDbBandsAreTheCookbookSectionsThatSoxRuns)
{
    if (!juce::File ("/usr/bin/sox").existsAsFile())
        GTEST_SKIP() << "sox is not installed";

    lumora::test::TempFolders temp;
    ASSERT_TRUE (temp.isValid());

    const SoxCase cases[] = {
        {48000, 214.25f, 2396.75f, true}, // the built-in algorithm's split
        {44100, 500.0f, 2000.0f, false},
        {96000, 3000.0f, 150.0f, true}, // F2 below F1
        {44100, 20.0f, 19000.0f, false},
    };

    const auto q = exact (0.7071f) + "q";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, F1 " << c.f1 << ", F2 " << c.f2 << ", stereo " << c.stereo);
        CrossoverRig rig ((float) c.rate, c.stereo);
        rig.set (c.f1, c.f2, 1);

        Noise noise;
        const auto left = noise.block (6000, 0.4f), right = noise.block (6000, 0.4f);
        rig.run (left, right);

        const int channels = c.stereo ? 2 : 1;
        std::vector<float> interleaved;

        for (size_t i = 0; i < left.size(); ++i)
        {
            interleaved.push_back (left[i]);

            if (c.stereo)
                interleaved.push_back (right[i]);
        }

        const auto f1 = exact (c.f1), f2 = exact (c.f2);
        // One chain per output, in the order low, mid, high. Each -2 asks for a two-pole section,
        // and every edge uses two in a row. The low band ends in an all-pass at 1 Hz with Q 0.5,
        // the same setting the module's lowAllPass section holds.
        const juce::StringArray effects[] = {
            {"lowpass", "-2", f1, q, "lowpass", "-2", f1, q, "allpass", "1", "0.5q"},
            {"highpass", "-2", f1, q, "highpass", "-2", f1, q, "lowpass", "-2", f2, q, "lowpass", "-2", f2, q},
            {"highpass", "-2", f1, q, "highpass", "-2", f1, q, "highpass", "-2", f2, q, "highpass", "-2", f2, q},
        };

        for (int band = 0; band < 3; ++band)
        {
            SCOPED_TRACE (band);
            const auto expected = runSox (temp.root(), interleaved, channels, c.rate, effects[band]);
            // Stops here when sox failed or returned another number of samples, since the loop
            // below indexes the result by the input's length.
            ASSERT_EQ (expected.size(), interleaved.size());

            double worst = 0.0;

            for (size_t i = 0; i < left.size(); ++i)
                for (int ch = 0; ch < channels; ++ch)
                    worst = std::max (worst, std::abs ((double) rig.band (band, ch == 1)[i] -
                                                       expected[i * (size_t) channels + (size_t) ch]));

            EXPECT_LE (worst, 1e-5);
        }
    }
}

//==============================================================================
TEST (Crossover3Module, NewSplitsTakeEffectFromTheNextBlockWithoutAMessageLoop)
{
    CrossoverRig rig (48000.0f, false);
    std::vector<float> block (64, 0.0f);

    // Until a block applies the first split, every band filter sits at 4000 Hz.
    for (auto slot : bandSlots)
        EXPECT_EQ (rig.designFrequency (slot), 4000.0);

    // The all-pass is not part of the split: it has its 1 Hz and Q 0.5 before a block is played
    // and keeps the frequency after one.
    EXPECT_EQ (rig.designFrequency (Crossover3Module::lowAllPass), 1.0);
    EXPECT_EQ (rig.xo.getFilter (Crossover3Module::lowAllPass).getQ(), 0.5f);

    // The parameter clock's slow tick records the split; the next block applies it.
    auto& clock = rig.root.getRootParamClock();
    rig.xo.getF1Param()->setValue (300.0f, ChangeCode::valueChanged);
    rig.xo.getF2Param()->setValue (3000.0f, ChangeCode::valueChanged);
    clock.tick (64);
    EXPECT_EQ (rig.designFrequency (Crossover3Module::f1LowPassA), 4000.0);

    rig.push (block.data(), block.data(), 64);

    for (auto slot : bandSlots)
    {
        // Relies on the enumeration listing the four F1 sections before the F2 ones.
        const bool atF1 = slot <= Crossover3Module::f1HighPassB;
        EXPECT_EQ (rig.designFrequency (slot), atF1 ? 300.0 : 3000.0) << slot;
        EXPECT_EQ (rig.xo.getFilter (slot).getQ(), 0.7071f) << slot;
    }

    EXPECT_EQ (rig.designFrequency (Crossover3Module::lowAllPass), 1.0);
    EXPECT_EQ (rig.xo.getAppliedF1(), 300.0f);
    EXPECT_EQ (rig.xo.getAppliedF2(), 3000.0f);

    // A later change waits for the next slow tick, then for the next block.
    rig.xo.getF1Param()->setValue (800.0f, ChangeCode::valueChanged);

    // The first tick above was a slow one, and they come every sixteenth tick of 64 samples. These
    // fifteen, 960 samples, must pass without picking up 800 Hz; the sixteenth, at 1024, records
    // it.
    for (int slice = 0; slice < 15; ++slice)
    {
        clock.tick (64);
        rig.push (block.data(), block.data(), 64);
    }

    EXPECT_EQ (rig.xo.getAppliedF1(), 300.0f);
    clock.tick (64);
    EXPECT_EQ (rig.xo.getAppliedF1(), 300.0f);
    rig.push (block.data(), block.data(), 64);
    EXPECT_EQ (rig.xo.getAppliedF1(), 800.0f);
    EXPECT_EQ (rig.designFrequency (Crossover3Module::f1HighPassB), 800.0);
    EXPECT_EQ (rig.designFrequency (Crossover3Module::f2HighPassB), 3000.0);
}

TEST (Crossover3Module, ASlopeChangeAloneSwitchesTheModeAndRetunesNothing)
{
    CrossoverRig rig (44100.0f, true);
    std::vector<float> block (64, 0.1f);
    rig.set (400.0f, 4000.0f);
    rig.push (block.data(), block.data(), 64);
    ASSERT_FALSE (rig.xo.isSlope12dB());

    rig.xo.getSlopeParam()->setIndex (1, ChangeCode::valueChanged);
    rig.xo.refreshParams();
    EXPECT_FALSE (rig.xo.isSlope12dB());

    rig.push (block.data(), block.data(), 64);
    EXPECT_TRUE (rig.xo.isSlope12dB());
    EXPECT_EQ (rig.xo.getAppliedF1(), 400.0f);
    EXPECT_EQ (rig.designFrequency (Crossover3Module::f1LowPassA), 400.0);
    EXPECT_EQ (rig.designFrequency (Crossover3Module::f2HighPassA), 4000.0);

    rig.xo.getSlopeParam()->setIndex (0, ChangeCode::valueChanged);
    rig.xo.refreshParams();
    rig.push (block.data(), block.data(), 64);
    EXPECT_FALSE (rig.xo.isSlope12dB());
}

TEST (Crossover3Module, TheLatencyProbeAnswersWithTheSmallestBandPath)
{
    for (const bool stereo : {false, true})
    {
        SCOPED_TRACE (stereo);
        TestRoot root;
        Crossover3Module xo (stereo ? 39 : 9, "3-way Crossover", 48000.0f, stereo, &root);
        auto probe = [&]
        { return stereo ? xo.getInputS()->push (nullptr, nullptr, 0) : xo.getInputM()->push (nullptr, 0); };

        EXPECT_EQ (probe(), -1);

        // The second argument is the answer each sink gives. -1 stands for no answer and must be
        // left out of the minimum: with mid at -1 and low at 9 the result is 9, and high then
        // lowers it to 7.
        RecordingSink low (&root, 9), mid (&root, -1), high (&root, 7);
        auto connect = [&] (int band, RecordingSink& sink)
        {
            if (stereo)
                xo.getOutputS (band)->connect (sink.inS);
            else
                xo.getOutputM (band)->connect (sink.in);
        };

        connect (1, mid);
        EXPECT_EQ (probe(), -1);
        connect (0, low);
        EXPECT_EQ (probe(), 9);
        connect (2, high);
        EXPECT_EQ (probe(), 7);
        EXPECT_EQ (high.lastLatency, 0); // no latency of its own
    }
}

TEST (Crossover3Module, ARateChangeRetunesAllNineFiltersAndClearsTheirOverflow)
{
    CrossoverRig rig (44100.0f, true);
    rig.set (300.0f, 3000.0f, 1);

    // A block that is not a number trips the guards of the sections it reaches.
    std::vector<float> bad (64, std::numeric_limits<float>::quiet_NaN());
    rig.push (bad.data(), bad.data(), 64);
    EXPECT_TRUE (rig.xo.getFilter (Crossover3Module::f1LowPassA).hasOverflowed());
    EXPECT_TRUE (rig.xo.getFilter (Crossover3Module::f1HighPassA).hasOverflowed());

    // The rate change has to do two things for each section, take the new rate and clear the
    // overflow mark; the loop covers the eight split sections and the all-pass.
    rig.xo.setSampleRate (96000);

    for (int slot = 0; slot < Crossover3Module::numFilters; ++slot)
    {
        EXPECT_EQ (rig.xo.getFilter ((Slot) slot).getSampleRate(), 96000.0f) << slot;
        EXPECT_FALSE (rig.xo.getFilter ((Slot) slot).hasOverflowed()) << slot;
    }

    // And the bands are whole again.
    std::vector<float> block (64, 0.25f);
    // The low band runs through f1LowPassA, which overflowed above, so a finite last sample shows
    // that no NaN stayed in its state.
    rig.push (block.data(), block.data(), 64);
    EXPECT_TRUE (std::isfinite (rig.band (0).back()));
}

TEST (Crossover3Module, NothingAllocatesOnTheAudioPath)
{
    for (const bool stereo : {false, true})
        for (const int slope : {0, 1})
        {
            SCOPED_TRACE (testing::Message() << "stereo " << stereo << ", slope " << slope);
            CrossoverRig rig (48000.0f, stereo);
            Noise noise;
            const auto block = noise.block (64);

            rig.set (214.25f, 2396.75f, slope);
            LUMORA_EXPECT_NO_ALLOCATIONS (rig.push (block.data(), block.data(), 64));

            rig.set (1000.0f, 300.0f, slope);
            // Twenty blocks cover the one that takes up the crossed split and those after it. The
            // sinks record meanwhile, so their reserve must hold the whole run: 21 blocks are 1344
            // samples.
            LUMORA_EXPECT_NO_ALLOCATIONS (for (int i = 0; i < 20; ++i) rig.push (block.data(), block.data(), 64));
            LUMORA_EXPECT_NO_ALLOCATIONS (rig.xo.paramClockTick (64));
            LUMORA_EXPECT_NO_ALLOCATIONS (rig.push (nullptr, nullptr, 0));
        }
}

//==============================================================================
TEST (Crossover3Module, PinsAndParametersComeInTheirOrder)
{
    TestRoot root;
    auto& factory = DspModuleFactory::getInstance();

    for (const auto& [id, stereo] : {std::pair{9, false}, std::pair{39, true}})
    {
        SCOPED_TRACE (id);
        auto module = factory.createModule (&root, id, 44100);
        auto* xo = dynamic_cast<Crossover3Module*> (module.get());
        ASSERT_NE (xo, nullptr);
        EXPECT_EQ (xo->getNumChannels(), stereo ? 2 : 1);
        EXPECT_EQ (xo->getModuleName(), "3-way Crossover");
        EXPECT_EQ (xo->getHelpKey(), "Crossover3Module");

        const juce::StringArray bandNames{"Out L", "Out M", "Out H"};

        if (stereo)
        {
            ASSERT_EQ (xo->getInputPinsS().size(), 1u);
            ASSERT_EQ (xo->getOutputPinsS().size(), 3u);
            EXPECT_TRUE (xo->getOutputPinsM().empty());
            EXPECT_EQ (xo->getInputPinsS()[0]->getName(), "In");

            for (int band = 0; band < 3; ++band)
                EXPECT_EQ (xo->getOutputPinsS()[(size_t) band]->getName(), bandNames[band]);
        }
        else
        {
            ASSERT_EQ (xo->getInputPinsM().size(), 1u);
            ASSERT_EQ (xo->getOutputPinsM().size(), 3u);
            EXPECT_TRUE (xo->getOutputPinsS().empty());
            EXPECT_EQ (xo->getInputPinsM()[0]->getName(), "In");

            for (int band = 0; band < 3; ++band)
                EXPECT_EQ (xo->getOutputPinsM()[(size_t) band]->getName(), bandNames[band]);
        }

        const auto& params = xo->getParams();
        ASSERT_EQ (params.size(), 3u);
        EXPECT_EQ (params[0]->getName(), "F1");
        EXPECT_EQ (params[1]->getName(), "F2");
        EXPECT_EQ (params[2]->getName(), "Slope");
        EXPECT_EQ (params[0]->getMin(), 20.0f);
        EXPECT_EQ (params[0]->getMax(), 20000.0f);
        EXPECT_EQ (params[0]->getValue(), 500.0f);
        EXPECT_EQ (params[1]->getValue(), 2000.0f);
        EXPECT_TRUE (params[0]->isSmoothed());
        EXPECT_TRUE (params[1]->isSmoothed());
        EXPECT_EQ (params[0]->getHelpKey(), "Crossover3ModuleA");
        EXPECT_EQ (params[1]->getHelpKey(), "Crossover3ModuleB");
        EXPECT_EQ (xo->getSlopeParam()->getItems(), juce::StringArray ({"6dB", "12dB"}));
        EXPECT_EQ (xo->getSlopeParam()->getIndex (false, false), 0);

        // The filters: RBJ sections of the module's width at its rate.
        for (int slot = 0; slot < Crossover3Module::numFilters; ++slot)
        {
            const auto& filter = xo->getFilter ((Slot) slot);
            EXPECT_TRUE (filter.hasDesign()) << slot;
            EXPECT_EQ (filter.getNumChannels(), xo->getNumChannels()) << slot;
            EXPECT_EQ (filter.getSampleRate(), 44100.0f) << slot;
        }

        // Has to be a reference: after the reset below, the same list must show the module gone.
        const auto& slow = root.getRootParamClock().getSlowModules();
        EXPECT_EQ (std::count (slow.begin(), slow.end(), xo), 1);
        // From here on xo dangles and serves only as an address to look for in the list; it must
        // not be dereferenced.
        module.reset();
        EXPECT_EQ (std::count (slow.begin(), slow.end(), xo), 0);
    }
}
} // namespace
