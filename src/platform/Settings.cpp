/*
 * Keeps one settings store for the process, built on first use, and offers typed access to it.
 * Each read or write reaches the store through holder(), which guards its creation with the slot's
 * mutex. Before JUCE parses the file, the project's XML check can have it moved aside. The
 * overloads taking a Setting look up key and default in settingInfo() and forward to those taking
 * a key. After releaseSettings() the next access builds a new store from the file.
 */
#include "platform/Settings.h"

#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/XmlText.h"

#include <mutex>
#include <utility>

namespace
{
/** The process-wide settings file; deleted with JUCE's shutdown, which writes pending changes. */
class SettingsHolder final : public juce::DeletedAtShutdown
{
public:
    // The check runs as a constructor argument, so it is finished before PropertiesFile opens and
    // parses the file.
    SettingsHolder() : file (checkedSettingsFile(), makeOptions())
    {
        // JUCE counts a missing file as valid, so a first start does not come here.
        if (!file.isValidFile())
            keepUnreadableFile();
    }

    ~SettingsHolder() override;

    juce::PropertiesFile file;

private:
    /** The next save would replace a file that could not be read: keep a copy of it first. */
    void keepUnreadableFile()
    {
        const auto& original = file.getFile();
        const auto copy = unreadableSibling (original);
        const auto copied = original.copyFileTo (copy);

        platform::log ("Settings: cannot read " + original.getFullPathName() + "; starting with no values" +
                       (copied ? "; the file was kept as " + copy.getFullPathName()
                               : juce::String ("; it could not be copied aside")));
    }

    static juce::File unreadableSibling (const juce::File& original)
    {
        // A free name is chosen, so a file kept on an earlier occasion is not overwritten.
        return original.getSiblingFile (original.getFileName() + ".unreadable").getNonexistentSibling();
    }

    /**
        JUCE's reader parses the settings file with nothing in the way: a file the project's XML
        reader refuses (one nested deep enough to overflow the stack) is moved aside first, and the
        settings start with no values.
    */
    static juce::File checkedSettingsFile()
    {
        const auto file = settingsFile();

        if (!file.existsAsFile())
            return file;

        const auto refusal = xmltext::findRefusal (file.loadFileAsString());

        if (refusal.isEmpty())
            return file;

        const auto aside = unreadableSibling (file);

        if (file.moveFileTo (aside))
        {
            platform::log ("Settings: cannot read " + file.getFullPathName() + " (" + refusal +
                           "); starting with no values; the file was kept as " + aside.getFullPathName());
            // The path is free again: JUCE finds no file there, starts empty and can save to it.
            return file;
        }

        platform::log ("Settings: cannot read " + file.getFullPathName() + " (" + refusal +
                       ") and cannot move it aside; settings will not be saved");
        // Returning the path would let JUCE parse the refused file after all; an empty File
        // prevents that and leaves the file as it is.
        return {};
    }

    static juce::File settingsFile()
    {
        const auto folder = platform::configFolder();

        if (folder == juce::File())
        {
            platform::log (
                "Settings: no settings folder (no LUMORA_CONFIG_DIR and no home folder); settings will not be saved");
            return {};
        }

        return folder.getChildFile (settingsFileName);
    }

    static juce::PropertiesFile::Options makeOptions()
    {
        juce::PropertiesFile::Options options;
        // PropertiesFile is given its file explicitly, so the name, suffix and folder here do not
        // decide where it is stored.
        options.applicationName = "Lumora";
        options.filenameSuffix = "settings";
        options.osxLibrarySubFolder = "Preferences";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = settingsSaveDelayMs;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }

    JUCE_DECLARE_NON_COPYABLE (SettingsHolder)
};

// The lock guards the pointer, not the settings behind it.
struct HolderSlot
{
    std::mutex lock;
    SettingsHolder* holder = nullptr;
};

HolderSlot& holderSlot()
{
    static HolderSlot slot;
    return slot;
}

SettingsHolder::~SettingsHolder()
{
    // The PropertiesFile member writes pending changes when it is destroyed, right after this.
    auto& slot = holderSlot();
    const std::lock_guard<std::mutex> guard (slot.lock);

    // releaseSettings() empties the slot before deleting, and another thread may have built a new
    // holder by then; the comparison keeps that one in place.
    if (slot.holder == this)
        slot.holder = nullptr;
}

SettingsHolder& holder()
{
    auto& slot = holderSlot();
    const std::lock_guard<std::mutex> guard (slot.lock);

    // The constructor runs with the lock held, and the mutex is not recursive: nothing it reaches,
    // such as a log sink, may read a setting.
    if (slot.holder == nullptr)
        slot.holder = new SettingsHolder(); // owned by JUCE's DeletedAtShutdown list

    return *slot.holder;
}

juce::String keyText (Setting id)
{
    return settingInfo (id).key;
}
} // namespace

void createSettings()
{
    holder();
}

void releaseSettings()
{
    SettingsHolder* released = nullptr;

    {
        auto& slot = holderSlot();
        const std::lock_guard<std::mutex> guard (slot.lock);
        // Only the pointer is taken under the lock. The destructor locks the same mutex, so
        // deleting inside this block would deadlock.
        released = std::exchange (slot.holder, nullptr);
    }

    // Saving here, ahead of the destructor's own save, lets a failure be logged. With no pending
    // changes saveIfNeeded() returns true.
    if (released != nullptr && !released->file.saveIfNeeded())
        platform::log ("Settings: cannot write " + released->file.getFile().getFullPathName());

    delete released;
}

juce::PropertiesFile& getUserSettings()
{
    // The reference is valid only until releaseSettings() or JUCE's shutdown deletes the holder.
    return holder().file;
}

bool hasSetting (Setting id)
{
    return hasSetting (keyText (id));
}

bool hasSetting (const juce::String& key)
{
    return getUserSettings().containsKey (key);
}

int getSettingInt (Setting id)
{
    return getSettingInt (keyText (id), (int) settingInfo (id).defaultNumber);
}

int getSettingInt (const juce::String& key, int defaultValue)
{
    auto& settings = getUserSettings();

    if (!settings.containsKey (key))
        return defaultValue;

    // Text that does not start with a number gives the default as well, while "12.7" gives 12.
    return platform::parseInt (settings.getValue (key)).value_or (defaultValue);
}

double getSettingDouble (Setting id)
{
    return getSettingDouble (keyText (id), settingInfo (id).defaultNumber);
}

double getSettingDouble (const juce::String& key, double defaultValue)
{
    auto& settings = getUserSettings();

    if (!settings.containsKey (key))
        return defaultValue;

    return platform::parseDouble (settings.getValue (key)).value_or (defaultValue);
}

juce::String getSettingText (Setting id)
{
    return getSettingText (keyText (id), settingInfo (id).defaultText);
}

juce::String getSettingText (const juce::String& key, const juce::String& defaultValue)
{
    // The default stands in only for a missing key; a stored empty text is returned as it is.
    return getUserSettings().getValue (key, defaultValue);
}

void setSetting (Setting id, const juce::var& value)
{
    setSetting (keyText (id), value);
}

void setSetting (const juce::String& key, const juce::var& value)
{
    // JUCE stores the value as text, which is why the number getters parse it.
    getUserSettings().setValue (key, value);
}

juce::uint32 readGuiColour()
{
    const auto defaultColour = (juce::uint32) settingInfo (Setting::guiColour).defaultNumber;
    const auto text = getSettingText (Setting::guiColour);

    // Reading 64 bits and keeping the low 32 accepts signed and unsigned spellings: -16777216 and
    // 4278190080 both give 0xFF000000.
    if (const auto value = platform::parseInt64 (text))
        return (juce::uint32) ((juce::uint64) *value & 0xFFFFFFFFu);

    return defaultColour;
}

int readFxEngineVideoRes()
{
    // A stored index outside the range becomes the nearest limit.
    return juce::jlimit (minVideoResolutionIndex, maxVideoResolutionIndex, getSettingInt (Setting::fxEngineVideoRes));
}
