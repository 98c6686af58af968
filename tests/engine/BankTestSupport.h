#pragma once

// Show folders on disk for the bank and show tests: bank folders with hand-written preset files and
// bank files, listings of a whole tree, and a way to make file writes fail.

#include "engine/graph/CompoundModule.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"

#include "FileSizeLimit.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace lumora::test
{
using Names = std::vector<juce::String>;

/** A minimal preset file of the algorithm: one "Crossfade" of 0.5. */
inline juce::String presetText (const juce::String& name, const juce::String& algorithm = "Lumora")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
           "<FenwoldPreset product=\"Lumora\" major=\"2\" minor=\"3\" patch=\"2\" name=\"" +
           name + "\" algoname=\"" + algorithm +
           "\">\r\n  <Params>\r\n    <Param nm=\"Crossfade\" v=\"0.5\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\r\n"
           "  </Params>\r\n</FenwoldPreset>\r\n";
}

/** A bank file naming the presets in that order (without crossfades), with tempo and order. */
inline juce::String bankXml (const Names& order, double tempo, int bankOrder)
{
    juce::String text = "<CmPresetBank><Order>";

    for (auto& name : order)
        text << "<Preset name=\"" << name << "\"/>";

    return text + "</Order><Tempo val=\"" + juce::String (tempo) + "\"/><BankOrder val=\"" + juce::String (bankOrder) +
           "\"/></CmPresetBank>";
}

/** Makes a bank folder in the show folder with one preset file per name and, if given, a bank file. */
inline juce::File makeBankIn (const juce::File& showFolder, const juce::String& bank, const Names& presets,
                              const std::optional<juce::String>& bankFile = std::nullopt)
{
    const auto folder = showFolder.getChildFile (bank);
    EXPECT_TRUE (folder.createDirectory().wasOk());

    for (auto& name : presets)
    {
        EXPECT_TRUE (folder.getChildFile (name + ".prt").replaceWithText (presetText (name)));
    }

    if (bankFile.has_value())
    {
        EXPECT_TRUE (folder.getChildFile ("bank.xml").replaceWithText (*bankFile));
    }

    return folder;
}

inline Names presetNames (const CmPresetBank& bank)
{
    Names names;

    for (auto* preset : bank.getPresets())
        names.push_back (preset->getName());

    return names;
}

inline Names bankNamesOf (CompoundModule& compound)
{
    Names names;

    for (auto* bank : compound.getBanks())
        names.push_back (bank->getName());

    return names;
}

/** The value of the preset's first "Crossfade"; -1 without one. */
inline float crossfadeOf (const CmPreset& preset)
{
    for (auto& param : preset.getParams())
        if (param.name == "Crossfade")
            return param.value;

    return -1.0f;
}

/** Every file and folder under a folder (hidden ones too) with the contents of the files. */
inline std::map<juce::String, juce::String> snapshotOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> entries;

    for (auto& entry :
         folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        entries[entry.getRelativePathFrom (folder)] =
            entry.isDirectory() ? juce::String ("<folder>") : entry.loadFileAsString();

    return entries;
}

/** Names that cannot be one file or folder name; each would reach something if used as it stands. */
inline Names unsafeNames()
{
    return {"",      ".",           "..",
            "a/b",   "a/c",         "../Presets",
            "..\\x", "line\nbreak", juce::String ("ctl") + juce::String::charToString (1)};
}

//==============================================================================
/** A root compound named "Lumora" and a show folder ("Presets" in the temporary data folder). */
class BankTest : public TempFolderTest
{
protected:
    juce::File show() const { return folders.dataFolder().getChildFile ("Presets"); }
    juce::String showPath() const { return show().getFullPathName(); }

    juce::File makeBank (const juce::String& bank, const Names& presets,
                         const std::optional<juce::String>& bankFile = std::nullopt)
    {
        return makeBankIn (show(), bank, presets, bankFile);
    }

    Names bankNames() { return bankNamesOf (root); }

    /** The BankOrder written in a bank's file; -1 when it cannot be read. */
    int readBankOrder (const juce::String& bank) const
    {
        if (auto xml = juce::parseXML (show().getChildFile (bank + "/bank.xml")))
            if (auto* order = xml->getChildByName ("BankOrder"))
                return order->getIntAttribute ("val", -1);

        return -1;
    }

    std::map<juce::String, juce::String> snapshot() const { return snapshotOf (folders.root()); }

    static juce::File fixture (const juce::String& name)
    {
        return juce::File (LUMORA_TEST_BANK_FIXTURES).getChildFile (name);
    }

    CompoundModule root{CompoundModule::typeId, "Lumora", 48000, nullptr, false};
};
} // namespace lumora::test
