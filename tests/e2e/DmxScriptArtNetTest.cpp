// The plug-in's lights on Art-Net: the processor, as a host builds it, with a show that sends
// Art-Net to 127.0.0.1. A macro file run by the script module (CR LF line ends) waits its bars at
// the host's tempo and its channel value arrives in the ArtDmx packets; and a red video layer lights
// a patched RGB head through the pixel mapper, whose channels go back to 0 once the head is
// unpatched while the rest of the universe stays as it was. Runs in a private network namespace.

#include "plugin/PluginProcessor.h"

#include "dmx/modules/DmxChannelModule.h"
#include "dmx/sequencing/DmxScript.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"

#include "video/media/FxFrames.h"

#include "../platform/SettingsTestSupport.h"
#include "MessageLoop.h"
#include "ShowFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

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

/** The 512 levels of universe 0 in one ArtDmx packet. */
using ArtDmxLevels = std::array<int, 512>;

/**
    The levels of every ArtDmx packet for universe 0 waiting on the socket, in the order they came;
    waits up to waitMs for the first.
*/
std::vector<ArtDmxLevels> readArtDmxPackets (juce::DatagramSocket& socket, int waitMs)
{
    std::vector<ArtDmxLevels> packets;
    unsigned char packet[600];

    while (socket.waitUntilReady (true, packets.empty() ? waitMs : 0) > 0)
    {
        const int n = socket.read (packet, (int) sizeof (packet), false);

        if (n == 18 + 512 && std::memcmp (packet, "Art-Net", 8) == 0 && packet[8] == 0x00 && packet[9] == 0x50 &&
            packet[14] == 0 && packet[15] == 0)
        {
            ArtDmxLevels levels{};
            std::copy (packet + 18, packet + n, levels.begin());
            packets.push_back (levels);
        }

        if (n <= 0)
            break;
    }

    return packets;
}

/** The 1-based channels whose levels differ between two packets, as text for a failure message. */
juce::String differingChannels (const ArtDmxLevels& seen, const ArtDmxLevels& expected)
{
    juce::String text;

    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != expected[i])
            text << "channel " << (int) i + 1 << ": " << seen[i] << " (expected " << expected[i] << ") ";

    return text;
}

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

    /**
        Adds the preset "Split" to the show: a red layer over the top half of the frame, a blue one
        over the bottom half, and channel 10 at full. Two RGB heads are patched: channels 1 to 3 in
        the top half, 4 to 6 in the bottom half.
    */
    void addVideoPresetAndHeads()
    {
        const auto show = folders.dataFolder().getChildFile ("Shows/Stage");
        const auto bank = show.getChildFile ("Main");

        juce::String preset (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset product=\"Lumora\" major=\"2\" "
            "minor=\"3\" patch=\"2\" name=\"Split\" algoname=\"Lumora\">\n  <Params>\n"
            "    <Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n"
            "    <Param nm=\"Grand Master\" v=\"1\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n");

        for (int channel = 1; channel <= 10; ++channel)
            preset << "    <Param nm=\"" << channel << "\" v=\"" << (channel == 10 ? 1 : 0)
                   << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

        preset << "  </Params>\n  <DmxUniverse>\n    <SpaceFx fxEnabled=\"1\">\n"
                  "      <FxRect name=\"Top\" x=\"0\" y=\"0\" w=\"1\" h=\"0.5\"/>\n"
                  "      <FxRect name=\"Bottom\" x=\"0\" y=\"0.5\" w=\"1\" h=\"0.5\">"
                  "<FxColour col1h=\"0.6666667\" col2h=\"0.6666667\"/></FxRect>\n"
                  "    </SpaceFx>\n  </DmxUniverse>\n</FenwoldPreset>\n";

        ASSERT_TRUE (bank.getChildFile ("Split.prt").replaceWithText (preset));
        ASSERT_TRUE (bank.getChildFile ("bank.xml")
                         .replaceWithText ("<CmPresetBank><Order><Preset name=\"Dark\"/><Preset name=\"Split\"/>"
                                           "</Order><Tempo val=\"120\"/><BankOrder val=\"0\"/></CmPresetBank>"));

        const auto library = folders.dataFolder().getChildFile ("DmxLibrary");
        ASSERT_TRUE (library.createDirectory());
        ASSERT_TRUE (
            library.getChildFile ("Rgb.dmx").replaceWithText ("Red\nD,0,255,\nGreen\nD,0,255,\nBlue\nD,0,255,\n"));

        // The heads sample the 320 x 240 preview at (143, 35) and (143, 179).
        ASSERT_TRUE (
            show.getChildFile ("DmxConfig.xml")
                .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse>\n  <DmxOuts>\n"
                                  "    <DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" "
                                  "universeMask=\"1\" net=\"0\" subnet=\"0\" universe=\"0\"/>\n"
                                  "  </DmxOuts>\n  <DmxFixtures>\n"
                                  "    <DmxFixture name=\"DmxLibrary/Rgb.dmx\" disp=\"Top\" from=\"1\" to=\"3\">"
                                  "<DmxHead xpos=\"0.4\" ypos=\"0.1\" sz=\"0.1\"/></DmxFixture>\n"
                                  "    <DmxFixture name=\"DmxLibrary/Rgb.dmx\" disp=\"Bottom\" from=\"4\" to=\"6\">"
                                  "<DmxHead xpos=\"0.4\" ypos=\"0.7\" sz=\"0.1\"/></DmxFixture>\n"
                                  "  </DmxFixtures>\n</DmxUniverse>\n"));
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

TEST_F (DmxScriptArtNetTest, UnpatchingAHeadTheVideoLightsZeroesItsChannelsOnArtNet)
{
    addVideoPresetAndHeads();

    juce::DatagramSocket socket (false);
    ASSERT_TRUE (socket.bindToPort (6454, "127.0.0.1"));

    auto processor = std::make_unique<PluginAudioProcessor>();
    ASSERT_NE (processor->getEngine(), nullptr);
    auto* universe = DmxUniverse::getFirstUniverse();
    ASSERT_NE (universe, nullptr);
    ASSERT_EQ (universe->getConfig().getFixtures().size(), 2u);

    int split = -1;
    for (int i = 0; i < processor->getNumPrograms(); ++i)
        if (processor->getProgramName (i) == "Split")
            split = i;

    ASSERT_GE (split, 0);

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);
    processor->setCurrentProgram (split);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // One block from the host, the plug-in's pending messages (the renderer's frames and mapping on
    // the software path), then the packets that arrived, waiting briefly for one.
    auto play = [&]
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        lumora::test::runMessagesUntil ([] { return true; }, 0);
        return readArtDmxPackets (socket, 10);
    };

    // Red over the top head (255, 0, 0), blue over the bottom one (0, 0, 255), channel 10 at full.
    ArtDmxLevels lit{};
    lit[0] = 255;
    lit[5] = 255;
    lit[9] = 255;

    ArtDmxLevels last{};
    bool seenLit = false;
    auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (!seenLit && juce::Time::getMillisecondCounter() < deadline)
        for (const auto& packet : play())
        {
            last = packet;
            seenLit = packet == lit;
        }

    ASSERT_TRUE (seenLit) << differingChannels (last, lit);

    // The top head is unpatched through the universe's fixture call: its channels go back to 0 and
    // no other channel moves, in any packet on the way.
    universe->removeFixtureAt (1);
    ASSERT_EQ (universe->getConfig().getFixtures().size(), 1u);

    auto dark = lit;
    dark[0] = 0;

    bool seenDark = false;
    deadline = juce::Time::getMillisecondCounter() + 10000;

    while (!seenDark && juce::Time::getMillisecondCounter() < deadline)
        for (const auto& packet : play())
        {
            auto rest = packet;
            std::copy (lit.begin(), lit.begin() + 3, rest.begin());
            ASSERT_EQ (rest, lit) << differingChannels (rest, lit);
            last = packet;
            seenDark = packet == dark;
        }

    ASSERT_TRUE (seenDark) << differingChannels (last, dark);

    // It stays dark while the renderer draws and maps more frames: counted are the packets read
    // after a drain that followed three more frames.
    auto& frames = fx::renderedFrames();
    const int framesAtDark = frames.outputFrameCount.load();
    bool drained = false;
    int packetsAfter = 0;
    deadline = juce::Time::getMillisecondCounter() + 10000;

    while (packetsAfter < 3 && juce::Time::getMillisecondCounter() < deadline)
    {
        const bool framesDrawn = frames.outputFrameCount.load() >= framesAtDark + 3;

        for (const auto& packet : play())
        {
            ASSERT_EQ (packet, dark) << differingChannels (packet, dark);

            if (drained)
                ++packetsAfter;
        }

        drained = framesDrawn;
    }

    EXPECT_GE (packetsAfter, 3);
}
} // namespace
