#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

/**
    The RMS level of a signal over a moving window of 1 .. 44100 samples.

    The window's squares are kept in a ring allocated at its full length once, so changing the length
    never allocates. The running sum is kept in double and replaced, each time the ring wraps, by the
    sum of the squares that entered during the pass (which by then are the whole window), so rounding
    never accumulates beyond one window: after any amount of loud signal, silence reads as silence.
*/
class Sensor
{
public:
    /** The longest window, in samples. */
    static constexpr int maxLength = 44100;

    /** A window of 10 samples, cleared. */
    Sensor() noexcept;
    virtual ~Sensor() = default;

    /** Sets the window length (clamped to 1 .. maxLength) and clears the window; nothing when unchanged. */
    void setWindowLength (int samples) noexcept;

    /** Zeroes the window, the sum and the position; the length stays. */
    void clear() noexcept;

    /** Takes in a magnitude and returns the RMS level of the window, sqrt (sum / length + 1e-20). */
    float processSample (float x) noexcept
    {
        const float e = x + 1e-20f;
        const float square = e * e;
        sum = ((double) square + sum) - (double) window[(size_t) index];
        window[(size_t) index] = square;
        passSum += (double) square;

        if (!(sum >= 0.0))
            sum = 0.0;

        if (++index >= length)
        {
            index = 0;
            sum = passSum >= 0.0 ? passSum : 0.0;
            passSum = 0.0;
        }

        return (float) std::sqrt (sum * (double) invLength + 1e-20);
    }

    int getLength() const noexcept { return length; }
    double getSum() const noexcept { return sum; }

private:
    int length = 10;
    float invLength = 0.1f;
    double sum = 0.0;
    double passSum = 0.0;
    int index = 0;
    std::array<float, (size_t) maxLength> window{};
};

//==============================================================================
/**
    The gain computer of the compressor and expander modules.

    For every sample it measures the RMS level of its key signal (Sensor), looks up a target gain
    for that level in a 10000-entry table (entry i belongs to the level i / 5000, so levels 0 to just
    under 2.0), moves its running gain toward the target with attack, release and hold, and applies
    the gain and the makeup factor.

    Compressor mode compresses above the threshold with a soft knee; expander mode expands downward
    below it. In compressor mode the attack governs falling gain and the release rising gain; in
    expander mode the attack opens (rising gain) and the release closes (falling gain).

    Threads: the table's settings (setThreshold(), setSlope(), setKneeDb(), and the mode given at
    construction) may be set from any thread; they mark the table dirty, and buildGainTable() on the
    message thread rebuilds it into a table that the audio thread is not reading, then publishes it
    with one pointer store. The audio thread takes the latest table at the start of each block
    (beginBlock()) and never computes a logarithm or a power. The timing settings and
    updateTiming() belong to the audio thread (or to any one thread while no audio runs).
*/
class Compressor
{
public:
    static constexpr int tableSize = 10000;
    static constexpr float levelsPerEntry = 5000.0f;

    /** A new engine applies unity gain (times makeup) until the first buildGainTable(). */
    Compressor (float rate, float threshold, float slope, float attackMs, float releaseMs, float kneeDb, bool autoGain,
                bool expander);
    virtual ~Compressor() = default;

    //==============================================================================
    /** The linear threshold; thresholdDb follows. Any thread; marks the table dirty when changed. */
    void setThreshold (float linearThreshold) noexcept;
    /** The threshold in dB; the linear threshold follows. Any thread; marks the table dirty when changed. */
    void setThresholdDb (float db) noexcept;
    /** Output dB per input dB beyond the threshold (1 / ratio). Any thread; marks the table dirty. */
    void setSlope (float newSlope) noexcept;
    /** The knee width in dB (compressor mode). Any thread; marks the table dirty when changed. */
    void setKneeDb (float db) noexcept;

    float getThreshold() const noexcept { return threshold.load (std::memory_order_relaxed); }
    float getThresholdDb() const noexcept { return thresholdDb.load (std::memory_order_relaxed); }
    float getSlope() const noexcept { return slope.load (std::memory_order_relaxed); }
    float getKneeDb() const noexcept { return kneeDb.load (std::memory_order_relaxed); }
    bool isExpander() const noexcept { return expander; }

    /** True while the table's settings have changed since the last build. */
    bool isTableDirty() const noexcept { return tableDirty.load (std::memory_order_acquire); }

    /**
        When the table is dirty, clears the mark, fills a table that the audio thread is not
        reading and publishes it; returns true when it built one. When the audio thread still reads
        the only free table it builds nothing, keeps the mark and returns false (the next call
        builds). Message thread (or the audio thread's owner while no audio runs).
    */
    bool buildGainTable() noexcept;

    /** Fills table with the gains for the settings as they are now. */
    void fillGainTable (float* table) const noexcept;

    /** The gain table in use. */
    const float* getCurrentTable() const noexcept { return current; }

    //==============================================================================
    /** Recomputes the window length, the hold, the makeup and the attack and release steps. Audio thread. */
    void updateTiming() noexcept;

    /** Takes the latest published table for the block that begins. Audio thread. */
    void beginBlock() noexcept;

    /** One sample keyed on itself; returns the gain applied. Audio thread. */
    float processMono (float& x) noexcept
    {
        x += 1e-20f;
        const float g = step (sensor.processSample (std::abs (x)), 0.0f);
        x = makeup * x * g;
        return g;
    }

    /** One frame keyed on the louder channel; returns the gain applied to both. Audio thread. */
    float processStereo (float& left, float& right) noexcept
    {
        left += 2e-20f;
        const float g = step (sensor.processSample (std::max (std::abs (left), std::abs (right))), 0.0f);
        left = makeup * left * g;
        right = makeup * right * g;
        return g;
    }

    /** One sample keyed on key, the gain kept at floorGain or above; returns the gain applied. Audio thread. */
    float processSidechainMono (float& x, float key, float floorGain) noexcept
    {
        const float g = step (sensor.processSample (std::abs (key + 1e-20f)), floorGain);
        x = makeup * x * g;
        return g;
    }

    /** One frame keyed on the louder key channel, the gain kept at floorGain or above. Audio thread. */
    float processSidechainStereo (float& left, float& right, float keyLeft, float keyRight, float floorGain) noexcept
    {
        const float g =
            step (sensor.processSample (std::max (std::abs (keyLeft + 2e-20f), std::abs (keyRight))), floorGain);
        left = makeup * left * g;
        right = makeup * right * g;
        return g;
    }

    //==============================================================================
    /** The table entry for a level: level × 5000 truncated, within 0 .. 9999; 0 for a level that is not a number. */
    static int indexForLevel (float level) noexcept
    {
        if (!(level > 0.0f))
            return 0;

        return level >= (float) tableSize / levelsPerEntry ? tableSize - 1
                                                           : std::min ((int) (level * levelsPerEntry), tableSize - 1);
    }

    /** Samples of a time at a rate, truncated: at least 0, 0 for a time or rate that is not a finite positive number.
     */
    static int samplesFor (float ms, float rate) noexcept;

    // Settings that the owning module sets directly (audio thread), then calls updateTiming().
    float rate;
    float attackMs;
    float releaseMs;
    float holdMs = 0.0f;
    float rmsMs = 1.0f;
    bool autoGain;

    float getGain() const noexcept { return gain; }
    float getMakeup() const noexcept { return makeup; }
    int getFallLength() const noexcept { return fallLength; }
    float getFallCoef() const noexcept { return fallCoef; }
    int getRiseLength() const noexcept { return riseLength; }
    float getRiseCoef() const noexcept { return riseCoef; }
    int getHoldAfterRise() const noexcept { return holdAfterRise; }
    int getHoldAfterFall() const noexcept { return holdAfterFall; }
    Sensor& getSensor() noexcept { return sensor; }

private:
    float step (float level, float floorGain) noexcept
    {
        const float target = current[indexForLevel (level)];

        if (riseHoldLeft > 0)
            --riseHoldLeft;

        if (fallHoldLeft > 0)
            --fallHoldLeft;

        if (target < gain && riseHoldLeft <= 0)
        {
            fallHoldLeft = holdAfterFall;
            gain += (target - gain) * fallCoef;
        }
        else if (target >= gain && fallHoldLeft <= 0)
        {
            riseHoldLeft = holdAfterRise;
            gain += (target - gain) * riseCoef;
        }

        if (gain < floorGain)
            gain = floorGain;

        gain += 1e-20f;
        return gain;
    }

    void markDirty() noexcept { tableDirty.store (true, std::memory_order_release); }

    const bool expander;
    std::atomic<float> kneeDb;
    std::atomic<float> threshold;
    std::atomic<float> thresholdDb;
    std::atomic<float> slope;
    float makeup = 1.0f;
    int holdAfterRise = 0;
    int riseHoldLeft = 0;
    int holdAfterFall = 0;
    int fallHoldLeft = 0;
    float gain = 1.0f;
    int fallLength = 0;
    float fallCoef = 1.0f;
    int riseLength = 0;
    float riseCoef = 1.0f;
    Sensor sensor;

    // Two tables: the builder fills the one that is neither published nor read by the audio thread.
    std::array<std::array<float, (size_t) tableSize>, 2> tables;
    std::atomic<const float*> published;
    std::atomic<const float*> inUse;
    const float* current;
    std::atomic<bool> tableDirty{true};

    JUCE_DECLARE_NON_COPYABLE (Compressor)
};
