// The DMX universe: its parameters, settings, preset state, speed parameter and per-channel settings.

#include "dmx/universe/DmxUniverse.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/modules/DmxSpeedParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/StlFollower.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/params/IntegerParam.h"
#include "platform/GlobalStatics.h"
#include "video/FxCompoundShape.h"
#include "platform/Locks.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "../engine/CoreTestModules.h"
#include "DmxUniverseFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using lumora::test::RecordingObserver;

/** A universe with its preset state captured and applied as XML. */
class UniverseTest : public lumora::test::DmxUniverseFixture
{
protected:
    /** The "DmxUniverse" element of a preset captured now. */
    std::unique_ptr<juce::XmlElement> capture()
    {
        // The whole preset is returned with "DmxUniverse" as its child, so it can go straight back
        // into readState. Tests that look at the element fetch it by name.
        auto preset = std::make_unique<juce::XmlElement> ("FenwoldPreset");
        universe->writeState (*preset);
        return preset;
    }

    /** Applies a "DmxUniverse" element given as its text. */
    void apply (const juce::String& universeXml)
    {
        auto preset = juce::parseXML ("<FenwoldPreset>" + universeXml + "</FenwoldPreset>");
        // A failed ASSERT returns from this helper only, and needs it to return void. The calling
        // test goes on.
        ASSERT_NE (preset, nullptr);
        universe->readState (*preset);
    }
};

//==============================================================================
TEST_F (UniverseTest, HasItsParametersInOrderWithTheirNames)
{
    // The tests here make the universe themselves, because some must store settings before its
    // constructor runs.
    makeUniverse();
    const auto& params = universe->getParams();
    // 512 channels of the first universe, 6 controls, 15 x 512 = 7680 further channels and 10
    // spare entries: 8208.
    ASSERT_EQ (params.size(), 8208u);

    // The picked indices sit at the seams between the groups. Presets and hosts commonly find
    // parameters by position, so a shift at one seam would move everything after it.
    const std::vector<std::pair<size_t, const char*>> names{{0, "1"},
                                                            {511, "512"},
                                                            {512, "Page"},
                                                            {513, "NextPage"},
                                                            {514, "PrevPage"},
                                                            {515, "Master Speed"},
                                                            {516, "Tempo"},
                                                            {517, "Macros"},
                                                            {518, "2:1"},
                                                            {1029, "2:512"},
                                                            {8197, "16:512"},
                                                            {8198, "not used 1"},
                                                            {8207, "not used 10"}};

    for (const auto& [index, name] : names)
        EXPECT_EQ (params[index]->getName(), juce::String (name)) << "parameter " << index;

    for (int channel = 0; channel < DmxUniverse::numChannels; ++channel)
    {
        auto* param = universe->getChannelParam (channel);
        ASSERT_NE (param, nullptr);
        // The index counts from 0, the parameter's own channel number from 1.
        ASSERT_EQ (param->channel, channel + 1);
        ASSERT_TRUE (param->isModulated());
    }

    // From channel index 512 on, the six controls lie in between, so the parameter index is the
    // channel index plus 6.
    EXPECT_EQ (params[518], universe->getChannelParam (512));
    EXPECT_EQ (universe->getPageParam()->getMax(), 16.0f);
    EXPECT_EQ (universe->getTempoParam()->getValue(), 120.0f);

    auto* speed = universe->getMasterSpeedParam();
    EXPECT_EQ (speed->getMin(), 0.25f);
    EXPECT_EQ (speed->getMax(), 4.0f);
    EXPECT_EQ (speed->getValue(), 1.0f);
    EXPECT_TRUE (speed->isSmoothed());
    EXPECT_EQ (speed->getHelpKey(), juce::String ("TimeParam"));
    EXPECT_EQ (universe->getComputePeriod(), 1102.5);
    EXPECT_EQ (DmxUniverse::getLastConstructed(), universe.get());
    EXPECT_EQ (universe->getConfig().getOutputs().size(), 1u);
}

TEST_F (UniverseTest, RegistersAsMidiReceiverAndLeavesOnDestruction)
{
    makeUniverse();
    // A reference to the root's own list, so the second search sees the list as it is after the
    // universe has gone.
    const auto& receivers = root->getMidiReceivers();
    EXPECT_NE (std::find (receivers.begin(), receivers.end(), universe.get()), receivers.end());

    // Kept only to compare addresses. It must not be dereferenced once the universe is reset.
    auto* raw = universe.get();
    universe.reset();
    EXPECT_EQ (std::find (receivers.begin(), receivers.end(), raw), receivers.end());
    EXPECT_EQ (DmxUniverse::getLastConstructed(), nullptr) << "no dangling pointer to a deleted universe";
}

TEST_F (UniverseTest, ReadsItsSettings)
{
    // Settings are read while the universe is being made, so they have to be stored first.
    setSetting ("fxEngineVideoRes", 1);
    setSetting ("syncPlugin", 0);
    setSetting ("perfPanelMidiCh", 3);
    // Text with a fraction is cut to a whole number, not rounded: "22.7" becomes 22.
    setSetting ("perfPanelMidiDelay", "22.7");
    setSetting ("tapTempoCh", 3);
    setSetting ("tapTempoCc", 0x85);
    setSetting ("nextBankKey", "ctrl + N");
    makeUniverse();

    EXPECT_EQ (SpaceFx::getInstance()->getOutputResolution(), 3) << "raised to at least 3";
    EXPECT_FALSE (clockSync.load());
    EXPECT_EQ (DmxUniverse::perfPanelMidiCh.load(), 3);
    EXPECT_EQ (DmxUniverse::perfPanelMidiDelay.load(), 22);
    EXPECT_EQ (DmxUniverse::midiAssignments().tapTempoCh.load(), 3);
    EXPECT_EQ (DmxUniverse::midiAssignments().tapTempoCc.load(), 0x85);
    EXPECT_EQ (DmxUniverse::midiAssignments().midiFadeCh.load(), 0) << "missing keys read as 0";
    EXPECT_EQ (DmxUniverse::keyDescriptions().nextBank, juce::String ("ctrl + N"));

    // These values are static and outlive the universe, so they are put back by hand for the tests
    // that follow.
    DmxUniverse::perfPanelMidiCh = 14;
    DmxUniverse::perfPanelMidiDelay = 15;
    DmxUniverse::midiAssignments().tapTempoCh = 0;
    DmxUniverse::midiAssignments().tapTempoCc = 0;
}

TEST_F (UniverseTest, SampleRateChangeRetunesOscillatorsButNotThePeriod)
{
    makeUniverse();
    // Type 1 switches the oscillator on, which gives it a frequency to compare.
    universe->setOscType (4, 1);
    const float frequency = universe->getOscPair (4).current->getFrequency();

    universe->setSampleRate (48000);

    const auto& pair = universe->getOscPair (4);
    EXPECT_EQ (pair.oscA.getSampleRate(), 48000.0f);
    // The oscillator that is not current must get the new rate as well, because a preset change
    // can make it the current one.
    EXPECT_EQ (pair.oscB.getSampleRate(), 48000.0f);
    // The frequency is kept, so the number of samples per cycle grows with the rate.
    EXPECT_EQ (pair.current->getFrequency(), frequency);
    // The compute period stays at the figure set at construction and does not follow the rate.
    EXPECT_EQ (universe->getComputePeriod(), 1102.5);
    EXPECT_EQ (universe->getSampleRate(), 48000.0);
}

//==============================================================================
TEST_F (UniverseTest, FreshPresetHasNoChannelsAndEndsWithTheScene)
{
    makeUniverse();
    auto preset = capture();
    auto* element = preset->getChildByName ("DmxUniverse");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getChildByName ("c"), nullptr);
    // The only child is the video scene: channels at their defaults write no element.
    ASSERT_EQ (element->getNumChildElements(), 1);
    EXPECT_EQ (element->getChildElement (0)->getTagName(), juce::String ("SpaceFx"));
}

TEST_F (UniverseTest, WritesOnlyTheSettingsThatDifferFromTheDefaults)
{
    makeUniverse();

    // Each case changes one setting of the channel it is given and names the attributes expected
    // from that change alone.
    struct Case
    {
        std::function<void (DmxUniverse&, int)> change;
        const char* expected;
    };

    // In the expected texts the channel attribute stands as a bare "n", since its value depends on
    // the row. The others are name=value: 12.0f is written as "12", and 0.1234567f is rounded to
    // "0.123457".
    const std::vector<Case> cases{
        {[] (DmxUniverse& u, int c) { u.setOscType (c, 2); }, "n t=2"},
        {[] (DmxUniverse& u, int c) { u.setOscAmount (c, 0.25f); }, "n a=0.25"},
        {[] (DmxUniverse& u, int c) { u.setOscChase (c, 0.1234567f); }, "n p=0.123457"},
        {[] (DmxUniverse& u, int c) { u.setOscSpeed (c, 3); }, "n s=3"},
        {[] (DmxUniverse& u, int c) { u.setOscTime (c, 12.0f); }, "n tm=12"},
        {[] (DmxUniverse& u, int c) { u.setOscShape (c, 0.75f); }, "n sh=0.75"},
        {[] (DmxUniverse& u, int c) { u.setInvert (c, 1); }, "n i=1"},
        {[] (DmxUniverse& u, int c) { u.setChannelEnabled (c, 0); }, "n en=0"},
        {[] (DmxUniverse& u, int c) { u.setStAttack (c, 3.0f); }, "n fa=3"},
        {[] (DmxUniverse& u, int c) { u.setStRelease (c, 80.0f); }, "n fr=80"},
        {[] (DmxUniverse& u, int c) { u.setStLevel (c, 1.5f); }, "n fg=1.5"},
        {[] (DmxUniverse& u, int c) { u.setStDirection (c, 1); }, "n fd=1"},
        {[] (DmxUniverse& u, int c) { u.setStBand (c, 3); }, "n ff=3"},
    };

    // Every case gets its own channel, 100 to 112, so the elements come out in the order of the
    // table and no setting hides another.
    for (size_t k = 0; k < cases.size(); ++k)
        cases[k].change (*universe, 100 + (int) k);

    auto preset = capture();
    auto* element = preset->getChildByName ("DmxUniverse");
    ASSERT_NE (element, nullptr);
    // One element per changed channel, plus the scene at the end.
    ASSERT_EQ (element->getNumChildElements(), (int) cases.size() + 1);

    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto* c = element->getChildElement ((int) k);
        ASSERT_EQ (c->getTagName(), juce::String ("c"));
        EXPECT_EQ (c->getIntAttribute ("n"), 100 + (int) k);

        juce::String written;

        // The channel number was checked above, so only its name goes into the text. The attribute
        // order matters: "n" comes first.
        for (int a = 0; a < c->getNumAttributes(); ++a)
            written << (a == 0 ? "" : " ") << c->getAttributeName (a)
                    << (a == 0 ? juce::String() : "=" + c->getAttributeValue (a));

        // Comparing the full text also catches a setting that was written although it is still at
        // its default.
        EXPECT_EQ (written, juce::String (cases[k].expected)) << "case " << k;
    }

    EXPECT_EQ (element->getChildElement ((int) cases.size())->getTagName(), juce::String ("SpaceFx"));
}

TEST_F (UniverseTest, PresetRoundTripRestoresEverySetting)
{
    makeUniverse();
    // Channel 7 carries the oscillator settings, channel 9 the follower's and channel 11 the
    // invert flag, so each group is restored on its own.
    universe->setOscAmount (7, 0.3f);
    universe->setOscChase (7, 0.25f);
    universe->setOscSpeed (7, 9);
    universe->setOscShape (7, 0.2f);
    universe->setOscType (7, 3);
    universe->setStAttack (9, 2.0f);
    universe->setStRelease (9, 20.0f);
    universe->setStLevel (9, 2.5f);
    universe->setStDirection (9, 1);
    universe->setStBand (9, 2);
    universe->setInvert (11, 1);
    auto preset = capture();

    // Everything goes back to defaults first, so the values found afterwards can only come from
    // the preset.
    universe->resetChannels();
    ASSERT_EQ (universe->getOscType (7), 0);
    universe->readState (*preset);

    EXPECT_EQ (universe->getOscType (7), 3);
    EXPECT_EQ (universe->getOscAmount (7), 0.3f);
    EXPECT_EQ (universe->getOscChase (7), 0.25f);
    EXPECT_EQ (universe->getOscSpeed (7), 9);
    EXPECT_EQ (universe->getOscShape (7), 0.2f);
    EXPECT_EQ (universe->getStAttack (9), 2.0f);
    EXPECT_EQ (universe->getStRelease (9), 20.0f);
    EXPECT_EQ (universe->getStLevel (9), 2.5f);
    EXPECT_EQ (universe->getStDirection (9), 1);
    EXPECT_EQ (universe->getStBand (9), 2);
    EXPECT_EQ (universe->getInvert (11), 1);
    // The stored level must also reach the follower that works with it, as its gain.
    EXPECT_EQ (universe->getFollower (9).gain, 2.5f);

    const auto& osc = *universe->getOscPair (7).current;
    // Type 0 means off, so the waveform number is one below the type: type 3 runs waveform 2.
    EXPECT_EQ (osc.getWaveform(), 2);
    EXPECT_EQ (osc.getAmplitude(), 0.3f);
    EXPECT_EQ (osc.getDuty(), 0.2f);
    EXPECT_EQ (osc.getPhaseOffset(), 0.25f);
    // Speed 9 is the index of a note length. One sample of tolerance allows for rounding in the
    // oscillator's stored rate.
    EXPECT_NEAR (osc.getSamplesPerCycle(), universe->getSyncedPeriod (9), 1.0);

    {
        // The lock covers just this block and is released before resetChannels, which changes the
        // same table.
        const juce::ScopedLock sl (platform::channelTableLock());
        EXPECT_EQ (DmxHandler::table().invertTable[11], 1);
    }

    universe->resetChannels();
    const juce::ScopedLock sl (platform::channelTableLock());
    EXPECT_EQ (DmxHandler::table().invertTable[11], 0);
}

TEST_F (UniverseTest, DisabledChannelKeepsItsSettings)
{
    makeUniverse();
    universe->setOscType (5, 2);
    universe->setStLevel (5, 1.0f);
    RecordingObserver observer;
    universe->getChannelParam (5)->addObserver (&observer);

    // en="0" switches channel 5 off, and the type, level and amount in the same element are passed
    // over.
    apply (R"(<DmxUniverse><c n="5" en="0" t="4" fg="3" a="0.9"/><c n="6" t="1"/></DmxUniverse>)");

    EXPECT_EQ (universe->getChannelEnabled (5), 0);
    EXPECT_FALSE (universe->getChannelParam (5)->isActive());
    EXPECT_NE (std::find (observer.codes().begin(), observer.codes().end(), ChangeCode::activeChanged),
               observer.codes().end());
    EXPECT_EQ (universe->getOscType (5), 2) << "a disabled channel keeps its settings";
    EXPECT_EQ (universe->getStLevel (5), 1.0f);
    // 0.5 is the amount a channel starts with, so the 0.9 from the preset was not applied.
    EXPECT_EQ (universe->getOscAmount (5), 0.5f);
    EXPECT_EQ (universe->getOscType (6), 1);

    // The next preset enables it again and then applies its settings.
    apply (R"(<DmxUniverse><c n="5" t="4"/></DmxUniverse>)");
    // An element without "en" counts as enabled.
    EXPECT_EQ (universe->getChannelEnabled (5), 1);
    EXPECT_TRUE (universe->getChannelParam (5)->isActive());
    EXPECT_EQ (universe->getOscType (5), 4);
    // The level of 1.0 kept while the channel was off is now back at its default, because the
    // preset does not name it. Enabling comes before the return to defaults.
    EXPECT_EQ (universe->getStLevel (5), 0.0f);
    EXPECT_EQ (universe->getOscType (6), 0) << "enabled channels start from their defaults";

    // The observer is a local and the parameter lives longer, so it has to be taken off before the
    // test ends.
    universe->getChannelParam (5)->removeObserver (&observer);
}

TEST_F (UniverseTest, ClampsTypeAndSpeedAndIgnoresBadElements)
{
    makeUniverse();
    // A sign that the preset was read: no element names channel 3, so it must fall back to type 0.
    universe->setOscType (3, 2);

    // Numbers beyond the range are held at its ends: 99 becomes the last type, -3 becomes 0.
    // Elements with no channel, or with one outside 0 to 8191, are skipped while the rest still
    // count.
    apply (R"(<DmxUniverse>
                <c n="1" t="99" s="50"/>
                <c n="2" t="-3" s="-1"/>
                <c t="4"/>
                <c n="8192" t="4"/>
                <c n="-1" t="4"/>
              </DmxUniverse>)");

    EXPECT_EQ (universe->getOscType (1), DmxUniverse::numOscTypes - 1);
    EXPECT_EQ (universe->getOscSpeed (1), numNoteLengths - 1);
    EXPECT_EQ (universe->getOscType (2), 0);
    EXPECT_EQ (universe->getOscSpeed (2), 0);
    EXPECT_EQ (universe->getOscType (3), 0);
    // The clamped speed has to be a usable note length, or the oscillator would stand still.
    EXPECT_TRUE (universe->getOscPair (1).current->getFrequency() > 0.0f);
}

TEST_F (UniverseTest, PresetWithoutUniverseChangesNothing)
{
    makeUniverse();
    universe->setOscType (3, 2);
    auto preset = juce::parseXML ("<FenwoldPreset><Other/></FenwoldPreset>");
    // With no "DmxUniverse" element, readState must stop before it resets channels or swaps
    // oscillators. Type 2 survives and no crossfade begins.
    universe->readState (*preset);
    EXPECT_EQ (universe->getOscType (3), 2);
    EXPECT_FALSE (universe->getOscPair (3).crossfading);
}

TEST_F (UniverseTest, PresetFadeArmsEveryEnabledChannel)
{
    makeUniverse();
    universe->getChannelParam (4)->setValue (0.6f, ChangeCode::valueChanged);
    // In seconds. The channel and oscillator fades are kept in samples: 2.5 x 44100 = 110250.
    DmxUniverse::fadeTime = 2.5f;

    apply (R"(<DmxUniverse><c n="3" en="0"/></DmxUniverse>)");

    auto* param = universe->getChannelParam (4);
    EXPECT_TRUE (param->isFadePending());
    EXPECT_EQ (param->getFadeLength(), 2.5f * 44100.0f);
    EXPECT_EQ (param->getFadeTarget(), 0.6f) << "a channel the preset leaves alone stays where it is";
    EXPECT_EQ (universe->getOscPair (4).crossfadeLength, 2.5f * 44100.0f);
    EXPECT_TRUE (universe->getOscPair (4).crossfading);
    // The current oscillator moves from oscA to oscB, which leaves the one that was running free
    // to fade out.
    EXPECT_EQ (universe->getOscPair (4).current, &universe->getOscPair (4).oscB) << "the pair swapped";

    // The preset turns channel 3 off, so neither its value nor its oscillators start a fade.
    EXPECT_FALSE (universe->getChannelParam (3)->isFadePending());
    EXPECT_FALSE (universe->getOscPair (3).crossfading);
    EXPECT_EQ (SpaceFx::getInstance()->getCrossfadeTime(), 2.5f);
}

TEST_F (UniverseTest, PresetSceneIsHandedToTheVideoEngine)
{
    makeUniverse();
    apply (R"(<DmxUniverse><SpaceFx fxEnabled="1"><FxCircle name="Sun"/></SpaceFx></DmxUniverse>)");
    auto scene = SpaceFx::getInstance()->createSpaceFxXml();
    EXPECT_EQ (scene->getIntAttribute ("fxEnabled"), 1);
    EXPECT_EQ (scene->getChildByName ("FxCircle")->getStringAttribute ("name"), "Sun");

    // Captured again, the scene sits inside the "DmxUniverse" element, where reading expects to
    // find it.
    auto preset = capture();
    EXPECT_NE (preset->getChildByName ("DmxUniverse")->getChildByName ("SpaceFx")->getChildByName ("FxCircle"), nullptr);

    // A preset without a scene switches effects on and leaves the scene as it is.
    SpaceFx::getInstance()->disableEffects();
    apply ("<DmxUniverse/>");
    EXPECT_TRUE (SpaceFx::getInstance()->areEffectsEnabled());
    // The one child is the circle loaded earlier.
    EXPECT_EQ (SpaceFx::getInstance()->createSpaceFxXml()->getNumChildElements(), 1);
}

TEST_F (UniverseTest, ProjectedAreaIsTheUniverseFxWindow)
{
    makeUniverse();
    DmxUniverse::setFirstUniverse (universe.get());
    // The third value is the width: it appears as "w" below, and writing "w" changes that entry
    // alone.
    universe->getConfig().setFxWindow ({0.25f, 0.5f, 0.5f, 0.25f});
    juce::XmlElement empty ("SpaceFx");
    // Loaded after the window is set and the first universe is named, so the area layer takes its
    // size from that window.
    SpaceFx::getInstance()->loadXml (&empty);

    auto scene = SpaceFx::getInstance()->getDisplayedScene();
    // The projected area is the last layer of the displayed scene, even when the loaded scene is
    // empty.
    auto* area = scene->getLayer (scene->getNumLayers() - 1);
    ASSERT_EQ (area->tree.getType().toString(), "FxVideo");
    EXPECT_FLOAT_EQ ((float) area->tree.getProperty ("w"), 0.5f);

    // Building the layer from the window must not ask for a save. Only the edit below does.
    EXPECT_FALSE (universe->getConfig().isSavePending());
    // A change to the layer goes back the other way, into the configuration, and asks for it to be
    // saved.
    area->tree.setProperty ("w", 0.75f, nullptr);
    EXPECT_EQ (universe->getConfig().getFxWindow(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.25f}));
    EXPECT_TRUE (universe->getConfig().isSavePending());
    // The pointer is static, so it is cleared before the fixture lets the universe go.
    DmxUniverse::setFirstUniverse (nullptr);
}

//==============================================================================
TEST_F (UniverseTest, SpeedParameterFormatsAndParsesTempoTexts)
{
    makeUniverse();
    auto& param = *universe->getMasterSpeedParam();
    param.setReferenceTempo (128.0f);
    ASSERT_EQ (param.getReferenceTempo(), 128.0f);
    ASSERT_EQ (param.format (2.0f, false), juce::String ("256 bpm"));

    // The text is the value times 128, rounded: 0.95 x 128 = 121.6 reads 122. Values that snap to
    // 1 show the reference tempo in brackets, so 1.05 reads 128 and not 134.
    const std::vector<std::pair<float, const char*>> texts{
        {1.02f, "[128 bpm]"}, {2.0f, "256 bpm"}, {0.95f, "122 bpm"}, {1.05f, "[128 bpm]"}, {1.0f, "[128 bpm]"}};

    for (const auto& [value, text] : texts)
        EXPECT_EQ (param.valueToText (value), juce::String (text)) << value;

    param.setReferenceTempo (120.0f);
    // Parsing divides by the reference tempo: 150 / 120 = 1.25.
    EXPECT_FLOAT_EQ (param.textToValue ("150"), 1.25f);
    EXPECT_FLOAT_EQ (param.textToValue ("60"), 0.5f);

    // 20 / 120 is about 0.17, below the minimum of 0.25. setFromText holds the value in range.
    param.setFromText ("20");
    EXPECT_EQ (param.getValue(), 0.25f) << "the range holds it";

    param.setValue (2.0f, ChangeCode::valueChanged);
    param.setFromText ("fast");
    EXPECT_EQ (param.getValue(), 2.0f) << "a text without a number changes nothing";
}

//==============================================================================
TEST_F (UniverseTest, SwitchingTheOscillatorOnBuildsItFromTheStoredSettings)
{
    makeUniverse();
    universe->setOscAmount (5, 0.8f);
    universe->setOscShape (5, 0.3f);
    universe->setOscChase (5, 0.25f);
    EXPECT_EQ (universe->getOscPair (5).current->getAmplitude(), 0.0f) << "stored only while off";

    universe->setOscType (5, 2);
    // The same oscillator object is followed through types 2, 3 and 0. Changing the type alters it
    // in place and does not swap the pair.
    const auto& osc = *universe->getOscPair (5).current;
    EXPECT_EQ (osc.getWaveform(), 1);
    EXPECT_EQ (osc.getAmplitude(), 0.8f);
    EXPECT_EQ (osc.getDuty(), 0.3f);
    EXPECT_EQ (osc.getPhaseOffset(), 0.25f);
    // 88200 samples are 2 s at 44100, four beats at 120 bpm.
    EXPECT_FLOAT_EQ (osc.getSamplesPerCycle(), 88200.0f);

    universe->setOscType (5, 3);
    EXPECT_EQ (osc.getWaveform(), 2);
    EXPECT_EQ (osc.getAmplitude(), 0.8f);

    // The address identifies the table. Switching off must leave both table and frequency in
    // place.
    const auto* table = &osc.getTable();
    const float frequency = osc.getFrequency();
    universe->setOscType (5, 0);
    EXPECT_EQ (universe->getOscType (5), 0);
    EXPECT_EQ (&osc.getTable(), table);
    EXPECT_EQ (osc.getFrequency(), frequency);
}

TEST_F (UniverseTest, RunningOscillatorFollowsItsSetters)
{
    makeUniverse();
    universe->setOscType (2, 1);
    const auto& osc = *universe->getOscPair (2).current;

    // The setting is stored as given, while the oscillator's duty is held at 1.
    universe->setOscShape (2, 1.7f);
    EXPECT_EQ (universe->getOscShape (2), 1.7f);
    EXPECT_EQ (osc.getDuty(), 1.0f);

    universe->setOscAmount (2, 0.4f);
    EXPECT_EQ (osc.getAmplitude(), 0.4f);

    // Speed 7 gives a cycle of 88200 samples, that is 0.5 cycles per second.
    universe->setOscSpeed (2, 7);
    EXPECT_FLOAT_EQ (osc.getFrequency(), 44100.0f / 88200.0f);

    // A time of 0 has no frequency as its inverse, so it needs a case of its own. The next call
    // shows that the oscillator can start again.
    universe->setOscTime (2, 0.0f);
    EXPECT_EQ (osc.getFrequency(), 0.0f) << "a cycle time of 0 stops the oscillator";
    universe->setOscTime (2, 4.0f);
    EXPECT_FLOAT_EQ (osc.getSamplesPerCycle(), 4.0f * 44100.0f);
}

TEST_F (UniverseTest, OscillatorTablesAreShared)
{
    makeUniverse();

    for (int c = 0; c < 1000; ++c)
        universe->setOscType (c, 1);

    // Equal addresses prove that channels with the same settings use one table and not copies.
    EXPECT_EQ (&universe->getOscPair (0).current->getTable(), &universe->getOscPair (999).current->getTable());
    EXPECT_LE (universe->getNumOscTables(), 3);

    universe->resetChannels();
    EXPECT_LE (universe->getNumOscTables(), 3) << "unused tables are released";
}

TEST_F (UniverseTest, ChaseSpreadCoversTheSelectedRunningChannels)
{
    makeUniverse();

    struct Case
    {
        std::vector<int> channels;
        float spread;
        std::vector<float> chases;
    };

    // The spread is divided by the number of channels: 0.5 / 4 = 0.125 per step. A negative spread
    // runs the same steps from the last channel to the first. A single channel takes the spread
    // itself, not the 0 that a first step would give.
    const std::vector<Case> cases{
        {{10, 20, 30, 40}, 0.5f, {0.0f, 0.125f, 0.25f, 0.375f}},
        {{10, 20, 30, 40}, -0.5f, {0.375f, 0.25f, 0.125f, 0.0f}},
        {{10, 20}, 1.5f, {0.0f, 0.75f}},
        {{10}, 0.3f, {0.3f}},
    };

    for (const auto& testCase : cases)
    {
        universe->resetChannels();

        for (int c : testCase.channels)
        {
            universe->setOscType (c, 1);
            universe->getChannelParam (c)->setSelected (true);
        }

        // If channel 50 were counted, the first case would have steps of 0.5 / 5 = 0.1 and fail.
        universe->getChannelParam (50)->setSelected (true); // selected but not running
        universe->setOscChaseSpread (testCase.spread);

        for (size_t k = 0; k < testCase.channels.size(); ++k)
        {
            const int c = testCase.channels[k];
            EXPECT_FLOAT_EQ (universe->getOscChase (c), testCase.chases[k]) << "spread " << testCase.spread;
            EXPECT_FLOAT_EQ (universe->getOscPair (c).current->getPhaseOffset(), testCase.chases[k]);
            universe->getChannelParam (c)->setSelected (false);
        }

        EXPECT_EQ (universe->getOscChase (50), 0.0f);
        universe->getChannelParam (50)->setSelected (false);
    }
}

TEST_F (UniverseTest, TypeForSelectedChannelsReachesOnlyThem)
{
    makeUniverse();
    // Channel index 3 lies in the first block of 512 and 600 in the second, so both parts of the
    // parameter list are covered.
    universe->getChannelParam (3)->setSelected (true);
    universe->getChannelParam (600)->setSelected (true);
    universe->setOscTypeSelected (4);

    for (int c = 0; c < DmxUniverse::numChannels; ++c)
        ASSERT_EQ (universe->getOscType (c), (c == 3 || c == 600) ? 4 : 0) << c;
}

TEST_F (UniverseTest, EnablingNotifiesOnlyChanges)
{
    makeUniverse();
    RecordingObserver observer;
    auto* param = universe->getChannelParam (8);
    param->addObserver (&observer);

    // A new channel is already enabled, so this is no change and sends nothing.
    universe->setChannelEnabled (8, 1);
    EXPECT_TRUE (observer.received.empty());

    universe->setChannelEnabled (8, 0);
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::activeChanged}));
    EXPECT_FALSE (param->isActive());

    // -1 and 8192 lie just outside the range. The setter ignores them, and the getter answers 0
    // for such an index.
    universe->setChannelEnabled (-1, 0);
    universe->setChannelEnabled (DmxUniverse::numChannels, 0);
    EXPECT_EQ (universe->getChannelEnabled (DmxUniverse::numChannels), 0);
    param->removeObserver (&observer);
}

TEST_F (UniverseTest, ResetLeavesDisabledChannelsAlone)
{
    makeUniverse();
    universe->setOscType (1, 2);
    universe->setStLevel (1, 2.0f);
    universe->setOscType (2, 2);
    // Disabled after its type is set, so there is something for the reset to leave alone.
    universe->setChannelEnabled (2, 0);

    universe->resetChannels();

    EXPECT_EQ (universe->getOscType (1), 0);
    EXPECT_EQ (universe->getStLevel (1), 0.0f);
    // The reset must reach the follower too, not just the stored level.
    EXPECT_EQ (universe->getFollower (1).gain, 0.0f);
    EXPECT_EQ (universe->getOscType (2), 2);
}
} // namespace
