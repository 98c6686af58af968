/*
 * Changes and reads the settings of single channels, of the selected ones or of all enabled ones.
 * A public setter checks the channel number, takes channelStateLock, stores the setting and passes
 * the change on to the oscillator, follower or invert table. The variants ending in Locked do the
 * work without check or lock, so that presets, resets and group changes can call them many times
 * under one lock. Most oscillator settings are only stored while the type is 0 and take effect
 * when a type is chosen.
 */
#include "dmx/DmxUniverse.h"

#include "dmx/DmxChannelParam.h"
#include "dmx/DmxHandler.h"
#include "dmx/StlFollower.h"
#include "platform/GlobalStatics.h"
#include "platform/Locks.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

//==============================================================================
void DmxUniverse::setOscTable (DmxOscillator& osc, int waveform, float amplitude, float duty)
{
    // A table is fixed to its waveform, amplitude and duty, so changing one of them means fetching
    // another table. With all three equal the lookup is skipped.
    if (waveform == osc.getWaveform() && amplitude == osc.getAmplitude() && duty == osc.getDuty())
        return;

    // For an unknown waveform the cache returns null and the oscillator goes on with the table it
    // has.
    if (auto table = oscTables->get (waveform, amplitude, duty))
        osc.setTable (std::move (table));
}

void DmxUniverse::setInvertTableEntry (int channel, bool inverted)
{
    // Called for its effect alone; the result is not used.
    DmxHandler::getInstance();
    // Taken while channelStateLock is already held. Code that needs both must keep this order, or
    // two threads can block each other.
    const juce::ScopedLock sl (platform::channelTableLock());
    DmxHandler::table().invertTable[(size_t) channel] = inverted ? 1 : 0;
}

// Clears the entries under a single lock rather than one lock per channel. Disabled channels keep
// theirs.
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
void DmxUniverse::setOscType (int channel, int type)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setOscTypeLocked (channel, type);
}

// The caller holds channelStateLock and has checked the channel. Type 1 selects waveform 0, type 2
// waveform 1 and so on; type 0 only stores the setting and leaves the oscillator's table alone.
void DmxUniverse::setOscTypeLocked (int channel, int type)
{
    auto& s = settings[(size_t) channel];

    if (type > 0)
    {
        auto& osc = *oscPairs[(size_t) channel]->current;

        // An oscillator already running changes only its waveform. One that starts from type 0 may
        // have missed changes made in the meantime, so it takes period, phase offset, amount and
        // shape from the settings.
        if (s.oscType.load (relaxed) != 0)
        {
            setOscTable (osc, type - 1, osc.getAmplitude(), osc.getDuty());
        }
        else
        {
            applyPeriodRule (channel, osc);
            osc.setPhaseOffset (s.oscChase.load (relaxed));
            setOscTable (osc, type - 1, s.oscAmount.load (relaxed),
                         juce::jlimit (0.0f, 1.0f, s.oscShape.load (relaxed)));
        }

        osc.syncToClock (true);
    }

    // Stored last, because the branch above needs to know the previous type.
    s.oscType.store (type, relaxed);
}

void DmxUniverse::setOscTypeSelected (int type)
{
    const juce::ScopedLock sl (channelStateLock);

    for (int i = 0; i < numChannels; ++i)
        if (auto* param = channelParams[(size_t) i]; param != nullptr && param->isSelected())
            setOscTypeLocked (i, type);
}

void DmxUniverse::setOscAmount (int channel, float amount)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    auto& s = settings[(size_t) channel];
    // Stored even when no oscillation runs; setOscTypeLocked() picks the amount up when a type is
    // switched on.
    s.oscAmount.store (amount, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = *oscPairs[(size_t) channel]->current;
        setOscTable (osc, osc.getWaveform(), amount, osc.getDuty());
        osc.syncToClock (false);
    }
}

void DmxUniverse::setOscSpeed (int channel, int noteLengthIndex)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setOscSpeedLocked (channel, noteLengthIndex);
}

// Turns a note length into a frequency at the tempo of this moment. At 44100 Hz and 120 beats per
// minute a beat has 22050 samples, so a note length value of 4 gives 44100 * 4 / (22050 * 4) = 2
// Hz, and a value of 1 gives 8 Hz.
void DmxUniverse::setOscSpeedLocked (int channel, int noteLengthIndex)
{
    auto& s = settings[(size_t) channel];
    s.oscSpeed.store (noteLengthIndex, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = *oscPairs[(size_t) channel]->current;
        const double samplesPerBeat = getSampleRate() * 60.0 / (double) tempo.load (relaxed);
        // Only the lookup is limited; the setting above keeps the index as it was passed.
        const int index = juce::jlimit (0, numNoteLengths - 1, noteLengthIndex);
        osc.setFrequency ((float) ((double) osc.getSampleRate() * 4.0 /
                                   (samplesPerBeat * (double) noteLengthValues[(size_t) index])));
        osc.syncToClock (false);
    }
}

void DmxUniverse::setOscShape (int channel, float shape)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setOscShapeLocked (channel, shape);
}

void DmxUniverse::setOscShapeLocked (int channel, float shape)
{
    auto& s = settings[(size_t) channel];
    s.oscShape.store (shape, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = *oscPairs[(size_t) channel]->current;
        // The setting keeps the shape as given, while the table gets it limited to 0 to 1: 1.5 is
        // stored but plays as 1.
        setOscTable (osc, osc.getWaveform(), osc.getAmplitude(), juce::jlimit (0.0f, 1.0f, shape));
        osc.syncToClock (false);
    }
}

void DmxUniverse::setOscChase (int channel, float chase)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    settings[(size_t) channel].oscChase.store (chase, relaxed);
    auto& osc = *oscPairs[(size_t) channel]->current;
    // Applied whatever the type is, unlike amount, speed and shape. The forced sync then moves the
    // oscillator to its place for the new offset, even with clock sync off.
    osc.setPhaseOffset (chase);
    osc.syncToClock (true);
}

// Sets the cycle length directly in seconds: 0.5 s at 44100 Hz is 22050 samples, or 2 Hz. It sets
// the same frequency as setOscSpeed(), so the later of the two calls decides.
void DmxUniverse::setOscTime (int channel, float seconds)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    auto& s = settings[(size_t) channel];
    s.oscTime.store (seconds, relaxed);

    if (s.oscType.load (relaxed) > 0)
    {
        auto& osc = *oscPairs[(size_t) channel]->current;
        const double samplesPerCycle = getSampleRate() * (double) seconds;

        // A time of 0 would make an infinite frequency: the oscillator stops instead.
        osc.setFrequency (samplesPerCycle > 0.0 ? (float) ((double) osc.getSampleRate() / samplesPerCycle) : 0.0f);
    }
}

void DmxUniverse::setStRelease (int channel, float release)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setStReleaseLocked (channel, release);
}

// The setting is what gets saved and the follower is what runs, so both change under the one lock.
void DmxUniverse::setStReleaseLocked (int channel, float release)
{
    settings[(size_t) channel].stRelease.store (release, relaxed);
    followers[(size_t) channel].setRelease (release);
}

void DmxUniverse::setStAttack (int channel, float attack)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setStAttackLocked (channel, attack);
}

void DmxUniverse::setStAttackLocked (int channel, float attack)
{
    settings[(size_t) channel].stAttack.store (attack, relaxed);
    followers[(size_t) channel].setAttack (attack);
}

void DmxUniverse::setStLevel (int channel, float level)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    settings[(size_t) channel].stLevel.store (level, relaxed);
    followers[(size_t) channel].gain = level;
}

void DmxUniverse::setStDirection (int channel, int direction)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    settings[(size_t) channel].stDirection.store (direction, relaxed);
    followers[(size_t) channel].direction = direction;
}

void DmxUniverse::setStBand (int channel, int band)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    settings[(size_t) channel].stBand.store (band, relaxed);
    followers[(size_t) channel].band = band;
}

void DmxUniverse::setInvert (int channel, int invert)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setInvertLocked (channel, invert);
}

// The setting keeps the number as passed, while the handler's table only gets 0 or 1.
void DmxUniverse::setInvertLocked (int channel, int invert)
{
    settings[(size_t) channel].invert.store (invert, relaxed);
    setInvertTableEntry (channel, invert != 0);
}

void DmxUniverse::setChannelEnabled (int channel, int enabled)
{
    if (!isValidChannel (channel))
        return;

    const juce::ScopedLock sl (channelStateLock);
    setEnabledLocked (channel, enabled);
}

void DmxUniverse::setEnabledLocked (int channel, int enabled)
{
    auto& s = settings[(size_t) channel];

    // An unchanged value ends here, so observers hear nothing.
    if (s.enabled.load (relaxed) == enabled)
        return;

    s.enabled.store (enabled, relaxed);

    // Any number other than 0 counts as active. Going from 1 to 2 is stored but causes no
    // notification.
    if (auto* param = channelParams[(size_t) channel]; param != nullptr && param->isActive() != (enabled != 0))
    {
        param->setActive (enabled != 0);
        param->notify (ChangeCode::activeChanged);
    }
}

// Spreads the phase offsets over the selected channels that have an oscillation, in channel order
// for a positive spread and in reverse for a negative one. With four channels a spread of 1 gives
// 0, 0.25, 0.5 and 0.75; a spread of -1 gives the last channel 0 and the first 0.75.
void DmxUniverse::setOscChaseSpread (float spread)
{
    const juce::ScopedLock sl (channelStateLock);

    std::vector<int> running;

    for (int i = 0; i < numChannels; ++i)
        if (auto* param = channelParams[(size_t) i];
            param != nullptr && param->isSelected() && settings[(size_t) i].oscType.load (relaxed) > 0)
            running.push_back (i);

    const auto n = (int) running.size();

    const auto setChase = [this] (int channel, float chase)
    {
        settings[(size_t) channel].oscChase.store (chase, relaxed);
        auto& osc = *oscPairs[(size_t) channel]->current;
        osc.setPhaseOffset (chase);
        osc.syncToClock (true);
    };

    if (n == 0)
        return;

    // Loaded once, so that the null test and the call use the same pointer.
    const auto altHeld = isAltKeyDown.load();

    // A single channel, or all of them while the key is held, gets the spread itself as its
    // offset, sign included.
    if (n == 1 || (altHeld != nullptr && altHeld()))
    {
        for (int channel : running)
            setChase (channel, spread);

        return;
    }

    const float width = std::abs (spread);

    for (int k = 0; k < n; ++k)
    {
        const int channel = spread > 0.0f ? running[(size_t) k] : running[(size_t) (n - 1 - k)];
        // Dividing by n rather than n - 1 keeps a full spread even, as an offset of 1 would fall
        // on the same phase as 0. Larger spreads wrap: 2 over four channels gives 0, 0.5, 0 and
        // 0.5.
        setChase (channel, std::fmod ((float) k * width / (float) n, 1.0f));
    }
}

// Disabled channels keep their settings and their invert entries.
void DmxUniverse::resetChannels()
{
    const juce::ScopedLock sl (channelStateLock);

    for (int i = 0; i < numChannels; ++i)
        if (settings[(size_t) i].enabled.load (relaxed) != 0)
            resetChannelLocked (i);

    clearInvertOfEnabledChannels();
    // Comes last, when the reset oscillators have let go of their old tables.
    oscTables->prune();
}

// The caller holds channelStateLock. Works on the pair's current oscillator only, so an outgoing
// one can go on fading with its old table.
void DmxUniverse::resetChannelLocked (int channel)
{
    auto& s = settings[(size_t) channel];
    auto& follower = followers[(size_t) channel];

    // The type goes first, because the speed and shape setters below touch the oscillator only if
    // the stored type is above 0.
    setOscTypeLocked (channel, defaultOscType);
    s.oscAmount.store (defaultOscAmount, relaxed);

    s.oscChase.store (defaultOscChase, relaxed);
    auto& osc = *oscPairs[(size_t) channel]->current;
    osc.setPhaseOffset (0.0f);
    osc.syncToClock (true);

    setOscSpeedLocked (channel, defaultOscSpeed);
    s.oscTime.store (defaultOscTime, relaxed);
    setOscShapeLocked (channel, defaultOscShape);

    // The caller clears the handler's invert entries of all reset channels at once.
    s.invert.store (0, relaxed);

    setStAttackLocked (channel, defaultStAttack);
    setStReleaseLocked (channel, defaultStRelease);

    s.stLevel.store (0.0f, relaxed);
    s.stDirection.store (0, relaxed);
    s.stBand.store (0, relaxed);
    // The follower has its own copies of these three, so they are reset along with the settings.
    follower.gain = 0.0f;
    follower.direction = 0;
    follower.band = 0;
}

//==============================================================================
int DmxUniverse::getOscType (int channel) const noexcept
{
    // These getters take no lock: each setting is atomic and arrives whole, but two calls may see
    // the state before and after a change. A channel out of range gives 0, which need not be the
    // setting's default.
    return isValidChannel (channel) ? settings[(size_t) channel].oscType.load (relaxed) : 0;
}

float DmxUniverse::getOscAmount (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].oscAmount.load (relaxed) : 0.0f;
}

float DmxUniverse::getOscChase (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].oscChase.load (relaxed) : 0.0f;
}

float DmxUniverse::getOscTime (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].oscTime.load (relaxed) : 0.0f;
}

int DmxUniverse::getOscSpeed (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].oscSpeed.load (relaxed) : 0;
}

float DmxUniverse::getOscShape (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].oscShape.load (relaxed) : 0.0f;
}

float DmxUniverse::getStAttack (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].stAttack.load (relaxed) : 0.0f;
}

float DmxUniverse::getStRelease (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].stRelease.load (relaxed) : 0.0f;
}

float DmxUniverse::getStLevel (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].stLevel.load (relaxed) : 0.0f;
}

int DmxUniverse::getStDirection (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].stDirection.load (relaxed) : 0;
}

int DmxUniverse::getStBand (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].stBand.load (relaxed) : 0;
}

int DmxUniverse::getInvert (int channel) const noexcept
{
    return isValidChannel (channel) ? settings[(size_t) channel].invert.load (relaxed) : 0;
}

int DmxUniverse::getChannelEnabled (int channel) const noexcept
{
    // A channel that doesn't exist reads as disabled.
    return isValidChannel (channel) ? settings[(size_t) channel].enabled.load (relaxed) : 0;
}
