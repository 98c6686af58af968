#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ADspParam;
class EnumParam;

//==============================================================================
/**
    A look-ahead peak limiter for one or two channels.

    The signal is delayed by H + L samples (frames in stereo), where L is the look-ahead length and H
    the block length, L / 2 or L / 3. Once per block of H samples the engine measures the peak of the
    H inputs that have just entered, and plans the gain so that it falls to threshold / peak over the
    next L samples, which is exactly when that block starts to leave. The planned per-sample steps are
    kept in a step line, one slot per block; the lowest step asked for a block wins, so a planned fall
    is never undone by a later request to rise. Without a peak above the threshold the gain rises
    again by a releaseSamples-th of its remaining distance to 1 per sample. The output never leaves
    -1 .. +1.

    Each engine keeps its own block length. The lines are allocated by updateSettings() when none
    exist yet or the rate has risen above the rate they were made for (message thread); every other
    call allocates nothing and may run on the audio thread.
*/
class Limiter
{
public:
    /** The longest look-ahead the engine takes, in seconds; longer ones are shortened to it. */
    static constexpr double maxLookahead = 0.01;

    /**
        An engine at the given rate, with auto gain on and its lines allocated. The threshold is in
        dB, the release and look-ahead in milliseconds. Message thread.
    */
    Limiter (double sampleRate, double thresholdDb, double releaseMs, double lookaheadMs);

    virtual ~Limiter() = default;

    //==============================================================================
    /**
        Derives the lengths from the current settings (block length, look-ahead length, hops,
        offsets, release step, makeup). Allocates the lines when none exist or the rate has risen
        above the rate they were made for; otherwise allocates nothing. Neither clears the lines nor
        resets the gain.
    */
    void updateSettings();

    /** Limits numSamples samples in place and writes the gain applied to each. Audio thread. */
    void processMono (float* samples, int numSamples, float* gainOut) noexcept;

    /** Limits a pair of channels in place with one shared gain, and writes that gain. Audio thread. */
    void processStereo (float* left, float* right, int numSamples, float* gainOut) noexcept;

    /**
        Limits numSamples frames of one or two channels in place with one shared gain, and writes
        that gain. processMono and processStereo are its two widths. Audio thread.
    */
    template <int numChannels>
    void process (const std::array<float*, numChannels>& channels, int numSamples, float* gainOut) noexcept;

    /** Silences the delay line, frees every step slot, and sets the gain to 1 and the positions to 0. */
    void clear() noexcept;

    //==============================================================================
    /** Stores a threshold in dB (and its linear value); takes effect with updateSettings(). */
    void setThresholdDb (double newThresholdDb) noexcept;

    /** Stores the release time in seconds; takes effect with updateSettings(). */
    void setRelease (double seconds) noexcept { release = seconds; }

    /** Stores the look-ahead in seconds (at most maxLookahead); takes effect with updateSettings(). */
    void setLookahead (double seconds) noexcept;

    /** Stores whether the output is raised by ceiling / threshold; takes effect with updateSettings(). */
    void setAutoGain (bool shouldRaise) noexcept { autoGain = shouldRaise; }

    /**
        Takes a new sample rate and re-derives every length for it (allocating when the rate has
        risen above the lines' rate), then clears. Message thread.
    */
    void setSampleRate (double newSampleRate);

    //==============================================================================
    double getThresholdDb() const noexcept { return thresholdDb; }
    double getThreshold() const noexcept { return threshold; }
    double getRelease() const noexcept { return release; }
    double getLookahead() const noexcept { return lookahead; }
    bool isAutoGain() const noexcept { return autoGain; }
    double getSampleRate() const noexcept { return rate; }

    /** The running gain. */
    double getGain() const noexcept { return gain; }

    /** The output factor: ceiling / threshold with auto gain, else 1. */
    double getMakeup() const noexcept { return makeup; }

    /** The block length H in samples. */
    int getBlockLength() const noexcept { return blockLength; }

    /** The look-ahead length L in samples, a whole multiple of H. */
    int getLookaheadLength() const noexcept { return lookaheadLength; }

    /** L / H: the number of blocks over which a fall is spread. */
    int getHops() const noexcept { return hops; }

    /** The delay from input to output, H + L samples (frames in stereo). */
    int getDelay() const noexcept { return monoOffset; }

    /** The release length in samples: the longer of release and look-ahead, at the rate. */
    int getReleaseSamples() const noexcept { return releaseSamples; }

    /** The number of entries in each line. */
    int getLineSize() const noexcept { return size; }

private:
    void allocateLines();
    void startBlock (int scanStart, int scanLength) noexcept;

    double gain = 1.0;
    double makeup = 1.0;
    double threshold = 1.0;
    double thresholdDb = 0.0;
    double releaseStep = 1.0;
    double release = 0.0;
    double ceiling = 1.0;
    double floor = -1.0;
    int releaseSamples = 1;
    int readPos = 0;
    int stepPos = 0;
    std::vector<float> delayLine;
    int size = 0;
    int allocatedRate = 0;
    double rate;
    std::vector<double> stepLine;
    double lookahead = 0.0;
    int lookaheadLength = 0;
    int hops = 1;
    bool autoGain = true;
    int countdown = 0;
    int monoOffset = 0;
    int stereoOffset = 0;
    int blockLength = 1;
    double blockReciprocal = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Limiter)
};

//==============================================================================
/**
    The peak limiter module, mono or stereo: "In" passes through a Limiter to "Out", and "Gain"
    carries the gain applied to each sample.

    Parameters, in the order an algorithm applies stored values: "Thresh" (dB), "Release" (ms),
    "Lookahead" (ms) and "AutoGain" ("OFF", "ON"). The module re-reads them from the parameter
    clock's slow list, from refreshParams() and from every latency probe, which it passes on with its
    delay of H + L samples added.
*/
class LimiterModule : public ADspModule
{
public:
    /** A stereo limiter when stereo is true, else a mono one. Message thread. */
    LimiterModule (int typeId, const juce::String& name, double sampleRate, bool stereo, ADspModule* parent);

    /** Leaves the parameter clock. Message thread. */
    ~LimiterModule() override;

    /** Re-derives the engine's lengths for the module's rate and clears it. Message thread. */
    void sampleRateChanged() override;

    /** Re-reads the parameters at the first sample of the slice and re-derives what changed. */
    void paramClockTick (int numSamples) override;

    //==============================================================================
    Limiter& getEngine() noexcept { return *engine; }
    bool isStereo() const noexcept { return stereo; }

    ADspParam* getThresholdParam() const noexcept { return thresholdParam; }
    ADspParam* getReleaseParam() const noexcept { return releaseParam; }
    ADspParam* getLookaheadParam() const noexcept { return lookaheadParam; }
    EnumParam* getAutoGainParam() const noexcept { return autoGainParam; }

    /** "In" of a mono limiter (null for a stereo one). */
    InputPinM* getInputM() const noexcept { return inputM; }

    /** "In" of a stereo limiter (null for a mono one). */
    InputPinS* getInputS() const noexcept { return inputS; }

    /** "Out" of a mono limiter (null for a stereo one). */
    OutputPinM* getOutputM() const noexcept { return outputM; }

    /** "Out" of a stereo limiter (null for a mono one). */
    OutputPinS* getOutputS() const noexcept { return outputS; }

    /** "Gain", in both variants. */
    OutputPinM* getGainOutput() const noexcept { return gainOutput; }

private:
    static constexpr int maxBlock = 64;

    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;

    const bool stereo;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    OutputPinM* gainOutput = nullptr;
    ADspParam* thresholdParam = nullptr;
    ADspParam* releaseParam = nullptr;
    ADspParam* lookaheadParam = nullptr;
    EnumParam* autoGainParam = nullptr;
    std::unique_ptr<Limiter> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterModule)
};

class DspModuleFactory;

/** Registers the limiter (ids 10 and 46) in the factory. Message thread. */
void registerLimiterModules (DspModuleFactory& factory);
