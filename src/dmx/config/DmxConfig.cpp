/*
 * Moves a show's configuration between the live universe and its XML file. Saving collects the
 * universe's state into a DmxConfigData, turns that into text and replaces the file; loading
 * parses the file into the same structure and applies it. A missing or refused file takes the same
 * loading path with the empty configuration, so the last show's settings are replaced either way.
 * Applying depends on its order: old state is cleared first, then patches, fixtures, MIDI
 * assignments, outputs and profiles are put back.
 */
#include "dmx/config/DmxConfig.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/files/Files.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/PresetFile.h"
#include "engine/presets/ShowHooks.h"
#include "platform/Locks.h"
#include "platform/Log.h"

#include <algorithm>
#include <iterator>

namespace
{
const char* const configFileName = "DmxConfig.xml";

// Null both when there is no root and when the root is not a compound, so callers need a single
// test.
CompoundModule* rootCompoundOf (DmxUniverse& universe)
{
    return dynamic_cast<CompoundModule*> (universe.getRoot());
}

void reportSaveFailure (const juce::String& why)
{
    platform::log ("DmxConfig: save failed: " + why);
    DmxHandler::getInstance()->setStatusText ("Flash:Could not save DmxConfig.xml");
}

/** The largest grid the universe's settings give, and never fewer than the 128 grid notes. */
int maxPerfButtons()
{
    // Clamping both factors first keeps the product within int, at most 1024 * 1024. A 10 by 20
    // grid gives 200, an 8 by 8 grid still gives 128.
    const auto rows = juce::jlimit (0, 1024, DmxUniverse::perfPanelRows.load());
    const auto cols = juce::jlimit (0, 1024, DmxUniverse::perfPanelCols.load());
    return juce::jmax (128, rows * cols);
}

/** Every channel back to unpatched: its number as name, no label or file, value names "0".."255". */
void resetChannels (DmxUniverse& universe)
{
    const auto& names = DmxChannelParam::defaultValueNames();

    for (int j = 0; j < DmxUniverse::numChannels; ++j)
    {
        if (auto* param = universe.getChannelParam (j))
        {
            // The numbering starts again at 1 in each universe.
            param->setChannelName (juce::String (j % DmxSizes::channelsPerUniverse + 1));
            // No fixture is patched any more: a name or named values left from the last show would be wrong.
            param->setFixtureName ({});
            param->namedValues = false;
            param->setLabel ({});
            param->setFixtureFile ({});
            param->setItems (names);
        }
    }

    // Both tables are reset under one lock, so code holding the same lock never finds one of them
    // new and the other old. The values mean dimmable, and no blackout value.
    const juce::ScopedLock lock (platform::channelTableLock());
    auto& table = DmxHandler::table();
    table.dimmableTable.fill (1);
    table.zeroMasterTable.fill (-1);
}

/** The learnable show controls outside the root's own parameters. */
constexpr const char* childShowControlNames[] = {"Grand Master", "Master Speed"};

// Applies the list in the order collectDmxConfig() writes it: first the root's own parameters by
// position, then the controls of child modules by name. A change to the order there must be
// matched here.
void applyMidiAssignments (DmxUniverse& universe, const std::vector<DmxConfigMidiAssignment>& assignments)
{
    auto* root = universe.getRoot();

    if (root == nullptr)
        return;

    // A copy: assigning enters parameters in the root's lists.
    const auto params = root->getParams();

    // Matched by position and name together.
    for (size_t j = 0; j < assignments.size() && j < params.size(); ++j)
    {
        auto* param = params[j];
        const auto& a = assignments[j];

        // An entry whose name differs from the parameter at its position is dropped, not searched
        // for, so a list from a root with other parameters cannot bind a controller to the wrong
        // one.
        if (param == nullptr || param->getNameRef() != a.name)
            continue;

        // A stored -1 becomes 255 in the byte arguments and stays -1 as the 16-bit NRPN; the
        // writer's signed casts turn 255 back into -1.
        param->assignMidiCc ((std::uint8_t) a.channel, (std::uint8_t) a.val);
        param->assignMidiNrpn ((std::uint8_t) a.channel, (std::int16_t) a.nrpn);
    }

    // After the root's own: the show controls that live in its child modules, by name.
    for (size_t j = params.size(); j < assignments.size(); ++j)
    {
        const auto& a = assignments[j];

        // Limits the lookup by name to the two show controls. Without it, surplus entries from a
        // longer root list could bind to some child parameter of the same name.
        if (std::find (std::begin (childShowControlNames), std::end (childShowControlNames), a.name) ==
            std::end (childShowControlNames))
            continue;

        auto* compound = dynamic_cast<CompoundModule*> (root);

        if (auto* param = compound != nullptr ? compound->findParamByName (a.name) : nullptr)
        {
            param->assignMidiCc ((std::uint8_t) a.channel, (std::uint8_t) a.val);
            param->assignMidiNrpn ((std::uint8_t) a.channel, (std::int16_t) a.nrpn);
        }
    }
}

bool readShowConfig (ADspModule& module, const juce::String& showFolder)
{
    auto* universe = dynamic_cast<DmxUniverse*> (&module);

    if (universe == nullptr || !juce::File::isAbsolutePath (showFolder))
        return false;

    // The result tells about the performance grid alone. A show without the file still has its
    // configuration replaced by the empty one.
    return loadDmxConfigFrom (*universe, juce::File (showFolder).getChildFile (configFileName)).hasPerfPanel;
}

// Adapts saveDmxConfig() to the hook's void signature; the result can be dropped because a failure
// has already been logged and shown.
void saveFromTimer (DmxUniverse& universe)
{
    saveDmxConfig (universe);
}
} // namespace

//==============================================================================
//==============================================================================
juce::File getDmxConfigFile (DmxUniverse& universe)
{
    auto* root = rootCompoundOf (universe);

    // An empty File stands for "no folder": saveDmxConfigTo() refuses it, and loadDmxConfigFrom()
    // treats it as a missing file.
    if (root == nullptr || !juce::File::isAbsolutePath (root->getShowFolder()))
        return {};

    return juce::File (root->getShowFolder()).getChildFile (configFileName);
}

DmxConfigData collectDmxConfig (DmxUniverse& universe)
{
    DmxConfigData data;
    const auto& config = universe.getConfig();
    data.patches = config.getSoftPatches();
    data.fixtures = config.getFixtures();

    if (auto* root = universe.getRoot())
    {
        for (auto* param : root->getParams())
        {
            if (param == nullptr)
                continue;

            DmxConfigMidiAssignment a;
            a.name = param->getNameRef();
            a.val = param->getMidiCc();
            a.nrpn = param->getNrpn();
            a.channel = param->getMidiChannel();
            data.midiAssignments.push_back (a);
        }

        // The grand master and the master speed learn MIDI too but belong to child modules: they
        // follow the root's own, so that the positions of those stay as they were.
        const auto& own = root->getParams();

        auto* compound = dynamic_cast<CompoundModule*> (root);

        for (auto* name : childShowControlNames)
        {
            auto* param = compound != nullptr ? compound->findParamByName (name) : nullptr;

            // Skips a control that the root has and also a lookup that yields one of the root's
            // own parameters, which already has its entry from the loop above.
            if (param == nullptr || std::find (own.begin(), own.end(), param) != own.end())
                continue;

            DmxConfigMidiAssignment a;
            a.name = param->getNameRef();
            a.val = param->getMidiCc();
            a.nrpn = param->getNrpn();
            a.channel = param->getMidiChannel();
            data.midiAssignments.push_back (a);
        }
    }

    for (size_t i = 0; i < data.fxWindow.size(); ++i)
        data.fxWindow[i] = config.getFxWindow()[i];

    // Set whatever the name lists hold, as the writer puts out the grid element even for zero
    // buttons.
    data.hasPerfPanel = true;
    data.perfBankNames = config.getPerfBankNames();
    data.perfPresetNames = config.getPerfPresetNames();
    data.outputs = config.getOutputs();
    data.currentChModPreset = config.getCurrentChModPresetName();
    data.chModPresets = config.getChModPresets();
    return data;
}

bool saveDmxConfigTo (DmxUniverse& universe, const juce::File& file)
{
    if (file == juce::File())
    {
        reportSaveFailure ("the show has no folder");
        return false;
    }

    // Kept in a named variable because toRawUTF8() returns a pointer into the string, which must
    // live until the bytes are written.
    const auto text = writeDmxConfigText (collectDmxConfig (universe));
    const auto bytes = text.toRawUTF8();

    if (!replaceFileWithBytes (file, bytes, std::strlen (bytes)))
    {
        reportSaveFailure ("could not write " + file.getFullPathName());
        return false;
    }

    return true;
}

bool saveDmxConfig (DmxUniverse& universe)
{
    return saveDmxConfigTo (universe, getDmxConfigFile (universe));
}

//==============================================================================
void applyDmxConfig (DmxUniverse& universe, const DmxConfigData& data)
{
    auto& config = universe.getConfig();
    // The old state goes first because the steps below write only what the new data names. A
    // channel without a fixture in the new show would otherwise keep its old name, label and file.
    config.clearFixtures();
    resetChannels (universe);

    // Both the configuration's list and the handler's patch are emptied before the patches are
    // entered again from their text.
    config.clearSoftPatches();
    DmxHandler::getInstance()->clearPatch();

    for (const auto& patch : data.patches)
    {
        // The message is dropped: a patch that is refused does not stop the ones after it.
        juce::String ignored;
        parsePatchString (&universe, patch.getText(), ignored);
    }

    for (const auto& read : data.fixtures)
    {
        // The reader only lets ranges inside the universes through.
        jassert (read.from >= 1 && read.from <= read.to && read.to <= DmxUniverse::numChannels);

        // The data is const, so the universe pointer is set on a copy. linkHeads() runs on that
        // copy before it is moved into the configuration, after which the local object must not be
        // used.
        auto fixture = read;
        fixture.universe = &universe;
        loadFixtureFromLibrary (&universe, fixture.disp, fixture.name, fixture.from, false, false, false);
        fixture.linkHeads();
        config.addFixture (std::move (fixture));
    }

    applyMidiAssignments (universe, data.midiAssignments);

    // A side without a value keeps what the universe has now, unlike the lists around it, which
    // are replaced.
    for (size_t i = 0; i < data.fxWindow.size(); ++i)
        if (data.fxWindow[i].has_value())
            config.setFxWindowSide (i, *data.fxWindow[i]);

    config.setPerfButtons (data.perfBankNames, data.perfPresetNames);
    config.setOutputs (data.outputs);

    // Checked before the handler is configured, so that it is given at least one output even when
    // the data has none.
    if (config.getOutputs().empty())
        config.addOutput (DmxOut{});

    DmxHandler::getInstance()->configureOutputs (config.getOutputs());

    // The profiles go in while "Default" is the current name, that profile is made if absent, and
    // only then is the wanted name set. The fallback at the end relies on this, since it selects
    // "Default" by name.
    config.setCurrentChModPresetName ("Default");
    config.setChModPresets (data.chModPresets);

    if (config.findChModPreset ("Default") == nullptr)
        DmxUniverse::addChModPreset (universe, "Default");

    config.setCurrentChModPresetName (data.currentChModPreset);

    // A current name that no profile has would leave the last show's modifiers published.
    if (!DmxUniverse::selectChModPreset (universe, data.currentChModPreset, true))
        DmxUniverse::selectChModPreset (universe, "Default", true);
}

DmxConfigLoadResult loadDmxConfigFrom (DmxUniverse& universe, const juce::File& file)
{
    DmxConfigLoadResult result;
    DmxConfigReadOptions options;
    options.dataFolder = dataFolderPath();
    options.channelCount = DmxUniverse::numChannels;
    // The limit comes from the universe's present grid settings, so a file that claims more
    // buttons is cut to it.
    options.maxPerfButtons = maxPerfButtons();

    DmxConfigData data;

    if (!file.existsAsFile())
    {
        data = makeEmptyDmxConfig();
        result.usedDefaults = true;
        result.problem = "no " + juce::String (configFileName) + " in the show";
    }
    else
    {
        juce::String error;

        // On failure parseDmxConfig() leaves the empty configuration in data, so the code below
        // needs no branch of its own. The error text completes the sentence, as in "... is not
        // UTF-8 text".
        if (!parseDmxConfig (file.loadFileAsString(), options, data, error))
        {
            result.usedDefaults = true;
            result.problem = file.getFullPathName() + " is " + error;
        }
    }

    if (result.usedDefaults)
        platform::log ("DmxConfig: loading the empty configuration: " + result.problem);

    // Runs after a failed read too; returning early would leave the previous show's fixtures and
    // outputs active.
    applyDmxConfig (universe, data);
    result.hasPerfPanel = data.hasPerfPanel;
    return result;
}

bool loadDmxConfig (DmxUniverse& universe)
{
    return loadDmxConfigFrom (universe, getDmxConfigFile (universe)).hasPerfPanel;
}

void installDmxConfigHooks()
{
    // Registers plain function pointers, through which the show loader and the universe's timer
    // reach this code.
    setShowConfigReader (&readShowConfig);
    DmxUniverse::saveConfigFunction.store (&saveFromTimer);
}
