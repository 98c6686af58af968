// The real processor with its built-in algorithm plays on a thread of its own, as a host's audio
// thread does, while this thread (standing for the message thread, and running its message loop)
// changes what the audio thread reads: DMX channel values during crossfades and oscillation, the
// X-Y control's targets, observers of parameters the audio thread notifies, and the MIDI hook.
// Meant for the ThreadSanitizer build (label threads); every build checks that the changes arrive
// and that audio keeps passing.

#include "plugin/PluginProcessor.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/core/Observer.h"
#include "engine/graph/CompoundModule.h"
#include "modules/controls/XYControl.h"

#include "../platform/SettingsTestSupport.h"
#include "FindModule.h"
#include "PlayingThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using lumora::test::findModule;

/** Counts the value changes of a channel and the range of values it saw, on the notifying thread. */
class ChannelWatcher : public Observer
{
public:
    void update (Observable* source, int code) override
    {
        if (code != ChangeCode::valueChanged)
            return;

        const float value = static_cast<DmxChannelParam*> (source)->getValueAt (0);
        changes.fetch_add (1, std::memory_order_relaxed);

        if (value < lowest.load (std::memory_order_relaxed))
            lowest.store (value, std::memory_order_relaxed);

        if (value > highest.load (std::memory_order_relaxed))
            highest.store (value, std::memory_order_relaxed);
    }

    std::atomic<int> changes{0};
    std::atomic<float> lowest{1.0e9f};
    std::atomic<float> highest{-1.0e9f};
};

class ThreadHandoverTest : public lumora::test::SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        savedFadeTime = DmxUniverse::fadeTime.load();
    }

    void TearDown() override
    {
        DmxUniverse::fadeTime = savedFadeTime;
        SettingsTest::TearDown();
    }

    /** Runs the pending messages of this thread's message loop. */
    static void runMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    float savedFadeTime = 0.0f;
};

TEST_F (ThreadHandoverTest, MessageThreadChangesWhileTheAudioThreadPlays)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int yCc = 21;
    constexpr int unusedCc = 22;

    auto processor = std::make_unique<PluginAudioProcessor>();
    auto* engine = processor->getEngine();
    ASSERT_NE (engine, nullptr);

    auto* universe = findModule<DmxUniverse> (*engine);
    auto* xy = findModule<XYControl> (*engine);
    ASSERT_NE (universe, nullptr);
    ASSERT_NE (xy, nullptr) << "the built-in algorithm has an X-Y control";

    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);

    // Channels 1..8 oscillate; 9..16 are set and crossfaded from here; 17..19 are X-Y targets, and
    // MIDI on the audio thread moves 19 (a Y target, so Y follows it there).
    for (int channel = 0; channel < 8; ++channel)
    {
        universe->setOscType (channel, 1);
        universe->setOscAmount (channel, 1.0f);
    }

    auto* yDriven = universe->getChannelParam (18);
    yDriven->assignMidiCc (1, yCc);
    DmxUniverse::fadeTime = 0.02f;

    lumora::test::PlayingThread audio (
        *processor, block, rate,
        [&] (int k, juce::MidiBuffer& midi)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, yCc, (k * 13) % 128), 0);
            // A controller nothing listens to; no notes or program changes, which
            // would choose presets on the message thread and move the channels this
            // test checks.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, unusedCc, 64), 17);

            // X moved here as modulation would move it: the X-Y control writes its
            // targets on this thread.
            xy->getXParam()->setValue (k % 2 == 0 ? 0.25f : 0.75f, ChangeCode::valueChanged);
        });

    const auto waitForBlocks = [&] (int count)
    {
        const int target = audio.getBlocks() + count;

        for (int tries = 0; audio.getBlocks() < target && tries < 2000; ++tries)
        {
            runMessages();
            juce::Thread::sleep (1);
        }
    };

    std::atomic<int> hookCalls{0};
    std::atomic<int> hookEvents{0};
    ChannelWatcher watcher;

    // A preset state that keeps channels 1..8 oscillating and crossfades every channel.
    juce::String fadeState = "<FenwoldPreset><DmxUniverse>";
    for (int channel = 0; channel < 8; ++channel)
        fadeState << "<c n=\"" << channel << "\" t=\"1\" a=\"1\"/>";
    fadeState << "</DmxUniverse></FenwoldPreset>";

    for (int i = 0; i < 60; ++i)
    {
        runMessages();

        // Values of channels 9..16, sometimes inside a fresh crossfade.
        if (i % 10 == 0)
            universe->readState (*juce::parseXML (fadeState));

        for (int channel = 8; channel < 16; ++channel)
            universe->getChannelParam (channel)->setValue ((float) ((i * 7 + channel) % 10) / 10.0f,
                                                           ChangeCode::valueChanged);

        // Targets bound and unbound while the audio thread moves X and, through MIDI, Y.
        if (i % 2 == 0)
            xy->bindTargets ({universe->getChannelParam (16), universe->getChannelParam (17)}, {yDriven});
        else
            xy->bindTargets ({}, {});

        // An observer of an oscillating channel, which the audio thread notifies.
        auto* oscillating = universe->getChannelParam (i % 8);
        oscillating->addObserver (&watcher);
        waitForBlocks (2);
        oscillating->removeObserver (&watcher);

        // The MIDI hook set and cleared while MIDI flows.
        if (i % 6 == 0)
            processor->setMidiHook (
                [&] (juce::MidiBuffer& m)
                {
                    hookCalls.fetch_add (1);
                    hookEvents.fetch_add (m.getNumEvents());
                });
        else if (i % 6 == 3)
            processor->clearMidiHook();
    }

    // The final state: a bound target follows X, Y follows its MIDI-driven target, and a hook set
    // now receives the MIDI.
    xy->bindTargets ({universe->getChannelParam (16)}, {yDriven});
    // The audio thread never waits for the hook: a block that had handed its MIDI on before the
    // hook came, or that ran while it was being set, keeps its events. Every block after it gives
    // them to the hook, so six blocks bring at least four blocks' events.
    processor->setMidiHook ([&] (juce::MidiBuffer& m) { hookEvents.fetch_add (m.getNumEvents()); });
    const int eventsBefore = hookEvents.load();
    waitForBlocks (6);
    const int eventsWhileSet = hookEvents.load() - eventsBefore;
    processor->clearMidiHook();

    // Long enough for several computations of the universe.
    universe->getChannelParam (0)->addObserver (&watcher);
    waitForBlocks (24);
    universe->getChannelParam (0)->removeObserver (&watcher);

    audio.stop();
    runMessages();

    EXPECT_GT (audio.getBlocks(), 60);
    EXPECT_GT (audio.getLoudest(), 0.2f) << "audio passes through";
    EXPECT_GT (hookCalls.load(), 0);
    EXPECT_GE (eventsWhileSet, 8) << "a set hook receives the MIDI of each block";
    EXPECT_GT (watcher.changes.load(), 0) << "the oscillating channels notified the observer on the audio thread";
    EXPECT_LT (watcher.lowest.load(), watcher.highest.load()) << "and moved";
    EXPECT_FLOAT_EQ (universe->getChannelParam (16)->getValue(), xy->getXParam()->getValue());
    EXPECT_EQ (xy->getXTargets(), (std::vector<ADspParam*>{universe->getChannelParam (16)}));

    // The channels set from this thread hold their last values once the crossfades are over.
    for (int channel = 8; channel < 16; ++channel)
        EXPECT_NEAR (universe->getChannelParam (channel)->ADspParam::getValue(),
                     (float) ((59 * 7 + channel) % 10) / 10.0f, 1.0e-6f)
            << "channel " << channel + 1;

    processor->releaseResources();
}
} // namespace
