/*
 * Finds shows on disk, keeps their names and the current one under a lock, and carries out the
 * switch from one show to another. loadShow() checks the request on the calling thread and passes
 * it to loadShowHere(), directly or through the message queue. That function reloads the engine's
 * banks first, then the preset controller's lists, then publishes the new name, and rebuilds the
 * editor's views last. The engine, controller and editor hooks are borrowed pointers, and a null
 * one just skips its part of the work.
 */
#include "engine/presets/ShowManager.h"

#include "engine/core/ChangeCodes.h"
#include "engine/files/Files.h"
#include "engine/graph/CompoundModule.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowHooks.h"
#include "platform/MessageThread.h"
#include "platform/Settings.h"

#include <juce_events/juce_events.h>

ShowManager& ShowManager::instance()
{
    static ShowManager manager;
    return manager;
}

juce::String ShowManager::getCurrentShowName() const
{
    const juce::ScopedLock lock (namesLock);
    return currentShowName.isEmpty() ? juce::String (defaultShowName) : currentShowName;
}

void ShowManager::setCurrentShowName (const juce::String& name)
{
    const juce::ScopedLock lock (namesLock);
    currentShowName = name;
}

int ShowManager::findShow (const juce::String& name) const
{
    const juce::ScopedLock lock (namesLock);
    return showNames.indexOf (name, false);
}

juce::StringArray ShowManager::listShows()
{
    const auto data = dataFolderPath();
    // The folder is scanned before the lock is taken, so name lookups on other threads do not wait
    // for the disk. Without a data folder the list becomes empty.
    const auto names = data.isNotEmpty() ? listSubfolderNames (data + "Shows", {}) : juce::StringArray();

    const juce::ScopedLock lock (namesLock);
    showNames = names;
    return names;
}

juce::StringArray ShowManager::listBankNames() const
{
    juce::StringArray names;

    if (engine != nullptr)
        for (auto* bank : engine->getBanks())
            names.add (bank->getName());

    return names;
}

juce::StringArray ShowManager::listPresetNames (const juce::String& bankName) const
{
    juce::StringArray names;

    if (engine != nullptr)
        if (auto* bank = findBankByName (*engine, bankName))
            for (auto* preset : bank->getPresets())
                names.add (preset->getName());

    return names;
}

CmPresetBank* findBankByName (CompoundModule& engine, const juce::String& bankName)
{
    CmPresetBank* found = nullptr;

    // The loop does not stop at a match: with banks named A, B, A it returns the third.
    for (auto* bank : engine.getBanks())
        if (bank->getName() == bankName)
            found = bank;

    return found;
}

juce::StringArray ShowManager::getShowNames() const
{
    const juce::ScopedLock lock (namesLock);
    return showNames;
}

juce::String ShowManager::showFolderPath (const juce::String& name)
{
    const auto data = dataFolderPath();

    if (data.isEmpty())
        return {};

    // The data folder's path ends with "/".
    return name == defaultShowName ? data + "Presets" : data + "Shows/" + name;
}

bool ShowManager::isKnownShow (const juce::String& name) const
{
    // The default show is not in the scanned list, so it is accepted by name. Any other show must
    // have been found by the last listShows(); a folder created since then is unknown until it
    // runs again.
    return name == defaultShowName || findShow (name) >= 0;
}

void ShowManager::setEngine (CompoundModule* newEngine, PresetControl* newPresetControl) noexcept
{
    engine = newEngine;
    presetControl = newPresetControl;
}

//==============================================================================
bool ShowManager::loadShow (const juce::String& name, bool& noConfiguration, bool force)
{
    if (platform::isMessageThread())
        return loadShowHere (name, noConfiguration, force);

    {
        const juce::ScopedLock lock (namesLock);

        // This compares the stored name, which is empty until one is set, so a first request for
        // "Default Show" does load it although getCurrentShowName() already reports that name.
        if (!force && name == currentShowName)
            return true;
    }

    if (!isKnownShow (name))
        return false;

    // The name is copied and noConfiguration is left out, since the caller's variables may be gone
    // when the message runs. loadShowHere() repeats both checks, so of two queued requests for the
    // same show the second does nothing unless forced.
    return juce::MessageManager::callAsync (
        [this, name, force]
        {
            bool ignored = false;
            loadShowHere (name, ignored, force);
        });
}

bool ShowManager::loadShowHere (const juce::String& name, bool& noConfiguration, bool force)
{
    {
        const juce::ScopedLock lock (namesLock);

        if (!force && name == currentShowName)
            return true;
    }

    if (!isKnownShow (name))
        return false;

    if (editorHooks != nullptr)
    {
        editorHooks->clearDeviceIcons();
        editorHooks->clearFaders();
        editorHooks->refreshFixturesAndFaders();
    }

    // Without an engine noConfiguration keeps the caller's value, which is also what the editor
    // receives at the end.
    if (engine != nullptr)
        noConfiguration = !engine->loadBanksAndPresets (showFolderPath (name));

    // The controller's lists point at the banks the scan just deleted: read them again before
    // anyone is told of the new show.
    if (presetControl != nullptr)
        presetControl->initBankList();

    // The name is set before the notification so that an observer asking for the current show gets
    // the new one.
    setCurrentShowName (name);
    setSetting (Setting::currentShow, getCurrentShowName());
    notify (ChangeCode::nameChanged);

    if (presetControl != nullptr)
    {
        presetControl->refreshBankList();
        presetControl->loadBank (0, true);
        presetControl->loadPreset (0);
    }

    if (editorHooks != nullptr)
        editorHooks->refreshEditorViews (noConfiguration);

    return true;
}

void ShowManager::loadBankAndPreset (const juce::String& bankName, const juce::String& presetName)
{
    if (presetControl == nullptr)
        return;

    // The bank goes first because the preset name is meant within that bank.
    presetControl->loadBankByName (bankName);
    presetControl->loadPresetByName (presetName);
}
