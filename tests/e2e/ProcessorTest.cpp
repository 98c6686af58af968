// The plug-in's processor and editor as a host drives them, in this process: start-up of the live
// instance and of later ones, the look each installs, the built-in algorithm on the host's audio,
// transport, MIDI clock, MIDI monitor texts, programs, the editor's saved size, and starting again
// after every instance has gone.

#include "platform/Settings.h"
#include "plugin/HostParameters.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "editor/look/OrvixLookAndFeel.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/StringParam.h"
#include "scripting/DmxApiNative.h"
#include "scripting/ScriptInterpreter.h"

#include "../platform/SettingsTestSupport.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using lumora::test::runMessagesUntil;

/** A host transport that answers with fixed values. */
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    /** A transport playing at the tempo and time signature, at a position after the bar start. */
    FixedPlayHead (double bpm, int numerator, int denominator, double ppq, double barStart)
    {
        // These five values are all the head answers with. The position in samples stays unset, so
        // the processor has to work from tempo, signature and quarter-note positions alone.
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature{numerator, denominator});
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (barStart);
    }

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    // Public so that a test can change the transport between blocks. getPosition() returns a copy
    // of the current values at each call, so a change counts from the next block on.
    PositionInfo info;
};

// Fixture for the processor tests: the temporary folders and settings come from SettingsTest, and
// the static helpers make, prepare and play a processor the way a host would.
class ProcessorTest : public lumora::test::SettingsTest
{
protected:
    void SetUp() override
    {
        // The base goes first, then the factory folder is named, all before a test makes its
        // processor, because a first start copies its show from there.
        SettingsTest::SetUp();
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
    }

    static std::unique_ptr<PluginAudioProcessor> makeProcessor() { return std::make_unique<PluginAudioProcessor>(); }

    static void prepare (PluginAudioProcessor& p, double rate, int block, int channels)
    {
        // The channel layout and rate are set before prepareToPlay(), so the processor already
        // knows them when it prepares. Input and output get the same channel count.
        p.setPlayConfigDetails (channels, channels, rate, block);
        p.prepareToPlay (rate, block);
    }

    /** Plays the whole input through the processor in blocks; returns what came out. */
    static juce::AudioBuffer<float> play (PluginAudioProcessor& p, const juce::AudioBuffer<float>& input, int block)
    {
        // The output is as long as the input, so with a latency of L samples the last L input
        // samples do not come out. Inputs must be clearly longer than the latency.
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        juce::AudioBuffer<float> buffer (input.getNumChannels(), block);
        juce::MidiBuffer midi;

        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            // The last block may be short, as a host's can be: 4096 samples in blocks of 333 make
            // twelve full blocks and one of 100.
            const int n = juce::jmin (block, input.getNumSamples() - start);
            // Resized without keeping or clearing the contents, as the copy below fills all n
            // samples. The last argument keeps the existing memory when the block shrinks.
            buffer.setSize (input.getNumChannels(), n, false, false, true);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, n);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, start, buffer, ch, 0, n);
        }

        return output;
    }

    // A half-scale click at sample 10 of each channel, silence elsewhere. The length must be above
    // 10, and a delayed copy is expected at 10 plus the latency.
    static juce::AudioBuffer<float> impulse (int channels, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        buffer.clear();

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, 10, 0.5f);

        return buffer;
    }

    static juce::AudioBuffer<float> sine (int channels, int length, double rate, float amplitude)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        // Each channel has its own pitch, 440 Hz for the first and 550 Hz for the second, so
        // swapped or mixed channels show up as a difference.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i,
                                  amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                (440.0 + 110.0 * ch) * i / rate));

        return buffer;
    }

    /** The largest difference between the output and the input delayed by latency samples. */
    static float differenceFromDelayed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                        int latency)
    {
        float worst = 0.0f;

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Silence is expected until the latency has passed, so sound that comes out too
                // early counts as a difference as well.
                const float expected = i >= latency ? input.getSample (ch, i - latency) : 0.0f;
                worst = juce::jmax (worst, std::abs (output.getSample (ch, i) - expected));
            }

        return worst;
    }

    /** The universe's parameter of a DMX channel (1-based). */
    static ADspParam* dmxChannel (CompoundModule& engine, int channel)
    {
        // Looks only at the engine's direct children and asks the first universe among them. Gives
        // null when there is none, so callers check the result.
        for (auto* child : engine.getChildren())
            if (auto* universe = dynamic_cast<DmxUniverse*> (child))
                return universe->getChannelParamByNumber (channel);

        return nullptr;
    }
};

//==============================================================================
TEST_F (ProcessorTest, TheFirstInstanceStartsLiveWithTheFactoryShow)
{
    auto p = makeProcessor();

    // These two are asserts, not expectations, since the rest of the test makes sense only with a
    // live engine.
    ASSERT_TRUE (p->isFirstInstance());
    ASSERT_NE (p->getEngine(), nullptr);
    EXPECT_EQ (PluginAudioProcessor::getLiveEngine(), p->getEngine());
    EXPECT_EQ (PluginAudioProcessor::getInstanceCount(), 1);
    EXPECT_NE (PluginAudioProcessor::getVolumeParam(), nullptr);
    EXPECT_FALSE (p->getParameters().isEmpty());

    // A first start copies the factory show into the data folder and loads it.
    const auto presets = folders.dataFolder().getChildFile ("Presets/Factory");
    EXPECT_TRUE (presets.getChildFile ("Warm.prt").existsAsFile());
    EXPECT_TRUE (presets.getChildFile ("bank.xml").existsAsFile());

    ASSERT_EQ (p->getNumPrograms(), 3);
    juce::StringArray names;
    for (int i = 0; i < 3; ++i)
        names.add (p->getProgramName (i));
    // Sorted so that the check depends on which presets are in the bank and not on the order in
    // which the bank lists them.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({"Blackout", "Full", "Warm"}));
}

TEST_F (ProcessorTest, AnExistingPresetsFolderIsLeftAsItIs)
{
    // The folder is made empty before the start. That it exists is enough to hold back the copy of
    // the factory show, even with nothing in it.
    ASSERT_TRUE (folders.dataFolder().getChildFile ("Presets").createDirectory());

    auto p = makeProcessor();

    ASSERT_NE (p->getEngine(), nullptr);
    EXPECT_EQ (
        folders.dataFolder().getChildFile ("Presets").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ProcessorTest, TheCurrentShowSettingChoosesTheShowFolder)
{
    // A show is a folder under Shows, its banks are folders within it. This one has a single
    // preset and no bank.xml, so one program tells it apart from the factory show's three.
    const auto bank = folders.dataFolder().getChildFile ("Shows/Club/Main");
    ASSERT_TRUE (bank.createDirectory());
    ASSERT_TRUE (juce::File (LUMORA_FACTORY_SHOW_DIR)
                     .getChildFile ("Presets/Factory/Warm.prt")
                     .copyFileTo (bank.getChildFile ("Warm.prt")));
    setSetting (Setting::currentShow, "Club");

    // Made only after the setting is stored, because the show is chosen while the processor
    // starts.
    auto p = makeProcessor();

    ASSERT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getProgramName (0), "Warm");
}

TEST_F (ProcessorTest, BelowTheCeilingAudioComesOutEqualToTheInputAtTheReportedLatency)
{
    // One processor serves all six combinations of channels and block size, so preparing again
    // after a release is tested along the way.
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);

    for (const int channels : {1, 2})
    {
        for (const int block : {64, 333, 512})
        {
            SCOPED_TRACE (juce::String (channels) + " channel(s), blocks of " + juce::String (block));
            prepare (*p, 48000.0, block, channels);

            // Read after prepare() and used again for the tone below, so preparing twice with the
            // same layout must lead to the same delay.
            const int latency = p->getLatencySamples();
            EXPECT_GE (latency, CompoundModule::sliceSize);

            const auto click = impulse (channels, 4096);
            const auto clickOut = play (*p, click, block);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto peak =
                    juce::FloatVectorOperations::findMinAndMax (clickOut.getReadPointer (ch), clickOut.getNumSamples());
                // Two checks together: the click sits exactly at its delayed place at full height,
                // and the peak over the whole output shows that nothing louder appears elsewhere.
                EXPECT_NEAR (clickOut.getSample (ch, 10 + latency), 0.5f, 1e-5f);
                EXPECT_NEAR (juce::jmax (std::abs (peak.getStart()), peak.getEnd()), 0.5f, 1e-5f);
            }

            // Starts afresh between click and tone, as the comparison expects silence for the
            // first latency samples and must not meet the rest of an earlier run.
            p->releaseResources();
            prepare (*p, 48000.0, block, channels);

            // Half a second at 48 kHz and a quarter of full scale, low enough to stay below the
            // ceiling.
            const auto tone = sine (channels, 24000, 48000.0, 0.25f);
            EXPECT_LT (differenceFromDelayed (tone, play (*p, tone, block), latency), 1e-5f);

            p->releaseResources();
        }
    }
}

TEST_F (ProcessorTest, LaterInstancesPassAudioAndMidiThroughUntouched)
{
    // The order of these two lines decides the roles: the first one made gets the engine, the
    // second only passes through.
    auto first = makeProcessor();
    auto second = makeProcessor();

    EXPECT_FALSE (second->isFirstInstance());
    EXPECT_EQ (second->getEngine(), nullptr);
    EXPECT_TRUE (second->getParameters().isEmpty());
    EXPECT_EQ (second->getNumPrograms(), 1);
    EXPECT_EQ (second->getProgramName (0), "");
    EXPECT_EQ (PluginAudioProcessor::getInstanceCount(), 2);

    prepare (*second, 44100.0, 256, 2);
    // A fixed seed gives the same noise on each run. The samples span the full range from -1 to 1,
    // so a limiter or gain at work here would be noticed.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // processBlock() works in place, so the input has to be kept for the comparison.
    const juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 90), 40);
    midi.addEvent (juce::MidiMessage::midiClock(), 50);

    second->processBlock (buffer, midi);

    // Compared for exact equality, without the tolerance the live instance gets: passing through
    // must not touch a single bit of the value.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    // A live instance takes the events out of the buffer, as other tests here expect. A later one
    // has to leave all three for the host.
    EXPECT_EQ (midi.getNumEvents(), 3);

    // Destroying the live instance leaves the others passing through, and so is a new one.
    first.reset();
    // The second instance still exists, so the count has not come back to zero, and being made
    // after the live one has gone is not enough to become live.
    auto third = makeProcessor();
    EXPECT_EQ (third->getEngine(), nullptr);
    EXPECT_EQ (PluginAudioProcessor::getLiveEngine(), nullptr);
}

TEST_F (ProcessorTest, EveryNewInstanceInstallsTheEditorsLookInTheColoursOfTheSettings)
{
    auto* const standardLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    // Checks the starting point: no look of the plug-in may be left as the default by an earlier
    // test.
    ASSERT_EQ (dynamic_cast<OrvixLookAndFeel*> (standardLook), nullptr);

    auto live = makeProcessor();
    auto* first = dynamic_cast<OrvixLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (guiBaseColour(), juce::Colour (0xFF303848u));
    // JUCE clears a weak reference when its object is deleted, which lets the test see the
    // deletion without touching the dead look.
    const juce::WeakReference<juce::LookAndFeel> firstLook (first);

    // A later instance reads the colours again: grey 96, whose accent is its light shade 134.
    setSetting (Setting::guiColour, "4284506208");
    auto later = makeProcessor();

    auto* second = dynamic_cast<OrvixLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (firstLook.get(), nullptr) << "the look it replaced is deleted";
    // The setting holds the ARGB value as a decimal number: 4284506208 is 0xFF606060, with 0x60 =
    // 96 for red, green and blue.
    EXPECT_EQ (guiBaseColour(), juce::Colour (0xFF606060u));
    // The accent shade 134 is 0x86 in each colour, here with an alpha of 0x99, which is 60
    // percent.
    EXPECT_EQ (second->findColour (juce::TextButton::buttonColourId), juce::Colour (0x99868686u));

    // With the last instance gone, no look of the plug-in is left as the default.
    later.reset();
    live.reset();
    EXPECT_EQ (dynamic_cast<OrvixLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // The colours are shared by the whole process and would stay grey for the tests that follow.
    resetGuiColours();
}

TEST_F (ProcessorTest, AfterEveryInstanceHasGoneTheNextStartsLiveAgain)
{
    // Every first instance runs the start-up script, before its engine exists: it calls into the
    // universe, which must not be the one the previous round deleted, and logs what it saw.
    const auto log = folders.dataFolder().getChildFile ("startup.log");
    // The script is found by its place in the data folder, so it must be there before the first
    // processor is made.
    const auto script = folders.dataFolder().getChildFile ("Macros/System/Startup.py");
    ASSERT_TRUE (script.getParentDirectory().createDirectory());
    // The first three calls must pass quietly although no universe exists, then four values are
    // logged. The file is opened for appending, so each run adds one line to those of earlier
    // rounds.
    ASSERT_TRUE (script.replaceWithText ("import _DmxApi\n"
                                         "_DmxApi.SelectCh(1, 1)\n"
                                         "_DmxApi.SetChVal(1, 200)\n"
                                         "_DmxApi.EnableEffects()\n"
                                         "with open(" +
                                         log.getFullPathName().quoted() +
                                         ", 'a') as f:\n"
                                         "    f.write('%d %d %d %d\\n' % (_DmxApi.GetMaxNumCh(), _DmxApi.GetChVal(1), "
                                         "_DmxApi.GetNumSelCh(), _DmxApi.GetNumPresets()))\n"));

    // Three rounds cover both orders of destruction below: the live instance goes first in rounds
    // 0 and 2, the later one in round 1.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        auto live = makeProcessor();
        auto later = makeProcessor();

        ASSERT_NE (live->getEngine(), nullptr);
        ASSERT_EQ (later->getEngine(), nullptr);

        // Without a universe the script sees the largest channel count and nothing else.
        juce::StringArray lines;
        log.readLines (lines);
        lines.removeEmptyStrings();
        // Both instances exist by now, yet there is just one new line for this round: a later
        // instance does not run the script.
        ASSERT_EQ (lines.size(), round + 1);
        // The value 200 the script wrote to channel 1 reads back as 0, and no channel is selected
        // although it asked for one.
        EXPECT_EQ (lines[round], "8192 0 0 0");

        // Once the engine runs, a script reaches this round's universe.
        ASSERT_TRUE (ScriptInterpreter::runSource ("import _DmxApi\n_DmxApi.SetChVal(2, 99)\n"));
        // Written from Python and read through the native function, so both must reach the same
        // universe.
        EXPECT_EQ (dmxapi::GetChVal (2), 99);

        prepare (*live, 48000.0, 128, 2);
        const auto click = impulse (2, 2048);
        const auto out = play (*live, click, 128);
        EXPECT_NEAR (out.getSample (0, 10 + live->getLatencySamples()), 0.5f, 1e-5f);

        // The host may destroy them in either order.
        if (round % 2 == 0)
        {
            live.reset();
            later.reset();
        }
        else
        {
            later.reset();
            live.reset();
        }

        EXPECT_EQ (PluginAudioProcessor::getInstanceCount(), 0);
        EXPECT_EQ (PluginAudioProcessor::getLiveEngine(), nullptr);
        // If this still pointed at the deleted universe, the start-up script of the next round
        // would call into freed memory.
        EXPECT_EQ (DmxUniverse::getFirstUniverse(), nullptr);
    }
}

/** Whether the thread that made and deleted the last pixel mapper held the message thread. */
std::atomic<bool> madeHoldingMessageThread{false};
// Both flags are atomic because the host thread writes them while the test clears and reads them
// on its own thread.
std::atomic<bool> deletedHoldingMessageThread{false};

// Stands in for the real pixel mapper and only records, on construction and destruction, whether
// the current thread holds the message manager.
class WatchedPixelMapper : public PixelMapperHandle
{
public:
    // This is true on the message thread itself too, so the answer means something only when the
    // processor is made on another thread.
    WatchedPixelMapper() { madeHoldingMessageThread = juce::MessageManager::existsAndIsLockedByCurrentThread(); }
    ~WatchedPixelMapper() override
    {
        deletedHoldingMessageThread = juce::MessageManager::existsAndIsLockedByCurrentThread();
    }
};

TEST_F (ProcessorTest, MadeAndDeletedOnAHostThreadItHoldsTheMessageThread)
{
    // A VST3 host on Linux makes and deletes the plug-in on a thread of its own, while this
    // (the message) thread runs the plug-in's timers and messages.
    PluginAudioProcessor::setPixelMapperFactory ([] (DmxUniverse&) -> std::unique_ptr<PixelMapperHandle>
                                                 { return std::make_unique<WatchedPixelMapper>(); });
    // Cleared so that values from an earlier run of the test cannot make it pass.
    madeHoldingMessageThread = false;
    deletedHoldingMessageThread = false;

    std::atomic<bool> finished{false};
    std::atomic<bool> live{false};

    // The processor lives entirely on this thread. The finished flag is set only after the reset,
    // so once it is seen the deletion is complete.
    std::thread host (
        [&]
        {
            auto p = makeProcessor();
            live = p->getEngine() != nullptr;
            juce::Thread::sleep (100); // the timers run meanwhile
            p.reset();
            finished = true;
        });

    // Messages must run here before the join. The host thread has to get hold of the message
    // thread, and waiting for it in join() straight away would leave both waiting for each other.
    const bool ended = runMessagesUntil ([&] { return finished.load(); }, 120000);
    host.join();
    // The factory is shared by all processors, so it is put back before the asserts, which could
    // end the test early.
    PluginAudioProcessor::setPixelMapperFactory (&PluginAudioProcessor::createFxRenderer);

    ASSERT_TRUE (ended);
    EXPECT_TRUE (live.load());
    EXPECT_TRUE (madeHoldingMessageThread.load());
    EXPECT_TRUE (deletedHoldingMessageThread.load());
    EXPECT_EQ (PluginAudioProcessor::getInstanceCount(), 0);
}

//==============================================================================
TEST_F (ProcessorTest, TheHostTransportReachesHostInfo)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    auto* info = p->getEngine()->getHostInfo();

    prepare (*p, 44100.0, 512, 2);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Without a play head the values stay.
    p->processBlock (buffer, midi);
    // 120 is the tempo before any transport has reported one.
    EXPECT_DOUBLE_EQ (info->getTempo(), 120.0);

    // Odd values on purpose, each different from its default, so a value that is not passed on is
    // noticed.
    FixedPlayHead head (133.0, 7, 8, 10.5, 7.0);
    p->setPlayHead (&head);

    buffer.clear();
    p->processBlock (buffer, midi);

    EXPECT_DOUBLE_EQ (info->getTempo(), 133.0);
    // Beats are counted in quarter notes: 7/8 gives 7 * 4 / 8 = 3.5.
    EXPECT_DOUBLE_EQ (info->getBeatsPerBar(), 3.5);
    EXPECT_EQ (info->getTimeSigNumerator(), 7);
    EXPECT_EQ (info->getTimeSigDenominator(), 8);
    EXPECT_TRUE (info->isPlaying());
    // The tolerance leaves room for the position to move on within the block: 512 samples at 133
    // BPM are about 0.026 quarter notes.
    EXPECT_NEAR (info->getHostPpqPosition(), 10.5, 0.1);

    head.info.setIsPlaying (false);
    p->processBlock (buffer, midi);
    EXPECT_FALSE (info->isPlaying());

    // The head is a local declared after the processor and goes first, so the processor must let
    // go of it here.
    p->setPlayHead (nullptr);
}

/** Plays MIDI clock at a tempo through the processor: clockCount clocks at 24 per quarter note. */
void playMidiClock (PluginAudioProcessor& p, double bpm, int clockCount, double rate, int block)
{
    // The gap between clocks in samples, kept as a fraction: at 120 BPM and 44.1 kHz it is 918.75.
    const double interval = rate * 60.0 / bpm / 24.0;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double nextClock = 0.0;
    juce::int64 start = 0;
    int sent = 0;

    while (sent < clockCount)
    {
        buffer.clear();
        midi.clear();

        // Sends the clocks that fall into this block, which may be none or several, depending on
        // tempo and block size.
        while (sent < clockCount && nextClock < (double) (start + block))
        {
            // The position is relative to the block. The second clock, at 918.75, falls into the
            // block starting at 512 and gets offset 406. Only the event is rounded down, not
            // nextClock, so the error does not add up.
            midi.addEvent (juce::MidiMessage::midiClock(), (int) (std::floor (nextClock) - (double) start));
            nextClock += interval;
            ++sent;
        }

        p.processBlock (buffer, midi);
        // The processor takes the clocks out of the buffer, whether or not the setting lets them
        // set the tempo.
        EXPECT_TRUE (midi.isEmpty());
        start += block;
    }
}

TEST_F (ProcessorTest, MidiClockSetsTheTempo)
{
    // Set before the processor is made, so it is in force from the start.
    setSetting (Setting::useMidiClock, 1);
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    prepare (*p, 44100.0, 512, 2);

    // 384 clocks are 16 quarter notes, or 8 seconds, which gives the estimate time to settle.
    playMidiClock (*p, 120.0, 24 * 16, 44100.0, 512);

    // Clocks sit on whole samples, so single gaps are 918 or 919 samples, which read as about
    // 120.1 or 119.97 BPM. The tolerance covers this.
    EXPECT_NEAR (p->getMidiClockTempo(), 120.0, 0.5);
    EXPECT_NEAR (p->getEngine()->getHostInfo()->getTempo(), 120.0, 0.5);
}

TEST_F (ProcessorTest, MidiClockNeverGivesAnEndlessOrEmptyTempo)
{
    setSetting (Setting::useMidiClock, 1);
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    prepare (*p, 44100.0, 512, 2);

    juce::AudioBuffer<float> buffer (2, 512);

    // Two clocks at the same position, and a flood of clocks one sample apart.
    for (int position : {5, 5, 6, 7, 8})
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::midiClock(), position);
        p->processBlock (buffer, midi);

        // The range has to hold after the very first clock as well, when there is no gap to
        // measure yet.
        const double tempo = p->getMidiClockTempo();
        EXPECT_TRUE (std::isfinite (tempo));
        EXPECT_LE (tempo, PluginAudioProcessor::maxMidiClockTempo);
        EXPECT_GE (tempo, PluginAudioProcessor::minMidiClockTempo);
    }

    // A long gap: the estimate falls but stays in range.
    juce::MidiBuffer none;
    // 2000 blocks of 512 samples are about 23 seconds. Taken as one clock gap, that would mean
    // roughly 0.1 BPM, so the lower limit has to step in.
    for (int i = 0; i < 2000; ++i)
        p->processBlock (buffer, none);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::midiClock(), 0);
    p->processBlock (buffer, midi);
    EXPECT_GE (p->getMidiClockTempo(), PluginAudioProcessor::minMidiClockTempo);
    EXPECT_TRUE (std::isfinite (p->getEngine()->getHostInfo()->getTempo()));
}

TEST_F (ProcessorTest, WithoutTheSettingMidiClockLeavesTheTempoAlone)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    prepare (*p, 44100.0, 512, 2);

    // 90 BPM differs from the 120 BPM default, so a clock that got through would change the tempo.
    playMidiClock (*p, 90.0, 24 * 4, 44100.0, 512);

    // Zero means that no clock tempo has been measured.
    EXPECT_EQ (p->getMidiClockTempo(), 0.0);
    EXPECT_DOUBLE_EQ (p->getEngine()->getHostInfo()->getTempo(), 120.0);
}

TEST_F (ProcessorTest, NotesAndControllersShowOnTheMessageLine)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    auto* message = p->getEngine()->getMessageParam();
    ASSERT_NE (message, nullptr);
    prepare (*p, 44100.0, 256, 2);

    // A null text means that the event must leave the message line as it was.
    struct Case
    {
        juce::MidiMessage event;
        const char* text;
    };

    // A note off shows its release velocity, here 64. A note on with velocity 0 leaves the line
    // alone, although MIDI treats it as a note off.
    const Case cases[] = {
        {juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64), "Timeout:Note 60:64 (Ch 1)"},
        {juce::MidiMessage::controllerEvent (16, 7, 100), "Timeout:CC 7:100 (Ch 16)"},
        {juce::MidiMessage::noteOn (3, 61, (juce::uint8) 0), nullptr},
        {juce::MidiMessage::programChange (1, 2), nullptr},
    };

    juce::AudioBuffer<float> buffer (2, 256);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.event.getDescription());
        // A known text before each event, so what the previous case left behind cannot pass for
        // this one's result.
        message->setText ("unchanged", false);

        juce::MidiBuffer midi;
        midi.addEvent (c.event, 0);
        p->processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());

        const juce::String expected = c.text != nullptr ? c.text : "unchanged";
        EXPECT_TRUE (runMessagesUntil ([&] { return message->getRawText() == expected; }, 5000))
            << message->getRawText();
    }
}

TEST_F (ProcessorTest, ShortAndLongMidiMessagesAreReadWithinTheirLength)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    prepare (*p, 44100.0, 256, 2);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Raw bytes of 6, 1 and 2, and the channel pressure below has 2. Code that took three bytes
    // from each message would read past the end of the short ones.
    const juce::uint8 sysex[] = {0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7};
    const juce::uint8 start[] = {0xfa};
    const juce::uint8 songSelect[] = {0xf3, 0x05};
    midi.addEvent (sysex, (int) sizeof (sysex), 0);
    midi.addEvent (start, (int) sizeof (start), 1);
    midi.addEvent (songSelect, (int) sizeof (songSelect), 2);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 5), 3);

    p->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ProcessorTest, AProgramChangeAppliesItsPresetWithinTheTimer)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    auto* channel1 = dmxChannel (*p->getEngine(), 1);
    auto* channel2 = dmxChannel (*p->getEngine(), 2);
    ASSERT_NE (channel1, nullptr);
    ASSERT_NE (channel2, nullptr);

    // Finds a program by name, as the test does not rely on the bank's order. The -1 for a missing
    // name is caught by the asserts below before it is used as an index.
    auto programNamed = [&p] (const juce::String& name)
    {
        for (int i = 0; i < p->getNumPrograms(); ++i)
            if (p->getProgramName (i) == name)
                return i;
        return -1;
    };

    const int warm = programNamed ("Warm");
    const int full = programNamed ("Full");
    ASSERT_GE (warm, 0);
    ASSERT_GE (full, 0);

    // This only asks for the preset. It is applied by the timer, so the values change while the
    // wait runs messages.
    p->setCurrentProgram (warm);
    // Channel 2 tells the presets apart: Warm puts it at 0.5, Full at 1.0.
    EXPECT_TRUE (runMessagesUntil ([&] { return channel1->getValue() == 1.0f && channel2->getValue() == 0.5f; }, 5000));

    p->setCurrentProgram (full);
    EXPECT_TRUE (runMessagesUntil ([&] { return channel2->getValue() == 1.0f; }, 5000));
    EXPECT_EQ (p->getCurrentProgram(), full);

    // An index past the bank changes nothing.
    p->setCurrentProgram (17);
    // The condition is never met, so messages run for the full 60 ms, time for several timer ticks
    // to apply a wrong preset if there were one.
    runMessagesUntil ([] { return false; }, 60);
    EXPECT_EQ (channel2->getValue(), 1.0f);
}

TEST_F (ProcessorTest, TheStateChunkIsAPresetDocument)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);

    juce::MemoryBlock state;
    p->getStateInformation (state);

    // The size is given explicitly, so the chunk needs no terminating zero.
    auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) state.getData(), (int) state.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "FenwoldPreset");

    // Giving a state back changes nothing and does not fail.
    p->setStateInformation (state.getData(), (int) state.getSize());
    // A host with nothing saved may hand over an empty state, which must be accepted too.
    p->setStateInformation (nullptr, 0);
}

TEST_F (ProcessorTest, PlayingMakesNoHeapAllocation)
{
    auto p = makeProcessor();
    ASSERT_NE (p->getEngine(), nullptr);
    prepare (*p, 48000.0, 512, 2);

    FixedPlayHead head (128.0, 4, 4, 0.0, 0.0);
    p->setPlayHead (&head);

    // Exactly one block long and processed in place, so each block plays what the previous one
    // left in the buffer.
    auto tone = sine (2, 512, 48000.0, 0.25f);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    // Adds four events without clearing first. That works because the processor empties the buffer
    // in each block; otherwise the events would pile up.
    auto fillMidi = [&midi]
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 100);
        midi.addEvent (juce::MidiMessage::programChange (1, 1), 200);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
    };

    // The first blocks prime the engine; after that nothing is allocated, the DMX side included.
    for (int i = 0; i < 4; ++i)
    {
        fillMidi();
        p->processBlock (tone, midi);
    }

    for (int i = 0; i < 50; ++i)
    {
        fillMidi();
        // Moves half a quarter note per block, far more than the 0.023 that 512 samples last at
        // 128 BPM, so the 50 blocks pass through six bars.
        head.info.setPpqPosition (i * 0.5);
        // Only the processing is counted. Filling the MIDI buffer and moving the head stay
        // outside.
        LUMORA_EXPECT_NO_ALLOCATIONS (p->processBlock (tone, midi));
    }

    p->setPlayHead (nullptr);
}

//==============================================================================
TEST_F (ProcessorTest, TheEditorOpensAtItsSavedSizeAndRemembersResizes)
{
    auto p = makeProcessor();

    struct Case
    {
        std::optional<int> width, height;
        int expectedWidth, expectedHeight;
    };

    // Nothing stored gives the default size, a size that is too small is raised to 800 by 600, and
    // a larger one is used as it is.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 1200, 700},
        {640, 480, 800, 600},
        {1400, 900, 1400, 900},
    };

    for (auto& c : cases)
    {
        // Removed first because the sizes of the previous case are still stored, and a missing
        // value has to be really missing.
        getUserSettings().removeValue ("width");
        getUserSettings().removeValue ("height");

        if (c.width)
            setSetting (Setting::width, *c.width);
        if (c.height)
            setSetting (Setting::height, *c.height);

        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    auto* view = PluginAudioProcessorEditor::getCurrentMainView();
    ASSERT_NE (view, nullptr);

    // The new size must be in the settings as soon as setSize() returns, as no messages run before
    // the checks.
    editor->setSize (1000, 650);
    EXPECT_EQ (getSettingInt (Setting::width), 1000);
    EXPECT_EQ (getSettingInt (Setting::height), 650);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1000, 650));

    editor.reset();
    // The pointer to the current view is shared by all editors and must not outlive the one it
    // belongs to.
    EXPECT_EQ (PluginAudioProcessorEditor::getCurrentMainView(), nullptr);
}

TEST_F (ProcessorTest, ALaterInstancesEditorShowsTheNotice)
{
    auto first = makeProcessor();
    auto second = makeProcessor();

    // Declared after both processors, so the editor is destroyed before the processor it belongs
    // to, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor (second->createEditor());
    auto* view = PluginAudioProcessorEditor::getCurrentMainView();
    ASSERT_NE (view, nullptr);

    juce::StringArray texts;
    for (auto* child : view->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());

    // The comparison is with a list of one, so the notice must be the only label directly in the
    // view.
    EXPECT_EQ (texts, juce::StringArray (PluginAudioProcessorEditor::alreadyRunningText));
}
} // namespace
