/*
 * Converts between the configuration's XML text and a DmxConfigData, without touching a universe.
 * Reading checks the encoding, parses the text under a wrapper element, finds the top element and
 * lets one function per section fill the data. Patches and fixtures outside the channel range are
 * dropped singly and the rest is kept; text that is not UTF-8 or cannot be parsed is refused as a
 * whole, leaving the empty configuration. Writing puts out the sections in a fixed order, empty
 * ones included, under the names the readers look for.
 */
#include "dmx/config/DmxConfigFile.h"

#include "platform/NumberText.h"
#include "platform/XmlText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Takes optional whitespace, one optional sign and the digits up to the first other character.
// "12abc" gives 12, while "abc" and an empty text give 0. Numbers beyond the int range saturate.
int parseLeadingInt (const juce::String& textToParse)
{
    auto text = textToParse.getCharPointer();

    while (text.isWhitespace())
        ++text;

    bool negative = false;

    if (*text == '-' || *text == '+')
    {
        negative = *text == '-';
        ++text;
    }

    long long value = 0;

    // Clamping at every digit keeps the next multiplication by ten far inside long long, however
    // long the text is. The limit is one above INT_MAX because that is the magnitude of INT_MIN.
    for (; text.isDigit(); ++text)
        value = std::min<long long> (value * 10 + (*text - '0'), (long long) INT_MAX + 1);

    // "9999999999" has stopped at 2147483648: without a sign it becomes INT_MAX, with a minus it
    // is exactly INT_MIN, so the cast always fits.
    value = negative ? -value : std::min<long long> (value, INT_MAX);
    return (int) value;
}

namespace
{
// Serves as the fallback for the current profile's name and as the name of the profile that is
// added when a file lacks it.
const char* const defaultProfileName = "Default";

/** Element names are matched without regard to case; attribute names exactly. */
const juce::XmlElement* findChild (const juce::XmlElement& parent, const char* tag)
{
    // The first match wins, so a second section of the same name is not read. Only direct children
    // are searched.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// Calls the function for matching direct children in document order and passes over other
// elements, so unknown ones do no harm.
template <typename Function> void forEachChild (const juce::XmlElement& parent, const char* tag, Function&& function)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            function (*child);
}

/** The attribute's leading integer (parseLeadingInt()); the fallback when it is missing. */
int readLeadingInt (const juce::XmlElement& element, const char* name, int fallback)
{
    // The fallback covers a missing attribute alone: one that is present but holds no number reads
    // as 0.
    if (!element.hasAttribute (name))
        return fallback;

    return parseLeadingInt (element.getStringAttribute (name));
}

/** The attribute as a finite number, or nothing when it is missing or is no finite number. */
std::optional<double> readNumber (const juce::XmlElement& element, const char* name)
{
    // Missing and unreadable give the same answer here, so callers leave their value as it was in
    // both cases.
    if (!element.hasAttribute (name))
        return std::nullopt;

    // Not JUCE's reader: its exponent arithmetic overflows on hostile text.
    return platform::parseDouble (element.getStringAttribute (name));
}

// Channels count from 1 in the file, so 0, the value readPatches() gives a missing attribute, is
// never a channel.
bool isChannel (int value, int channelCount) noexcept
{
    return value >= 1 && value <= channelCount;
}

void readPatches (const juce::XmlElement& top, const DmxConfigReadOptions& options, DmxConfigData& data)
{
    if (auto* patches = findChild (top, "DmxPatches"))
    {
        forEachChild (*patches, "DmxPatch",
                      [&] (const juce::XmlElement& e)
                      {
                          // A missing start or target becomes 0 and fails the test below. An end
                          // of -1 is the one value outside the channels that passes.
                          const DmxChannelPatch patch (readLeadingInt (e, "startFader", 0), readLeadingInt (e, "endFader", 0),
                                                       readLeadingInt (e, "targetCh", 0));

                          // The same numbers the patch parser accepts; a missing end (0) is refused.
                          if (isChannel (patch.startFader, options.channelCount) &&
                              isChannel (patch.targetCh, options.channelCount) &&
                              (patch.endFader == -1 || isChannel (patch.endFader, options.channelCount)))
                              data.patches.push_back (patch);
                      });
    }
}

void readFixtures (const juce::XmlElement& top, const DmxConfigReadOptions& options, DmxConfigData& data)
{
    if (auto* fixtures = findChild (top, "DmxFixtures"))
    {
        forEachChild (*fixtures, "DmxFixture",
                      [&] (const juce::XmlElement& e)
                      {
                          // A fixture is read whole and then kept or dropped, never shortened:
                          // with a channelCount of 8192, one from 8190 to 8193 is left out.
                          DmxFixtureMapping fixture;
                          fixture.readXml (e, options.dataFolder, options.channelCount);

                          // Only a range inside the universes ever reaches the library loader or linkHeads.
                          if (fixture.from >= 1 && fixture.from <= fixture.to && fixture.to <= options.channelCount)
                              data.fixtures.push_back (std::move (fixture));
                      });
    }
}

void readMidiAssignments (const juce::XmlElement& top, DmxConfigData& data)
{
    if (auto* assignments = findChild (top, "MidiAssignments"))
    {
        // Every entry is kept, in file order, even one without a name. The assignments are later
        // matched by position, so dropping one here would shift all that follow it.
        forEachChild (*assignments, "Param",
                      [&] (const juce::XmlElement& e)
                      {
                          DmxConfigMidiAssignment a;
                          a.name = e.getStringAttribute ("name");
                          a.val = readLeadingInt (e, "val", 0);
                          a.nrpn = readLeadingInt (e, "nrpn", 0);
                          a.channel = readLeadingInt (e, "channel", 0);
                          data.midiAssignments.push_back (a);
                      });
    }
}

void readFxWindow (const juce::XmlElement& top, DmxConfigData& data)
{
    if (auto* window = findChild (top, "FxWindow"))
    {
        const char* const sides[] = {"x", "y", "w", "h"};

        // A side that is missing or not a finite number is not written, which lets
        // applyDmxConfig() tell it from a side set to 0.
        for (size_t i = 0; i < data.fxWindow.size(); ++i)
            if (const auto value = readNumber (*window, sides[i]))
                data.fxWindow[i] = (float) *value;
    }
}

void readPerfPanel (const juce::XmlElement& top, const DmxConfigReadOptions& options, DmxConfigData& data)
{
    auto* panel = findChild (top, "FxPerfPanel");

    // The attribute decides whether there is a grid: numButtons="0" counts as a grid without
    // buttons, a panel without the attribute as no grid.
    if (panel == nullptr || !panel->hasAttribute ("numButtons"))
        return;

    data.hasPerfPanel = true;
    // Bounds the loop below whatever the file claims: 5000 with a limit of 128 gives 128 pairs,
    // and a negative count gives none. The inner jmax keeps the upper limit from falling below the
    // lower one.
    const int numButtons = juce::jlimit (0, juce::jmax (0, options.maxPerfButtons), readLeadingInt (*panel, "numButtons", 0));

    // A missing attribute is an empty entry at its own index, so the two lists never slip.
    for (int i = 0; i < numButtons; ++i)
    {
        data.perfBankNames.push_back (panel->getStringAttribute ("b" + juce::String (i)));
        data.perfPresetNames.push_back (panel->getStringAttribute ("p" + juce::String (i)));
    }
}

void readOutputs (const juce::XmlElement& top, DmxConfigData& data)
{
    if (auto* outputs = findChild (top, "DmxOuts"))
    {
        forEachChild (*outputs, "DmxOut",
                      [&] (const juce::XmlElement& e)
                      {
                          // A fresh DmxOut supplies the fallback for each attribute, so one that
                          // is missing keeps the default of that type.
                          DmxOut out;
                          // Flags are numbers, and any value but 0 is true. The text "true" has no
                          // leading digits, reads as 0 and so gives false.
                          out.isArtnet = readLeadingInt (e, "isArtnet", out.isArtnet ? 1 : 0) != 0;
                          out.isOpenBox = readLeadingInt (e, "isOpenBox", out.isOpenBox ? 1 : 0) != 0;
                          out.universeMask = readLeadingInt (e, "universeMask", out.universeMask);
                          out.hwSerial = e.getStringAttribute ("hwSerial", out.hwSerial);
                          out.broadcast = readLeadingInt (e, "broadcast", out.broadcast ? 1 : 0) != 0;
                          out.ipAddress = e.getStringAttribute ("ipAddress", out.ipAddress);
                          out.net = readLeadingInt (e, "net", out.net);
                          out.subnet = readLeadingInt (e, "subnet", out.subnet);
                          out.universe = readLeadingInt (e, "universe", out.universe);
                          data.outputs.push_back (out);
                      });
    }

    // Guarantees at least one output, whether the section is missing or empty.
    if (data.outputs.empty())
        data.outputs.emplace_back();
}

DmxChMod readModifier (const juce::XmlElement& e)
{
    // Setters are called just for attributes that are present, so the others keep the defaults of
    // a new DmxChMod.
    DmxChMod mod;

    if (e.hasAttribute ("overrideOn"))
        mod.setOverrideOn (readLeadingInt (e, "overrideOn", 0) != 0);

    if (e.hasAttribute ("overrideVal"))
        mod.setOverrideVal (readLeadingInt (e, "overrideVal", 0));

    if (const auto skew = readNumber (e, "skew"))
        mod.setSkew (*skew);

    // The limits are read as integers although they are written as decimals: reading stops at the
    // point, so "64.0" gives 64.
    if (e.hasAttribute ("minVal"))
        mod.setMinVal (readLeadingInt (e, "minVal", 0));

    if (e.hasAttribute ("maxVal"))
        mod.setMaxVal (readLeadingInt (e, "maxVal", 255));

    if (const auto scale = readNumber (e, "scale"))
        mod.setScale (*scale);

    if (e.hasAttribute ("symmetric"))
        mod.setSymmetric (readLeadingInt (e, "symmetric", 0) != 0);

    if (const auto shift = readNumber (e, "shift"))
    {
        // The field is set directly, so the modified flag has to be brought up to date by hand.
        // createDmxConfigXml() leaves out modifiers without that flag, so a modifier with nothing
        // but a shift could be lost at the next save.
        mod.shift = *shift;
        mod.updateModified();
    }

    return mod;
}

void readProfiles (const juce::XmlElement& top, DmxConfigData& data)
{
    // Set before the lookup, so that a file without the section still has a current name.
    data.currentChModPreset = defaultProfileName;

    if (auto* presets = findChild (top, "DmxChModPresets"))
    {
        // The name is not checked against the profiles here; applyDmxConfig() selects "Default"
        // when no profile has it.
        data.currentChModPreset = presets->getStringAttribute ("currentPreset", defaultProfileName);

        forEachChild (*presets, "DmxChMods",
                      [&] (const juce::XmlElement& p)
                      {
                          // A profile is kept even when it holds no modifier, so an empty one
                          // survives loading.
                          DmxChModPreset profile;
                          profile.setName (p.getStringAttribute ("name"));

                          // setChMod refuses channels outside 0..8191 (a missing chNum reads as -1).
                          forEachChild (p, "DmxChMod",
                                        [&] (const juce::XmlElement& m)
                                        { profile.setChMod (readLeadingInt (m, "chNum", -1), readModifier (m)); });

                          data.chModPresets.push_back (std::move (profile));
                      });
    }

    // The comparison is case-sensitive: a profile called "default" does not count, and "Default"
    // is then added at the end of the list.
    const auto hasDefault = std::any_of (data.chModPresets.begin(), data.chModPresets.end(),
                                         [] (const DmxChModPreset& p) { return p.getName() == defaultProfileName; });

    if (!hasDefault)
    {
        DmxChModPreset profile;
        profile.setName (defaultProfileName);
        data.chModPresets.push_back (std::move (profile));
    }
}

} // namespace

//==============================================================================
DmxConfigData makeEmptyDmxConfig()
{
    // Holds one output and one "Default" profile, the same minimum that readOutputs() and
    // readProfiles() ensure for a file.
    DmxConfigData data;
    data.outputs.emplace_back();

    DmxChModPreset profile;
    profile.setName (defaultProfileName);
    data.chModPresets.push_back (std::move (profile));
    return data;
}

bool parseDmxConfig (const juce::String& text, const DmxConfigReadOptions& options, DmxConfigData& data,
                     juce::String& error)
{
    // Filled in first, so that both early returns below leave the caller a configuration that can
    // be applied.
    data = makeEmptyDmxConfig();
    error.clear();

    // The XML parser walks the text as UTF-8 and can run past a broken sequence, so broken text is
    // refused before it is parsed.
    const auto* raw = text.toRawUTF8();

    if (!juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
    {
        error = "not UTF-8 text";
        return false;
    }

    // Wrapped, so that a file without a DmxUniverse top element (or with several top elements) is
    // read too; the sections are then looked up under the wrapper.
    const auto root = xmltext::parseWrapped (text, "ROOT", error);

    if (root == nullptr)
        return false;

    // Without that element the wrapper itself is searched, which finds sections standing at the
    // top of the text.
    const auto* top = findChild (*root, "DmxUniverse");

    if (top == nullptr)
        top = root.get();

    // Starts again from nothing because the readers append. The output and the profile of the
    // empty configuration would otherwise stand before those of the file.
    data = DmxConfigData();
    readPatches (*top, options, data);
    readFixtures (*top, options, data);
    readMidiAssignments (*top, data);
    readFxWindow (*top, data);
    readPerfPanel (*top, options, data);
    readOutputs (*top, data);
    readProfiles (*top, data);
    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> createDmxConfigXml (const DmxConfigData& data)
{
    auto top = std::make_unique<juce::XmlElement> ("DmxUniverse");

    auto* patches = top->createNewChildElement ("DmxPatches");

    // addChildElement() takes ownership of the raw pointer, hence the release().
    for (const auto& patch : data.patches)
        patches->addChildElement (patch.createXml().release());

    auto* fixtures = top->createNewChildElement ("DmxFixtures");

    for (const auto& fixture : data.fixtures)
        fixtures->addChildElement (fixture.createXml().release());

    auto* assignments = top->createNewChildElement ("MidiAssignments");

    for (const auto& a : data.midiAssignments)
    {
        auto* param = assignments->createNewChildElement ("Param");
        param->setAttribute ("name", a.name);
        // The bytes as signed 8-bit numbers and the NRPN as a signed 16-bit number: "none" is -1.
        param->setAttribute ("val", (int) (std::int8_t) a.val);
        param->setAttribute ("nrpn", (int) (std::int16_t) a.nrpn);
        param->setAttribute ("channel", (int) (std::int8_t) a.channel);
    }

    auto* window = top->createNewChildElement ("FxWindow");
    const char* const sides[] = {"x", "y", "w", "h"};
    // Used for sides without a value, so the written element has all four.
    const float defaults[] = {0.0f, 0.0f, 1.0f, 1.0f};

    for (size_t i = 0; i < data.fxWindow.size(); ++i)
        window->setAttribute (sides[i], (double) data.fxWindow[i].value_or (defaults[i]));

    auto* panel = top->createNewChildElement ("FxPerfPanel");
    // The longer list sets the count and the shorter is padded with empty text: 3 bank names and 5
    // preset names give 5 buttons, with b3 and b4 empty. The bounds tests below depend on this.
    const auto numButtons = std::max (data.perfBankNames.size(), data.perfPresetNames.size());
    panel->setAttribute ("numButtons", (int) numButtons);

    for (size_t i = 0; i < numButtons; ++i)
    {
        const auto index = juce::String ((int) i);
        panel->setAttribute ("b" + index, i < data.perfBankNames.size() ? data.perfBankNames[i] : juce::String());
        panel->setAttribute ("p" + index, i < data.perfPresetNames.size() ? data.perfPresetNames[i] : juce::String());
    }

    auto* outputs = top->createNewChildElement ("DmxOuts");

    for (const auto& out : data.outputs)
    {
        auto* e = outputs->createNewChildElement ("DmxOut");
        // Flags are written as 1 and 0, since readOutputs() takes them as numbers.
        e->setAttribute ("isArtnet", out.isArtnet ? 1 : 0);
        e->setAttribute ("isOpenBox", out.isOpenBox ? 1 : 0);
        e->setAttribute ("universeMask", out.universeMask);
        e->setAttribute ("hwSerial", out.hwSerial);
        e->setAttribute ("broadcast", out.broadcast ? 1 : 0);
        e->setAttribute ("ipAddress", out.ipAddress);
        e->setAttribute ("net", out.net);
        e->setAttribute ("subnet", out.subnet);
        e->setAttribute ("universe", out.universe);
    }

    auto* presets = top->createNewChildElement ("DmxChModPresets");
    presets->setAttribute ("currentPreset", data.currentChModPreset);

    for (const auto& profile : data.chModPresets)
    {
        // Made before the modifiers are looked at, so a profile that changes nothing keeps its
        // name in the file.
        auto* p = presets->createNewChildElement ("DmxChMods");
        p->setAttribute ("name", profile.getName());

        // std::map keeps the channels in ascending order.
        for (const auto& [channel, mod] : profile.modifiers)
        {
            // A channel without changes needs no element: when the file is read, it simply has no
            // entry in the profile.
            if (!mod.modified)
                continue;

            // A modifier that is written gets all its attributes, so reading it back does not
            // depend on the defaults of DmxChMod.
            auto* m = p->createNewChildElement ("DmxChMod");
            m->setAttribute ("chNum", channel);
            m->setAttribute ("overrideOn", mod.isOverrideOn() ? 1 : 0);
            m->setAttribute ("overrideVal", mod.getOverrideVal());
            m->setAttribute ("skew", mod.getSkew());
            m->setAttribute ("minVal", (double) mod.minVal);
            m->setAttribute ("maxVal", (double) mod.maxVal);
            m->setAttribute ("scale", mod.scale);
            m->setAttribute ("symmetric", mod.isSymmetric() ? 1 : 0);
            m->setAttribute ("shift", mod.shift);
        }
    }

    return top;
}

juce::String writeDmxConfigText (const DmxConfigData& data)
{
    return createDmxConfigXml (data)->toString();
}
