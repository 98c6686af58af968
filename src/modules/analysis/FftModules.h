#pragma once

#include "engine/graph/ADspModule.h"

#include <atomic>
#include <vector>

class DspModuleFactory;
class EnumParam;
class OutputPinM;
class OutputPinS;

//==============================================================================
/**
    "FFT": a pass-through analysis module. Audio on "In" leaves "Out" unchanged in the same call.
    Meanwhile the samples are collected, one at a time, into blocks of "Sample Size" (32 .. 8192)
    samples; whenever a channel's count reaches the size, the mono variant stores the magnitude
    spectrum of the block weighted by the inner points of a Hann window of size + 2 (all N bins,
    unscaled), and the stereo variant stores each channel's block as it came. "Window" and
    "Channel Mode" are kept and stored but change nothing.

    Every buffer is allocated by the constructor at its largest size; the block path allocates
    nothing. paramClockTick() may run on the message thread (refreshParams), so it only records the
    chosen size; the block path takes it over, and when the size shrinks it starts the channels'
    blocks afresh, so a count never passes the size.
*/
class FFTModule : public ADspModule
{
public:
    /** The largest block length. */
    static constexpr int maxSize = 8192;

    /** Mono (158) or stereo (159) by the flag. Message thread. */
    FFTModule (int typeId, const juce::String& name, double sampleRate, bool stereo, ADspModule* parent);

    ~FFTModule() override;

    void sampleRateChanged() override {}

    /** Records the "Sample Size" entry. Any thread. */
    void paramClockTick (int numSamples) override;

    /** The block length N of the entry recorded last (32 .. 8192). Any thread. */
    int getSampleSize() const noexcept;

    /** The block length of an entry index, clamped into the entries: 32 << index. */
    static int sizeOfIndex (int index) noexcept;

    bool isStereo() const noexcept { return stereo; }

    /** The results of the last complete block (spectrum or samples), maxSize floats each. Audio thread. */
    const float* getLeftResult() const noexcept { return leftResult.data(); }
    const float* getRightResult() const noexcept { return rightResult.data(); }

    /** The samples collected into the current block of each channel. Audio thread. */
    int getLeftCount() const noexcept { return leftCount; }
    int getRightCount() const noexcept { return rightCount; }

    /** Completed blocks of the left channel since construction. Audio thread. */
    int getLeftBlocks() const noexcept { return leftBlocks; }

private:
    int processMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    /** Takes over the recorded size; a smaller one restarts both channels' blocks. Audio thread. */
    void takeSize() noexcept;
    void analyseMono (const float* samples, int numSamples) noexcept;
    void analyseBlock() noexcept;
    /** Collects one channel of the stereo variant; returns the blocks it completed. */
    int collectChannel (const float* samples, int numSamples, std::vector<double>& buffer, std::vector<float>& result,
                        int& count) noexcept;

    EnumParam* windowParam = nullptr;
    EnumParam* channelModeParam = nullptr;
    EnumParam* sizeParam = nullptr;
    std::atomic<int> sizeIndex{8};
    int activeSize = maxSize;
    int windowSize = 0;
    int leftCount = 0, rightCount = 0, leftBlocks = 0;
    std::vector<double> leftImag, leftSamples, window, rightSamples;
    std::vector<float> leftResult, rightResult;
    const bool stereo;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTModule)
};

//==============================================================================
/**
    "FFT Collector": an end point for a signal meant for a spectrum. It takes a stereo or a mono
    "In" and a "Windowing" switch ("Off", "ON"), and drops what it receives; each input answers with
    the latency it was given.
*/
class FFTCollector : public ADspModule
{
public:
    /** Message thread. */
    FFTCollector (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~FFTCollector() override;

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

private:
    int dropMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int dropStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    EnumParam* windowingParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTCollector)
};

/** Registers the FFT module (ids 158, 159) and the FFT collector (161). Message thread. */
void registerFftModules (DspModuleFactory& factory);
