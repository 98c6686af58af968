/*
 * Holds the global DMX controls and carries their changes to the output thread, the current preset
 * and the selected channels. Parameter changes arrive in update(), which publishes the master and
 * fade times at once and passes the rest to applyChange(), directly on the message thread or later
 * through prepareBlock(). The set methods work the other way: they show a selection's value in a
 * control, with busy set so that it is not written back to the channels.
 */
#include "dmx/output/GlobalDmx.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/PercentParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "platform/GlobalStatics.h"
#include "platform/MessageThread.h"

#include <algorithm>

namespace
{
// The position of a name is the index handed to the universes, so reordering these lists changes
// what a choice does.
constexpr const char* modTypeNames[] = {"Off", "Sine", "Square", "Triangle", "Saw Up", "Saw Dn"};
constexpr const char* stlFreqNames[] = {"Sub", "Lo", "Mid", "Hi"};
constexpr const char* stlDirNames[] = {"Up", "Down"};
constexpr const char* offOnNames[] = {"Off", "On"};
constexpr const char* autoplayNames[] = {"OFF",    "1/4 bar", "1/2 bar", "1 bar",   "2 bars",  "4 bars",
                                         "8 bars", "16 bars", "32 bars", "64 bars", "128 bars"};

/** The names under which a preset stores the two fade times. */
constexpr const char* presetFadeInName = "Fade In";
// The preset names differ from the parameter names: "Fade Up" is stored as "Fade In" and "Fade
// Down" as "Crossfade".
constexpr const char* presetCrossfadeName = "Crossfade";

/** A continuous parameter: not exposed, smoothed. */
ADspParam* makeContinuous (ADspModule& owner, const char* name, float maximum, float defaultValue)
{
    return new ADspParam (&owner, name, 0.0f, maximum, defaultValue, false, true);
}

// The item count is deduced from the array, so it cannot disagree with the list of names.
template <size_t numItems>
EnumParam* makeChoice (ADspModule& owner, const char* name, const char* const (&items)[numItems])
{
    return new EnumParam (&owner, name, items, (int) numItems);
}

/** The DMX universes among the children of the module's root compound. */
template <typename Function> void forEachUniverse (ADspModule& module, Function&& function)
{
    // Only direct children of the root are visited, and nothing happens when the root is not a
    // compound.
    if (auto* root = dynamic_cast<CompoundModule*> (module.getRoot()))
        for (auto* child : root->getChildren())
            if (auto* universe = dynamic_cast<DmxUniverse*> (child))
                function (*universe);
}
} // namespace

//==============================================================================
GlobalDmx::GlobalDmx (int typeIdToUse, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeIdToUse, name, rate, parentModule)
{
    setClassName ("GlobalDmx");

    auto* modPhase = new ADspParam (this, "ModPhase", -1000.0f, 1000.0f, 0.0f, false, true);
    modPhase->setMin (0.0f);
    modPhase->setMax (1.0f);

    // The order must match the index constants, because params[...] and indexOf() both treat the
    // position as the parameter's identity. A new entry also takes up a bit in pendingChanges.
    params = {makeContinuous (*this, "Grand Master", 1.0f, 1.0f),
              makeContinuous (*this, "Fade Up", 30.0f, 1.0f),
              makeContinuous (*this, "Fade Down", 3600.0f, 1.0f),
              modType = makeChoice (*this, "ModType", modTypeNames),
              new PercentParam (this, "ModAmount", 0.5f),
              modPhase,
              modSpeed = new EnumParam (this, "ModSpeed", noteLengthNames.data(), numNoteLengths),
              new PercentParam (this, "ModShape", 0.5f),
              stlFreq = makeChoice (*this, "StlFreq", stlFreqNames),
              makeContinuous (*this, "StlGain", 5.0f, 0.0f),
              makeContinuous (*this, "StlAttack", 10.0f, 0.0f),
              makeContinuous (*this, "StlRelease", 250.0f, 0.0f),
              stlDir = makeChoice (*this, "StlDir", stlDirNames),
              invert = makeChoice (*this, "Invert", offOnNames),
              autoplayBank = makeChoice (*this, "Autoplay Bank", autoplayNames),
              makeContinuous (*this, "ModTime", 3600.0f, 0.0f),
              enabled = makeChoice (*this, "Enabled", offOnNames)};

    // Observing starts only once params is filled, since update() finds the source by searching
    // it.
    for (auto* param : params)
    {
        addParam (param);
        param->addObserver (this);
    }

    if (auto* clock = getParamClock())
        clock->addModule (this);
}

GlobalDmx::~GlobalDmx()
{
    // Undoes the constructor's registrations. The parameters must still exist here, as the loop
    // below calls into them.
    if (auto* clock = getParamClock())
        clock->removeModule (this);

    for (auto* param : params)
        param->removeObserver (this);
}

std::atomic<float>& GlobalDmx::fadeInTime() noexcept
{
    // One value shared by every instance, created on first use. It starts at 1 second, the same as
    // the default of "Fade Up".
    static std::atomic<float> seconds{1.0f};
    return seconds;
}

//==============================================================================
void GlobalDmx::setModType (int index)
{
    setChoice (modType, index);
}

void GlobalDmx::setModAmount (float value)
{
    setContinuous (params[modAmountIndex], value);
}

void GlobalDmx::setModPhase (float value)
{
    setContinuous (params[modPhaseIndex], value);
}

void GlobalDmx::setModSpeed (int index)
{
    setChoice (modSpeed, index);
}

void GlobalDmx::setModShape (float value)
{
    setContinuous (params[modShapeIndex], value);
}

void GlobalDmx::setStlFreq (int index)
{
    setChoice (stlFreq, index);
}

void GlobalDmx::setStlGain (float value)
{
    setContinuous (params[stlGainIndex], value);
}

void GlobalDmx::setStlAttack (float value)
{
    setContinuous (params[stlAttackIndex], value);
}

void GlobalDmx::setStlRelease (float value)
{
    setContinuous (params[stlReleaseIndex], value);
}

void GlobalDmx::setStlDir (int index)
{
    setChoice (stlDir, index);
}

void GlobalDmx::setInvert (int index)
{
    setChoice (invert, index);
}

void GlobalDmx::setEnabled (int index)
{
    setChoice (enabled, index);
}

// Shows the selection's choice, where -1 means there is no common one: the control goes inactive
// and keeps its old index. With 2 it becomes active and takes index 2. Call it on the message
// thread: a change made elsewhere is queued and applied after busy has been reset, so it would be
// written to the channels.
void GlobalDmx::setChoice (EnumParam* param, int index)
{
    const juce::ScopedValueSetter<bool> whileBusy (busy, true);

    if (engage (param, index != -1))
        param->setIndex (index, ChangeCode::valueChanged);
}

void GlobalDmx::setContinuous (ADspParam* param, float value)
{
    // busy must be set before engage(), because update() ignores the change code and treats an
    // activeChanged notification like a new value. The setter restores the former state on return.
    const juce::ScopedValueSetter<bool> whileBusy (busy, true);

    // The exact comparison works because -1 is a marker passed as it is, not a computed result.
    if (engage (param, value != -1.0f))
        param->setValue (value, ChangeCode::valueChanged);
}

// Makes the parameter active only when the selection has a common value, and notifies only when
// that state really changes. The result tells the caller whether to store the value.
bool GlobalDmx::engage (ADspParam* param, bool common)
{
    if (param->isActive() != common)
    {
        param->setActive (common);
        param->notify (ChangeCode::activeChanged);
    }

    return common;
}

//==============================================================================
void GlobalDmx::update (Observable* source, int code)
{
    juce::ignoreUnused (code);
    // A source that is not one of this module's parameters gives -1 and is ignored.
    const int index = indexOf (source);

    if (index < 0)
        return;

    // What the output thread and the next preset load read: at once, from any thread.
    if (index == grandMasterIndex)
    {
        DmxHandler::grandMaster().store (params[grandMasterIndex]->getValue());
        return;
    }

    if (index == fadeUpIndex)
        fadeInTime().store (params[fadeUpIndex]->getValue());
    else if (index == fadeDownIndex)
        DmxUniverse::fadeTime.store (params[fadeDownIndex]->getValue());

    // An active override wins over the control. With an override of 2 seconds, moving "Fade Down"
    // to 10 still leaves fadeTime at 2, while the preset later receives the 10.
    if ((index == fadeUpIndex || index == fadeDownIndex) && DmxUniverse::fadeOverride.load())
        DmxUniverse::fadeTime.store (DmxUniverse::overrideFadeTime.load());

    if (index == autoplayBankIndex)
        return;

    // Each parameter has one bit, so index 4 sets the value 16. Repeated changes before the next
    // prepareBlock() merge into one, and the value is read when it is applied, so the latest
    // counts.
    if (!platform::isMessageThread())
    {
        // Presets, bank files and the universes' channel state belong to the message thread.
        pendingChanges.fetch_or (1u << (unsigned) index);
        return;
    }

    applyChange (index);
}

void GlobalDmx::prepareBlock()
{
    // Reading and clearing are one atomic step, so a change that arrives during the loop is kept
    // for the next call. Changes are applied in index order, not in the order they were made. This
    // must run on the message thread, like the direct path in update().
    const auto pending = pendingChanges.exchange (0);

    for (int index = 0; index < numParams; ++index)
        if ((pending & (1u << (unsigned) index)) != 0)
            applyChange (index);
}

void GlobalDmx::applyChange (int index)
{
    // Fade times are stored in the preset even while busy is set; the flag holds back only the
    // writes to channels.
    if (index == fadeUpIndex)
        storeInCurrentPreset (presetFadeInName, params[fadeUpIndex]->getValue());
    else if (index == fadeDownIndex)
        storeInCurrentPreset (presetCrossfadeName, params[fadeDownIndex]->getValue());
    else if (!busy)
        applyToSelectedChannels (index);
}

void GlobalDmx::storeInCurrentPreset (const juce::String& presetParamName, float value)
{
    auto* root = dynamic_cast<CompoundModule*> (getRoot());
    auto* preset = root != nullptr ? root->getCurrentPreset() : nullptr;

    // Without a compound root or a current preset the change is not stored anywhere, though the
    // fade time published by update() stays in force.
    if (preset == nullptr)
        return;

    preset->setParamValue (presetParamName, value);

    // A preset without a bank still keeps the value in memory. With one, each applied fade change
    // writes the bank file.
    if (auto* bank = preset->getBank())
        writeBankFile (*bank);
}

//==============================================================================
void GlobalDmx::applyToSelectedChannels (int index)
{
    // Type and phase are handed over once per universe, without a channel number. The other
    // controls go channel by channel to the selected ones, and channels without a parameter are
    // skipped.
    forEachUniverse (*this,
                     [this, index] (DmxUniverse& universe)
                     {
                         if (index == modTypeIndex)
                         {
                             universe.setOscTypeSelected (modType->getIndex (false, false));
                             return;
                         }

                         if (index == modPhaseIndex)
                         {
                             universe.setOscChaseSpread (params[modPhaseIndex]->getValue());
                             return;
                         }

                         for (int channel = 0; channel < DmxUniverse::numChannels; ++channel)
                             if (auto* param = universe.getChannelParam (channel);
                                 param != nullptr && param->isSelected())
                                 applyToChannel (universe, channel, index);
                     });
}

void GlobalDmx::applyToChannel (DmxUniverse& universe, int channel, int index)
{
    // Used by the continuous controls; the choices below read their index instead. An index sent
    // here must be a valid position in params.
    const float value = params[(size_t) index]->getValue();

    switch (index)
    {
        case modAmountIndex:
            universe.setOscAmount (channel, value);
            break;
        case modSpeedIndex:
            universe.setOscSpeed (channel, modSpeed->getIndex (false, false));
            break;
        case modShapeIndex:
            universe.setOscShape (channel, value);
            break;
        case stlFreqIndex:
            universe.setStBand (channel, stlFreq->getIndex (false, false));
            break;
        case stlGainIndex:
            universe.setStLevel (channel, value);
            break;
        case stlAttackIndex:
            universe.setStAttack (channel, value);
            break;
        case stlReleaseIndex:
            universe.setStRelease (channel, value);
            break;
        case stlDirIndex:
            universe.setStDirection (channel, stlDir->getIndex (false, false));
            break;
        case invertIndex:
            universe.setInvert (channel, invert->getIndex (false, false));
            break;
        case enabledIndex:
            universe.setChannelEnabled (channel, enabled->getIndex (false, false));
            break;

        case modTimeIndex:
            universe.setOscTime (channel, value);
            break; // 0 stops the oscillator there

        // Reached by indices with no per-channel setting, such as the fade times, which
        // applyChange() handles itself.
        default:
            break;
    }
}

//==============================================================================
int GlobalDmx::indexOf (const Observable* source) const noexcept
{
    // The parameter is converted to its Observable base before comparing, so both pointers refer
    // to the same subobject. The position found doubles as the index and as the bit number in
    // pendingChanges.
    const auto found =
        std::find_if (params.begin(), params.end(),
                      [source] (const ADspParam* param) { return static_cast<const Observable*> (param) == source; });
    return found != params.end() ? (int) (found - params.begin()) : -1;
}
