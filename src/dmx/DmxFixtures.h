#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

class DmxChannelParam;
class DmxUniverse;

//==============================================================================
/**
    A soft patch: moves one channel, or the run startFader .. endFader, to targetCh onwards in the
    output frame. All numbers are 1-based channel numbers; endFader is -1 for a single channel.
*/
class DmxChannelPatch
{
public:
    DmxChannelPatch() = default;
    DmxChannelPatch (std::int32_t start, std::int32_t end, std::int32_t target) noexcept
        : startFader (start), endFader (end), targetCh (target)
    {
    }

    virtual ~DmxChannelPatch() = default;

    DmxChannelPatch (const DmxChannelPatch&) = default;
    DmxChannelPatch& operator= (const DmxChannelPatch&) = default;

    /** "S:D" for a single channel, "S/E:D" for a run: the text that parsePatchString() reads. */
    juce::String getText() const;

    /** A new "DmxPatch" element with the attributes startFader, endFader and targetCh. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    bool operator== (const DmxChannelPatch& other) const noexcept
    {
        return startFader == other.startFader && endFader == other.endFader && targetCh == other.targetCh;
    }

    std::int32_t startFader = 0;
    std::int32_t endFader = -1;
    std::int32_t targetCh = 0;
};

//==============================================================================
/**
    One light source of a fixture: where the editor draws it, how its beam looks, and the channel
    parameters that drive it. The nine links are not owned; they point at the universe's channel
    parameters, which outlive every fixture record. A head read from XML starts with no links.
*/
class DmxFixtureHead
{
public:
    /** A head of the fixture whose first channel is the given one, at the defaults. */
    explicit DmxFixtureHead (std::int32_t fixtureFirstChannel) noexcept : index (fixtureFirstChannel) {}

    virtual ~DmxFixtureHead() = default;

    DmxFixtureHead (const DmxFixtureHead&) = default;
    DmxFixtureHead& operator= (const DmxFixtureHead&) = default;

    /** Sets the nine channel links (any of them may be null). */
    void setChannels (DmxChannelParam* dimmerParam, DmxChannelParam* panParam, DmxChannelParam* tiltParam,
                      DmxChannelParam* redParam, DmxChannelParam* greenParam, DmxChannelParam* blueParam,
                      DmxChannelParam* amberParam, DmxChannelParam* whiteParam, DmxChannelParam* colourParam) noexcept;

    /** A new "DmxHead" element with the layout and beam attributes (no links, index or marker). */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /**
        Reads the attributes that the element has (a missing one leaves its field as it is), then
        clamps xpos and ypos to 0 .. 0.95 and scale to 0.2 .. 4. Non-finite numbers are not taken.
    */
    void readXml (const juce::XmlElement& element);

    /** The saved fields (everything but the links, index and marker) are equal. */
    bool hasSameLayout (const DmxFixtureHead& other) const noexcept;

    DmxChannelParam* dimmer = nullptr;
    DmxChannelParam* pan = nullptr;
    DmxChannelParam* tilt = nullptr;
    DmxChannelParam* red = nullptr;
    DmxChannelParam* green = nullptr;
    DmxChannelParam* blue = nullptr;
    DmxChannelParam* amber = nullptr;
    DmxChannelParam* white = nullptr;
    DmxChannelParam* colour = nullptr;

    /** First channel of the fixture. */
    std::int32_t index = 0;

    float xpos = 0.1f;
    float ypos = 0.1f;
    float sz = 0.03f;
    float scale = 1.0f;
    std::int32_t showLbl = 1;
    float beamHue = 0.175f;
    float beamSat = 0.2f;
    float beamDist = 0.4f;
    float beamDir = 180.0f;
    float beamWidth = 30.0f;
    float panRange = 540.0f;
    float tiltRange = 170.0f;
    float orientX = 0.0f;
    float orientY = 0.0f;
    float orientZ = 0.0f;
    bool panRev = false;
    bool tiltRev = false;
    bool movingYoke = true;

    /** The editor's selection mark on a fixture's first head; never saved. */
    bool marker = false;
};

//==============================================================================
/**
    A fixture patched on the channels from .. to (1-based absolute, inclusive) from a library file,
    with its display name, colour index and heads. The universe keeps these by value, sorted by from.

    The records and their XML depend on nothing but juce_core; linkHeads() and the readXml() that
    finds the data folder itself need the universe and live with the universe's fixture operations.
*/
class DmxFixtureMapping
{
public:
    explicit DmxFixtureMapping (DmxUniverse* owner = nullptr) noexcept : universe (owner) {}

    DmxFixtureMapping (DmxUniverse* owner, std::int32_t first, std::int32_t last, const juce::String& libraryFile,
                       const juce::String& displayName, std::int32_t colourIndex = 2)
        : universe (owner), from (first), to (last), name (libraryFile), disp (displayName), colour (colourIndex)
    {
    }

    virtual ~DmxFixtureMapping() = default;

    DmxFixtureMapping (const DmxFixtureMapping&) = default;
    DmxFixtureMapping& operator= (const DmxFixtureMapping&) = default;
    DmxFixtureMapping (DmxFixtureMapping&&) = default;
    DmxFixtureMapping& operator= (DmxFixtureMapping&&) = default;

    /** True when first <= channel <= last. */
    bool holds (int channel) const noexcept { return from <= channel && channel <= to; }

    /** The number of channels, 0 for an empty or reversed range. */
    int size() const noexcept { return to >= from ? to - from + 1 : 0; }

    /** A new "DmxFixture" element (name, disp, from, to, colour) with one "DmxHead" child per head. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /**
        Reads a "DmxFixture" element. name and disp are taken when present, from and to as integers
        (0 when missing). A library path of an older installation ("ORVIX" in it) is rebuilt as
        dataFolder (which ends with a separator) + the part from its first "DmxLibrary" on. When
        to <= channelCount the colour is taken when present and the heads are rebuilt from the
        "DmxHead" children, each with index = from and no links.

        Depends on nothing but juce_core: the configuration reader can use it on untrusted text.
        The range itself is not checked here; callers refuse from < 1 or from > to.
    */
    void readXml (const juce::XmlElement& element, const juce::String& dataFolder, int channelCount);

    /** readXml() with this system's data folder and the universe's channel count. */
    void readXml (const juce::XmlElement& element);

    /**
        Links the channels from .. to of the universe to the heads by their functions (colour
        triples, dimmer packs, then amber, white, dimmer, pan, tilt and colour channels), making
        the heads when the fixture has none. Channels outside the universe are skipped. Message thread.
    */
    void linkHeads();

    DmxUniverse* universe = nullptr;
    std::int32_t from = 0;
    std::int32_t to = 0;
    juce::String name;
    juce::String disp;
    std::int32_t colour = 2;
    std::vector<DmxFixtureHead> heads;
};

//==============================================================================
// Fixture operations on a universe (message thread). A null universe means the first universe.

/**
    Patches a fixture from a ".dmx" library file onto the channels from startChannel (1-based)
    on, and returns the number of channels it occupies (cut at the last channel), or 0 when nothing
    was patched: a start channel outside 1 .. 8191, a path that leaves the "DmxLibrary" folder or
    names no file (a "Fixture file not found!" warning is shown), or a file without channels.

    A path containing "DmxLibrary" is taken relative to the library folder of the data folder.
    With probe set the file is only read and its channels counted; nothing changes. Otherwise the
    channels are named from the file, the fixtures that hold the new first or last channel are
    removed, and with addRecord a DmxFixtureMapping is added (heads linked, list sorted by from);
    with save as well, DmxConfig.xml is saved.
*/
int loadFixtureFromLibrary (DmxUniverse* universe, const juce::String& fixtureName, const juce::String& libraryPath,
                            int startChannel, bool addRecord, bool save, bool probe);

/**
    Adds one soft patch from its text, "SRC:DEST" or "START/END:DEST" (1-based channels), to the
    universe's softPatches and the output patch. On a malformed text, error gets the reason and
    nothing changes.
*/
bool parsePatchString (DmxUniverse* universe, const juce::String& patchText, juce::String& error);
