#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CmPreset;
class CompoundModule;

/**
    A bank: one folder of a show with its presets. The folder holds one preset file per preset and
    the bank's own file "bank.xml" (the order of the presets, each preset's crossfade, the bank's
    tempo and its place among the banks).

    The bank owns the presets it lists and deletes them when it is destroyed; a preset is listed at
    most once. The compound's preset store owns the banks (its bank list) and lists the same presets
    in its preset list; whoever deletes a bank or a preset first takes it out of the preset queue
    (PresetStore::forgetPreset).

    Message thread only.
*/
class CmPresetBank
{
public:
    /** The order a bank has before it is sorted among the others. */
    static constexpr int newBankOrder = 1000000;

    /** The tempo of a new bank, in beats per minute. */
    static constexpr double defaultTempo = 120.0;

    /** A bank without presets: order 1000000, not selected, tempo 120. */
    CmPresetBank (const juce::String& name, const juce::String& folder);

    /** Deletes the listed presets. */
    ~CmPresetBank();

    /** The bank's place among the banks; renumbered 0, 1, 2 ... by PresetStore::sortBanks(). */
    int getOrder() const noexcept { return order; }
    void setOrder (int newOrder) noexcept { order = newOrder; }

    /** The bank's name, which is also the name of its folder. */
    const juce::String& getName() const noexcept { return name; }

    /** Sets the bank's name and the bank name of each listed preset; the folder stays as it is. */
    void setName (const juce::String& newName);

    /** The full path of the bank's folder. */
    const juce::String& getFolder() const noexcept { return folder; }
    void setFolder (const juce::String& newFolder) { folder = newFolder; }

    /** The presets in bank order. */
    const std::vector<CmPreset*>& getPresets() const noexcept { return presets; }

    /**
        Replaces the preset list with a new order. The new list must hold the same presets (each
        once); presets left out would no longer be owned by anyone.
    */
    void setPresets (std::vector<CmPreset*> newPresets) { presets = std::move (newPresets); }

    /** Lists the preset (taking it over) and makes it point to this bank; nothing if it is listed. */
    void addPreset (CmPreset* preset);

    /**
        Takes the preset out of the list without deleting it (the caller owns it afterwards); its
        bank pointer is left alone. False when the bank does not list it.
    */
    bool releasePreset (const CmPreset* preset);

    /** True when the bank lists the preset. */
    bool containsPreset (const CmPreset* preset) const noexcept;

    bool isSelected() const noexcept { return selected; }
    void setSelected (bool isNowSelected) noexcept { selected = isNowSelected; }

    /** The bank's tempo in beats per minute. */
    double getTempo() const noexcept { return tempo; }
    void setTempo (double newTempo) noexcept { tempo = newTempo; }

    /**
        Moves the first selected preset one place toward the front; the first one goes to the end.
        Nothing happens when no preset is selected.
    */
    void moveSelectedPresetUp();

    /**
        Moves the first selected preset one place toward the back; the last one goes to the front.
        Nothing happens when no preset is selected.
    */
    void moveSelectedPresetDown();

    /**
        True when the bank's file was there but could not be read (damaged, or refused as unsafe
        XML) the last time it was read. Renumbering the banks then leaves that file as it is, so
        that reading a show never replaces a damaged file with defaults.
    */
    bool hasUnreadableFile() const noexcept { return unreadableFile; }
    void setUnreadableFile (bool isUnreadable) noexcept { unreadableFile = isUnreadable; }

private:
    int order = newBankOrder;
    juce::String name;
    juce::String folder;
    std::vector<CmPreset*> presets;
    bool selected = false;
    double tempo = defaultTempo;
    bool unreadableFile = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CmPresetBank)
};

//==============================================================================
/** The name of the bank file inside each bank folder. */
constexpr const char* bankFileName = "bank.xml";

/**
    Writes the bank's "bank.xml" into its folder: the preset order with each preset's crossfade,
    the tempo and the order. The text goes to a temporary file that then replaces the old file, so a
    failed write leaves the old file whole. False (writing nothing) when the bank's name cannot be a
    folder name, the folder does not exist, or the write or the rename fails.
*/
bool writeBankFile (const CmPresetBank& bank);

/**
    Reads the bank's "bank.xml": tempo (120 without the file), order (0 without the file), the
    preset order (the listed presets first, in the file's order, each given the file's crossfade;
    the others after them in their present order). A missing or unreadable file counts as empty;
    an unreadable one marks the bank (CmPresetBank::hasUnreadableFile()).
*/
void readBankFile (CmPresetBank& bank);

//==============================================================================
/** What a scan of a show folder works on. */
struct ShowFolderScan
{
    CompoundModule* compound = nullptr;
    juce::String showFolder;
    juce::String extension;
};

/** One bank folder found in a show folder. */
struct BankFolderEntry
{
    juce::String path;       ///< the folder's full path
    juce::String showFolder; ///< the show folder it is in
    juce::String name;       ///< the folder's name
};

/**
    The bank folders of the show folder: its visible subfolders (names not starting with "."),
    sorted by name. None when the show folder path is empty or names no folder.
*/
std::vector<BankFolderEntry> listBankFolders (const ShowFolderScan& scan);

/**
    Adds one bank per bank folder to the compound's bank list and every readable preset file of a
    bank folder (visible files named "*." + extension, sorted by name) to the compound's preset list
    and its bank; the preset is named after its file. Then reads every bank's file and sorts the
    banks (which rewrites their files).
*/
void scanShowFolder (const ShowFolderScan& scan);
