#include "engine/graph/AlgorithmText.h"

#include "engine/core/ChangeCodes.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/SidechainInput.h"
#include "engine/pins/Terminator.h"
#include "engine/presets/CmPreset.h"
#include "platform/Log.h"

#include "CoreTestModules.h"
#include "NestedXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using lumora::test::RecordingObserver;

//==============================================================================
// The tests register their own modules under mixer type ids. Those ids are in the table, but their
// real classes live outside the engine library, so nothing else registers them in this binary.
constexpr int probeId = 4;        // "Mixer 2x"
constexpr int textId = 14;        // "Mixer 3x"
constexpr int dmxUniverseId = 15; // "Mixer 4x"
constexpr int dmxChannelId = 16;  // "Mixer 6x"
constexpr int sidechainId = 17;   // "Mixer 8x"

// A type id in the table whose class is not registered in this binary.
constexpr int unregisteredId = 42; // its creator is replaced by one that builds nothing

/** Two mono inputs and outputs, one stereo input and output, and three parameters. */
class ProbeModule : public ADspModule
{
public:
    explicit ProbeModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        addInputPinM (new InputPinM (this, "In A", &ProbeModule::monoIn, false));
        addInputPinM (new InputPinM (this, "In B", &ProbeModule::monoIn, false));
        addOutputPinM (new OutputPinM (this, "Out A", false));
        addOutputPinM (new OutputPinM (this, "Out B", false));
        addInputPinS (new InputPinS (this, "St In", &ProbeModule::stereoIn, false));
        addOutputPinS (new OutputPinS (this, "St Out", false));
        addParam (new ADspParam (this, "Gain", 0.0f, 10.0f, 1.0f, false, false));
        addParam (new ADspParam (this, "Pan", -1.0f, 1.0f, 0.0f, false, false));
        addParam (new ADspParam (this, "Mode", 0.0f, 5.0f, 2.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    int monoIn (const float*, int, int, bool) noexcept { return -1; }
    int stereoIn (const float*, const float*, int, int, bool) noexcept { return -1; }

    InputPinM* in (size_t i) const { return getInputPinsM()[i]; }
    OutputPinM* out (size_t i) const { return getOutputPinsM()[i]; }
    ADspParam* param (size_t i) const { return getParams()[i]; }
};

/** A text parameter and a number. */
class TextModule : public ADspModule
{
public:
    explicit TextModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        addParam (text = new StringParam (this, "File", "a.wav", false));
        addParam (new ADspParam (this, "Level", 0.0f, 1.0f, 0.5f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    StringParam* text;
};

/** Stands in for the DMX universe: the reader publishes all of its parameters. */
class FakeDmxUniverse : public ADspModule
{
public:
    explicit FakeDmxUniverse (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        setClassName ("DmxUniverse");
        addParam (new ADspParam (this, "Dimmer", 0.0f, 1.0f, 0.0f, false, false));
        addParam (new ADspParam (this, "Strobe", 0.0f, 1.0f, 0.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
    bool publishesAllParams() const noexcept override { return true; }
    bool takesShowConfig() const noexcept override { return true; }
};

/** Stands in for a DMX channel parameter: the reader lists it in the text view after the others. */
class FakeDmxChannelParam : public ADspParam
{
public:
    FakeDmxChannelParam (ADspModule* owner, const juce::String& name)
        : ADspParam (owner, name, 0.0f, 1.0f, 0.0f, false, false)
    {
        setClassName ("DmxChannelParam");
    }

    bool isOutputChannel() const noexcept override { return true; }
};

/** Two DMX channel parameters around an ordinary one: "Red", "Level", "Green". */
class DmxChannelsModule : public ADspModule
{
public:
    explicit DmxChannelsModule (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
        addParam (new FakeDmxChannelParam (this, "Red"));
        addParam (new ADspParam (this, "Level", 0.0f, 1.0f, 0.0f, false, false));
        addParam (new FakeDmxChannelParam (this, "Green"));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}
};

/** A side-chain bus as the engine sees it. */
class FakeSidechain : public ADspModule, public SidechainInput
{
public:
    explicit FakeSidechain (const ModuleCreateArgs& args)
        : ADspModule (args.typeId(), args.displayName(), args.rate(), args.parent)
    {
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    void startHostBlock (int) override {}
    int processMono (const float*, int, int, bool) override { return -1; }
    int processStereo (const float*, const float*, int, int, bool) override { return -1; }
    bool isStereo() const override { return false; }
    bool isDirectSidechain() const override { return false; }
    void setHostFed() override {}
};

template <typename Module> std::unique_ptr<ADspModule> create (const ModuleCreateArgs& args)
{
    return std::make_unique<Module> (args);
}

bool registerTestModulesOnce()
{
    static const bool registered = []
    {
        auto& factory = DspModuleFactory::getInstance();
        return factory.replaceCreator (probeId, create<ProbeModule>) &&
               factory.replaceCreator (textId, create<TextModule>) &&
               factory.replaceCreator (dmxUniverseId, create<FakeDmxUniverse>) &&
               factory.replaceCreator (dmxChannelId, create<DmxChannelsModule>) &&
               factory.replaceCreator (sidechainId, create<FakeSidechain>) &&
               factory.replaceCreator (unregisteredId,
                                       [] (const ModuleCreateArgs&) { return std::unique_ptr<ADspModule>(); });
    }();

    return registered;
}

//==============================================================================
/** A version-13 text holding the given ALGO elements. */
juce::String textWith (const juce::String& algorithms)
{
    return "V|13\n<ZARN4>" + algorithms + "</ZARN4>\n";
}

/** A version-13 text whose algorithm "Main" has the given body. */
juce::String mainWith (const juce::String& body)
{
    return textWith ("<ALGO name=\"Main\" desc=\"Test algorithm\">" + body + "</ALGO>");
}

class AlgorithmTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (registerTestModulesOnce());
        root.addObserver (&observer);
    }

    bool load (const juce::String& text) { return loadAlgorithm (root, text, {}); }

    ProbeModule& probe (size_t index) const
    {
        auto* module = dynamic_cast<ProbeModule*> (root.getChildren().at (index));
        EXPECT_NE (module, nullptr) << "child " << index << " is not a probe";
        return *module;
    }

    bool isPublished (const ADspParam* param) const
    {
        auto* record = root.getParamTweaks (param);
        return record != nullptr && record->isPublished();
    }

    bool listsParam (const ADspParam* param) const
    {
        const auto& params = root.getParams();
        return std::find (params.begin(), params.end(), param) != params.end();
    }

    int count (int code) const
    {
        const auto codes = observer.codes();
        return static_cast<int> (std::count (codes.begin(), codes.end(), code));
    }

    platform::ScopedLogCapture log;
    RecordingObserver observer;
    CompoundModule root{CompoundModule::typeId, "Main", 48000, nullptr, false};
};

//==============================================================================
TEST_F (AlgorithmTextTest, FirstLineChoosesTheReader)
{
    struct Case
    {
        std::string firstLine;
        bool loads;
        int storedVersion; // unchangedVersion when the line is refused
        bool notifiesLoaded;
        bool saysNotSupported;
    };

    constexpr int unchangedVersion = -77;

    const std::vector<Case> cases{
        {"V|13", true, 13, true, false},
        {"V|13\r", true, 13, true, false},
        {"V|13abc", true, 13, true, false},
        {"v|13", false, unchangedVersion, false, false},
        {"V |13", false, unchangedVersion, false, false},
        {"V|", false, unchangedVersion, false, false},
        {"V|x13", false, unchangedVersion, false, false},
        {"13", false, unchangedVersion, false, false},
        {"V|0", false, 0, true, true},
        {"V|2", false, 2, true, true},
        {"V|9", false, 9, true, true},
        {"V|12", false, 12, true, true},
        {"V|14", false, 14, false, false},
        {"V|-1", false, -1, false, false},
    };

    const juce::String body = "<ZARN4><ALGO name=\"Main\"><MODULE id=\"4\"/><FACT-PRESET name=\"New\"/></ALGO></ZARN4>";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstLine);

        // Something to lose: two modules and a preset.
        ASSERT_TRUE (load (mainWith ("<MODULE id=\"4\"/><MODULE id=\"4\"/>")));
        root.addPreset (new CmPreset ("Old"));
        root.setAlgorithmVersion (unchangedVersion);
        observer.received.clear();
        const platform::ScopedLogCapture capture;

        EXPECT_EQ (load (juce::String (c.firstLine) + "\n" + body), c.loads);
        EXPECT_EQ (root.getAlgorithmVersion(), c.storedVersion);
        EXPECT_EQ (root.getChildren().size(), c.loads ? 1u : 0u);
        ASSERT_EQ (root.getPresets().size(), c.loads ? 1u : 0u);
        EXPECT_EQ (count (ChangeCode::algorithmLoaded), c.notifiesLoaded ? 1 : 0);
        EXPECT_EQ (capture.contains ("not supported"), c.saysNotSupported);

        if (c.loads)
        {
            EXPECT_EQ (root.getPresets()[0]->getName(), "New");
        }
    }
}

TEST_F (AlgorithmTextTest, DesignTextIsStoredEvenWhenTheTextIsRefused)
{
    EXPECT_TRUE (loadAlgorithm (root, mainWith ("<MODULE id=\"4\"/>"), "<ZARN4PREFS one=\"1\"/>"));
    EXPECT_EQ (getDesignText(), "<ZARN4PREFS one=\"1\"/>");

    EXPECT_FALSE (loadAlgorithm (root, "no version line", "<ZARN4PREFS two=\"2\"/>"));
    EXPECT_EQ (getDesignText(), "<ZARN4PREFS two=\"2\"/>");

    setDesignText ({});
}

TEST_F (AlgorithmTextTest, TextWithoutTheAlgorithmFailsAndLeavesTheCompoundEmpty)
{
    const std::vector<std::string> texts{
        "V|13\nno markup at all",
        "V|13\n<ZARN4><ALGO name=\"Main\"><MODULE id=\"4\"/>",
        "V|13\n<ZARN4><ALGO name=\"Other\"><MODULE id=\"4\"/></ALGO></ZARN4>",
        "V|13\n<ZARN4><ALGO name=\"main\"><MODULE id=\"4\"/></ALGO></ZARN4>",
        "V|13\n<ZARN4><GROUP><ALGO name=\"Main\"><MODULE id=\"4\"/></ALGO></GROUP></ZARN4>",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (load (mainWith ("<MODULE id=\"4\"/>")));
        observer.received.clear();

        EXPECT_FALSE (load (text));
        EXPECT_TRUE (root.getChildren().empty());
        EXPECT_TRUE (root.getParams().empty());
        EXPECT_EQ (count (ChangeCode::algorithmLoaded), 1);
    }
}

TEST_F (AlgorithmTextTest, TextNestedTooDeepIsRefused)
{
    ASSERT_TRUE (load (mainWith ("<MODULE id=\"4\"/>")));

    EXPECT_FALSE (load (mainWith (lumora::test::nestedElements (lumora::test::hostileDepth, "MODULE"))));
    EXPECT_TRUE (log.contains ("XML nested deeper than 256 levels refused"));
    EXPECT_TRUE (log.contains ("no XML document"));
    EXPECT_TRUE (root.getChildren().empty());
}

TEST_F (AlgorithmTextTest, TextBeforeTheMarkupIsSkippedAndLoadedIsTheLastNotification)
{
    observer.received.clear();

    ASSERT_TRUE (load ("V|13\r\nWritten by hand; not XML yet.\n" +
                       mainWith ("<MODULE id=\"4\"/>").fromFirstOccurrenceOf ("<", true, false)));

    EXPECT_EQ (root.getChildren().size(), 1u);
    EXPECT_EQ (root.getDescription(), "Test algorithm");
    ASSERT_FALSE (observer.received.empty());
    EXPECT_EQ (observer.received.back().second, ChangeCode::algorithmLoaded);
    EXPECT_EQ (count (ChangeCode::algorithmLoaded), 1);
}

//==============================================================================
TEST_F (AlgorithmTextTest, ModuleTakesPositionAndNameAndParamsByPosition)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4" name="First" x="12px" y=" -3">
            <PARAM name="Drive" val="7.5" min="1" max="8" smooth="1" sfactor="0.25" curve="2" chaos="0"
                   visible="1" cc="-1" ch="-51" nrpn="70000"/>
            <PARAM name="Width" val="-0.5" min="-1" max="1" sfactor="0" chaos="1" ch="3" cc="12" nrpn="-1"/>
            <PARAM name="Only" val="3" min="0" max="5" sfactor="5" visible="2"/>
            <PARAM name="Extra 1" val="1"/>
            <PARAM name="Extra 2" val="1"/>
        </MODULE>
        <MODULE id="4" name="Second" y="abc">
            <PARAM name="G2" val="4" min="0" max="10"/>
            <PARAM name="P2" val="0.5" min="-1" max="1"/>
        </MODULE>
        <MODULE id="4">
            <PARAM name="Bare"/>
        </MODULE>)")));

    auto& first = probe (0);
    EXPECT_EQ (first.getModuleName(), "First");
    EXPECT_EQ (first.getPosX(), 12);
    EXPECT_EQ (first.getPosY(), -3);

    auto* drive = first.param (0);
    EXPECT_EQ (drive->getName(), "Drive");
    EXPECT_FLOAT_EQ (drive->getMin(), 1.0f);
    EXPECT_FLOAT_EQ (drive->getMax(), 8.0f);
    EXPECT_FLOAT_EQ (drive->getValue(), 7.5f);
    EXPECT_TRUE (drive->isSmoothing());
    EXPECT_FLOAT_EQ (drive->getSmoothFactor(), 0.25f);
    EXPECT_EQ (drive->getCurve(), 2);
    EXPECT_FALSE (drive->isChaosEnabled());
    EXPECT_TRUE (isPublished (drive));
    EXPECT_EQ (drive->getMidiChannel(), 205);
    EXPECT_EQ (drive->getMidiCc(), 255);
    EXPECT_EQ (drive->getNrpn(), 70000 & 0xffff);

    auto* width = first.param (1);
    EXPECT_EQ (width->getName(), "Width");
    EXPECT_FLOAT_EQ (width->getValue(), -0.5f);
    EXPECT_FALSE (width->isSmoothing());
    EXPECT_FLOAT_EQ (width->getSmoothFactor(), 0.001f);
    EXPECT_TRUE (width->isChaosEnabled());
    EXPECT_FALSE (isPublished (width));
    EXPECT_EQ (width->getMidiChannel(), 3);
    EXPECT_EQ (width->getMidiCc(), 12);
    EXPECT_EQ (width->getNrpn(), -1);

    auto* only = first.param (2);
    EXPECT_EQ (only->getName(), "Only");
    EXPECT_FLOAT_EQ (only->getSmoothFactor(), 1.0f);
    EXPECT_TRUE (isPublished (only));
    EXPECT_EQ (first.getParams().size(), 3u);
    EXPECT_EQ (root.findParamByName ("Extra 1"), nullptr);

    // Published parameters become the compound's own, in child order.
    EXPECT_EQ (root.getParams(), (std::vector<ADspParam*>{drive, only}));

    // Fewer PARAM elements than parameters: the rest keep their name, value and range.
    auto& second = probe (1);
    EXPECT_EQ (second.getPosY(), 0);
    EXPECT_EQ (second.param (0)->getName(), "G2");
    EXPECT_FLOAT_EQ (second.param (1)->getValue(), 0.5f);
    auto* mode = second.param (2);
    EXPECT_EQ (mode->getName(), "Mode");
    EXPECT_FLOAT_EQ (mode->getValue(), 2.0f);
    EXPECT_FLOAT_EQ (mode->getMin(), 0.0f);
    EXPECT_FLOAT_EQ (mode->getMax(), 5.0f);

    // Absent attributes are applied as 0 or empty: a maximum equal to the minimum becomes minimum + 1.
    auto* bare = probe (2).param (0);
    EXPECT_EQ (bare->getName(), "Bare");
    EXPECT_FLOAT_EQ (bare->getMin(), 0.0f);
    EXPECT_FLOAT_EQ (bare->getMax(), 1.0f);
    EXPECT_FLOAT_EQ (bare->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (bare->getSmoothFactor(), 0.001f);
    EXPECT_FALSE (bare->isChaosEnabled());
    EXPECT_EQ (bare->getMidiChannel(), 0);
    EXPECT_EQ (bare->getMidiCc(), 0);
    EXPECT_EQ (bare->getNrpn(), 0);
    EXPECT_FALSE (isPublished (bare));
}

TEST_F (AlgorithmTextTest, TextParameterTakesItsTextOnlyWhenGiven)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="14"><PARAM name="Sample" strval="C:/Samples/Kick.wav"/></MODULE>
        <MODULE id="14"><PARAM name="Sample"/></MODULE>)")));

    auto* withText = dynamic_cast<TextModule*> (root.getChildren()[0]);
    auto* withoutText = dynamic_cast<TextModule*> (root.getChildren()[1]);
    ASSERT_NE (withText, nullptr);
    ASSERT_NE (withoutText, nullptr);

    EXPECT_EQ (withText->text->getRawText(), "C:/Samples/Kick.wav");
    EXPECT_EQ (withText->text->getName(), "Sample");
    EXPECT_EQ (withoutText->text->getRawText(), "a.wav");
}

TEST_F (AlgorithmTextTest, PinElementsNameAndShowPinsByPosition)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="25"/>
        <MODULE id="26"/>
        <MODULE id="4">
            <IM name="Side In" visible="1"/>
            <IM name="Hidden" visible="2"/>
            <IM name="Surplus" visible="1"/>
            <OS name="Wide Out" visible="1"/>
            <OS name="Surplus" visible="1"/>
        </MODULE>
        <MONOX src="0" srcname="Mono Out" dest="2" destname="Side In"/>)")));

    auto* input = dynamic_cast<Terminator*> (root.getChildren()[0]);
    ASSERT_NE (input, nullptr);
    auto& p = probe (2);

    EXPECT_EQ (p.in (0)->getName(), "Side In");
    EXPECT_EQ (p.in (1)->getName(), "Hidden");
    EXPECT_EQ (p.getOutputPinsS()[0]->getName(), "Wide Out");
    EXPECT_TRUE (root.isPinVisible (p.in (0)));
    EXPECT_FALSE (root.isPinVisible (p.in (1)));
    EXPECT_TRUE (root.isPinVisible (p.getOutputPinsS()[0]));

    // The input terminator's input and the visible pins become the compound's own pins.
    EXPECT_EQ (root.getInputPinsM(), (std::vector<InputPinM*>{input->getInput(), p.in (0)}));
    EXPECT_EQ (root.getOutputPinsS(), (std::vector<OutputPinS*>{p.getOutputPinsS()[0]}));
    EXPECT_EQ (p.in (0)->getConnectedOutput(), input->getOutput());
}

//==============================================================================
TEST_F (AlgorithmTextTest, SkippedTypeIdsTakeNoModuleNumber)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4" name="zero"/>
        <MODULE id="160" name="scope"/>
        <MODULE id="4" name="one"/>
        <MODULE id="161" name="collector"/>
        <MODULE id="4" name="two"/>
        <MONOX src="0" srcname="Out A" dest="2" destname="In A"/>
        <MONOX src="2" srcname="Out A" dest="1" destname="In B"/>
        <MONOX src="0" srcname="Out B" dest="3" destname="In A"/>)")));

    ASSERT_EQ (root.getChildren().size(), 3u);
    EXPECT_EQ (probe (2).getModuleName(), "two");
    EXPECT_EQ (probe (2).in (0)->getConnectedOutput(), probe (0).out (0));
    EXPECT_EQ (probe (1).in (1)->getConnectedOutput(), probe (2).out (0));
    EXPECT_TRUE (probe (0).out (1)->getConnectedPins().empty());
}

TEST_F (AlgorithmTextTest, ModuleThatCannotBeBuiltKeepsItsNumber)
{
    ASSERT_NE (DspModuleFactory::findType (unregisteredId), nullptr);
    ASSERT_EQ (DspModuleFactory::findType (9999), nullptr);

    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4" name="zero"/>
        <MODULE id="9999" name="unknown"><PARAM name="Ignored" val="1"/><IM name="Ignored"/></MODULE>
        <MODULE id="42" name="not here yet"/>
        <MODULE id="4" name="three"/>
        <MONOX src="0" srcname="Out A" dest="3" destname="In A"/>
        <MONOX src="0" srcname="Out B" dest="1" destname="In A"/>
        <MONOX src="3" srcname="Out A" dest="0" destname="Gain"/>)")));

    ASSERT_EQ (root.getChildren().size(), 4u);
    EXPECT_EQ (root.getChildren()[1]->getTypeId(), 9999);
    EXPECT_EQ (root.getChildren()[2]->getTypeId(), unregisteredId);
    EXPECT_TRUE (root.getChildren()[1]->getParams().empty());
    EXPECT_EQ (probe (3).getModuleName(), "three");
    EXPECT_EQ (probe (3).in (0)->getConnectedOutput(), probe (0).out (0));
    EXPECT_TRUE (probe (0).out (1)->getConnectedPins().empty());
    EXPECT_TRUE (probe (0).param (0)->isModulated());
    EXPECT_TRUE (log.contains ("9999"));
    EXPECT_TRUE (log.contains ("42"));
}

TEST_F (AlgorithmTextTest, ConnectionsFindTheirPinsByName)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4">
            <OM name="Send"/>
            <OM name="Send"/>
        </MODULE>
        <MODULE id="4">
            <IM name="Gain"/>
        </MODULE>
        <MONOX src="0" srcname="Send" dest="1" destname="In B"/>
        <MONOX src="0" srcname="Send" dest="1" destname="Pan"/>
        <MONOX src="0" srcname="Send" dest="1" destname="Gain"/>
        <STEREOX src="0" srcname="St Out" dest="1" destname="St In"/>
        <STEREOX src="1" srcname="St Out" dest="0" destname="In A"/>
        <MONOX src="0" srcname="Nothing" dest="1" destname="Mode"/>)")));

    auto& from = probe (0);
    auto& to = probe (1);

    // Two outputs with one name: the later one is used; the first stays unconnected.
    EXPECT_TRUE (from.out (0)->getConnectedPins().empty());
    EXPECT_TRUE (from.out (0)->getConnectedParams().empty());
    EXPECT_EQ (from.out (1)->getConnectedPins(), (std::vector<InputPinM*>{to.in (1)}));

    // A parameter is a modulation target; with a pin of the same name, the later entry (the parameter) wins.
    EXPECT_EQ (from.out (1)->getConnectedParams(), (std::vector<ADspParam*>{to.param (1), to.param (0)}));
    EXPECT_TRUE (to.param (0)->isModulated());
    EXPECT_FALSE (to.in (0)->isConnected());

    EXPECT_EQ (to.getInputPinsS()[0]->getConnectedOutput(), from.getOutputPinsS()[0]);
    EXPECT_FALSE (from.getInputPinsS()[0]->isConnected());
    EXPECT_FALSE (to.param (2)->isModulated());
}

TEST_F (AlgorithmTextTest, ConnectionNamingAMissingModuleIsSkipped)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4"/>
        <MODULE id="4"/>
        <MONOX src="-1" srcname="Out A" dest="1" destname="In A"/>
        <MONOX src="2" srcname="Out A" dest="1" destname="In A"/>
        <MONOX src="0" srcname="Out A" dest="2" destname="In A"/>
        <MONOX src="0" srcname="Out A" dest="-1" destname="In A"/>
        <STEREOX src="0" srcname="St Out" dest="2" destname="St In"/>
        <MONOX src="0" srcname="Out B" dest="1" destname="In B"/>)")));

    EXPECT_TRUE (probe (0).out (0)->getConnectedPins().empty());
    EXPECT_TRUE (probe (0).getOutputPinsS()[0]->getConnectedPins().empty());
    EXPECT_FALSE (probe (1).in (0)->isConnected());
    EXPECT_EQ (probe (1).in (1)->getConnectedOutput(), probe (0).out (1));
}

//==============================================================================
TEST_F (AlgorithmTextTest, PublishedLookAppliesToEveryParamOfThatName)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4"><PARAM name="Level" visible="1"/><PARAM name="Pan" visible="0"/></MODULE>
        <MODULE id="4"><PARAM name="Level" visible="1"/></MODULE>
        <PUB-PARAM name="Level" x="10" y="20" gfile="knob.png" showname="0" showval="1" ctltype="3"/>
        <PUB-PARAM name="Pan" x="99" y="99" ctltype="7"/>
        <PUB-PARAM name="Nobody" x="1" y="1"/>
        <PARAMVIS name="Level" onp1="0" onp2="1"/>
        <PARAMVIS name="Pan" onp1="0" onp2="1"/>
        <PARAMVIS name="Nobody" onp1="1" onp2="1"/>)")));

    for (auto* level : {probe (0).param (0), probe (1).param (0)})
    {
        auto* record = root.getParamTweaks (level);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->getX(), 10);
        EXPECT_EQ (record->getY(), 20);
        EXPECT_EQ (record->getGraphicsFile(), "knob.png");
        EXPECT_FALSE (record->showName);
        EXPECT_TRUE (record->showValue);
        EXPECT_EQ (record->controlType, 3);
        EXPECT_FALSE (record->isPageVisible (0));
        EXPECT_TRUE (record->isPageVisible (1));
    }

    // An unpublished parameter is not among the compound's: its record keeps the defaults.
    auto* pan = root.getParamTweaks (probe (0).param (1));
    ASSERT_NE (pan, nullptr);
    EXPECT_EQ (pan->getX(), -1);
    EXPECT_EQ (pan->controlType, 0);
    EXPECT_TRUE (pan->isPageVisible (0));
    EXPECT_FALSE (pan->isPageVisible (1));
}

TEST_F (AlgorithmTextTest, FactoryPresetsHoldThePublishedValues)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4">
            <PARAM name="Gain" val="3" min="0" max="10" visible="1"/>
            <PARAM name="Pan" val="0.25" min="-1" max="1" visible="1"/>
            <PARAM name="Mode" val="2" min="0" max="5" visible="0"/>
        </MODULE>
        <FACT-PRESET name="Soft">
            <FP-PARAM name="Gain" val="7" ch="2" cc="10" nrpn="300"/>
            <FP-PARAM name="Mode" val="4"/>
        </FACT-PRESET>
        <FACT-PRESET name="Plain"/>)")));

    const auto& presets = root.getPresets();
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0]->getName(), "Soft");
    EXPECT_EQ (presets[1]->getName(), "Plain");

    auto* gain = presets[0]->findParam ("Gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_FLOAT_EQ (gain->value, 7.0f);
    EXPECT_EQ (gain->channel, 2);
    EXPECT_EQ (gain->cc, 10);
    EXPECT_EQ (gain->nrpn, 300);
    ASSERT_NE (presets[0]->findParam ("Pan"), nullptr);
    EXPECT_FLOAT_EQ (presets[0]->findParam ("Pan")->value, 0.25f);

    // "Mode" is not published, so the preset holds no such parameter and gains none.
    EXPECT_EQ (presets[0]->findParam ("Mode"), nullptr);
    EXPECT_EQ (presets[0]->getParams().size(), 2u);

    EXPECT_FLOAT_EQ (presets[1]->findParam ("Gain")->value, 3.0f);
    EXPECT_FLOAT_EQ (probe (0).param (0)->getValue(), 3.0f);
}

TEST_F (AlgorithmTextTest, LastBackgroundWinsAndAnnouncesThePresetPage)
{
    observer.received.clear();

    ASSERT_TRUE (load (mainWith (R"(
        <BG w="300" h="100" mainpage="old.png" presetpage="oldp.png"/>
        <BG w="800" h="450" mainpage="main.png" presetpage="presets.png"/>)")));

    EXPECT_EQ (root.getBackgroundWidth(), 800);
    EXPECT_EQ (root.getBackgroundHeight(), 450);
    EXPECT_EQ (root.getMainPage(), "main.png");
    EXPECT_EQ (root.getPresetPage(), "presets.png");
    EXPECT_GE (count (ChangeCode::presetPageChanged), 1);
}

TEST_F (AlgorithmTextTest, TextViewListsNamedParamsThenEveryDmxChannel)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="16">
            <PARAM name="Red" visible="1"/><PARAM name="Level" visible="1"/><PARAM name="Green" visible="1"/>
        </MODULE>
        <MODULE id="4"><PARAM name="Gain" visible="1"/><PARAM name="Pan" visible="1"/></MODULE>
        <TEXTVIEW visible="1" x="5" y="6" onp1="0" onp2="1" gfile="panel.png">
            <TVPARAM name="Gain" intextview="1"/>
            <TVPARAM name="Pan" intextview="0"/>
            <TVPARAM name="Red" intextview="1"/>
            <TVPARAM name="Nobody" intextview="1"/>
        </TEXTVIEW>)")));

    const auto& channels = root.getChildren()[0]->getParams();
    auto* textView = root.getTextViewTweak();
    ASSERT_NE (textView, nullptr);

    EXPECT_EQ (textView->getParams(), (std::vector<ADspParam*>{probe (1).param (0), channels[0], channels[2]}));
    EXPECT_TRUE (textView->isPublished());
    EXPECT_EQ (textView->getX(), 5);
    EXPECT_EQ (textView->getY(), 6);
    EXPECT_FALSE (textView->isPageVisible (0));
    EXPECT_TRUE (textView->isPageVisible (1));
    EXPECT_EQ (textView->getGraphicsFile(), "panel.png");
}

TEST_F (AlgorithmTextTest, LoadingAgainReplacesTheGraphAndForgetsTheOldParameters)
{
    const auto text = mainWith (R"(
        <MODULE id="4"><PARAM name="Gain" visible="1"/></MODULE>
        <FACT-PRESET name="Loud"/>
        <TEXTVIEW visible="1"><TVPARAM name="Gain" intextview="1"/></TEXTVIEW>)");

    ASSERT_TRUE (load (text));
    ASSERT_TRUE (load (text));

    // Only the second load's module and parameter are listed anywhere (the sanitizers would see a
    // pointer kept from the first).
    ASSERT_EQ (root.getChildren().size(), 1u);
    EXPECT_EQ (root.getTextViewTweak()->getParams(), (std::vector<ADspParam*>{probe (0).param (0)}));
    EXPECT_EQ (root.getParams(), (std::vector<ADspParam*>{probe (0).param (0)}));
    EXPECT_EQ (root.getPresets().size(), 1u);
}

TEST_F (AlgorithmTextTest, DmxUniversePublishesAllItsParams)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="15"><PARAM name="Dimmer" visible="0"/><PARAM name="Strobe" visible="0"/></MODULE>
        <MODULE id="4"><PARAM name="Gain" visible="0"/></MODULE>)")));

    const auto& universe = root.getChildren()[0]->getParams();
    ASSERT_EQ (universe.size(), 2u);
    EXPECT_TRUE (isPublished (universe[0]));
    EXPECT_TRUE (isPublished (universe[1]));
    EXPECT_EQ (root.getParams(), universe);
    EXPECT_FALSE (isPublished (probe (1).param (0)));
}

TEST_F (AlgorithmTextTest, FirstSidechainModuleIsTheCompoundsSidechain)
{
    ASSERT_TRUE (load (mainWith (R"(<MODULE id="4"/><MODULE id="17"/><MODULE id="17"/>)")));
    EXPECT_EQ (root.getSidechainModule(), dynamic_cast<SidechainInput*> (root.getChildren()[1]));

    ASSERT_TRUE (load (mainWith (R"(<MODULE id="4"/>)")));
    EXPECT_EQ (root.getSidechainModule(), nullptr);
}

//==============================================================================
TEST_F (AlgorithmTextTest, NestedCompoundTakesParamsInTheOrderItPublishes)
{
    ASSERT_TRUE (load (textWith (R"(
        <ALGO name="Main">
            <MODULE id="20002" name="Inner FX" cmname="Inner" x="7" y="8">
                <PARAM name="Depth" val="4" min="0" max="5" visible="1"/>
                <PARAM name="Amount" val="9" min="0" max="10" visible="1"/>
                <PARAM name="Surplus" val="1"/>
            </MODULE>
        </ALGO>
        <ALGO name="Inner" desc="Inside">
            <MODULE id="4" name="A">
                <PARAM name="Gain" val="1" min="0" max="10"/>
                <PARAM name="Pan" val="0" min="-1" max="1"/>
                <PARAM name="Mode" val="1" min="0" max="5" visible="1"/>
            </MODULE>
            <MODULE id="4" name="B"><PARAM name="Gain" val="1" min="0" max="10" visible="1"/></MODULE>
        </ALGO>)")));

    ASSERT_EQ (root.getChildren().size(), 1u);
    auto* nested = dynamic_cast<CompoundModule*> (root.getChildren()[0]);
    ASSERT_NE (nested, nullptr);
    EXPECT_EQ (nested->getModuleName(), "Inner FX");
    EXPECT_EQ (nested->getPosX(), 7);
    EXPECT_EQ (nested->getDescription(), "Inside");
    ASSERT_EQ (nested->getChildren().size(), 2u);

    auto* modeOfA = nested->getChildren()[0]->getParams()[2];
    auto* gainOfB = nested->getChildren()[1]->getParams()[0];
    EXPECT_EQ (nested->getParams(), (std::vector<ADspParam*>{modeOfA, gainOfB}));

    EXPECT_EQ (modeOfA->getName(), "Depth");
    EXPECT_FLOAT_EQ (modeOfA->getValue(), 4.0f);
    EXPECT_EQ (gainOfB->getName(), "Amount");
    EXPECT_FLOAT_EQ (gainOfB->getValue(), 9.0f);
    EXPECT_TRUE (isPublished (modeOfA));
    EXPECT_EQ (root.getParams(), (std::vector<ADspParam*>{modeOfA, gainOfB}));
}

TEST_F (AlgorithmTextTest, NestedAlgorithmThatCannotLoadFailsTheLoad)
{
    struct Case
    {
        const char* what;
        const char* algorithms;
    };

    const std::vector<Case> cases{
        {"names itself",
         R"(<ALGO name="Main"><MODULE id="4"/><MODULE id="20002" cmname="Main"/><MODULE id="4"/></ALGO>)"},
        {"cycle",
         R"(<ALGO name="Main"><MODULE id="4"/><MODULE id="20002" cmname="A"/><MODULE id="4"/></ALGO>
            <ALGO name="A"><MODULE id="20002" cmname="B"/></ALGO>
            <ALGO name="B"><MODULE id="4"/><MODULE id="20002" cmname="A"/></ALGO>)"},
        {"missing",
         R"(<ALGO name="Main"><MODULE id="4"/><MODULE id="20002" cmname="Nowhere"/><MODULE id="4"/></ALGO>)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        observer.received.clear();

        EXPECT_FALSE (load (textWith (c.algorithms)));

        // The read stops at the nested compound: what came before stays, nothing after it is read.
        ASSERT_EQ (root.getChildren().size(), 1u);
        EXPECT_NE (dynamic_cast<ProbeModule*> (root.getChildren()[0]), nullptr);
        EXPECT_EQ (count (ChangeCode::algorithmLoaded), 1);
    }
}

TEST_F (AlgorithmTextTest, ReaderWithoutTheLoaderFillsFromTheNamedAlgorithm)
{
    const auto text = textWith (R"(
        <ALGO name="Main"><MODULE id="4"/></ALGO>
        <ALGO name="Other" desc="second"><MODULE id="4"/><MODULE id="4"/></ALGO>)");

    EXPECT_TRUE (readAlgorithmXml (root, text, "Other"));
    EXPECT_EQ (root.getChildren().size(), 2u);
    EXPECT_EQ (root.getDescription(), "second");

    // A name nobody has changes nothing.
    EXPECT_FALSE (readAlgorithmXml (root, text, "Third"));
    EXPECT_EQ (root.getChildren().size(), 2u);
    EXPECT_EQ (root.getDescription(), "second");
}
} // namespace
