/*
 * Turns audio blocks into timed channel updates. processAudio sends its input on unchanged and,
 * while stlActive is set, has filterBands raise the peak held for each band in bandLevel. tick
 * gathers samples until computePeriod is reached, then follows the host tempo, derives a value per
 * channel from oscillator, sound to light and pixel level, and clears the peaks for the next
 * slice. channelStateLock guards the oscillator pairs, while the settings and band levels are
 * atomics.
 */
#include "dmx/DmxUniverse.h"

#include "dmx/DmxChannelParam.h"
#include "dmx/DmxSpeedParam.h"
#include "dmx/StlFollower.h"
#include "engine/CompoundModule.h"
#include "engine/HostInfo.h"
#include "engine/OscillatorSync.h"
#include "engine/OutputPinS.h"
#include "platform/GlobalStatics.h"
#include "video/SpaceFx.h"

#include <algorithm>
#include <cstring>

namespace
{
// Comparing bits instead of using == lets a NaN equal the same stored NaN, so it does not count as
// a change on every slice. It also tells 0.0 from -0.0.
bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

//==============================================================================
double DmxUniverse::getSyncedPeriod (int noteLengthIndex) const noexcept
{
    // At 48000 Hz and 120 beats per minute a beat lasts 24000 samples. Table values count quarters
    // of a beat, so an entry of 4 gives 24000 * 4 * 0.25 = 24000 samples and an entry of 1 gives
    // 6000.
    const double samplesPerBeat = getSampleRate() * 60.0 / (double) tempo.load (std::memory_order_relaxed);
    const int index = juce::jlimit (0, numNoteLengths - 1, noteLengthIndex);
    return samplesPerBeat * (double) noteLengthValues[(size_t) index] * 0.25;
}

// Makes one oscillator cycle last one synced note: a period of 24000 samples at 48000 Hz gives 2
// Hz. A period of zero gives 0 Hz instead of a division by it.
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

// Computes at most one slice per call, so a block longer than computePeriod leaves a backlog for
// later calls.
void DmxUniverse::runTick (int numSamples) noexcept
{
    // Peaks must be gathered between slices too. The slice below clears this flag, and
    // computeChannels sets it again if a channel uses sound to light.
    stlActive.store (true, std::memory_order_relaxed);

    const auto ms = (float) ((double) numSamples * 1000.0 / getSampleRate());
    // The universe made the FX engine when it was built; the audio thread never makes one.
    if (auto* spaceFx = SpaceFx::getExistingInstance())
        spaceFx->feedAudio (bandLevel[bandSub].load (std::memory_order_relaxed),
                            bandLevel[bandLo].load (std::memory_order_relaxed),
                            bandLevel[bandMid].load (std::memory_order_relaxed),
                            bandLevel[bandHi].load (std::memory_order_relaxed), ms);

    // The message thread holds the lock while it changes the channel state; the samples then
    // count towards the next slice that gets it.
    const juce::ScopedTryLock sl (channelStateLock);

    if (!sl.isLocked())
    {
        missedSamples.fetch_add (numSamples, std::memory_order_relaxed);
        return;
    }

    // The exchange takes the missed samples and zeroes their counter in one step, so none is
    // counted twice or lost.
    timeAccumulator += (double) (numSamples + missedSamples.exchange (0, std::memory_order_relaxed));

    if (timeAccumulator < computePeriod)
        return;

    followHostTempo();
    stlActive.store (false, std::memory_order_relaxed);
    computeChannels();

    // Subtracting keeps the surplus: with a period of 64 and 80 samples gathered, 16 carry over,
    // so the slices do not drift against the audio.
    timeAccumulator -= computePeriod;

    // This has to follow computeChannels, which reads the peaks of the slice just ended.
    for (auto& level : bandLevel)
        level.store (0.0f, std::memory_order_relaxed);

    computeCount.fetch_add (1, std::memory_order_relaxed);
}

void DmxUniverse::followHostTempo() noexcept
{
    if (rootCompound == nullptr || rootCompound->getHostInfo() == nullptr)
        return;

    const double hostTempo = rootCompound->getHostInfo()->getTempo();

    // The negated test also rejects NaN. The host value is narrowed first because tempo is a
    // float: 120.1 as a double would never equal its stored copy and would look like a change on
    // every slice.
    if (!(hostTempo > 0.0) || (float) hostTempo == tempo.load (std::memory_order_relaxed))
        return;

    masterSpeedParam->setReferenceTempo ((float) hostTempo);
    masterSpeedParam->notify (ChangeCode::valueChanged);
    // Stored before the loop, because applyPeriodRule reads tempo through getSyncedPeriod.
    tempo.store ((float) hostTempo, std::memory_order_relaxed);

    for (int i = 0; i < numChannels; ++i)
    {
        if (settings[(size_t) i].oscType.load (std::memory_order_relaxed) > 0)
        {
            auto& osc = *oscPairs[(size_t) i]->current;
            applyPeriodRule (i, osc);
            osc.syncToClock (false);
        }
    }
}

void DmxUniverse::computeChannels() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const bool applyingPreset = rootCompound != nullptr && rootCompound->isApplyingPreset();
    const int step = (int) computePeriod;
    const double speed = (double) masterSpeedFactor.load (relaxed);

    std::array<float, numBands> bands{};

    for (int k = 0; k < numBands; ++k)
        bands[(size_t) k] = bandLevel[(size_t) k].load (relaxed);

    bool anyStl = false;

    for (int i = 0; i < numChannels; ++i)
    {
        auto* param = channelParams[(size_t) i];
        const auto& s = settings[(size_t) i];

        // The preset crossfade of the channel's own value.
        if (param != nullptr && !applyingPreset)
            param->advanceFade (step);

        // The oscillator term.
        float o = 0.0f;
        auto& pair = *oscPairs[(size_t) i];

        // A channel whose oscillator was switched off still runs here until its crossfade has
        // ended.
        if (s.oscType.load (relaxed) > 0 || pair.crossfading)
        {
            auto& current = *pair.current;
            auto& outgoing = *pair.outgoing;

            current.syncToClock (false);
            current.advance (speed * (double) current.getIncrement() * (double) step);
            outgoing.advance (speed * (double) outgoing.getIncrement() * (double) step);

            if (pair.crossfading)
            {
                // With a length of 100 and a step of 64, the first slice mixes 0.36 of outgoing
                // with 0.64 of current. The second reaches 128 and ends the crossfade, so the
                // fraction of 1.28 is never used in the mix.
                pair.crossfadeElapsed += step;
                pair.crossfadeFraction = (float) pair.crossfadeElapsed / pair.crossfadeLength;

                if ((float) pair.crossfadeElapsed >= pair.crossfadeLength)
                    pair.crossfading = false;
            }

            const float v = pair.crossfading ? outgoing.getSample() * (1.0f - pair.crossfadeFraction) +
                                                   current.getSample() * pair.crossfadeFraction
                                             : current.getSample();
            // Maps a sample of 0 to -1, 0.5 to 0 and 1 to 1, so the oscillator swings around the
            // pixel level.
            o = 2.0f * v - 1.0f;
        }

        // Sound to light.
        if (s.stLevel.load (relaxed) > 0.0f)
        {
            anyStl = true;
            auto& follower = followers[(size_t) i];
            const int band = s.stBand.load (relaxed);
            // Band numbers outside the lower bands, negative ones included, read the high band.
            const float x = (band >= 0 && band < bandHi) ? bands[(size_t) band] : bands[bandHi];
            const float y = follower.process (x);

            if (s.stDirection.load (relaxed) == 0)
                o += y;
            else
                o -= y;
        }

        const float value = o + pixelLevel[(size_t) i].load (relaxed);

        // Checked this late so that oscillator, crossfade and follower keep time on a channel
        // without a parameter.
        if (param == nullptr)
            continue;

        if (param->isSmoothing())
        {
            param->setValue (value, ChangeCode::valueChanged);
        }
        else if (!sameBits (value, channelModulation[(size_t) i].load (relaxed)))
        {
            channelModulation[(size_t) i].store (value, relaxed);
            auto* buffer = param->getModulationBuffer();
            std::fill (buffer, buffer + ADspParam::sliceSize, value);
            param->notify (ChangeCode::valueChanged);
        }
    }

    if (anyStl)
        stlActive.store (true, relaxed);
}

//==============================================================================
void DmxUniverse::accumulatePeak (const float* a, const float* b, int numSamples, float* level) noexcept
{
    // Starting from the level passed in lets the peak grow over several blocks until runTick
    // resets it. Samples are compared with their sign, so a negative swing does not raise a level
    // of 0.
    float peak = *level;

    for (int k = 0; k < numSamples; ++k)
    {
        if (a[k] > peak)
            peak = a[k];

        if (b[k] > peak)
            peak = b[k];
    }

    *level = peak;
}

int DmxUniverse::processAudio (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    // An empty block is the engine's latency probe: it passes on to the output, so that this
    // branch (often unconnected) does not report a latency of 0 for the whole graph.
    if (numSamples <= 0)
        return outPin->write (left, right, 0, latency, silent);

    if (stlActive.load (std::memory_order_relaxed))
        filterBands (left, right, numSamples);

    return outPin->write (left, right, numSamples, latency, silent);
}

void DmxUniverse::filterBands (const float* left, const float* right, int numSamples) noexcept
{
    // Work buffers have a fixed size on the stack, so longer input is cut into blocks and the last
    // one may be shorter.
    constexpr int blockSize = ADspParam::sliceSize;
    const float gain = audioLevel.load (std::memory_order_relaxed);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        std::array<float, blockSize> workLeft, workRight;
        std::copy (left + start, left + start + n, workLeft.begin());
        std::copy (right + start, right + start + n, workRight.begin());

        if (gain != 1.0f)
        {
            for (int k = 0; k < n; ++k)
            {
                workLeft[(size_t) k] *= gain;
                workRight[(size_t) k] *= gain;
            }
        }

        for (int band = 0; band < numBands; ++band)
        {
            // The filters work in place, so each band starts from a fresh copy of the scaled
            // input. Its two filters, at 2 * band and 2 * band + 1, run in series.
            std::array<float, blockSize> bandLeft = workLeft, bandRight = workRight;
            auto& first = bandFilters[(size_t) (2 * band)];
            auto& second = bandFilters[(size_t) (2 * band + 1)];
            first->processStereo (bandLeft.data(), bandRight.data(), n);
            second->processStereo (bandLeft.data(), bandRight.data(), n);

            float level = bandLevel[(size_t) band].load (std::memory_order_relaxed);
            accumulatePeak (bandLeft.data(), bandRight.data(), n, &level);
            bandLevel[(size_t) band].store (level, std::memory_order_relaxed);
        }
    }
}
