#pragma once

#include "engine/params/ADspParam.h"
#include "modules/processing/FiltBuilder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

class StlFollower;

//==============================================================================
/**
    The universe's sound to light: the four audio bands (Sub, Lo, Mid, Hi), each a pair of filters
    whose peak is collected between two computations, the input gain, and a follower per channel
    that turns a band's peak into the channel's sound-to-light term.

    Threads:
    - construction, the followers' settings and sampleRateChanged() run on the message thread (the
      universe changes a follower only under its channel state lock).
    - filterBands() runs on the audio thread; the computation reads and clears the peaks and runs
      the followers on the audio thread under the channel state lock. Nothing allocates or locks.
    - the peaks, the active flag and the input gain are relaxed atomics, safe from any thread.
*/
class DmxSoundToLight
{
public:
    /** The bands. */
    enum Band
    {
        bandSub = 0,
        bandLo = 1,
        bandMid = 2,
        bandHi = 3,
        numBands = 4
    };

    using BandLevels = std::array<float, numBands>;

    /** Builds the band filters at the rate and a follower per channel. Message thread. */
    DmxSoundToLight (float sampleRate, int numChannels);
    ~DmxSoundToLight();

    /** Clears the filters' overflow marks. */
    void sampleRateChanged() noexcept;

    /** Applies the input gain and raises each band's peak with the filtered block. Audio thread. */
    void filterBands (const float* left, const float* right, int numSamples) noexcept;

    /** Raises the level to the largest sample of a and b (signed compare). */
    static void accumulatePeak (const float* a, const float* b, int numSamples, float* level) noexcept;

    /** The peak collected since the last computation (0 for a band out of range). Any thread. */
    float getBandLevel (int band) const noexcept;

    /** Every band's peak as it stands now. */
    BandLevels getBandLevels() const noexcept;

    /** Starts the next collection: every peak back to 0. */
    void clearBandLevels() noexcept;

    /**
        The channel's sound-to-light term: its follower fed with the peak of its band (a band out of
        range reads Hi), added upwards or, for a direction other than 0, downwards. Audio thread.
    */
    float follow (int channel, int band, int direction, const BandLevels& levels) noexcept;

    /** The follower of a channel. */
    StlFollower& getFollower (int channel) noexcept;
    const StlFollower& getFollower (int channel) const noexcept;

    /** True while the audio input is band-filtered. Any thread. */
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }

    /** The gain applied to the audio before band filtering, 0..2. Any thread. */
    void setAudioLevel (float level) noexcept { audioLevel.store (level, std::memory_order_relaxed); }
    float getAudioLevel() const noexcept { return audioLevel.load (std::memory_order_relaxed); }

private:
    static constexpr int blockSize = ADspParam::sliceSize;

    std::array<FiltBuilder::Holder, 2 * numBands> bandFilters;
    std::array<std::atomic<float>, numBands> bandLevel{};
    std::unique_ptr<StlFollower[]> followers;
    std::atomic<bool> active{false};
    std::atomic<float> audioLevel{1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxSoundToLight)
};
