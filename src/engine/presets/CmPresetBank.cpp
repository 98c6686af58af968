/*
 * Keeps a bank's ordered presets and carries banks between a show folder and memory. A scan makes
 * one bank per subfolder, fills it with the presets it can read, then applies the bank files and
 * sorts. Presets have to be loaded before a bank file is read, because reading one reorders
 * presets the bank already lists and creates none. Banks hold raw pointers and delete what they
 * list, so a preset must be released before anyone else deletes it.
 */
#include "engine/presets/CmPresetBank.h"

#include "engine/graph/CompoundModule.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/ItemNames.h"
#include "engine/presets/PresetFile.h"
#include "platform/Log.h"
#include "platform/XmlText.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
/** Folders and files by name, the same on every file system. */
void sortByName (juce::Array<juce::File>& files)
{
    // The comparison is by character code, so "Zoo" comes before "apple".
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
}

/** The crossfade a bank file records for a preset: the second "Crossfade" when it has two. */
const CmPresetParam* findCrossfade (const CmPreset& preset)
{
    const CmPresetParam* first = nullptr;

    for (auto& param : preset.getParams())
    {
        if (param.name != CmPreset::crossfadeName)
            continue;

        // With crossfades 1.0 and 2.5 stored in that order, 2.5 is returned; the search stops at
        // the second match.
        if (first != nullptr)
            return &param;

        first = &param;
    }

    return first;
}
} // namespace

//==============================================================================
CmPresetBank::CmPresetBank (const juce::String& bankName, const juce::String& bankFolder)
    : name (bankName), folder (bankFolder)
{
}

CmPresetBank::~CmPresetBank()
{
    for (auto* preset : presets)
        delete preset;
}

void CmPresetBank::setName (const juce::String& newName)
{
    name = newName;

    // CompoundModule::addPresetToBank finds a bank by comparing names, so the presets have to
    // follow a rename.
    for (auto* preset : presets)
        preset->setBankName (newName);
}

void CmPresetBank::addPreset (CmPreset* preset)
{
    // A preset listed twice would be deleted twice by the destructor.
    if (preset == nullptr || containsPreset (preset))
        return;

    // CompoundModule::removePreset reads this pointer to learn which bank must release the preset
    // before it is deleted.
    preset->setBank (this);
    presets.push_back (preset);
}

bool CmPresetBank::releasePreset (const CmPreset* preset)
{
    const auto it = std::find (presets.begin(), presets.end(), preset);

    if (it == presets.end())
        return false;

    presets.erase (it);
    return true;
}

bool CmPresetBank::containsPreset (const CmPreset* preset) const noexcept
{
    return std::find (presets.begin(), presets.end(), preset) != presets.end();
}

void CmPresetBank::moveSelectedPresetUp()
{
    const auto it = std::find_if (presets.begin(), presets.end(), [] (const CmPreset* p) { return p->isSelected(); });

    if (it == presets.end())
        return;

    // With A, B, C and A selected the list becomes B, C, A; with C selected it becomes A, C, B. A
    // single preset stays where it is.
    if (it == presets.begin())
        std::rotate (presets.begin(), presets.begin() + 1, presets.end());
    else
        std::iter_swap (it, it - 1);
}

void CmPresetBank::moveSelectedPresetDown()
{
    const auto it = std::find_if (presets.begin(), presets.end(), [] (const CmPreset* p) { return p->isSelected(); });

    if (it == presets.end())
        return;

    // The rotation makes the last preset the new first one: A, B, C with C selected becomes C, A,
    // B, and the others keep their order.
    if (it + 1 == presets.end())
        std::rotate (presets.begin(), it, presets.end());
    else
        std::iter_swap (it, it + 1);
}

//==============================================================================
bool writeBankFile (const CmPresetBank& bank)
{
    const juce::File folder (bank.getFolder());

    // The folder is not created here; a bank without one is logged and nothing is written.
    if (!isSafeItemName (bank.getName()) || !juce::File::isAbsolutePath (bank.getFolder()) || !folder.isDirectory())
    {
        platform::log ("writeBankFile: no bank folder for the bank '" + bank.getName() + "' at '" + bank.getFolder() +
                       "'");
        return false;
    }

    juce::XmlElement root ("CmPresetBank");
    auto* order = root.createNewChildElement ("Order");

    for (auto* preset : bank.getPresets())
    {
        auto* entry = order->createNewChildElement ("Preset");
        entry->setAttribute ("name", preset->getName());

        // A preset without the parameter gets no attribute. Reading then yields 0, which
        // setParamValue ignores for such a preset.
        if (auto* crossfade = findCrossfade (*preset))
            entry->setAttribute ("crossfade", (double) crossfade->value);
    }

    root.createNewChildElement ("Tempo")->setAttribute ("val", bank.getTempo());
    root.createNewChildElement ("BankOrder")->setAttribute ("val", bank.getOrder());

    auto format = juce::XmlElement::TextFormat();
    // JUCE breaks a line between attributes once it passes this length, so ordinary entries stay
    // on one line.
    format.lineWrapLength = 1000;
    const auto text = root.toString (format);
    // The pointer refers to the storage of text, which must stay alive until the file is written.
    // The length is counted in bytes, not characters, because UTF-8 may use several bytes for one
    // character.
    const auto bytes = text.toRawUTF8();
    return replaceFileWithBytes (folder.getChildFile (bankFileName), bytes, std::strlen (bytes));
}

void readBankFile (CmPresetBank& bank)
{
    const auto file = juce::File (bank.getFolder()).getChildFile (bankFileName);
    const auto text = file.existsAsFile() ? file.loadFileAsString() : juce::String();

    // The file may hold several top-level elements; a wrapper makes one document of them.
    juce::String error;
    auto wrapper = xmltext::parseWrapped (text, "ROOT", error);

    if (wrapper == nullptr)
        platform::log ("Bank " + bank.getName() + ": " + file.getFullPathName() + " is " + error +
                       "; the file is left as it is");

    // Set on each read, so a file that has become readable clears the mark and sortBanks writes it
    // again.
    bank.setUnreadableFile (wrapper == nullptr);

    const juce::XmlElement* element = nullptr;

    if (wrapper != nullptr)
    {
        element = wrapper->getChildByName ("CmPresetBank");

        // Without a CmPresetBank element, Tempo, BankOrder and Order are looked for at the top
        // level of the file.
        if (element == nullptr)
            element = wrapper.get();
    }

    // These hold when the elements are absent. Banks without a file thus share order 0, and the
    // stable sort keeps them in their present sequence.
    double tempo = CmPresetBank::defaultTempo;
    int order = 0;
    std::vector<CmPreset*> ordered;
    const auto& current = bank.getPresets();

    if (element != nullptr)
    {
        if (auto* tempoElement = element->getChildByName ("Tempo"))
            tempo = tempoElement->getDoubleAttribute ("val", 0.0);

        if (auto* orderElement = element->getChildByName ("BankOrder"))
            order = orderElement->getIntAttribute ("val", 0);

        if (auto* list = element->getChildByName ("Order"))
        {
            for (auto* entry : list->getChildWithTagNameIterator ("Preset"))
            {
                const auto presetName = entry->getStringAttribute ("name");
                const auto crossfade = entry->getDoubleAttribute ("crossfade", 0.0);

                for (auto* preset : current)
                {
                    // The loop goes on after a match, so presets sharing a name are all placed by
                    // its first entry. A repeated entry finds them already placed, and the first
                    // crossfade stands.
                    if (preset->getName() != presetName ||
                        std::find (ordered.begin(), ordered.end(), preset) != ordered.end())
                        continue;

                    ordered.push_back (preset);
                    preset->setParamValue (CmPreset::crossfadeName, (float) crossfade);
                }
            }
        }
    }

    // The presets the file does not name follow in their present order.
    for (auto* preset : current)
    {
        const auto listed = std::any_of (ordered.begin(), ordered.end(),
                                         [preset] (const CmPreset* p) { return p->getName() == preset->getName(); });

        if (!listed)
            ordered.push_back (preset);
    }

    bank.setTempo (tempo);
    bank.setOrder (order);
    // The list is replaced last because current refers to the bank's own list. With presets A, B,
    // C and a file naming C, A, the result is C, A, B.
    bank.setPresets (std::move (ordered));
}

//==============================================================================
std::vector<BankFolderEntry> listBankFolders (const ShowFolderScan& scan)
{
    std::vector<BankFolderEntry> entries;

    if (scan.showFolder.isEmpty() || !juce::File::isAbsolutePath (scan.showFolder))
        return entries;

    const juce::File showFolder (scan.showFolder);

    if (!showFolder.isDirectory())
        return entries;

    auto folders = showFolder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*");
    sortByName (folders);

    for (auto& folder : folders)
        entries.push_back ({folder.getFullPathName(), scan.showFolder, folder.getFileName()});

    return entries;
}

void scanShowFolder (const ShowFolderScan& scan)
{
    if (scan.compound == nullptr)
        return;

    auto& compound = *scan.compound;

    for (auto& entry : listBankFolders (scan))
    {
        // The bank is added before its files are read, so a folder without readable presets still
        // gives an empty bank.
        compound.getBanks().push_back (new CmPresetBank (entry.name, entry.path));

        auto files =
            juce::File (entry.path)
                .findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*." + scan.extension);
        sortByName (files);

        for (auto& file : files)
        {
            std::unique_ptr<CmPreset> preset;

            // A file that cannot be read is skipped and the scan goes on with the next one.
            if (!readPresetFile (compound, entry.path + "/" + file.getFileName(), preset))
                continue;

            // The bank name must be set before addPresetToBank, which uses it to find the bank.
            preset->setBankName (entry.name);
            preset->setName (file.getFileNameWithoutExtension());
            // Ownership leaves the smart pointer here and passes to the bank that lists the
            // preset.
            auto* added = preset.release();
            compound.addPreset (added);
            compound.addPresetToBank (added);
        }
    }

    for (auto* bank : compound.getBanks())
        readBankFile (*bank);

    // Sorting needs the orders just read and writes the files back. Done before the reading loop,
    // it would replace the stored preset orders and tempos with those of freshly made banks.
    compound.sortBanks();
}
