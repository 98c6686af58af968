/*
 * Carries out the script calls on the running engine. The universe, root compound, preset control
 * and selected bank are looked up anew by the calls that need them, each from the one before, and
 * when one is missing a setter does nothing and a getter returns 0 or null. Channel settings share
 * one path: a constant pairs the universe's accessors with limits, and setChannel and getChannel
 * apply it. Two things outlive a call: the list that GetNumSelCh fills for GetSelCh, and the
 * static strings behind returned names. They have no lock here and rely on scripts running on one
 * thread.
 */
#include "scripting/DmxApiNative.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/DialogService.h"
#include "scripting/ScriptConsole.h"
#include "video/SpaceFx.h"

#include <memory>
#include <string>
#include <vector>

namespace dmxapi
{
namespace
{
/** The selected channel indexes as GetNumSelCh last found them. */
std::vector<int>& selectedChannelList()
{
    // Empty until the first GetNumSelCh, so GetSelCh returns -1 before that.
    static std::vector<int> list;
    return list;
}

/** Keeps a result text alive until the next call of the function that owns it. */
const char* keepResult (std::string& holder, const juce::String& text)
{
    // Assigning the holder ends the life of the pointer returned before it, so a caller must copy
    // a name before asking the same function for another. The holder itself must outlive the call,
    // which is why callers pass a static string.
    holder = text.toStdString();
    return holder.c_str();
}

bool isChannel (int channel) noexcept
{
    return channel >= 0 && channel < DmxUniverse::numChannels;
}

/** The universe when the channel index is valid, else null. */
DmxUniverse* universeFor (int channel) noexcept
{
    // A bad index and a missing universe both give null, so callers need one check for the two.
    return isChannel (channel) ? getUniverse() : nullptr;
}

DmxChannelParam* channelParam (int channel) noexcept
{
    auto* universe = universeFor (channel);
    return universe != nullptr ? universe->getChannelParam (channel) : nullptr;
}

/**
    A per-channel setting of the universe as scripts see it: the universe's accessors and what a
    script's value is limited to, a range or, for a flag, 0 and 1 (any non-zero value is 1).
*/
template <typename Value> struct ChannelSetting
{
    void (DmxUniverse::*set) (int, Value);
    Value (DmxUniverse::*get) (int) const noexcept;
    Value minimum;
    Value maximum;
    // When set, limit() ignores minimum and maximum.
    bool isFlag = false;

    Value limit (Value value) const noexcept
    {
        // A flag is tested rather than clamped: -3 becomes 1, where clamping to 0..1 would give 0.
        // A range setting is clamped, so -3 becomes its minimum. NaN would pass the clamp
        // unchanged, as comparisons with it are false; the Python binding refuses it beforehand.
        return isFlag ? (Value) (value != 0 ? 1 : 0) : juce::jlimit (minimum, maximum, value);
    }
};

// The values follow the field order: setter, getter, minimum, maximum, flag.
constexpr ChannelSetting<int> invert{&DmxUniverse::setInvert, &DmxUniverse::getInvert, 0, 1, true};
constexpr ChannelSetting<int> enabled{&DmxUniverse::setChannelEnabled, &DmxUniverse::getChannelEnabled, 0, 1, true};
constexpr ChannelSetting<float> oscAmount{&DmxUniverse::setOscAmount, &DmxUniverse::getOscAmount, 0.0f, maxOscFraction};
constexpr ChannelSetting<float> oscChase{&DmxUniverse::setOscChase, &DmxUniverse::getOscChase, 0.0f, maxOscFraction};
constexpr ChannelSetting<int> oscSpeed{&DmxUniverse::setOscSpeed, &DmxUniverse::getOscSpeed, 0, maxOscSpeed};
constexpr ChannelSetting<float> oscShape{&DmxUniverse::setOscShape, &DmxUniverse::getOscShape, 0.0f, maxOscFraction};
// The type is an index, so its highest value is one less than the number of types.
constexpr ChannelSetting<int> oscType{&DmxUniverse::setOscType, &DmxUniverse::getOscType, 0,
                                      DmxUniverse::numOscTypes - 1};
constexpr ChannelSetting<float> stLevel{&DmxUniverse::setStLevel, &DmxUniverse::getStLevel, 0.0f, maxStLevel};
constexpr ChannelSetting<int> stBand{&DmxUniverse::setStBand, &DmxUniverse::getStBand, 0, maxStBand};
constexpr ChannelSetting<float> stAttack{&DmxUniverse::setStAttack, &DmxUniverse::getStAttack, 0.0f, maxStAttack};
constexpr ChannelSetting<float> stRelease{&DmxUniverse::setStRelease, &DmxUniverse::getStRelease, 0.0f, maxStRelease};
// A range of 0 to 1 and not a flag: -1 becomes 0 here, while the invert setting would turn it into
// 1.
constexpr ChannelSetting<int> stDirection{&DmxUniverse::setStDirection, &DmxUniverse::getStDirection, 0, 1};

/** Stores the limited value on a valid channel, then tells the editor to refresh. */
template <typename Value> void setChannel (const ChannelSetting<Value>& setting, int channel, Value value)
{
    // An invalid channel is ignored without an error. The notification follows the store, so a
    // listener that reads the setting back finds the new value, and it is sent even when the value
    // did not change.
    if (auto* universe = universeFor (channel))
    {
        (universe->*setting.set) (channel, setting.limit (value));
        universe->notify (ChangeCode::displayChanged);
    }
}

/** The setting of a valid channel; 0 otherwise. */
template <typename Value> Value getChannel (const ChannelSetting<Value>& setting, int channel) noexcept
{
    // A script can't tell this 0 from a setting that really is 0.
    auto* universe = universeFor (channel);
    return universe != nullptr ? (universe->*setting.get) (channel) : Value{};
}

void showWarning (const char* message)
{
    platform::showMessageBox (platform::DialogIcon::warning, "Macro is no longer available", message);
}

// Script text arrives as UTF-8, so it is decoded as such; otherwise names with non-ASCII
// characters would not compare equal to bank and preset names.
juce::String textOf (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

//==============================================================================
DmxUniverse* getUniverse() noexcept
{
    return DmxUniverse::getLastConstructed();
}

CompoundModule* getRootCompound() noexcept
{
    auto* universe = getUniverse();

    if (universe == nullptr)
        return nullptr;

    // The cast gives null both for a missing root and for a root of another type.
    return dynamic_cast<CompoundModule*> (universe->getRoot());
}

PresetControl* getPresetControl() noexcept
{
    auto* root = getRootCompound();
    return root != nullptr ? dynamic_cast<PresetControl*> (root->findPresetControl()) : nullptr;
}

CmPresetBank* scriptSelectedBank() noexcept
{
    auto* control = getPresetControl();
    CmPresetBank* bank = nullptr;
    int index = -1;

    // The bank counts only when the call returns true; the index is needed just to make the call.
    if (control == nullptr || !control->getSelectedBank (bank, index))
        return nullptr;

    return bank;
}

//==============================================================================
void RepeatLastFixture()
{
    showWarning ("New fixtures can be created from the visualiser edit mode.");
}

void RemoveFixture()
{
    showWarning ("Fixtures can be deleted from the visualiser edit mode.");
}

// The result is 0 whether or not there was text to write, so it tells a script nothing about
// success.
int OrvixWrite (const char* text)
{
    if (text != nullptr)
        writeScriptConsole (text);

    return 0;
}

void Message (const char* text)
{
    auto* root = getRootCompound();

    if (text == nullptr || root == nullptr || root->getMessageParam() == nullptr)
        return;

    root->getMessageParam()->setText (textOf (text), false);
}

//==============================================================================
int GetMaxNumCh() noexcept
{
    return DmxUniverse::numChannels;
}

// Rebuilds the list in ascending channel order and must run before GetSelCh. With channels 3 and 7
// selected it returns 2; then GetSelCh (0) gives 3, GetSelCh (1) gives 7 and GetSelCh (2) gives
// -1. Without a universe the list stays empty.
int GetNumSelCh()
{
    auto& list = selectedChannelList();
    list.clear();

    if (auto* universe = getUniverse())
        for (int channel = 0; channel < DmxUniverse::numChannels; ++channel)
            if (auto* param = universe->getChannelParam (channel); param != nullptr && param->isSelected())
                list.push_back (channel);

    return (int) list.size();
}

// Reads the stored list, not the live selection: later SelectCh calls show up only after another
// GetNumSelCh. The index is unsigned, so one comparison covers the whole range check.
int GetSelCh (unsigned int n) noexcept
{
    const auto& list = selectedChannelList();
    return n < list.size() ? list[(size_t) n] : -1;
}

void SelectCh (int channel, int state)
{
    auto* param = channelParam (channel);

    // Any non-zero state means selected, so it is reduced to a bool before comparing. Leaving
    // early when nothing changes avoids a needless selection notification.
    if (param == nullptr || param->isSelected() == (state != 0))
        return;

    param->setSelected (state != 0);
    param->notify (ChangeCode::selectionChanged);
}

const char* GetChName (int channel)
{
    static std::string result;
    auto* param = channelParam (channel);
    return param != nullptr ? keepResult (result, param->getLabel()) : nullptr;
}

void SetChVal (int channel, int value)
{
    if (auto* param = channelParam (channel))
        param->setIndex (value, ChangeCode::valueChanged);
}

int GetChVal (int channel) noexcept
{
    auto* param = channelParam (channel);
    // Only the low eight bits are kept, so the result lies in 0..255: an index of 256 would read
    // as 0.
    return param != nullptr ? (param->getIndex (false, true) & 0xff) : 0;
}

void SetChInvert (int channel, int value)
{
    setChannel (invert, channel, value);
}

int GetChInvert (int channel) noexcept
{
    return getChannel (invert, channel);
}

void SetChEnabled (int channel, int value)
{
    setChannel (enabled, channel, value);
}

int GetChEnabled (int channel) noexcept
{
    return getChannel (enabled, channel);
}

//==============================================================================
void SetOscAmount (int channel, float amount)
{
    setChannel (oscAmount, channel, amount);
}

float GetOscAmount (int channel) noexcept
{
    return getChannel (oscAmount, channel);
}

void SetOscChase (int channel, float chase)
{
    setChannel (oscChase, channel, chase);
}

float GetOscChase (int channel) noexcept
{
    return getChannel (oscChase, channel);
}

void SetOscSpeed (int channel, int speed)
{
    setChannel (oscSpeed, channel, speed);
}

int GetOscSpeed (int channel) noexcept
{
    return getChannel (oscSpeed, channel);
}

void SetOscShape (int channel, float shape)
{
    setChannel (oscShape, channel, shape);
}

float GetOscShape (int channel) noexcept
{
    return getChannel (oscShape, channel);
}

void SetOscType (int channel, int type)
{
    setChannel (oscType, channel, type);
}

int GetOscType (int channel) noexcept
{
    return getChannel (oscType, channel);
}

void SetStLevel (int channel, float level)
{
    setChannel (stLevel, channel, level);
}

float GetStLevel (int channel) noexcept
{
    return getChannel (stLevel, channel);
}

void SetStBand (int channel, int band)
{
    setChannel (stBand, channel, band);
}

int GetStBand (int channel) noexcept
{
    return getChannel (stBand, channel);
}

void SetStAttack (int channel, float attack)
{
    setChannel (stAttack, channel, attack);
}

float GetStAttack (int channel) noexcept
{
    return getChannel (stAttack, channel);
}

void SetStRelease (int channel, float release)
{
    setChannel (stRelease, channel, release);
}

float GetStRelease (int channel) noexcept
{
    return getChannel (stRelease, channel);
}

void SetStDir (int channel, int direction)
{
    setChannel (stDirection, channel, direction);
}

int GetStDir (int channel) noexcept
{
    return getChannel (stDirection, channel);
}

//==============================================================================
int GetNumBanks() noexcept
{
    auto* control = getPresetControl();
    return control != nullptr ? (int) control->getBankList().size() : 0;
}

const char* GetBankName (int index)
{
    // GetPresetName has a string of its own, so a bank name stays valid while preset names are
    // read.
    static std::string result;
    auto* control = getPresetControl();

    if (control == nullptr || index < 0 || (size_t) index >= control->getBankList().size())
        return nullptr;

    return keepResult (result, control->getBankList()[(size_t) index]->getName());
}

void LoadBank (int index)
{
    if (auto* control = getPresetControl())
        control->loadBank (index, false);
}

void LoadBank (const char* name)
{
    auto* control = getPresetControl();

    if (control == nullptr || name == nullptr)
        return;

    const auto text = textOf (name);
    const auto& banks = control->getBankList();

    // Searches from the end, so among equal names the highest index wins: with banks A, B, A, the
    // name A loads index 2. An empty list ends the loop at once.
    for (int i = (int) banks.size(); --i >= 0;)
    {
        if (banks[(size_t) i]->getName() == text)
        {
            control->loadBank (i, false);
            // Stops at the first match, so the list reference is not used again after the load.
            return;
        }
    }
}

// Counts the presets of the selected bank only, the same list that GetPresetName indexes.
int GetNumPresets() noexcept
{
    auto* bank = scriptSelectedBank();
    return bank != nullptr ? (int) bank->getPresets().size() : 0;
}

const char* GetPresetName (int index)
{
    static std::string result;
    auto* bank = scriptSelectedBank();

    if (bank == nullptr || index < 0 || (size_t) index >= bank->getPresets().size())
        return nullptr;

    return keepResult (result, bank->getPresets()[(size_t) index]->getName());
}

void LoadPreset (int index)
{
    auto* control = getPresetControl();

    if (control == nullptr)
        return;

    // The preset is cut in at once. The fade time of later preset changes stays what it was, unless
    // the preset itself set a new one.
    const float savedFadeTime = DmxUniverse::fadeTime.exchange (0.0f);
    // The flag must be raised before the load and lowered after it, or it would also apply to
    // later loads.
    control->setApplyNow (true);
    control->loadPreset (index);
    control->setApplyNow (false);

    float cut = 0.0f;
    // Restores the saved time only if the fade time is still 0. With 3.0 saved, a preset that
    // leaves it alone gets 3.0 back, while one that sets 1.5 makes the exchange fail and 1.5
    // stays.
    DmxUniverse::fadeTime.compare_exchange_strong (cut, savedFadeTime);
}

// Finds the name in the selected bank, from the end as LoadBank does. Unlike the index form, it
// leaves the fade time and the apply-now flag as they are.
void LoadPreset (const char* name)
{
    auto* control = getPresetControl();
    auto* bank = scriptSelectedBank();

    if (control == nullptr || bank == nullptr || name == nullptr)
        return;

    const auto text = textOf (name);
    const auto& presets = bank->getPresets();

    for (int i = (int) presets.size(); --i >= 0;)
    {
        if (presets[(size_t) i]->getName() == text)
        {
            control->loadPreset (i);
            return;
        }
    }
}

// Overwrites the current preset with the captured state and files it under the selected bank,
// which may differ from the bank it came from. If it came from bank A while B is selected, it is
// written for B and the file for A is then deleted.
void SaveCurrentPreset()
{
    auto* root = getRootCompound();
    auto* control = getPresetControl();
    auto* bank = scriptSelectedBank();
    CmPreset* preset = nullptr;
    int index = -1;

    if (root == nullptr || control == nullptr || bank == nullptr || !control->getCurrentPreset (preset, index))
        return;

    // The capture is owned here and freed on return; only its contents are copied into the preset.
    std::unique_ptr<CmPreset> captured (root->captureCurrentPreset());

    if (captured == nullptr)
        return;

    // Copied before the overwrite, because both the rollback and the search for the old file need
    // the former state.
    const CmPreset oldPreset (*preset);
    const auto name = preset->getName();

    *preset = *captured;
    // The assignment replaced the name and bank data too. They are set again before saving, since
    // the file path is asked for with this preset.
    preset->setName (name);
    preset->setBankName (bank->getName());
    preset->setBank (bank);
    preset->setSelected (true);

    // The new file first: when it cannot be written, the preset and its old file stay as they were.
    if (!root->savePreset (preset, root->presetFilePath (preset)))
    {
        *preset = oldPreset;
        // Returning here also skips the deletion below, so the old file survives a failed save.
        return;
    }

    // The old file, when it lay in another bank's folder, is no longer the preset's.
    if (oldPreset.getBank() != nullptr && oldPreset.getBank()->getName() != bank->getName())
        root->deletePresetFile (&oldPreset);
}

//==============================================================================
void EnableEffects()
{
    // Goes straight to the effects instance, so no universe is needed.
    SpaceFx::getInstance()->enableEffects();
}

void DisableEffects()
{
    SpaceFx::getInstance()->disableEffects();
}

} // namespace dmxapi
