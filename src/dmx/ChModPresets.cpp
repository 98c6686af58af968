// The universe's channel-modifier profiles: the stored list, the edited profile and its saved copy,
// and the publishing of the edited profile to the output thread's modifier table.

#include "dmx/DmxConfig.h"
#include "dmx/DmxHandler.h"
#include "dmx/DmxUniverse.h"
#include "platform/Locks.h"

#include <algorithm>

namespace
{
const char* const defaultProfileName = "Default";

/** Equal fields, floating ones equal unless one is below or above the other. */
bool sameModifier (const DmxChMod& a, const DmxChMod& b) noexcept
{
    // A NaN is neither below nor above anything, so it counts as equal here. With == a profile
    // holding one would differ from its own copy and show as modified for good.
    const auto same = [] (double x, double y) { return !(x < y) && !(x > y); };

    return a.modified == b.modified && a.isOverrideOn() == b.isOverrideOn() &&
           a.getOverrideVal() == b.getOverrideVal() && same (a.scale, b.scale) && same (a.shift, b.shift) &&
           a.minVal == b.minVal && a.maxVal == b.maxVal && same (a.curve.start, b.curve.start) &&
           same (a.curve.end, b.curve.end) && same (a.curve.interval, b.curve.interval) &&
           same (a.curve.skew, b.curve.skew) && a.curve.symmetricSkew == b.curve.symmetricSkew;
}

/** Both maps hold the same channels with equal modifiers (the sizes are compared as well). */
bool sameModifiers (const std::map<int, DmxChMod>& a, const std::map<int, DmxChMod>& b)
{
    // std::equal below is given no end for b, so a shorter b would be read past its end.
    if (a.size() != b.size())
        return false;

    // Maps iterate in ascending channel order, so comparing by position is enough: channels {1, 5}
    // against {1, 6} differ at the second pair.
    return std::equal (a.begin(), a.end(), b.begin(),
                       [] (const auto& x, const auto& y)
                       { return x.first == y.first && sameModifier (x.second, y.second); });
}
} // namespace

//==============================================================================
juce::StringArray DmxUniverse::getChModPresetNames() const
{
    juce::StringArray names;

    for (const auto& profile : chModPresets)
        names.add (profile.getName());

    // The default profile goes first and the others follow in compare() order; equal names keep
    // their order in the list.
    std::stable_sort (names.begin(), names.end(),
                      [] (const juce::String& a, const juce::String& b)
                      {
                          // The default name compared with itself has to give false, as a sort
                          // needs a strict order.
                          if (a == defaultProfileName)
                              return b != defaultProfileName;

                          if (b == defaultProfileName)
                              return false;

                          return a.compare (b) < 0;
                      });

    return names;
}

// Makes a stored profile the edited one, the saved copy and the output's modifiers, dropping edits
// that were not stored. An unknown name returns false and changes nothing. Without force, the
// current name returns true at once and keeps pending edits; with force it is loaded again from
// the list.
bool DmxUniverse::selectChModPreset (DmxUniverse& universe, const juce::String& name, bool force)
{
    if (!force && name == universe.currentChModPresetName)
        return true;

    const auto found = std::find_if (universe.chModPresets.begin(), universe.chModPresets.end(),
                                     [&] (const DmxChModPreset& p) { return p.getName() == name; });

    if (found == universe.chModPresets.end())
        return false;

    universe.editedChModPreset = *found;
    universe.savedChModPreset = universe.editedChModPreset;
    // Publishes editedChModPreset, so it has to come after the assignment above.
    applyChModPreset (universe);
    universe.currentChModPresetName = name;
    return true;
}

void DmxUniverse::applyChModPreset (DmxUniverse& universe)
{
    auto& table = DmxHandler::table().chMods;

    // One lock for the whole profile: an output pass sees either the old profile or the new one.
    const juce::ScopedLock lock (platform::channelTableLock());

    // Entries are cleared first because the profile lists only some channels: one that the
    // previous profile modified and this one does not name would otherwise keep its old modifier.
    for (auto& entry : table)
        entry.reset();

    for (const auto& [channel, mod] : universe.editedChModPreset.modifiers)
        if (channel >= 0 && channel < numChannels)
            table[(size_t) channel] = mod;
}

// Changes the edited profile only. applyChModPreset() brings the change to the output and
// storeChModPreset() to the list.
void DmxUniverse::setChannelChMod (int channel, DmxChMod modifier)
{
    editedChModPreset.setChMod (channel, std::move (modifier));
}

// Writes the edited profile over the stored one of the same name and makes it the saved copy, so
// isChModPresetModified() gives false afterwards. A name that is not in the list adds no entry.
// Unlike renameChModPreset(), it does not save the configuration.
void DmxUniverse::storeChModPreset()
{
    for (auto& profile : chModPresets)
        if (profile.getName() == editedChModPreset.getName())
            profile = editedChModPreset;

    savedChModPreset = editedChModPreset;
}

// The stored entry receives the whole edited profile, so pending modifier edits are stored along
// with the new name. When no stored profile has the old name, nothing changes and nothing is
// saved.
void DmxUniverse::renameChModPreset (const juce::String& newName)
{
    // A copy, since the loop still compares against the old name after setName() has changed the
    // edited profile.
    const auto oldName = editedChModPreset.getName();

    if (oldName == newName)
        return;

    bool renamed = false;

    for (auto& profile : chModPresets)
    {
        if (profile.getName() != oldName)
            continue;

        currentChModPresetName = newName;
        editedChModPreset.setName (newName);
        profile = editedChModPreset;
        savedChModPreset = editedChModPreset;
        renamed = true;
    }

    if (renamed)
        saveDmxConfig (*this);
}

// Removes the first stored profile with the current name; the default profile is kept. The edited
// and saved copies, the current name and the output table stay as they are until another profile
// is selected.
void DmxUniverse::deleteChModPreset()
{
    if (currentChModPresetName == defaultProfileName)
        return;

    const auto found =
        std::find_if (chModPresets.begin(), chModPresets.end(),
                      [this] (const DmxChModPreset& p) { return p.getName() == currentChModPresetName; });

    if (found != chModPresets.end())
        chModPresets.erase (found);
}

// The copy is made from the edited profile, so it includes edits not yet stored. It joins the end
// of the list, and the selection does not move to it.
void DmxUniverse::duplicateChModPreset (const juce::String& newName)
{
    DmxChModPreset copy (editedChModPreset);
    copy.setName (newName);
    chModPresets.push_back (std::move (copy));
}

void DmxUniverse::addChModPreset (DmxUniverse& universe, const juce::String& name)
{
    DmxChModPreset profile;
    profile.setName (name);
    universe.chModPresets.push_back (std::move (profile));
}

// Compares contents instead of keeping a flag, so a modifier set back to its saved values counts
// as unmodified again.
bool DmxUniverse::isChModPresetModified() const
{
    return !sameModifiers (editedChModPreset.modifiers, savedChModPreset.modifiers) ||
           editedChModPreset.getName() != savedChModPreset.getName();
}
