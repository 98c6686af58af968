// What a loaded algorithm publishes and holds: the looks of its published parameters, its factory
// presets, pages and text view, its side-chain bus, and the algorithms nested in it.

#include "AlgorithmTextFixture.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ParamTweaks.h"
#include "engine/pins/SidechainInput.h"
#include "engine/presets/CmPreset.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lumora::test::AlgorithmTextTest;
using lumora::test::mainWith;
using lumora::test::ProbeModule;
using lumora::test::textWith;

//==============================================================================
TEST_F (AlgorithmTextTest, PublishedLookAppliesToEveryParamOfThatName)
{
    // One PUB-PARAM and one PARAMVIS must reach both parameters called "Level". "Pan" has entries
    // as well but is not visible, and "Nobody" matches no parameter; neither may make the load
    // fail.
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4"><PARAM name="Level" visible="1"/><PARAM name="Pan" visible="0"/></MODULE>
        <MODULE id="4"><PARAM name="Level" visible="1"/></MODULE>
        <PUB-PARAM name="Level" x="10" y="20" gfile="knob.png" showname="0" showval="1" ctltype="3"/>
        <PUB-PARAM name="Pan" x="99" y="99" ctltype="7"/>
        <PUB-PARAM name="Nobody" x="1" y="1"/>
        <PARAMVIS name="Level" onp1="0" onp2="1"/>
        <PARAMVIS name="Pan" onp1="0" onp2="1"/>
        <PARAMVIS name="Nobody" onp1="1" onp2="1"/>)")));

    // PARAM elements are applied by position, so the first parameter of each probe is the one that
    // now bears the name "Level".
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
        // The attributes onp1 and onp2 set pages 0 and 1, so "0" and "1" hide the first page and
        // show the second.
        EXPECT_FALSE (record->isPageVisible (0));
        EXPECT_TRUE (record->isPageVisible (1));
    }

    // An unpublished parameter is not among the compound's: its record keeps the defaults.
    auto* pan = root.getParamTweaks (probe (0).param (1));
    ASSERT_NE (pan, nullptr);
    EXPECT_EQ (pan->getX(), -1);
    EXPECT_EQ (pan->controlType, 0);
    // The text asks for the opposite, hidden on page 0 and shown on page 1, so these two values
    // prove that its PARAMVIS was not applied.
    EXPECT_TRUE (pan->isPageVisible (0));
    EXPECT_FALSE (pan->isPageVisible (1));
}

TEST_F (AlgorithmTextTest, FactoryPresetsHoldThePublishedValues)
{
    // A preset starts with the values its published parameters have in the text, and FP-PARAM
    // elements then override them by name. "Soft" therefore holds Gain 7 and Pan 0.25, and
    // "Plain", with no elements of its own, holds Gain 3.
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
    // Reading a preset does not apply it: the live parameter keeps the 3 from its module although
    // "Soft" stores 7.
    EXPECT_FLOAT_EQ (probe (0).param (0)->getValue(), 3.0f);
}

TEST_F (AlgorithmTextTest, LastBackgroundWinsAndAnnouncesThePresetPage)
{
    // Dropped so that the count at the end covers this load only.
    observer.received.clear();

    ASSERT_TRUE (load (mainWith (R"(
        <BG w="300" h="100" mainpage="old.png" presetpage="oldp.png"/>
        <BG w="800" h="450" mainpage="main.png" presetpage="presets.png"/>)")));

    EXPECT_EQ (root.getBackgroundWidth(), 800);
    EXPECT_EQ (root.getBackgroundHeight(), 450);
    EXPECT_EQ (root.getMainPage(), "main.png");
    EXPECT_EQ (root.getPresetPage(), "presets.png");
    // The text has two backgrounds and each may announce its page, so the number is only bounded
    // from below.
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

    // Read through the child list because this module comes first in the text. The index given to
    // probe counts all children too, so the module holding "Gain" is probe (1), not probe (0).
    const auto& channels = root.getChildren()[0]->getParams();
    auto* textView = root.getTextViewTweak();
    ASSERT_NE (textView, nullptr);

    // "Gain" leads although its module comes second, because the named parameters go in first.
    // "Red" is named and a channel as well, yet it is listed once; "Green" is there without being
    // named. "Level" is not listed, and "Pan" is left out by its intextview of 0.
    EXPECT_EQ (textView->getParams(), (std::vector<ADspParam*>{probe (1).param (0), channels[0], channels[2]}));
    EXPECT_TRUE (textView->isPublished());
    EXPECT_EQ (textView->getX(), 5);
    EXPECT_EQ (textView->getY(), 6);
    EXPECT_FALSE (textView->isPageVisible (0));
    EXPECT_TRUE (textView->isPageVisible (1));
    EXPECT_EQ (textView->getGraphicsFile(), "panel.png");
}

TEST_F (AlgorithmTextTest, TextViewTakesEveryParamOfANameInOrderAndMatchesNamesExactly)
{
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="4"><PARAM name="Gain" visible="1"/><PARAM name="Pan" visible="1"/></MODULE>
        <MODULE id="4"><PARAM name="Gain" visible="1"/><PARAM name="pan" visible="1"/></MODULE>
        <TEXTVIEW visible="1">
            <TVPARAM name="Pan" intextview="1"/>
            <TVPARAM name="Gain" intextview="1"/>
            <TVPARAM name="GAIN" intextview="1"/>
        </TEXTVIEW>)")));

    auto* textView = root.getTextViewTweak();
    ASSERT_NE (textView, nullptr);
    // The order of the TVPARAM elements decides first and the order of the modules second: the one
    // "Pan", then "Gain" of the first module and "Gain" of the second. The parameter "pan" and the
    // element "GAIN" differ in case and match nothing.
    EXPECT_EQ (textView->getParams(),
               (std::vector<ADspParam*>{probe (0).param (1), probe (0).param (0), probe (1).param (0)}));
}

TEST_F (AlgorithmTextTest, LoadingAgainReplacesTheGraphAndForgetsTheOldParameters)
{
    // The text fills four lists at once: children, published parameters, presets and the text
    // view. A load that appended instead of replacing would leave two entries in each.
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
    // Every parameter here has visible set to 0. The probe is the control: its "Gain" stays
    // unpublished, while both parameters of the universe are published regardless.
    ASSERT_TRUE (load (mainWith (R"(
        <MODULE id="15"><PARAM name="Dimmer" visible="0"/><PARAM name="Strobe" visible="0"/></MODULE>
        <MODULE id="4"><PARAM name="Gain" visible="0"/></MODULE>)")));

    const auto& universe = root.getChildren()[0]->getParams();
    ASSERT_EQ (universe.size(), 2u);
    EXPECT_TRUE (isPublished (universe[0]));
    EXPECT_TRUE (isPublished (universe[1]));
    // The same parameters in the same order, and nothing else, since the probe adds none.
    EXPECT_EQ (root.getParams(), universe);
    EXPECT_FALSE (isPublished (probe (1).param (0)));
}

TEST_F (AlgorithmTextTest, FirstSidechainModuleIsTheCompoundsSidechain)
{
    ASSERT_TRUE (load (mainWith (R"(<MODULE id="4"/><MODULE id="17"/><MODULE id="17"/>)")));
    // The probe takes index 0, so the first of the two side-chain modules is child 1.
    EXPECT_EQ (root.getSidechainModule(), dynamic_cast<SidechainInput*> (root.getChildren()[1]));

    // The new text has no such module. The pointer has to be cleared, or it would still refer to a
    // module of the replaced graph.
    ASSERT_TRUE (load (mainWith (R"(<MODULE id="4"/>)")));
    EXPECT_EQ (root.getSidechainModule(), nullptr);
}

//==============================================================================
TEST_F (AlgorithmTextTest, NestedCompoundTakesParamsInTheOrderItPublishes)
{
    // "Inner" publishes two parameters: "Mode" of A and "Gain" of B. The PARAM elements of the
    // outer module go to these by position, so "Depth" lands on Mode and "Amount" on Gain, and
    // "Surplus" has no partner and is dropped.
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
    // The instance takes its name from the MODULE element, while cmname only selects which ALGO
    // fills it. The description comes from that ALGO.
    EXPECT_EQ (nested->getModuleName(), "Inner FX");
    EXPECT_EQ (nested->getPosX(), 7);
    EXPECT_EQ (nested->getDescription(), "Inside");
    ASSERT_EQ (nested->getChildren().size(), 2u);

    auto* modeOfA = nested->getChildren()[0]->getParams()[2];
    auto* gainOfB = nested->getChildren()[1]->getParams()[0];
    EXPECT_EQ (nested->getParams(), (std::vector<ADspParam*>{modeOfA, gainOfB}));

    // The outer element overwrites the inner parameter's name and value; there is one object, not
    // a copy for each level.
    EXPECT_EQ (modeOfA->getName(), "Depth");
    EXPECT_FLOAT_EQ (modeOfA->getValue(), 4.0f);
    EXPECT_EQ (gainOfB->getName(), "Amount");
    EXPECT_FLOAT_EQ (gainOfB->getValue(), 9.0f);
    EXPECT_TRUE (isPublished (modeOfA));
    // The outer elements mark both as visible, so the very same parameters are published by the
    // root as well.
    EXPECT_EQ (root.getParams(), (std::vector<ADspParam*>{modeOfA, gainOfB}));
}

TEST_F (AlgorithmTextTest, NestedAlgorithmThatCannotLoadFailsTheLoad)
{
    struct Case
    {
        const char* what;
        const char* algorithms;
    };

    // The second case recurses through two algorithms, Main to A to B and back to A, so a check
    // for direct self-reference alone would miss it. Each Main puts the compound between two
    // probes, which shows where reading stopped.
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
        // Sent once even though the load failed, so a listener must not take this notification as
        // a sign of success.
        EXPECT_EQ (count (ChangeCode::algorithmLoaded), 1);
    }
}

TEST_F (AlgorithmTextTest, ReaderWithoutTheLoaderFillsFromTheNamedAlgorithm)
{
    const auto text = textWith (R"(
        <ALGO name="Main"><MODULE id="4"/></ALGO>
        <ALGO name="Other" desc="second"><MODULE id="4"/><MODULE id="4"/></ALGO>)");

    // The algorithm to read is an argument here, whereas the loader looks for "Main".
    EXPECT_TRUE (readAlgorithmXml (root, text, "Other"));
    EXPECT_EQ (root.getChildren().size(), 2u);
    EXPECT_EQ (root.getDescription(), "second");

    // A name nobody has changes nothing.
    EXPECT_FALSE (readAlgorithmXml (root, text, "Third"));
    EXPECT_EQ (root.getChildren().size(), 2u);
    EXPECT_EQ (root.getDescription(), "second");
}
} // namespace
