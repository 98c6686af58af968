/*
 * Loads small WAV files through a sample pool and checks what comes back: frame data, velocity
 * curves, rendered output, lookups and reference counts. The files hold a ramp, so the value of a
 * frame tells its position and a shifted read shows up as a wrong number. Ownership is followed
 * through the count on the pooled file wrapper, where the pool holds one reference and a sample
 * sharing the wrapper adds one. A render call and the audio-thread release run under an allocation
 * counter, because neither may touch the heap.
 */
#include "sampler/store/SampleStore.h"
#include "engine/files/FenwoldFileWrapper.h"
#include "engine/files/SampleFilePool.h"
#include "engine/graph/CompoundModule.h"
#include "sampler/store/SampleLibrary.h"

#include "AllocationCounter.h"
#include "SampleFileBytes.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace lumora::test;

/** A temp folder with a mono 16-bit WAV whose frame k holds k / 32768. */
class SampleStoreTest : public TempFolderTest
{
protected:
    juce::String writeRamp (const char* name, int frames)
    {
        std::vector<std::uint8_t> data;

        // Low byte first, as WAV stores 16-bit samples: frame 200 becomes c8 00 and frame 6000
        // becomes 70 17. Past frame 32767 the value would wrap to negative and no longer match
        // ramp().
        for (int k = 0; k < frames; ++k)
            data.insert (data.end(), {(std::uint8_t) (k & 0xff), (std::uint8_t) (k >> 8)});

        const auto bytes = waveFile (1, 1, 44100, 16, data);
        const auto file = folders.root().getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file.getFullPathName();
    }

    static float ramp (int frame) { return (float) frame / 32768.0f; }

    // A fixture member, so it outlives the samples that the test bodies hold as locals.
    SampleFilePool pool;
};

//==============================================================================
TEST_F (SampleStoreTest, LoadsAWholeFileOrARangeAndPoolsItsWrapper)
{
    const auto path = writeRamp ("ramp.wav", 200);

    Sample whole (&pool, path, 0.0f, 0, 127, Sample::fromPath, -1, -1);
    ASSERT_TRUE (whole.hasData());
    EXPECT_EQ (whole.getData()->frames, 200);
    EXPECT_EQ (whole.playEnd, 199);
    EXPECT_FLOAT_EQ (whole.getData()->right[150], ramp (150));
    ASSERT_EQ (pool.size(), 1u);
    auto* wrapper = pool.find (path);
    EXPECT_EQ (wrapper, whole.getFile());
    EXPECT_EQ (wrapper->getRefCount(), 2);

    {
        // Kind 3 reuses the pooled wrapper; the range past the end is clamped.
        Sample part (&pool, path, -6.0f, 0, 127, Sample::fromPoolAgain, 190, 400);
        ASSERT_TRUE (part.hasData());
        EXPECT_EQ (part.getFile(), wrapper);
        // Of the range 190 to 400 only frames 190 to 199 exist, so 10 remain and index 0 is file
        // frame 190.
        EXPECT_EQ (part.getData()->frames, 10);
        EXPECT_FLOAT_EQ (part.getData()->left[0], ramp (190));
        // -6 dB as a linear factor: 10^(-6/20) is about 0.501187.
        EXPECT_NEAR (part.baseGain, 0.501187f, 1e-6f);
        EXPECT_EQ (wrapper->getRefCount(), 3);
    }

    EXPECT_EQ (wrapper->getRefCount(), 2);

    // A second sample that opens the same path itself does not disturb the pooled wrapper.
    {
        Sample again (&pool, path, 0.0f, 0, 127, Sample::fromPath, -1, -1);
        EXPECT_NE (again.getFile(), wrapper);
    }

    EXPECT_EQ (wrapper->getRefCount(), 2);
    EXPECT_EQ (pool.find (path), wrapper);
}

TEST_F (SampleStoreTest, TheCompoundsPoolKeepsItsFilesUntilTheCompoundGoes)
{
    const auto path = writeRamp ("pooled.wav", 50);
    auto root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, false);
    auto& compoundPool = root->getSampleFilePool();

    {
        SampleLibrary library (&compoundPool);
        ASSERT_TRUE (library.addSample (Sample::fromPath, 36, path, 0.0f, 0, 127, -1, -1));
        ASSERT_TRUE (library.addSample (Sample::fromPool, 37, path, 0.0f, 0, 127, -1, -1));
        // The pool and the two keys sharing the file make three references; once the library's
        // scope ends, only the pool's is left.
        EXPECT_EQ (compoundPool.find (path)->getRefCount(), 3);
    }

    ASSERT_EQ (compoundPool.size(), 1u);
    EXPECT_EQ (compoundPool.find (path)->getRefCount(), 1);

    // The compound releases the pool's reference (the sanitizer runs find a wrapper left behind).
    root.reset();
}

TEST_F (SampleStoreTest, AFileThatDoesNotLoadLeavesNoDataAndNothingPooled)
{
    const auto broken = folders.root().getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("RIFF but not really"));

    // Four ways to fail: content that is no WAV, a path that does not exist, a good file requested
    // from a pool that never loaded it, and a kind number that loads nothing.
    const std::pair<juce::String, int> cases[] = {
        {broken.getFullPathName(), Sample::fromPath},
        {folders.root().getChildFile ("missing.wav").getFullPathName(), Sample::fromImageStore},
        {writeRamp ("unpooled.wav", 10), Sample::fromPool},
        {writeRamp ("kind.wav", 10), 7},
    };

    for (const auto& [path, kind] : cases)
    {
        Sample sample (&pool, path, 0.0f, 0, 127, kind, -1, -1);
        EXPECT_FALSE (sample.hasData());
        EXPECT_EQ (sample.playEnd, -1);
        float left[8], right[8];
        EXPECT_EQ (sample.render (0, left, right, 8), 0);
    }

    EXPECT_EQ (pool.size(), 0u);

    LayeredSample layered (&pool, 0);
    EXPECT_EQ (layered.addLayer (0, broken.getFullPathName(), 0, 0.0f, 0, 127, 0, -1, -1), nullptr);
    EXPECT_TRUE (layered.getLayers().empty());
}

//==============================================================================
TEST_F (SampleStoreTest, VelocityCurvesCrossfadeOverlappingLayers)
{
    const auto path = writeRamp ("layer.wav", 16);

    LayeredSample full (&pool, 0);
    auto* all = full.addLayer (0, path, 0, 0.0f, 0, 127, 0, -1, -1);
    ASSERT_NE (all, nullptr);
    // The points checked fit v / 127 + 0.1 capped at 1: velocity 0 gives 0.1, 64 about 0.604, and
    // 127 would reach 1.1 but reads 1.
    EXPECT_FLOAT_EQ (all->velocityCurve[0], 0.1f);
    EXPECT_FLOAT_EQ (all->velocityCurve[127], 1.0f);

    LayeredSample upper (&pool, 0);
    auto* top = upper.addLayer (0, path, 12, 0.0f, 64, 127, 0, -1, -1);
    ASSERT_NE (top, nullptr);
    EXPECT_EQ (top->velocityCurve[63], 0.0f);
    EXPECT_FLOAT_EQ (top->velocityCurve[64], 64.0f / 127.0f + 0.1f);
    EXPECT_EQ (upper.getPitchFactor(), 2.0f);

    LayeredSample layered (&pool, 0);
    auto* low = layered.addLayer (0, path, 0, 0.0f, 0, 80, 0, -1, -1);
    // Copied now, because adding the overlapping layer rewrites this curve in place.
    const auto lowBefore = low->velocityCurve;
    auto* high = layered.addLayer (0, path, 0, 0.0f, 60, 127, 0, -1, -1);
    ASSERT_NE (high, nullptr);

    for (int v = 60; v < 80; ++v)
    {
        // The overlap from 60 to 80 spans 20 steps, so the lower layer loses 1/20 per velocity: g
        // is 1 at 60, 0.5 at 70 and 0.05 at 79.
        const auto g = 1.0f - 0.05f * (float) (v - 60);
        EXPECT_NEAR (low->velocityCurve[(size_t) v], lowBefore[(size_t) v] * g, 1e-5f) << v;
    }

    EXPECT_EQ (high->velocityCurve[60], 0.0f);
    EXPECT_FLOAT_EQ (low->velocityCurve[80], lowBefore[80]);
    EXPECT_GT (high->velocityCurve[80], 0.0f);
    EXPECT_EQ (low->velocityCurve[81], 0.0f);

    // The same range again takes the existing layer's curve.
    auto* same = layered.addLayer (0, path, 0, 0.0f, 0, 80, 0, -1, -1);
    EXPECT_EQ (same->velocityCurve, low->velocityCurve);

    // A single-velocity layer has one finite entry.
    LayeredSample single (&pool, 0);
    auto* one = single.addLayer (0, path, 0, 0.0f, 100, 100, 0, -1, -1);
    // Equal bounds give a range of zero width, where dividing by the width would produce NaN or
    // infinity.
    EXPECT_TRUE (std::isfinite (one->velocityCurve[100]));
    EXPECT_GT (one->velocityCurve[100], 0.0f);
}

//==============================================================================
TEST_F (SampleStoreTest, RendersToThePlayEndLoopsWithACrossfadeAndPans)
{
    const auto path = writeRamp ("render.wav", 6000);
    Sample sample (&pool, path, 0.0f, 0, 127, 0, -1, -1);
    ASSERT_TRUE (sample.hasData());

    float left[64], right[64];
    sample.playEnd = 99;
    // Output ends short of playEnd: from 90 with playEnd 99 there are 99 - 90 - 1 = 8 frames, the
    // last being 97.
    ASSERT_EQ (sample.render (90, left, right, 64), 8);
    EXPECT_FLOAT_EQ (left[0], ramp (90));
    EXPECT_FLOAT_EQ (left[7], ramp (97));

    // Looping: frames up to 4557, then on from the loop start under a crossfade.
    sample.playEnd = 5999;
    auto& data = *sample.getData();
    data.loops = true;
    data.loopStart = 1000;
    data.loopEnd = 5000;
    sample.loopCrossfadeLength = 441;
    sample.loopCrossfadeStep = 1.0f / 441.0f;

    ASSERT_EQ (sample.render (4540, left, right, 64), 64);
    EXPECT_FLOAT_EQ (left[17], ramp (4557));
    // The countdown starts at 441 and drops by the block length, 64, to 377.
    EXPECT_EQ (sample.loopCrossfadeCounter, 441 - 64);
    EXPECT_GT (sample.incomingGain, 0.0f);
    EXPECT_LT (sample.outgoingGain, 1.0f);

    // Loop points that do not fit the sample read nothing outside it.
    data.loopStart = 5900;
    data.loopEnd = 70000;
    EXPECT_LE (sample.render (5990, left, right, 64), 64);
    data.loopStart = -50;
    data.loopEnd = 10;
    EXPECT_LE (sample.render (0, left, right, 64), 64);

    data.loops = false;
    // The looped renders can leave a crossfade running, which would mix into the plain reads
    // below.
    sample.loopCrossfadeCounter = 0;
    sample.pan = 0.5f;
    ASSERT_EQ (sample.render (1000, left, right, 4), 4);
    // Pan turns down the far side only: 0.5 scales the left by 1 - 0.5, and -0.25 scales the right
    // by 1 - 0.25.
    EXPECT_FLOAT_EQ (left[0], ramp (1000) * 0.5f);
    EXPECT_FLOAT_EQ (right[0], ramp (1000));
    sample.pan = -0.25f;
    ASSERT_EQ (sample.render (1000, left, right, 4), 4);
    EXPECT_FLOAT_EQ (left[0], ramp (1000));
    EXPECT_FLOAT_EQ (right[0], ramp (1000) * 0.75f);

    AllocationCounter scope;
    sample.render (2000, left, right, 64);
    EXPECT_EQ (scope.count(), 0u);
}

//==============================================================================
TEST_F (SampleStoreTest, SetsAndTheLibraryFindAndNeverInsertOnLookUp)
{
    const auto path = writeRamp ("set.wav", 32);

    SampleLibrary library (&pool);
    EXPECT_EQ (library.findSampleSet (5), nullptr);
    EXPECT_TRUE (library.addSample (0, 36, path, 0.0f, 0, 127, -1, -1));
    EXPECT_FALSE (library.addSample (0, 37, path + ".missing", 0.0f, 0, 127, -1, -1));

    auto* set = library.findSampleSet (99);
    ASSERT_NE (set, nullptr);
    ASSERT_NE (set->getLayeredSample (36), nullptr);
    // Compared again after looking up a key that is absent, since a map's operator[] would add an
    // entry for it.
    const auto sizeBefore = set->size();
    EXPECT_EQ (set->getLayeredSample (12), nullptr);
    EXPECT_EQ (set->size(), sizeBefore);

    ASSERT_TRUE (set->addSample (0, true, 40, path, 0, 0, 0.0f, 0, 127, 0, 0.5f, -1, -1));
    auto& grouped = *set->getLayeredSample (40)->getLayers()[0];
    // The set maps a pan before storing it: 0.5 becomes 0.75 here, and -0.5 becomes -0.75 for key
    // 36 below.
    EXPECT_FLOAT_EQ (grouped.pan, 0.75f);
    set->setGainOfGroup1 (0.5f);
    set->setPan (-0.5f);
    // The grouped layer follows the group gain but keeps its own pan when the set's pan changes;
    // the layer of key 36 takes the new pan.
    EXPECT_FLOAT_EQ (grouped.gain, 0.5f);
    EXPECT_FLOAT_EQ (grouped.pan, 0.75f);
    EXPECT_FLOAT_EQ (set->getLayeredSample (36)->getLayers()[0]->pan, -0.75f);

    EXPECT_TRUE (set->removeKey (36));
    EXPECT_FALSE (set->removeKey (36));

    RandomSampleSet random;
    EXPECT_EQ (random.getLayeredSample (0), nullptr);
    EXPECT_TRUE (random.addRandomSample (0, path, 0.0f, 0, 127, 0));
    EXPECT_NE (random.getLayeredSample (0), nullptr);
    EXPECT_EQ (random.size(), 1);
}

TEST_F (SampleStoreTest, ALayeredSampleLetGoOnTheAudioThreadIsDeletedOnTheMessageThread)
{
    const auto path = writeRamp ("shared.wav", 32);
    // Made with one holder already counted, so one acquire and two releases bring the count to 0.
    // There is no delete here: deleteRetired() frees it.
    auto* layered = new LayeredSample (&pool, 0);
    ASSERT_NE (layered->addLayer (0, path, 0, 0.0f, 0, 127, 0, -1, -1), nullptr);
    auto* wrapper = pool.find (path);
    ASSERT_EQ (wrapper->getRefCount(), 2);

    layered->acquire(); // a voice starts playing it

    {
        AllocationCounter scope;
        layered->releaseFromAudioThread(); // the voice ends
        layered->releaseFromAudioThread(); // the set let go meanwhile
        EXPECT_EQ (scope.count(), 0u);
        EXPECT_EQ (scope.deallocations(), 0u);
    }

    // Still there until the message thread deletes it.
    EXPECT_EQ (layered->getHolderCount(), 0);
    // The retired object still holds its layer, and with it the second reference to the wrapper.
    EXPECT_EQ (wrapper->getRefCount(), 2);

    // After this call layered dangles; the wrapper can still be read because the pool's reference
    // keeps it alive.
    LayeredSample::deleteRetired();
    EXPECT_EQ (wrapper->getRefCount(), 1);
    EXPECT_EQ (pool.find (path), wrapper);
}

TEST (PadNoteEvents, GroupsBySampleOffsetAndKeepsOneCopy)
{
    PadNoteEventContainer events;
    events.add ({1, 0, 10});
    events.add ({1, 0, 10});
    events.add ({2, 1, 10});
    events.add ({1, 0, 20});

    ASSERT_EQ (events.getGroups().size(), 2u);
    // The repeated {1, 0, 10} is stored once, leaving it and {2, 1, 10} under key 10.
    EXPECT_EQ (events.getGroups()[0].events.size(), 2u);
    EXPECT_EQ (events.getGroups()[1].key, 20);
}
} // namespace
