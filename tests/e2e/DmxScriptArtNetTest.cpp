// A macro file reaches the lights through the plug-in: the processor, as a host builds it, with a
// show that sends Art-Net to 127.0.0.1, its engine holding the script module and a channel unit
// around a DMX channel module; the macro (CR LF line ends) waits its bars at the host's tempo and
// its channel value arrives in the ArtDmx packets. Runs in a private network namespace.

#include "plugin/PluginProcessor.h"

#include "dmx/modules/DmxChannelModule.h"
#include "dmx/sequencing/DmxScript.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"

#include "../platform/SettingsTestSupport.h"
#include "MessageLoop.h"
#include "ShowFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** A host transport at a fixed tempo, playing from the start. */
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (double bpm)
    {
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setIsPlaying (true);
    }

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    PositionInfo info;
};

constexpr int unitChannel = 100;

class DmxScriptArtNetTest : public lumora::test::SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);

        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
        ASSERT_TRUE (lumora::test::writeBankOfEmptyPresets (show.getChildFile ("Main"), {"Dark"}, 0));
        ASSERT_TRUE (lumora::test::writeLoopbackArtNetConfig (show));
        writeSettingsFile ({{"currentShow", "Stage"}});

        const auto scripts = folders.dataFolder().getChildFile ("DmxScripts");
        ASSERT_TRUE (scripts.createDirectory().wasOk());
        ASSERT_TRUE (scripts.getChildFile ("show.mac")
                         .replaceWithText ("fade 0\r\nwait 1/0\r\nfade 255\r\n", false, false, nullptr));
    }

    /** Adds a channel unit (DMX channel unitChannel, function "fade") and the script module to the engine. */
    static DmxScript* addScriptAndUnit (CompoundModule& engine, ADspParam*& value)
    {
        auto* unit = dynamic_cast<CompoundModule*> (engine.addModule (CompoundModule::typeId, {}));
        auto* channel =
            unit != nullptr ? dynamic_cast<DmxChannel*> (unit->addModule (DmxChannel::typeId, {})) : nullptr;
        auto* osc = unit != nullptr ? unit->addModule (136, {}) : nullptr;

        if (channel == nullptr || osc == nullptr)
            return nullptr;

        channel->getChannelParam()->setValue ((float) unitChannel, ChangeCode::valueChanged);
        channel->getFunctionParam()->setText ("fade", false);
        osc->findParam ("TrigLvl")->setName ("OscOn");
        osc->findParam ("Step 1")->setName ("OscLevel");

        for (auto* param : {(ADspParam*) channel->getValueParam(), (ADspParam*) channel->getFunctionParam(),
                            osc->findParam ("OscOn"), osc->findParam ("OscLevel")})
            unit->getParamTweaks (param)->setPublished (true);

        unit->rebuildPins();
        value = channel->getValueParam();
        return dynamic_cast<DmxScript*> (engine.addModule (DmxScript::typeId, {}));
    }
};

TEST_F (DmxScriptArtNetTest, AMacrosChannelValueReachesArtNetAfterItsBars)
{
    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));

    auto processor = std::make_unique<PluginAudioProcessor>();
    auto* engine = processor->getEngine();
    ASSERT_NE (engine, nullptr);

    ADspParam* value = nullptr;
    auto* script = addScriptAndUnit (*engine, value);
    ASSERT_NE (script, nullptr);
    script->getScriptParam()->setText ("show.mac", false);
    script->getGoParam()->setIndex (DmxScript::goOnce, ChangeCode::valueChanged);

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    TempoPlayHead head (60.0);
    processor->setPlayHead (&head);
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // The processor's timer reads the script on the message thread before the first block.
    lumora::test::runMessagesUntil ([] { return false; }, 60);

    // At 60 bpm: one bar to the first bar line, then "wait 1/0" one more: 2 × 192000 samples.
    const int expected = 2 * 192000;
    int played = 0;
    unsigned char packet[600];
    int lastLevel = -1;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (lastLevel != 255 && juce::Time::getMillisecondCounter() < deadline)
    {
        head.info.setPpqPosition ((double) played / rate);
        buffer.clear();
        processor->processBlock (buffer, midi);
        played += block;

        if (played <= expected - block)
        {
            ASSERT_EQ (value->getValue(), 0.0f) << played;
        }

        if (played >= expected + 2 * block)
        {
            ASSERT_EQ (value->getValue(), 1.0f) << played;
        }

        if (played % (8 * block) == 0)
            lumora::test::runMessagesUntil ([] { return true; }, 0);

        while (socket.waitUntilReady (true, 0) > 0)
        {
            const int n = socket.read (packet, (int) sizeof (packet), false);

            if (n >= 18 + unitChannel && std::memcmp (packet, "Art-Net", 8) == 0 && packet[8] == 0x00 &&
                packet[9] == 0x50 && packet[14] == 0 && packet[15] == 0)
                lastLevel = packet[18 + unitChannel - 1];
        }

        // Past the wait, play at about real time so the output thread's passes keep up.
        if (played > expected)
            juce::Thread::sleep (5);
    }

    EXPECT_EQ (lastLevel, 255);
    processor->setPlayHead (nullptr);
}
} // namespace
