#pragma once

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChMod.h"
#include "dmx/output/DmxFrame.h"
#include "dmx/output/DmxOut.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/*
    The text of a show's "DmxConfig.xml" and the validated values it holds. Nothing here touches a
    universe, a file or a lock: the text is turned into a DmxConfigData (or a DmxConfigData into
    text), so untrusted files can be read anywhere. DmxConfig.h applies the data to a universe.
*/

/**
    The leading integer of a text (optional spaces, sign and digits; "100.0" gives 100, text
    without digits 0), saturated to the int range so that no hostile number overflows.
*/
int parseLeadingInt (const juce::String& text);

/** One MIDI assignment of a root parameter, matched by its position and name. */
struct DmxConfigMidiAssignment
{
    juce::String name;
    /** The controller byte (255, written -1: none), the NRPN (-1: none) and the channel byte. */
    int val = 0;
    int nrpn = 0;
    int channel = 0;

    bool operator== (const DmxConfigMidiAssignment& other) const noexcept
    {
        return name == other.name && val == other.val && nrpn == other.nrpn && channel == other.channel;
    }
};

/** Everything "DmxConfig.xml" keeps, with every value checked. */
struct DmxConfigData
{
    /** Soft patches whose numbers are all channels (1..8192; the end may be -1 for one channel). */
    std::vector<DmxChannelPatch> patches;

    /** Fixtures with 1 <= from <= to <= the channel count, with their heads (no links). */
    std::vector<DmxFixtureMapping> fixtures;

    /** One entry per Param element, in document order. */
    std::vector<DmxConfigMidiAssignment> midiAssignments;

    /** The projected area x, y, w, h; a side the file does not give (or gives as no number) is empty. */
    std::array<std::optional<float>, 4> fxWindow;

    /** The file had FxPerfPanel with numButtons. */
    bool hasPerfPanel = false;

    /** Bank and preset of each grid button; both lists have numButtons entries (empty where missing). */
    std::vector<juce::String> perfBankNames;
    std::vector<juce::String> perfPresetNames;

    /** The output records; never empty after reading (one default record when the file has none). */
    std::vector<DmxOut> outputs;

    /** The profile to select. */
    juce::String currentChModPreset{"Default"};

    /** The profiles in file order; after reading one of them is named "Default". */
    std::vector<DmxChModPreset> chModPresets;
};

/** What reading needs to know of the system. */
struct DmxConfigReadOptions
{
    /** The data folder (ending with a separator) that rewrites library paths of the earlier product. */
    juce::String dataFolder;

    /** The number of channels of all universes. */
    int channelCount = DmxSizes::channelCount;

    /** The most grid buttons read; a larger numButtons is cut to this. */
    int maxPerfButtons = 128;
};

/**
    Reads the text of "DmxConfig.xml". The sections are looked up under its DmxUniverse element, or
    directly under the top when there is none. Values out of range are refused entry by entry (a bad
    patch, fixture or modifier is left out; the rest is kept).

    Returns false with a message in `error` when the text is not XML; `data` then holds the empty
    configuration (one default output and an empty "Default" profile), just as for an empty text.
*/
bool parseDmxConfig (const juce::String& text, const DmxConfigReadOptions& options, DmxConfigData& data,
                     juce::String& error);

/** The empty configuration: no patches, fixtures or assignments, one default output, an empty "Default" profile. */
DmxConfigData makeEmptyDmxConfig();

/** The XML document of the data: a UTF-8 declaration and the DmxUniverse element with every section. */
std::unique_ptr<juce::XmlElement> createDmxConfigXml (const DmxConfigData& data);

/** createDmxConfigXml() as document text. */
juce::String writeDmxConfigText (const DmxConfigData& data);
