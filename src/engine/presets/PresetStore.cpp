#include "engine/presets/PresetStore.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/ItemNames.h"
#include "engine/presets/LegacyPresetText.h"
#include "engine/presets/PresetFile.h"
#include "engine/presets/ShowHooks.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/XmlText.h"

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

bool isOwnedByPresetControl (const ADspParam* param)
{
    const auto* owner = param->getOwner();
    return owner != nullptr && owner->isPresetController();
}

/** Stored values of these names are ignored, so their parameters are reset like missing ones. */
bool isIgnoredStoredName (const juce::String& name)
{
    return name == "Trim" || name == "AFB" || name == "SilentTuner";
}

/** Parameters whose values belong to the performance, not to a preset. */
bool isMasterName (const juce::String& name)
{
    return name == "MasterTempo" || name == "Grand Master" || name == "Master Speed";
}

/** Parameters that keep their value when a preset does not mention them. */
bool isKeptWhenMissing (const juce::String& name)
{
    return name == "Bank" || name == "Preset" || name == "Autoplay Bank" || isMasterName (name);
}

juce::File fileAt (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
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
PresetStore::PresetStore (CompoundModule& owner) : compound (owner) {}

PresetStore::~PresetStore()
{
    deleteAllBanks();
    deleteAllPresets();
}

void PresetStore::addPreset (CmPreset* preset)
{
    presets.push_back (preset);
}

//==============================================================================
CmPreset* PresetStore::captureCurrentPreset()
{
    auto* preset = new CmPreset ("Current Preset");

    for (auto* param : compound.getParams())
    {
        if (param->isMeter())
            continue;

        if (auto* text = dynamic_cast<StringParam*> (param))
            preset->addStrParam (text->getName(), text->getRawText());
        else
            preset->addParam (param->getName(), param->getValue(), param->getMidiChannel(), param->getMidiCc(),
                              param->getNrpn());
    }

    juce::XmlElement state ("FenwoldPreset");
    compound.writeState (state);
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    format.lineWrapLength = 1000;
    preset->setStateXml (state.toString (format));
    preset->setAlgorithmName (compound.getModuleName());
    return preset;
}

bool PresetStore::savePreset (CmPreset* preset, const juce::String& path)
{
    if (preset == nullptr || path.isEmpty())
        return false;

    const auto algorithmVersion = compound.getAlgorithmVersion();

    if (algorithmVersion < presetForms::firstXmlVersion)
    {
        // The older text forms keep the preset's stored parameters, with CR LF line ends in the file.
        const auto bytes = fileLineEnds (algorithmVersion <= presetForms::lastTextV10Version ? writePresetTextV10 (*preset)
                                                                                : writePresetTextV11 (*preset));

        if (!replaceFileWithBytes (fileAt (path), bytes.getData(), bytes.getSize()))
            return false;
    }
    else
    {
        // The file ends with the document's last line end; the terminating NUL stays in memory.
        const auto bytes = writePresetXml (compound, *preset);

        if (!replaceFileWithBytes (fileAt (path), bytes.getData(), bytes.getSize() - 1))
            return false;
    }

    // The preset becomes what the file holds; where it is listed and whether it is selected stay.
    std::unique_ptr<CmPreset> stored;

    if (readPresetFile (compound, path, stored))
    {
        const auto bankName = preset->getBankName();
        auto* bank = preset->getBank();
        const auto selected = preset->isSelected();
        const auto name = preset->getName();

        *preset = *stored;
        preset->setBankName (bankName);
        preset->setBank (bank);
        preset->setSelected (selected);

        // The version-10 form keeps no name (a preset is named after its file), so the preset keeps its own.
        if (algorithmVersion <= presetForms::lastTextV10Version)
            preset->setName (name);
    }

    return true;
}

juce::String PresetStore::presetFilePath (const CmPreset* preset) const
{
    return showFolder + "/" + preset->getBankName() + "/" + preset->getName() + "." + presetFileExtension;
}

void PresetStore::deletePresetFile (const CmPreset* preset)
{
    if (preset == nullptr || preset->getBank() == nullptr)
        return;

    const auto& bankName = preset->getBank()->getName();

    // A name that is not a plain file name could reach outside the show folder.
    if (!isSafeItemName (bankName) || !isSafeItemName (preset->getName()))
    {
        platform::log ("Preset \"" + preset->getName() + "\" of bank \"" + bankName +
                       "\": not a file name; no file is deleted");
        return;
    }

    const auto file = fileAt (showFolder + "/" + bankName + "/" + preset->getName() + "." + presetFileExtension);

    if (file.existsAsFile())
        file.deleteFile();
}

//==============================================================================
void PresetStore::requestPreset (CmPreset* preset, bool immediate)
{
    // A request for the preset being handled right now (say, from a notification of its own
    // apply) is dropped.
    if (preset == nullptr || requestedPreset.load() == preset)
        return;

    requestedPreset.store (preset);

    if (immediate)
    {
        applyPreset (preset);
    }
    else
    {
        const juce::ScopedLock lock (platform::presetQueueLock());

        if (presetQueue.empty() || presetQueue.back() != preset)
            presetQueue.push_back (preset);
    }

    requestedPreset.store (nullptr);
}

void PresetStore::applyPreset (CmPreset* preset)
{
    if (preset == nullptr)
        return;

    applying.store (true);

    for (auto* listed : presets)
        listed->setSelected (false);

    preset->setSelected (true);
    currentPreset = preset;

    // Work on copies: module states and observers may change the lists while this runs.
    const auto params = compound.getParams();
    const auto storedParams = preset->getParams();
    const auto storedTexts = preset->getStrParams();
    const auto stateText = preset->getStateXml();

    for (auto* param : params)
    {
        if (param->isSelected())
        {
            param->setSelected (false);
            param->notify (ChangeCode::selectionChanged);
        }
    }

    if (stateText.isNotEmpty())
        if (const auto state = xmltext::parse (stateText))
            compound.readState (*state);

    std::vector<bool> matched (params.size(), false);

    for (const auto& stored : storedParams)
    {
        if (isIgnoredStoredName (stored.name))
            continue;

        const auto found =
            std::find_if (params.begin(), params.end(),
                          [&stored] (const ADspParam* param) { return param->getName() == stored.name; });

        if (found == params.end())
            continue;

        matched[static_cast<size_t> (found - params.begin())] = true;
        auto* param = *found;

        if (isOwnedByPresetControl (param) || isMasterName (stored.name))
            continue;

        if (param->isActive())
            param->setValue (stored.value, ChangeCode::valueChanged);

        if (presetMidi)
        {
            param->assignMidiCc (stored.channel, stored.cc);
            param->assignMidiNrpn (stored.channel, stored.nrpn);
        }
    }

    for (const auto& stored : storedTexts)
    {
        for (size_t i = 0; i < params.size(); ++i)
        {
            auto* param = params[i];

            if (param->getName() != stored.name)
                continue;

            matched[i] = true;

            if (isOwnedByPresetControl (param))
                continue;

            if (auto* text = dynamic_cast<StringParam*> (param))
                text->setText (stored.text, false);
        }
    }

    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* param = params[i];

        if (matched[i] || isOwnedByPresetControl (param) || isKeptWhenMissing (param->getName()))
            continue;

        if (param->isActive())
            param->setValue (0.0f, ChangeCode::valueChanged);

        if (presetMidi)
        {
            param->assignMidiCc (0, 255);
            param->assignMidiNrpn (0, -1);
        }
    }

    compound.notify (ChangeCode::presetApplied);
    applying.store (false);
}

std::vector<CmPreset*> PresetStore::getQueuedPresets() const
{
    const juce::ScopedLock lock (platform::presetQueueLock());
    return presetQueue;
}

void PresetStore::forgetPreset (const CmPreset* preset)
{
    {
        const juce::ScopedLock lock (platform::presetQueueLock());
        presetQueue.erase (std::remove (presetQueue.begin(), presetQueue.end(), preset), presetQueue.end());
    }

    if (currentPreset == preset)
        currentPreset = nullptr;
}

void PresetStore::applyQueuedPresets()
{
    std::vector<CmPreset*> queued;

    {
        const juce::ScopedLock lock (platform::presetQueueLock());
        queued.swap (presetQueue);
    }

    for (auto* preset : queued)
        applyPreset (preset);
}

//==============================================================================
void PresetStore::removePreset (CmPreset* preset)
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

void PresetStore::deleteAllPresets()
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

void PresetStore::deleteAllBanks()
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
bool PresetStore::loadBanksAndPresets (const juce::String& showFolderPath)
{
    deleteAllBanks();
    deleteAllPresets();

    scanShowFolder ({&compound, showFolderPath, "prt"});

    showFolder = showFolderPath;

    if (auto* control = compound.findPresetControl())
        control->paramClockTick (0);

    presetFileExtension = "prt";

    // The show's DMX configuration goes to the root's first module that takes it (the DMX universe).
    auto* root = dynamic_cast<CompoundModule*> (compound.getRoot());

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

void PresetStore::sortBanks()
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

bool PresetStore::addPresetToBank (CmPreset* preset)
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

juce::String PresetStore::bankFolderPath (const CmPresetBank* bank) const
{
    return bank != nullptr ? showFolder + "/" + bank->getName() : juce::String();
}

bool PresetStore::createBankFolder (CmPresetBank* bank)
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

bool PresetStore::deleteBankFolder (CmPresetBank* bank)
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

void PresetStore::deleteBank (int index)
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
