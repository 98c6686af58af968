// The filter modules, the ladder low-pass, the EQ bands, saturation and the all-pass and comb blocks,
// each built by the factory under a test root and fed blocks through its input pin. Their responses
// against SciPy run through the engine runner in module_reference.py.

#include "modules/processing/AllPassComb.h"
#include "modules/processing/EqFilter.h"
#include "modules/processing/FilterModules.h"
#include "modules/processing/MoogModule.h"
#include "modules/processing/Saturate.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"

#include "../../engine/CoreTestModules.h"
#include "AllocationCounter.h"
#include "ProcessingTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using lumora::test::Noise;
using lumora::test::RecordingSink;
using lumora::test::TestRoot;

/** One module of a type id under a test root, its output recorded. */
struct ModuleRig
{
    explicit ModuleRig (int typeId, int rate = 48000)
        : module (DspModuleFactory::getInstance().createModule (&root, typeId, rate)), sink (&root, 0, 1 << 18)
    {
        // Without a module there are no pins to ask for, so the rig stays unconnected and the test
        // can report the null itself.
        if (module == nullptr)
            return;

        if (isStereo())
            module->getOutputPinsS().front()->connect (sink.inS);
        else
            module->getOutputPinsM().front()->connect (sink.in);
    }

    bool isStereo() const { return !module->getInputPinsS().empty(); }

    /** Sets parameters by name (a choice by its index) and refreshes as a preset would. */
    void set (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [name, value] : values)
        {
            auto* param = module->findParam (name);
            // The assertion returns from set alone: a wrong name records a failure and skips the
            // remaining values and the refresh, and the calling test carries on.
            ASSERT_NE (param, nullptr) << name;

            if (auto* choice = dynamic_cast<EnumParam*> (param))
                choice->setIndex ((int) value, ChangeCode::valueChanged);
            else
                param->setValue (value, ChangeCode::valueChanged);
        }

        module->refreshParams();
    }

    /** Pushes a block to both channels. */
    void push (const float* left, const float* right, int n)
    {
        if (isStereo())
            module->getInputPinsS().front()->push (left, right, n);
        else
            module->getInputPinsM().front()->push (left, n);
    }

    /** Plays a signal (the right channel silent when leftOnly) in blocks of 64; the left output. */
    std::vector<float> run (const std::vector<float>& in, bool leftOnly = false)
    {
        // Clearing first makes the result cover this run only, while the module keeps its state
        // from earlier runs. The left output is returned as a copy, so it outlives the next run's
        // clearing.
        sink.clear();
        const std::vector<float> silence (64, 0.0f);

        for (size_t start = 0; start < in.size(); start += 64)
        {
            const int n = (int) std::min<size_t> (64, in.size() - start);
            push (in.data() + start, leftOnly ? silence.data() : in.data() + start, n);
        }

        return sink.left;
    }

    /** The latency a probe with incoming latency 0 reaches the sink with. */
    int probe()
    {
        // -2 is none of the answers the tests expect, so it remains visible when the probe does
        // not get through to the sink.
        sink.lastLatency = -2;
        const float none[1] = {};
        push (none, none, 0);
        return sink.lastLatency;
    }

    TestRoot root;
    std::unique_ptr<ADspModule> module;
    RecordingSink sink;
};

std::vector<float> impulse (size_t length)
{
    std::vector<float> samples (length, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

/** Every type id of these modules, with its class and width. */
struct TypeCase
{
    int typeId;
    const char* className;
    bool stereo;
};

// Entries come in pairs, the mono id before the stereo one. Ids can share a class: six of them
// build EqFilter, and a test below shows that 61 has a Q parameter while 59 has none.
constexpr TypeCase typeCases[] = {
    {7, "LpModule", false},   {33, "LpModule", true},  {8, "HpModule", false},          {34, "HpModule", true},
    {23, "BpModule", false},  {35, "BpModule", true},  {24, "BsModule", false},         {36, "BsModule", true},
    {186, "ApModule", false}, {187, "ApModule", true}, {118, "MultimodeModule", false}, {119, "MultimodeModule", true},
    {100, "DcFilter", false}, {101, "DcFilter", true}, {175, "MoogModule", false},      {176, "MoogModule", true},
    {59, "EqFilter", false},  {60, "EqFilter", true},  {57, "EqFilter", false},         {58, "EqFilter", true},
    {61, "EqFilter", false},  {62, "EqFilter", true},  {28, "Saturate", false},         {40, "Saturate", true},
    {18, "AllPass", false},   {116, "AllPass", true},  {140, "AllPassBank", false},     {141, "AllPassBank", true},
    {19, "Comb", false},      {117, "Comb", true},     {142, "CombBank", false},        {143, "CombBank", true},
};
} // namespace

//==============================================================================
TEST (FilterEffectModules, EveryTypeIdBuildsItsClassWithPinsOfItsWidth)
{
    for (const auto& c : typeCases)
    {
        SCOPED_TRACE (c.typeId);
        ModuleRig rig (c.typeId);
        ASSERT_NE (rig.module, nullptr);
        EXPECT_EQ (rig.module->getClassName(), juce::String (c.className));
        EXPECT_EQ (rig.isStereo(), c.stereo);
        EXPECT_EQ (rig.module->getInputPinsM().size() + rig.module->getInputPinsS().size(), 1u);
        EXPECT_EQ (rig.module->getOutputPinsM().size() + rig.module->getOutputPinsS().size(), 1u);
    }
}

TEST (FilterEffectModules, LatencyProbesAnswerWithEachConfigurationsSamples)
{
    struct Case
    {
        int typeId;
        std::vector<std::pair<const char*, float>> values;
        int added;
    };

    // Choices are given by index, and an empty list keeps the defaults. The amount can depend on
    // the type: 8 adds 2 samples with Type 1 but 1 with Type 0, while 7 adds 2 with either. The
    // EQ, saturation, all-pass and comb entries expect none, even with oversampling on.
    const std::vector<Case> cases = {
        {7, {{"Type", 1}}, 2},
        {7, {{"Type", 0}}, 2},
        {33, {{"Type", 0}}, 2},
        {8, {{"Type", 1}}, 2},
        {8, {{"Type", 0}}, 1},
        {34, {{"Type", 0}}, 1},
        {23, {{"Type", 1}}, 4},
        {23, {{"Type", 0}}, 2},
        {36, {{"Type", 1}}, 4},
        {24, {{"Type", 0}}, 2},
        {186, {{"Type", 0}}, 4},
        {187, {}, 4},
        {118, {{"Filter", 0}, {"Type", 0}}, 1},
        {118, {{"Filter", 1}, {"Type", 1}}, 2},
        {119, {{"Filter", 2}, {"Type", 0}}, 2},
        {118, {{"Filter", 3}, {"Type", 1}}, 4},
        {100, {}, 2},
        {101, {}, 2},
        {175, {}, 2},
        {176, {}, 2},
        {59, {}, 0},
        {58, {}, 0},
        {61, {}, 0},
        {28, {{"Oversample", 1}}, 0},
        {40, {}, 0},
        {18, {}, 0},
        {141, {}, 0},
        {19, {}, 0},
        {143, {}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeId);
        ModuleRig rig (c.typeId);

        // Set without a refresh: the probe of the filter modules reads the parameters itself.
        for (const auto& [name, value] : c.values)
            if (auto* choice = dynamic_cast<EnumParam*> (rig.module->findParam (name)))
                choice->setIndex ((int) value, ChangeCode::valueChanged);

        // Modules outside the FilterModule family get the refresh that puts their values into
        // effect. Refreshing the others too would hide a probe that answers from stale settings.
        if (dynamic_cast<FilterModule*> (rig.module.get()) == nullptr)
            rig.module->refreshParams();

        EXPECT_EQ (rig.probe(), c.added);
    }
}

TEST (FilterEffectModules, NoBlockPathAllocatesEvenWhileParametersChange)
{
    Noise noise;
    const auto in = noise.block (64);

    for (const auto& c : typeCases)
    {
        SCOPED_TRACE (c.typeId);
        ModuleRig rig (c.typeId);
        // Four blocks play before counting starts, so the counter sees a module that is already
        // running. The noise for the counted blocks is also prepared beforehand, because building
        // a vector allocates.
        rig.run (noise.block (256));

        lumora::test::AllocationCounter scope;

        // A parameter tick of the audio thread between blocks, with every parameter moved.
        for (int round = 0; round < 4; ++round)
        {
            for (auto* param : rig.module->getParams())
            {
                // Alternating between 30 % and 80 % of the range makes each round differ from the
                // one before: a range of 0 to 10 gives 3, then 8.
                const float t = (round % 2 == 0) ? 0.3f : 0.8f;
                param->setValue (param->getMin() + (param->getMax() - param->getMin()) * t, ChangeCode::valueChanged);
            }

            rig.module->paramClockTick (0);
            rig.push (in.data(), in.data(), 64);
            rig.push (in.data(), in.data(), 0);
        }

        EXPECT_EQ (scope.count(), 0u);
    }
}

TEST (FilterEffectModules, ModulesWithFeedbackSilenceARunawayBlockAndStartClean)
{
    // The ladder, the all-pass and comb blocks, the EQ band and the builder filters.
    for (const int typeId : {175, 176, 18, 116, 140, 19, 143, 61, 60, 7, 36, 118})
    {
        SCOPED_TRACE (typeId);
        ModuleRig rig (typeId);
        std::vector<float> bad (64, 1.0f);
        bad[10] = std::numeric_limits<float>::quiet_NaN();

        // Where the value comes out (at once, or a delay later), its block goes out silent and the
        // loop starts again from a clean state: no NaN ever reaches the output.
        auto out = rig.run (bad);
        // 8192 samples give a value held in a delay line time to come out, long after its own
        // block. Both runs are joined so that one check covers the bad block and all that follows.
        const auto after = rig.run (std::vector<float> (8192, 0.25f));
        out.insert (out.end(), after.begin(), after.end());
        EXPECT_TRUE (allFinite (out));
        // Silence would pass the check for finite values too; a last sample other than 0 shows
        // that the module plays again.
        EXPECT_NE (out.back(), 0.0f);
    }
}

//==============================================================================
TEST (FilterModules, BandEdgesAreThoseStoredAlgorithmsRelyOn)
{
    ModuleRig bp (23), bs (24), multi (118);
    bp.set ({{"Freq", 1000.0f}, {"Width", 200.0f}});
    bs.set ({{"Freq", 1000.0f}, {"Width", 200.0f}});
    multi.set ({{"Filter", 2}, {"Freq", 1000.0f}, {"Width", 200.0f}});

    // Applied by the next block.
    for (auto* rig : {&bp, &bs, &multi})
        rig->run (std::vector<float> (64, 0.0f));

    auto& bpModule = dynamic_cast<FilterModule&> (*bp.module);
    auto& bsModule = dynamic_cast<FilterModule&> (*bs.module);
    auto& multiModule = dynamic_cast<FilterModule&> (*multi.module);
    // With Freq 1000 and Width 200 the band-pass runs from 900 to 1200: 100 Hz below Freq, half of
    // Width here, and a full Width above. The band-stop and the multimode filter at index 2 start
    // at Freq itself, 1000 to 1200.
    EXPECT_FLOAT_EQ (bpModule.getBuilder().getBandLow(), 900.0f);
    EXPECT_FLOAT_EQ (bpModule.getBuilder().getBandHigh(), 1200.0f);
    EXPECT_FLOAT_EQ (bsModule.getBuilder().getBandLow(), 1000.0f);
    EXPECT_FLOAT_EQ (bsModule.getBuilder().getBandHigh(), 1200.0f);
    EXPECT_FLOAT_EQ (multiModule.getBuilder().getBandLow(), 1000.0f);
    EXPECT_FLOAT_EQ (multiModule.getBuilder().getBandHigh(), 1200.0f);
}

TEST (FilterModules, TwoPoleGainIsTheRippleAndOnePoleIsUnscaled)
{
    ModuleRig twoPole (7), onePole (7);
    twoPole.set ({{"Q", 0.5f}, {"Type", 1}});
    onePole.set ({{"Q", 0.5f}, {"Type", 0}});

    // A long DC input settles at the pass band's gain: the ripple's loss, made up at "2-pole".
    const auto settled2 = twoPole.run (std::vector<float> (8192, 0.5f)).back();
    const auto settled1 = onePole.run (std::vector<float> (8192, 0.5f)).back();
    // A gain of 0.5 dB is a factor of about 1.059, so a pass band left at the ripple's loss would
    // settle near 0.472, far outside the 1e-4 allowed.
    EXPECT_NEAR (settled2, 0.5f, 1e-4f);
    EXPECT_NEAR (settled1, 0.5f, 1e-4f);
    EXPECT_NEAR (dynamic_cast<FilterModule&> (*twoPole.module).getGainDb(), 0.5f, 1e-6f);
}

TEST (FilterModules, MultimodeSwitchStartsCleanAndAFrequencyChangeDoesNot)
{
    ModuleRig rig (118);
    rig.set ({{"Filter", 0}, {"Freq", 500.0f}});
    rig.run (std::vector<float> (1024, 0.7f));

    // Freq alone: the filter keeps ringing out of its state.
    rig.set ({{"Freq", 800.0f}});
    // The input is silent, so a first sample other than 0 can only come from the state left by the
    // 0.7 run; clearing that state on a frequency change would make the sound jump.
    EXPECT_NE (rig.run (std::vector<float> (64, 0.0f)).front(), 0.0f);

    // A change of mode starts the new filter from silence.
    rig.run (std::vector<float> (1024, 0.7f));
    rig.set ({{"Filter", 2}});
    const auto out = rig.run (std::vector<float> (64, 0.0f));
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return std::abs (s) < 1e-15f; }));
    EXPECT_EQ (dynamic_cast<MultimodeModule&> (*rig.module).getFilterIndex(), 2);
}

//==============================================================================
TEST (MoogModule, CoefficientsFollowTheCutOffAloneAndStayFiniteAtTheTop)
{
    // The function takes no sample rate, so p and k cannot depend on it. Both points here fit k =
    // 2p - 1: p = 1 gives 1, and p = 0.088 gives -0.824. At 20000 Hz, r equals the Q passed in.
    const auto top = MoogModule::computeCoefficients (20000.0f, 3.0f);
    EXPECT_FLOAT_EQ (top.p, 1.0f);
    EXPECT_FLOAT_EQ (top.k, 1.0f);
    EXPECT_FLOAT_EQ (top.r, 3.0f);

    const auto mid = MoogModule::computeCoefficients (1000.0f, 0.5f);
    EXPECT_NEAR (mid.p, 0.088f, 1e-6f);
    EXPECT_NEAR (mid.k, -0.824f, 1e-6f);

    // The settings at which the ladder without its stage limit runs away.
    for (const int rate : {44100, 96000})
    {
        ModuleRig rig (175, rate);
        rig.set ({{"Freq", 20000.0f}, {"Q", 100.0f}});
        Noise noise;
        const auto out = rig.run (noise.block (1 << 14, 8.0f));
        EXPECT_TRUE (allFinite (out));
        EXPECT_LE (*std::max_element (out.begin(), out.end()), 1.0f);
    }
}

TEST (MoogModule, StereoChannelsKeepTheirOwnLadders)
{
    ModuleRig rig (176);
    rig.set ({{"Freq", 2000.0f}, {"Q", 2.0f}});
    Noise noise;
    // Noise goes to the left alone, so the right must stay exactly 0: one shared stage would carry
    // left signal across. The right is read from the sink because run returns the left.
    rig.run (noise.block (2048), true);
    EXPECT_TRUE (std::all_of (rig.sink.right.begin(), rig.sink.right.end(), [] (float s) { return s == 0.0f; }));
    EXPECT_NE (rig.sink.left.back(), 0.0f);
}

//==============================================================================
TEST (EqFilter, ZeroGainIsFlatAndTheFrequencyStopsBelowNyquist)
{
    for (const int band : {EqFilter::lowShelf, EqFilter::highShelf, EqFilter::peak})
    {
        // At 0 dB the numerator must equal the denominator, so that the two cancel and the band
        // passes the signal unchanged. That means b0 = 1, b1 = a1 and b2 = a2.
        const auto k = EqFilter::computeCoefficients (band, 1234.0f, 0.0f, 2.0f, 48000.0);
        EXPECT_NEAR (k.b0, 1.0f, 1e-6f);
        EXPECT_NEAR (k.b1, k.a1, 1e-6f);
        EXPECT_NEAR (k.b2, k.a2, 1e-6f);

        // Beyond 0.49 x the rate the band is tuned to 0.49 x the rate, and stays stable.
        const auto high = EqFilter::computeCoefficients (band, 20000.0f, 12.0f, 2.0f, 22050.0);
        // 0.49 x 22050 is 10804.5 Hz, just below the Nyquist frequency of 11025, while the
        // requested 20000 lies above it. Both calls must therefore end in the same coefficients.
        const auto clamped = EqFilter::computeCoefficients (band, (float) (0.49 * 22050.0), 12.0f, 2.0f, 22050.0);
        EXPECT_FLOAT_EQ (high.a1, clamped.a1);
        EXPECT_FLOAT_EQ (high.b0, clamped.b0);
        EXPECT_LT (std::abs (high.a2), 1.0f);
    }

    ModuleRig rig (61, 22050);
    rig.set ({{"Freq", 20000.0f}, {"Gain", 24.0f}, {"Q", 10.0f}});
    Noise noise;
    EXPECT_TRUE (allFinite (rig.run (noise.block (8192))));
}

TEST (EqFilter, ThePeaksQStaysWithinItsRange)
{
    ModuleRig rig (61);
    auto* q = rig.module->findParam ("Q");
    ASSERT_NE (q, nullptr);
    // The parameter itself limits the value as it is set: 40 becomes 10 and 0.01 becomes 0.1,
    // before any block is played.
    q->setValue (40.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (q->getValue(), 10.0f);
    q->setValue (0.01f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (q->getValue(), 0.1f);
    EXPECT_EQ (ModuleRig (59).module->findParam ("Q"), nullptr);
}

//==============================================================================
TEST (Saturate, CurvesMeetTheirClosedFormValues)
{
    EXPECT_FLOAT_EQ (Saturate::driveFor (0.5f, 0), 10.0f);
    EXPECT_FLOAT_EQ (Saturate::driveFor (0.5f, 1), 40.0f);
    // The type 0 value fits (1 + k)x / (1 + k|x|): k = 10 and x = 0.5 give 5.5 / 6, about 0.917.
    // Type 1 at its drive of 40 gives 10.5 / 11, about 0.955.
    EXPECT_NEAR (Saturate::shape (0.5f, 10.0f, 0), 11.0f * 0.5f / 6.0f, 1e-6f);
    EXPECT_NEAR (Saturate::shape (0.5f, 40.0f, 1), 21.0f * 0.5f / 11.0f, 1e-6f);

    for (const int type : {0, 1})
        for (const float k : {0.0f, 3.0f, 9990.0f})
        {
            // At each of these drives an input of 1 must come out as 1 and the curve must be odd,
            // so full scale stays put and positive and negative halves are shaped alike.
            EXPECT_NEAR (Saturate::shape (1.0f, k, type), 1.0f, 1e-5f);
            EXPECT_NEAR (Saturate::shape (-0.3f, k, type), -Saturate::shape (0.3f, k, type), 1e-6f);
        }

    ModuleRig rig (28);
    rig.set ({{"Amount", 0.5f}, {"Type", 1}});
    const auto out = rig.run (std::vector<float> (64, 0.5f));
    EXPECT_NEAR (out[0], 21.0f * 0.5f / 11.0f, 1e-5f);
}

TEST (Saturate, OnlyTheMonoVariantOversamples)
{
    ModuleRig mono (28), stereo (40);

    for (auto* rig : {&mono, &stereo})
        rig->set ({{"Amount", 0.5f}, {"Oversample", 1}, {"Skew", 0.2f}, {"Stages", 3.0f}});

    const auto monoOut = mono.run (std::vector<float> (256, 0.5f));
    const auto stereoOut = stereo.run (std::vector<float> (256, 0.5f));

    // Stereo shapes once at the base rate without skew.
    EXPECT_NEAR (stereoOut.back(), Saturate::shape (0.5f, 10.0f, 0), 1e-6f);

    // Mono: three passes of the skewed curve, through the oversampling filters.
    float expected = 0.5f + 0.2f;
    // Starting from 0.5 + 0.2 = 0.7, the three passes give 7.7 / 8 = 0.9625, then about 0.9965 and
    // 0.9997. A single pass without skew would give 0.917, far outside the tolerance.
    for (int i = 0; i < 3; ++i)
        expected = Saturate::shape (expected, 10.0f, 0);
    EXPECT_NEAR (monoOut.back(), expected, 1e-3f);
}

//==============================================================================
TEST (AllPassComb, AllPassImpulseRepeatsEveryLengthHalvingAtFeedbackHalf)
{
    for (const int typeId : {18, 116})
    {
        ModuleRig rig (typeId, 44100);
        rig.set ({{"Length", 100.0f}, {"Feedback", 0.5f}});
        const auto out = rig.run (impulse (512));
        // The impulse comes straight out inverted and returns after 100 samples at full level;
        // each further trip is multiplied by the feedback, giving 0.5 at 200 and 0.25 at 300.
        // Between the echoes, as at 150, nothing sounds.
        EXPECT_NEAR (out[0], -1.0f, 1e-6f);
        EXPECT_NEAR (out[100], 1.0f, 1e-6f);
        EXPECT_NEAR (out[200], 0.5f, 1e-6f);
        EXPECT_NEAR (out[300], 0.25f, 1e-6f);
        EXPECT_NEAR (out[150], 0.0f, 1e-6f);
    }
}

TEST (AllPassComb, AllPassLengthsFollowTheHostRateAndNeverFallBelowOne)
{
    ModuleRig rig (18, 44100);
    rig.set ({{"Length", 2000.0f}});
    rig.module->setSampleRate (88200);
    rig.run (std::vector<float> (64, 0.0f));
    auto& allPass = dynamic_cast<AAllPassModule&> (*rig.module);
    // Lengths are stated for 44100 Hz and scaled to the rate in use: 2000 x 88200 / 44100 = 4000.
    // The buffer has to hold at least that many samples. The block is played first so that the new
    // length is in effect.
    EXPECT_EQ (allPass.getLength (0), 4000);
    EXPECT_GE (allPass.getCapacity(), 4000);

    rig.set ({{"Length", 556.0f}});
    rig.module->setSampleRate (48000);
    rig.run (std::vector<float> (64, 0.0f));
    // 556 x 48000 / 44100 is about 605.17, which becomes a whole 605 samples.
    EXPECT_EQ (allPass.getLength (0), 605);

    // Scale 0.1 with a length of 1: still a one-sample delay.
    ModuleRig bank (140, 44100);
    // The scaled lengths are 0.1 and 0.5, both below one sample, and both must be raised to 1.
    bank.set ({{"Length0", 1.0f}, {"Length1", 5.0f}, {"Scale", 0.1f}});
    const auto out = bank.run (impulse (256));
    auto& allPassBank = dynamic_cast<AAllPassModule&> (*bank.module);
    EXPECT_EQ (allPassBank.getLength (0), 1);
    EXPECT_EQ (allPassBank.getLength (1), 1);
    EXPECT_TRUE (allFinite (out));
}

TEST (AllPassComb, BankScaleChangeClearsEveryStage)
{
    ModuleRig rig (140, 44100);
    rig.set ({{"Length0", 500.0f}, {"Scale", 0.5f}});
    rig.run (std::vector<float> (64, 0.0f));
    EXPECT_EQ (dynamic_cast<AAllPassModule&> (*rig.module).getLength (0), 250);
    rig.run (std::vector<float> (2048, 0.5f));
    // The new scale takes the first stage from 250 to 300 samples (500 x 0.6). The next block must
    // then be silent although 0.5 was circulating, unlike the comb below, which keeps its
    // contents.
    rig.set ({{"Scale", 0.6f}});
    const auto out = rig.run (std::vector<float> (64, 0.0f));
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return std::abs (s) < 1e-15f; }));
}

// At 96000 Hz a Length of 100 still repeats after 100 samples, so the comb does not scale with the
// rate; an all-pass would stretch it to about 218. The first echo arrives at full level and later
// ones are multiplied by Feedback. Sample 0 is silent because the input has no direct path to the
// output.
TEST (AllPassComb, CombRepeatsAtItsLengthAndKeepsItsLoopOnALengthChange)
{
    ModuleRig rig (19, 96000);
    rig.set ({{"Length", 100.0f}, {"Feedback", 0.5f}, {"Damp", 0.0f}});
    const auto out = rig.run (impulse (512));
    EXPECT_NEAR (out[100], 1.0f, 1e-6f);
    EXPECT_NEAR (out[200], 0.5f, 1e-6f);
    EXPECT_NEAR (out[300], 0.25f, 1e-6f);
    EXPECT_NEAR (out[0], 0.0f, 1e-6f);

    // Four equal combs give four times one comb.
    ModuleRig bank (142, 96000);
    bank.set ({{"Length0", 100.0f},
               {"Length1", 100.0f},
               {"Length2", 100.0f},
               {"Length3", 100.0f},
               {"Feedback", 0.5f},
               {"Damp", 0.0f}});
    const auto sum = bank.run (impulse (512));
    // One comb gives 0.5 at sample 200, so four in parallel add up to 2.
    EXPECT_NEAR (sum[200], 2.0f, 1e-5f);

    // A new length moves the wrap point; what circulates stays.
    rig.run (impulse (64));
    rig.set ({{"Length", 1500.0f}});
    // 1600 samples of silence are more than one trip round the new loop of 1500, so whatever the
    // loop still holds has time to come out. A cleared loop would give silence and fail the check
    // below.
    const auto later = rig.run (std::vector<float> (1600, 0.0f));
    EXPECT_TRUE (std::any_of (later.begin(), later.end(), [] (float s) { return std::abs (s) > 0.1f; }));
    EXPECT_EQ (dynamic_cast<ACombModule&> (*rig.module).getLength (0), 1500);
}
