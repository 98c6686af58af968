/*
 * Turns parameter changes, queued MIDI events and auto-play steps into bank and preset selections
 * on the owning compound. Parameter changes arrive in update(), which acts at once on the message
 * thread and elsewhere sets a bit that prepareBlock() replays later. A selector's index is looked
 * up in the copied lists banks and presets, so these must match the selector's entries;
 * initBankList() refills both when the show folder or the compound's list generation changes.
 * Choosing a bank sets bankChanged, and that bank's tempo waits until a preset is chosen, when it
 * is sent ahead of the preset request.
 */
#include "engine/presets/PresetControl.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "platform/MessageThread.h"
#include "platform/Random.h"

#include <algorithm>

namespace
{
const char* const offOn[] = {"OFF", "ON"};

// The position in this table is the auto-play mode handed to setAutoplayMode(): 0 is "OFF", 4 is
// "1 bar" and 11 is "128 bars". Reordering the entries would change what a stored index means.
const char* const autoplayEntries[PresetControl::numAutoplayEntries] = {"OFF",     "1/8 bar", "1/4 bar", "1/2 bar",
                                                                        "1 bar",   "2 bars",  "4 bars",  "8 bars",
                                                                        "16 bars", "32 bars", "64 bars", "128 bars"};

/** The step count of "Bank" and "Preset": entries keep their values while up to 100 exist. */
constexpr int selectorSteps = 100;

/** An index read from a selector, or -1 when it has no entries. */
int selectedIndex (const EnumParam& param)
{
    if (param.getNumItems() == 0)
        return -1;

    return param.getIndex (false, false);
}

bool isIndexIn (int index, std::size_t size) noexcept
{
    // Refuses the -1 that selectedIndex() gives for an empty selector, and any index when the size
    // is 0. The sign is tested before the cast, so a negative number is never compared as a huge
    // unsigned one.
    return index >= 0 && (std::size_t) index < size;
}

/** A random entry other than the current one; the caller makes sure there are two at least. */
int randomOtherThan (int current, int count)
{
    // Starting at the current entry makes the loop draw at least once. With current 2 and count 4,
    // a draw of 6 gives 2 and is rejected, while 7 gives 3 and is returned. With a single entry
    // that is current, no draw could end the loop.
    int target = current;

    while (target == current)
        target = platform::nextRandom() % count;

    return target;
}
} // namespace

//==============================================================================
PresetControl::PresetControl (int typeId, const juce::String& name, double sampleRate, CompoundModule* owner)
    : ADspModule (typeId, name, sampleRate, owner), compound (owner)
{
    // The owner is dereferenced further down without another test, so a null owner is a
    // programming error.
    jassert (owner != nullptr);
    setClassName ("PresetControl");

    // When the root is not a compound, the channels keep the defaults of MidiSwitchSettings (15
    // and 16) and hostInfo stays null.
    if (auto* root = dynamic_cast<CompoundModule*> (getRoot()))
    {
        const auto& channels = root->getMidiChannels();
        midiSwitch.bankChannel = channels.bankChannel;
        midiSwitch.presetChannel = channels.presetChannel;
        hostInfo = root->getHostInfo();
    }

    if (auto* root = getEngineRoot())
        root->addMidiReceiver (this);

    messageParam = compound->getMessageParam();

    // The order of the calls below matters: a parameter's position in getParams() is its bit
    // number in pendingSources and pressedSources, and recorded changes are replayed in that
    // order. The masks have 32 bits, which leaves room for the 23 parameters.
    auto addObserved = [this] (ADspParam* param)
    {
        addParam (param);
        param->addObserver (this);
    };

    addObserved (bankParam = new EnumParam (this, "Bank", nullptr, 0));
    addObserved (presetParam = new EnumParam (this, "Preset", nullptr, 0));
    addParam (descParam = new StringParam (this, "Desc", {}, false));
    addObserved (upParam = new IntegerParam (this, "Up", 0.0f, 1.0f, 0.0f, true));
    addObserved (downParam = new IntegerParam (this, "Down", 0.0f, 1.0f, 0.0f, true));
    // "Now" and "BankNow" are written by applySelectedPreset() and, like "Desc", are not observed,
    // so writing them does not lead back into update().
    addParam (nowParam = new StringParam (this, "Now", {}, false));
    addParam (bankNowParam = new StringParam (this, "BankNow", {}, false));
    addObserved (autoPlayParam = new EnumParam (this, "AutoPlay", offOn, 2));
    addObserved (autoTimeSecParam = new IntegerParam (this, "AutoTimeSec", 1.0f, 1800.0f, 0.0f, true));
    addObserved (showPresetPageParam = new EnumParam (this, "ShowPresetPage", offOn, 2));
    addObserved (bankUpParam = new IntegerParam (this, "BankUp", 0.0f, 1.0f, 0.0f, true));
    addObserved (bankDownParam = new IntegerParam (this, "BankDown", 0.0f, 1.0f, 0.0f, true));
    addObserved (newPresetParam = new StringParam (this, "NewPreset", {}, false));
    addObserved (deletePresetParam = new IntegerParam (this, "DeletePreset", 0.0f, 1.0f, 0.0f, true));
    addObserved (editPresetParam = new StringParam (this, "EditPreset", {}, false));
    addObserved (newBankParam = new StringParam (this, "NewBank", {}, false));
    addObserved (deleteBankParam = new IntegerParam (this, "DeleteBank", 0.0f, 1.0f, 0.0f, true));
    addObserved (editBankParam = new StringParam (this, "EditBank", {}, false));
    addObserved (sortModeParam = new IntegerParam (this, "SortMode", 0.0f, 1.0f, 0.0f, true));
    addObserved (autoplayBankParam = new EnumParam (this, "Autoplay Bank", autoplayEntries, numAutoplayEntries));
    addObserved (overwritePresetParam = new IntegerParam (this, "OverwrtPst", 0.0f, 1.0f, 0.0f, true));
    addObserved (autoTimeParam = new ADspParam (this, "AutoTime", 0.0f, 60.0f, 0.0f, false, true));
    addObserved (deleteEnableParam = new IntegerParam (this, "DeleteEnable", 0.0f, 1.0f, 0.0f, true));

    for (auto* selector : {bankParam, presetParam})
    {
        selector->setStepCount (selectorSteps);
        // One entry takes a hundredth of the range, so 12 entries would put the limit at 0.12.
        // With no entries the limit is 0.
        const float highest = (float) selector->getNumItems() * 0.01f;

        if (selector->getValue() > highest)
            selector->setValue (highest, ChangeCode::silent);
    }

    // Observed only after all parameters exist, because update() uses the parameter pointers
    // without testing them for null.
    compound->addObserver (this);

    if (auto* clock = getParamClock())
        clock->addModule (this);

    // Fills the lists for the first time when built on the message thread; on another thread this
    // does nothing and the first prepareBlock() does it. Called from a constructor, the virtual
    // call resolves to this class's own version.
    paramClockTick (0);
}

// Undoes the registrations of the constructor while the object is still whole, so that neither the
// root, the clock nor an observed object keeps a pointer to it.
PresetControl::~PresetControl()
{
    if (auto* root = getEngineRoot())
        root->removeMidiReceiver (this);

    for (auto* param : getParams())
        param->removeObserver (this);

    compound->removeObserver (this);

    if (auto* clock = getParamClock())
        clock->removeModule (this);
}

//==============================================================================
void PresetControl::update (Observable* source, int code)
{
    // Tested before anything else so that a parameter in the middle of its destruction is not
    // read.
    if (code == ChangeCode::paramDestroyed)
        return;

    if (source != compound && !platform::isMessageThread())
    {
        // A change from the host's or the audio thread: only recorded here. prepareBlock() runs the
        // dispatcher for it on the message thread, so texts and lists never change elsewhere.
        const auto& params = getParams();
        const auto found = std::find (params.begin(), params.end(), source);

        if (found != params.end())
        {
            // The parameter at position 4, for example, is recorded as 1 << 4 = 16.
            const auto bit = 1u << (unsigned) (found - params.begin());

            // A button pressed and released within one timer period still counts as pressed.
            // The press is recorded before the change, so the replay never sees the change alone.
            if ((*found)->getValue() != 0.0f)
                pressedSources.fetch_or (bit);

            // Several changes of one parameter before the next prepareBlock() merge into one bit;
            // the replay then works with the value the parameter has at that time, not with each
            // value in between.
            pendingSources.fetch_or (bit);
        }

        return;
    }

    if (code == ChangeCode::presetApplied && source == compound)
    {
        if (auto* preset = compound->getCurrentPreset())
        {
            // The selectors follow a preset that has already been applied, hence the silent code:
            // this must not turn into a new request. A negative result of the text search is
            // raised to 0, which shows the first entry.
            bankParam->setIndex (std::max (0, bankParam->indexOfText (preset->getBankName())), ChangeCode::silent);
            presetParam->setIndex (std::max (0, presetParam->indexOfText (preset->getName())), ChangeCode::silent);
        }
    }
    else if (source == bankParam)
    {
        selectBankFromParam();
    }
    else if (source == presetParam && code != ChangeCode::itemsReplaced)
    {
        // Replacing the entries is not a choice by the user, so it applies no preset. A false
        // result means the choice is still waiting for a selected bank, and observers are not told
        // of a change.
        if (!applySelectedPreset())
            return;
    }
    else if (source == downParam)
    {
        // "Down" moves down the list, towards higher indices, and therefore calls nextPreset();
        // "Up" calls previousPreset(). The bank buttons work the same way.
        if (isPressed (*downParam))
            nextPreset();
    }
    else if (source == upParam)
    {
        if (isPressed (*upParam))
            previousPreset();
    }
    else if (source == bankUpParam)
    {
        if (isPressed (*bankUpParam))
            previousBank();
    }
    else if (source == bankDownParam)
    {
        if (isPressed (*bankDownParam))
            nextBank();
    }
    else if (source == newBankParam)
    {
        commandNewBank();
    }
    else if (source == deleteBankParam)
    {
        commandDeleteBank();
    }
    else if (source == editBankParam)
    {
        commandEditBank();
    }
    else if (source == newPresetParam)
    {
        commandNewPreset();
    }
    else if (source == deletePresetParam)
    {
        commandDeletePreset();
    }
    else if (source == overwritePresetParam)
    {
        if ((int) overwritePresetParam->getValue() != 0)
            overwritePreset();
    }
    else if (source == editPresetParam)
    {
        commandEditPreset();
    }
    else if (source == autoplayBankParam)
    {
        setAutoplayMode (autoplayBankParam->getIndex (true, false));
    }
    else if (source == autoTimeParam)
    {
        setAutoplayTime (autoTimeParam->getValue());
    }

    // Reached also by sources without a branch above, such as "SortMode" and the compound's other
    // notifications, so observers of this module hear of those too.
    notify (ChangeCode::presetControlChanged);
}

//==============================================================================
bool PresetControl::isPressed (const ADspParam& button) const noexcept
{
    // During a replay the button may already be back at 0; replayingPress then stands in for the
    // value that was seen when the change was recorded.
    return button.getValue() != 0.0f || replayingPress;
}

void PresetControl::selectBankFromParam()
{
    const int i = selectedIndex (*bankParam);

    if (!isIndexIn (i, banks.size()))
        return;

    // Set even when the same bank is chosen again, so the next preset request sends the bank's
    // tempo again and nextPreset() starts at the first entry.
    bankChanged = true;
    editBankParam->setTextQuietly (bankParam->getItemText (i));
    editPresetParam->setTextQuietly ({});

    // The lists and selected flags already fit this bank. Stopping here also ends the chain when
    // the bank entries are merely replaced and the bank stays the same.
    if (banks[(std::size_t) i] == currentBank)
        return;

    currentBank = banks[(std::size_t) i];
    loadBankPresets (i);

    // All flags are cleared before one is set, because getSelectedBank() takes the last flagged
    // bank and getCurrentPreset() searches every flagged one.
    for (auto* bank : compound->getBanks())
        bank->setSelected (false);

    compound->setCurrentBank (currentBank);
    currentBank->setSelected (true);
    compound->notify (ChangeCode::bankChanged);
}

void PresetControl::loadBankPresets (int bankIndex)
{
    if (!isIndexIn (bankIndex, banks.size()))
        return;

    auto* bank = banks[(std::size_t) bankIndex];
    juce::StringArray names;
    int selected = -1;

    for (auto* preset : bank->getPresets())
    {
        // The size before the name is added is the index this preset is about to get. If several
        // presets are flagged, the last one wins.
        if (preset->isSelected())
            selected = names.size();

        names.add (preset->getName());
    }

    // The pointers are replaced before an index is forced below, since applySelectedPreset() looks
    // up the selector's index in this list and would otherwise find a preset of the previous bank.
    presets = bank->getPresets();
    presetParam->setItems (names);

    if (selected >= 0)
        presetParam->forceIndex (selected);
}

// Sends the tempo of the flagged bank to "MasterTempo" and clears bankChanged. Without a flagged
// bank it returns false and leaves bankChanged set, so the callers give up and the next attempt
// tries again. A compound without that parameter still counts as success.
bool PresetControl::applyBankTempo()
{
    CmPresetBank* bank = nullptr;
    int index = -1;

    if (!getSelectedBank (bank, index))
        return false;

    if (auto* tempo = compound->findParamByName ("MasterTempo"))
        tempo->setValue ((float) bank->getTempo(), ChangeCode::valueChanged);

    bankChanged = false;
    return true;
}

bool PresetControl::applySelectedPreset()
{
    // A bank chosen without a selected bank leaves the request pending until one is selected.
    if (bankChanged && !applyBankTempo())
        return false;

    bankChanged = false;

    const int i = selectedIndex (*presetParam);

    // An index outside the list applies nothing but still returns true, so update() goes on to
    // notify its observers.
    if (!isIndexIn (i, presets.size()))
        return true;

    auto* preset = presets[(std::size_t) i];
    appliedPreset = preset;
    // The flag holds for one request. It is copied and cleared before the call, so a request made
    // from within requestPreset() does not inherit it.
    const bool immediate = applyNow;
    applyNow = false;
    compound->requestPreset (preset, immediate);

    // The request may have applied the preset at once; the texts name the preset as requested.
    nowParam->setText (preset->getName(), false);
    editPresetParam->setTextQuietly (preset->getName());
    bankNowParam->setText (preset->getBankName(), false);
    editBankParam->setTextQuietly (preset->getBankName());
    return true;
}

//==============================================================================
void PresetControl::loadPreset (int index)
{
    // Checked against the selector's entries here; the presets list is checked separately below,
    // before its flags are changed.
    if (!isIndexIn (index, (std::size_t) presetParam->getNumItems()))
        return;

    if (bankChanged && !applyBankTempo())
        return;

    // Read before the index is forced, because applySelectedPreset() clears applyNow when it makes
    // the request and the test below needs the earlier value.
    const bool wasApplyNow = applyNow;
    presetParam->forceIndex (index);

    if (!wasApplyNow)
        presetParam->notify (ChangeCode::displayChanged);

    editPresetParam->setTextQuietly (presetParam->getItemText (index));

    // The chosen preset is the current one from here on, also while its request waits in the
    // queue: the lists show it, and the commands on the current preset act on it, not on the last
    // one applied.
    if (isIndexIn (index, presets.size()))
    {
        for (auto* preset : presets)
            preset->setSelected (false);

        presets[(std::size_t) index]->setSelected (true);
    }
}

void PresetControl::loadBank (int index, bool force)
{
    const int count = bankParam->getNumItems();

    if (!isIndexIn (index, (std::size_t) count))
        return;

    if (!force && index == selectedIndex (*bankParam))
        return;

    bankParam->setIndex (index, ChangeCode::valueChanged);
    bankChanged = true;
    editBankParam->setTextQuietly (bankParam->getItemText (index));
    editPresetParam->setTextQuietly ({});

    // With every flag cleared, getCurrentPreset() finds nothing until a preset of the new bank is
    // chosen, so no command can act on a preset of the bank just left.
    for (auto* preset : compound->getPresets())
        preset->setSelected (false);
}

void PresetControl::loadBankByName (const juce::String& name)
{
    // The search does not stop at a match: with duplicate names each match is loaded in turn, and
    // the last one stays selected.
    for (std::size_t i = 0; i < banks.size(); ++i)
        if (banks[i]->getName() == name)
            loadBank ((int) i, false);
}

void PresetControl::loadPresetByName (const juce::String& name)
{
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i]->getName() == name)
            loadPreset ((int) i);
}

//==============================================================================
void PresetControl::selectPresetAndNotify (int target)
{
    // The common last step of the next, previous and random moves. The target must be a valid
    // index, which the callers ensure by returning early on an empty list.
    presetParam->forceIndex (target);
    presetParam->notify (ChangeCode::displayChanged);
    editPresetParam->setTextQuietly (presetParam->getItemText (target));
}

void PresetControl::nextPreset()
{
    const int count = presetParam->getNumItems();

    if (count == 0)
        return;

    // After a bank change the old position means nothing in the new list, so the target stays 0.
    // Otherwise it is one further: with 5 entries, index 4 gives 5, which wraps to 0.
    int target = 0;

    if (bankChanged)
    {
        if (!applyBankTempo())
            return;
    }
    else
    {
        target = selectedIndex (*presetParam) + 1;

        if (target >= count)
            target = 0;
    }

    selectPresetAndNotify (target);
}

void PresetControl::previousPreset()
{
    const int count = presetParam->getNumItems();

    if (count == 0)
        return;

    // Mirror of nextPreset(): after a bank change the target stays the last entry. With 5 entries,
    // index 0 gives -1, which wraps to 4; an index beyond the list also ends at 4.
    int target = count - 1;

    if (bankChanged)
    {
        if (!applyBankTempo())
            return;
    }
    else
    {
        target = selectedIndex (*presetParam) - 1;

        if (target < 0 || target >= count)
            target = count - 1;
    }

    selectPresetAndNotify (target);
}

void PresetControl::randomPreset()
{
    const int count = presetParam->getNumItems();

    if (count < 2)
        return;

    selectPresetAndNotify (randomOtherThan (selectedIndex (*presetParam), count));
}

void PresetControl::jumpToLastPreset (bool on)
{
    const int count = presetParam->getNumItems();

    if (count == 0)
        return;

    // Switching off returns to the index stored by the last switch-on, or to 0 if there was none.
    // It is an index and not a preset, so after a change of the list it names whatever stands at
    // that position.
    int target = jumpBackIndex;

    if (on)
    {
        jumpBackIndex = selectedIndex (*presetParam);
        target = count - 1;
    }

    presetParam->forceIndex (target);
    presetParam->notify (ChangeCode::displayChanged);
}

// Shared by the next, previous and random bank moves. It leaves bankChanged set, so the tempo and
// a preset follow only when a preset is chosen. The target must be a valid index.
void PresetControl::selectBank (int target)
{
    bankParam->setIndex (target, ChangeCode::valueChanged);
    bankChanged = true;
    editBankParam->setTextQuietly (bankParam->getItemText (target));
    editPresetParam->setTextQuietly ({});
}

void PresetControl::nextBank()
{
    const int count = bankParam->getNumItems();

    if (count == 0)
        return;

    // With 3 banks, index 2 gives 3 and wraps to 0. A single bank is selected again.
    const int target = selectedIndex (*bankParam) + 1;
    selectBank (target >= count ? 0 : target);
}

void PresetControl::previousBank()
{
    const int count = bankParam->getNumItems();

    if (count == 0)
        return;

    const int target = selectedIndex (*bankParam) - 1;
    selectBank (target < 0 || target >= count ? count - 1 : target);
}

void PresetControl::randomBank()
{
    const int count = bankParam->getNumItems();

    if (count < 2)
        return;

    selectBank (randomOtherThan (selectedIndex (*bankParam), count));
}

//==============================================================================
void PresetControl::refreshBankList()
{
    // Taken before the entries are replaced, because that can run selectBankFromParam(), which
    // looks up the index in banks. The list generation is not stored here, so watchShowFolder()
    // still makes a full listing if it has moved.
    banks = compound->getBanks();
    juce::StringArray names;

    for (auto* bank : banks)
        names.add (bank->getName());

    bankParam->setItems (names);
}

void PresetControl::initBankList()
{
    // Replacing entries calls back into this module, so a nested call returns at once instead of
    // changing the lists under the outer one.
    if (listBusy)
        return;

    listBusy = true;
    banks = compound->getBanks();
    // Stored together with the banks it belongs to; watchShowFolder() compares it to learn that
    // these pointers are out of date.
    bankListGeneration = compound->getBankListGeneration();

    // The compound forgets a bank it deletes (a rescan, a deleted bank); so does the controller, and
    // before anything compares with it: a new bank may since have been made at the same address.
    if (currentBank != compound->getCurrentBank())
        currentBank = nullptr;

    if (banks.empty())
    {
        bankParam->setItems ({});
        presetParam->setItems ({});
        presets.clear();
    }
    else
    {
        juce::StringArray bankNames;

        for (auto* bank : banks)
            bankNames.add (bank->getName());

        bankParam->setItems (bankNames);

        // The presets of the bank that is current (replacing the entries may have just made one so,
        // see selectBankFromParam()), else of the first: the list never belongs to another bank than
        // the one "Bank" shows.
        const bool currentListed = std::find (banks.begin(), banks.end(), currentBank) != banks.end();
        // A null currentBank is not found in the list, so the first bank stands in for it; banks
        // is not empty in this branch.
        const auto* listedBank = currentListed ? currentBank : banks.front();
        juce::StringArray presetNames;

        for (auto* preset : listedBank->getPresets())
            presetNames.add (preset->getName());

        presetParam->setItems (presetNames);
        presets = listedBank->getPresets();
    }

    // A bank or a preset that the compound no longer lists (a rescan replaced them) is not kept.
    if (std::find (banks.begin(), banks.end(), currentBank) == banks.end())
        currentBank = nullptr;

    // The pointers are only compared, never followed, because the preset behind appliedPreset may
    // no longer exist.
    const auto& listed = compound->getPresets();

    if (std::find (listed.begin(), listed.end(), appliedPreset) == listed.end())
        appliedPreset = nullptr;

    listBusy = false;
}

void PresetControl::paramClockTick (int)
{
    // The parameter clock also calls this on the audio thread, where the lists must not change:
    // there the watch waits for prepareBlock().
    if (platform::isMessageThread())
        watchShowFolder();
}

void PresetControl::watchShowFolder()
{
    const auto& folder = compound->getShowFolder();
    const int generation = compound->getBankListGeneration();

    // Another folder, or the same one scanned again: the lists held here point at old banks.
    if ((folder != showFolder && folder.isNotEmpty()) || generation != bankListGeneration)
    {
        initBankList();
        showFolder = folder;
    }
}

bool PresetControl::getSelectedBank (CmPresetBank*& bank, int& index) const
{
    // Both outputs are reset first, so after a false result the caller holds null and -1 rather
    // than old values.
    bank = nullptr;
    index = -1;

    for (std::size_t i = 0; i < banks.size(); ++i)
    {
        if (banks[i]->isSelected())
        {
            bank = banks[i];
            index = (int) i;
        }
    }

    return bank != nullptr;
}

// Goes by the selected flags and not by the index of "Preset", so it also finds a preset whose
// request is still queued. The index counts within the preset's own bank.
bool PresetControl::getCurrentPreset (CmPreset*& preset, int& index) const
{
    preset = nullptr;
    index = -1;

    for (auto* bank : banks)
    {
        if (!bank->isSelected())
            continue;

        const auto& list = bank->getPresets();

        for (std::size_t i = 0; i < list.size(); ++i)
        {
            if (list[i]->isSelected())
            {
                preset = list[i];
                index = (int) i;
            }
        }
    }

    return preset != nullptr;
}

//==============================================================================
void PresetControl::prepareBlock()
{
    // Comes first so that the MIDI events and recorded changes below work on the current banks and
    // not on pointers from before a rescan.
    watchShowFolder();
    carryOutMidi();

    // Changes recorded on other threads, in parameter order. Only the presses that belong to these
    // changes are taken: one recorded meanwhile waits for its change.
    const auto pending = pendingSources.exchange (0);
    // fetch_and() returns the mask as it was before. With pending 0011 and pressed 0110, the
    // result is 0010, and 0100 stays behind for the change that is still to come.
    const auto pressed = pressedSources.fetch_and (~pending) & pending;
    const auto& params = getParams();

    // "Bank" was added before "Preset", so when both changed, the bank's presets are listed before
    // the preset index is looked up in them.
    for (std::size_t i = 0; i < params.size() && i < 32; ++i)
    {
        const auto bit = 1u << (unsigned) i;

        if ((pending & bit) != 0)
        {
            // Valid for this one update() call; left set, it would make later releases of a button
            // count as presses.
            replayingPress = (pressed & bit) != 0;
            update (params[i], ChangeCode::valueChanged);
            replayingPress = false;
        }
    }

    // Auto-play steps counted on the audio thread.
    for (int steps = autoplaySteps.exchange (0); steps > 0; --steps)
    {
        // Read again for every step, since applying a preset may change the list. An empty list
        // drops the remaining steps, as the counter has already been set to 0.
        const int count = presetParam->getNumItems();

        if (count == 0)
            break;

        // Two steps from the last of 3 entries go from index 2 to 0 and then to 1. After a bank
        // change the first step goes to entry 0.
        int target = bankChanged ? 0 : selectedIndex (*presetParam) + 1;

        if (target >= count)
            target = 0;

        presetParam->forceIndex (target);
    }
}
