#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

class CmPreset;
class CmPresetBank;
class CompoundModule;

/**
    The presets and banks of a compound's current show, and the queue of presets waiting to be
    applied.

    Ownership: the store owns the banks (its bank list), each bank owns the presets it lists, and the
    store owns the presets of its preset list that are in no bank. The preset list also lists the
    banks' presets. Whoever deletes a bank or a preset takes it out of the preset queue first
    (forgetPreset()).

    The store works on its compound: a preset holds the compound's parameter values and module
    states, and applying one sets them.

    Thread rules:
    - everything runs on the message thread but requestPreset(), which any thread may call, and the
      queue, which requestPreset(), getQueuedPresets(), forgetPreset() and applyQueuedPresets()
      share under the preset-queue lock (platform::presetQueueLock());
    - isApplyingPreset() is safe from any thread.
*/
class PresetStore
{
public:
    /** An empty store for the compound, which outlives it. */
    explicit PresetStore (CompoundModule& owner);

    /** Deletes the banks with their presets and the presets in no bank. */
    ~PresetStore();

    //==============================================================================
    /** Appends a preset (owned by the store until a bank takes it). */
    void addPreset (CmPreset* preset);

    /**
        Removes every occurrence from the preset list, takes it out of the preset queue (forgetPreset)
        and deletes it: through its bank when a bank lists it, or at once when it is in no bank. A
        preset that points to a bank which does not list it is left alone. Message thread.
    */
    void removePreset (CmPreset* preset);

    const std::vector<CmPreset*>& getPresets() const noexcept { return presets; }

    /**
        Empties the preset list, taking each preset out of the preset queue, and deletes the presets
        that are in no bank (those in a bank belong to it). Message thread.
    */
    void deleteAllPresets();

    /** A new preset (owned by the caller) with the current values of the compound's parameters. */
    CmPreset* captureCurrentPreset();

    /**
        Writes the live state under the preset's name into the file at the path, then reads the
        preset back from it. A compound whose algorithm version is below 12 writes the older text
        form of its version instead, which holds the preset's own stored parameters. False when the
        file cannot be written. Message thread.
    */
    bool savePreset (CmPreset* preset, const juce::String& path);

    /** The path of a preset's file: show folder / bank name / preset name . extension. */
    juce::String presetFilePath (const CmPreset* preset) const;

    /** Deletes the file of a preset (named after the bank it is in); a failure is ignored. */
    void deletePresetFile (const CmPreset* preset);

    /** The preset applied last, or null. */
    CmPreset* getCurrentPreset() const noexcept { return currentPreset; }

    //==============================================================================
    /**
        Applies a preset at once on the calling thread (immediate), or queues it for
        applyQueuedPresets() on the message thread. Any thread.
    */
    void requestPreset (CmPreset* preset, bool immediate);

    /** Makes a preset the running state: module states, values, texts, MIDI assignments. */
    void applyPreset (CmPreset* preset);

    /** True while applyPreset() runs. */
    bool isApplyingPreset() const noexcept { return applying.load(); }

    /** Whether applying a preset also sets the parameters' MIDI assignments. */
    bool getPresetMidi() const noexcept { return presetMidi; }
    void setPresetMidi (bool shouldApplyMidi) noexcept { presetMidi = shouldApplyMidi; }

    /** The presets waiting for applyQueuedPresets(), in order (a copy, taken under the queue's lock). */
    std::vector<CmPreset*> getQueuedPresets() const;

    /** Takes a preset out of the queue (every occurrence) and forgets it as current or applied. */
    void forgetPreset (const CmPreset* preset);

    /**
        Empties the queue under its lock, then applies the presets it held in queue order. Message
        thread (the compound's prepareBlock()).
    */
    void applyQueuedPresets();

    //==============================================================================
    std::vector<CmPresetBank*>& getBanks() noexcept { return banks; }

    CmPresetBank* getCurrentBank() const noexcept { return currentBank; }
    void setCurrentBank (CmPresetBank* bank) noexcept { currentBank = bank; }

    const juce::String& getShowFolder() const noexcept { return showFolder; }
    void setShowFolder (const juce::String& folder) { showFolder = folder; }

    const juce::String& getPresetFileExtension() const noexcept { return presetFileExtension; }
    void setPresetFileExtension (const juce::String& extension) { presetFileExtension = extension; }

    /**
        Replaces all banks and presets with those of the show folder: deletes the old ones (taking
        them out of the preset queue), scans the folder's bank folders, sets the show folder and the
        preset file extension "prt", lets the compound's preset controller list the banks, and has the
        root's first DMX universe read the show's "DmxConfig.xml". True when that file was read.
        Message thread.
    */
    bool loadBanksAndPresets (const juce::String& showFolderPath);

    /**
        Orders the bank list by the banks' order values (banks of equal order keep their places),
        renumbers them 0, 1, 2 ... and writes every bank's file but those that could not be read
        (CmPresetBank::hasUnreadableFile()). Message thread.
    */
    void sortBanks();

    /**
        Puts a preset into the first bank whose name is the preset's bank name. Without one, makes a
        bank of that name (folder: show folder / name; no folder is created), appends it and returns
        true. Message thread.
    */
    bool addPresetToBank (CmPreset* preset);

    /** The folder of a bank: show folder + "/" + bank name. */
    juce::String bankFolderPath (const CmPresetBank* bank) const;

    /**
        Creates the bank's folder (show folder / bank name). False when the name cannot be a folder
        name, something exists at that path, or the folder cannot be created. Message thread.
    */
    bool createBankFolder (CmPresetBank* bank);

    /**
        Deletes the bank's folder (show folder / bank name) with everything in it. Only a direct
        child of the show folder is deleted: false, deleting nothing, when the name cannot be a
        folder name or there is no such folder; false too when the deletion fails. Message thread.
    */
    bool deleteBankFolder (CmPresetBank* bank);

    /**
        Deletes the bank at an index of the bank list: its presets' files and the presets, its
        folder, then the bank, and sorts the remaining banks (rewriting their files). Nothing happens
        for an index outside the list or a bank whose name cannot be a folder name; a bank whose
        folder cannot be deleted stays listed (without its presets). Message thread.
    */
    void deleteBank (int index);

    /**
        A number that changes whenever banks are deleted or replaced (a rescan, a deleted bank), so
        that holders of bank and preset pointers know to read the lists again. Message thread.
    */
    int getBankListGeneration() const noexcept { return bankListGeneration; }

    /**
        Deletes every bank with its presets, taking them out of the preset list and the preset
        queue; presets in no bank stay listed. Message thread.
    */
    void deleteAllBanks();

private:
    CompoundModule& compound;

    std::vector<CmPreset*> presets;
    CmPreset* currentPreset = nullptr;
    std::atomic<CmPreset*> requestedPreset{nullptr};
    std::atomic<bool> applying{false};
    bool presetMidi = true;
    std::vector<CmPreset*> presetQueue;

    int bankListGeneration = 0;
    std::vector<CmPresetBank*> banks;
    CmPresetBank* currentBank = nullptr;
    juce::String showFolder;
    juce::String presetFileExtension;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStore)
};
