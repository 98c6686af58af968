#include "engine/graph/CompoundModule.h"

#include "engine/core/ChangeCodes.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/ItemNames.h"
#include "engine/presets/ShowHooks.h"
#include "platform/Log.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<ShowConfigReader> showConfigReader{nullptr};

/** The folder of a bank inside the show folder, or juce::File() when the name cannot be one. */
juce::File bankFolderIn (const juce::String& showFolder, const juce::String& bankName)
{
    if (!isSafeItemName (bankName) || !juce::File::isAbsolutePath (showFolder))
        return {};

    const juce::File show (showFolder);
    const auto folder = show.getChildFile (bankName);

    // A safe name always gives a direct child; checked all the same before anything is deleted.
    return folder.getParentDirectory() == show ? folder : juce::File();
}
} // namespace

void setShowConfigReader (ShowConfigReader reader) noexcept
{
    showConfigReader.store (reader);
}

ShowConfigReader getShowConfigReader() noexcept
{
    return showConfigReader.load();
}

//==============================================================================
void CompoundModule::removePreset (CmPreset* preset)
{
    if (preset == nullptr)
        return;

    presets.erase (std::remove (presets.begin(), presets.end(), preset), presets.end());
    forgetPreset (preset);

    // A preset belongs to the bank that lists it; one in no bank belonged to the preset list.
    if (auto* bank = preset->getBank())
    {
        if (bank->releasePreset (preset))
            delete preset;
    }
    else
    {
        delete preset;
    }
}

void CompoundModule::deleteAllPresets()
{
    const auto listed = std::move (presets);
    presets.clear();

    for (auto* preset : listed)
        forgetPreset (preset);

    for (auto* preset : listed)
        if (preset->getBank() == nullptr)
            delete preset;

    currentPreset = nullptr;
}

void CompoundModule::deleteAllBanks()
{
    const auto oldBanks = std::move (banks);
    banks.clear();
    currentBank = nullptr;
    ++bankListGeneration;

    for (auto* bank : oldBanks)
    {
        for (auto* preset : bank->getPresets())
        {
            presets.erase (std::remove (presets.begin(), presets.end(), preset), presets.end());
            forgetPreset (preset);
        }

        delete bank;
    }
}

//==============================================================================
bool CompoundModule::loadBanksAndPresets (const juce::String& showFolderPath)
{
    deleteAllBanks();
    deleteAllPresets();

    scanShowFolder ({this, showFolderPath, "prt"});

    showFolder = showFolderPath;

    if (auto* control = findPresetControl())
        control->paramClockTick (0);

    presetFileExtension = "prt";

    // The show's DMX configuration goes to the root's first module that takes it (the DMX universe).
    auto* root = dynamic_cast<CompoundModule*> (getRoot());

    if (root == nullptr)
        return false;

    for (auto* child : root->getChildren())
    {
        if (!child->takesShowConfig())
            continue;

        const auto reader = getShowConfigReader();
        const auto read = reader != nullptr && reader (*child, showFolderPath);
        child->notify (ChangeCode::displayChanged);
        return read;
    }

    return false;
}

void CompoundModule::sortBanks()
{
    std::stable_sort (banks.begin(), banks.end(),
                      [] (const CmPresetBank* a, const CmPresetBank* b) { return a->getOrder() < b->getOrder(); });

    for (size_t i = 0; i < banks.size(); ++i)
        banks[i]->setOrder ((int) i);

    // A bank file that could not be read stays as the user left it.
    for (auto* bank : banks)
        if (!bank->hasUnreadableFile())
            writeBankFile (*bank);
}

bool CompoundModule::addPresetToBank (CmPreset* preset)
{
    if (preset == nullptr)
        return false;

    for (auto* bank : banks)
    {
        if (bank->getName() == preset->getBankName())
        {
            bank->addPreset (preset);
            return false;
        }
    }

    auto* bank = new CmPresetBank (preset->getBankName(), showFolder + "/" + preset->getBankName());
    bank->addPreset (preset);
    banks.push_back (bank);
    return true;
}

juce::String CompoundModule::bankFolderPath (const CmPresetBank* bank) const
{
    return bank != nullptr ? showFolder + "/" + bank->getName() : juce::String();
}

bool CompoundModule::createBankFolder (CmPresetBank* bank)
{
    if (bank == nullptr)
        return false;

    const auto folder = bankFolderIn (showFolder, bank->getName());

    if (folder == juce::File())
    {
        platform::log ("createBankFolder: the bank name '" + bank->getName() + "' cannot be a folder name in '" +
                       showFolder + "'");
        return false;
    }

    if (folder.exists() || folder.isSymbolicLink())
        return false;

    const auto result = folder.createDirectory();

    if (result.failed() || !folder.isDirectory())
    {
        platform::log ("createBankFolder: cannot create " + folder.getFullPathName() + ": " + result.getErrorMessage());
        return false;
    }

    return true;
}

bool CompoundModule::deleteBankFolder (CmPresetBank* bank)
{
    if (bank == nullptr)
        return false;

    const auto folder = bankFolderIn (showFolder, bank->getName());

    if (folder == juce::File())
    {
        platform::log ("deleteBankFolder: the bank name '" + bank->getName() + "' names no folder of '" + showFolder +
                       "'");
        return false;
    }

    // A link in place of the folder is removed itself; what it points to is left alone.
    if (!folder.isDirectory() && !folder.isSymbolicLink())
        return false;

    if (!folder.deleteRecursively (false))
    {
        platform::log ("deleteBankFolder: cannot delete " + folder.getFullPathName());
        return false;
    }

    return true;
}

void CompoundModule::deleteBank (int index)
{
    if (index < 0 || index >= (int) banks.size())
        return;

    auto* bank = banks[(size_t) index];

    // Nothing of a bank whose name cannot be a folder of the show is deleted, on disk or in memory.
    if (bankFolderIn (showFolder, bank->getName()) == juce::File())
    {
        platform::log ("deleteBank: the bank name '" + bank->getName() + "' names no folder of '" + showFolder + "'");
        return;
    }

    const auto bankPresets = bank->getPresets();

    for (auto* preset : bankPresets)
    {
        deletePresetFile (preset);
        removePreset (preset);
    }

    // A folder that could not be deleted keeps its (now empty) bank, as the next scan would show it.
    if (!deleteBankFolder (bank) && juce::File (bankFolderPath (bank)).isDirectory())
        return;

    banks.erase (banks.begin() + index);
    ++bankListGeneration;

    if (currentBank == bank)
        currentBank = nullptr;

    delete bank;
    sortBanks();
}
