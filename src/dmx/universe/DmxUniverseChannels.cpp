/*
 * Keeps the settings of the DMX channels (oscillator, sound to light, invert, enabled) and hands
 * each change to what acts on it: the channel's oscillator, its follower, the handler's invert
 * table or its parameter. One table of field descriptors serves both the public setters, which
 * pass an entry to setField, and the preset writer, which walks the entries. Methods ending in
 * Locked expect the caller to hold channelStateLock. The audio pass only tries that lock and puts
 * its work off when it is taken, so long work under it delays the output. The settings are relaxed
 * atomics, which lets the preset writer read them without the lock.
 */
#include "dmx/universe/DmxUniverse.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/StlFollower.h"
#include "platform/GlobalStatics.h"
#include "platform/Locks.h"

#include <cmath>
#include <sstream>
#include <type_traits>

namespace
{
using dmx_universe::relaxed;
} // namespace

//==============================================================================
/** The per-channel settings, each with its change under the lock, its preset attribute and its default. */
struct DmxUniverse::ChannelFields
{
    using S = DmxChannelSettings;
    using U = DmxUniverse;

    static constexpr ChannelField<int> oscType{&S::oscType, &U::setOscTypeLocked, "t", defaultOscType};
    static constexpr ChannelField<float> oscAmount{&S::oscAmount, &U::setOscAmountLocked, "a", defaultOscAmount};
    static constexpr ChannelField<float> oscChase{&S::oscChase, &U::setOscChaseLocked, "p", defaultOscChase};
    static constexpr ChannelField<int> oscSpeed{&S::oscSpeed, &U::setOscSpeedLocked, "s", defaultOscSpeed};
    static constexpr ChannelField<float> oscTime{&S::oscTime, &U::setOscTimeLocked, "tm", defaultOscTime};
    static constexpr ChannelField<float> oscShape{&S::oscShape, &U::setOscShapeLocked, "sh", defaultOscShape};
    static constexpr ChannelField<int> invert{&S::invert, &U::setInvertLocked, "i", 0};
    // With a default of 1, a preset carries "en" just for a channel with another value, such as 0.
    static constexpr ChannelField<int> enabled{&S::enabled, &U::setEnabledLocked, "en", 1};
    static constexpr ChannelField<float> stAttack{&S::stAttack, &U::setStAttackLocked, "fa", defaultStAttack};
    static constexpr ChannelField<float> stRelease{&S::stRelease, &U::setStReleaseLocked, "fr", defaultStRelease};
    static constexpr ChannelField<float> stLevel{&S::stLevel, &U::setStLevelLocked, "fg", 0.0f};
    static constexpr ChannelField<int> stDirection{&S::stDirection, &U::setStDirectionLocked, "fd", 0};
    static constexpr ChannelField<int> stBand{&S::stBand, &U::setStBandLocked, "ff", 0};

    /** Calls function (field) for every field, in the order of a preset's attributes. */
    template <typename Function> static void forEach (Function&& function)
    {
        // A new field needs a line here too: the default test and the preset writer see no other
        // fields.
        function (oscType);
        function (oscAmount);
        function (oscChase);
        function (oscSpeed);
        function (oscTime);
        function (oscShape);
        function (invert);
        function (enabled);
        function (stAttack);
        function (stRelease);
        function (stLevel);
        function (stDirection);
        function (stBand);
    }
};

namespace
{
/** A float as the default stream writes it: 6 significant digits, no trailing zeros. */
juce::String formatFloat (float x)
{
    // 1.0f becomes "1" and 0.1f becomes "0.1", but 0.1234567f is rounded to "0.123457", so a value
    // read back can differ in its last bits.
    std::ostringstream stream;
    stream << x;
    return juce::String (stream.str());
}
} // namespace

// An invalid channel counts as being at its defaults. The comparison is exact, without a
// tolerance; forEach cannot stop early, but after the first difference the && skips the remaining
// loads.
bool DmxUniverse::isChannelAtDefaults (int channel) const noexcept
{
    if (!isValidChannel (channel))
        return true;

    const auto& s = settings[(size_t) channel];
    bool atDefaults = true;

    ChannelFields::forEach ([&] (const auto& field)
                            { atDefaults = atDefaults && (s.*field.member).load (relaxed) == field.defaultValue; });
    return atDefaults;
}

// Writes sparsely: a channel at its defaults gets no child, and a field at its default gets no
// attribute. If only the invert of channel index 4 is set to 1, the child "c" holds n = 4 and i =
// 1. The index n counts from 0.
void DmxUniverse::writeChannelSettings (juce::XmlElement& element) const
{
    for (int i = 0; i < numChannels; ++i)
    {
        if (isChannelAtDefaults (i))
            continue;

        const auto& s = settings[(size_t) i];
        auto* c = element.createNewChildElement ("c");
        c->setAttribute ("n", i);

        ChannelFields::forEach (
            [&] (const auto& field)
            {
                // Loaded once, so that the value compared with the default is also the value
                // written.
                const auto value = (s.*field.member).load (relaxed);

                if (value == field.defaultValue)
                    return;

                // The local is const, so its plain decltype would be const int and never match
                // int; decay_t strips the const.
                if constexpr (std::is_same_v<std::decay_t<decltype (value)>, int>)
                    c->setAttribute (field.attribute, value);
                else
                    c->setAttribute (field.attribute, formatFloat (value));
            });
    }
}

// Like the setters below, this only picks the table entry; what a change does beyond storing the
// value is in the matching Locked method.
void DmxUniverse::setOscType (int channel, int type)
{
    setField (ChannelFields::oscType, channel, type);
}

void DmxUniverse::setOscAmount (int channel, float amount)
{
    setField (ChannelFields::oscAmount, channel, amount);
}

void DmxUniverse::setOscChase (int channel, float chase)
{
    setField (ChannelFields::oscChase, channel, chase);
}

void DmxUniverse::setOscTime (int channel, float seconds)
{
    setField (ChannelFields::oscTime, channel, seconds);
}

void DmxUniverse::setOscSpeed (int channel, int noteLengthIndex)
{
    setField (ChannelFields::oscSpeed, channel, noteLengthIndex);
}

void DmxUniverse::setOscShape (int channel, float shape)
{
    setField (ChannelFields::oscShape, channel, shape);
}

void DmxUniverse::setStAttack (int channel, float attack)
{
    setField (ChannelFields::stAttack, channel, attack);
}

void DmxUniverse::setStRelease (int channel, float release)
{
    setField (ChannelFields::stRelease, channel, release);
}

void DmxUniverse::setStLevel (int channel, float level)
{
    setField (ChannelFields::stLevel, channel, level);
}

void DmxUniverse::setStDirection (int channel, int direction)
{
    setField (ChannelFields::stDirection, channel, direction);
}

void DmxUniverse::setStBand (int channel, int band)
{
    setField (ChannelFields::stBand, channel, band);
}

void DmxUniverse::setInvert (int channel, int invert)
{
    setField (ChannelFields::invert, channel, invert);
}

void DmxUniverse::setChannelEnabled (int channel, int enabled)
{
    setField (ChannelFields::enabled, channel, enabled);
}

//==============================================================================
void DmxUniverse::setInvertTableEntry (int channel, bool inverted)
{
    // The returned instance is not used. The call stands before the lock, so whatever getInstance
    // does happens outside channelTableLock.
    DmxHandler::getInstance();
    const juce::ScopedLock sl (platform::channelTableLock());
    DmxHandler::table().invertTable[(size_t) channel] = inverted ? 1 : 0;
}

// Takes the table lock once for the whole sweep instead of once per channel. Disabled channels
// keep their entry, just as resetChannels leaves their settings alone.
void DmxUniverse::clearInvertOfEnabledChannels()
{
    DmxHandler::getInstance();
    const juce::ScopedLock sl (platform::channelTableLock());
    auto& invertTable = DmxHandler::table().invertTable;

    for (int i = 0; i < numChannels; ++i)
        if (settings[(size_t) i].enabled.load (relaxed) != 0)
            invertTable[(size_t) i] = 0;
}

//==============================================================================
void DmxUniverse::setOscTypeLocked (int channel, int type)
{
    // Type 0 is off, and type n plays table n - 1. Switching off leaves the oscillator as it is;
    // computeChannel then stops advancing it once any crossfade has ended.
    auto& s = settings[(size_t) channel];

    if (type > 0)
    {
        auto& osc = oscillators->getCurrent (channel);

        // This reads the old type. A running oscillator keeps its amplitude and duty and changes
        // only its waveform. One that starts takes everything from the settings, because amount,
        // speed and shape changes made while it was off were only stored.
        if (s.oscType.load (relaxed) != 0)
        {
            oscillators->setTable (osc, type - 1, osc.getAmplitude(), osc.getDuty());
        }
        else
        {
            applyPeriodRule (channel, osc);
            osc.setPhaseOffset (s.oscChase.load (relaxed));
            oscillators->setTable (osc, type - 1, s.oscAmount.load (relaxed),
                                   juce::jlimit (0.0f, 1.0f, s.oscShape.load (relaxed)));
        }

        osc.syncToClock (true);
    }

    // Stored after the branch above, which needs the old type to tell a start from a change of
    // waveform.
    s.oscType.store (type, relaxed);
    // A channel at rest is skipped by the passes, so without this call a newly started oscillator
    // would not be heard of until something else woke it.
    wakeChannel (channel);
}

// Holds the lock over the whole loop, so a pass sees the change on all selected channels or on
// none.
void DmxUniverse::setOscTypeSelected (int type)
{
    const juce::ScopedLock sl (channelStateLock);

    for (int i = 0; i < numChannels; ++i)
        if (auto* param = channelParams[(size_t) i]; param != nullptr && param->isSelected())
            setOscTypeLocked (i, type);
}

void DmxUniverse::setOscAmountLocked (int channel, float amount)
{
    auto& s = settings[(size_t) channel];
    s.oscAmount.store (amount, relaxed);

    // With the oscillator off the amount is only stored, and setOscTypeLocked applies it at the
    // next start.
    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = oscillators->getCurrent (channel);
        oscillators->setTable (osc, osc.getWaveform(), amount, osc.getDuty());
        osc.syncToClock (false);
    }
}

void DmxUniverse::setOscSpeedLocked (int channel, int noteLengthIndex)
{
    auto& s = settings[(size_t) channel];
    s.oscSpeed.store (noteLengthIndex, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = oscillators->getCurrent (channel);
        // This is the rule of getSyncedPeriod, turned into a frequency. At 48000 Hz and tempo 120
        // a beat is 24000 samples; a note length value of 4 gives a period of 24000 * 4 / 4 =
        // 24000 samples, which is 2 Hz if the oscillator also runs at 48000.
        const double samplesPerBeat = getSampleRate() * 60.0 / (double) tempo.load (relaxed);
        // Only the lookup is clamped; the setting keeps the index as it was given.
        const int index = juce::jlimit (0, numNoteLengths - 1, noteLengthIndex);
        osc.setFrequency ((float) ((double) osc.getSampleRate() * 4.0 /
                                   (samplesPerBeat * (double) noteLengthValues[(size_t) index])));
        osc.syncToClock (false);
    }
}

void DmxUniverse::setOscShapeLocked (int channel, float shape)
{
    auto& s = settings[(size_t) channel];
    s.oscShape.store (shape, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = oscillators->getCurrent (channel);
        // The oscillator's duty is held to 0..1 while the setting keeps the raw value: 1.3 is
        // stored as 1.3 and played as 1.0.
        oscillators->setTable (osc, osc.getWaveform(), osc.getAmplitude(), juce::jlimit (0.0f, 1.0f, shape));
        osc.syncToClock (false);
    }
}

// Unlike amount, speed and shape, the phase offset goes to the oscillator even when the type is 0.
void DmxUniverse::setOscChaseLocked (int channel, float chase)
{
    settings[(size_t) channel].oscChase.store (chase, relaxed);
    auto& osc = oscillators->getCurrent (channel);
    osc.setPhaseOffset (chase);
    osc.syncToClock (true);
}

void DmxUniverse::setOscTimeLocked (int channel, float seconds)
{
    auto& s = settings[(size_t) channel];
    s.oscTime.store (seconds, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = oscillators->getCurrent (channel);
        // With both sample rates equal, 2 seconds give 0.5 Hz. Speed and time set the same
        // frequency, so the later call wins, and a change of host tempo sets it from the speed
        // again.
        const double samplesPerCycle = getSampleRate() * (double) seconds;

        // A time of 0 would make an infinite frequency: the oscillator stops instead.
        osc.setFrequency (samplesPerCycle > 0.0 ? (float) ((double) osc.getSampleRate() / samplesPerCycle) : 0.0f);
    }
}

void DmxUniverse::setStReleaseLocked (int channel, float release)
{
    settings[(size_t) channel].stRelease.store (release, relaxed);
    soundToLight->getFollower (channel).setRelease (release);
}

void DmxUniverse::setStAttackLocked (int channel, float attack)
{
    settings[(size_t) channel].stAttack.store (attack, relaxed);
    soundToLight->getFollower (channel).setAttack (attack);
}

// A level above 0 is what makes computeChannel follow the sound, so a resting channel must be
// woken here. Attack, release, direction and band need no wake-up: they matter only while the
// level is above 0, and such a channel is visited at every pass.
void DmxUniverse::setStLevelLocked (int channel, float level)
{
    settings[(size_t) channel].stLevel.store (level, relaxed);
    soundToLight->getFollower (channel).gain = level;
    wakeChannel (channel);
}

void DmxUniverse::setStDirectionLocked (int channel, int direction)
{
    settings[(size_t) channel].stDirection.store (direction, relaxed);
    soundToLight->getFollower (channel).direction = direction;
}

void DmxUniverse::setStBandLocked (int channel, int band)
{
    settings[(size_t) channel].stBand.store (band, relaxed);
    soundToLight->getFollower (channel).band = band;
}

// Takes channelTableLock while channelStateLock is held. Code that takes both must keep this
// order, or two threads can block each other.
void DmxUniverse::setInvertLocked (int channel, int invert)
{
    settings[(size_t) channel].invert.store (invert, relaxed);
    setInvertTableEntry (channel, invert != 0);
}

void DmxUniverse::setEnabledLocked (int channel, int enabled)
{
    auto& s = settings[(size_t) channel];

    // An unchanged value ends here, which also stops a loop should the notification below lead
    // back to this method.
    if (s.enabled.load (relaxed) == enabled)
        return;

    s.enabled.store (enabled, relaxed);

    // The parameter is told only when its on/off state really changes: going from 1 to 2 is stored
    // but sends no notification.
    if (auto* param = channelParams[(size_t) channel]; param != nullptr && param->isActive() != (enabled != 0))
    {
        param->setActive (enabled != 0);
        param->notify (ChangeCode::activeChanged);
    }
}

// Spreads the phase offsets evenly over the selected channels with a running oscillator. With four
// of them, a spread of 1 gives 0, 0.25, 0.5 and 0.75 in channel order, and -1 gives the same
// offsets from the last channel back. A spread of 2 wraps round: 0, 0.5, 0, 0.5.
void DmxUniverse::setOscChaseSpread (float spread)
{
    const juce::ScopedLock sl (channelStateLock);

    std::vector<int> running;

    for (int i = 0; i < numChannels; ++i)
        if (auto* param = channelParams[(size_t) i];
            param != nullptr && param->isSelected() && settings[(size_t) i].oscType.load (relaxed) > 0)
            running.push_back (i);

    const auto n = (int) running.size();

    if (n == 0)
        return;

    // Loaded once, so the null test and the call use the same function.
    const auto altHeld = isAltKeyDown.load();

    // A single channel, or Alt held, takes the spread itself as the offset, with its sign and
    // without wrapping.
    if (n == 1 || (altHeld != nullptr && altHeld()))
    {
        for (int channel : running)
            setOscChaseLocked (channel, spread);

        return;
    }

    const float width = std::abs (spread);

    for (int k = 0; k < n; ++k)
    {
        const int channel = spread > 0.0f ? running[(size_t) k] : running[(size_t) (n - 1 - k)];
        setOscChaseLocked (channel, std::fmod ((float) k * width / (float) n, 1.0f));
    }
}

// Resetting leaves the enabled flag alone, so the loop and clearInvertOfEnabledChannels pick the
// same channels under the one lock. The tables are pruned last, after the loop has finished with
// the oscillators.
void DmxUniverse::resetChannels()
{
    const juce::ScopedLock sl (channelStateLock);

    for (int i = 0; i < numChannels; ++i)
        if (settings[(size_t) i].enabled.load (relaxed) != 0)
            resetChannelLocked (i);

    clearInvertOfEnabledChannels();
    oscillators->pruneTables();
}

void DmxUniverse::resetChannelLocked (int channel)
{
    auto& s = settings[(size_t) channel];

    // The type goes first because the speed and shape calls below check it: at type 0 they only
    // store their value.
    setOscTypeLocked (channel, defaultOscType);
    s.oscAmount.store (defaultOscAmount, relaxed);

    setOscChaseLocked (channel, defaultOscChase);

    setOscSpeedLocked (channel, defaultOscSpeed);
    // Stored directly, as setOscTimeLocked would replace the frequency of a running oscillator
    // that the speed call has just set.
    s.oscTime.store (defaultOscTime, relaxed);
    setOscShapeLocked (channel, defaultOscShape);

    // The caller clears the handler's invert entries of all reset channels at once.
    s.invert.store (0, relaxed);

    setStAttackLocked (channel, defaultStAttack);
    setStReleaseLocked (channel, defaultStRelease);

    setStLevelLocked (channel, 0.0f);
    setStDirectionLocked (channel, 0);
    setStBandLocked (channel, 0);
}
