#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace lumora::test
{
/**
    Writes the settings file into the folder as JUCE stores it, with the given keys and values.
    False when the folder or the file cannot be written.
*/
inline bool writeSettingsFile (const juce::File& configFolder,
                               const std::vector<std::pair<const char*, const char*>>& values)
{
    juce::XmlElement root ("PROPERTIES");

    for (auto& [key, value] : values)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", key);
        element->setAttribute ("val", value);
    }

    return configFolder.createDirectory() && root.writeTo (configFolder.getChildFile ("Lumora.settings"));
}

/** Writes a show's DmxConfig.xml that sends the first universe by Art-Net to 127.0.0.1. */
inline bool writeLoopbackArtNetConfig (const juce::File& showFolder)
{
    return showFolder.getChildFile ("DmxConfig.xml")
        .replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse>\n  <DmxOuts>\n"
            "    <DmxOut isArtnet=\"1\" broadcast=\"0\" ipAddress=\"127.0.0.1\" universeMask=\"1\" net=\"0\" "
            "subnet=\"0\" universe=\"0\"/>\n"
            "  </DmxOuts>\n</DmxUniverse>\n");
}
} // namespace lumora::test
