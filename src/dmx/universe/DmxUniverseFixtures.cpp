// The universe's fixtures: patching from the fixture library, removal, the small editor operations,
// the pan and tilt queries, head linking and the soft-patch text.

#include "dmx/fixtures/DmxFixtures.h"

#include "dmx/fixtures/FixtureFile.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/files/Files.h"
#include "platform/DialogService.h"
#include "platform/Locks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace
{
// Channel numbers run from 1 to this value. setChannelDimmable(), setChannelOverride() and
// getOscType() take the channel minus 1, while addPatch() takes the number itself.
constexpr int lastChannel = DmxUniverse::numChannels;

// The result can still be null when there is no universe, so callers check it.
DmxUniverse* orFirst (DmxUniverse* universe) noexcept
{
    return universe != nullptr ? universe : DmxUniverse::getFirstUniverse();
}

void saveConfig (DmxUniverse& universe)
{
    // Loaded once into a local, so the pointer tested is the one called. With no function set,
    // saving does nothing.
    if (auto* save = DmxUniverse::saveConfigFunction.load())
        save (universe);
}

/**
    Gives a channel back its unpatched state: its number as name, no fixture, no function text, the
    names "0" .. "255", not dimmable in the output table and no blackout value. The parameter's own
    dimmable flag stays as it is.
*/
void unpatchChannel (DmxUniverse& universe, int channel)
{
    auto* param = universe.getChannelParamByNumber (channel);

    if (param == nullptr)
        return;

    param->setChannelName (juce::String (channel));
    param->setFixtureName ({});
    param->setFixtureFile ({});
    param->setLabel ({});
    param->setItems (DmxChannelParam::defaultValueNames());
    param->namedValues = false;

    auto* handler = DmxHandler::getInstance();
    handler->setChannelDimmable (channel - 1, false);
    // An override of -1 means that the channel has no blackout value.
    handler->setChannelOverride (channel - 1, -1);
}

/** True when the path has a ".." component (either separator). */
bool climbsOut (const juce::String& path)
{
    // Whole components are compared, so "a..b" passes while "x\..\y" is refused, even where the
    // path would end up inside the folder again.
    juce::StringArray parts;
    parts.addTokens (path.replaceCharacter ('\\', '/'), "/", {});
    return parts.contains ("..");
}

/** A decimal number of the leading digits of text (0 when none), saturated at the int range. */
int leadingNumber (const juce::String& text)
{
    std::int64_t value = 0;

    // The limit applies at every digit, so the 64-bit value never grows past ten times the int
    // maximum plus 9 and can't overflow however long the text is.
    for (auto p = text.getCharPointer(); juce::CharacterFunctions::isDigit (*p); ++p)
        value = std::min<std::int64_t> ((std::int64_t) std::numeric_limits<int>::max(), value * 10 + (*p - '0'));

    return (int) value;
}

bool isChannel (int c) noexcept
{
    return c >= 1 && c <= lastChannel;
}
} // namespace

//==============================================================================
void DmxFixtureMapping::readXml (const juce::XmlElement& element)
{
    // Supplies this system's data folder and channel count to the three-argument overload.
    readXml (element, dataFolderPath(), DmxUniverse::numChannels);
}

// Sorts the fixture's channels into lists by function, then hands the lists out to heads. A
// channel that an earlier step took is marked used and skipped later, so the order of the steps
// decides where it ends up. The channel parameters must be filled in first, which is why
// loadFixtureFromLibrary() calls this after its channel loop.
void DmxFixtureMapping::linkHeads()
{
    if (universe == nullptr || from < 1 || to < from)
        return;

    const int first = from;
    const int last = std::min<int> (to, DmxUniverse::numChannels);
    // One flag for each channel of the fixture, indexed by channel minus first.
    std::vector<bool> used ((size_t) (last - first + 1), false);

    auto param = [this] (int c) { return universe->getChannelParamByNumber (c); };
    auto isUsed = [&] (int c) { return used[(size_t) (c - first)]; };
    auto use = [&] (int c) { used[(size_t) (c - first)] = true; };

    std::vector<DmxChannelParam*> dimmers, pans, tilts, reds, greens, blues, ambers, whites, colours;

    // 1. Colour triples, in any of the six orders.
    static constexpr std::array<std::array<int, 3>, 6> orders{
        {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}}};

    // Looks at three neighbouring channels at a time. Each order lists the offsets of red, green
    // and blue, so {1, 2, 0} fits the layout blue, red, green. The three lists grow only here and
    // together, so they have equal lengths and one index names one triple.
    for (int s = first; s <= last - 2; ++s)
    {
        if (param (s) == nullptr || param (s + 1) == nullptr || param (s + 2) == nullptr || isUsed (s) ||
            isUsed (s + 1) || isUsed (s + 2))
            continue;

        for (const auto& order : orders)
        {
            auto* r = param (s + order[0]);
            auto* g = param (s + order[1]);
            auto* b = param (s + order[2]);

            if (r->isRed() && g->isGreen() && b->isBlue())
            {
                reds.push_back (r);
                greens.push_back (g);
                blues.push_back (b);
                use (s);
                use (s + 1);
                use (s + 2);
            }
        }
    }

    // 2. A fixture of dimmers only.
    const bool noneUsed = std::none_of (used.begin(), used.end(), [] (bool u) { return u; });
    bool allDimmable = true;

    // A missing parameter makes this false, so the step below can't put a null pointer into the
    // dimmer list.
    for (int c = first; c <= last; ++c)
        allDimmable = allDimmable && param (c) != nullptr && param (c)->dimmable;

    if (noneUsed && allDimmable)
    {
        for (int c = first; c <= last; ++c)
        {
            dimmers.push_back (param (c));
            use (c);
        }
    }

    // 3. The remaining channels by their first matching function.
    for (int c = first; c <= last; ++c)
    {
        auto* p = param (c);

        if (p == nullptr || isUsed (c))
            continue;

        std::vector<DmxChannelParam*>* list = nullptr;

        // The first match wins: a channel that answers both isDimmer() and isColour() becomes a
        // dimmer. A channel that answers none of them stays out of the heads.
        if (p->isAmber())
            list = &ambers;
        else if (p->isWhite())
            list = &whites;
        else if (p->isDimmer())
            list = &dimmers;
        else if (p->isPan())
            list = &pans;
        else if (p->isTilt())
            list = &tilts;
        else if (p->isColour())
            list = &colours;

        if (list != nullptr)
        {
            list->push_back (p);
            use (c);
        }
    }

    // 4. The lists to the heads.
    auto firstOf = [] (const std::vector<DmxChannelParam*>& list) { return list.empty() ? nullptr : list.front(); };
    auto entry = [] (const std::vector<DmxChannelParam*>& list, size_t i) { return list[i]; };

    // Noted before link() adds the first head; asked later, the list would no longer be empty and
    // the second head would not be created.
    const bool hadNoHeads = heads.empty();

    auto link = [&] (size_t i, DmxChannelParam* d, DmxChannelParam* r, DmxChannelParam* g, DmxChannelParam* b,
                     DmxChannelParam* a, DmxChannelParam* w)
    {
        // A fixture without heads gets a new one per call. Existing heads are refilled but never
        // added to: with two heads and four dimmers, dimmers 2 and 3 (counted from 0) are left
        // out.
        if (hadNoHeads)
            heads.emplace_back (from);
        else if (i >= heads.size())
            return;

        auto& head = hadNoHeads ? heads.back() : heads[i];
        // Pan, tilt and the colour channel are shared: every head gets the first of each list, or
        // null when the list is empty.
        head.setChannels (d, firstOf (pans), firstOf (tilts), r, g, b, a, w, firstOf (colours));
    };

    // Puts the first channel of each list on the first head and leaves further heads as they are.
    auto linkSingleHead = [&]
    {
        if (heads.empty())
            heads.emplace_back (from);

        heads.front().setChannels (firstOf (dimmers), firstOf (pans), firstOf (tilts), firstOf (reds), firstOf (greens),
                                   firstOf (blues), firstOf (ambers), firstOf (whites), firstOf (colours));
    };

    const auto numD = dimmers.size();
    const auto numR = reds.size();
    const auto numG = greens.size();
    const auto numB = blues.size();
    const auto numA = ambers.size();
    const auto numW = whites.size();

    // Several dimmers without colours are taken as separate heads, one for each dimmer. With
    // colours present, dimmers and colours can't be paired reliably by index, so a single head
    // gets the first of each.
    if (numD >= 2)
    {
        if (numR + numG + numB + numA + numW == 0)
        {
            for (size_t i = 0; i < numD; ++i)
                link (i, dimmers[i], nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        else
        {
            linkSingleHead();
        }
    }
    else if (numR >= 1 && numG == numR && numB == numR)
    {
        // Amber and white are dealt out per head only when there is one for each triple. Three
        // triples with three whites give head 1 whites[1]; with a single white, all three heads
        // share it.
        const bool perHeadAmber = numA == numR;
        const bool perHeadWhite = numW == numR;

        for (size_t i = 0; i < numR; ++i)
            link (i, firstOf (dimmers), reds[i], greens[i], blues[i],
                  perHeadAmber ? entry (ambers, i) : firstOf (ambers),
                  perHeadWhite ? entry (whites, i) : firstOf (whites));
    }
    else
    {
        linkSingleHead();
    }
}

//==============================================================================
int loadFixtureFromLibrary (DmxUniverse* universeToUse, const juce::String& fixtureName,
                            const juce::String& libraryPath, int startChannel, bool addRecord, bool save, bool probe)
{
    // A return of 0 means failure. Up to the successful parse no channel or fixture record is
    // touched, so a refused path or a bad file leaves the patch as it was.
    auto* universe = orFirst (universeToUse);

    if (universe == nullptr || startChannel < 1 || startChannel >= lastChannel)
        return 0;

    // Resolve the path: a library path is taken inside this system's library folder.
    juce::String shownName = libraryPath;
    // Stays empty when the path is refused below, so a refused path and a missing file end in the
    // same message.
    juce::File file;

    if (libraryPath.contains ("DmxLibrary"))
    {
        auto relative = libraryPath.fromLastOccurrenceOf ("DmxLibrary", false, false);

        // getChildFile() takes a path with a leading slash as absolute and would drop the library
        // folder. For example, "/old/DmxLibrary/Brand/x" becomes "Brand/x" under the present
        // library.
        while (relative.startsWithChar ('/'))
            relative = relative.substring (1);

        shownName = relative;

        const auto library = juce::File (dataFolderPath() + "DmxLibrary");

        if (relative.isNotEmpty() && !climbsOut (relative))
            file = library.getChildFile (relative);
    }
    else if (libraryPath.isNotEmpty() && !climbsOut (libraryPath))
    {
        file = juce::File::getCurrentWorkingDirectory().getChildFile (libraryPath);
    }

    if (file == juce::File() || !file.existsAsFile())
    {
        platform::showMessageBox (platform::DialogIcon::warning, "Fixture file not found!",
                                  "'" + shownName + "' was not found in your fixture library.");
        return 0;
    }

    FixtureFile::Definition definition;
    // The third-last argument is the room from the start channel to the end of the universe: of
    // 512 channels, a start at 500 leaves 13.
    const auto parsed = FixtureFile::parse (file.loadFileAsString(), lastChannel - startChannel + 1, definition, probe);

    if (parsed.failed())
        return 0;

    const int size = (int) definition.channels.size();

    // A probe only reports how many channels the fixture needs and stops before anything is
    // patched.
    if (probe)
        return size;

    auto* handler = DmxHandler::getInstance();

    // While the universe has no fixtures every channel dims with the master; the first one ends that.
    auto& config = universe->getConfig();

    if (config.getFixtures().empty())
    {
        {
            const juce::ScopedLock lock (platform::channelTableLock());
            // Pending writes go in before the table is cleared; applied afterwards, they would
            // overwrite the zeros. The inner block releases the lock before the parameters are
            // changed.
            DmxHandler::applyPendingWrites();
            DmxHandler::table().dimmableTable.fill (0);
        }

        // The parameters keep a dimmable flag of their own beside the output table, so it is
        // cleared as well.
        for (int c = 1; c <= lastChannel; ++c)
            if (auto* p = universe->getChannelParamByNumber (c))
                p->dimmable = false;
    }

    for (int i = 0; i < size; ++i)
    {
        const int channel = startChannel + i;
        const auto& def = definition.channels[(size_t) i];
        auto* param = universe->getChannelParamByNumber (channel);

        if (param == nullptr)
            continue;

        // The path is stored as it was given, not as resolved, so it can be resolved again against
        // another data folder.
        param->setFixtureFile (libraryPath);
        param->setFixtureName (fixtureName);
        param->setChannelName ({});
        param->setLabel (def.function);

        // When no ranges were read the definition says nothing about dimming, and both flags keep
        // their value.
        if (def.rangesRead > 0)
        {
            handler->setChannelDimmable (channel - 1, def.dimmable);
            param->dimmable = def.dimmable;
        }

        if (def.zeroMaster != -1)
            handler->setChannelOverride (channel - 1, def.zeroMaster);

        param->namedValues = def.namedValues;
        param->setItems (def.valueNames.isEmpty() ? DmxChannelParam::defaultValueNames() : def.valueNames);
    }

    const int first = startChannel;
    // Both ends are inclusive: a start of 10 with 4 channels covers 10 to 13.
    const int last = startChannel + size - 1;

    if (auto* param = universe->getChannelParamByNumber (first))
        param->setChannelName (fixtureName);

    // Every fixture that shares a channel with the new one goes; its channels outside the new one are unpatched.
    const auto overlapping = config.removeFixturesIf ([&] (const DmxFixtureMapping& fixture)
                                                      { return fixture.from <= last && first <= fixture.to; });

    // The new fixture's channels are skipped because they were filled in above. If the old one
    // held 8 to 12 and the new one holds 10 to 13, only 8 and 9 are unpatched.
    for (const auto& fixture : overlapping)
        for (int c = std::max<int> (fixture.from, 1); c <= std::min<int> (fixture.to, lastChannel); ++c)
            if (c < first || c > last)
                unpatchChannel (*universe, c);

    // Without a record the channels are still filled and overlapping fixtures still removed, but
    // nothing is saved, whatever save says.
    if (addRecord)
    {
        DmxFixtureMapping mapping (universe, first, last, libraryPath, fixtureName, 2);
        // The heads are linked before the mapping is moved into the configuration, as the local
        // object must not be relied on after the move.
        mapping.linkHeads();
        config.addFixture (std::move (mapping));

        if (save)
            saveConfig (*universe);
    }

    return size;
}

//==============================================================================
void DmxUniverse::removeFixtureAt (int channel)
{
    // Removal comes first and returns the removed records, whose ranges are then needed to unpatch
    // their channels.
    const auto removed =
        config->removeFixturesIf ([channel] (const DmxFixtureMapping& fixture) { return fixture.holds (channel); });

    for (const auto& fixture : removed)
        for (int c = std::max<int> (fixture.from, 1); c <= std::min<int> (fixture.to, numChannels); ++c)
            unpatchChannel (*this, c);

    // With the last fixture gone, every channel dims with the master again, the state that
    // loadFixtureFromLibrary() ends with the first fixture. This must follow the unpatching, which
    // marks its channels not dimmable.
    if (config->getFixtures().empty())
    {
        DmxHandler::getInstance();
        const juce::ScopedLock lock (platform::channelTableLock());
        // Any writes still waiting, such as those asked for by unpatchChannel(), go in before the
        // fill so that they can't undo it.
        DmxHandler::applyPendingWrites();
        DmxHandler::table().dimmableTable.fill (1);
    }
}

void DmxUniverse::setFixtureColour (int channel, int colour)
{
    if (auto* fixture = config->findFixtureHolding (channel))
        fixture->colour = colour;
}

void DmxUniverse::setFixtureHeadMarker (int channel, std::uint8_t value)
{
    // Only the first head carries the marker set here; a channel without a fixture, or a fixture
    // without heads, is left alone.
    if (auto* fixture = config->findFixtureHolding (channel); fixture != nullptr && !fixture->heads.empty())
        fixture->heads.front().marker = value != 0;
}

void DmxUniverse::renameChannel (int channel, const juce::String& name, bool save)
{
    if (auto* param = getChannelParamByNumber (channel))
    {
        param->setChannelName (name);
        param->setFixtureName (name);
    }

    // The name goes to the whole fixture even when the channel is not its first one.
    if (auto* fixture = config->findFixtureHolding (channel))
        fixture->disp = name;

    if (save)
        saveConfig (*this);
}

bool DmxUniverse::hasSelectedChannel (int first, int last) const
{
    for (int c = first; c <= last; ++c)
        if (auto* p = getChannelParamByNumber (c); p != nullptr && p->isSelected())
            return true;

    return false;
}

bool DmxUniverse::hasSelectedPanTilt (bool& oscillating) const
{
    // Set first, so the caller gets a defined value on a false return too.
    oscillating = false;

    for (const auto& fixture : config->getFixtures())
    {
        const int first = std::max<int> (fixture.from, 1);
        const int last = std::min<int> (fixture.to, numChannels);

        // One selected channel anywhere in the fixture is enough; the pan or tilt channel itself
        // need not be selected.
        if (!hasSelectedChannel (first, last))
            continue;

        for (int c = first; c <= last; ++c)
        {
            auto* p = getChannelParamByNumber (c);

            if (p != nullptr && (p->getLabel() == "Pan" || p->getLabel() == "Tilt"))
            {
                // The answer comes from the first pan or tilt channel found, so a later one that
                // oscillates is not noticed.
                oscillating = getOscType (c - 1) > 0;
                return true;
            }
        }
    }

    return false;
}

// Appends to both lists without clearing them. A fixture may add a pan without a tilt, so equal
// indexes need not belong to the same fixture.
void DmxUniverse::collectSelectedPanTilt (std::vector<DmxChannelParam*>& panList,
                                          std::vector<DmxChannelParam*>& tiltList) const
{
    for (const auto& fixture : config->getFixtures())
    {
        const int first = std::max<int> (fixture.from, 1);
        const int last = std::min<int> (fixture.to, numChannels);

        if (!hasSelectedChannel (first, last))
            continue;

        for (int c = first; c <= last; ++c)
        {
            if (auto* p = getChannelParamByNumber (c))
            {
                if (p->getLabel() == "Pan")
                    panList.push_back (p);
                else if (p->getLabel() == "Tilt")
                    tiltList.push_back (p);
            }
        }
    }
}

//==============================================================================
bool parsePatchString (DmxUniverse* universeToUse, const juce::String& patchText, juce::String& error)
{
    // Accepts SRC:DEST or START/END:DEST and checks the text completely before it changes
    // anything. The error text is written only on failure, and saveConfig() is not called here.
    auto* universe = orFirst (universeToUse);
    const auto text = patchText.trim();

    if (!text.containsOnly ("0123456789:/"))
    {
        error = "Invalid characters found! (Valid patches include '200:340' and '3/9:35')";
        return false;
    }

    // Empty text passes the character check and is stopped here, so the code below has at least
    // one character to look at.
    if (!text.containsChar (':'))
    {
        error = "Character ':' is missing! (Valid patches include '200:340' and '3/9:35')";
        return false;
    }

    const auto firstChar = text[0];
    const auto lastChar = text.getLastCharacter();

    if (text.containsChar ('/'))
    {
        if (firstChar == ':' || firstChar == '/' || lastChar == ':' || lastChar == '/')
        {
            error = "Format must be START/END:DEST (e.g. 20/26:310)";
            return false;
        }

        // "3/9:35" gives start 3, end 9 and destination 35, a run up to 41. Misplaced separators
        // yield a 0, which isChannel() refuses: in "3:9/35" no colon follows the slash, so the
        // destination is empty.
        const int start = leadingNumber (text.upToFirstOccurrenceOf ("/", false, false));
        const auto rest = text.fromFirstOccurrenceOf ("/", false, false);
        const int end = leadingNumber (rest.upToFirstOccurrenceOf (":", false, false));
        const int dest = leadingNumber (rest.fromFirstOccurrenceOf (":", false, false));

        // The whole destination run must fit in the universe: a patch is taken whole or not at all.
        if (!isChannel (start) || !isChannel (end) || !isChannel (dest) || end < start ||
            (std::int64_t) dest + end - start > lastChannel)
        {
            error = "All numbers must be between 1 and 512.";
            return false;
        }

        if (universe == nullptr)
        {
            error = "There is no DMX universe.";
            return false;
        }

        universe->getConfig().addSoftPatch (DmxChannelPatch (start, end, dest));
        auto* handler = DmxHandler::getInstance();

        // Each source keeps its distance from the start: for "3/9:35", channel 3 goes to 35 and
        // channel 9 to 41.
        for (int s = start; s <= end; ++s)
            handler->addPatch (s, dest + s - start);

        return true;
    }

    if (firstChar == ':' || lastChar == ':')
    {
        error = "Format must be SRC:DEST (e.g. 20:310)";
        return false;
    }

    const int src = leadingNumber (text.upToFirstOccurrenceOf (":", false, false));
    const int dest = leadingNumber (text.fromFirstOccurrenceOf (":", false, false));

    if (!isChannel (src) || !isChannel (dest))
    {
        error = "Both numbers must be between 1 and 512.";
        return false;
    }

    if (universe == nullptr)
    {
        error = "There is no DMX universe.";
        return false;
    }

    // The -1 in the place of the end marks a patch of a single channel.
    universe->getConfig().addSoftPatch (DmxChannelPatch (src, -1, dest));
    DmxHandler::getInstance()->addPatch (src, dest);
    return true;
}
