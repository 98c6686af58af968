/*
 * Checks how algorithm text turns into a graph below a compound. The version line picks a reader,
 * the XML is searched for the algorithm "Main", each usable MODULE becomes a child, PARAM and pin
 * elements are applied by position, and connections are then made by module number and pin name.
 * The tests load short texts into the fixture's root and inspect the children, pins and recorded
 * notifications. A text that is refused leaves the compound empty, while a single connection or
 * surplus element that cannot be used is passed over and the rest still loads.
 */
#include "AlgorithmTextFixture.h"

#include "NestedXml.h"

#include "engine/core/ChangeCodes.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/StringParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/pins/Terminator.h"
#include "engine/presets/CmPreset.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using lumora::test::AlgorithmTextTest;
using lumora::test::mainWith;
using lumora::test::TextModule;
using lumora::test::unregisteredId;

//==============================================================================
TEST_F (AlgorithmTextTest, FirstLineChoosesTheReader)
{
    // The fields tell the failures apart. A malformed line leaves the version alone and sends
    // nothing; a version with no reader is stored but sends nothing; a line-oriented text without
    // its block stores the version and still sends the notification, although the load returns
    // false.
    struct Case
    {
        std::string firstLine;
        bool loads;
        int storedVersion; // unchangedVersion when the line is refused
        bool notifiesLoaded;
        bool saysNoBlock;
    };

    // No case carries this number, so finding it afterwards means that nothing was stored.
    constexpr int unchangedVersion = -77;

    // The line must begin with exactly "V|" followed by a number, and text after the number is
    // ignored, so "V|13abc" counts as 13. Of the versions listed, 13 goes to the XML reader and 0
    // to 12 to the line-oriented one; 14 and -1 are stored and then refused.
    const std::vector<Case> cases{
        {"V|13", true, 13, true, false},
        {"V|13\r", true, 13, true, false},
        {"V|13abc", true, 13, true, false},
        {"v|13", false, unchangedVersion, false, false},
        {"V |13", false, unchangedVersion, false, false},
        {"V|", false, unchangedVersion, false, false},
        {"V|x13", false, unchangedVersion, false, false},
        {"13", false, unchangedVersion, false, false},
        {"V|0", false, 0, true, true}, // a line-oriented text without the block "N|Main"
        {"V|2", false, 2, true, true},
        {"V|3", false, 3, true, true},
        {"V|5", false, 5, true, true},
        {"V|8", false, 8, true, true},
        {"V|9", false, 9, true, true},
        {"V|12", false, 12, true, true},
        {"V|14", false, 14, false, false},
        {"V|-1", false, -1, false, false},
    };

    // The same body follows every first line, so differences between the cases come from that line
    // alone.
    const juce::String body = "<ZARN4><ALGO name=\"Main\"><MODULE id=\"4\"/><FACT-PRESET name=\"New\"/></ALGO></ZARN4>";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstLine);

        // Something to lose: two modules and a preset.
        ASSERT_TRUE (load (mainWith ("<MODULE id=\"4\"/><MODULE id=\"4\"/>")));
        // Preset and version are set after the load, because a load replaces both.
        root.addPreset (new CmPreset ("Old"));
        root.setAlgorithmVersion (unchangedVersion);
        observer.received.clear();
        // One capture for each case, so a message from an earlier round cannot satisfy the check
        // below.
        const platform::ScopedLogCapture capture;

        EXPECT_EQ (load (juce::String (c.firstLine) + "\n" + body), c.loads);
        EXPECT_EQ (root.getAlgorithmVersion(), c.storedVersion);
        // The old graph is gone either way: 0 children after a refusal, not the former 2, and 1
        // after a success, not 3.
        EXPECT_EQ (root.getChildren().size(), c.loads ? 1u : 0u);
        // An assertion that stops the test, since the first preset is accessed further down.
        ASSERT_EQ (root.getPresets().size(), c.loads ? 1u : 0u);
        EXPECT_EQ (count (ChangeCode::algorithmLoaded), c.notifiesLoaded ? 1 : 0);
        EXPECT_EQ (capture.contains ("no block \"N|Main\""), c.saysNoBlock);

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

    // The design text is stored before the version line is judged, so it changes even though the
    // load returns false.
    EXPECT_FALSE (loadAlgorithm (root, "no version line", "<ZARN4PREFS two=\"2\"/>"));
    EXPECT_EQ (getDesignText(), "<ZARN4PREFS two=\"2\"/>");

    // The design text is not part of the root, so it would outlast this test unless it is emptied.
    setDesignText ({});
}

TEST_F (AlgorithmTextTest, TextWithoutTheAlgorithmFailsAndLeavesTheCompoundEmpty)
{
    // In order: no markup, an element left open, only another name, the name in the wrong case,
    // and the right algorithm one level too deep. The last shows that only direct children of the
    // document element are searched.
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
        // Loaded anew in each round; otherwise the empty lists below could be left over from the
        // case before.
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
    // Two messages for one cause: the parser refuses the depth, and the loader then finds itself
    // without a document.
    EXPECT_TRUE (log.contains ("XML nested deeper than 256 levels refused"));
    EXPECT_TRUE (log.contains ("no XML document"));
    EXPECT_TRUE (root.getChildren().empty());
}

TEST_F (AlgorithmTextTest, TextBeforeTheMarkupIsSkippedAndLoadedIsTheLastNotification)
{
    observer.received.clear();

    // mainWith supplies a version line of its own. Cutting everything before the first "<" leaves
    // just the markup, so the hand-written line is the only one; the prose between them must not
    // hold a "<".
    ASSERT_TRUE (load ("V|13\r\nWritten by hand; not XML yet.\n" +
                       mainWith ("<MODULE id=\"4\"/>").fromFirstOccurrenceOf ("<", true, false)));

    EXPECT_EQ (root.getChildren().size(), 1u);
    EXPECT_EQ (root.getDescription(), "Test algorithm");
    ASSERT_FALSE (observer.received.empty());
    // Listeners that read the graph on this notification find it complete, because nothing else is
    // announced after it.
    EXPECT_EQ (observer.received.back().second, ChangeCode::algorithmLoaded);
    EXPECT_EQ (count (ChangeCode::algorithmLoaded), 1);
}

//==============================================================================
TEST_F (AlgorithmTextTest, ModuleTakesPositionAndNameAndParamsByPosition)
{
    // The first module has more PARAM elements than its 3 parameters, the second has fewer, and
    // the third has one without any settings. The odd numbers in the attributes test how text is
    // converted and limited.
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
    // Numbers are read from the start of the text: leading spaces are skipped and the rest is
    // ignored, so "12px" gives 12 and " -3" gives -3. Text with no number, like the "abc" further
    // down, gives 0.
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
    // Channel and controller are kept as one unsigned byte: -51 becomes 256 - 51 = 205, and -1
    // becomes 255.
    EXPECT_EQ (drive->getMidiChannel(), 205);
    EXPECT_EQ (drive->getMidiCc(), 255);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ (drive->getNrpn(), 70000 & 0xffff);

    auto* width = first.param (1);
    EXPECT_EQ (width->getName(), "Width");
    EXPECT_FLOAT_EQ (width->getValue(), -0.5f);
    EXPECT_FALSE (width->isSmoothing());
    // The smoothing factor is held between 0.001 and 1, so the 0 given here is raised, and the 5
    // given for "Only" is lowered to 1.
    EXPECT_FLOAT_EQ (width->getSmoothFactor(), 0.001f);
    EXPECT_TRUE (width->isChaosEnabled());
    EXPECT_FALSE (isPublished (width));
    EXPECT_EQ (width->getMidiChannel(), 3);
    EXPECT_EQ (width->getMidiCc(), 12);
    // Unlike the controller above, -1 survives here and does not turn into 65535.
    EXPECT_EQ (width->getNrpn(), -1);

    auto* only = first.param (2);
    EXPECT_EQ (only->getName(), "Only");
    EXPECT_FLOAT_EQ (only->getSmoothFactor(), 1.0f);
    // For a parameter a visible value of 2 publishes as well as 1 does. Pins are stricter and need
    // exactly 1.
    EXPECT_TRUE (isPublished (only));
    // The two extra elements create no parameters; a module's own set is fixed by its type.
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
    // A missing strval keeps the module's own text. Numeric attributes behave differently, as an
    // absent one is applied as 0.
    EXPECT_EQ (withoutText->text->getRawText(), "a.wav");
}

TEST_F (AlgorithmTextTest, PinElementsNameAndShowPinsByPosition)
{
    // Names are given by position within each pin kind, so IM elements count separately from OS
    // elements. Those beyond the module's own pins, here both called "Surplus", are ignored.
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
    // This pin has visible set to 2: it takes its name but is not shown.
    EXPECT_FALSE (root.isPinVisible (p.in (1)));
    EXPECT_TRUE (root.isPinVisible (p.getOutputPinsS()[0]));

    // The input terminator's input and the visible pins become the compound's own pins.
    EXPECT_EQ (root.getInputPinsM(), (std::vector<InputPinM*>{input->getInput(), p.in (0)}));
    EXPECT_EQ (root.getOutputPinsS(), (std::vector<OutputPinS*>{p.getOutputPinsS()[0]}));
    // The connection uses the new name "Side In", so pin elements have to be applied before
    // connections are looked up.
    EXPECT_EQ (p.in (0)->getConnectedOutput(), input->getOutput());
}

//==============================================================================
TEST_F (AlgorithmTextTest, SkippedTypeIdsTakeNoModuleNumber)
{
    // Types 160 and 161 create no child and use up no number, so "zero", "one" and "two" are
    // modules 0, 1 and 2. The destination 3 in the last connection is past the end and is skipped.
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
    // The two ids fail in different ways: the factory has an entry for the first but cannot build
    // it, and has no entry at all for 9999.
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
    // The connection to module 1 finds the module but no pin called "In A", so this output stays
    // free.
    EXPECT_TRUE (probe (0).out (1)->getConnectedPins().empty());
    EXPECT_TRUE (probe (0).param (0)->isModulated());
    EXPECT_TRUE (log.contains ("9999"));
    EXPECT_TRUE (log.contains ("42"));
}

TEST_F (AlgorithmTextTest, ConnectionsFindTheirPinsByName)
{
    // The OM elements give both outputs the name "Send", and the IM element names an input after
    // the parameter "Gain", so the look-up has to choose among equals in both directions.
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
    // A stereo connection looks among stereo pins only, so the mono name "In A" gives no match.
    EXPECT_FALSE (from.getInputPinsS()[0]->isConnected());
    // "Mode" exists, but the source pin "Nothing" does not, and one missing end is enough to drop
    // the connection.
    EXPECT_FALSE (to.param (2)->isModulated());
}

TEST_F (AlgorithmTextTest, ConnectionNamingAMissingModuleIsSkipped)
{
    // Two modules make 0 and 1 the valid numbers. The text tries -1 and 2 on both the source and
    // the destination side, then ends with a valid connection to show that reading goes on after
    // the skipped ones.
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
    // Only the last connection took effect, from "Out B" to "In B".
    EXPECT_EQ (probe (1).in (1)->getConnectedOutput(), probe (0).out (1));
}
} // namespace
