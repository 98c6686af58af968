// "DmxConfig.xml": reading untrusted text into checked values, writing it back, and saving and
// loading a universe's whole configuration with its show.

#include "dmx/config/DmxConfig.h"
#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/ShowHooks.h"
#include "platform/Locks.h"
#include "platform/Log.h"

#include "NestedXml.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Covers a universe's configuration on its way from XML text to values, and from a live universe
// to a file and back. The first tests only parse text and look at the resulting data. The later
// ones use a fixture with a real universe under a root module and a temporary show folder, fill
// it, and load a file over it. Whole configurations are compared through the text written from
// them, while channel names and the published modifier table are checked on their own. The handler
// and the hooks are shared by the process, so each test sets them up and takes them down.
DmxConfigData parse (const juce::String& text)
{
    DmxConfigData data;
    juce::String error;
    EXPECT_TRUE (parseDmxConfig (text, {}, data, error)) << text << ": " << error;
    return data;
}

juce::String inUniverse (const juce::String& sections)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse>" + sections + "</DmxUniverse>";
}

using Strings = std::vector<juce::String>;

//==============================================================================
TEST (DmxConfigFileTest, SectionsAreFoundUnderTheTopElementOrTheWrapper)
{
    // y and h are left out on purpose of the check: a missing attribute must read as no value, not
    // as 0.
    const juce::String window = "<FxWindow x=\"0.25\" w=\"0.5\"/>";

    // The forms are a full document, a bare section, names in lower case, a leading byte order
    // mark, and a section beside a foreign element. The last has two top elements, which is not a
    // well-formed document by itself.
    const juce::String texts[] = {
        inUniverse (window),
        window,
        "<dmxuniverse>" + window.replace ("FxWindow", "fxwindow") + "</dmxuniverse>",
        juce::String::charToString (0xfeff) + inUniverse (window),
        "<Other/>" + window,
    };

    for (const auto& text : texts)
    {
        const auto data = parse (text);
        // Quarters and halves are exact in binary, so comparing for equality is sound. An empty
        // optional would not equal the number.
        EXPECT_EQ (data.fxWindow[0], 0.25f) << text;
        EXPECT_FALSE (data.fxWindow[1].has_value()) << text;
        EXPECT_EQ (data.fxWindow[2], 0.5f) << text;
    }
}

TEST (DmxConfigFileTest, UnreadableTextGivesTheEmptyConfigurationAndAnError)
{
    const juce::String texts[] = {
        "<DmxUniverse>",
        "<DmxUniverse x=\"1></DmxUniverse>",
        "<DmxUniverse><!-- never closed </DmxUniverse>",
        // A processing instruction followed by text would hang the XML parser.
        inUniverse ("<DmxFixtures><?pi?>x</DmxFixtures>"),
        // ... and so would a second declaration with text after it.
        "<?xml version=\"1.0\"?><?xml version=\"1.0\"?>x<DmxUniverse/>",
    };

    for (const auto& text : texts)
    {
        DmxConfigData data;
        // A fixture is put in beforehand so the test can tell a parser that resets its result on
        // failure from one that merely leaves it untouched.
        data.fixtures.emplace_back (nullptr, 1, 2, "a", "b");
        juce::String error;

        EXPECT_FALSE (parseDmxConfig (text, {}, data, error)) << text;
        EXPECT_TRUE (error.isNotEmpty()) << text;
        EXPECT_TRUE (data.fixtures.empty()) << text;
        // The empty configuration is not blank: it holds one default output and a preset called
        // "Default", which is also the current one.
        EXPECT_EQ (data.outputs, std::vector<DmxOut> (1));
        ASSERT_EQ (data.chModPresets.size(), 1u);
        EXPECT_EQ (data.chModPresets[0].getName(), "Default");
        EXPECT_EQ (data.currentChModPreset, "Default");
    }

    // An empty text is a readable, empty configuration.
    const auto empty = parse ({});
    EXPECT_FALSE (empty.hasPerfPanel);
    EXPECT_EQ (empty.outputs.size(), 1u);
}

TEST (DmxConfigFileTest, TheGridKeepsBankAndPresetListsAligned)
{
    struct Case
    {
        juce::String element;
        bool hasPanel;
        Strings banks, presets;
    };

    // Entry i of both lists belongs to button i, so gaps become empty texts: a count of 2 with
    // only b0 and p1 gives {"A", ""} and {"", "y"}. Attributes past the count are ignored. A count
    // of 0 or below is still a panel with no buttons; only a missing count means there is no
    // panel.
    const Case cases[] = {
        {"<FxPerfPanel numButtons=\"3\" b0=\"A\" b2=\"C\" p0=\"x\" p1=\"y\" p2=\"z\"/>",
         true,
         {"A", "", "C"},
         {"x", "y", "z"}},
        {"<FxPerfPanel numButtons=\"2\" b0=\"A\" p1=\"y\" b5=\"ignored\"/>", true, {"A", ""}, {"", "y"}},
        {"<FxPerfPanel numButtons=\"0\" b0=\"A\"/>", true, {}, {}},
        {"<FxPerfPanel numButtons=\"-7\"/>", true, {}, {}},
        {"<FxPerfPanel b0=\"A\"/>", false, {}, {}},
    };

    for (const auto& c : cases)
    {
        const auto data = parse (inUniverse (c.element));
        EXPECT_EQ (data.hasPerfPanel, c.hasPanel) << c.element;
        EXPECT_EQ (data.perfBankNames, c.banks) << c.element;
        EXPECT_EQ (data.perfPresetNames, c.presets) << c.element;
    }

    // A huge count is cut to the largest grid.
    for (const juce::String count : {"2147483647", "99999999999999999999", "1e9"})
    {
        DmxConfigData data;
        juce::String error;
        DmxConfigReadOptions options;
        // With 160 buttons the last attribute is b159, which is why that one is set in the text.
        options.maxPerfButtons = 160;
        ASSERT_TRUE (parseDmxConfig (inUniverse ("<FxPerfPanel numButtons=\"" + count + "\" b159=\"last\"/>"), options,
                                     data, error));
        // "1e9" is read as an integer that stops at the letter, giving 1. The two long digit
        // strings end at the limit of 160 instead of wrapping to some other count.
        const auto expected = count == "1e9" ? 1u : 160u;
        ASSERT_EQ (data.perfBankNames.size(), expected) << count;
        EXPECT_EQ (data.perfPresetNames.size(), expected) << count;

        if (expected == 160u)
        {
            EXPECT_EQ (data.perfBankNames.back(), "last");
        }
    }
}

TEST (DmxConfigFileTest, FixturesOutsideTheUniversesNeverGetThrough)
{
    struct Case
    {
        juce::String from, to;
        bool kept;
    };

    // A fixture is kept when both numbers are there and 1 <= from <= to <= 8192, the last channel
    // of 16 universes of 512. Numbers too large for an int are refused too, not wrapped into the
    // range.
    const Case cases[] = {
        {"1", "4", true},
        {"8190", "8192", true},
        {"8192", "8192", true},
        {"0", "4", false},
        {"-3", "2", false},
        {"5", "4", false},
        {"8190", "8193", false},
        {"", "4", false},
        {"1", "", false},
        {"99999999999", "99999999999", false},
        {"-99999999999", "3", false},
        {"abc", "3", false},
    };

    for (const auto& c : cases)
    {
        juce::String attributes = "name=\"DmxLibrary/Par.dmx\" disp=\"Par\"";

        // An empty string in the case leaves the attribute out altogether instead of writing it
        // with an empty value.
        if (c.from.isNotEmpty())
            attributes << " from=\"" << c.from << "\"";

        if (c.to.isNotEmpty())
            attributes << " to=\"" << c.to << "\"";

        const auto data = parse (inUniverse ("<DmxFixtures><DmxFixture " + attributes +
                                             "><DmxHead xpos=\"0.5\"/>"
                                             "</DmxFixture></DmxFixtures>"));
        ASSERT_EQ (data.fixtures.size(), c.kept ? 1u : 0u) << c.from << ".." << c.to;

        if (c.kept)
        {
            EXPECT_EQ (data.fixtures[0].from, c.from.getIntValue());
            ASSERT_EQ (data.fixtures[0].heads.size(), 1u);
            EXPECT_EQ (data.fixtures[0].heads[0].xpos, 0.5f);
            // The head in the text gives no index, so it takes the fixture's first channel.
            EXPECT_EQ (data.fixtures[0].heads[0].index, data.fixtures[0].from);
        }
    }
}

TEST (DmxConfigFileTest, PatchesWithNumbersThePatchParserRefusesAreLeftOut)
{
    struct Case
    {
        juce::String element;
        bool kept;
    };

    // All three numbers must be present. Faders and target run from 1 to 8192, and endFader may
    // also be -1, though not -2 and not missing.
    const Case cases[] = {
        {"<DmxPatch startFader=\"200\" endFader=\"-1\" targetCh=\"340\"/>", true},
        {"<DmxPatch startFader=\"3\" endFader=\"9\" targetCh=\"35\"/>", true},
        {"<DmxPatch startFader=\"8192\" endFader=\"8192\" targetCh=\"1\"/>", true},
        {"<DmxPatch startFader=\"3\" targetCh=\"35\"/>", false},
        {"<DmxPatch startFader=\"0\" endFader=\"-1\" targetCh=\"35\"/>", false},
        {"<DmxPatch startFader=\"3\" endFader=\"-2\" targetCh=\"35\"/>", false},
        {"<DmxPatch startFader=\"3\" endFader=\"9\" targetCh=\"8193\"/>", false},
        {"<DmxPatch startFader=\"3\" endFader=\"9\"/>", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (inUniverse ("<DmxPatches>" + c.element + "</DmxPatches>")).patches.size(), c.kept ? 1u : 0u)
            << c.element;
}

TEST (DmxConfigFileTest, ModifiersKeepTheirFieldsAndStayInsideTheTable)
{
    // chNum counts from 0, so 8191 is the last valid entry. Of the seven modifiers here, the one
    // without a number, the one at 8192 and the one at -5 are dropped, which leaves four.
    const auto data = parse (inUniverse ("<DmxChModPresets currentPreset=\"Show\">"
                                         "<DmxChMods name=\"Show\">"
                                         "<DmxChMod chNum=\"0\" overrideOn=\"1\" overrideVal=\"300\"/>"
                                         "<DmxChMod chNum=\"5\" skew=\"2.5\" symmetric=\"1\" minVal=\"10.0\" "
                                         "maxVal=\"200.0\" scale=\"0.5\" shift=\"0.2\"/>"
                                         "<DmxChMod chNum=\"7\" shift=\"0.1\"/>"
                                         "<DmxChMod chNum=\"9\" skew=\"-1\" scale=\"nan\" shift=\"inf\"/>"
                                         "<DmxChMod overrideOn=\"1\"/>"
                                         "<DmxChMod chNum=\"8192\" overrideOn=\"1\"/>"
                                         "<DmxChMod chNum=\"-5\" overrideOn=\"1\"/>"
                                         "</DmxChMods>"
                                         "</DmxChModPresets>"));

    EXPECT_EQ (data.currentChModPreset, "Show");
    ASSERT_EQ (data.chModPresets.size(), 2u) << "an empty Default is added";
    // Presets from the file keep their place and the added one comes after them.
    EXPECT_EQ (data.chModPresets[1].getName(), "Default");

    const auto& mods = data.chModPresets[0].modifiers;
    EXPECT_EQ (mods.size(), 4u);
    ASSERT_EQ (mods.count (0), 1u);
    EXPECT_TRUE (mods.at (0).isOverrideOn());
    // The 300 in the text is limited to the largest channel value.
    EXPECT_EQ (mods.at (0).getOverrideVal(), 255);

    ASSERT_EQ (mods.count (5), 1u);
    const auto& m = mods.at (5);
    EXPECT_DOUBLE_EQ (m.getSkew(), 2.5);
    EXPECT_TRUE (m.isSymmetric());
    EXPECT_EQ (m.minVal, 10);
    EXPECT_EQ (m.maxVal, 200);
    EXPECT_DOUBLE_EQ (m.scale, 0.5);
    EXPECT_DOUBLE_EQ (m.shift, 0.2);

    ASSERT_EQ (mods.count (7), 1u);
    EXPECT_TRUE (mods.at (7).modified) << "shift alone modifies";

    ASSERT_EQ (mods.count (9), 1u) << "a neutral modifier is stored for a channel without an entry";
    // A skew of -1, a scale of "nan" and a shift of "inf" leave the fields as they were, so the
    // entry exists but changes nothing.
    EXPECT_FALSE (mods.at (9).modified) << "numbers that are no numbers are not taken";

    // The written text carries shift, and reads back the same.
    const auto text = writeDmxConfigText (data);
    EXPECT_TRUE (text.contains ("shift=\"0.2\""));
    // Comparing text with text covers every field that is written, without needing an equality
    // test for each type.
    EXPECT_EQ (writeDmxConfigText (parse (text)), text);
}

TEST (DmxConfigFileTest, OutputsTakeThePresentAttributesOverTheDefaults)
{
    const auto data = parse (inUniverse ("<DmxOuts>"
                                         "<DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" net=\"1\" "
                                         "subnet=\"2\" universe=\"3\" universeMask=\"6\"/>"
                                         "<DmxOut isOpenBox=\"7\" hwSerial=\"1234\"/>"
                                         "</DmxOuts>"));
    ASSERT_EQ (data.outputs.size(), 2u);

    // The expected outputs start from a default DmxOut and change only what the text names, so
    // attributes left out are compared with their defaults.
    DmxOut artnet;
    artnet.isArtnet = true;
    artnet.broadcast = false;
    artnet.ipAddress = "127.0.0.1";
    artnet.net = 1;
    artnet.subnet = 2;
    artnet.universe = 3;
    artnet.universeMask = 6;
    EXPECT_EQ (data.outputs[0], artnet);

    DmxOut usb;
    // The flag was written as "7"; a number other than 1 also counts as true.
    usb.isOpenBox = true;
    usb.hwSerial = "1234";
    EXPECT_EQ (data.outputs[1], usb);

    // Even an empty list of outputs yields one default output.
    EXPECT_EQ (parse (inUniverse ("<DmxOuts/>")).outputs, std::vector<DmxOut> (1));
}

TEST (DmxConfigFileTest, HostileNumbersAndLongTextsAreReadSafely)
{
    const auto longName = juce::String::repeatedString ("n", 5000);
    const auto data = parse (inUniverse ("<MidiAssignments><Param name=\"" + longName +
                                         "\" val=\"-99999999999999\" nrpn=\"99999999999\"/></MidiAssignments>"
                                         "<FxWindow x=\"1e400\" y=\"-1e400\" w=\"nan\" h=\"0.5\"/>"));

    ASSERT_EQ (data.midiAssignments.size(), 1u);
    EXPECT_EQ (data.midiAssignments[0].name, longName);
    // Numbers too large for an int stop at its limits; they do not wrap round to an ordinary
    // looking value.
    EXPECT_EQ (data.midiAssignments[0].val, std::numeric_limits<int>::min());
    EXPECT_EQ (data.midiAssignments[0].nrpn, std::numeric_limits<int>::max());
    EXPECT_EQ (data.midiAssignments[0].channel, 0);
    // 1e400 is beyond a double and becomes infinite. Infinite values and "nan" leave their slot
    // unset, while h in the same element is still taken.
    EXPECT_FALSE (data.fxWindow[0].has_value());
    EXPECT_FALSE (data.fxWindow[1].has_value());
    EXPECT_FALSE (data.fxWindow[2].has_value());
    EXPECT_EQ (data.fxWindow[3], 0.5f);
}

//==============================================================================
/** A root with two parameters and a universe, a show folder and a fixture library. */
class DmxConfigTest : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Taken before the universe is added, and matched by the release in TearDown after the
        // modules are gone.
        DmxHandler::addReference();
        DmxHandler::getInstance();
        // The root owns the universe and deletes it in TearDown; the fixture keeps a plain
        // pointer.
        universe = dynamic_cast<DmxUniverse*> (root.addModule (DmxUniverse::typeId, {}));
        ASSERT_NE (universe, nullptr);

        // The root's parameter list (normally its children's published parameters; the root does not own them).
        root.addParam (volume.get());
        // The order matters: MIDI assignments are matched by position, with Volume first and
        // Crossfade second.
        root.addParam (crossfade.get());

        show = folders.root().getChildFile ("Show");
        ASSERT_TRUE (show.createDirectory());
        // saveDmxConfig and loadDmxConfig take no path, so they find DmxConfig.xml through this
        // folder.
        root.setShowFolder (show.getFullPathName());

        // Library paths such as "DmxLibrary/Test/Rgbd.dmx" are given relative to the data folder.
        const auto library = folders.dataFolder().getChildFile ("DmxLibrary/Test");
        ASSERT_TRUE (library.createDirectory());
        ASSERT_TRUE (library.getChildFile ("Rgbd.dmx")
                         .replaceWithText ("Red\nD,0,255,\nGreen\nD,0,255,\nBlue\nD,0,255,\nDimmer\nD,0,255,\n"));
        // The Colour channel has two value ranges, so a value of 200 has a name of its own, Red,
        // that channelNames can check.
        ASSERT_TRUE (library.getChildFile ("Spot.dmx")
                         .replaceWithText ("Pan\nV,0,255,\nTilt\nV,0,255,\nDimmer\nD,0,255,\n"
                                           "Colour\nO,0,127,White\nO,128,255,Red\n"));
    }

    void TearDown() override
    {
        // These two are static and outlive the test, so a hook left in place would still be called
        // in the tests that follow.
        setShowConfigReader (nullptr);
        DmxUniverse::saveConfigFunction = nullptr;
        // Done while the pointer is still valid; the next call deletes the universe.
        DmxUniverse::clearLastConstructed (universe);
        root.deleteAllModules();
        DmxHandler::release();
    }

    /** Every part of the configuration set to something other than its default. */
    void buildFullConfiguration()
    {
        // The fixtures fill channels 10 to 13 and 8189 to 8192, so the second ends exactly on the
        // last channel. A failed ASSERT in this helper leaves only the helper, not the test that
        // called it.
        ASSERT_EQ (loadFixtureFromLibrary (universe, "Par", "DmxLibrary/Test/Rgbd.dmx", 10, true, false, false), 4);
        ASSERT_EQ (loadFixtureFromLibrary (universe, "Spot", "DmxLibrary/Test/Spot.dmx", 8189, true, false, false), 4);
        ASSERT_EQ (universe->getConfig().getFixtures().size(), 2u);
        // Renaming a channel of the first fixture changes that fixture's display name, which the
        // round trip checks as disp.
        universe->renameChannel (10, "Front Par", false);
        // 8190 is the second channel of the Spot fixture: any channel inside a fixture, not just
        // its first, serves to address it.
        universe->setFixtureColour (8190, 4);

        auto& heads = universe->getConfig().getFixture (0)->heads;
        ASSERT_FALSE (heads.empty());
        heads[0].xpos = 0.3f;
        heads[0].beamDir = 90.0f;
        heads[0].panRev = true;
        // The copy is made after the first head's changes, so both share them, and the next lines
        // set the second apart.
        heads.push_back (heads[0]);
        heads[1].ypos = 0.7f;
        heads[1].showLbl = 0;

        juce::String error;
        // The two patch forms, a single fader and a range of faders 3 to 9, have the same numbers
        // as the first two cases of the patch test above.
        ASSERT_TRUE (parsePatchString (universe, "200:340", error)) << error;
        ASSERT_TRUE (parsePatchString (universe, "3/9:35", error)) << error;

        rootParam ("Volume")->assignMidiCc (2, 7);
        rootParam ("Volume")->assignMidiNrpn (2, 300);

        universe->getConfig().setFxWindow ({0.1f, 0.2f, 0.5f, 0.6f});
        // The gaps sit at different places in the two lists, so a reader or writer that skipped
        // empty names would shift them against each other and be caught.
        universe->getConfig().setPerfButtons ({"B1", "", "B3"}, {"P1", "P2", ""});

        DmxOut usb;
        usb.universeMask = 4;
        usb.hwSerial = "123";
        DmxOut artnet;
        artnet.isArtnet = true;
        artnet.broadcast = false;
        artnet.ipAddress = "127.0.0.1";
        artnet.net = 1;
        artnet.subnet = 2;
        artnet.universe = 3;
        artnet.universeMask = 3;
        universe->getConfig().setOutputs ({usb, artnet});

        // The presets are rebuilt from nothing, and Show is selected before the modifiers are set
        // so that they end up in it and not in Default.
        universe->getConfig().setChModPresets ({});
        DmxUniverse::addChModPreset (*universe, "Default");
        DmxUniverse::addChModPreset (*universe, "Show");
        ASSERT_TRUE (DmxUniverse::selectChModPreset (*universe, "Show", true));

        DmxChMod fixed;
        fixed.setOverrideOn (true);
        fixed.setOverrideVal (200);
        DmxChMod curved;
        curved.setSkew (2.0);
        curved.setSymmetric (true);
        DmxChMod shaped;
        shaped.setMinVal (10);
        shaped.setMaxVal (200);
        shaped.setScale (0.5);
        // shift is assigned as a plain field, so updateModified follows to bring the modified flag
        // into line with it.
        shaped.shift = 0.2;
        shaped.updateModified();

        universe->setChannelChMod (0, fixed);
        universe->setChannelChMod (5, curved);
        // Index 8191 is channel 8192, the far end of the table.
        universe->setChannelChMod (8191, shaped);
        // Puts the three modifiers into the current preset, so that a later save writes them under
        // Show.
        universe->storeChModPreset();
    }

    /** The root parameter of that name. */
    ADspParam* rootParam (const juce::String& name) const
    {
        // Searches by name in list order. When nothing matches, the test fails with the names that
        // do exist, and null is returned.
        for (auto* param : root.getParams())
            if (param->getNameRef() == name)
                return param;

        juce::StringArray names;

        for (auto* param : root.getParams())
            names.add (param->getNameRef());

        ADD_FAILURE() << name << " not in " << names.joinIntoString (", ");
        return nullptr;
    }

    /** The channel names, function texts and a value name of the fixtures' channels. */
    std::vector<juce::String> channelNames() const
    {
        std::vector<juce::String> names;

        // These are the channels of both fixtures, with none left out.
        for (int channel : {10, 11, 12, 13, 8189, 8190, 8191, 8192})
        {
            auto* param = universe->getChannelParamByNumber (channel);
            // The value 200 lies in the 128 to 255 range of the Spot's Colour channel on 8192, so
            // the item text there depends on the library file having been read again.
            names.push_back (param->getChannelName() + "|" + param->getLabel() + "|" + param->getItemText (200));
        }

        return names;
    }

    juce::File configFile() const { return show.getChildFile ("DmxConfig.xml"); }

    // Declared before the parameters because they are built with its address, and members are
    // destroyed in reverse order, so it also outlives them.
    CompoundModule root{CompoundModule::typeId, "Lumora", 44100, nullptr, false};
    std::unique_ptr<ADspParam> volume = std::make_unique<ADspParam> (&root, "Volume", 0, 1, 0, false, false);
    std::unique_ptr<ADspParam> crossfade = std::make_unique<ADspParam> (&root, "Crossfade", 0, 1, 0, false, false);
    DmxUniverse* universe = nullptr;
    juce::File show;
};

TEST_F (DmxConfigTest, AFullConfigurationSurvivesASaveAndALoad)
{
    buildFullConfiguration();
    const auto before = writeDmxConfigText (collectDmxConfig (*universe));
    const auto namesBefore = channelNames();

    ASSERT_TRUE (saveDmxConfig (*universe));
    ASSERT_TRUE (configFile().existsAsFile());

    // xmllint is optional: the shell returns 0 only when it is installed, and the check is left
    // out otherwise.
    if (std::system ("command -v xmllint >/dev/null 2>&1") == 0)
    {
        const auto command = "xmllint --noout " + configFile().getFullPathName().quoted() + " 2>&1";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0) << configFile().loadFileAsString();
    }

    // Away to the empty configuration, then back from the file.
    const auto cleared = loadDmxConfigFrom (*universe, show.getChildFile ("missing.xml"));
    // Loading a file that does not exist empties the universe, so whatever is found after the next
    // load must have come from the saved file.
    EXPECT_TRUE (cleared.usedDefaults);
    EXPECT_TRUE (universe->getConfig().getFixtures().empty());
    EXPECT_EQ (rootParam ("Volume")->getMidiCc(), 7) << "nothing to assign leaves the assignment alone";

    // An empty configuration does not touch MIDI assignments, so this one is cleared by hand;
    // otherwise the old value would pass for a loaded one.
    rootParam ("Volume")->clearMidiCc();
    const auto loaded = loadDmxConfigFrom (*universe, configFile());
    EXPECT_FALSE (loaded.usedDefaults) << loaded.problem;
    EXPECT_TRUE (loaded.hasPerfPanel);

    // The text is collected anew from the live universe, so this compares what the load put into
    // place, not the file with itself.
    EXPECT_EQ (writeDmxConfigText (collectDmxConfig (*universe)), before);
    EXPECT_EQ (channelNames(), namesBefore);
    EXPECT_EQ (universe->getCurrentChModPresetName(), "Show");
    EXPECT_FALSE (universe->isChModPresetModified());
    EXPECT_EQ (universe->getConfig().getFixtures()[0].disp, "Front Par");
    EXPECT_EQ (universe->getConfig().getFixtures()[1].colour, 4);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].heads.size(), 2u);
    EXPECT_NE (universe->getConfig().getFixtures()[0].heads[0].red, nullptr) << "the heads are linked again";
    // Loading must also hand the outputs to the handler, not just keep them in the universe's
    // configuration.
    EXPECT_EQ (DmxHandler::getInstance()->getOutputSettings().outputs, universe->getConfig().getOutputs());

    {
        // The modifier table is shared and read under its lock; the block releases the lock as
        // soon as the checks are done.
        const juce::ScopedLock lock (platform::channelTableLock());
        const auto& table = DmxHandler::table().chMods;
        EXPECT_EQ (table[0].getOverrideVal(), 200);
        EXPECT_DOUBLE_EQ (table[8191].shift, 0.2);
        EXPECT_FALSE (table[1].modified);
    }
}

TEST_F (DmxConfigTest, AMissingOrUnreadableFileLoadsTheEmptyConfigurationAndSaysSo)
{
    struct Case
    {
        const char* what;
        const char* text;
    };

    // A null text stands for deleting the file.
    const Case cases[] = {{"missing", nullptr}, {"not XML", "<DmxUniverse><DmxFixtures>"}, {"binary", "\x01\x02<<>>"}};

    for (const auto& c : cases)
    {
        // Built again on every pass, since each load empties the universe and the next case must
        // have something to clear.
        buildFullConfiguration();
        ASSERT_TRUE (saveDmxConfig (*universe));
        ASSERT_TRUE (c.text == nullptr ? configFile().deleteFile() : configFile().replaceWithText (c.text));

        const auto result = loadDmxConfigFrom (*universe, configFile());
        EXPECT_TRUE (result.usedDefaults) << c.what;
        EXPECT_TRUE (result.problem.isNotEmpty()) << c.what;
        EXPECT_FALSE (result.hasPerfPanel) << c.what;
        EXPECT_FALSE (loadDmxConfig (*universe)) << c.what;

        EXPECT_TRUE (universe->getConfig().getFixtures().empty()) << c.what;
        EXPECT_TRUE (universe->getConfig().getSoftPatches().empty()) << c.what;
        EXPECT_TRUE (universe->getConfig().getPerfBankNames().empty()) << c.what;
        EXPECT_EQ (universe->getConfig().getOutputs(), std::vector<DmxOut> (1)) << c.what;
        EXPECT_EQ (universe->getChModPresetNames(), juce::StringArray ("Default")) << c.what;
        EXPECT_EQ (universe->getCurrentChModPresetName(), "Default") << c.what;
        // A channel without a fixture is named by its number within its universe: 8190 lies in the
        // sixteenth, which starts after 7680, so its name is "510".
        EXPECT_EQ (universe->getChannelParamByNumber (10)->getChannelName(), "10") << c.what;
        EXPECT_EQ (universe->getChannelParamByNumber (8190)->getChannelName(), "510") << c.what;
        EXPECT_TRUE (universe->getChannelParamByNumber (10)->getFixtureName().isEmpty()) << c.what;

        const juce::ScopedLock lock (platform::channelTableLock());
        // The full configuration overrides entry 0, so this shows that the table was cleared as
        // well as the preset list.
        EXPECT_FALSE (DmxHandler::table().chMods[0].modified) << c.what;
    }
}

TEST_F (DmxConfigTest, AFileNestedTooDeepIsRefusedAndLeftAsItIs)
{
    // Deep enough to overflow the stack of the thread that reads it, were it parsed.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse><DmxFixtures>" +
                      lumora::test::nestedElements (lumora::test::hostileDepth, "DmxFixture") +
                      "</DmxFixtures></DmxUniverse>\n";
    // With a full configuration in place first, the empty fixture list further down proves that a
    // refused file also clears the old show.
    buildFullConfiguration();
    ASSERT_TRUE (configFile().replaceWithText (text));
    // The file is read back for the later comparison because JUCE may write line endings that
    // differ from those in the text.
    const auto written = configFile().loadFileAsString();
    // The capture has to exist before the load, or the refusal would be logged unseen.
    const platform::ScopedLogCapture log;

    const auto result = loadDmxConfigFrom (*universe, configFile());

    EXPECT_TRUE (result.usedDefaults);
    EXPECT_TRUE (result.problem.contains ("nested deeper than 256 levels")) << result.problem;
    EXPECT_TRUE (log.contains ("XML nested deeper than 256 levels refused"));
    EXPECT_TRUE (log.contains (configFile().getFullPathName()));
    EXPECT_TRUE (universe->getConfig().getFixtures().empty());
    // The texts are compared inside EXPECT_TRUE, so a failure does not print the whole deeply
    // nested file twice.
    EXPECT_TRUE (configFile().loadFileAsString() == written) << "the file is left as it is";
}

TEST_F (DmxConfigTest, ACurrentProfileThatIsMissingSelectsDefault)
{
    buildFullConfiguration();
    // The file names a current preset it does not contain; its only preset is an empty Default.
    ASSERT_TRUE (configFile().replaceWithText (inUniverse ("<DmxChModPresets currentPreset=\"Gone\">"
                                                           "<DmxChMods name=\"Default\"/></DmxChModPresets>")));
    loadDmxConfigFrom (*universe, configFile());

    EXPECT_EQ (universe->getCurrentChModPresetName(), "Default");
    const juce::ScopedLock lock (platform::channelTableLock());
    // Entry 0 held the override of Show before the load, so falling back by name alone would not
    // be enough: the table must be published again.
    EXPECT_FALSE (DmxHandler::table().chMods[0].modified) << "the last show's profile is not left published";
}

TEST_F (DmxConfigTest, AssignmentsMatchByPositionAndName)
{
    // The test rests on this order, so it is checked before the file is written.
    ASSERT_EQ (root.getParams(), (std::vector<ADspParam*>{volume.get(), crossfade.get()}));

    ASSERT_TRUE (
        configFile().replaceWithText (inUniverse ("<MidiAssignments>"
                                                  "<Param name=\"Volume\" val=\"5\" nrpn=\"300\" channel=\"3\"/>"
                                                  "<Param name=\"Volume\" val=\"6\" nrpn=\"-1\" channel=\"4\"/>"
                                                  "<Param name=\"Crossfade\" val=\"8\" nrpn=\"-1\" channel=\"3\"/>"
                                                  "</MidiAssignments>")));
    loadDmxConfigFrom (*universe, configFile());

    // An assignment is applied only where position and name agree. The second Volume entry sits at
    // Crossfade's position, so it changes neither parameter and Volume keeps 5.
    EXPECT_EQ (volume->getMidiCc(), 5);
    EXPECT_EQ (volume->getNrpn(), 300);
    EXPECT_EQ (volume->getMidiChannel(), 3);
    // 255 is the controller number of a parameter that has none assigned.
    EXPECT_EQ (crossfade->getMidiCc(), 255) << "the second Param names another parameter; the third has no place";
}

TEST_F (DmxConfigTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    buildFullConfiguration();
    const auto nowhere = folders.root().getChildFile ("no/such/folder/DmxConfig.xml");
    EXPECT_FALSE (saveDmxConfigTo (*universe, nowhere));
    // A save does not create missing parent folders.
    EXPECT_FALSE (nowhere.exists());
    EXPECT_TRUE (DmxHandler::getInstance()->getStatusText().contains ("DmxConfig.xml"));

    // A folder in the way of the file: the write fails and the folder is left alone.
    ASSERT_TRUE (configFile().createDirectory());
    EXPECT_FALSE (saveDmxConfig (*universe));
    EXPECT_TRUE (configFile().isDirectory());

    root.setShowFolder ({});
    // Without a show folder there is no place for the file, so the save reports failure.
    EXPECT_FALSE (saveDmxConfig (*universe));
}

TEST_F (DmxConfigTest, LoadingTheShowAgainGivesTheSameFixturesHeadsAndNames)
{
    // With the hooks in place, loading the root's banks and presets also reads the universe's
    // configuration, which the next lines rely on.
    installDmxConfigHooks();
    EXPECT_FALSE (root.loadBanksAndPresets (show.getFullPathName())) << "a show without a configuration file";
    EXPECT_EQ (universe->getCurrentChModPresetName(), "Default");

    ASSERT_EQ (loadFixtureFromLibrary (universe, "Par", "DmxLibrary/Test/Rgbd.dmx", 10, true, true, false), 4);
    ASSERT_TRUE (configFile().existsAsFile()) << "patching with save writes the show's file";

    // This changes the head directly, and nothing is written until a save is asked for.
    universe->getConfig().getFixture (0)->heads[0].xpos = 0.6f;
    universe->getConfig().requestSave();
    // The requested save is deferred to the timer, which is driven by hand here; three calls are
    // enough for the file to be written.
    universe->timerCallback();
    universe->timerCallback();
    universe->timerCallback();

    const auto fixturesBefore = writeDmxConfigText (collectDmxConfig (*universe));
    const auto namesBefore = channelNames();

    // Emptying the fixtures in memory means that the head position of 0.6 can come back only from
    // the file.
    universe->getConfig().clearFixtures();
    // No buttons were set in this test, but a panel with a count of 0 still counts as a grid.
    EXPECT_TRUE (root.loadBanksAndPresets (show.getFullPathName())) << "the saved file has a grid";

    EXPECT_EQ (writeDmxConfigText (collectDmxConfig (*universe)), fixturesBefore);
    EXPECT_EQ (channelNames(), namesBefore);
    ASSERT_EQ (universe->getConfig().getFixtures().size(), 1u);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].heads[0].xpos, 0.6f) << "the pending save ran";
}
} // namespace
