/*
 * Splits stereo audio into four bands and holds each band's highest filtered sample until
 * clearBandLevels resets it. filterBands works in blocks: it applies the gain, runs a band's two
 * filters in series and lets accumulatePeak raise the stored level. getBandLevels copies the four
 * peaks so that follow can feed many channels from the same values, each through its own follower.
 */
#include "dmx/universe/DmxSoundToLight.h"

#include "dmx/universe/StlFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DmxSoundToLight::DmxSoundToLight (float sampleRate, int numChannels)
    : followers (std::make_unique<StlFollower[]> ((size_t) numChannels))
{
    for (int k = 0; k < 2; ++k)
    {
        // The two filters of band b must sit at 2 * b and 2 * b + 1, where filterBands looks for
        // them: Mid is band 2, so its filters are 4 and 5. Both get the same settings because they
        // run one after the other as two stages of one band.
        auto& sub = *FiltBuilder::create (bandFilters[(size_t) (0 + k)], FiltBuilder::chebyshevI, FiltBuilder::lowPass,
                                          2, sampleRate, 2);
        sub.setFrequency (75.0f);
        sub.setRippleDb (-1.0f);

        auto& lo = *FiltBuilder::create (bandFilters[(size_t) (2 + k)], FiltBuilder::bessel, FiltBuilder::bandPass, 2,
                                         sampleRate, 2);
        lo.setBand (100.0f, 350.0f);

        auto& mid = *FiltBuilder::create (bandFilters[(size_t) (4 + k)], FiltBuilder::bessel, FiltBuilder::bandPass, 2,
                                          sampleRate, 2);
        mid.setBand (500.0f, 2500.0f);

        auto& hi = *FiltBuilder::create (bandFilters[(size_t) (6 + k)], FiltBuilder::chebyshevI, FiltBuilder::highPass,
                                         2, sampleRate, 2);
        hi.setFrequency (5000.0f);
        hi.setRippleDb (-1.0f);
    }

    for (auto& filter : bandFilters)
        filter->clearOverflowed();
}

DmxSoundToLight::~DmxSoundToLight() = default;

void DmxSoundToLight::sampleRateChanged() noexcept
{
    for (auto& filter : bandFilters)
        if (filter != nullptr)
            filter->clearOverflowed();
}

StlFollower& DmxSoundToLight::getFollower (int channel) noexcept
{
    return followers[(size_t) channel];
}

const StlFollower& DmxSoundToLight::getFollower (int channel) const noexcept
{
    return followers[(size_t) channel];
}

float DmxSoundToLight::getBandLevel (int band) const noexcept
{
    return band >= 0 && band < numBands ? bandLevel[(size_t) band].load (std::memory_order_relaxed) : 0.0f;
}

DmxSoundToLight::BandLevels DmxSoundToLight::getBandLevels() const noexcept
{
    BandLevels levels{};

    // Each band is loaded separately, so a reader on another thread can get bands from different
    // blocks.
    for (int k = 0; k < numBands; ++k)
        levels[(size_t) k] = bandLevel[(size_t) k].load (std::memory_order_relaxed);

    return levels;
}

void DmxSoundToLight::clearBandLevels() noexcept
{
    for (auto& level : bandLevel)
        level.store (0.0f, std::memory_order_relaxed);
}

float DmxSoundToLight::follow (int channel, int band, int direction, const BandLevels& levels) noexcept
{
    // Hi itself and every number outside the range, negative ones included, take the second
    // branch, so the index stays valid. getBandLevel differs here: it answers 0 for such a band.
    const float x = (band >= 0 && band < bandHi) ? levels[(size_t) band] : levels[bandHi];
    const float y = followers[(size_t) channel].process (x);
    return direction == 0 ? y : -y;
}

//==============================================================================
void DmxSoundToLight::accumulatePeak (const float* a, const float* b, int numSamples, float* level) noexcept
{
    // Starting from the stored level makes the peak last across blocks. The compare is signed, so
    // a sample of -0.9 does not raise a level of 0.2.
    float peak = *level;
    int k = 0;

    // From a level of +0 or above only a greater (so positive) sample raises it, and the result is
    // the largest of them whatever the order: four lanes take every fourth sample of both buffers.
    if (peak >= 0.0f && !std::signbit (peak))
    {
        using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
        Float4 lanes = {peak, peak, peak, peak};

        // Stops at the last full group of four and leaves k there for the scalar loop: with 10
        // samples the lanes take 0 to 7 and the tail takes 8 and 9.
        for (; k + 4 <= numSamples; k += 4)
        {
            Float4 x, y;
            // Copied with memcpy because a + k need not have the alignment of a Float4.
            std::memcpy (&x, a + k, sizeof (x));
            std::memcpy (&y, b + k, sizeof (y));
            lanes = x > lanes ? x : lanes;
            lanes = y > lanes ? y : lanes;
        }

        for (int lane = 0; lane < 4; ++lane)
            if (lanes[lane] > peak)
                peak = lanes[lane];
    }

    for (; k < numSamples; ++k)
    {
        if (a[k] > peak)
            peak = a[k];

        if (b[k] > peak)
            peak = b[k];
    }

    *level = peak;
}

void DmxSoundToLight::filterBands (const float* left, const float* right, int numSamples) noexcept
{
    // Read once, so a gain change during the call takes effect from the next call and not between
    // two blocks.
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
            // The filters work in place, so each band needs its own copy of the input; otherwise
            // Lo would receive what Sub had left.
            std::array<float, blockSize> bandLeft = workLeft, bandRight = workRight;
            auto& first = bandFilters[(size_t) (2 * band)];
            auto& second = bandFilters[(size_t) (2 * band + 1)];
            first->processStereo (bandLeft.data(), bandRight.data(), n);
            second->processStereo (bandLeft.data(), bandRight.data(), n);

            // Load and store are two separate steps, so clearBandLevels belongs on the same thread
            // as this method: a clear falling between them would be overwritten by the old peak.
            float level = bandLevel[(size_t) band].load (std::memory_order_relaxed);
            accumulatePeak (bandLeft.data(), bandRight.data(), n, &level);
            bandLevel[(size_t) band].store (level, std::memory_order_relaxed);
        }
    }
}
