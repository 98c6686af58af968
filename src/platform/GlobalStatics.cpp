/*
 * Holds the product name and the media folder behind one mutex and hands out copies. Start-up
 * fills them through setProductName() and initMediaFolder(), which takes its text from the
 * settings or else from the application data folder. getProgramFilesFolder() stores nothing and
 * asks the platform afresh on each call.
 */
#include "platform/GlobalStatics.h"

#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <mutex>

namespace
{
struct SharedTexts
{
    std::mutex lock;
    juce::String productName{"PRODUCT_NAME_UNDEFINED"};
    juce::String mediaFolder;
};

SharedTexts& sharedTexts()
{
    static SharedTexts texts;
    return texts;
}

static_assert (noteLengthNames.size() == noteLengthValues.size());
} // namespace

juce::String getProductName()
{
    auto& texts = sharedTexts();
    const std::lock_guard<std::mutex> guard (texts.lock);
    // The copy is made before guard releases the lock, so a setter on another thread cannot change
    // the text halfway.
    return texts.productName;
}

void setProductName (const juce::String& name)
{
    auto& texts = sharedTexts();
    const std::lock_guard<std::mutex> guard (texts.lock);
    texts.productName = name;
}

juce::String getMediaFolder()
{
    auto& texts = sharedTexts();
    const std::lock_guard<std::mutex> guard (texts.lock);
    return texts.mediaFolder;
}

void initMediaFolder()
{
    auto folder = getSettingText (Setting::mediaFolder);

    if (folder.isEmpty())
    {
        const auto appData = platform::appDataFolder();

        if (appData == juce::File())
        {
            // Without a folder the media library would land in the file system's root.
            platform::log ("initMediaFolder: no application data folder (no LUMORA_APP_DATA_DIR and no home folder); "
                           "no media folder");
        }
        else
        {
            folder = appData.getChildFile ("Media Library").getFullPathName();
            // Saved before the slash is added, so the setting ends in "Media Library" and the
            // shared value in "Media Library/".
            setSetting (Setting::mediaFolder, folder);
        }
    }

    // Empty text must stay empty: with a slash added it would name the root folder.
    if (folder.isNotEmpty() && !folder.endsWithChar ('/'))
        folder << '/';

    // Taken only now, so the getters don't wait for the settings and logging work above.
    auto& texts = sharedTexts();
    const std::lock_guard<std::mutex> guard (texts.lock);
    texts.mediaFolder = folder;
}

juce::String getProgramFilesFolder()
{
    return platform::installFolder().getFullPathName();
}
