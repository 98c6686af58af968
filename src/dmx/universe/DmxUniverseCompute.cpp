#include "dmx/universe/DmxUniverse.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/modules/DmxSpeedParam.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/pins/OutputPinS.h"
#include "platform/GlobalStatics.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace dmx_universe_compute_detail
{
bool sameBits (float a, float b) noexcept
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

/** Four floats side by side: the slice is written four samples to a store. */
using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));

/** Writes the value into every sample of a parameter's modulation slice. */
void fillSlice (float* slice, float value) noexcept
{
    static_assert (ADspParam::sliceSize % 4 == 0);
    const Float4 four = {value, value, value, value};

    for (int k = 0; k < ADspParam::sliceSize; k += 4)
        std::memcpy (slice + k, &four, sizeof (four));
}
} // namespace dmx_universe_compute_detail

using dmx_universe_compute_detail::sameBits;

//==============================================================================
double DmxUniverse::getSyncedPeriod (int noteLengthIndex) const noexcept
{
    const double samplesPerBeat = getSampleRate() * 60.0 / (double) tempo.load (std::memory_order_relaxed);
    const int index = juce::jlimit (0, numNoteLengths - 1, noteLengthIndex);
    return samplesPerBeat * (double) noteLengthValues[(size_t) index] * 0.25;
}

void DmxUniverse::applyPeriodRule (int channel, DmxOscillator& osc) noexcept
{
    const double period = getSyncedPeriod (settings[(size_t) channel].oscSpeed.load (std::memory_order_relaxed));
    osc.setFrequency (period > 0.0 ? (float) ((double) osc.getSampleRate() / period) : 0.0f);
}

//==============================================================================
void DmxUniverse::tick (int numSamples)
{
    runTick (numSamples);
}

void DmxUniverse::runTick (int numSamples) noexcept
{
    soundToLight->setActive (true);

    const auto ms = (float) ((double) numSamples * 1000.0 / getSampleRate());
    // The universe made the FX engine when it was built; the audio thread never makes one.
    if (auto* spaceFx = SpaceFx::getExistingInstance())
    {
        if (rootCompound != nullptr && rootCompound->getHostInfo() != nullptr)
            fx::hostTempo.store ((float) rootCompound->getHostInfo()->getTempo(), std::memory_order_relaxed);

        const auto bands = soundToLight->getBandLevels();
        spaceFx->feedAudio (bands[bandSub], bands[bandLo], bands[bandMid], bands[bandHi], ms);
    }

    // The message thread holds the lock while it changes the channel state; the samples then
    // count towards the next slice that gets it.
    const juce::ScopedTryLock sl (channelStateLock);

    if (!sl.isLocked())
    {
        missedSamples.fetch_add (numSamples, std::memory_order_relaxed);
        return;
    }

    timeAccumulator += (double) (numSamples + missedSamples.exchange (0, std::memory_order_relaxed));

    if (timeAccumulator < computePeriod)
        return;

    followHostTempo();
    soundToLight->setActive (false);
    computeChannels();

    timeAccumulator -= computePeriod;
    soundToLight->clearBandLevels();

    computeCount.fetch_add (1, std::memory_order_relaxed);
}

void DmxUniverse::followHostTempo() noexcept
{
    if (rootCompound == nullptr || rootCompound->getHostInfo() == nullptr)
        return;

    const double hostTempo = rootCompound->getHostInfo()->getTempo();

    if (!(hostTempo > 0.0) || (float) hostTempo == tempo.load (std::memory_order_relaxed))
        return;

    masterSpeedParam->setReferenceTempo ((float) hostTempo);
    masterSpeedParam->notify (ChangeCode::valueChanged);
    tempo.store ((float) hostTempo, std::memory_order_relaxed);

    for (int i = 0; i < numChannels; ++i)
    {
        if (settings[(size_t) i].oscType.load (std::memory_order_relaxed) > 0)
        {
            auto& osc = oscillators->getCurrent (i);
            applyPeriodRule (i, osc);
            osc.syncToClock (false);
        }
    }
}

void DmxUniverse::wakeChannel (int channel) noexcept
{
    if (!isValidChannel (channel))
        return;

    wokenChannels[(size_t) channel / 64].fetch_or (std::uint64_t{1} << (channel % 64), std::memory_order_release);
}

void DmxUniverse::wakeAllChannels() noexcept
{
    for (auto& word : wokenChannels)
        word.store (~std::uint64_t{0}, std::memory_order_release);
}

void DmxUniverse::wakeSmoothingChannels (std::array<std::uint64_t, numChannels / 64>& visit) const noexcept
{
    // A smoothing channel takes its value again at every pass. Smoothing parameters are on the
    // root's clock; the list changes only while the engine keeps the audio thread out.
    auto* engineRoot = const_cast<DmxUniverse*> (this)->getEngineRoot();

    if (engineRoot == nullptr)
    {
        visit.fill (~std::uint64_t{0});
        return;
    }

    for (auto* smoothable : engineRoot->getRootParamClock().getSmoothedParams())
    {
        // The exact type, not a search of the class tree: this runs at every pass.
        if (typeid (*smoothable) != typeid (DmxChannelParam))
            continue;

        const auto* param = static_cast<const DmxChannelParam*> (smoothable);

        if (param->getUniverse() == this && param->isSmoothing() && isValidChannel (param->channel - 1))
        {
            const int channel = param->channel - 1;
            visit[(size_t) channel / 64] |= std::uint64_t{1} << (channel % 64);
        }
    }
}

void DmxUniverse::computeChannels() noexcept
{
    const bool applyingPreset = rootCompound != nullptr && rootCompound->isApplyingPreset();
    const int step = (int) computePeriod;
    // The sync flag, the clock and the master speed, read once for the pass's oscillators.
    DmxOscPassClock clock;

    const auto bands = soundToLight->getBandLevels();

    bool anyStl = false;

    // Only the channels that move cost time: a channel at rest gives the same value as at the last
    // pass, which it has handed on already, until a change wakes it.
    std::array<std::uint64_t, numChannels / 64> visit{};
    wakeSmoothingChannels (visit);

    for (size_t word = 0; word < visit.size(); ++word)
    {
        auto bits = visit[word] | ~restingChannels[word] | wokenChannels[word].exchange (0, std::memory_order_acquire);
        auto resting = restingChannels[word] & ~bits;

        while (bits != 0)
        {
            const int bit = std::countr_zero (bits);
            bits &= bits - 1;
            const int channel = (int) word * 64 + bit;

            if (computeChannel (channel, applyingPreset, step, clock, bands, anyStl))
                resting |= std::uint64_t{1} << bit;
        }

        restingChannels[word] = resting;
    }

    if (anyStl)
        soundToLight->setActive (true);
}

bool DmxUniverse::computeChannel (int i, bool applyingPreset, int step, DmxOscPassClock& clock,
                                  const DmxSoundToLight::BandLevels& bands, bool& anyStl) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto* param = channelParams[(size_t) i];
    const auto& s = settings[(size_t) i];

    // The preset crossfade of the channel's own value.
    if (param != nullptr && !applyingPreset)
        param->advanceFade (step);

    // The oscillator term.
    float o = 0.0f;
    auto& pair = oscillators->getPair (i);
    const bool oscillating = s.oscType.load (relaxed) > 0;

    if (oscillating || pair.crossfading)
        o = pair.advance (clock, step);

    // Sound to light.
    const bool following = s.stLevel.load (relaxed) > 0.0f;

    if (following)
    {
        anyStl = true;
        o += soundToLight->follow (i, s.stBand.load (relaxed), s.stDirection.load (relaxed), bands);
    }

    const float value = o + pixelLevel[(size_t) i].load (relaxed);
    const bool moving = oscillating || pair.crossfading || following;

    if (param == nullptr)
        return !moving;

    const bool smoothing = param->isSmoothing();

    if (smoothing)
    {
        param->setValue (value, ChangeCode::valueChanged);
    }
    else
    {
        handOnModulation (i, *param, value);
    }

    // At rest: the next pass would hand on the same value. A change made since wakes the channel.
    return !(moving || smoothing || param->isFadePending());
}

void DmxUniverse::handOnModulation (int i, DmxChannelParam& param, float value) noexcept
{
    if (sameBits (value, channelModulation[(size_t) i].load (std::memory_order_relaxed)))
        return;

    channelModulation[(size_t) i].store (value, std::memory_order_relaxed);
    dmx_universe_compute_detail::fillSlice (param.getModulationBuffer(), value);
    param.notify (ChangeCode::valueChanged);
}

void DmxUniverse::settleIdleChannels() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Nothing else reaches the universe yet. The construction's wake-up calls are answered here:
    // the channels that do not rest are visited by the first pass in any case.
    for (size_t word = 0; word < restingChannels.size(); ++word)
    {
        wokenChannels[word].store (0, relaxed);
        std::uint64_t resting = 0;

        for (int bit = 0; bit < 64; ++bit)
        {
            const int i = (int) word * 64 + bit;
            const auto& s = settings[(size_t) i];
            auto* param = channelParams[(size_t) i];
            const bool moving =
                s.oscType.load (relaxed) > 0 || oscillators->getPair (i).crossfading || s.stLevel.load (relaxed) > 0.0f;

            if (moving || param == nullptr || param->isSmoothing() || param->isFadePending())
                continue;

            // The value a pass computes for a channel with nothing moving, to the bit.
            handOnModulation (i, *param, 0.0f + pixelLevel[(size_t) i].load (relaxed));
            resting |= std::uint64_t{1} << bit;
        }

        restingChannels[word] = resting;
    }
}

//==============================================================================
int DmxUniverse::processAudio (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    // An empty block is the engine's latency probe: it passes on to the output, so that this
    // branch (often unconnected) does not report a latency of 0 for the whole graph.
    if (numSamples <= 0)
        return outPin->write (left, right, 0, latency, silent);

    if (soundToLight->isActive())
        soundToLight->filterBands (left, right, numSamples);

    return outPin->write (left, right, numSamples, latency, silent);
}
