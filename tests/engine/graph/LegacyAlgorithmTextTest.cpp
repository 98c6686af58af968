/*
 * Loads algorithm texts of the legacy versions into the fixture's root compound and checks what
 * the readers fill in, refuse or leave alone. describe turns a whole compound into text, so that a
 * legacy text and its hand-written version 13 counterpart can be compared in one step. The other
 * tests put small texts together line by line with joinLines, pass them to load and look at single
 * parameters, pins, presets or descriptions. For damaged, endless or too deeply nested input they
 * expect a failed load, an empty root and a log message.
 */
#include "AlgorithmTextFixture.h"
#include "AllocationCounter.h"

#include "engine/graph/AlgorithmText.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/LegacyAlgorithmText.h"
#include "engine/params/ADspParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "engine/presets/CmPreset.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using lumora::test::AlgorithmTextTest;
using lumora::test::ProbeModule;

//==============================================================================
// A readable account of everything a reader fills in a compound, nested compounds included, so that
// two compounds can be compared whole.

juce::String describeParam (const CompoundModule& compound, const ADspParam& param)
{
    // Flags and MIDI fields are cast to int so that they appear as plain numbers. The first test
    // searches for such wording, for instance "midi 3/7/300" for channel, controller and NRPN, so
    // a change of format here must be carried over there.
    juce::String text;
    text << "  param " << param.getName() << " = " << param.getValue() << " [" << param.getMin() << ", "
         << param.getMax() << "] smooth " << (int) param.isSmoothing() << " factor " << param.getSmoothFactor()
         << " curve " << param.getCurve() << " chaos " << (int) param.isChaosEnabled() << " midi "
         << (int) param.getMidiChannel() << "/" << (int) param.getMidiCc() << "/" << (int) param.getNrpn();

    // The compound may hold no tweaks for a parameter, and then the line simply ends earlier. The
    // two show flags are written without a gap: a shown name with a hidden value reads "shows 10".
    if (auto* tweaks = compound.getParamTweaks (&param))
        text << " published " << (int) tweaks->isPublished() << " at " << tweaks->getX() << "," << tweaks->getY()
             << " gfile " << tweaks->getGraphicsFile() << " shows " << (int) tweaks->showName << (int) tweaks->showValue
             << " type " << tweaks->controlType << " pages " << (int) tweaks->isPageVisible (0)
             << (int) tweaks->isPageVisible (1);

    return text + "\n";
}

// A template because mono and stereo, input and output pins are distinct types. It needs only a
// name from the pin and a visibility answer from the compound.
template <typename Pin> juce::String describePins (const CompoundModule& compound, const std::vector<Pin*>& pins)
{
    juce::String text;

    for (auto* pin : pins)
        text << "  pin " << pin->getName() << " visible " << (int) compound.isPinVisible (pin) << "\n";

    return text;
}

/** The module number and the name of a connected input, in the compound's numbering. */
juce::String inputName (const CompoundModule& compound, const ADspConnectable& input)
{
    const auto& children = compound.getChildren();
    // The position among the children identifies the owner, since pointers differ between two
    // compounds and names may repeat. An owner that is not a child gives -1, so a stray connection
    // shows up in the comparison. The input "In A" of the third module reads "2/In A".
    const auto it = std::find (children.begin(), children.end(), input.getOwner());
    return juce::String (it == children.end() ? -1 : (int) (it - children.begin())) + "/" + input.getName();
}

// Everything is written in stored order, so two compounds match only if modules, pins, connections
// and presets also come in the same order. A field that is not written here is not compared by any
// test that relies on this account.
juce::String describe (const CompoundModule& compound)
{
    juce::String text;
    text << "compound " << compound.getModuleName() << "\n";

    for (auto* module : compound.getChildren())
    {
        text << "module " << module->getTypeId() << " " << module->getClassName() << " " << module->getModuleName()
             << " at " << module->getPosX() << "," << module->getPosY() << "\n";

        for (auto* param : module->getParams())
            text << describeParam (compound, *param);

        text << describePins (compound, module->getInputPinsM()) << describePins (compound, module->getInputPinsS())
             << describePins (compound, module->getOutputPinsM()) << describePins (compound, module->getOutputPinsS());

        // A mono output can feed pins as well as parameters, and the two are kept in separate
        // lists, so both are walked. Connections are reported from the output side only, which
        // lists each of them once.
        for (auto* output : module->getOutputPinsM())
        {
            for (auto* input : output->getConnectedPins())
                text << "  mono " << output->getName() << " -> " << inputName (compound, *input) << "\n";

            for (auto* param : output->getConnectedParams())
                text << "  modulates " << output->getName() << " -> " << inputName (compound, *param) << "\n";
        }

        for (auto* output : module->getOutputPinsS())
            for (auto* input : output->getConnectedPins())
                text << "  stereo " << output->getName() << " -> " << inputName (compound, *input) << "\n";

        // Recursion puts the nested account right after the module that holds it, with module
        // numbers starting again from 0 inside.
        if (auto* nested = dynamic_cast<const CompoundModule*> (module))
            text << describe (*nested);
    }

    for (auto* param : compound.getParams())
        text << "publishes " << param->getName() << "\n";

    for (auto* preset : compound.getPresets())
    {
        text << "preset " << preset->getName() << "\n";

        for (const auto& stored : preset->getParams())
            text << "  " << stored.name << " = " << stored.value << " midi " << (int) stored.channel << "/"
                 << (int) stored.cc << "/" << (int) stored.nrpn << "\n";
    }

    text << "background " << compound.getBackgroundWidth() << "x" << compound.getBackgroundHeight() << " "
         << compound.getMainPage() << " / " << compound.getPresetPage() << "\n";

    // The text view may be absent, and then the account has no such line at all.
    if (auto* textView = compound.getTextViewTweak())
    {
        text << "text view " << (int) textView->isPublished() << " at " << textView->getX() << "," << textView->getY()
             << " pages " << (int) textView->isPageVisible (0) << (int) textView->isPageVisible (1) << " "
             << textView->getGraphicsFile() << ":";

        for (auto* param : textView->getParams())
            text << " " << param->getName();

        text << "\n";
    }

    // The brackets make an empty description and a trailing line break visible in the comparison.
    return text + "description [" + compound.getDescription() + "]\n";
}

// Ends each line with a line feed, the last one included. The byte length is passed along, so
// control characters inside a line, such as the controller characters of presets, come through as
// they are.
juce::String joinLines (const std::vector<std::string>& lines)
{
    juce::String text;

    for (const auto& line : lines)
        text << juce::String::fromUTF8 (line.data(), (int) line.size()) << "\n";

    return text;
}

//==============================================================================
// One algorithm in both forms: a nested compound, two probes, connections of every kind, a
// published parameter, a factory preset, pages, the text view and a two-line description.

/** The nested block "Inner", read in the version 8 form whatever the outer version. */
const std::vector<std::string> innerBlock{
    "N|Inner",
    "1",
    "4|1|2|Core",
    "3",
    "0.5|0|1|0|1|Drive|1|0.5|1|0|9|4|77", // 13 fields, of which the version 8 form reads 11
    "0|-1|1|0|0|Pan|0|1|0|0",
    "2|0|5|0|0|Mode|0|1|0|0",
    "IM|0",
    "IS|0",
    "OM|0",
    "OS|0",
    "0",
    "0",
    "0",
    "FP|0",
    "320|200|inner.png",
    "[D]",
    "Inner text",
    "[EOD]",
};

// Only the first line depends on the version. The text deliberately holds more than xmlEquivalent
// does: two surplus parameter lines, the pin "Nothing", connections to absent modules or pins, and
// a preset value for "Missing". The comparison succeeds only if the reader drops all of these.
std::vector<std::string> legacyText (int version)
{
    // A parameter line reads value, minimum, maximum, a fourth field without a counterpart in the
    // XML, published, name, smoothing, factor, curve, chaos, controller, channel, NRPN. So
    // "2.5|0|8|0|1|Level|1|0.25|2|1|7|3|300" becomes val 2.5, range 0 to 8, cc 7, ch 3 and nrpn
    // 300. Note that the controller comes before the channel, while describeParam prints the
    // channel first.
    std::vector<std::string> lines{
        "V|" + std::to_string (version),
        "N|Main",
        "3",
        // Module 0: a probe with every field of its parameters and renamed pins.
        "4|10|20|Amp",
        "3",
        "2.5|0|8|0|1|Level|1|0.25|2|1|7|3|300",
        "-0.5|-1|1|0|1|Pan|0|0.5|0|0|11",
        "3|0|5|0|0|Mode|0|0.1|1|0|12|5",
        "IM|2",
        "1|Left In",
        "0|Right In",
        "IS|1",
        "1|Wide In",
        "OM|2",
        "1|Out A",
        "0|Out B",
        "OS|1",
        "1|St Out",
        // Module 1: the nested compound.
        "20002|50|60|Nest",
        "Inner",
        "0",
        "IM|0",
        "IS|0",
        "OM|0",
        "OS|0",
        // Module 2: a probe with two parameter lines more than it has parameters, and a surplus pin line.
        "4|30|40|Fx",
        "5",
        "1|0|10|0|1|Gain|0|1|0|0",
        "0.25|-1|1|0|0|Pan|0|1|0|0",
        "4|0|5|0|0|Mode|0|1|0|0",
        "9|0|9|0|0|Extra|0|1|0|0",
        "9|0|9|0|0|More|0|1|0|0",
        "IM|0",
        "IS|0",
        "OM|0",
        "OS|2",
        "1|Fx Out",
        "1|Nothing",
        // Connections: to a pin, to a parameter, and three that name what is not there.
        "4",
        "0|Out A|2|In A",
        "0|Out B|2|Pan",
        "7|Out A|2|In A",
        "0|Out C|2|In A",
        "1",
        "0|St Out|2|St In",
        "1",
        "100|200|Level|knob.png|1|0|3",
        "FP|1",
        "Soft|2",
        "Level|0.75|\x07|2|12",
        "Missing|1|\x09|255|-1",
        "640|480|main.png",
        "presets.png",
        "1",
        "Level|0|1",
        "TV|1|1|5|6|1|1|tv.png",
        "Level|1",
        "[D]",
        "First line",
        "Second line",
        "[EOD]",
    };

    // The nested block follows the outer one and is found by its name: the module line of type
    // 20002 is followed by a line saying "Inner", which matches "N|Inner".
    lines.insert (lines.end(), innerBlock.begin(), innerBlock.end());
    return lines;
}

/** The same algorithm in version 13, written from the formats by hand. */
const char* const xmlEquivalent = R"(V|13
<ZARN4>
<ALGO name="Main" desc="First line&#10;Second line">
  <MODULE id="4" name="Amp" x="10" y="20">
    <PARAM val="2.5" min="0" max="8" visible="1" name="Level" smooth="1" sfactor="0.25" curve="2" chaos="1" cc="7" ch="3" nrpn="300"/>
    <PARAM val="-0.5" min="-1" max="1" visible="1" name="Pan" smooth="0" sfactor="0.5" curve="0" chaos="0" cc="11" ch="255" nrpn="-1"/>
    <PARAM val="3" min="0" max="5" visible="0" name="Mode" smooth="0" sfactor="0.1" curve="1" chaos="0" cc="12" ch="5" nrpn="-1"/>
    <IM name="Left In" visible="1"/><IM name="Right In" visible="0"/>
    <IS name="Wide In" visible="1"/>
    <OM name="Out A" visible="1"/><OM name="Out B" visible="0"/>
    <OS name="St Out" visible="1"/>
  </MODULE>
  <MODULE id="20002" name="Nest" x="50" y="60" cmname="Inner"/>
  <MODULE id="4" name="Fx" x="30" y="40">
    <PARAM val="1" min="0" max="10" visible="1" name="Gain" smooth="0" sfactor="1" curve="0" chaos="0" cc="255" ch="255" nrpn="-1"/>
    <PARAM val="0.25" min="-1" max="1" visible="0" name="Pan" smooth="0" sfactor="1" curve="0" chaos="0" cc="255" ch="255" nrpn="-1"/>
    <PARAM val="4" min="0" max="5" visible="0" name="Mode" smooth="0" sfactor="1" curve="0" chaos="0" cc="255" ch="255" nrpn="-1"/>
    <OS name="Fx Out" visible="1"/>
  </MODULE>
  <MONOX src="0" srcname="Out A" dest="2" destname="In A"/>
  <MONOX src="0" srcname="Out B" dest="2" destname="Pan"/>
  <STEREOX src="0" srcname="St Out" dest="2" destname="St In"/>
  <PUB-PARAM name="Level" x="100" y="200" gfile="knob.png" showname="1" showval="0" ctltype="3"/>
  <FACT-PRESET name="Soft">
    <FP-PARAM name="Level" val="0.75" cc="7" ch="2" nrpn="12"/>
  </FACT-PRESET>
  <BG w="640" h="480" mainpage="main.png" presetpage="presets.png"/>
  <PARAMVIS name="Level" onp1="0" onp2="1"/>
  <TEXTVIEW visible="1" x="5" y="6" onp1="1" onp2="1" gfile="tv.png">
    <TVPARAM name="Level" intextview="1"/>
  </TEXTVIEW>
</ALGO>
<ALGO name="Inner" desc="Inner text">
  <MODULE id="4" name="Core" x="1" y="2">
    <PARAM val="0.5" min="0" max="1" visible="1" name="Drive" smooth="1" sfactor="0.5" curve="1" chaos="0" cc="9" ch="255" nrpn="-1"/>
    <PARAM val="0" min="-1" max="1" visible="0" name="Pan" smooth="0" sfactor="1" curve="0" chaos="0" cc="255" ch="255" nrpn="-1"/>
    <PARAM val="2" min="0" max="5" visible="0" name="Mode" smooth="0" sfactor="1" curve="0" chaos="0" cc="255" ch="255" nrpn="-1"/>
  </MODULE>
  <BG w="320" h="200" mainpage="inner.png"/>
</ALGO>
</ZARN4>
)";

// Builds the expected account once from the XML form in a compound of its own, then loads each
// legacy text into the fixture's root and compares the two accounts. Any change to legacyText has
// to be mirrored in xmlEquivalent.
TEST_F (AlgorithmTextTest, LegacyTextsOfVersions9To12LoadTheSameCompoundAsVersion13)
{
    CompoundModule xmlRoot{CompoundModule::typeId, "Main", 48000, nullptr, false};
    ASSERT_TRUE (loadAlgorithm (xmlRoot, xmlEquivalent, {}));
    // Comparing two accounts would also succeed if both were empty, which is why some of the
    // wording is asserted before the loop.
    const auto expected = describe (xmlRoot);

    // The account shows what was filled, not defaults.
    ASSERT_TRUE (expected.contains ("param Level = 2.5 [0, 8] smooth 1 factor 0.25 curve 2 chaos 1 midi 3/7/300"));
    ASSERT_TRUE (expected.contains ("modulates Out B -> 2/Pan"));
    ASSERT_TRUE (expected.contains ("param Drive = 0.5 [0, 1] smooth 1 factor 0.5 curve 1 chaos 0 midi 255/9/-1"));

    // Versions 0 and 2 go through the same checks, so they too must be read in the form of
    // versions 9 to 12. The root is loaded again each time, and equal accounts show that nothing
    // piles up from the load before.
    for (int version : {9, 10, 11, 12, 0, 2})
    {
        SCOPED_TRACE (version);
        const platform::ScopedLogCapture capture;

        ASSERT_TRUE (load (joinLines (legacyText (version))));
        // The compound keeps the number written in the text, even for 0 and 2.
        EXPECT_EQ (root.getAlgorithmVersion(), version);
        EXPECT_EQ (describe (root), expected);
        EXPECT_TRUE (capture.contains ("skipped the mono connection from 7/Out A to 2/In A"));
        EXPECT_TRUE (capture.contains ("skipped the mono connection from 0/Out C to 2/In A"));
    }
}

// A carriage return left at the end of a line would become part of its last field, so that a name
// like "In A" would no longer match its pin. The account with line feeds alone is the reference.
TEST_F (AlgorithmTextTest, LegacyLinesEndingInCarriageReturnsLoadAlike)
{
    ASSERT_TRUE (load (joinLines (legacyText (12))));
    const auto expected = describe (root);

    const auto crLf = joinLines (legacyText (12)).replace ("\n", "\r\n");
    ASSERT_TRUE (load (crLf));
    EXPECT_EQ (describe (root), expected);
}

//==============================================================================
TEST_F (AlgorithmTextTest, LegacyParameterFieldsDecideTheMidiAssignment)
{
    // The expected numbers are what the parameter reports after the load. A field that is not read
    // leaves its default in place.
    struct Case
    {
        int version;
        std::string line;
        int channel, cc, nrpn;
    };

    // The probe's defaults: no controller (255 on channel 255), no NRPN (-1).
    const std::vector<Case> cases{
        {8, "1|0|2|0|1|Gain|0|1|0|0", 255, 255, -1},
        {8, "1|0|2|0|1|Gain|0|1|0|0|21", 255, 21, -1},
        {8, "1|0|2|0|1|Gain|0|1|0|0|21|4|99", 255, 21, -1}, // version 8 reads 11 fields only
        {5, "1|0|2|0|1|Gain|0|1|0|0|21", 255, 255, -1},
        {12, "1|0|2|0|1|Gain|0|1|0|0|21", 255, 21, -1},
        {12, "1|0|2|0|1|Gain|0|1|0|0|21|4", 4, 21, -1},
        {12, "1|0|2|0|1|Gain|0|1|0|0|21|4|99", 4, 21, 99},
        {12, "1|0|2|0|1|Gain|0|1|0|0|-1|-51|70000", 205, 255, 70000 - 65536},
        {12, "1|0|2|0|1|Gain|0|1|0|0|x|4|99", 255, 255, -1}, // a field that does not parse ends the line
    };

    // The line with -1, -51 and 70000 shows how out-of-range numbers wrap: controller -1 becomes
    // 255, channel -51 becomes 256 - 51 = 205, and NRPN 70000 becomes 70000 - 65536 = 4464. In the
    // line with "x" the valid 4 and 99 after it are not used either.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.version) + ": " + c.line);
        // The text stops right after the module's pins, which the reader accepts, so the cases
        // need no further sections.
        ASSERT_TRUE (load (joinLines ({"V|" + std::to_string (c.version), "N|Main", "1", "4|0|0|P", "1", c.line, "IM|0",
                                       "IS|0", "OM|0", "OS|0"})));

        const auto* gain = root.getChildren().at (0)->getParams().at (0);
        EXPECT_EQ (gain->getValue(), 1.0f);
        EXPECT_EQ (gain->getMidiChannel(), c.channel);
        EXPECT_EQ (gain->getMidiCc(), c.cc);
        EXPECT_EQ (gain->getNrpn(), c.nrpn);
    }
}

// Fields are applied one after the other as far as the line goes. "4|2" sets the value and the
// minimum but keeps the maximum of 10, and an empty line still counts as the one announced
// parameter line while changing nothing.
TEST_F (AlgorithmTextTest, ShortLegacyParameterLinesSetOnlyTheirFields)
{
    // Value 1, range [0, 10], unpublished, named "Gain": the probe's first parameter as made.
    struct Case
    {
        std::string line;
        float value, min, max;
        bool published;
        const char* name;
    };

    const std::vector<Case> cases{
        {"", 1.0f, 0.0f, 10.0f, false, "Gain"},
        {"4", 4.0f, 0.0f, 10.0f, false, "Gain"},
        {"4|2", 4.0f, 2.0f, 10.0f, false, "Gain"},
        {"4|2|6|0|1", 4.0f, 2.0f, 6.0f, true, "Gain"},
        {"4|2|6|0|1|Drive", 4.0f, 2.0f, 6.0f, true, "Drive"},
        {"4|2|6|0|1||1", 4.0f, 2.0f, 6.0f, true, "Gain"}, // an empty name ends the line
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        ASSERT_TRUE (load (joinLines ({"V|9", "N|Main", "1", "4|0|0|P", "1", c.line, "IM|0", "IS|0", "OM|0", "OS|0"})));

        // this-> is needed because the new variable has the same name as the fixture's method and
        // already hides it in its own initialiser.
        const auto& probe = this->probe (0);
        EXPECT_EQ (probe.param (0)->getValue(), c.value);
        EXPECT_EQ (probe.param (0)->getMin(), c.min);
        EXPECT_EQ (probe.param (0)->getMax(), c.max);
        EXPECT_EQ (isPublished (probe.param (0)), c.published);
        EXPECT_EQ (probe.param (0)->getName(), c.name);
    }
}

//==============================================================================
TEST_F (AlgorithmTextTest, NestedBlocksOfVersion9AreReadInTheVersion8Form)
{
    ASSERT_TRUE (load (
        joinLines ({"V|9", "N|Main", "1", "20002|0|0|Nest", "Inner", "0", "IM|0", "IS|0", "OM|0", "OS|0", "0", "0", "0",
                    "FP|0", "1|1|main.png", "p.png", "0", "TV|0|0|0|0|0|0|t.png", "[D]", "Outer", "[EOD]",
                    // The nested block: its line after the background is the preset page in
                    // version 9, but the version 8 form looks for "[D]" there.
                    "N|Inner", "1", "4|0|0|Core", "1", "0.5|0|1|0|1|Drive|0|1|0|0|9|4|77", "IM|0", "IS|0", "OM|0",
                    "OS|0", "0", "0", "0", "FP|0", "2|2|inner.png", "inner-presets.png", "[D]", "Inner", "[EOD]"})));

    // The checks below hold the nested compound against the root: both blocks carry a preset page
    // and a description, yet only the root, read in the version 9 form, ends up with them.
    auto* nested = dynamic_cast<CompoundModule*> (root.getChildren().at (0));
    ASSERT_NE (nested, nullptr);
    const auto* drive = nested->getChildren().at (0)->getParams().at (0);
    EXPECT_EQ (drive->getName(), "Drive");
    // The version 8 form reads 11 of the 13 fields: the controller on any channel, no NRPN.
    EXPECT_EQ (drive->getMidiCc(), 9);
    // The 4 and the 77 at the end of the line would show up here and in the NRPN if the nested
    // block were read in the form of version 9.
    EXPECT_EQ (drive->getMidiChannel(), 255);
    EXPECT_EQ (drive->getNrpn(), -1);
    EXPECT_EQ (nested->getPresetPage(), "");
    EXPECT_EQ (nested->getMainPage(), "inner.png");
    // "inner-presets.png" stands where "[D]" is looked for, so no description is found and "Inner"
    // is not stored, while the main page from the line before is.
    EXPECT_EQ (nested->getDescription(), "");
    EXPECT_EQ (root.getDescription(), "Outer");
    EXPECT_EQ (root.getPresetPage(), "p.png");
}

// Each block is complete in itself, so only the name that its nested module refers to can make the
// load fail. The cases cover a direct loop, the loop from Main to A to B and back to A, and a name
// without a block.
TEST_F (AlgorithmTextTest, LegacyBlocksThatContainThemselvesAreRefused)
{
    const std::vector<std::string> module{"20002|0|0|Nest", "", "0", "IM|0", "IS|0", "OM|0", "OS|0"};

    auto blockNaming = [&module] (const std::string& name, const std::string& nested)
    {
        std::vector<std::string> lines{"N|" + name, "1"};
        lines.insert (lines.end(), module.begin(), module.end());
        // Index 3 is the line with the nested block's name: 0 is "N|...", 1 the module count, 2
        // the module line and 3 the empty entry from module.
        lines[3] = nested;
        lines.insert (lines.end(),
                      {"0", "0", "0", "FP|0", "1|1|m.png", "p.png", "0", "TV|0|0|0|0|0|0|t.png", "[D]", "[EOD]"});
        return lines;
    };

    struct Case
    {
        const char* label;
        std::vector<std::vector<std::string>> blocks;
    };

    const std::vector<Case> cases{
        {"itself", {blockNaming ("Main", "Main")}},
        {"through another", {blockNaming ("Main", "A"), blockNaming ("A", "B"), blockNaming ("B", "A")}},
        {"a block that is not there", {blockNaming ("Main", "Nowhere")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<std::string> lines{"V|10"};

        for (const auto& block : c.blocks)
            lines.insert (lines.end(), block.begin(), block.end());

        const platform::ScopedLogCapture capture;
        EXPECT_FALSE (load (joinLines (lines)));
        // A refused load must leave nothing half built behind, so the root has no children even
        // though the outer block itself could be read.
        EXPECT_TRUE (root.getChildren().empty());
        EXPECT_TRUE (capture.contains ("does not load"));
    }
}

// Block i names block i + 1, so 300 links go past the limit of 256 without any block repeating.
// Loop detection alone would not stop such a chain, hence the separate limit.
TEST_F (AlgorithmTextTest, ALongChainOfNestedBlocksIsRefusedBeforeTheStackRunsOut)
{
    std::vector<std::string> lines{"V|12"};
    constexpr int depth = 300;

    // The first block has to be called "Main", the name that is loaded, and refers to "B1". From
    // then on the names follow the counter.
    for (int i = 0; i < depth; ++i)
        lines.insert (lines.end(),
                      {"N|" + (i == 0 ? std::string ("Main") : "B" + std::to_string (i)), "1", "20002|0|0|Nest",
                       "B" + std::to_string (i + 1), "0", "IM|0", "IS|0", "OM|0", "OS|0"});

    // The last name gets a block without modules, which completes the chain. The refusal can then
    // come only from the depth and not from a missing block.
    lines.insert (lines.end(), {"N|B" + std::to_string (depth), "0"});

    const platform::ScopedLogCapture capture;
    EXPECT_FALSE (load (joinLines (lines)));
    EXPECT_TRUE (capture.contains ("nested deeper than 256 levels"));
    EXPECT_TRUE (root.getChildren().empty());

    // The XML form too: its elements are shallow, but each ALGO may name the next.
    juce::String algorithms;

    // The same chain as above, with cmname in the place of the line that names the nested block.
    for (int i = 0; i < depth; ++i)
        algorithms << "<ALGO name=\"" << (i == 0 ? juce::String ("Main") : "B" + juce::String (i))
                   << "\"><MODULE id=\"20002\" cmname=\"B" << (i + 1) << "\"/></ALGO>";

    // A second capture, so that the check looks at what the XML load logs and not at the message
    // from the legacy load.
    const platform::ScopedLogCapture xmlCapture;
    EXPECT_FALSE (load (lumora::test::textWith (algorithms + "<ALGO name=\"B" + juce::String (depth) + "\"/>")));
    EXPECT_TRUE (xmlCapture.contains ("nested deeper than 256 levels"));
    EXPECT_TRUE (root.getChildren().empty());
}

//==============================================================================
TEST_F (AlgorithmTextTest, LegacyCountsAreNotTrustedPastTheEndOfTheText)
{
    const std::vector<std::string> probe{"4|0|0|P", "0", "IM|0", "IS|0", "OM|0", "OS|0"};

    // Puts one complete module in front of the section under test. The zeros in a tail stand for
    // empty sections in their fixed order: mono connections, stereo connections, published
    // parameters. {"0", "0", "2147483647", "1|2|Gain"} therefore reaches the published parameters
    // with a false count.
    auto text = [&probe] (std::vector<std::string> tail, const std::string& modules = "1")
    {
        std::vector<std::string> lines{"V|12", "N|Main", modules};
        lines.insert (lines.end(), probe.begin(), probe.end());
        lines.insert (lines.end(), tail.begin(), tail.end());
        return lines;
    };

    struct Case
    {
        const char* label;
        std::vector<std::string> lines;
    };

    const std::vector<Case> cases{
        {"modules", text ({}, "2147483647")},
        {"parameters", {"V|12", "N|Main", "1", "4|0|0|P", "2147483647", "1|0|1|0|0|A"}},
        {"pins", {"V|12", "N|Main", "1", "4|0|0|P", "0", "IM|2147483647", "1|A"}},
        {"a module cut after its line", {"V|12", "N|Main", "1", "4|0|0|P"}},
        {"mono connections", text ({"2147483647", "0|Out A|0|In A"})},
        {"stereo connections", text ({"0", "2147483647"})},
        {"published parameters", text ({"0", "0", "2147483647", "1|2|Gain"})},
        {"factory presets", text ({"0", "0", "0", "FP|2147483647", "A|0"})},
        {"factory preset values", text ({"0", "0", "0", "FP|1", "A|2147483647", "Gain|1"})},
        {"page visibility", text ({"0", "0", "0", "FP|0", "1|1|m.png", "p.png", "2147483647"})},
        {"text view", text ({"0", "0", "0", "FP|0", "1|1|m.png", "p.png", "0", "TV|2147483647|1|0|0|0|0|t.png"})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const platform::ScopedLogCapture capture;
        const lumora::test::AllocationCounter allocations;

        EXPECT_FALSE (load (joinLines (c.lines)));
        // The bound is generous for reading a few lines, yet far below one allocation per
        // announced entry.
        EXPECT_LT (allocations.count(), 2000u);
        EXPECT_TRUE (capture.contains ("the text ends inside"));
        EXPECT_TRUE (root.getChildren().empty());
    }
}

// The counterpart of the previous test: a text may stop between two sections, but not inside one
// that has announced entries. The tails stop after the modules, after each kind of connection, and
// after the presets.
TEST_F (AlgorithmTextTest, LegacySectionsEndEarlyAtTheEndOfTheText)
{
    const std::vector<std::string> head{"V|12", "N|Main", "1", "4|7|8|P", "0", "IM|0", "IS|0", "OM|0", "OS|0"};

    for (const auto& tail : std::vector<std::vector<std::string>>{{}, {"0"}, {"0", "0"}, {"0", "0", "0", "FP|0"}})
    {
        SCOPED_TRACE (tail.size());
        auto lines = head;
        lines.insert (lines.end(), tail.begin(), tail.end());

        ASSERT_TRUE (load (joinLines (lines)));
        ASSERT_EQ (root.getChildren().size(), 1u);
        // The 7 from the line "4|7|8|P" proves that the module in front of the missing sections
        // was really read.
        EXPECT_EQ (root.getChildren()[0]->getPosX(), 7);
        EXPECT_TRUE (root.getPresets().empty());
        EXPECT_EQ (root.getDescription(), "");
    }

    // A block without the name asked for changes nothing.
    ASSERT_TRUE (load (joinLines (head)));
    const platform::ScopedLogCapture capture;
    // Calls the reader directly, because here the name of the block is chosen by the caller. The
    // child from the load just before must survive the refusal.
    EXPECT_FALSE (readAlgorithmTextV9to12 (root, joinLines (head), "Other"));
    EXPECT_EQ (root.getChildren().size(), 1u);
    EXPECT_TRUE (capture.contains ("no block \"N|Other\""));
}

// A line of exactly 9999 characters stays whole. The second one has 9999 + 3, so its last three
// characters "bcd" become a line of their own, and the description gets a line break where the
// text has none.
TEST_F (AlgorithmTextTest, ALegacyLineOver9999CharactersContinuesAsTheNextLine)
{
    const std::string longLine (9999, 'a');
    // All sections are present but empty, which leaves the description as the only content to
    // check.
    const std::vector<std::string> head{
        "V|12", "N|Main", "0", "0", "0", "0", "FP|0", "1|1|m.png", "p.png", "0", "TV|0|0|0|0|0|0|t.png", "[D]"};

    auto lines = head;
    lines.insert (lines.end(), {longLine, longLine + "bcd", "[EOD]"});
    ASSERT_TRUE (load (joinLines (lines)));
    EXPECT_EQ (root.getDescription(), juce::String (longLine) + "\n" + longLine + "\nbcd");
}

//==============================================================================
TEST_F (AlgorithmTextTest, EarlierLegacyVersionsReadTheirOwnForms)
{
    // Version 3: parameter lines of 7 fields (the seventh is reserved text), published lines without
    // a control type; a text without "FP|" loses the line after the published parameters.
    ASSERT_TRUE (load (joinLines ({"V|3",
                                   "N|Main",
                                   "1",
                                   "4|0|0|P",
                                   "1",
                                   "2|0|4|0|1|Level|reserved|1|0.5|3|1",
                                   "IM|0",
                                   "IS|0",
                                   "OM|0",
                                   "OS|0",
                                   "0",
                                   "0",
                                   "1",
                                   "5|6|Level|k.png|0|1|7",
                                   "consumed as the FP line",
                                   "640|480|main.png",
                                   "[D]",
                                   "one\rtwo",
                                   "three\r",
                                   "[EOD]"})));

    // The method is called through this-> because the local variable hides its name, for the rest
    // of the test as well.
    const auto& probe = this->probe (0);
    EXPECT_EQ (probe.param (0)->getName(), "Level");
    EXPECT_EQ (probe.param (0)->getValue(), 2.0f);
    // The line goes on after the seventh field with 1, 0.5, 3 and 1, but version 3 does not use
    // them, so smoothing and curve keep their defaults.
    EXPECT_FALSE (probe.param (0)->isSmoothing());
    EXPECT_EQ (probe.param (0)->getCurve(), 0);
    EXPECT_EQ (root.getParamTweaks (probe.param (0))->getX(), 5);
    EXPECT_FALSE (root.getParamTweaks (probe.param (0))->showName);
    EXPECT_TRUE (root.getParamTweaks (probe.param (0))->showValue);
    // The last field of the published line is 7, which version 3 ignores and version 5 below takes
    // as the control type.
    EXPECT_EQ (root.getParamControlType (probe.param (0)), 0);
    EXPECT_TRUE (root.getPresets().empty());
    // Would fail if the line before the background had not been consumed, since that line would
    // then be read as the background.
    EXPECT_EQ (root.getBackgroundWidth(), 640);
    EXPECT_EQ (root.getMainPage(), "main.png");
    // Lines run together; a lone carriage return becomes CR LF; the final line's CR is dropped.
    EXPECT_EQ (root.getDescription(), "one\r\ntwothree");

    // Version 5: smoothing, curve and chaos, a control type, factory presets without MIDI.
    ASSERT_TRUE (load (joinLines ({"V|5",
                                   "N|Main",
                                   "1",
                                   "4|0|0|P",
                                   "1",
                                   "2|0|4|0|1|Level|1|0.5|3|1|9",
                                   "IM|0",
                                   "IS|0",
                                   "OM|0",
                                   "OS|0",
                                   "0",
                                   "0",
                                   "1",
                                   "5|6|Level|k.png|1|1|7",
                                   "FP|1",
                                   "Soft|1",
                                   "Level|3|\x05|2|9",
                                   "640|480|main.png",
                                   "[D]",
                                   "one",
                                   "two",
                                   "[EOD]"})));

    // Fetched again because the load has filled the root anew. The reference from the version 3
    // text must not be used from here on.
    const auto& second = this->probe (0);
    EXPECT_TRUE (second.param (0)->isSmoothing());
    EXPECT_EQ (second.param (0)->getCurve(), 3);
    EXPECT_TRUE (second.param (0)->isChaosEnabled());
    // Version 5 stops after the tenth field, chaos, so the 9 at the end of the line is not taken
    // as the controller.
    EXPECT_EQ (second.param (0)->getMidiCc(), 255);
    EXPECT_EQ (root.getParamControlType (second.param (0)), 7);
    ASSERT_EQ (root.getPresets().size(), 1u);
    // Of "Level|3|\x05|2|9" only the name and the value count in version 5. Controller and channel
    // stay at 255 and the NRPN at -1.
    const auto& stored = root.getPresets()[0]->getParams().at (0);
    EXPECT_EQ (stored.value, 3.0f);
    EXPECT_EQ (stored.cc, 255);
    EXPECT_EQ (stored.channel, 255);
    EXPECT_EQ (stored.nrpn, -1);
    EXPECT_EQ (root.getDescription(), "onetwo");

    // Version 8: a factory preset value with its controller character, no channel or NRPN.
    ASSERT_TRUE (load (joinLines ({"V|8",
                                   "N|Main",
                                   "1",
                                   "4|0|0|P",
                                   "1",
                                   "2|0|4|0|1|Level|1|0.5|3|1|9",
                                   "IM|0",
                                   "IS|0",
                                   "OM|0",
                                   "OS|0",
                                   "0",
                                   "0",
                                   "0",
                                   "FP|1",
                                   "Soft|1",
                                   "Level|3|||2|9",
                                   "640|480|main.png",
                                   "[D]",
                                   "one",
                                   "two",
                                   "[EOD]"})));

    // The controller is stored as one raw character, and here that character is the separator
    // itself. "Level|3|||2|9" must give '|', which is 124, so a reader that merely splits the line
    // at the separators would get this wrong. The 2 and the 9 after it are not read in version 8.
    const auto& eighth = root.getPresets().at (0)->getParams().at (0);
    EXPECT_EQ (eighth.cc, '|');
    EXPECT_EQ (eighth.channel, 255);
    EXPECT_EQ (eighth.nrpn, -1);
    // Version 8 reads one parameter field more than version 5, so the same line now yields
    // controller 9, still without a channel.
    EXPECT_EQ (this->probe (0).param (0)->getMidiCc(), 9);
    EXPECT_EQ (this->probe (0).param (0)->getMidiChannel(), 255);
    // Version 8 joins the description lines with a line feed, where version 5 ran them together as
    // "onetwo".
    EXPECT_EQ (root.getDescription(), "one\ntwo");
}

// Puts three special rules into one text, one for each module: the parameters of the first are
// published although their lines say 0, the second is found as the sidechain, and the third has
// one parameter listed by the text view, one listed with 0 and one not mentioned.
TEST_F (AlgorithmTextTest, LegacyTextsPublishAUniverseFindTheSidechainAndListOnlyNamedParameters)
{
    ASSERT_TRUE (load (joinLines ({"V|12",
                                   "N|Main",
                                   "3",
                                   "15|0|0|Universe",
                                   "2",
                                   "0|0|1|0|0|Dimmer",
                                   "0|0|1|0|0|Strobe",
                                   "IM|0",
                                   "IS|0",
                                   "OM|0",
                                   "OS|0",
                                   "17|0|0|Side",
                                   "0",
                                   "IM|0",
                                   "IS|0",
                                   "OM|0",
                                   "OS|0",
                                   "16|0|0|Channels",
                                   "3",
                                   "0|0|1|0|1|Red",
                                   "0|0|1|0|1|Level",
                                   "0|0|1|0|1|Green",
                                   "IM|0",
                                   "IS|0",
                                   "OM|0",
                                   "OS|0",
                                   "0",
                                   "0",
                                   "0",
                                   "FP|0",
                                   "1|1|m.png",
                                   "p.png",
                                   "0",
                                   "TV|2|1|0|0|0|0|t.png",
                                   "Level|1",
                                   "Red|0"})));

    // A lighting universe publishes all its channels, whatever its lines say.
    for (auto* param : root.getChildren().at (0)->getParams())
        EXPECT_TRUE (isPublished (param)) << param->getName();

    // Module order in the text decides the index, so the second module is the one expected. If the
    // cast gave null and no sidechain had been found, this comparison would still hold, which is
    // why the null check follows.
    EXPECT_EQ (root.getSidechainModule(), dynamic_cast<SidechainInput*> (root.getChildren().at (1)));
    ASSERT_NE (root.getSidechainModule(), nullptr);

    // Only the parameters the text view's lines list, DMX channels included only when listed.
    const auto& listed = root.getTextViewTweak()->getParams();
    // "TV|2|" announces two lines. "Level|1" is listed, "Red|0" is named but switched off, and
    // "Green" does not appear, so one entry remains.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0]->getName(), "Level");
}
} // namespace
