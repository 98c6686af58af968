// The pad sampler: pads and layers, voices, MIDI, mute groups, mute and solo, the built-in kit, the
// edit handlers, and the audio thread's allocations.

#include "SamplerTestRig.h"

#include "AllocationCounter.h"
#include "ScopedMessageThread.h"
#include "engine/graph/MidiDispatch.h"
#include "engine/params/EnumParam.h"
#include "modules/signal/MidiModules.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "sampler/pads/KtPadParam.h"
#include "sampler/store/SampleLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace lumora::test;

namespace
{
namespace sampler_test
{
ADspParam& param (KtSampler& sampler, const char* name)
{
    auto* found = sampler.findParam (name);
    EXPECT_NE (found, nullptr) << name;
    return *found;
}

// The named parameter has to be an EnumParam, because the cast result is dereferenced at once.
EnumParam& choice (KtSampler& sampler, const char* name)
{
    return *dynamic_cast<EnumParam*> (&param (sampler, name));
}

/** The published layered sample of a pad as the library holds it. */
LayeredSample* layeredOf (KtSampler& sampler, int pad)
{
    // Null when set 0 does not exist. Edits that rebuild a pad publish a new layered sample, so
    // look it up again after them instead of keeping the pointer.
    auto* set = sampler.getSampleLibrary()->findSampleSet (0);
    return set != nullptr ? set->getLayeredSample (pad) : nullptr;
}

/** The random start of the next voice, for a seed, of a Sample's play range less its crossfade. */
int startFor (std::uint32_t seed, int span)
{
    // Draws the first number of the seed, then seeds again so that the sampler draws the same one.
    // The start lies between 0 and 49 percent of the span: a remainder of 25 with a span of 4999
    // gives 1249.75, cut to 1249.
    platform::seedRandom (seed);
    const int r = platform::nextRandom();
    platform::seedRandom (seed);
    return (int) std::trunc ((double) (r % 50) * 0.01 * (double) span);
}
} // namespace sampler_test
} // namespace

using namespace sampler_test;

TEST (SamplerPads, NoteNamesAndDisplayNames)
{
    // The octave is note / 12 − 2, so 60 gives 5 − 2 = 3, and 127 gives 10 − 2 = 8 with remainder
    // 7, a G.
    const std::pair<int, const char*> cases[] = {
        {0, "[C-2]"}, {1, "[C#-2]"}, {36, "[C1]"}, {60, "[C3]"}, {127, "[G8]"}};

    for (const auto& [note, text] : cases)
        EXPECT_EQ (padNoteName (note), text) << note;

    SamplerRig rig;
    ASSERT_NE (rig.sampler, nullptr);
    // The name comes first, then a space and the note, so a pad without a name starts with the
    // space.
    EXPECT_EQ (rig.sampler->getPad (0).displayName(), " [C-2]");
}

TEST (SamplerPads, NamesFromLayersAndTheirExtensions)
{
    SamplerRig rig;
    auto& pad = rig.sampler->getPad (5);

    // Only the last extension goes, whatever its case, and a name without one stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"kick.wav", "kick"}, {"loop.wav.bak", "loop.wav"}, {"tom.AIF", "tom"}, {"abc", "abc"}};

    for (const auto& [file, expected] : cases)
    {
        // Each case starts from an empty pad, so the name can come only from this file.
        rig.sampler->resetPads();
        pad.addLayer (rig.rampFile (file, 100), 0, 99);
        EXPECT_EQ (pad.padName, expected) << file;
    }

    // A three-character name is never cut, even when it is an extension.
    pad.setName ({});
    rig.sampler->resetPads();
    pad.setName (".wa");
    pad.updateNameFromLayers();
    // The pad has no layers here, so the update leaves it with an empty name.
    EXPECT_EQ (pad.padName, "");

    // Names set by hand go with the layers.
    pad.addLayer (rig.rampFile ("snare.wav", 100), 0, 99);
    pad.setName ("my snare");
    rig.sampler->resetPads();
    EXPECT_EQ (pad.padName, "");
}

TEST (SamplerPads, OutputPairsPansAndLayerSetters)
{
    SamplerRig rig;
    auto& pad = rig.sampler->getPad (3);

    const std::tuple<int, int, bool> pairs[] = {{20, 15, true}, {-3, 0, true}, {7, 7, false}, {15, 15, false}};

    for (const auto& [given, stored, clamped] : pairs)
    {
        // True means the value had to be clamped into 0 to 15; a value already in range returns
        // false, even though it is stored.
        EXPECT_EQ (pad.setOutputPair (given), clamped) << given;
        EXPECT_EQ (pad.output, stored) << given;
    }

    pad.loadSampleFile (rig.rampFile ("one.wav", 200));
    // Here true means accepted, unlike setOutputPair. A setter refuses a layer index that does not
    // exist as well as a value out of range: there is only layer 0, so index 1 fails with a valid
    // gain.
    EXPECT_TRUE (pad.setLayerGain (0, 1.5f));
    EXPECT_FLOAT_EQ (pad.layers[0].gain, 1.5f);
    EXPECT_FALSE (pad.setLayerGain (1, 1.0f));
    EXPECT_FALSE (pad.setLayerGain (0, 2.5f));
    EXPECT_FALSE (pad.setLayerCoarse (0, 13));
    EXPECT_TRUE (pad.setLayerCoarse (0, -12));
    EXPECT_FALSE (pad.setLayerFine (0, -101));
    EXPECT_TRUE (pad.setLayerFine (0, 100));

    // The pan reaches the pad's Samples through the audio thread.
    const std::pair<float, float> pans[] = {{0.75f, 0.75f}, {0.25f, -0.75f}, {0.5f, 0.0f}};

    // The mapping is not the linear 2x − 1, which would turn 0.75 into 0.5. The upper value stays
    // as it is, 0.25 becomes −0.75 and the middle becomes 0.
    for (const auto& [x, samplePan] : pans)
    {
        EXPECT_TRUE (pad.setPan (x));
        rig.run (1);
        EXPECT_FLOAT_EQ (layeredOf (*rig.sampler, 3)->getLayers()[0]->pan, samplePan) << x;
    }

    // A refused pan leaves the last accepted one, 0.5 from the loop, in place.
    EXPECT_FALSE (pad.setPan (1.5f));
    EXPECT_FLOAT_EQ (pad.pan, 0.5f);
}

TEST (SamplerPads, LayersVelocitiesAndReverse)
{
    SamplerRig rig;
    auto& pad = rig.sampler->getPad (8);
    pad.loadSampleFile (rig.rampFile ("a.wav", 1000));
    pad.loadSampleFile (rig.rampFile ("b.wav", 1000));

    ASSERT_EQ (pad.layers.size(), 2u);

    // A second file does not split the velocity range: both layers cover all of it.
    for (const auto& layer : pad.layers)
    {
        EXPECT_EQ (layer.velocityLow, 0);
        EXPECT_EQ (layer.velocityHigh, 127);
    }

    // Where layers overlap, the first one wins, so layer 1 is not reached at any velocity.
    for (int v = 1; v <= 127; ++v)
    {
        int layer = -1;
        EXPECT_TRUE (pad.findLayerForVelocity (v, layer));
        EXPECT_EQ (layer, 0);
    }

    // Velocity 0 finds no layer although the ranges begin at 0, and a failed search must not write
    // to the output argument.
    int untouched = 7;
    EXPECT_FALSE (pad.findLayerForVelocity (0, untouched));
    EXPECT_EQ (untouched, 7);

    // Reversing mirrors the play range and the frames; reversing back restores both.
    EXPECT_EQ (pad.layers[0].playStart, 0);
    EXPECT_EQ (pad.layers[0].playEnd, 999);
    // The new start is the frame count minus the old end, 1000 − 999 = 1, and the new end is 1000
    // − 0 = 1000.
    EXPECT_TRUE (pad.setReverse (true));
    EXPECT_EQ (pad.layers[0].playStart, 1);
    EXPECT_EQ (pad.layers[0].playEnd, 1000);
    auto* data = layeredOf (*rig.sampler, 8)->getLayers()[0]->getData();
    // Frame i of the ramp file holds i / 2000 in 16 bits, so the old last frame, 999 / 2000, now
    // comes first and the old zero comes last.
    EXPECT_FLOAT_EQ (data->left[0], sixteenBit (999.0f / 2000.0f));
    EXPECT_FLOAT_EQ (data->left[999], 0.0f);
    // Asking for the direction the pad already has returns false.
    EXPECT_FALSE (pad.setReverse (true));
    EXPECT_TRUE (pad.setReverse (false));
    EXPECT_EQ (pad.layers[0].playStart, 0);
    EXPECT_EQ (pad.layers[0].playEnd, 999);
    // Reversing published new data, so the earlier pointer cannot be used for this check.
    data = layeredOf (*rig.sampler, 8)->getLayers()[0]->getData();
    EXPECT_FLOAT_EQ (data->left[999], sixteenBit (999.0f / 2000.0f));
}

TEST (SamplerPads, LoopsOfLongSamplesAndShortOnesPlayOnce)
{
    SamplerRig rig;
    // frames, loops, loop start, loop end (play end − one second)
    const std::tuple<int, bool, int, int> cases[] = {
        {12 * 44100, true, 220500, 12 * 44100 - 1 - 44100},
        {8 * 44100, true, 0, 8 * 44100 - 1 - 44100},
        {3 * 44100 / 2, false, 0, 0}, // shorter than two crossfades
    };

    int padIndex = 0;

    // Twelve seconds are 529200 frames: the loop ends at 529199 − 44100 = 485099 and starts five
    // seconds in. Eight seconds end at 308699 and start at 0. The last file has 66150 frames,
    // fewer than the 88200 that two crossfades take, so it does not loop.
    for (const auto& [frames, loops, loopStart, loopEnd] : cases)
    {
        auto& pad = rig.sampler->getPad (padIndex);
        pad.loadSampleFile (rig.rampFile ("long" + juce::String (padIndex) + ".wav", frames));
        auto& sample = *layeredOf (*rig.sampler, padIndex)->getLayers()[0];
        EXPECT_EQ (sample.getData()->loops, loops) << frames;

        if (loops)
        {
            EXPECT_EQ (sample.getData()->loopStart, loopStart) << frames;
            EXPECT_EQ (sample.getData()->loopEnd, loopEnd) << frames;
            // The crossfade is as long as the second kept free after the loop end, so the fade
            // still has frames to read there.
            EXPECT_EQ (sample.loopCrossfadeLength, 44100);
        }
        else
        {
            EXPECT_EQ (sample.loopCrossfadeLength, 0);
        }

        ++padIndex;
    }
}

TEST (SamplerPads, MissingFilesAndFoldersAreReportedAndAddNothing)
{
    SamplerRig rig;
    auto& pad = rig.sampler->getPad (2);
    // The folder must exist, so that the second path below names a real directory instead of one
    // more missing file.
    rig.samplesFolder().createDirectory();

    for (const juce::String path : {juce::String(), rig.samplesFolder().getFullPathName(),
                                    rig.samplesFolder().getChildFile ("gone.wav").getFullPathName()})
    {
        // A capture for each path makes every failure log its own line; an earlier message cannot
        // satisfy a later check.
        platform::ScopedLogCapture capture;
        pad.loadSampleFile (path);
        EXPECT_TRUE (capture.contains ("Sample not found")) << path;
        EXPECT_TRUE (pad.layers.empty());
    }

    // Not a sample file: refused by the reader with its own line, no layer.
    const auto text = rig.samplesFolder().getChildFile ("notes.wav");
    // This file exists and has a sample's extension, so it gets past the check for missing files
    // and fails only when its content is read.
    text.replaceWithText ("not audio");
    platform::ScopedLogCapture capture;
    pad.loadSampleFile (text.getFullPathName());
    EXPECT_TRUE (pad.layers.empty());
    EXPECT_GE (capture.getLines().size(), 1);
}

//==============================================================================
TEST (SamplerVoices, NotePlaysTheSampleBitExactFromItsRandomStart)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    sampler.getPad (44).loadSampleFile (rig.rampFile ("ramp.wav", 5000));
    // With a release of 0 the voice holds its level, so no fade changes the samples compared
    // below.
    sampler.getPad (44).release = 0.0f;
    sampler.getPad (44).output = 2;

    auto& sample = *layeredOf (sampler, 44)->getLayers()[0];
    // A note of velocity 100 is expected to take its level from entry 96 of the curve, not from
    // entry 100.
    const float amplitude = sample.velocityCurve[96];
    // This leaves the generator freshly seeded with 11. Nothing may draw a random number between
    // here and the note, or the voice would start somewhere else.
    const int start = startFor (11, sample.playEnd - sample.playStart);

    // Clearing after this slice makes index 0 of the recording the first sample of the note, which
    // has offset 0.
    rig.run (1);
    rig.clearSinks();
    rig.noteOn (44, 100, 0);
    rig.run (4);

    const auto& left = rig.out (2).left;
    ASSERT_EQ (left.size(), 256u);

    // The ramp repeats every 1000 frames, hence the remainder. The latest start is 2449, so the
    // 256 samples end well inside the 5000 frames. The comparison is exact: any interpolation or
    // filtering on the way would break it.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (left[(size_t) i], amplitude * sixteenBit ((float) ((start + i) % 1000) / 2000.0f)) << i;

    // Only the pad's own output sounds.
    for (int k = 0; k < KtSampler::numOutputs; ++k)
        if (k != 2)
            for (float x : rig.out (k).left)
                ASSERT_EQ (x, 0.0f) << k;
}

TEST (SamplerVoices, ReleaseAttackAndTheirShortestTimes)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    sampler.getPad (40).loadSampleFile (rig.rampFile ("ramp.wav", 20000));
    auto& pad = sampler.getPad (40);

    struct Case
    {
        float attack, release;
        int silentAfter; // samples until the voice has ended; -1 = it holds
    };

    // 44 samples per ms: a 1 ms release lasts 44 samples, 0 ms and below one sample end after one.
    const Case cases[] = {{0.0f, 1.0f, 44}, {0.0f, 0.01f, 1}, {0.5f, 1.0f, -1}, {0.0f, 0.0f, -1}};

    // With no attack, a positive release makes the voice fade out by itself. An attack, or a
    // release of exactly 0, makes it hold, so 0 and 0.01 ms behave in opposite ways.
    for (const auto& c : cases)
    {
        pad.attack = c.attack;
        pad.release = c.release;
        rig.run (1);
        rig.noteOn (40);
        // Two slices are 128 samples, more than the longest release of 44, so a voice that ends
        // has done so by now.
        rig.run (2);
        const auto& voice = sampler.getActiveVoice (0);
        EXPECT_EQ (voice.state == KtPlayingNote::finished, c.silentAfter >= 0);

        if (c.silentAfter < 0)
            EXPECT_EQ (sampler.getActiveVoiceCount(), 1);

        // The count is read one slice later, when an ended voice must also have left the active
        // list.
        rig.run (1);

        if (c.silentAfter >= 0)
            EXPECT_EQ (sampler.getActiveVoiceCount(), 0) << c.release;

        // Voices that hold would otherwise stay in slot 0, which the next case reads.
        sampler.requestStopAll();
        rig.run (1);
        EXPECT_EQ (sampler.getActiveVoiceCount(), 0);
    }
}

TEST (SamplerVoices, MidiMatchingAndMessagesThatAreNotNotes)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    sampler.getPad (22).loadSampleFile (rig.rampFile ("x.wav", 3000));
    sampler.getPad (23).loadSampleFile (rig.rampFile ("y.wav", 3000));
    sampler.getPad (23).note = 22; // two pads on one note
    sampler.getPad (99).note = 0;  // and none on note 99

    for (int p : {22, 23})
        sampler.getPad (p).attack = 1.0f; // holds after its attack

    // Pitch bend and controller messages are not consumed: false lets the caller offer them to
    // another receiver.
    EXPECT_FALSE (sampler.handleMidi (0xE0, 0, 64, 0, false));
    EXPECT_FALSE (sampler.handleMidi (0xB0, 7, 100, 0, false));
    EXPECT_FALSE (sampler.handleMidi (0x90, 99, 100, 0, false)) << "a note of no pad goes to the next receiver";
    EXPECT_EQ (sampler.getActiveVoiceCount(), 0);

    // Both pads on note 22 sound from one message, and their voices are added in pad order.
    EXPECT_TRUE (sampler.handleMidi (0x90, 22, 100, 0, false));
    ASSERT_EQ (sampler.getActiveVoiceCount(), 2);
    EXPECT_EQ (sampler.getActiveVoice (0).padNumber, 22);
    EXPECT_EQ (sampler.getActiveVoice (1).padNumber, 23);
    EXPECT_EQ (sampler.getPad (22).getIndex (false, true), KtPadParam::on);

    // A note-off on a "One Shot" pad only turns the state off.
    EXPECT_TRUE (sampler.handleMidi (0x80, 22, 0, 0, false));
    EXPECT_EQ (sampler.getPad (22).getIndex (false, true), KtPadParam::off);
    // The voice is not released by the note-off; its pad's state and its sound end separately.
    EXPECT_NE (sampler.getActiveVoice (0).state, KtPlayingNote::releasing);
}

TEST (SamplerVoices, TheEnginesDispatchPassesNotesOfNoPadOn)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    sampler.getPad (5).loadSampleFile (rig.rampFile ("p.wav", 3000));
    sampler.getPad (99).note = 0;
    auto* notes = dynamic_cast<MidiNote*> (rig.root->addModule (152, "Notes"));
    ASSERT_NE (notes, nullptr);
    MidiDispatcher dispatcher (64);

    // A pad's note stays with the sampler; a note of no pad reaches the next receiver.
    const std::tuple<int, int, float> cases[] = {{5, 1, 0.0f}, {99, 1, 100.0f / 127.0f}};

    for (const auto& [note, voices, gate] : cases)
    {
        // Voices of the previous case must be gone, since the count below expects only those of
        // this note.
        sampler.requestStopAll();
        rig.run (1);
        const MidiEventRecord on[] = {{0x90, (std::uint8_t) note, 100, 0}};
        dispatcher.dispatch (*rig.root, on, {});
        EXPECT_EQ (sampler.getActiveVoiceCount(), note == 5 ? voices : 0) << note;
        // The gate is the velocity divided by 127. It stays at 0 for note 5, which the sampler
        // consumed before the module could see it.
        EXPECT_FLOAT_EQ (notes->getGate(), gate) << note;
    }
}

TEST (SamplerVoices, KeyHoldMuteGroupsAndTheGroupThreeDelay)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;

    for (int p : {50, 51, 52})
    {
        sampler.getPad (p).loadSampleFile (rig.rampFile ("g" + juce::String (p) + ".wav", 3000));
        sampler.getPad (p).attack = 1.0f; // holds after its attack
    }

    // Trigger 1 ties the voice to the held key; 0 plays it as a one-shot that ignores the
    // note-off.
    sampler.getPad (50).trigger = 1;
    sampler.getPad (51).trigger = 0;
    sampler.getPad (52).trigger = 0;
    sampler.getPad (51).muteGroup = 2;
    sampler.getPad (52).muteGroup = 2;

    rig.noteOn (50);
    rig.noteOff (50);
    EXPECT_EQ (sampler.getActiveVoice (0).state, KtPlayingNote::releasing) << "key hold releases on note-off";

    rig.noteOn (51);
    rig.noteOn (52);
    // No slice has run, so the releasing voices still hold their slots and the indices follow the
    // order of the notes.
    ASSERT_EQ (sampler.getActiveVoiceCount(), 3);
    EXPECT_EQ (sampler.getActiveVoice (1).state, KtPlayingNote::releasing) << "choked by its group";
    EXPECT_NE (sampler.getActiveVoice (2).state, KtPlayingNote::releasing);

    // Pad 52 is struck again, and slot 2 is its first voice. The new voice is added behind it.
    rig.noteOn (52);
    EXPECT_EQ (sampler.getActiveVoice (2).state, KtPlayingNote::releasing) << "a re-strike releases its own voice";

    sampler.getPad (53).loadSampleFile (rig.rampFile ("d.wav", 3000));
    sampler.getPad (53).muteGroup = 3;
    rig.noteOn (53, 100, 5);
    // The delay is half a second at 44100 Hz. It replaces the note's own offset: 5 is not added,
    // or this would be 22055.
    EXPECT_EQ (sampler.getActiveVoice (sampler.getActiveVoiceCount() - 1).startDelay, 22050);
}

TEST (SamplerVoices, MuteAndSoloSilenceSoundingVoicesAndRestoreThem)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;

    for (int p : {60, 61})
    {
        sampler.getPad (p).loadSampleFile (rig.rampFile ("m" + juce::String (p) + ".wav", 3000));
        sampler.getPad (p).release = 0.0f;
    }

    rig.noteOn (60);
    rig.noteOn (61);
    rig.run (1);
    // Both pads have the same settings and velocity, so one gain serves for both. The check that
    // it is above 0 keeps the comparisons below from passing on two silent voices.
    const float gain = sampler.getActiveVoice (0).gain;
    ASSERT_GT (gain, 0.0f);

    auto gains = [&] { return std::make_pair (sampler.getActiveVoice (0).gain, sampler.getActiveVoice (1).gain); };

    struct Step
    {
        int pad, state;
        float gain60, gain61;
    };

    // The steps build on each other. From the fifth on, pad 60 is soloed alone, then 61 joins it,
    // then 60 leaves and only 61 sounds, and with the last solo gone both return to their full
    // gain.
    const Step steps[] = {
        {61, KtPadParam::soloOn, 0.0f, gain},  {61, KtPadParam::soloOff, gain, gain},
        {60, KtPadParam::mute, 0.0f, gain},    {60, KtPadParam::muteOff, gain, gain},
        {60, KtPadParam::soloOn, gain, 0.0f},  {61, KtPadParam::soloOn, gain, gain},
        {60, KtPadParam::soloOff, 0.0f, gain}, {61, KtPadParam::soloOff, gain, gain},
    };

    for (const auto& step : steps)
    {
        sampler.getPad (step.pad).setIndex (step.state, ChangeCode::valueChanged);
        // The pad state is set at once, but sounding voices take their new gain only in the next
        // slice.
        rig.run (1);
        EXPECT_EQ (gains(), std::make_pair (step.gain60, step.gain61)) << step.pad << " " << step.state;
    }

    // A muted pad ignores its notes.
    sampler.getPad (60).setIndex (KtPadParam::mute, ChangeCode::valueChanged);
    const int before = sampler.getActiveVoiceCount();
    rig.noteOn (60);
    EXPECT_EQ (sampler.getActiveVoiceCount(), before);
}

TEST (SamplerVoices, SilenceWithoutVoicesAndNoVoiceAfterARateChange)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    // Outputs are written even with no voice sounding: two slices must deliver 128 zeros to every
    // sink, not leave it empty.
    rig.run (2);

    for (int k = 0; k < KtSampler::numOutputs; ++k)
    {
        ASSERT_EQ (rig.out (k).left.size(), 128u) << k;

        for (size_t i = 0; i < 128; ++i)
            ASSERT_EQ (rig.out (k).left[i] + rig.out (k).right[i], 0.0f);
    }

    sampler.getPad (70).loadSampleFile (rig.rampFile ("r.wav", 3000));
    sampler.getPad (70).release = 0.0f;
    rig.noteOn (70);
    rig.run (1);
    EXPECT_EQ (sampler.getActiveVoiceCount(), 1);
    // The voice would hold by itself because its release is 0, so it is the rate change that ends
    // it, in the following slice.
    sampler.setSampleRate (48000);
    rig.run (1);
    EXPECT_EQ (sampler.getActiveVoiceCount(), 0);
}

TEST (SamplerVoices, RebuildingAPadEndsItsVoicesAndTheOldSamplesOutliveThem)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    auto& pad = sampler.getPad (30);
    pad.loadSampleFile (rig.rampFile ("first.wav", 3000));
    pad.release = 0.0f;
    rig.noteOn (30);
    rig.run (1);
    ASSERT_EQ (sampler.getActiveVoiceCount(), 1);

    // The voice keeps its layered sample while the pad is rebuilt with a second layer.
    pad.loadSampleFile (rig.rampFile ("second.wav", 3000));
    // The message thread does not remove the voice itself. It stays listed after the rebuild, and
    // the next slice ends it.
    EXPECT_EQ (sampler.getActiveVoiceCount(), 1);
    rig.run (1);
    EXPECT_EQ (sampler.getActiveVoiceCount(), 0);
    // This runs only after the last voice using the old sample is gone. The new one, with both
    // layers, must still be published afterwards.
    sampler.runMessageThreadWork();
    EXPECT_EQ (layeredOf (sampler, 30)->getLayers().size(), 2u);
}

TEST (SamplerVoices, TheOldestVoiceMakesRoomWhenAllSixtyFourSound)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    sampler.getPad (10).loadSampleFile (rig.rampFile ("v.wav", 3000));
    sampler.getPad (10).release = 0.0f;

    // Each note carries its number as its offset, which marks its voice. No slice runs in between,
    // so all 64 slots fill up and notes 64 to 69 each take over the oldest voice; number 6 is then
    // the oldest left.
    for (int i = 0; i < 70; ++i)
        rig.noteOn (10, 100, i);

    EXPECT_EQ (sampler.getActiveVoiceCount(), KtSampler::numVoices);
    EXPECT_EQ (sampler.getActiveVoice (0).startDelay, 6) << "voices 0..5 were taken over";
}

TEST (SamplerVoices, TwoHundredNotesASecondAllocateNothingOnTheAudioThread)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;

    // The remainders spread mute groups 0 to 2, both triggers and filter modes 0 to 3 over the
    // pads, so many paths run together. Group 3 with its delay is left out.
    for (int p = 0; p < 8; ++p)
    {
        auto& pad = sampler.getPad (p);
        pad.loadSampleFile (rig.rampFile ("n" + juce::String (p) + ".wav", 30000));
        pad.release = 0.0f;
        pad.muteGroup = p % 3;
        pad.trigger = p % 2;
        pad.filterMode = p % 4;
        pad.output = p;
    }

    sampler.getPad (2).setIndex (KtPadParam::soloOn, ChangeCode::valueChanged);
    rig.run (1);
    rig.clearSinks();

    // Ten seconds at 44100 Hz; a note every 220.5 samples.
    const int slices = 10 * 44100 / 64;
    double nextNote = 0.0;
    int notes = 0;
    std::size_t allocations = 0;

    for (int s = 0; s < slices; ++s)
    {
        {
            // Only the notes and the tick are counted. Clearing the sinks and changing the solo
            // happen outside this scope.
            AllocationCounter scope;

            // Slice s covers samples 64s up to 64s + 64, and a note's offset is its position
            // within that. The third note, at 441, falls in slice 6, which begins at 384, and gets
            // offset 57.
            while (nextNote < (double) (s + 1) * 64.0)
            {
                const int note = notes % 8;
                rig.noteOn (note, 1 + notes % 127, (int) nextNote % 64);

                if (notes % 3 == 0)
                    rig.noteOff ((note + 5) % 8);

                nextNote += 44100.0 / 200.0;
                ++notes;
            }

            sampler.tick (64);
            allocations += scope.count();
        }

        // Regular clearing keeps each sink's recording to at most 256 × 64 = 16384 samples.
        if (s % 256 == 0)
        {
            rig.clearSinks();

            // 2048 is a multiple of 256, so this test inside the outer one is reached. The run
            // thus covers both a soloed pad and none.
            if (s == 2048)
                sampler.getPad (2).setIndex (KtPadParam::soloOff, ChangeCode::valueChanged);
        }
    }

    EXPECT_EQ (notes, 2000);
    EXPECT_EQ (allocations, 0u);
}

//==============================================================================
TEST (SamplerKit, BuiltInKitLayoutAndTuningSwitch)
{
    SamplerRig rig (true);
    auto& sampler = *rig.sampler;

    // Each of the four groups has a drone on its first pad, sent to an odd output, and eleven
    // tuned pads on the even output before it. The group at 50 has k = 2: drone on 5, the rest on
    // 4.
    for (int s : {10, 30, 50, 70})
    {
        const int k = (s - 10) / 20;
        EXPECT_EQ (sampler.getPad (s).layers.size(), 1u) << s;
        EXPECT_EQ (sampler.getPad (s).output, 2 * k + 1);
        EXPECT_TRUE (sampler.getPad (s).layers[0].path.contains ("Drones"));

        for (int j = 1; j < 12; ++j)
        {
            EXPECT_EQ (sampler.getPad (s + j).layers.size(), 1u) << s + j;
            EXPECT_EQ (sampler.getPad (s + j).output, 2 * k);
            EXPECT_TRUE (sampler.getPad (s + j).layers[0].path.contains ("Equal"));
        }
    }

    const int notes[] = {46, 56, 58, 60, 61, 62, 63, 65, 66, 67, 68, 70};

    // The group at 90 gets the same notes and trigger but no attack, and it adds nothing to the 48
    // loaded pads counted below.
    for (int s : {10, 30, 50, 70, 90})
        for (int j = 0; j < 12; ++j)
        {
            EXPECT_EQ (sampler.getPad (s + j).note, notes[j]);
            EXPECT_EQ (sampler.getPad (s + j).trigger, 1);
            EXPECT_FLOAT_EQ (sampler.getPad (s + j).attack, s < 90 ? 4.0f : 0.0f);
        }

    EXPECT_EQ (sampler.getPad (0).note, 0);
    EXPECT_EQ (choice (sampler, "Tuning").getIndex (false, true), 1) << "shows the kit it loaded";
    EXPECT_EQ (choice (sampler, "MidiFollow").getIndex (false, true), 1) << "shows that it follows";

    // Choosing the loaded tuning changes nothing; the other loads its kit.
    sampler.getPad (11).padName = "kept";
    choice (sampler, "Tuning").setIndex (1, ChangeCode::valueChanged);
    // The name serves as a marker: loading the kit again would have replaced it.
    EXPECT_EQ (sampler.getPad (11).padName, "kept");
    choice (sampler, "Tuning").setIndex (0, ChangeCode::valueChanged);
    EXPECT_TRUE (sampler.getPad (11).layers[0].path.contains ("Just"));

    // A note of the kit plays a pad of every group, each on its own output.
    rig.run (1);
    // Note 56 is entry 1 of the table, so pads 11, 31, 51 and 71 sound, on outputs 0, 2, 4 and 6.
    // Pad 91 shares the note but starts no voice.
    rig.noteOn (56);
    EXPECT_EQ (sampler.getActiveVoiceCount(), 4);

    // The texts are read after an explicit refresh, which brings in the voices just started.
    sampler.refreshStatusTexts();
    EXPECT_EQ (param (sampler, "Pads").getText (true), "48");
    EXPECT_EQ (param (sampler, "Samples").getText (true), "48");
    EXPECT_EQ (param (sampler, "Polyphony").getText (true), "4");
}

TEST (SamplerKit, AMissingKitIsOneLogLine)
{
    // The capture has to exist before the rig, since the message is logged while the sampler is
    // being built.
    platform::ScopedLogCapture capture;
    SamplerRig rig (false);
    ASSERT_NE (rig.sampler, nullptr);
    EXPECT_EQ (capture.getLines().size(), 1) << capture.getLines().joinIntoString ("\n");
    EXPECT_TRUE (capture.contains ("sample kit is missing"));

    for (int p = 0; p < KtSampler::numPads; ++p)
        EXPECT_TRUE (rig.sampler->getPad (p).layers.empty());
}

//==============================================================================
TEST (SamplerEdits, HandlersWriteTheSelectedPadAndLabelTheirParameter)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    auto& pad = sampler.getPad (0);
    pad.loadSampleFile (rig.rampFile ("kick.wav", 3000));
    // Note 36 is what puts "[C1]" into the labels checked below.
    pad.note = 36;
    sampler.selectPad (0);

    param (sampler, "Attack").setValue (0.75f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (pad.attack, 0.75f) << "pad index 0 is edited like any other";

    param (sampler, "Volume").setValue (0.5f, ChangeCode::silent);
    EXPECT_FLOAT_EQ (pad.volume, 0.5f);
    // A volume of 0.5 is 20 · log10 (0.5), about −6.02 dB, shown with one decimal.
    EXPECT_EQ (param (sampler, "Volume").getInfoText(), "kick [C1] -6.0 dB");

    param (sampler, "Coarse").setValue (12.0f, ChangeCode::valueChanged);
    EXPECT_FLOAT_EQ (pad.coarse, 12.0f);
    EXPECT_FLOAT_EQ (pad.coarseValue, 12.0f);

    choice (sampler, "Output").setIndex (15, ChangeCode::valueChanged);
    EXPECT_EQ (pad.output, 15);

    // "Mute Group", "Trigger" and "Output" label on any code; the others on 2 and 36 only.
    for (const char* name : {"Mute Group", "Trigger", "Output"})
    {
        auto& p = choice (sampler, name);
        p.setInfoText ({});
        // Code 99 stands for any code without special treatment, and the label was cleared first,
        // so its text must come from this change.
        p.setIndex (1, 99);
        EXPECT_TRUE (p.getInfoText().startsWith ("kick [C1] ")) << name;
    }

    auto& amp = param (sampler, "Amp Mod");
    amp.setInfoText ({});
    amp.setValue (0.25f, 99);
    // The value is stored on this code too; only the label depends on it.
    EXPECT_FLOAT_EQ (pad.ampMod, 0.25f);
    EXPECT_EQ (amp.getInfoText(), "");

    // "Direction" from an editor (code 2) reverses the pad and leaves its label alone.
    auto& direction = choice (sampler, "Direction");
    direction.setInfoText ({});
    direction.setIndex (1, ChangeCode::valueChanged);
    EXPECT_TRUE (pad.reversed);
    EXPECT_EQ (direction.getInfoText(), "");

    // Selecting the selected pad does not refresh the edit parameters.
    pad.volume = 1.5f;
    sampler.selectPad (0);
    EXPECT_FLOAT_EQ (param (sampler, "Volume").getValue(), 0.5f);
}

TEST (SamplerEdits, FilterEditsRetuneOnlyTheSelectedPadsSoundingVoices)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;

    for (int p : {4, 5})
    {
        sampler.getPad (p).loadSampleFile (rig.rampFile ("f" + juce::String (p) + ".wav", 30000));
        sampler.getPad (p).release = 0.0f;
        sampler.getPad (p).filterMode = 1;
    }

    sampler.selectPad (4);
    // Slots 0 to 2 belong to the selected pad and slot 3 to the other one, which the checks below
    // rely on.
    rig.noteOn (4);
    rig.noteOn (4);
    rig.noteOn (4);
    rig.noteOn (5);
    rig.run (1);

    param (sampler, "Freq").setValue (3000.0f, ChangeCode::valueChanged);
    rig.run (1);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (sampler.getActiveVoice (i).filterFrequency, 3000.0f);
        // A frequency edit also carries the current Q, so a voice receives both values together.
        EXPECT_FLOAT_EQ (sampler.getActiveVoice (i).filterQ, param (sampler, "Filter Q").getValue());
    }

    // The voice of pad 5 keeps its own pad's frequency although both pads use the same filter
    // mode.
    EXPECT_FLOAT_EQ (sampler.getActiveVoice (3).filterFrequency, sampler.getPad (5).filterFreq);

    // A Q edit sends the current frequency along.
    param (sampler, "Filter Q").setValue (4.0f, ChangeCode::valueChanged);
    rig.run (1);
    EXPECT_FLOAT_EQ (sampler.getActiveVoice (0).filterQ, 4.0f);
    EXPECT_FLOAT_EQ (sampler.getActiveVoice (0).filterFrequency, 3000.0f);
    EXPECT_FLOAT_EQ (sampler.getPad (4).filterQ, 4.0f);
}

TEST (SamplerEdits, MidiFollowSelectsOnTheMessageThreadAndFullLevelUses127)
{
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    sampler.getPad (9).loadSampleFile (rig.rampFile ("s.wav", 3000));
    // A distinctive value that shows up in the "Volume" parameter only once this pad has been
    // selected.
    sampler.getPad (9).volume = 0.25f;
    choice (sampler, "Full Level").setIndex (1, ChangeCode::valueChanged);
    // The switch reaches pad 9 although no pad has been selected yet.
    EXPECT_TRUE (sampler.getPad (9).fullLevel);

    rig.noteOn (9, 30);
    EXPECT_EQ (sampler.getSelectedPad(), -1) << "selection waits for the message thread";
    // Does the work the note left for the message thread: it selects the pad and its layer and
    // loads the pad's values into the edit parameters.
    sampler.runMessageThreadWork();
    EXPECT_EQ (sampler.getSelectedPad(), 9);
    EXPECT_EQ (sampler.getSelectedLayer(), 0);
    EXPECT_FLOAT_EQ (param (sampler, "Volume").getValue(), 0.25f);

    choice (sampler, "MidiFollow").setIndex (0, ChangeCode::valueChanged);
    EXPECT_FALSE (sampler.isMidiFollowOn());
    // Turning MIDI follow off also sets the pad's state back, although no note-off was sent.
    EXPECT_EQ (sampler.getPad (9).getIndex (false, true), KtPadParam::off);

    // "Reset" at "ON" clears the kit and returns to "OFF".
    choice (sampler, "Reset").setIndex (2, ChangeCode::valueChanged);
    EXPECT_TRUE (sampler.getPad (9).layers.empty());
    EXPECT_EQ (choice (sampler, "Reset").getIndex (false, true), 0);
}

TEST (SamplerEdits, ChangesOffTheMessageThreadWaitForTheTimer)
{
    // Declared first, so that it is in force before the rig is built and is destroyed after it.
    ScopedMessageThread messageThread;
    SamplerRig rig;
    auto& sampler = *rig.sampler;
    auto& pad = sampler.getPad (3);
    pad.loadSampleFile (rig.rampFile ("t.wav", 3000));
    sampler.selectPad (3);

    // Another thread (the audio thread, or an output driving a parameter) changes the direction
    // and plays a note that MIDI follow would select: neither rebuilds nor selects there.
    std::thread other (
        [&]
        {
            choice (sampler, "Direction").setIndex (1, ChangeCode::valueChanged);
            rig.noteOn (3, 90);
        });
    // The join orders the other thread's writes before the reads below, so they need no lock.
    other.join();

    EXPECT_FALSE (pad.reversed);
    EXPECT_EQ (pad.layers[0].playStart, 0);

    // Both requests are carried out here. With 3000 frames the reversed play range starts at 3000
    // − 2999 = 1.
    sampler.runMessageThreadWork();
    EXPECT_TRUE (pad.reversed);
    EXPECT_EQ (pad.layers[0].playStart, 1);
    EXPECT_EQ (sampler.getSelectedLayer(), 0);
}
