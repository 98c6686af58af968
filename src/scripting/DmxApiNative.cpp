#include "scripting/DmxApiNative.h"

#include "dmx/DmxChannelParam.h"
#include "dmx/DmxUniverse.h"
#include "engine/ChangeCodes.h"
#include "engine/CmPreset.h"
#include "engine/CmPresetBank.h"
#include "engine/CompoundModule.h"
#include "engine/PresetControl.h"
#include "engine/StringParam.h"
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
    static std::vector<int> list;
    return list;
}

/** Keeps a result text alive until the next call of the function that owns it. */
const char* keepResult (std::string& holder, const juce::String& text)
{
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
    return isChannel (channel) ? getUniverse() : nullptr;
}

DmxChannelParam* channelParam (int channel) noexcept
{
    auto* universe = universeFor (channel);
    return universe != nullptr ? universe->getChannelParam (channel) : nullptr;
}

/** Runs a setter on a valid channel of the universe, then tells the editor to refresh. */
template <typename Setter> void changeChannel (int channel, Setter&& setter)
{
    if (auto* universe = universeFor (channel))
    {
        setter (*universe);
        universe->notify (ChangeCode::displayChanged);
    }
}

/** A getter of a valid channel of the universe; the result type's zero otherwise. */
template <typename Result, typename Getter> Result readChannel (int channel, Getter&& getter) noexcept
{
    if (auto* universe = universeFor (channel))
        return getter (*universe);

    return Result{};
}

int asFlag (int value) noexcept
{
    return value != 0 ? 1 : 0;
}

void showWarning (const char* message)
{
    platform::showMessageBox (platform::DialogIcon::warning, "Macro is no longer available", message);
}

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

int GetSelCh (unsigned int n) noexcept
{
    const auto& list = selectedChannelList();
    return n < list.size() ? list[(size_t) n] : -1;
}

void SelectCh (int channel, int state)
{
    auto* param = channelParam (channel);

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
    return param != nullptr ? (param->getIndex (false, true) & 0xff) : 0;
}

void SetChInvert (int channel, int value)
{
    changeChannel (channel, [&] (DmxUniverse& u) { u.setInvert (channel, asFlag (value)); });
}

int GetChInvert (int channel) noexcept
{
    return readChannel<int> (channel, [&] (DmxUniverse& u) { return u.getInvert (channel); });
}

void SetChEnabled (int channel, int value)
{
    changeChannel (channel, [&] (DmxUniverse& u) { u.setChannelEnabled (channel, asFlag (value)); });
}

int GetChEnabled (int channel) noexcept
{
    return readChannel<int> (channel, [&] (DmxUniverse& u) { return u.getChannelEnabled (channel); });
}

//==============================================================================
void SetOscAmount (int channel, float amount)
{
    changeChannel (channel,
                   [&] (DmxUniverse& u) { u.setOscAmount (channel, juce::jlimit (0.0f, maxOscFraction, amount)); });
}

float GetOscAmount (int channel) noexcept
{
    return readChannel<float> (channel, [&] (DmxUniverse& u) { return u.getOscAmount (channel); });
}

void SetOscChase (int channel, float chase)
{
    changeChannel (channel,
                   [&] (DmxUniverse& u) { u.setOscChase (channel, juce::jlimit (0.0f, maxOscFraction, chase)); });
}

float GetOscChase (int channel) noexcept
{
    return readChannel<float> (channel, [&] (DmxUniverse& u) { return u.getOscChase (channel); });
}

void SetOscSpeed (int channel, int speed)
{
    changeChannel (channel, [&] (DmxUniverse& u) { u.setOscSpeed (channel, juce::jlimit (0, maxOscSpeed, speed)); });
}

int GetOscSpeed (int channel) noexcept
{
    return readChannel<int> (channel, [&] (DmxUniverse& u) { return u.getOscSpeed (channel); });
}

void SetOscShape (int channel, float shape)
{
    changeChannel (channel,
                   [&] (DmxUniverse& u) { u.setOscShape (channel, juce::jlimit (0.0f, maxOscFraction, shape)); });
}

float GetOscShape (int channel) noexcept
{
    return readChannel<float> (channel, [&] (DmxUniverse& u) { return u.getOscShape (channel); });
}

void SetOscType (int channel, int type)
{
    changeChannel (channel, [&] (DmxUniverse& u)
                   { u.setOscType (channel, juce::jlimit (0, DmxUniverse::numOscTypes - 1, type)); });
}

int GetOscType (int channel) noexcept
{
    return readChannel<int> (channel, [&] (DmxUniverse& u) { return u.getOscType (channel); });
}

void SetStLevel (int channel, float level)
{
    changeChannel (channel, [&] (DmxUniverse& u) { u.setStLevel (channel, juce::jlimit (0.0f, maxStLevel, level)); });
}

float GetStLevel (int channel) noexcept
{
    return readChannel<float> (channel, [&] (DmxUniverse& u) { return u.getStLevel (channel); });
}

void SetStBand (int channel, int band)
{
    changeChannel (channel, [&] (DmxUniverse& u) { u.setStBand (channel, juce::jlimit (0, maxStBand, band)); });
}

int GetStBand (int channel) noexcept
{
    return readChannel<int> (channel, [&] (DmxUniverse& u) { return u.getStBand (channel); });
}

void SetStAttack (int channel, float attack)
{
    changeChannel (channel,
                   [&] (DmxUniverse& u) { u.setStAttack (channel, juce::jlimit (0.0f, maxStAttack, attack)); });
}

float GetStAttack (int channel) noexcept
{
    return readChannel<float> (channel, [&] (DmxUniverse& u) { return u.getStAttack (channel); });
}

void SetStRelease (int channel, float release)
{
    changeChannel (channel,
                   [&] (DmxUniverse& u) { u.setStRelease (channel, juce::jlimit (0.0f, maxStRelease, release)); });
}

float GetStRelease (int channel) noexcept
{
    return readChannel<float> (channel, [&] (DmxUniverse& u) { return u.getStRelease (channel); });
}

void SetStDir (int channel, int direction)
{
    changeChannel (channel, [&] (DmxUniverse& u) { u.setStDirection (channel, juce::jlimit (0, 1, direction)); });
}

int GetStDir (int channel) noexcept
{
    return readChannel<int> (channel, [&] (DmxUniverse& u) { return u.getStDirection (channel); });
}

//==============================================================================
int GetNumBanks() noexcept
{
    auto* control = getPresetControl();
    return control != nullptr ? (int) control->getBankList().size() : 0;
}

const char* GetBankName (int index)
{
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

    for (int i = (int) banks.size(); --i >= 0;)
    {
        if (banks[(size_t) i]->getName() == text)
        {
            control->loadBank (i, false);
            return;
        }
    }
}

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
    control->setApplyNow (true);
    control->loadPreset (index);
    control->setApplyNow (false);

    float cut = 0.0f;
    DmxUniverse::fadeTime.compare_exchange_strong (cut, savedFadeTime);
}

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

void SaveCurrentPreset()
{
    auto* root = getRootCompound();
    auto* control = getPresetControl();
    auto* bank = scriptSelectedBank();
    CmPreset* preset = nullptr;
    int index = -1;

    if (root == nullptr || control == nullptr || bank == nullptr || !control->getCurrentPreset (preset, index))
        return;

    std::unique_ptr<CmPreset> captured (root->captureCurrentPreset());

    if (captured == nullptr)
        return;

    const CmPreset oldPreset (*preset);
    const auto name = preset->getName();

    *preset = *captured;
    preset->setName (name);
    preset->setBankName (bank->getName());
    preset->setBank (bank);
    preset->setSelected (true);

    // The new file first: when it cannot be written, the preset and its old file stay as they were.
    if (!root->savePreset (preset, root->presetFilePath (preset)))
    {
        *preset = oldPreset;
        return;
    }

    // The old file, when it lay in another bank's folder, is no longer the preset's.
    if (oldPreset.getBank() != nullptr && oldPreset.getBank()->getName() != bank->getName())
        root->deletePresetFile (&oldPreset);
}

//==============================================================================
void EnableEffects()
{
    SpaceFx::getInstance()->enableEffects();
}

void DisableEffects()
{
    SpaceFx::getInstance()->disableEffects();
}

} // namespace dmxapi
