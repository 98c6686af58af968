#pragma once

#include "platform/Settings.h"

#include "MessageLoop.h"
#include "ShowFiles.h"
#include "TempFolders.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace lumora::test
{
/**
    Fresh folders, a message thread (this one, for the settings' save timer) and no settings holder
    left over from another test.
*/
class SettingsTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        releaseSettings();
    }

    void TearDown() override { releaseSettings(); }

    /** The settings file where this test's LUMORA_CONFIG_DIR puts it. */
    juce::File settingsFile() const { return folders.configFolder().getChildFile ("Lumora.settings"); }

    /** Writes a settings file as JUCE stores it, with the given keys and values. */
    void writeSettingsFile (std::initializer_list<std::pair<const char*, const char*>> values) const
    {
        ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(), values));
    }

    /** The value of a key in the settings file on disk; nothing when the file or key is missing. */
    std::optional<juce::String> valueOnDisk (const juce::String& key) const
    {
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* element : xml->getChildWithTagNameIterator ("VALUE"))
                if (element->getStringAttribute ("name") == key)
                    return element->getStringAttribute ("val");

        return std::nullopt;
    }

private:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
};

} // namespace lumora::test
