// Fixtures, heads and soft patches: their XML, head linking, patching from the fixture library,
// the editor's fixture operations, the pan and tilt queries and the soft-patch text.

#include "dmx/DmxFixtures.h"
#include "dmx/DmxChannelParam.h"
#include "dmx/DmxHandler.h"
#include "dmx/DmxUniverse.h"
#include "engine/ChangeCodes.h"
#include "engine/CompoundModule.h"
#include "platform/DialogService.h"
#include "platform/Locks.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include "../engine/CoreTestModules.h"
#include "../support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
//==============================================================================
// The records alone

TEST (DmxChannelPatchTest, TextAndXml)
{
    // An end of -1 marks a patch of a single channel, and its text leaves out the slash part. A
    // range of one channel, start 1 and end 1, still writes "1/1", so the two forms can be told
    // apart in the text.
    struct Case
    {
        int start, end, target;
        const char* text;
    };

    for (const auto& c : {Case{200, -1, 340, "200:340"}, Case{3, 9, 35, "3/9:35"}, Case{1, 1, 8192, "1/1:8192"}})
    {
        const DmxChannelPatch patch (c.start, c.end, c.target);
        EXPECT_EQ (patch.getText(), c.text);

        // Attributes are checked by position as well as by value, so a changed writing order in
        // createXml fails here even when the contents are right.
        const auto xml = patch.createXml();
        EXPECT_EQ (xml->getTagName(), "DmxPatch");
        ASSERT_EQ (xml->getNumAttributes(), 3);
        EXPECT_EQ (xml->getAttributeName (0), "startFader");
        EXPECT_EQ (xml->getAttributeName (1), "endFader");
        EXPECT_EQ (xml->getAttributeName (2), "targetCh");
        EXPECT_EQ (xml->getIntAttribute ("startFader"), c.start);
        EXPECT_EQ (xml->getIntAttribute ("endFader"), c.end);
        EXPECT_EQ (xml->getIntAttribute ("targetCh"), c.target);
    }
}

// The layout fields get values unlike a fresh head's, such as 0.3 and 0.7 for a place that starts
// at 0.1 and 0.1, so a field lost between createXml and readXml can't pass by falling back to its
// default.
TEST (DmxFixtureHeadTest, WritesItsLayoutInOrderAndReadsItBack)
{
    DmxFixtureHead head (17);
    head.xpos = 0.3f;
    head.ypos = 0.7f;
    head.sz = 0.05f;
    head.scale = 2.5f;
    head.showLbl = 0;
    head.beamHue = 0.61f;
    head.beamSat = 0.9f;
    // The long fraction here and the tiny exponent in orientZ try the number text: it must carry
    // enough digits, and accept an exponent, for the read head to compare equal.
    head.beamDist = 0.123456789f;
    head.beamDir = 95.5f;
    head.beamWidth = 12.0f;
    head.panRange = 630.0f;
    head.tiltRange = 270.0f;
    head.orientX = -1.5f;
    head.orientY = 2.25f;
    head.orientZ = 1.0e-7f;
    head.panRev = true;
    head.tiltRev = true;
    head.movingYoke = false;
    // The marker is set only to show that it is left out: the attribute count below has no room
    // for it, and the head read back has it false.
    head.marker = true;

    const auto xml = head.createXml();
    EXPECT_EQ (xml->getTagName(), "DmxHead");

    const juce::StringArray order{"xpos",    "ypos",     "sz",      "scale",     "showLbl",  "beamHue",
                                  "beamSat", "beamDist", "beamDir", "beamWidth", "panRange", "tiltRange",
                                  "orientX", "orientY",  "orientZ", "panRev",    "tiltRev",  "movingYoke"};
    ASSERT_EQ (xml->getNumAttributes(), order.size()) << "no links, index or marker";

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    EXPECT_EQ (xml->getStringAttribute ("panRev"), "1");
    EXPECT_EQ (xml->getStringAttribute ("movingYoke"), "0");

    // The reading head starts with index 5, not 17. The XML holds no index, so readXml must leave
    // the one given to the constructor.
    DmxFixtureHead read (5);
    read.readXml (*juce::parseXML (xml->toString()));
    EXPECT_TRUE (read.hasSameLayout (head)) << xml->toString();
    EXPECT_EQ (read.index, 5);
    EXPECT_FALSE (read.marker);
    // Links are pointers to a universe's channels and can't be stored. After reading they stay
    // null until linkHeads finds them again from the channel labels.
    EXPECT_EQ (read.dimmer, nullptr);
}

TEST (DmxFixtureHeadTest, ReadsOnlyWhatIsThereAndClampsThePlace)
{
    struct Case
    {
        const char* xml;
        float xpos, ypos, scale;
        bool panRev, movingYoke;
    };

    // Places are held between 0 and 0.95 and the scale between 0.2 and 4, so 1.2 becomes 0.95 and
    // 0.1 becomes 0.2. Text without a number counts as 0, not as a missing attribute: "junk" gives
    // 0, while leaving xpos out gives 0.1. Values that are not finite are passed over and the
    // default stays.
    const Case cases[] = {
        {R"(<DmxHead xpos="1.2" scale="0.1"/>)", 0.95f, 0.1f, 0.2f, false, true},
        {R"(<DmxHead xpos="-3" ypos="0.5" scale="9"/>)", 0.0f, 0.5f, 4.0f, false, true},
        {R"(<DmxHead/>)", 0.1f, 0.1f, 1.0f, false, true},
        {R"(<DmxHead panRev="yes" movingYoke="false"/>)", 0.1f, 0.1f, 1.0f, true, false},
        {R"(<DmxHead panRev="T" movingYoke=" 0"/>)", 0.1f, 0.1f, 1.0f, true, false},
        {R"(<DmxHead xpos="nan" ypos="inf" scale="-inf"/>)", 0.1f, 0.1f, 1.0f, false, true},
        {R"(<DmxHead xpos="junk" scale="3x"/>)", 0.0f, 0.1f, 3.0f, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        DmxFixtureHead head (1);
        head.readXml (*juce::parseXML (c.xml));
        EXPECT_FLOAT_EQ (head.xpos, c.xpos);
        EXPECT_FLOAT_EQ (head.ypos, c.ypos);
        EXPECT_FLOAT_EQ (head.scale, c.scale);
        EXPECT_EQ (head.panRev, c.panRev);
        EXPECT_EQ (head.movingYoke, c.movingYoke);
        // No case sets beamDir, so a reader that wrote zeros for missing attributes would show up
        // here in every case.
        EXPECT_FLOAT_EQ (head.beamDir, 180.0f) << "untouched fields keep their defaults";
    }
}

TEST (DmxFixtureMappingTest, WritesItselfWithItsHeadsAndReadsItBack)
{
    // The name and caption hold an ampersand, angle brackets and quotes, which must be escaped to
    // survive the XML. No universe is needed for writing and reading a record; only linking and
    // patching use one.
    DmxFixtureMapping fixture (nullptr, 10, 21, "/data/DmxLibrary/Wash & Co/RGBW <12>.dmx", "Wash \"left\"", 4);
    fixture.heads.emplace_back (10);
    fixture.heads.emplace_back (10);
    fixture.heads[1].xpos = 0.5f;

    const auto xml = fixture.createXml();
    EXPECT_EQ (xml->getTagName(), "DmxFixture");
    ASSERT_EQ (xml->getNumAttributes(), 5);

    const juce::StringArray order{"name", "disp", "from", "to", "colour"};

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    EXPECT_EQ (xml->getNumChildElements(), 2);

    DmxFixtureMapping read;
    // This head is put in before reading to prove that readXml clears the list first. If it
    // appended, three heads would remain, with index 99 at the front.
    read.heads.emplace_back (99);
    read.readXml (*juce::parseXML (xml->toString()), "/data/", 8192);
    EXPECT_EQ (read.name, fixture.name);
    EXPECT_EQ (read.disp, fixture.disp);
    EXPECT_EQ (read.from, 10);
    EXPECT_EQ (read.to, 21);
    EXPECT_EQ (read.colour, 4);
    ASSERT_EQ (read.heads.size(), 2u) << "the heads are replaced, not added to";
    // The head elements carry no index, so readXml gives each head the fixture's first channel,
    // here 10.
    EXPECT_EQ (read.heads[0].index, 10);
    EXPECT_TRUE (read.heads[1].hasSameLayout (fixture.heads[1]));
}

TEST (DmxFixtureMappingTest, RebuildsLibraryNamesOfTheEarlierProduct)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };

    // A name that holds the marker word is cut at "DmxLibrary" and put behind the given data path,
    // with the separators after that point kept as they are. Without a "DmxLibrary" part only the
    // data path is left. A name without the marker word passes through unchanged, as the last case
    // shows.
    const Case cases[] = {
        {"C:\\ORVIX\\Data\\DmxLibrary\\Generic\\Par.dmx", "/data/DmxLibrary\\Generic\\Par.dmx"},
        {"/home/x/ORVIX/DmxLibrary/a.dmx", "/data/DmxLibrary/a.dmx"},
        {"/ORVIX/other/a.dmx", "/data/"},
        {"DmxLibrary/ORVIX.dmx", "/data/DmxLibrary/ORVIX.dmx"},
        {"/lumora/DmxLibrary/a.dmx", "/lumora/DmxLibrary/a.dmx"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::XmlElement element ("DmxFixture");
        element.setAttribute ("name", c.name);
        DmxFixtureMapping fixture;
        fixture.readXml (element, "/data/", 8192);
        EXPECT_EQ (fixture.name, c.expected);
    }
}

TEST (DmxFixtureMappingTest, AFixturePastTheLastChannelKeepsItsColourAndHeads)
{
    // The end, 8193, is one past the last channel given to readXml. The range is still stored, but
    // the element's colour 5 and its head are not taken: the colour stays at the default of 2, and
    // the head with index 1 put in beforehand remains instead of one with index 8190.
    const auto element =
        juce::parseXML (R"(<DmxFixture name="n" from="8190" to="8193" colour="5"><DmxHead/></DmxFixture>)");
    DmxFixtureMapping fixture;
    fixture.heads.emplace_back (1);
    fixture.readXml (*element, "/data/", 8192);
    EXPECT_EQ (fixture.from, 8190);
    EXPECT_EQ (fixture.to, 8193);
    EXPECT_EQ (fixture.colour, 2);
    EXPECT_EQ (fixture.heads.size(), 1u);
    EXPECT_EQ (fixture.heads[0].index, 1);

    // An element without attributes yields the range 0 to 0, which linkHeads treats as no valid
    // range.
    DmxFixtureMapping missing;
    missing.readXml (juce::XmlElement ("DmxFixture"), "/data/", 8192);
    EXPECT_EQ (missing.from, 0);
    EXPECT_EQ (missing.to, 0);
    EXPECT_TRUE (missing.name.isEmpty());
}

//==============================================================================
// With a universe

int savesRequested = 0;

// Takes the place of the configuration save, so tests count requests and write no file. The hook
// holds a plain function pointer that can't carry a fixture object, hence the counter at namespace
// level, which SetUp resets for each test.
void countSave (DmxUniverse&)
{
    ++savesRequested;
}

/** A universe in a root, fresh folders, settings and handler, and a scripted dialog service. */
class FixtureUniverseTest : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        releaseSettings();
        previousDialogs = platform::setDialogService (std::make_unique<platform::ScriptedDialogService>());
        // A borrowed pointer: the installed service is owned by the platform side. It is valid
        // until TearDown puts the previous service back, which destroys this one.
        dialogs = dynamic_cast<platform::ScriptedDialogService*> (&platform::getDialogService());
        // The exchange installs the counter and hands back the previous hook in one step, for
        // TearDown to restore.
        previousSave = DmxUniverse::saveConfigFunction.exchange (&countSave);
        savesRequested = 0;

        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
        universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 44100.0, root.get());
        DmxHandler::getInstance();
        // Fixture files must lie below a folder of this name in the data folder. The refusal cases
        // below build their paths around it.
        library = folders.dataFolder().getChildFile ("DmxLibrary");
        ASSERT_TRUE (library.createDirectory());
    }

    void TearDown() override
    {
        universe.reset();
        root.reset();
        DmxHandler::release();
        SpaceFx::deleteInstance();
        releaseSettings();
        DmxUniverse::saveConfigFunction = previousSave;
        platform::setDialogService (std::move (previousDialogs));
    }

    // The lookup result is dereferenced unchecked, so the channel must exist: 1 to 8192.
    DmxChannelParam& ch (int channel) { return *universe->getChannelParamByNumber (channel); }

    /** Labels channels from first on; a leading '*' marks the channel dimmable. */
    void label (int first, std::initializer_list<const char*> labels)
    {
        int c = first;

        for (const juce::String text : labels)
        {
            // The flag is set both ways: a label without a star also clears dimmable. Passing an
            // empty label therefore resets a channel's label and flag together.
            ch (c).dimmable = text.startsWithChar ('*');
            ch (c).setLabel (text.trimCharactersAtStart ("*"));
            ++c;
        }
    }

    /** Writes a library file and returns its path as the editor passes it. */
    juce::String addLibraryFile (const juce::String& relative, const juce::String& text)
    {
        auto file = library.getChildFile (relative);
        // Creates the folders in between, so the relative path may name a subfolder, as in
        // "Generic/DimRed.dmx".
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file.getFullPathName();
    }

    static juce::String dimmerFile (int channels)
    {
        juce::String text;

        // Each channel takes two lines: its name, then one range as type letter, first value, last
        // value and an empty range name. For 2 channels the text is "Dimmer 1", "D,0,255,",
        // "Dimmer 2", "D,0,255,".
        for (int i = 0; i < channels; ++i)
            text << "Dimmer " << (i + 1) << "\nD,0,255,\n";

        return text;
    }

    DmxTableCopy tableNow()
    {
        // A snapshot, so tests can compare the state before and after a call. The dimmable and
        // zeroMaster lists count from 0, so channel 10 is entry 9, while the patch pairs hold
        // channel numbers counted from 1.
        DmxTableCopy copy;
        DmxHandler::getInstance()->copyTable (copy);
        return copy;
    }

    // Declared before the universe, so member destruction too would remove the universe first if
    // TearDown did not run.
    std::unique_ptr<CompoundModule> root;
    std::unique_ptr<DmxUniverse> universe;
    juce::File library;
    platform::ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<platform::DialogService> previousDialogs;
    void (*previousSave) (DmxUniverse&) = nullptr;
};

bool hasCode (const lumora::test::RecordingObserver& observer, int code)
{
    const auto codes = observer.codes();
    return std::find (codes.begin(), codes.end(), code) != codes.end();
}

/** A head's nine links as channel numbers, 0 for none. */
std::array<int, 9> linksOf (const DmxFixtureHead& h)
{
    // The order is dimmer, pan, tilt, red, green, blue, amber, white, colour; every expected row
    // in the tests below is read that way. For example {3, 1, 2, 0, 0, 0, 0, 0, 4} is dimmer on 3,
    // pan on 1, tilt on 2 and colour on 4.
    auto n = [] (const DmxChannelParam* p) { return p == nullptr ? 0 : (int) p->channel; };
    return {n (h.dimmer), n (h.pan),   n (h.tilt),  n (h.red),   n (h.green),
            n (h.blue),   n (h.amber), n (h.white), n (h.colour)};
}

using Links = std::array<int, 9>;

TEST_F (FixtureUniverseTest, LinksColourTriplesInAllSixOrders)
{
    // The three labels at s, s+1, s+2 and where red, green and blue are then found.
    struct Case
    {
        std::initializer_list<const char*> labels;
        int red, green, blue;
    };

    // The numbers are offsets from channel 101. For "Blue", "Red", "Green" the offsets 1, 2, 0
    // mean red on 102, green on 103 and blue on 101.
    const Case cases[] = {
        {{"Red", "Green", "Blue"}, 0, 1, 2}, {{"Green", "Red", "Blue"}, 1, 0, 2}, {{"Red", "Blue", "Green"}, 0, 2, 1},
        {{"Blue", "Green", "Red"}, 2, 1, 0}, {{"Blue", "Red", "Green"}, 1, 2, 0}, {{"Green", "Blue", "Red"}, 2, 0, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::StringArray (c.labels.begin(), (int) c.labels.size()).joinIntoString (","));
        label (101, c.labels);
        // The fixture is built directly with an empty name and caption: linkHeads works from the
        // channel labels and flags, not from the library file.
        DmxFixtureMapping fixture (universe.get(), 101, 103, {}, {});
        fixture.linkHeads();
        ASSERT_EQ (fixture.heads.size(), 1u);
        EXPECT_EQ (fixture.heads[0].index, 101);
        EXPECT_EQ (linksOf (fixture.heads[0]), (Links{0, 0, 0, 101 + c.red, 101 + c.green, 101 + c.blue, 0, 0, 0}));
    }
}

TEST_F (FixtureUniverseTest, LinksHeadsByTheirGroups)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> labels;
        std::vector<Links> heads; // channel numbers relative to channel 1
    };

    // Full colour triples decide the number of heads. Ambers, whites or dimmers that match that
    // number are dealt out one per head; a single one is shared, as white 9 is by both heads of
    // "RGBA twice, one white". Without triples, a fixture whose channels are all dimmable gets one
    // head per channel. Anything else gets one head, which stays empty if nothing fits: one plain
    // channel is enough to end the pack rule.
    const Case cases[] = {
        {"two RGB triples",
         {"*Red", "*Green", "*Blue", "*Red", "*Green", "*Blue"},
         {{0, 0, 0, 1, 2, 3, 0, 0, 0}, {0, 0, 0, 4, 5, 6, 0, 0, 0}}},
        {"a dimmer pack",
         {"*Ch1", "*Ch2", "*Ch3", "*Ch4"},
         {{1, 0, 0, 0, 0, 0, 0, 0, 0},
          {2, 0, 0, 0, 0, 0, 0, 0, 0},
          {3, 0, 0, 0, 0, 0, 0, 0, 0},
          {4, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"a moving head", {"Pan", "Tilt", "*Dimmer", "Colour"}, {{3, 1, 2, 0, 0, 0, 0, 0, 4}}},
        {"RGBAW twice",
         {"Red", "Green", "Blue", "Amber", "White", "Red", "Green", "Blue", "Amber", "White"},
         {{0, 0, 0, 1, 2, 3, 4, 5, 0}, {0, 0, 0, 6, 7, 8, 9, 10, 0}}},
        {"RGBA twice, one white",
         {"Red", "Green", "Blue", "Amber", "Red", "Green", "Blue", "Amber", "White"},
         {{0, 0, 0, 1, 2, 3, 4, 9, 0}, {0, 0, 0, 5, 6, 7, 8, 9, 0}}},
        {"RGBW twice, one amber",
         {"Amber", "Red", "Green", "Blue", "White", "Red", "Green", "Blue", "White"},
         {{0, 0, 0, 2, 3, 4, 1, 5, 0}, {0, 0, 0, 6, 7, 8, 1, 9, 0}}},
        {"dimmer and RGB twice",
         {"*Dimmer", "Red", "Green", "Blue", "Red", "Green", "Blue"},
         {{1, 0, 0, 2, 3, 4, 0, 0, 0}, {1, 0, 0, 5, 6, 7, 0, 0, 0}}},
        {"two dimmers and RGB: one head",
         {"*Dimmer", "Red", "Green", "Blue", "*Dimmer"},
         {{1, 0, 0, 2, 3, 4, 0, 0, 0}}},
        {"uneven colours: one head", {"Red", "Green", "Blue", "Red", "Green"}, {{0, 0, 0, 1, 2, 3, 0, 0, 0}}},
        {"nothing known: one empty head", {"Gobo", "Prism"}, {{0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"a dimmer pack with one plain channel", {"*Ch1", "*Ch2", "Speed"}, {{0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        label (1, c.labels);
        DmxFixtureMapping fixture (universe.get(), 1, (int) c.labels.size(), {}, {});
        fixture.linkHeads();

        ASSERT_EQ (fixture.heads.size(), c.heads.size());

        for (size_t i = 0; i < c.heads.size(); ++i)
        {
            // All heads of a fixture carry its first channel as index, so the index names the
            // fixture and not the head within it.
            EXPECT_EQ (fixture.heads[i].index, 1);
            EXPECT_EQ (linksOf (fixture.heads[i]), c.heads[i]) << "head " << i;
        }

        // Clears labels and dimmable flags on more channels than the longest case uses, which is
        // ten, so the next case starts from blank channels.
        for (int channel = 1; channel <= 12; ++channel)
            label (channel, {""});
    }
}

TEST_F (FixtureUniverseTest, ExistingHeadsAreLinkedButNeverAddedOrRemoved)
{
    label (20, {"*Red", "*Green", "*Blue"});
    DmxFixtureMapping fixture (universe.get(), 20, 22, {}, {});
    fixture.heads = {DmxFixtureHead (20), DmxFixtureHead (20), DmxFixtureHead (20)};
    // A link to a channel outside the fixture, planted so that the test can see whether linkHeads
    // touches a head for which it found no group.
    fixture.heads[2].red = &ch (1);
    fixture.linkHeads();

    // Three heads stay although the labels form only one triple. Heads that already exist fix the
    // count, which lets placements read from a configuration survive relinking.
    ASSERT_EQ (fixture.heads.size(), 3u);
    EXPECT_EQ (linksOf (fixture.heads[0]), (Links{0, 0, 0, 20, 21, 22, 0, 0, 0}));
    EXPECT_EQ (linksOf (fixture.heads[1]), Links{});
    EXPECT_EQ (fixture.heads[2].red, &ch (1)) << "a head beyond the groups keeps its links";

    // More dimmers than heads: the extra groups find no head.
    label (30, {"*Ch1", "*Ch2", "*Ch3"});
    DmxFixtureMapping pack (universe.get(), 30, 32, {}, {});
    pack.heads = {DmxFixtureHead (30)};
    pack.linkHeads();
    ASSERT_EQ (pack.heads.size(), 1u);
    EXPECT_EQ (linksOf (pack.heads[0]), (Links{30, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F (FixtureUniverseTest, LinkingStaysInsideTheUniverse)
{
    // The range runs to 8200, but only 8191 and 8192 exist. Both are dimmable and form no full
    // triple, so the pack rule gives two heads.
    label (8191, {"*Red", "*Green"});
    DmxFixtureMapping fixture (universe.get(), 8191, 8200, {}, {});
    fixture.linkHeads();
    ASSERT_EQ (fixture.heads.size(), 2u) << "the two dimmable channels that exist";

    // A start below 1 or an end before the start yields no heads at all, not even the single empty
    // head that a valid fixture with unknown labels gets.
    for (auto bad : {std::pair{0, 5}, std::pair{9, 3}, std::pair{-4, -1}})
    {
        DmxFixtureMapping broken (universe.get(), bad.first, bad.second, {}, {});
        broken.linkHeads();
        EXPECT_TRUE (broken.heads.empty());
    }
}

//==============================================================================
TEST_F (FixtureUniverseTest, PatchesAFixtureFromTheLibrary)
{
    // Two channels: "Dimmer" with a range named "Intensity", and "Red" with an unnamed one. The
    // name is put before the percentage, so value 255 reads "Intensity 100" on the first and plain
    // "100" on the second.
    const auto path = addLibraryFile ("Generic/DimRed.dmx", "Dimmer\nD,0,255,Intensity\nRed\nV,0,255,\n");
    ch (7).setChannelName ("7");

    lumora::test::RecordingObserver observer;
    // Watches the second channel, to show that both messages are sent there too, although its
    // channel name ends up empty.
    ch (11).addObserver (&observer);

    // The three flags after the start channel are: add a fixture record, request a save, and only
    // probe. The result is the number of channels patched, or 0 when the call is refused.
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "Par 1", path, 10, true, false, false), 2);
    // The observer is a local object while the channel lives on until TearDown, so it has to be
    // removed before the test ends.
    ch (11).removeObserver (&observer);

    EXPECT_EQ (ch (10).getLabel(), "Dimmer");
    EXPECT_EQ (ch (10).getChannelName(), "Par 1");
    // Only the fixture's first channel shows the caption as its channel name. The fixture name and
    // file are set on every channel, which is what the loop below checks.
    EXPECT_EQ (ch (11).getChannelName(), "");
    EXPECT_EQ (ch (11).getLabel(), "Red");

    for (int c : {10, 11})
    {
        EXPECT_EQ (ch (c).getFixtureName(), "Par 1");
        EXPECT_EQ (ch (c).getFixtureFile(), path);
        EXPECT_FALSE (ch (c).namedValues);
    }

    EXPECT_TRUE (ch (10).dimmable);
    EXPECT_FALSE (ch (11).dimmable);
    EXPECT_EQ (ch (10).getItems()[255], "Intensity 100");
    EXPECT_EQ (ch (11).getItems()[0], "0");
    EXPECT_EQ (ch (11).getItems()[255], "100");
    EXPECT_TRUE (hasCode (observer, ChangeCode::itemsReplaced));
    EXPECT_TRUE (hasCode (observer, ChangeCode::dmxNameChanged));

    const auto table = tableNow();
    // Entry 9 is channel 10. Entry 0 is channel 1, outside the fixture: before the first fixture
    // every channel counts as dimmable, afterwards only those patched as such.
    EXPECT_EQ (table.dimmable[9], 1);
    EXPECT_EQ (table.dimmable[10], 0);
    EXPECT_EQ (table.dimmable[0], 0) << "the first fixture ends the all-dimmable state";

    ASSERT_EQ (universe->getConfig().getFixtures().size(), 1u);
    const auto& fixture = universe->getConfig().getFixtures()[0];
    EXPECT_EQ (fixture.from, 10);
    EXPECT_EQ (fixture.to, 11);
    EXPECT_EQ (fixture.name, path);
    EXPECT_EQ (fixture.disp, "Par 1");
    EXPECT_EQ (fixture.colour, 2);
    ASSERT_EQ (fixture.heads.size(), 1u);
    EXPECT_EQ (linksOf (fixture.heads[0]), (Links{10, 0, 0, 0, 0, 0, 0, 0, 0})) << "a lone red forms no triple";
    EXPECT_EQ (savesRequested, 0);

    // The configuration reader's call: no record, saved.
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "Par 2", path, 1, false, true, false), 2);
    EXPECT_EQ (universe->getConfig().getFixtures().size(), 1u);
    EXPECT_EQ (savesRequested, 0) << "only a patch that adds its record saves";

    // Channels 3 and 4 come after 10 and 11 in time but before them in the list, because records
    // are kept sorted by first channel. Both the record and the save flag are set, so this is the
    // one call here that saves.
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "Par 3", path, 3, true, true, false), 2);
    ASSERT_EQ (universe->getConfig().getFixtures().size(), 2u);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].disp, "Par 3") << "sorted by first channel";
    EXPECT_EQ (savesRequested, 1);
}

TEST_F (FixtureUniverseTest, BlackoutValuesAndNamedRangesReachTheTables)
{
    // The B range gives the first channel its blackout value of 10. The second channel has no B
    // range, and its table entry holds -1 for none.
    const auto path = addLibraryFile ("Shutter.dmx", "Shutter\nB,10,10,Black\nS,11,255,Strobe\nGobo\nG,0,255,Open\n");
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "S", path, 40, true, false, false), 2);

    const auto table = tableNow();
    EXPECT_EQ (table.zeroMaster[39], 10);
    EXPECT_EQ (table.zeroMaster[40], -1);
    EXPECT_TRUE (ch (40).namedValues);
    EXPECT_EQ (ch (40).getItems()[10], "Black");
    EXPECT_EQ (ch (40).getItems()[11], "Strobe");
    EXPECT_EQ (ch (41).getItems()[200], "Open");
}

TEST_F (FixtureUniverseTest, ProbingOnlyCounts)
{
    const auto path = addLibraryFile ("Pack.dmx", dimmerFile (12));
    const auto before = tableNow();

    // A probe reports how many channels would fit: all 12 from 100, but only 8190, 8191 and 8192
    // from 8190. The record and save flags are set in both calls, and probing must override them.
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "Pack", path, 100, true, true, true), 12);
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "Pack", path, 8190, true, true, true), 3);

    const auto after = tableNow();
    EXPECT_EQ (after.dimmable, before.dimmable);
    EXPECT_EQ (after.zeroMaster, before.zeroMaster);
    EXPECT_TRUE (universe->getConfig().getFixtures().empty());
    // A channel that was not patched yet has a single space as label. Unpatching leaves an empty
    // label instead, so this value also shows that the channel was not patched and cleared again.
    EXPECT_EQ (ch (100).getLabel(), " ");
    EXPECT_EQ (ch (100).getFixtureFile(), "");
    EXPECT_EQ (savesRequested, 0);
}

TEST_F (FixtureUniverseTest, AFixtureIsCutAtTheLastChannel)
{
    const auto path = addLibraryFile ("Six.dmx", dimmerFile (6));
    // The file has six channels, of which three fit. The record's end and its heads follow the cut
    // count: 8190 to 8192, with one head for each dimmable channel kept.
    EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "End", path, 8190, true, false, false), 3);
    ASSERT_EQ (universe->getConfig().getFixtures().size(), 1u);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].from, 8190);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].to, 8192);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].heads.size(), 3u);
}

TEST_F (FixtureUniverseTest, RefusesBadStartsPathsAndFilesWithoutChangingAnything)
{
    const auto good = addLibraryFile ("Good.dmx", dimmerFile (2));
    addLibraryFile ("Empty.dmx", "\n \n");
    // A readable fixture file outside the library. Since it exists, the cases that climb out with
    // ".." show that the path itself is refused, not that a file is missing.
    folders.dataFolder().getChildFile ("Outside.dmx").replaceWithText (dimmerFile (2));
    const auto libraryText = library.getFullPathName();

    struct Case
    {
        juce::String path;
        int start;
        const char* alertName; // null: the alert is not checked
    };

    // A start must lie below 8192, so the last channel can't begin a fixture even though it
    // exists. The largest int guards against adding the channel count before checking, which would
    // overflow. Where an alert is checked, it names the path after the library folder, so the
    // folder itself gives an empty name.
    const Case cases[] = {
        {good, 0, nullptr},
        {good, -5, nullptr},
        {good, 8192, nullptr},
        {good, std::numeric_limits<int>::max(), nullptr},
        {libraryText + "/Missing.dmx", 1, "Missing.dmx"},
        {libraryText + "/../Outside.dmx", 1, "../Outside.dmx"},
        {"DmxLibrary/Sub/../../Outside.dmx", 1, "Sub/../../Outside.dmx"},
        {folders.dataFolder().getFullPathName() + "/x/../Outside.dmx", 1, nullptr},
        {libraryText, 1, ""},
        {libraryText + "/", 1, ""},
        {"", 1, ""},
        {libraryText + "/Empty.dmx", 1, nullptr},
    };

    const auto before = tableNow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + " at " + juce::String (c.start));
        const auto alerts = dialogs->getRecords().size();

        for (const bool probe : {true, false})
            EXPECT_EQ (loadFixtureFromLibrary (universe.get(), "F", c.path, c.start, true, true, probe), 0);

        if (c.alertName != nullptr)
        {
            // The path was tried twice, as a probe and as a real patch, and each try shows the
            // alert. The assertion stops the test before back() is used on a list that may be
            // empty.
            ASSERT_EQ (dialogs->getRecords().size(), alerts + 2);
            const auto& alert = dialogs->getRecords().back().request;
            EXPECT_EQ (alert.icon, platform::DialogIcon::warning);
            EXPECT_EQ (alert.title, "Fixture file not found!");
            EXPECT_EQ (alert.message, "'" + juce::String (c.alertName) + "' was not found in your fixture library.");
        }
    }

    // The switch from "every channel dims" to "only patched ones" must happen after the file has
    // been accepted. Otherwise a failed first patch would leave channels without dimming.
    EXPECT_EQ (tableNow().dimmable, before.dimmable) << "a failed patch leaves every channel dimmable";
    EXPECT_TRUE (universe->getConfig().getFixtures().empty());
    EXPECT_EQ (ch (1).getFixtureFile(), "");
    EXPECT_EQ (savesRequested, 0);
}

TEST_F (FixtureUniverseTest, APatchReplacesTheFixturesItOverlaps)
{
    const auto eight = addLibraryFile ("Eight.dmx", dimmerFile (8));
    const auto two = addLibraryFile ("Two.dmx", "Red\nV,0,255,\nGreen\nG,0,255,Go\n");
    // "Old" takes channels 1 to 8, "Inner" 20 and 21, "Far" 30 and 31. "New" then takes 5 to 12
    // and "Wide" 18 to 25, so "Old" is hit in part, "Inner" as a whole and "Far" not at all.
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "Old", eight, 1, true, false, false), 8);
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "Inner", two, 20, true, false, false), 2);
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "Far", two, 30, true, false, false), 2);

    // Overlaps the end of "Old" and all of "Inner".
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "New", eight, 5, true, false, false), 8);
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "Wide", eight, 18, true, false, false), 8);

    ASSERT_EQ (universe->getConfig().getFixtures().size(), 3u);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].disp, "New");
    EXPECT_EQ (universe->getConfig().getFixtures()[1].disp, "Wide");
    EXPECT_EQ (universe->getConfig().getFixtures()[2].disp, "Far");

    const auto table = tableNow();

    // Channels 1 to 4 belonged to "Old" but not to "New". An overlapped fixture is removed whole
    // instead of shortened, so these go back to their number as name and plain values 0 to 255.
    // They don't dim, because other fixtures are still patched.
    for (int c = 1; c <= 4; ++c)
    {
        SCOPED_TRACE (c);
        EXPECT_EQ (ch (c).getChannelName(), juce::String (c));
        EXPECT_EQ (ch (c).getLabel(), "");
        EXPECT_EQ (ch (c).getFixtureFile(), "");
        EXPECT_EQ (ch (c).getFixtureName(), "");
        EXPECT_EQ (ch (c).getItems()[255], "255");
        EXPECT_EQ (table.dimmable[(size_t) c - 1], 0);
    }

    EXPECT_EQ (ch (5).getChannelName(), "New");
    EXPECT_EQ (ch (5).getLabel(), "Dimmer 1");
    EXPECT_EQ (ch (12).getLabel(), "Dimmer 8");
    EXPECT_EQ (table.dimmable[11], 1);
    // "Wide" starts at 18, so channel 20 is its third. The order matters: the old fixture must be
    // unpatched before the new one is written, or the shared channels would end up blank.
    EXPECT_EQ (ch (20).getLabel(), "Dimmer 3") << "the inner fixture's channels belong to the wide one";
    EXPECT_FALSE (ch (21).namedValues);
}

TEST_F (FixtureUniverseTest, RemovingFixturesUnpatchesTheirChannels)
{
    const auto path = addLibraryFile ("Shutter.dmx", "Shutter\nB,10,10,Black\nS,11,255,Open\nDimmer\nD,0,255,\n");
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "A", path, 1, true, false, false), 2);
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "B", path, 3, true, false, false), 2);

    lumora::test::RecordingObserver observer;
    ch (1).addObserver (&observer);
    // The fixture is found by any channel inside its range: 2 is the last channel of "A", which
    // starts at 1.
    universe->removeFixtureAt (2);
    ch (1).removeObserver (&observer);

    ASSERT_EQ (universe->getConfig().getFixtures().size(), 1u);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].disp, "B");
    EXPECT_EQ (ch (1).getChannelName(), "1");
    EXPECT_EQ (ch (1).getFixtureName(), "");
    EXPECT_EQ (ch (1).getLabel(), "");
    EXPECT_FALSE (ch (1).namedValues);
    EXPECT_EQ (ch (1).getItems()[10], "10");
    EXPECT_TRUE (hasCode (observer, ChangeCode::dmxNameChanged));
    EXPECT_TRUE (hasCode (observer, ChangeCode::itemsReplaced));
    // The flag on the parameter and the entry in the handler's table are separate. Unpatching
    // clears the table entry, checked below for channel 2, and leaves the flag as it was.
    EXPECT_TRUE (ch (2).dimmable) << "the parameter's own flag stays";

    auto table = tableNow();
    EXPECT_EQ (table.zeroMaster[0], -1);
    EXPECT_EQ (table.dimmable[1], 0);
    EXPECT_EQ (table.dimmable[3], 1);
    // Entry 2 is channel 3, the shutter of "B". Its blackout value must survive the removal of its
    // neighbour.
    EXPECT_EQ (table.zeroMaster[2], 10);

    universe->removeFixtureAt (2);
    EXPECT_EQ (universe->getConfig().getFixtures().size(), 1u) << "no fixture there any more";

    universe->removeFixtureAt (3);
    EXPECT_TRUE (universe->getConfig().getFixtures().empty());
    table = tableNow();

    // Removing the last record brings back the state from before the first patch, in which all
    // channels count as dimmable.
    for (auto d : table.dimmable)
        ASSERT_EQ (d, 1) << "with no fixture left every channel dims again";

    EXPECT_EQ (savesRequested, 0);
}

TEST_F (FixtureUniverseTest, ColourMarkerAndRename)
{
    const auto path = addLibraryFile ("Rgb.dmx", "Red\nV,0,255,\nGreen\nV,0,255,\nBlue\nV,0,255,\n");
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "Rgb", path, 10, true, false, false), 3);
    // A record added by hand, without heads, for the marker call on channel 50 below.
    universe->getConfig().addFixture (DmxFixtureMapping (universe.get(), 50, 51, "x", "NoHeads"));

    // Channel 12 is the last one of the fixture at 10, channel 13 lies just past it. The second
    // call must change nothing, so the colour stays 5.
    universe->setFixtureColour (12, 5);
    universe->setFixtureColour (13, 1);
    EXPECT_EQ (universe->getConfig().getFixtures()[0].colour, 5);

    universe->setFixtureHeadMarker (11, 1);
    EXPECT_TRUE (universe->getConfig().getFixtures()[0].heads[0].marker);
    universe->setFixtureHeadMarker (10, 0);
    EXPECT_FALSE (universe->getConfig().getFixtures()[0].heads[0].marker);
    universe->setFixtureHeadMarker (50, 1); // no heads: nothing happens

    // Renaming a channel inside a fixture also renames the fixture: the channel's fixture name and
    // the record's caption follow. The last argument asks for a save.
    universe->renameChannel (11, "Front wash", false);
    EXPECT_EQ (ch (11).getChannelName(), "Front wash");
    EXPECT_EQ (ch (11).getFixtureName(), "Front wash");
    EXPECT_EQ (universe->getConfig().getFixtures()[0].disp, "Front wash");
    EXPECT_EQ (savesRequested, 0);

    // Channel 99 belongs to no fixture, so only its own name changes and the record's caption
    // stays.
    universe->renameChannel (99, "Loose", true);
    EXPECT_EQ (ch (99).getChannelName(), "Loose");
    EXPECT_EQ (universe->getConfig().getFixtures()[0].disp, "Front wash");
    EXPECT_EQ (savesRequested, 1);
}

TEST_F (FixtureUniverseTest, PanAndTiltOfSelectedFixtures)
{
    // The fourth channel is labelled "pan" in lower case, to show that the label must match
    // exactly. With starts 1 and 11, the pans are on 2 and 12 and the tilts on 3 and 13.
    const auto path = addLibraryFile ("Head.dmx", "Dimmer\nD,0,255,\nPan\nV,0,255,\nTilt\nV,0,255,\npan\nV,0,255,\n");
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "H1", path, 1, true, false, false), 4);
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "H2", path, 11, true, false, false), 4);

    // Starts as true to prove that the query writes its result even when nothing is selected.
    bool oscillating = true;
    EXPECT_FALSE (universe->hasSelectedPanTilt (oscillating));
    EXPECT_FALSE (oscillating);

    // Selecting any one channel selects the whole fixture for these queries: 14 is neither the Pan
    // nor the Tilt that gets collected.
    ch (14).setSelected (true); // the lower-case "pan" of H2
    // The first argument counts from 0, so 11 means channel 12, the Pan of H2.
    universe->setOscType (11, 2);
    EXPECT_TRUE (universe->hasSelectedPanTilt (oscillating));
    EXPECT_TRUE (oscillating) << "the first Pan of the selected fixture oscillates";

    std::vector<DmxChannelParam*> pans, tilts;
    universe->collectSelectedPanTilt (pans, tilts);
    ASSERT_EQ (pans.size(), 1u) << "the label must be exactly Pan";
    EXPECT_EQ (pans[0]->channel, 12);
    ASSERT_EQ (tilts.size(), 1u);
    EXPECT_EQ (tilts[0]->channel, 13);

    ch (1).setSelected (true);
    universe->setOscType (11, 0);
    // Emptied so that the sizes checked next come from this call alone.
    pans.clear();
    tilts.clear();
    universe->collectSelectedPanTilt (pans, tilts);
    EXPECT_EQ (pans.size(), 2u);
    // Pans are collected in channel order, not in the order of selection: H1 was selected last,
    // and its Pan on 2 comes first.
    EXPECT_EQ (pans[0]->channel, 2);
    EXPECT_TRUE (universe->hasSelectedPanTilt (oscillating));
    EXPECT_FALSE (oscillating);
}

//==============================================================================
TEST_F (FixtureUniverseTest, ParsesSoftPatchTexts)
{
    // Starts from an empty patch table, so that it can be compared with exactly the pairs the
    // accepted texts add.
    DmxHandler::getInstance()->clearPatch();

    struct Case
    {
        const char* text;
        const char* error; // null: accepted
        std::vector<std::pair<int, int>> pairs;
    };

    // A range moves as a block: in 3/9:35 channel n goes to 35 + (n - 3), so 9 goes to 41. The
    // last target must exist as well, which refuses 8190/8192:8192, as it would end at 8194.
    // 4294967297 is 2 to the power of 32 plus 1 and would pass as 1 if it were cut to 32 bits.
    const Case cases[] = {
        {"200:340", nullptr, {{200, 340}}},
        {" 3/9:35 ", nullptr, {{3, 35}, {4, 36}, {5, 37}, {6, 38}, {7, 39}, {8, 40}, {9, 41}}},
        {"8192:1", nullptr, {{8192, 1}}},
        {"8190/8192:8190", nullptr, {{8190, 8190}, {8191, 8191}, {8192, 8192}}},
        {"3/9", "Character ':' is missing! (Valid patches include '200:340' and '3/9:35')", {}},
        {"/9:35", "Format must be START/END:DEST (e.g. 20/26:310)", {}},
        {"3/9:", "Format must be START/END:DEST (e.g. 20/26:310)", {}},
        {":5", "Format must be SRC:DEST (e.g. 20:310)", {}},
        {"0:5", "Both numbers must be between 1 and 512.", {}},
        {"9000:1", "Both numbers must be between 1 and 512.", {}},
        {"4294967297:5", "Both numbers must be between 1 and 512.", {}},
        {"20:310a", "Invalid characters found! (Valid patches include '200:340' and '3/9:35')", {}},
        {"-1:5", "Invalid characters found! (Valid patches include '200:340' and '3/9:35')", {}},
        {"", "Character ':' is missing! (Valid patches include '200:340' and '3/9:35')", {}},
        {"8190/8192:8192", "All numbers must be between 1 and 512.", {}},
        {"9/3:35", "All numbers must be between 1 and 512.", {}},
        {"0/3:35", "All numbers must be between 1 and 512.", {}},
    };

    // Both lists grow over the whole run and are compared in full after every text, so a refused
    // text that left a partial patch behind would be caught. Sources may repeat: 8192 ends up
    // paired with 1 and with 8192.
    std::vector<DmxChannelPatch> expectedPatches;
    std::vector<std::pair<int, int>> expectedPairs;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::String error = "untouched";
        const bool ok = parsePatchString (universe.get(), c.text, error);
        EXPECT_EQ (ok, c.error == nullptr);

        if (c.error != nullptr)
        {
            EXPECT_EQ (error, c.error);
        }
        else
        {
            // The stored patch is taken over as it is and checked through its text on the next
            // line. Later rounds then show that it stays unchanged.
            expectedPatches.push_back (universe->getConfig().getSoftPatches().back());
            EXPECT_EQ (universe->getConfig().getSoftPatches().back().getText(), juce::String (c.text).trim());
            expectedPairs.insert (expectedPairs.end(), c.pairs.begin(), c.pairs.end());
        }

        EXPECT_EQ (universe->getConfig().getSoftPatches(), expectedPatches);
        EXPECT_EQ (tableNow().patch, expectedPairs);
    }
}

TEST_F (FixtureUniverseTest, FixturesSurviveTheirXmlWithTheirChannels)
{
    const auto path = addLibraryFile (
        "Wash/Rgbw.dmx", "Dimmer\nD,0,255,\nRed\nD,0,255,\nGreen\nD,0,255,\nBlue\nD,0,255,\nWhite\nD,0,255,\n");
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), "Wash", path, 33, true, false, false), 5);
    universe->getConfig().getFixture (0)->heads[0].xpos = 0.4f;
    universe->getConfig().getFixture (0)->colour = 3;
    // The text must be taken before the universe is reset, because the record lives in that
    // universe's configuration.
    const auto xml = universe->getConfig().getFixtures()[0].createXml()->toString();

    // A fresh universe reads the record and patches the file as the configuration reader does.
    universe.reset();
    universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 44100.0, root.get());
    // This record is given the universe, since linkHeads needs it to look up the channels.
    DmxFixtureMapping read (universe.get());
    read.readXml (*juce::parseXML (xml));
    // Called without adding a record: the one being restored already exists in "read", and a
    // second would bring new heads without the stored placement.
    ASSERT_EQ (loadFixtureFromLibrary (universe.get(), read.disp, read.name, read.from, false, false, false), 5);
    // Must follow the load, which sets the labels that linking searches. In a fresh universe the
    // channels have no labels before that.
    read.linkHeads();

    EXPECT_EQ (read.name, path);
    EXPECT_EQ (read.disp, "Wash");
    EXPECT_EQ (read.colour, 3);
    // The single head comes from the XML and linkHeads only fills in its links, which is why the
    // changed place of 0.4 is still there.
    ASSERT_EQ (read.heads.size(), 1u);
    EXPECT_FLOAT_EQ (read.heads[0].xpos, 0.4f);
    // All five channels are dimmable, yet this is no dimmer pack: the colour triple on 34 to 36
    // takes precedence and gives one head with dimmer 33 and white 37.
    EXPECT_EQ (linksOf (read.heads[0]), (Links{33, 0, 0, 34, 35, 36, 0, 37, 0}));
    EXPECT_EQ (ch (35).getLabel(), "Green");
    EXPECT_EQ (ch (33).getChannelName(), "Wash");
}
} // namespace
