/*
 * Captures a compound's parameters and module state as a preset, saves it, deletes its file and
 * applies presets back. A capture keeps numbers, texts and one XML state text apart. Saving writes
 * them as a document and reads the file back, so that memory matches it. requestPreset() applies a
 * preset at once or puts it in a queue behind a lock. applyPreset() restores the module state
 * first, then the stored values and texts, and last resets what the preset did not mention.
 */
#include "engine/graph/CompoundModule.h"

#include "engine/core/ChangeCodes.h"
#include "engine/params/ADspParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/ItemNames.h"
#include "engine/presets/PresetFile.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/XmlText.h"

#include <algorithm>

namespace
{
/** The lowest algorithm version whose presets are XML documents. */
constexpr int firstXmlVersion = 12;

// Keeps a preset from changing the preset controller's own parameters while it is applied. A
// parameter without an owner is treated as an ordinary one.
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

// A relative path is resolved against the working directory; getChildFile() takes an absolute path
// as it stands.
juce::File fileAt (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

//==============================================================================
CmPreset* CompoundModule::captureCurrentPreset()
{
    // The caller owns the result; addNewPreset() and overwritePreset() put it into a unique_ptr at
    // once.
    auto* preset = new CmPreset ("Current Preset");

    for (auto* param : getParams())
    {
        if (param->isMeter())
            continue;

        // Texts go to a list of their own, which applyPreset() handles in a separate loop.
        if (auto* text = dynamic_cast<StringParam*> (param))
            preset->addStrParam (text->getName(), text->getRawText());
        else
            preset->addParam (param->getName(), param->getValue(), param->getMidiChannel(), param->getMidiCc(),
                              param->getNrpn());
    }

    juce::XmlElement state ("FenwoldPreset");
    writeState (state);
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    format.lineWrapLength = 1000;
    preset->setStateXml (state.toString (format));
    preset->setAlgorithmName (getModuleName());
    return preset;
}

bool CompoundModule::savePreset (CmPreset* preset, const juce::String& path)
{
    if (preset == nullptr || path.isEmpty())
        return false;

    // Version 11 is refused here and version 12 goes on, so callers must expect false for every
    // preset of an older compound.
    if (algorithmVersion < firstXmlVersion)
    {
        platform::log ("Preset " + path + ": algorithm version " + juce::String (algorithmVersion) +
                       " keeps presets in the text form, which is not written");
        return false;
    }

    // The file ends with the document's last line end; the terminating NUL stays in memory.
    const auto bytes = writePresetXml (*this, *preset);

    // A block of 501 bytes gives a file of 500.
    if (!replaceFileWithBytes (fileAt (path), bytes.getData(), bytes.getSize() - 1))
        return false;

    // The preset becomes what the file holds; where it is listed and whether it is selected stay.
    std::unique_ptr<CmPreset> stored;

    // When reading back fails, the save still counts as done and the preset keeps what it held.
    if (readPresetFile (*this, path, stored))
    {
        // Read before the assignment below, which replaces the whole object.
        const auto bankName = preset->getBankName();
        auto* bank = preset->getBank();
        const auto selected = preset->isSelected();

        *preset = *stored;
        preset->setBankName (bankName);
        preset->setBank (bank);
        preset->setSelected (selected);
    }

    return true;
}

// Needs only the two names, so it works for a preset that is not yet in a bank. Folder "shows",
// bank "Live" and preset "Intro" give "shows/Live/Intro." and the extension.
juce::String CompoundModule::presetFilePath (const CmPreset* preset) const
{
    return showFolder + "/" + preset->getBankName() + "/" + preset->getName() + "." + presetFileExtension;
}

void CompoundModule::deletePresetFile (const CmPreset* preset)
{
    if (preset == nullptr || preset->getBank() == nullptr)
        return;

    // The folder comes from the bank object, not from the bank name kept in the preset.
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
void CompoundModule::requestPreset (CmPreset* preset, bool immediate)
{
    // A request for the preset being handled right now (say, from a notification of its own
    // apply) is dropped.
    if (preset == nullptr || requestedPreset.load() == preset)
        return;

    // Stays set while the request is handled. Every path must reach the clearing store at the end,
    // or later requests for this preset would be dropped.
    requestedPreset.store (preset);

    if (immediate)
    {
        applyPreset (preset);
    }
    else
    {
        const juce::ScopedLock lock (platform::presetQueueLock());

        // Only the last entry is compared: after A and B, another B is dropped but another A is
        // added.
        if (presetQueue.empty() || presetQueue.back() != preset)
            presetQueue.push_back (preset);
    }

    requestedPreset.store (nullptr);
}

void CompoundModule::applyPreset (CmPreset* preset)
{
    if (preset == nullptr)
        return;

    // Cleared only after the final notification, so observers of presetApplied still find it set.
    applying.store (true);

    for (auto* listed : presets)
        listed->setSelected (false);

    preset->setSelected (true);
    currentPreset = preset;

    // Work on copies: module states and observers may change the lists while this runs.
    const auto params = getParams();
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

    // Runs before the loops below, so the stored parameter values win over anything the module
    // state sets.
    if (stateText.isNotEmpty())
        if (const auto state = xmltext::parse (stateText))
            readState (*state);

    // One flag per position in params. It is also set when a value is then held back, which keeps
    // that parameter out of the reset loop.
    std::vector<bool> matched (params.size(), false);

    for (const auto& stored : storedParams)
    {
        if (isIgnoredStoredName (stored.name))
            continue;

        // Only the first parameter of this name takes the value, while the text loop below visits
        // all of them.
        const auto found =
            std::find_if (params.begin(), params.end(),
                          [&stored] (const ADspParam* param) { return param->getName() == stored.name; });

        if (found == params.end())
            continue;

        matched[static_cast<size_t> (found - params.begin())] = true;
        auto* param = *found;

        if (isOwnedByPresetControl (param) || isMasterName (stored.name))
            continue;

        // An inactive parameter keeps its value but still takes the MIDI assignment.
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

            // If the name now belongs to a parameter that holds no text, nothing is set, yet it
            // counts as mentioned and is not reset.
            if (auto* text = dynamic_cast<StringParam*> (param))
                text->setText (stored.text, false);
        }
    }

    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* param = params[i];

        if (matched[i] || isOwnedByPresetControl (param) || isKeptWhenMissing (param->getName()))
            continue;

        // A preset that stores only "Volume" leaves an active "Pan" at 0.
        if (param->isActive())
            param->setValue (0.0f, ChangeCode::valueChanged);

        if (presetMidi)
        {
            param->assignMidiCc (0, 255);
            param->assignMidiNrpn (0, -1);
        }
    }

    notify (ChangeCode::presetApplied);
    applying.store (false);
}
