// The preset controller's editing commands: new, rename, overwrite, move and delete of banks and
// presets, reached through the command parameters (which check names and report in the message
// parameter) and through direct calls of the editor's panels (which return their message).

#include "engine/presets/PresetControl.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/ItemNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
const juce::String selectBankFirst ("Please select a bank first.");

juce::String invalidNameMessage (bool isPreset)
{
    return "Invalid " + juce::String (isPreset ? "preset" : "bank") + " name.\n\nOnly use letters, numbers and spaces";
}

// The wording depends on the path: only the call path's text ends with a full stop.
juce::String bankExistsMessage (const juce::String& name, bool viaParameters)
{
    if (viaParameters)
        return "The Bank '" + name + "' already exists. \nPlease choose another name";

    return "Bank '" + name + "' already exists. \nPlease choose another name.";
}

juce::String presetExistsMessage (const juce::String& name, bool viaParameters)
{
    if (viaParameters)
        return "The preset '" + name + "' already exists. \nPlease choose another name";

    return "Preset '" + name + "' already exists.\nPlease choose another name.";
}

/** Letters A..Z and a..z, digits, spaces and hyphens, byte by byte; nothing else. */
bool hasOnlyNameCharacters (const juce::String& text)
{
    // Letters outside ASCII consist of UTF-8 bytes above 127 and are refused, as "é" is at its
    // first byte, 0xC3. An empty text passes, so validateName() tests for that itself.
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool allowed =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';

        if (!allowed)
            return false;
    }

    return true;
}
} // namespace

//==============================================================================
bool PresetControl::validateName (const juce::String& text, bool isPreset)
{
    // Stricter than the isSafeItemName() test that the call path relies on: "Drums_2" fails here
    // because of its underscore but passes there.
    if (text.isNotEmpty() && hasOnlyNameCharacters (text) && isSafeItemName (text))
        return true;

    showMessage (invalidNameMessage (isPreset));
    return false;
}

void PresetControl::showMessage (const juce::String& text)
{
    if (messageParam != nullptr)
        messageParam->setText (text, true);
}

bool PresetControl::isDeleteEnabled() const noexcept
{
    // Rounded to the nearest whole number: 0.4 means off and 0.6 means on.
    return std::lround (deleteEnableParam->getValue()) != 0;
}

// Drops the pointers to the preset that this object and the compound hold. It has to run before
// removePreset() or deleteBank(), while the pointer is still valid.
void PresetControl::forgetPresetEverywhere (CmPreset* preset)
{
    if (appliedPreset == preset)
        appliedPreset = nullptr;

    presets.erase (std::remove (presets.begin(), presets.end(), preset), presets.end());
    compound->forgetPreset (preset);
}

//==============================================================================
// Parameter path

void PresetControl::commandNewBank()
{
    const auto name = newBankParam->getRawText();

    if (name.isEmpty())
        return;

    if (validateName (name, false))
    {
        juce::String message;

        // A failure with an empty message, such as a missing show folder, shows nothing.
        if (!addNewBank (name, message, true) && message.isNotEmpty())
            showMessage (message);
    }

    // Cleared after success and failure alike. The empty text makes a further run of this command
    // return at once.
    newBankParam->setText ({}, false);
}

void PresetControl::commandDeleteBank()
{
    if ((int) deleteBankParam->getValue() == 0 || !isDeleteEnabled())
        return;

    CmPresetBank* bank = nullptr;
    int index = -1;

    if (getSelectedBank (bank, index))
    {
        auto& compoundBanks = compound->getBanks();
        // deleteBank() takes a position in the compound's own list, so the bank is looked up there
        // by pointer instead of using the index from getSelectedBank().
        const auto found = std::find (compoundBanks.begin(), compoundBanks.end(), bank);

        if (found != compoundBanks.end())
        {
            // All pointers to the bank and its presets are dropped before deleteBank(), while the
            // bank can still list them.
            for (auto* preset : bank->getPresets())
                forgetPresetEverywhere (preset);

            if (currentBank == bank)
                currentBank = nullptr;

            presets.clear();
            compound->deleteBank ((int) (found - compoundBanks.begin()));
            initBankList();
        }
    }

    // The permission covers one attempt: it is withdrawn even when no bank was selected and
    // nothing was deleted.
    deleteEnableParam->setValue (0.0f, ChangeCode::valueChanged);
}

void PresetControl::commandEditBank()
{
    const auto name = editBankParam->getRawText();

    if (name.isEmpty() || !validateName (name, false))
        return;

    CmPresetBank* bank = nullptr;
    int index = -1;

    if (!getSelectedBank (bank, index) || bank->getName() == name)
        return;

    juce::String message;

    if (!renameSelectedBank (name, &message))
    {
        if (message.isNotEmpty())
            showMessage (message);

        // A failed rename leaves the bank with its old name, so this puts the field back in step
        // with it.
        editBankParam->setTextQuietly (bank->getName());
    }
}

void PresetControl::commandNewPreset()
{
    const auto name = newPresetParam->getRawText();

    if (name.isEmpty())
        return;

    if (!validateName (name, true))
    {
        showMessage (invalidNameMessage (true));
    }
    else
    {
        juce::String message;

        if (!addNewPreset (name, message, true) && message.isNotEmpty())
            showMessage (message);
    }

    newPresetParam->setText ({}, false);
}

void PresetControl::commandDeletePreset()
{
    if ((int) deletePresetParam->getValue() == 0 || !isDeleteEnabled())
        return;

    deleteCurrentPreset();
    deleteEnableParam->setValue (0.0f, ChangeCode::valueChanged);
}

void PresetControl::commandEditPreset()
{
    const auto name = editPresetParam->getRawText();

    if (name.isEmpty() || !validateName (name, true))
        return;

    CmPreset* preset = nullptr;
    int index = -1;

    if (!getCurrentPreset (preset, index) || preset->getName() == name)
        return;

    juce::String message;

    if (!renameCurrentPreset (name, &message))
    {
        if (message.isNotEmpty())
            showMessage (message);

        // The preset has its old name again after a failed rename, and the field returns to it.
        editPresetParam->setTextQuietly (preset->getName());
    }
}

//==============================================================================
// Shared work of both paths

bool PresetControl::addNewBank (const juce::String& name, juce::String& message, bool viaParameters)
{
    // Tested here as well, because newBank() arrives without passing validateName().
    if (!isSafeItemName (name))
    {
        message = invalidNameMessage (false);
        return false;
    }

    const auto& folder = compound->getShowFolder();

    // Without a show folder there is no place for a bank. The message stays empty, so only the
    // result tells the caller.
    if (folder.isEmpty())
        return false;

    auto bank = std::make_unique<CmPresetBank> (name, folder + "/" + name);

    // The folder comes before the list entry: on failure the unique_ptr frees the bank and the
    // list is unchanged.
    if (!compound->createBankFolder (bank.get()))
    {
        message = bankExistsMessage (name, viaParameters);
        return false;
    }

    // The list holds raw pointers, so release() keeps the bank alive after this function ends.
    compound->getBanks().push_back (bank.release());
    refreshBankList();
    return true;
}

bool PresetControl::addNewPreset (const juce::String& name, juce::String& message, bool viaParameters)
{
    if (!isSafeItemName (name))
    {
        message = invalidNameMessage (true);
        return false;
    }

    CmPresetBank* bank = nullptr;
    int bankIndex = -1;

    if (!getSelectedBank (bank, bankIndex))
    {
        message = selectBankFirst;
        return false;
    }

    std::unique_ptr<CmPreset> preset (compound->captureCurrentPreset());

    if (preset == nullptr)
        return false;

    preset->setName (name);
    // presetFilePath() builds the path from the name and the bank name, so both must be set before
    // it is called.
    preset->setBankName (bank->getName());
    const auto path = compound->presetFilePath (preset.get());

    if (juce::File (path).exists())
    {
        message = presetExistsMessage (name, viaParameters);
        return false;
    }

    // The file is written before the preset is listed: a preset that could not be written is not
    // shown as if it had been saved.
    if (!compound->savePreset (preset.get(), path))
        return false;

    preset->setBankName (bank->getName());
    // Up to here every early return frees the preset; from here on the bank and the compound refer
    // to it.
    auto* added = preset.release();
    bank->addPreset (added);
    compound->addPreset (added);
    loadBankPresets (bankIndex);
    // An immediate request applies the preset before it returns and so changes the selection
    // flags; the bank's list is loaded again after it.
    compound->requestPreset (added, true);
    loadBankPresets (bankIndex);
    writeBankFile (*bank);
    presetParam->notify (ChangeCode::displayChanged);
    return true;
}

bool PresetControl::renameSelectedBank (const juce::String& name, juce::String* message)
{
    if (!isSafeItemName (name))
    {
        if (message != nullptr)
            *message = invalidNameMessage (false);

        return false;
    }

    CmPresetBank* bank = nullptr;
    int index = -1;

    // No selected bank means nothing to rename, which counts as success, so the caller reports no
    // error.
    if (!getSelectedBank (bank, index))
        return true;

    // The old name, folder and path are taken before setName(), since undo and the move on disk
    // need them.
    const auto oldName = bank->getName();
    const auto oldFolder = bank->getFolder();
    const auto oldPath = compound->bankFolderPath (bank);

    bank->setName (name);
    const auto newPath = compound->bankFolderPath (bank);

    // Restores only the object in memory, so it is called only where the folder has not been
    // moved.
    auto undo = [&]
    {
        bank->setName (oldName);
        bank->setFolder (oldFolder);
    };

    // With equal paths the disk is left alone; otherwise exists() would find the bank's own folder
    // and refuse the name.
    if (newPath != oldPath)
    {
        // Never moves a bank onto another folder (renaming onto an empty folder would succeed and
        // hide it); and a rename that fails leaves the bank as it was.
        if (juce::File (newPath).exists())
        {
            undo();

            if (message != nullptr)
                *message = bankExistsMessage (name, true);

            return false;
        }

        // The preset files move along with their folder. A failure here gives no message, only
        // false.
        if (std::rename (oldPath.toRawUTF8(), newPath.toRawUTF8()) != 0)
        {
            undo();
            return false;
        }
    }

    bank->setFolder (newPath);
    refreshBankList();
    return true;
}

bool PresetControl::renameCurrentPreset (const juce::String& name, juce::String* message)
{
    if (!isSafeItemName (name))
    {
        if (message != nullptr)
            *message = invalidNameMessage (true);

        return false;
    }

    CmPreset* preset = nullptr;
    int index = -1;

    if (!getCurrentPreset (preset, index))
        return true;

    // The old file is deleted only after the file of the new name was written.
    const CmPreset oldPreset (*preset);
    // An existing file is a conflict only when the name changes. With the same name it is the
    // preset's own file, which is simply written again.
    const bool nameChanges = oldPreset.getName() != name;
    preset->setName (name);
    const auto path = compound->presetFilePath (preset);

    if (nameChanges && juce::File (path).exists())
    {
        preset->setName (oldPreset.getName());

        if (message != nullptr)
            *message = presetExistsMessage (name, true);

        return false;
    }

    // For algorithm versions below 12 savePreset() refuses, so a rename there ends here, with the
    // copy put back and the old file still in place.
    if (!compound->savePreset (preset, path))
    {
        *preset = oldPreset;
        return false;
    }

    // The copy still has the old name and therefore leads to the old file.
    if (nameChanges)
        compound->deletePresetFile (&oldPreset);

    CmPresetBank* bank = nullptr;
    int bankIndex = -1;

    if (getSelectedBank (bank, bankIndex))
    {
        loadBankPresets (bankIndex);
        writeBankFile (*bank);
    }

    return true;
}

void PresetControl::deleteCurrentPreset()
{
    CmPreset* preset = nullptr;
    int index = -1;
    CmPresetBank* bank = nullptr;
    int bankIndex = -1;

    // Both the preset and its bank are needed; without either, nothing is deleted, on disk or in
    // memory.
    if (!getCurrentPreset (preset, index) || !getSelectedBank (bank, bankIndex))
        return;

    // The file's path is built from the preset's name and bank, so the file goes first. After
    // removePreset() the pointer must not be used again.
    compound->deletePresetFile (preset);
    forgetPresetEverywhere (preset);
    compound->removePreset (preset);

    bankChanged = true;
    nowParam->setText ({}, false);
    editPresetParam->setTextQuietly ({});
    bankNowParam->setText ({}, false);
    loadBankPresets (bankIndex);
    writeBankFile (*bank);
}

//==============================================================================
// Call path

bool PresetControl::newPreset (const juce::String& name, juce::String& message)
{
    // Covers the case of no banks at all; addNewPreset() gives the same message when banks exist
    // but none is selected.
    if (banks.empty())
    {
        message = selectBankFirst;
        return false;
    }

    return addNewPreset (name, message, false);
}

bool PresetControl::renamePreset (const juce::String& name)
{
    CmPreset* preset = nullptr;
    int index = -1;

    if (!getCurrentPreset (preset, index))
        return true;

    if (!renameCurrentPreset (name, nullptr))
        return false;

    // The rename may have reloaded the bank's list, so the preset is loaded by the position it had
    // before.
    loadPreset (index);
    return true;
}

bool PresetControl::overwritePreset()
{
    std::unique_ptr<CmPreset> captured (compound->captureCurrentPreset());
    CmPresetBank* bank = nullptr;
    int bankIndex = -1;
    CmPreset* preset = nullptr;
    int index = -1;

    // Having nothing to overwrite counts as success; the unique_ptr frees the capture.
    if (captured == nullptr || !getSelectedBank (bank, bankIndex) || !getCurrentPreset (preset, index))
        return true;

    // The file of the same name is replaced as a whole by the write; when the write fails, the
    // preset keeps what it held.
    const CmPreset oldPreset (*preset);
    // The assignment below also brings the capture's name, so the preset's own identity is read
    // first and put back afterwards. Without that, "Intro" would be saved as "Current Preset".
    const bool wasSelected = preset->isSelected();
    const auto name = preset->getName();

    *preset = *captured;
    preset->setSelected (wasSelected);
    preset->setName (name);
    preset->setBankName (bank->getName());
    preset->setBank (bank);

    if (!compound->savePreset (preset, compound->presetFilePath (preset)))
    {
        *preset = oldPreset;
        return false;
    }

    return true;
}

bool PresetControl::deletePreset()
{
    // Does not look at the delete-enable parameter, unlike commandDeletePreset(), and reports true
    // even when nothing was selected.
    deleteCurrentPreset();
    return true;
}

bool PresetControl::newBank (const juce::String& name, juce::String& message)
{
    return addNewBank (name, message, false);
}

bool PresetControl::renameBank (const juce::String& name)
{
    // Without a message, false can mean an unusable name, an existing folder or a failed move.
    return renameSelectedBank (name, nullptr);
}

void PresetControl::moveCurrentPreset (int count)
{
    CmPresetBank* bank = nullptr;
    int bankIndex = -1;

    if (!getSelectedBank (bank, bankIndex))
        return;

    // The sign gives the direction: 2 moves the preset down twice and skips the second loop, -2
    // moves it up twice, and 0 moves nothing.
    for (int i = 0; i < count; ++i)
        bank->moveSelectedPresetDown();

    for (int i = 0; i < -count; ++i)
        bank->moveSelectedPresetUp();

    // Written once after all steps, so the bank file gets the final order only.
    writeBankFile (*bank);
    loadBankPresets (bankIndex);
}
