/*
 * Looks up and changes the lists of the universe's configuration. Fixtures stay sorted by first
 * channel, while outputs and profiles keep the order in which they were added. Profile names need
 * not be unique: finding and removing act on the first match, replacing on every match. Pointers
 * and references handed out point into the vectors, so a later change to the same list can
 * invalidate them.
 */
#include "dmx/universe/DmxUniverseConfig.h"

#include <algorithm>

DmxUniverseConfig::DmxUniverseConfig()
{
    outputs.push_back (DmxOut{});
}

DmxFixtureMapping* DmxUniverseConfig::findFixtureHolding (int channel) noexcept
{
    // As the list is sorted, the fixture with the lowest first channel wins where several hold the
    // channel.
    for (auto& fixture : fixtures)
        if (fixture.holds (channel))
            return &fixture;

    return nullptr;
}

void DmxUniverseConfig::addFixture (DmxFixtureMapping fixture)
{
    fixtures.push_back (std::move (fixture));
    std::stable_sort (fixtures.begin(), fixtures.end(),
                      [] (const DmxFixtureMapping& a, const DmxFixtureMapping& b) { return a.from < b.from; });
}

DmxOut& DmxUniverseConfig::addOutput (const DmxOut& record)
{
    outputs.push_back (record);
    return outputs.back();
}

void DmxUniverseConfig::setPerfButtons (std::vector<juce::String> bankNames, std::vector<juce::String> presetNames)
{
    perfBankNames = std::move (bankNames);
    perfPresetNames = std::move (presetNames);
}

const DmxChModPreset* DmxUniverseConfig::findChModPreset (const juce::String& name) const noexcept
{
    const auto found = std::find_if (chModPresets.begin(), chModPresets.end(),
                                     [&] (const DmxChModPreset& p) { return p.getName() == name; });
    return found != chModPresets.end() ? &*found : nullptr;
}

bool DmxUniverseConfig::replaceChModPresets (const juce::String& name, const DmxChModPreset& profile)
{
    bool replaced = false;

    for (auto& stored : chModPresets)
    {
        if (stored.getName() == name)
        {
            // No early exit, so duplicates of the name all receive the profile.
            stored = profile;
            replaced = true;
        }
    }

    return replaced;
}

void DmxUniverseConfig::removeChModPreset (const juce::String& name)
{
    const auto found = std::find_if (chModPresets.begin(), chModPresets.end(),
                                     [&] (const DmxChModPreset& p) { return p.getName() == name; });

    // Erasing end() is undefined, so an unknown name must change nothing.
    if (found != chModPresets.end())
        chModPresets.erase (found);
}
