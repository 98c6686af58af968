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
/**
    Writes a bank folder with empty presets of the "Lumora" algorithm, listed in the given order in
    its bank.xml with the bank's position among the show's banks. False when a file cannot be written.
*/
inline bool writeBankOfEmptyPresets (const juce::File& bankFolder, const std::vector<juce::String>& presets,
                                     int bankOrder)
{
    if (!bankFolder.createDirectory())
        return false;

    juce::String orderXml;

    for (auto& name : presets)
    {
        if (!bankFolder.getChildFile (name + ".prt")
                 .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset "
                                   "product=\"Lumora\" major=\"2\" minor=\"3\" patch=\"2\" name=\"" +
                                   name + "\" algoname=\"Lumora\">\n  <Params/>\n</FenwoldPreset>\n"))
            return false;

        orderXml << "<Preset name=\"" << name << "\"/>";
    }

    return bankFolder.getChildFile ("bank.xml")
        .replaceWithText ("<CmPresetBank><Order>" + orderXml + "</Order><Tempo val=\"120\"/><BankOrder val=\"" +
                          juce::String (bankOrder) + "\"/></CmPresetBank>");
}
} // namespace lumora::test
