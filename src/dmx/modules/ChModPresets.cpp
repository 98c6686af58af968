// The universe's channel-modifier profiles: the stored list, the edited profile and its saved copy,
// and the publishing of the edited profile to the output thread's modifier table.

#include "dmx/config/DmxConfig.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "platform/Locks.h"

#include <algorithm>

namespace
{
// Reading a configuration leaves one stored profile with this name, and deleteChModPreset() keeps
// it from being removed.
const char* const defaultProfileName = "Default";

/** Equal fields, floating ones equal unless one is below or above the other. */
bool sameModifier (const DmxChMod& a, const DmxChMod& b) noexcept
{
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
    // std::equal below takes its length from `a` alone, so a shorter `b` would be read past its
    // end without this test.
    if (a.size() != b.size())
        return false;

    // Maps iterate in ascending channel order, so equal maps line up pair by pair.
    return std::equal (a.begin(), a.end(), b.begin(),
                       [] (const auto& x, const auto& y)
                       { return x.first == y.first && sameModifier (x.second, y.second); });
}
} // namespace

//==============================================================================
juce::StringArray DmxUniverse::getChModPresetNames() const
{
    juce::StringArray names;

    for (const auto& profile : config->getChModPresets())
        names.add (profile.getName());

    // Only the returned list is sorted, not the stored profiles: Zed, Default, Amber comes back as
    // Default, Amber, Zed.
    std::stable_sort (names.begin(), names.end(),
                      [] (const juce::String& a, const juce::String& b)
                      {
                          // Two default names must compare as false both ways, or the ordering
                          // would be invalid for the sort.
                          if (a == defaultProfileName)
                              return b != defaultProfileName;

                          if (b == defaultProfileName)
                              return false;

                          return a.compare (b) < 0;
                      });

    return names;
}

// Loads a stored profile as the edited one and publishes it. An unknown name returns false before
// anything has changed.
bool DmxUniverse::selectChModPreset (DmxUniverse& universe, const juce::String& name, bool force)
{
    auto& config = universe.getConfig();

    // Choosing the current profile again keeps its unsaved edits; force loads the stored profile
    // over them.
    if (!force && name == config.getCurrentChModPresetName())
        return true;

    const auto* found = config.findChModPreset (name);

    if (found == nullptr)
        return false;

    // The edited profile is a copy, so later edits leave the stored one alone until
    // storeChModPreset(). It must be filled before the next two calls, which work from it.
    config.getEditedChModPreset() = *found;
    config.markChModPresetSaved();
    applyChModPreset (universe);
    config.setCurrentChModPresetName (name);
    return true;
}

void DmxUniverse::applyChModPreset (DmxUniverse& universe)
{
    auto& table = DmxHandler::table().chMods;

    // One lock for the whole profile: an output pass sees either the old profile or the new one.
    const juce::ScopedLock lock (platform::channelTableLock());

    // A channel without an entry in the new profile must become neutral, or it would keep the
    // modifier of the previous profile.
    for (auto& entry : table)
        entry.reset();

    // The map is public and can be filled without setChMod(), so the channel is checked again
    // before it indexes the table.
    for (const auto& [channel, mod] : universe.getConfig().getEditedChModPreset().modifiers)
        if (channel >= 0 && channel < numChannels)
            table[(size_t) channel] = mod;
}

// Changes the edited profile only; the output table follows when applyChModPreset() runs.
void DmxUniverse::setChannelChMod (int channel, DmxChMod modifier)
{
    config->getEditedChModPreset().setChMod (channel, std::move (modifier));
}

void DmxUniverse::storeChModPreset()
{
    config->replaceChModPresets (config->getEditedChModPreset().getName(), config->getEditedChModPreset());
    config->markChModPresetSaved();
}

// Does nothing when the name stays the same or the edited profile's present name is not in the
// stored list.
void DmxUniverse::renameChModPreset (const juce::String& newName)
{
    auto& edited = config->getEditedChModPreset();
    // This has to be a copy: getName() returns a reference to the text that setName() overwrites,
    // and the old name is still needed to find the stored profile.
    const auto oldName = edited.getName();

    if (oldName == newName || config->findChModPreset (oldName) == nullptr)
        return;

    config->setCurrentChModPresetName (newName);
    edited.setName (newName);
    config->replaceChModPresets (oldName, edited);
    config->markChModPresetSaved();
    saveDmxConfig (*this);
}

void DmxUniverse::deleteChModPreset()
{
    if (config->getCurrentChModPresetName() != defaultProfileName)
        config->removeChModPreset (config->getCurrentChModPresetName());
}

// Copies the edited profile, so changes not yet stored go into the duplicate. The original stays
// the edited one.
void DmxUniverse::duplicateChModPreset (const juce::String& newName)
{
    DmxChModPreset copy (config->getEditedChModPreset());
    copy.setName (newName);
    config->addChModPreset (std::move (copy));
}

// The new profile has no entries, so selecting it makes all channels neutral.
void DmxUniverse::addChModPreset (DmxUniverse& universe, const juce::String& name)
{
    DmxChModPreset profile;
    profile.setName (name);
    universe.getConfig().addChModPreset (std::move (profile));
}

// Compares with the saved copy, not the stored list, so each load or store has to refresh that
// copy through markChModPresetSaved().
bool DmxUniverse::isChModPresetModified() const
{
    const auto& edited = config->getEditedChModPreset();
    const auto& saved = config->getSavedChModPreset();
    return !sameModifiers (edited.modifiers, saved.modifiers) || edited.getName() != saved.getName();
}
