/*
 * Builds a small stereo graph, runs noise through it and compares each output sample with the same
 * arithmetic done in the test. The constructor wires the graph and records success in a flag,
 * which the test asserts before it touches the root. Preparation, parameter refresh and buffer
 * allocation come first, so the counted section holds just the processing loop. The comparison is
 * exact, so the order of the float additions matters.
 */
#include "AllocationCounter.h"

#include "engine/graph/CompoundModule.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/Terminator.h"
#include "modules/processing/GainModules.h"
#include "modules/processing/Mixers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
/**
    A root algorithm of real modules built by type id: the stereo volume feeds a balance, a bit
    crusher and a polarity flip, whose outputs the three-input stereo mixer sums.
*/
struct Chain
{
    Chain()
    {
        auto* in = dynamic_cast<TerminatorS*> (root.addModule (0, {}));
        auto* out = dynamic_cast<TerminatorS*> (root.addModule (1, {}));
        volume = dynamic_cast<VolumeSt*> (root.addModule (3, {}));
        balance = dynamic_cast<PannerS*> (root.addModule (139, {}));
        crusher = dynamic_cast<BitCrusher*> (root.addModule (135, {}));
        flip = dynamic_cast<InvertPhase*> (root.addModule (50, {}));
        mixer = dynamic_cast<Mixer3S*> (root.addModule (30, {}));

        // A failed cast leaves the graph unwired and built false, so the test stops at its first
        // assertion instead of calling through a null pointer.
        if (in == nullptr || out == nullptr || volume == nullptr || balance == nullptr || crusher == nullptr ||
            flip == nullptr || mixer == nullptr)
            return;

        // The order of the three connections from the volume sets the order in which the mixer
        // adds the branches. Float addition is not associative, so reordering them can break the
        // exact comparison in the test.
        in->getOutput()->connect (volume->getInput());
        volume->getOutput()->connect (balance->getInput());
        volume->getOutput()->connect (crusher->getInputS());
        volume->getOutput()->connect (flip->getInputS());
        balance->getOutput()->connect (mixer->getInputPinsS()[0]);
        crusher->getOutputS()->connect (mixer->getInputPinsS()[1]);
        flip->getOutputS()->connect (mixer->getInputPinsS()[2]);
        mixer->getOutput()->connect (out->getInput());
        built = true;
    }

    CompoundModule root{CompoundModule::typeId, "Lumora", 48000, nullptr, true};
    VolumeSt* volume = nullptr;
    PannerS* balance = nullptr;
    BitCrusher* crusher = nullptr;
    InvertPhase* flip = nullptr;
    Mixer3S* mixer = nullptr;
    bool built = false;
};

/** 8-bit quantisation: the nearest multiple of 1/128, halves away from zero. */
float crush8 (float x)
{
    return std::round (x * 128.0f) / 128.0f;
}

TEST (GainMixerChain, TheSumOfTheBranchesLeavesTheEngineOneSliceLaterWithoutAllocating)
{
    Chain chain;
    ASSERT_TRUE (chain.built);
    chain.root.prepareAudio (512);
    chain.root.setSampleAccurateParams (true);
    chain.root.refreshParams();

    EXPECT_EQ (chain.root.computeLatency(), 64);
    EXPECT_EQ (chain.mixer->getLiveCount(), 3);

    constexpr int length = 4096;
    std::mt19937 random (7);
    // Staying below full scale matters because crush8 does not clamp: 0.99 x 128 = 126.72 rounds
    // to 127, still under 1.
    std::uniform_real_distribution<float> noise (-0.99f, 0.99f);
    std::vector<float> inLeft (length), inRight (length), outLeft (length), outRight (length);

    for (int i = 0; i < length; ++i)
    {
        inLeft[(size_t) i] = noise (random);
        inRight[(size_t) i] = noise (random);
    }

    const int blockSizes[] = {256, 1, 63, 64, 65, 512, 100};

    LUMORA_EXPECT_NO_ALLOCATIONS ({
        int done = 0;

        for (int b = 0; done < length; ++b)
        {
            // The seven sizes add up to 1061, so three cycles give 3183 samples; the fourth
            // cycle's 512 is cut to the 464 that remain.
            const int n = std::min (blockSizes[b % 7], length - done);
            chain.root.processStereo (inLeft.data() + done, inRight.data() + done, outLeft.data() + done,
                                      outRight.data() + done, n);
            done += n;
        }
    });

    // The output lags by 64 samples, so the last 64 inputs have not come out yet and are not
    // compared.
    for (int i = 0; i < length - 64; ++i)
    {
        const float l = inLeft[(size_t) i], r = inRight[(size_t) i];

        // In the order the volume's output reaches the branches: balance, crusher, polarity flip.
        const float expectedLeft = ((0.0f + l * 0.5f) + crush8 (l)) + -l;
        // The flip stays at its default entry, which negates the left channel alone. An input of
        // 0.5 on both sides gives 0.25 + 0.5 - 0.5 = 0.25 on the left and 0.25 + 0.5 + 0.5 = 1.25
        // on the right.
        const float expectedRight = ((0.0f + r * 0.5f) + crush8 (r)) + r;
        ASSERT_EQ (outLeft[(size_t) i + 64], expectedLeft) << i;
        ASSERT_EQ (outRight[(size_t) i + 64], expectedRight) << i;
    }
}
} // namespace
