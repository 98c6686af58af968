/*
 * Builds mixers through the factory and checks how they gather their inputs: blocks are summed as
 * they arrive, and one sum goes out once as many have arrived as there are live inputs. Each Rig
 * joins test sources to one mixer and a recording sink, so a test drives the sources and reads the
 * result from the sink and the mixer's counters. The live count follows connections and silence
 * notices, so tests connect first and send afterwards. A block of zero samples is a probe, which
 * carries only a latency and is passed on once per input until the mixer is reset.
 */
#include "AllocationCounter.h"
#include "MixingTestModules.h"

#include "../../engine/CoreTestModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/VolParam.h"
#include "modules/processing/Mixers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using namespace lumora::test;

// One expected row per mixer type. The display name is shared by the mono, stereo and volume
// variants of a size, so only the id and the class name tell rows apart.
struct Member
{
    int id;
    const char* className;
    const char* displayName;
    int numInputs;
    bool stereo;
    bool volumes;
};

// Drives the two tests that cover every type. The input count is used as a shift width on a 32-bit
// mask, so it has to stay below 32; volumes come only with up to 8 inputs.
const Member members[] = {
    {4, "Mixer2", "Mixer 2x", 2, false, false},      {14, "Mixer3", "Mixer 3x", 3, false, false},
    {15, "Mixer4", "Mixer 4x", 4, false, false},     {86, "Mixer5", "Mixer 5x", 5, false, false},
    {16, "Mixer6", "Mixer 6x", 6, false, false},     {17, "Mixer8", "Mixer 8x", 8, false, false},
    {166, "Mixer16", "Mixer 16x", 16, false, false}, {164, "Mixer20", "Mixer 20x", 20, false, false},
    {71, "Mixer2V", "Mixer 2x", 2, false, true},     {72, "Mixer3V", "Mixer 3x", 3, false, true},
    {73, "Mixer4V", "Mixer 4x", 4, false, true},     {88, "Mixer5V", "Mixer 5x", 5, false, true},
    {74, "Mixer6V", "Mixer 6x", 6, false, true},     {75, "Mixer8V", "Mixer 8x", 8, false, true},
    {41, "Mixer2S", "Mixer 2x", 2, true, false},     {30, "Mixer3S", "Mixer 3x", 3, true, false},
    {42, "Mixer4S", "Mixer 4x", 4, true, false},     {87, "Mixer5S", "Mixer 5x", 5, true, false},
    {43, "Mixer6S", "Mixer 6x", 6, true, false},     {44, "Mixer8S", "Mixer 8x", 8, true, false},
    {167, "Mixer16S", "Mixer 16x", 16, true, false}, {165, "Mixer20S", "Mixer 20x", 20, true, false},
    {76, "Mixer2SV", "Mixer 2x", 2, true, true},     {77, "Mixer3SV", "Mixer 3x", 3, true, true},
    {78, "Mixer4SV", "Mixer 4x", 4, true, true},     {89, "Mixer5SV", "Mixer 5x", 5, true, true},
    {79, "Mixer6SV", "Mixer 6x", 6, true, true},     {80, "Mixer8SV", "Mixer 8x", 8, true, true},
};

// Ids for the tests that need only some types. They repeat ids from the table above and have to
// stay equal to them.
constexpr int mixer2 = 4, mixer3 = 14, mixer16 = 166, mixer20 = 164, mixer3V = 72, mixer8V = 75, mixer2S = 41,
              mixer3S = 30, mixer20S = 165, mixer3SV = 77, mixer5V = 88, mixer2V = 71;

using Block = std::array<float, 64>;

// Draws 64 samples between -1 and 1 from the generator passed in. Each call advances it, so two
// calls give different blocks, and adding a call shifts all later values in the same test.
Block randomBlock (std::mt19937& random)
{
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Block block{};

    for (auto& s : block)
        s = value (random);

    return block;
}

//==============================================================================
/**
    One mixer built through the factory, its sources (not connected until the test says so) and a
    sink on "Out" that adds 5 to the latency of what reaches it. The left and right channels of a
    stereo source carry a block and its negation.
*/
struct Rig
{
    // The typeId has to be a mixer's: for any other module the cast below yields null, which is
    // then dereferenced. With numSources 0 the test drives the input pins directly.
    Rig (TestRoot& root, int typeId, int numSources) : sink (&root, 5)
    {
        auto module = DspModuleFactory::getInstance().createModule (&root, typeId, 48000);
        // The factory's pointer gives up ownership here and the rig's own pointer takes it, so the
        // module is deleted with the rig.
        mixer.reset (dynamic_cast<AMixerBase*> (module.release()));
        jassert (mixer != nullptr);

        // A mixer that is not an AMixer is taken to be an AMixerS, and the sink has a pin for
        // either width. The sink is thus on "Out" before any source exists.
        if (auto* mono = dynamic_cast<AMixer*> (mixer.get()))
            mono->getOutput()->connect (sink.in);
        else
            dynamic_cast<AMixerS*> (mixer.get())->getOutput()->connect (sink.inS);

        // Each source is held by pointer, so its address stays the same while the vector grows.
        for (int i = 0; i < numSources; ++i)
            sources.push_back (std::make_unique<TestSource> (&root));
    }

    // Relies on a mixer filling just one of its two input pin lists, which the factory test checks
    // for every type.
    bool stereo() const { return !mixer->getInputPinsS().empty(); }

    // Both indices are 0-based and the source comes first: connect (2, 0) puts the third source on
    // the first input. One source may feed several inputs.
    void connect (int source, int input)
    {
        if (stereo())
            sources[(size_t) source]->outS->connect (mixer->getInputPinsS()[(size_t) input]);
        else
            sources[(size_t) source]->out->connect (mixer->getInputPinsM()[(size_t) input]);
    }

    // Works from the input's side, so the caller need not know the source. The random test also
    // calls it for inputs that have nothing connected.
    void disconnect (int input)
    {
        if (stereo())
            mixer->getInputPinsS()[(size_t) input]->disconnect();
        else
            mixer->getInputPinsM()[(size_t) input]->disconnect();
    }

    /** The source (-1 for none) driving each input. */
    int sourceOf (int input) const
    {
        // Both widths are reduced to a plain address so that one loop can compare it with either
        // output of a source. An input driven by something other than the rig's sources also ends
        // at -1.
        const void* output = stereo() ? (const void*) mixer->getInputPinsS()[(size_t) input]->getConnectedOutput()
                                      : (const void*) mixer->getInputPinsM()[(size_t) input]->getConnectedOutput();

        for (size_t s = 0; s < sources.size(); ++s)
            if (output == sources[s]->out || output == sources[s]->outS)
                return (int) s;

        return -1;
    }

    /** The mixer inputs a source feeds, in the order its output calls them. */
    std::vector<int> inputsFedBy (int source) const
    {
        // A source connected to three inputs gives three entries. Connected pins that belong to
        // another module match no input and are left out.
        std::vector<int> inputs;
        auto& s = *sources[(size_t) source];

        if (stereo())
        {
            for (auto* pin : s.outS->getConnectedPins())
                for (size_t i = 0; i < mixer->getInputPinsS().size(); ++i)
                    if (mixer->getInputPinsS()[i] == pin)
                        inputs.push_back ((int) i);
        }
        else
        {
            for (auto* pin : s.out->getConnectedPins())
                for (size_t i = 0; i < mixer->getInputPinsM().size(); ++i)
                    if (mixer->getInputPinsM()[i] == pin)
                        inputs.push_back ((int) i);
        }

        return inputs;
    }

    /** A source sends a block (its negation on the right); returns what its output answered. */
    int send (int source, const Block& block, int n = 64, int latency = 0, bool flag = false)
    {
        auto& s = *sources[(size_t) source];

        // The count must not exceed 64, the size of a block. A count of 0 makes the call a probe,
        // for which the sink records the latency and no samples.
        if (!stereo())
            return s.out->write (block.data(), n, latency, flag);

        // The right channel differs from the left in sign, so swapped channels, or one channel
        // summed twice, would show up in expectPushed.
        Block negated{};

        for (size_t i = 0; i < block.size(); ++i)
            negated[i] = -block[i];

        return s.outS->write (block.data(), negated.data(), n, latency, flag);
    }

    /** A probe straight into one input. */
    int probe (int input, int latency)
    {
        // A probe has no samples, hence the null pointers with a count of 0. It skips the sources,
        // so it also works on an input with nothing connected, and it returns what the input
        // answers: latency 4 comes back as 9 through the sink.
        if (stereo())
            return mixer->getInputPinsS()[(size_t) input]->deliver (nullptr, nullptr, 0, latency, false);

        return mixer->getInputPinsM()[(size_t) input]->deliver (nullptr, 0, latency, false);
    }

    /** The sum the sink received, sample i (its right channel must be the negation). */
    void expectPushed (const Block& expected, int n)
    {
        // Looks only at the last block the sink kept, so callers check the number of pushes
        // separately.
        EXPECT_EQ (sink.lastCount, n);

        for (int i = 0; i < n; ++i)
        {
            // Compares for equality, so the expected block has to be added up in the order in
            // which the mixer received its blocks. A failed ASSERT leaves this helper only; the
            // calling test carries on.
            ASSERT_EQ (sink.left[(size_t) i], expected[(size_t) i]) << i;

            if (stereo())
            {
                // Rounding to nearest is symmetric in sign, so the sum of the negated blocks is
                // exactly the negated sum and needs no tolerance.
                ASSERT_EQ (sink.right[(size_t) i], -expected[(size_t) i]) << i;
            }
        }
    }

    // Members are destroyed in reverse order: sources first, then the mixer, then the sink. Keep
    // this order, so that the mixer outlives the sources feeding it and the sink outlives the
    // mixer.
    TestSink sink;
    std::unique_ptr<AMixerBase> mixer;
    std::vector<std::unique_ptr<TestSource>> sources;
};

// GoogleTest makes a new fixture for each test, so every test starts from the same seed whichever
// tests ran before it, and a failure can be repeated. The root outlives the rigs that a test
// builds under it.
class Mixers : public ::testing::Test
{
protected:
    TestRoot root{false, false};
    std::mt19937 random{20240611};
};

//==============================================================================
TEST_F (Mixers, TheFactoryBuildsEveryMemberWithItsPinsAndVolumes)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.className);
        auto module = DspModuleFactory::getInstance().createModule (&root, m.id, 44100);
        auto* mixer = dynamic_cast<AMixerBase*> (module.get());
        // Has to be an ASSERT, since everything below dereferences the mixer.
        ASSERT_NE (mixer, nullptr);

        EXPECT_EQ (mixer->getClassName(), m.className);
        EXPECT_EQ (mixer->getModuleName(), m.displayName);
        EXPECT_EQ (mixer->getHelpKey(), m.stereo ? "AMixerS" : "AMixer");
        EXPECT_EQ (mixer->getNumInputs(), m.numInputs);
        EXPECT_EQ (mixer->hasVolumes(), m.volumes);
        // Nothing is connected yet, and unconnected inputs do not count as live.
        EXPECT_EQ (mixer->getLiveCount(), 0);
        // One bit per input, set while that input may still pass a probe. Three inputs give (1 <<
        // 3) - 1 = 7, and a new mixer has every bit set.
        EXPECT_EQ (mixer->getProbeMask(), (1u << m.numInputs) - 1u);

        const auto numIn = (size_t) m.numInputs;
        EXPECT_EQ (mixer->getInputPinsM().size(), m.stereo ? 0u : numIn);
        EXPECT_EQ (mixer->getInputPinsS().size(), m.stereo ? numIn : 0u);
        EXPECT_EQ (mixer->getOutputPinsM().size(), m.stereo ? 0u : 1u);
        EXPECT_EQ (mixer->getOutputPinsS().size(), m.stereo ? 1u : 0u);

        for (size_t i = 0; i < numIn; ++i)
        {
            const auto& name =
                m.stereo ? mixer->getInputPinsS()[i]->getNameRef() : mixer->getInputPinsM()[i]->getNameRef();
            // Pin and volume names count from 1 although the indices count from 0.
            EXPECT_EQ (name, "In " + juce::String ((int) i + 1));
        }

        // The volumes are the only parameters, in input order; only mixers with volumes tick.
        EXPECT_EQ (mixer->getParams().size(), m.volumes ? numIn : 0u);

        for (size_t i = 0; i < mixer->getParams().size(); ++i)
        {
            auto* param = mixer->getParams()[i];
            // The general parameter list and the lookup by input have to yield the same object,
            // not merely equal ones.
            EXPECT_EQ (param, (ADspParam*) mixer->getVolumeParam ((int) i));
            EXPECT_EQ (param->getClassName(), "VolParam");
            EXPECT_EQ (param->getName(), "Vol " + juce::String ((int) i + 1));
            EXPECT_EQ (param->getHelpKey(), m.stereo ? "AMixerSA" : "AMixerA");
            EXPECT_EQ (param->getMin(), -96.0f);
            EXPECT_EQ (param->getMax(), 0.0f);
            EXPECT_EQ (param->getValue(), 0.0f);
            EXPECT_TRUE (param->isSmoothed());
            EXPECT_FALSE (param->isExposed());
            // A volume of 0 dB is a gain of 10^0 = 1, so a new mixer with volumes sums just like
            // one without.
            EXPECT_EQ (mixer->getGain ((int) i), 1.0f);
        }

        // Taken by reference because the list is counted twice: once while the module exists and
        // again after it is destroyed.
        const auto& slow = root.getRootParamClock().getSlowModules();
        EXPECT_EQ (std::count (slow.begin(), slow.end(), (ParamClockObserver*) mixer), m.volumes ? 1 : 0);
        // Destroying the module must also take it off the clock's list, or the clock would go on
        // ticking a module that no longer exists.
        module.reset();
        EXPECT_EQ (std::count (slow.begin(), slow.end(), (ParamClockObserver*) mixer), 0);
    }
}

//==============================================================================
TEST_F (Mixers, EveryMemberPushesTheExactSumOncePerSliceAfterTheLastArrival)
{
    for (const auto& m : members)
    {
        SCOPED_TRACE (m.className);
        // All inputs are connected, so a slice needs as many blocks as the mixer has inputs.
        // Volumes stay at 0 dB, so the plain sum holds for the mixers with volumes too.
        Rig rig (root, m.id, m.numInputs);

        for (int i = 0; i < m.numInputs; ++i)
            rig.connect (i, i);

        ASSERT_EQ (rig.mixer->getLiveCount(), m.numInputs);

        // The counts shrink and grow again, so samples left over from an earlier, longer slice
        // would spoil the second slice of 64.
        for (const int n : {64, 17, 64, 1})
        {
            std::vector<int> order ((size_t) m.numInputs);
            std::iota (order.begin(), order.end(), 0);
            // Shuffled because the push has to follow the last arrival, whichever input that is,
            // and not the highest-numbered input.
            std::shuffle (order.begin(), order.end(), random);

            Block expected{};
            const int pushesBefore = rig.sink.blocks;

            for (size_t k = 0; k < order.size(); ++k)
            {
                const auto block = randomBlock (random);

                // Summed in arrival order, from a zero accumulator.
                for (int i = 0; i < n; ++i)
                    expected[(size_t) i] += block[(size_t) i];

                // The answer is the 3 the block brought, without the 5 that the sink adds. Only a
                // probe's answer includes what lies behind the mixer.
                EXPECT_EQ (rig.send (order[k], block, n, 3, false), 3);
                // With three inputs the sink's count rises by 0, 0 and then 1. ASSERT stops the
                // test at the first wrong push, before later slices are compared.
                ASSERT_EQ (rig.sink.blocks, pushesBefore + (k + 1 == order.size() ? 1 : 0)) << k;
            }

            rig.expectPushed (expected, n);
            EXPECT_EQ (rig.sink.lastLatency, 3);
            // The arrival count is back at zero after the push, so the next slice starts a gather
            // of its own.
            EXPECT_EQ (rig.mixer->getReceived(), 0);
        }
    }
}

TEST_F (Mixers, GatherCountsArrivalsAndPassesOnTheLastBlocksCountLatencyAndFlag)
{
    for (const int id : {mixer3, mixer3S})
    {
        SCOPED_TRACE (id);
        const auto a = randomBlock (random), b = randomBlock (random);
        Block sum{};

        // The mixer starts from zero and 0 + a is a, so a + b matches exactly as long as a is sent
        // first.
        for (size_t i = 0; i < 64; ++i)
            sum[i] = a[i] + b[i];

        {
            // One live input of three: every block goes out at once.
            Rig rig (root, id, 1);
            // Uses the middle input, so the gather size must come from the live count and not from
            // the input's position or the number of pins.
            rig.connect (0, 1);
            EXPECT_EQ (rig.mixer->getLiveCount(), 1);

            for (int k = 1; k <= 3; ++k)
            {
                rig.send (0, a, 64, 0, false);
                EXPECT_EQ (rig.sink.blocks, k);
                rig.expectPushed (a, 64);
            }
        }

        {
            // Two blocks from the same input complete a two-input gather.
            Rig rig (root, id, 2);
            rig.connect (0, 0);
            rig.connect (1, 2);
            rig.send (0, a);
            EXPECT_EQ (rig.sink.blocks, 0);
            // The mixer counts blocks without noting which input they came from: two arrivals meet
            // a live count of 2, although the other source has sent nothing.
            rig.send (0, b);
            EXPECT_EQ (rig.sink.blocks, 1);
            rig.expectPushed (sum, 64);
        }

        {
            // A flagged block counts but adds nothing; the push carries the completing block's
            // count, latency and flag, and the callback answers the latency the block brought.
            struct Case
            {
                bool firstFlag, secondFlag;
            };

            // Both blocks unflagged is the ordinary case of the test above. With {true, false}
            // only b is summed, and with both flagged a block of zeros still goes out, carrying
            // the flag.
            for (const auto c : {Case{true, false}, Case{false, true}, Case{true, true}})
            {
                Rig rig (root, id, 2);
                rig.connect (0, 0);
                rig.connect (1, 1);
                EXPECT_EQ (rig.send (0, a, 32, 4, c.firstFlag), 4);
                // The latencies differ, 4 and then 9, so the sink's value shows which block it
                // came from. Nothing is averaged or kept from the first block.
                EXPECT_EQ (rig.send (1, b, 32, 9, c.secondFlag), 9);
                ASSERT_EQ (rig.sink.blocks, 1);
                EXPECT_EQ (rig.sink.lastLatency, 9);
                EXPECT_EQ (rig.sink.lastSilent, c.secondFlag);

                Block expected{};

                // Filling 32 samples is enough, because expectPushed reads no further than the
                // count it is given.
                for (size_t i = 0; i < 32; ++i)
                    expected[i] = (c.firstFlag ? 0.0f : a[i]) + (c.secondFlag ? 0.0f : b[i]);

                rig.expectPushed (expected, 32);
            }
        }

        {
            // Before any recount no input is live: blocks are dropped, answering their own latency.
            Rig rig (root, id, 0);
            const float* samples = a.data();
            // With no source to send through, the block goes straight into the pin. The answer of
            // 6 is the block's own latency; one that had passed through the sink would have come
            // back as 11.
            const int answer = rig.stereo() ? rig.mixer->getInputPinsS()[0]->deliver (samples, samples, 64, 6, false)
                                            : rig.mixer->getInputPinsM()[0]->deliver (samples, 64, 6, false);
            EXPECT_EQ (answer, 6);
            EXPECT_EQ (rig.sink.blocks, 0);
        }
    }
}

//==============================================================================
TEST_F (Mixers, VolumesAreComputedWheneverTheParametersAreRead)
{
    // One way of making the mixer read its parameters, with a name for the failure message.
    struct Trigger
    {
        const char* name;
        std::function<void (AMixerBase&)> run;
    };

    // Each entry has to bring the gains up to date by itself, which is why every trigger gets a
    // new rig.
    const Trigger triggers[] = {
        {"refreshParams", [] (AMixerBase& mixer) { mixer.refreshParams(); }},
        {"sampleRateChanged", [] (AMixerBase& mixer) { mixer.setSampleRate (96000); }},
        {"slow tick", [] (AMixerBase& mixer) { mixer.paramClockTick (64); }},
    };

    // The lowest volume is a small gain and not zero: -96 * 0.05 = -4.8, and 10^-4.8 is about
    // 1.5849e-5. An input at the minimum is therefore still heard in the sum.
    EXPECT_NEAR (gainOf (-96.0f), 1.5849e-5f, 1.0e-9f);

    for (const int id : {mixer3V, mixer3SV})
        for (const auto& trigger : triggers)
        {
            SCOPED_TRACE (testing::Message() << id << ", " << trigger.name);
            Rig rig (root, id, 3);

            for (int i = 0; i < 3; ++i)
                rig.connect (i, i);

            // Input 0 keeps its default of 0 dB, so the three gains are 1, about 0.000016 and
            // about 0.501, and a mix-up between inputs would be noticed.
            rig.mixer->getVolumeParam (1)->setValue (-96.0f, ChangeCode::valueChanged);
            rig.mixer->getVolumeParam (2)->setValue (-6.0f, ChangeCode::valueChanged);
            trigger.run (*rig.mixer);

            EXPECT_EQ (rig.mixer->getGain (0), 1.0f);
            // Compared for equality, so the mixer's conversion has to give the same float as
            // gainOf, which raises the power in double and rounds once at the end.
            EXPECT_EQ (rig.mixer->getGain (1), gainOf (-96.0f));
            EXPECT_EQ (rig.mixer->getGain (2), gainOf (-6.0f));

            const auto a = randomBlock (random), b = randomBlock (random), c = randomBlock (random);
            rig.send (0, a);
            rig.send (1, b);
            rig.send (2, c);
            ASSERT_EQ (rig.sink.blocks, 1);

            for (size_t i = 0; i < 64; ++i)
            {
                const float expected = a[i] + b[i] * gainOf (-96.0f) + c[i] * gainOf (-6.0f);
                // Allows a few units in the last place, since products and sums may be rounded
                // differently here and in the mixer.
                ASSERT_FLOAT_EQ (rig.sink.left[i], expected) << i;
            }
        }
}

TEST_F (Mixers, AQuietInputStaysQuietAfterARateChange)
{
    Rig rig (root, mixer2V, 1);
    // Only one of the two inputs is live, so every block sent comes out at once.
    rig.connect (0, 0);
    rig.mixer->getVolumeParam (0)->setValue (-96.0f, ChangeCode::valueChanged);
    rig.mixer->refreshParams();

    for (const int rate : {44100, 96000, 48000})
    {
        rig.mixer->setSampleRate (rate);
        Block ones{};
        // With every sample at 1 the output is the gain itself. Sample 0 is the one checked, so
        // the first block after a rate change must already be at the quiet level and may not ramp
        // down from 1.
        ones.fill (1.0f);
        rig.send (0, ones);
        EXPECT_EQ (rig.sink.left[0], gainOf (-96.0f)) << rate;
    }
}

//==============================================================================
TEST_F (Mixers, AProbePassesEachInputOnceBetweenResetsOnEveryInput)
{
    struct Case
    {
        int id;
        int input; // 0-based
    };

    // Covers the first and last inputs as well as some in the middle of the larger mixers, so a
    // probe mask that is too narrow or shifted by one would be caught.
    const Case cases[] = {{mixer2, 0},   {mixer2, 1},   {mixer3S, 2},  {mixer8V, 7},   {mixer16, 8},
                          {mixer16, 15}, {mixer20, 11}, {mixer20, 19}, {mixer20S, 11}, {mixer20S, 19}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << ", input " << c.input);
        Rig rig (root, c.id, 0);
        rig.mixer->reset();

        EXPECT_EQ (rig.probe (c.input, 4), 9); // the sink adds 5
        EXPECT_EQ (rig.sink.probes, 1);
        // The sink sees the probe's own 4: the mixer adds no latency on the way out, and the 5 is
        // added only to the answer.
        EXPECT_EQ (rig.sink.probeLatencies[0], 4);
        // The input's bit is cleared when its probe passes, and that is what stops the next one.
        EXPECT_EQ (rig.mixer->getProbeMask() & (1u << c.input), 0u);

        // A repeated probe on the same input reaches nothing.
        EXPECT_EQ (rig.probe (c.input, 4), -1);
        EXPECT_EQ (rig.sink.probes, 1);

        // Another input still passes one.
        const int other = c.input == 0 ? 1 : 0;
        // Bits are kept per input, so using up one leaves the other armed: 7 + 5 = 12.
        EXPECT_EQ (rig.probe (other, 7), 12);
        EXPECT_EQ (rig.sink.probes, 2);

        // reset() arms every input again, and so does a rate change.
        rig.mixer->reset();
        EXPECT_EQ (rig.probe (c.input, 1), 6);
        rig.mixer->setSampleRate (44100);
        EXPECT_EQ (rig.probe (c.input, 1), 6);
        // Two probes from above, one after reset() and one after the rate change make four; the
        // refused one is not among them.
        EXPECT_EQ (rig.sink.probes, 4);
    }
}

TEST_F (Mixers, AProbeThatReachesSeveralInputsAnswersTheSmallestLatency)
{
    struct Case
    {
        int id;
        int inputA, inputB;
    };

    for (const auto c : {Case{mixer20, 11, 19}, Case{mixer3S, 2, 0}, Case{mixer8V, 0, 7}})
    {
        SCOPED_TRACE (c.id);
        Rig rig (root, c.id, 1);
        // Two routes of different latency from one source to one mixer. The pass modules add 9 and
        // 3 to the probe before it reaches the mixer.
        PassModule slow (&root, "Slow", 9), fast (&root, "Fast", 3);

        if (rig.stereo())
        {
            // The slow route is connected first, so its probe arrives first. An answer that merely
            // kept the first result would be 16 and not 10.
            rig.sources[0]->outS->connect (slow.inS);
            rig.sources[0]->outS->connect (fast.inS);
            slow.outS->connect (rig.mixer->getInputPinsS()[(size_t) c.inputA]);
            fast.outS->connect (rig.mixer->getInputPinsS()[(size_t) c.inputB]);
        }
        else
        {
            rig.sources[0]->out->connect (slow.in);
            rig.sources[0]->out->connect (fast.in);
            slow.out->connect (rig.mixer->getInputPinsM()[(size_t) c.inputA]);
            fast.out->connect (rig.mixer->getInputPinsM()[(size_t) c.inputB]);
        }

        rig.mixer->reset();
        const Block none{};
        // A count of 0 makes this a probe. The slow route gives 2 + 9 + 5 = 16 and the fast one 2
        // + 3 + 5 = 10, and the source gets the smaller.
        EXPECT_EQ (rig.send (0, none, 0, 2, false), 2 + 3 + 5);
        EXPECT_EQ (rig.sink.probes, 2);
        EXPECT_EQ (rig.sink.probeLatencies[0], 2 + 9);
        EXPECT_EQ (rig.sink.probeLatencies[1], 2 + 3);
    }
}

//==============================================================================
TEST_F (Mixers, SilenceNoticesAdjustTheLiveCountAndAreAnnouncedOnOut)
{
    for (const int id : {mixer3, mixer3S})
    {
        SCOPED_TRACE (id);
        Rig rig (root, id, 3);

        for (int i = 0; i < 3; ++i)
            rig.connect (i, i);

        const auto a = randomBlock (random), c = randomBlock (random);
        Block sum{};

        for (size_t i = 0; i < 64; ++i)
            sum[i] = a[i] + c[i];

        // One of three falls silent: silence, then live again on "Out"; two arrivals complete a gather.
        rig.sources[1]->setSilent (true);
        // True stands for silence. The pair belongs to one event: "Out" is told of the silence and
        // then, as two inputs are still live, that it is live again.
        EXPECT_EQ (rig.sink.notices, (std::vector<bool>{true, false}));
        EXPECT_EQ (rig.mixer->getLiveCount(), 2);
        rig.send (0, a);
        rig.send (2, c);
        EXPECT_EQ (rig.sink.blocks, 1);
        rig.expectPushed (sum, 64);

        // The last live inputs fall silent: one more silence notice, alone; blocks are dropped.
        rig.sources[0]->setSilent (true);
        rig.sources[2]->setSilent (true);
        // Source 0 leaves one live input and adds true, false; source 2 leaves none and adds only
        // true.
        EXPECT_EQ (rig.sink.notices, (std::vector<bool>{true, false, true, false, true}));
        EXPECT_EQ (rig.mixer->getLiveCount(), 0);
        // With no live input the block is dropped, but the caller still gets back the latency it
        // brought.
        EXPECT_EQ (rig.send (2, c, 64, 8, false), 8);
        EXPECT_EQ (rig.sink.blocks, 1);

        // One comes back: a live notice, and its next block completes the gather.
        rig.sources[2]->setSilent (false);
        EXPECT_EQ (rig.sink.notices.back(), false);
        EXPECT_EQ (rig.sink.notices.size(), 6u);
        EXPECT_EQ (rig.mixer->getLiveCount(), 1);
        rig.send (2, c);
        EXPECT_EQ (rig.sink.blocks, 2);
        rig.expectPushed (c, 64);
    }
}

TEST_F (Mixers, ANoticeFromAModulatedVolumeIsAnnouncedButCountsNoInput)
{
    Rig rig (root, mixer2V, 2);
    rig.connect (0, 0);
    // The second source drives the volume of input 0 and no audio input, so it does not raise the
    // live count.
    rig.sources[1]->out->connectParam (rig.mixer->getVolumeParam (0));
    ASSERT_EQ (rig.mixer->getLiveCount(), 1);

    rig.sources[1]->setSilent (true);
    EXPECT_EQ (rig.mixer->getLiveCount(), 1);
    // The notice is passed on as for an audio input, silence and then live, while the count stays
    // at 1.
    EXPECT_EQ (rig.sink.notices, (std::vector<bool>{true, false}));
}

TEST_F (Mixers, ASilenceNoticeThatComesBackThroughALoopEnds)
{
    for (const int id : {mixer2, mixer2S})
    {
        SCOPED_TRACE (id);
        Rig rig (root, id, 1);
        PassModule loop (&root, "Loop");
        rig.connect (0, 0);

        if (rig.stereo())
        {
            // The sink is already on "Out", so the output now feeds both the sink and the loop,
            // and the loop returns to input 1.
            dynamic_cast<AMixerS&> (*rig.mixer).getOutput()->connect (loop.inS);
            loop.outS->connect (rig.mixer->getInputPinsS()[1]);
        }
        else
        {
            dynamic_cast<AMixer&> (*rig.mixer).getOutput()->connect (loop.in);
            loop.out->connect (rig.mixer->getInputPinsM()[1]);
        }

        ASSERT_EQ (rig.mixer->getLiveCount(), 2);

        rig.sources[0]->setSilent (true);
        // Input 1 hears only what the mixer sends, so the silence of input 0 comes round and
        // silences it too. The count goes from 2 to 0, and the sink is told once, with no live
        // notice after it.
        EXPECT_EQ (rig.mixer->getLiveCount(), 0);
        EXPECT_EQ (rig.sink.notices, (std::vector<bool>{true}));

        rig.sources[0]->setSilent (false);
        // Coming back works the same way: one live notice travels round the loop, revives input 1
        // and ends there.
        EXPECT_EQ (rig.mixer->getLiveCount(), 2);
        EXPECT_EQ (rig.sink.notices, (std::vector<bool>{true, false}));
    }
}

//==============================================================================
TEST_F (Mixers, TheLiveCountFollowsRandomConnectionsAndSilence)
{
    // Far fewer sources than the 20 inputs of the largest mixers, so one output often feeds
    // several inputs.
    constexpr int numSources = 4;

    for (const int id : {mixer2, mixer3S, mixer5V, mixer20, mixer20S})
    {
        SCOPED_TRACE (id);
        Rig rig (root, id, numSources);
        const int numInputs = rig.mixer->getNumInputs();
        // Both ends are included: up to three changes come before each slice, each one of four
        // kinds, and a slice has 1 to 64 samples.
        std::uniform_int_distribution<int> pickInput (0, numInputs - 1), pickSource (0, numSources - 1), pickOp (0, 3),
            pickCount (1, 64), pickOps (0, 3);

        for (int slice = 0; slice < 400; ++slice)
        {
            SCOPED_TRACE (slice);

            // Between slices: connections change, sources fall silent or come back.
            for (int ops = pickOps (random); ops > 0; --ops)
            {
                // Both are drawn even when the operation uses only one of them.
                const int input = pickInput (random), source = pickSource (random);

                switch (pickOp (random))
                {
                    case 0:
                        // A new connection starts live: only a sending source is connected.
                        if (rig.sources[(size_t) source]->sending)
                            rig.connect (source, input);
                        break;
                    case 1:
                        // The input may have no source, or a silent one; in neither case may the
                        // live count drop.
                        rig.disconnect (input);
                        break;
                    case 2:
                        // Passing the current sending state as the silent argument flips the
                        // source: a sending one falls silent and a silent one comes back.
                        rig.sources[(size_t) source]->setSilent (rig.sources[(size_t) source]->sending);
                        break;
                    default:
                        // The same notice again.
                        rig.sources[(size_t) source]->setSilent (!rig.sources[(size_t) source]->sending);
                        break;
                }
            }

            // Recounted from the connections each time and not carried along, so a slip in the
            // mixer's running count cannot hide. A sending source on three inputs counts as three.
            int expectedLive = 0;

            for (int i = 0; i < numInputs; ++i)
                if (const int s = rig.sourceOf (i); s >= 0 && rig.sources[(size_t) s]->sending)
                    ++expectedLive;

            ASSERT_EQ (rig.mixer->getLiveCount(), expectedLive);

            // The slice: every sending source sends once, in a random order.
            std::vector<int> order (numSources);
            std::iota (order.begin(), order.end(), 0);
            std::shuffle (order.begin(), order.end(), random);

            const int n = pickCount (random);
            const int pushesBefore = rig.sink.blocks;
            Block expected{};

            for (const int s : order)
            {
                // Silent sources send nothing, so the number of arrivals equals the live count and
                // the gather completes within the slice.
                if (!rig.sources[(size_t) s]->sending)
                    continue;

                const auto block = randomBlock (random);

                for (const int input : rig.inputsFedBy (s))
                {
                    juce::ignoreUnused (input);

                    // Adds the block once per input it feeds, because adding it twice can round
                    // differently from adding its double once.
                    for (int i = 0; i < n; ++i)
                        expected[(size_t) i] += block[(size_t) i];
                }

                rig.send (s, block, n);
            }

            // One push however many inputs are live, and none when there are none; in that case
            // the sink still holds an older block, so it is not compared.
            ASSERT_EQ (rig.sink.blocks - pushesBefore, expectedLive > 0 ? 1 : 0);

            if (expectedLive > 0)
                rig.expectPushed (expected, n);
        }
    }
}

TEST_F (Mixers, AGatherLeftUnfinishedWhenEveryInputFallsSilentIsDropped)
{
    for (const int id : {mixer2, mixer2S})
    {
        SCOPED_TRACE (id);
        const auto a = randomBlock (random), b = randomBlock (random);
        Rig rig (root, id, 2);
        rig.connect (0, 0);
        rig.connect (1, 1);
        rig.send (0, a);
        // One block has arrived of two. After this notice one input is still live, but the notice
        // must not push the waiting sum: the sink's count of 1 below leaves room for the push of b
        // alone.
        rig.sources[0]->setSilent (true);
        rig.sources[1]->setSilent (true);
        EXPECT_EQ (rig.mixer->getReceived(), 0);

        // Nothing of the dropped gather turns up when an input comes back.
        rig.sources[1]->setSilent (false);
        rig.send (1, b);
        ASSERT_EQ (rig.sink.blocks, 1);
        // Had the sum survived the silence, the sink would hold a + b.
        rig.expectPushed (b, 64);
    }
}

TEST_F (Mixers, AnInputGivenANewSourceForgetsTheSilenceOfTheOldOne)
{
    for (const int id : {mixer3, mixer3S})
    {
        SCOPED_TRACE (id);
        const auto b = randomBlock (random), c = randomBlock (random);
        Rig rig (root, id, 3);
        rig.connect (0, 0);
        rig.connect (1, 1);
        rig.sources[0]->setSilent (true);
        EXPECT_EQ (rig.mixer->getLiveCount(), 1);

        // Source 2 takes the place of the silent source 0 on input 0. The silence belonged to the
        // old connection, so the count rises from 1 to 2.
        rig.connect (2, 0);
        EXPECT_EQ (rig.mixer->getLiveCount(), 2);

        for (int slice = 1; slice <= 3; ++slice)
        {
            // If the old silence still counted, b alone would complete the gather and the sink
            // would be one push ahead.
            rig.send (1, b);
            EXPECT_EQ (rig.sink.blocks, slice - 1);
            rig.send (2, c);
            EXPECT_EQ (rig.sink.blocks, slice);
        }

        // Disconnected and connected again, an input is live again too.
        rig.sources[2]->setSilent (true);
        rig.disconnect (0);
        // Neither source is connected to the mixer at this point, so these notices cannot reach
        // it, and the count of 2 has to come from the new connection itself.
        rig.sources[2]->setSilent (false);
        rig.sources[0]->setSilent (false);
        rig.connect (0, 0);
        EXPECT_EQ (rig.mixer->getLiveCount(), 2);
    }
}

//==============================================================================
TEST_F (Mixers, NothingOnTheAudioPathAllocates)
{
    for (const int id : {mixer3S, mixer20, mixer8V, mixer3SV})
    {
        SCOPED_TRACE (id);
        Rig rig (root, id, 3);

        for (int i = 0; i < 3; ++i)
            rig.connect (i, i);

        // The rig and the block are made before the measured part, since setting up may allocate.
        // The sink has reserved its list of notices and stops recording when that is full.
        const auto a = randomBlock (random);

        LUMORA_EXPECT_NO_ALLOCATIONS ({
            for (int round = 0; round < 8; ++round)
            {
                // Moves the volume of input 1 from 0 to -42 dB in steps of 6, so the gains change
                // while allocations are watched.
                if (rig.mixer->hasVolumes())
                    rig.mixer->getVolumeParam (1)->setValue (-6.0f * (float) round, ChangeCode::valueChanged);

                rig.mixer->paramClockTick (64);
                // Arms the inputs again, so the probes in this round are passed on and not
                // refused.
                rig.mixer->reset();

                for (int s = 0; s < 3; ++s)
                {
                    rig.send (s, a, 0, 0, false);
                    // Rounds 0, 3 and 6 send flagged blocks, which take the path that adds nothing
                    // to the sum.
                    rig.send (s, a, 64, 0, round % 3 == 0);
                }

                rig.sources[(size_t) (round % 3)]->setSilent (true);
                // Sends from a source that is still live: in round 4 source 1 falls silent and
                // source 2 sends. One block of two leaves the gather unfinished when the silent
                // source returns, which may not allocate either.
                rig.send ((round + 1) % 3, a);
                rig.sources[(size_t) (round % 3)]->setSilent (false);
                rig.mixer->refreshParams();
                rig.mixer->sampleRateChanged();
            }
        });
    }
}
} // namespace
