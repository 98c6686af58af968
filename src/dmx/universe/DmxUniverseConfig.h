#pragma once

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChMod.h"
#include "dmx/output/DmxOut.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

//==============================================================================
/**
    The universe's configuration, as DmxConfig.xml keeps it: the patched fixtures, the soft patches,
    the DMX output records, the projector window, the performance-grid buttons and the
    channel-modifier profiles (the stored ones, the current name, the profile being edited and its
    copy as last selected, stored or renamed).

    Threads: message thread, except the save request, which is an atomic flag any thread may raise.
*/
class DmxUniverseConfig
{
public:
    /** An empty configuration with one default output record. */
    DmxUniverseConfig();

    //==============================================================================
    // Fixtures

    /** The patched fixtures, sorted by their first channel. */
    const std::vector<DmxFixtureMapping>& getFixtures() const noexcept { return fixtures; }

    /** The fixture at an index of getFixtures() for the editor to change (heads, colour), or null. */
    DmxFixtureMapping* getFixture (size_t index) noexcept
    {
        return index < fixtures.size() ? &fixtures[index] : nullptr;
    }

    /** The first fixture holding the 1-based channel, or null. */
    DmxFixtureMapping* findFixtureHolding (int channel) noexcept;

    /** Adds a fixture, keeping the list sorted by first channel (after those with the same first channel). */
    void addFixture (DmxFixtureMapping fixture);

    /** Removes the fixtures for which the predicate holds and returns them in their order. */
    template <typename Predicate> std::vector<DmxFixtureMapping> removeFixturesIf (Predicate&& shouldRemove)
    {
        std::vector<DmxFixtureMapping> removed;

        for (auto it = fixtures.begin(); it != fixtures.end();)
        {
            if (shouldRemove (static_cast<const DmxFixtureMapping&> (*it)))
            {
                removed.push_back (std::move (*it));
                it = fixtures.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return removed;
    }

    void clearFixtures() { fixtures.clear(); }

    //==============================================================================
    // Soft patches

    /** The soft patches, in the order they were added. */
    const std::vector<DmxChannelPatch>& getSoftPatches() const noexcept { return softPatches; }
    void addSoftPatch (const DmxChannelPatch& patch) { softPatches.push_back (patch); }
    void clearSoftPatches() { softPatches.clear(); }

    //==============================================================================
    // Outputs, projector window, performance grid

    /** The DMX output records. */
    const std::vector<DmxOut>& getOutputs() const noexcept { return outputs; }

    /** Appends a copy of an output record and returns the stored record. */
    DmxOut& addOutput (const DmxOut& record);

    /** The output record at an index of getOutputs() for the editor to change, or null. */
    DmxOut* getOutput (size_t index) noexcept { return index < outputs.size() ? &outputs[index] : nullptr; }

    /** Removes the output record at the index (the later ones move up); false when there is none. */
    bool removeOutput (size_t index)
    {
        if (index >= outputs.size())
            return false;

        outputs.erase (outputs.begin() + (std::ptrdiff_t) index);
        return true;
    }

    /** Replaces the output records. */
    void setOutputs (std::vector<DmxOut> newOutputs) { outputs = std::move (newOutputs); }

    /** The projector window area x, y, w, h. */
    const std::array<float, 4>& getFxWindow() const noexcept { return fxWindow; }
    void setFxWindow (const std::array<float, 4>& newWindow) noexcept { fxWindow = newWindow; }
    void setFxWindowSide (size_t index, float value) noexcept { fxWindow[index] = value; }

    /** Bank and preset of each performance-grid button. */
    const std::vector<juce::String>& getPerfBankNames() const noexcept { return perfBankNames; }
    const std::vector<juce::String>& getPerfPresetNames() const noexcept { return perfPresetNames; }
    void setPerfButtons (std::vector<juce::String> bankNames, std::vector<juce::String> presetNames);

    //==============================================================================
    // Channel-modifier profiles

    /** The stored profiles in the order they were added. */
    const std::vector<DmxChModPreset>& getChModPresets() const noexcept { return chModPresets; }
    void setChModPresets (std::vector<DmxChModPreset> profiles) { chModPresets = std::move (profiles); }
    void addChModPreset (DmxChModPreset profile) { chModPresets.push_back (std::move (profile)); }

    /** The first stored profile of the name, or null. */
    const DmxChModPreset* findChModPreset (const juce::String& name) const noexcept;

    /** Writes the profile over every stored profile of the name; false when none has it. */
    bool replaceChModPresets (const juce::String& name, const DmxChModPreset& profile);

    /** Removes the first stored profile of the name. */
    void removeChModPreset (const juce::String& name);

    const juce::String& getCurrentChModPresetName() const noexcept { return currentChModPresetName; }
    void setCurrentChModPresetName (const juce::String& name) { currentChModPresetName = name; }

    /** The profile being edited (the editor changes it in place). */
    DmxChModPreset& getEditedChModPreset() noexcept { return editedChModPreset; }
    const DmxChModPreset& getEditedChModPreset() const noexcept { return editedChModPreset; }

    /** The copy of the edited profile as last selected, stored or renamed. */
    const DmxChModPreset& getSavedChModPreset() const noexcept { return savedChModPreset; }

    /** Makes the saved copy equal to the edited profile. */
    void markChModPresetSaved() { savedChModPreset = editedChModPreset; }

    //==============================================================================
    /** Asks the universe's timer to save the configuration. Any thread. */
    void requestSave() noexcept { savePending.store (true); }

    /** True while a save is asked for. Any thread. */
    bool isSavePending() const noexcept { return savePending.load(); }

    /** Clears the request and tells whether there was one. Any thread. */
    bool takeSaveRequest() noexcept { return savePending.exchange (false); }

private:
    std::vector<DmxFixtureMapping> fixtures;
    std::vector<DmxChannelPatch> softPatches;
    std::vector<DmxOut> outputs;
    std::array<float, 4> fxWindow{0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<juce::String> perfBankNames;
    std::vector<juce::String> perfPresetNames;

    std::vector<DmxChModPreset> chModPresets;
    juce::String currentChModPresetName;
    DmxChModPreset editedChModPreset;
    DmxChModPreset savedChModPreset;

    std::atomic<bool> savePending{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxUniverseConfig)
};
