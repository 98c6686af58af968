#pragma once

#include "engine/graph/ADspModule.h"

#include <array>
#include <atomic>
#include <vector>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class InputPinM;
class InputPinS;
class OutputPinM;
class OutputPinS;

//==============================================================================
/**
    "Scope module": the signal side of an oscilloscope. Audio passes through unchanged, mono or
    stereo; each channel is cut into sweeps that start where the signal rises through "Trigger
    Value" and last "X Scale" milliseconds at a fixed 44.1 samples per millisecond (2 to 2205
    samples). Each completed sweep is copied into the channel's display buffer. Beside them the
    module keeps what a view needs: the gain 1 / (4 × "Y Scale"), "Y-Pos" and the channel mode.

    A mono source is captured as the left channel. The module is fed mono or stereo, never both:
    connecting one input drops the source of the other.

    The capture runs in the pin callbacks on the audio thread and allocates nothing (the six buffers
    of 44100 floats are made at construction); its state belongs to the audio thread.
    paramClockTick() reads the display settings, on the audio thread (the slow clock tick) or the
    message thread (refreshParams()), so the settings are relaxed atomics.
*/
class OscilloscopeModule : public ADspModule
{
public:
    /** Samples in each buffer. */
    static constexpr int bufferSize = 44100;

    /** Message thread. */
    OscilloscopeModule (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~OscilloscopeModule() override;

    void sampleRateChanged() override {}

    /** Reads "X Scale", "Y-Pos", "Channel Mode" and "Y Scale". */
    void paramClockTick (int numSamples) override;

    void monoInputConnected (InputPinM* pin) override;
    void monoInputDisconnected (InputPinM* pin) override;
    void stereoInputConnected (InputPinS* pin) override;
    void stereoInputDisconnected (InputPinS* pin) override;

    /** The capture state and display buffer of one channel. */
    struct Channel
    {
        std::vector<float> triggeredBuffer, untriggeredBuffer, display;
        bool triggered = false;
        int triggeredCount = 0, untriggeredCount = 0, sweepCount = 0;
        bool recentlyTriggered = false;
        int untriggeredRun = 0;
        int completedSweeps = 0;
    };

    /** The left (0) or right (1) channel. Audio thread. */
    const Channel& getChannel (int index) const noexcept { return channels[(size_t) (index != 0 ? 1 : 0)]; }

    int getSweepLength() const noexcept { return sweepLength.load (std::memory_order_relaxed); }
    float getXScale() const noexcept { return xScale.load (std::memory_order_relaxed); }
    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }
    float getYScale() const noexcept { return yScale.load (std::memory_order_relaxed); }
    float getYPosition() const noexcept { return yPosition.load (std::memory_order_relaxed); }
    int getChannelMode() const noexcept { return channelMode.load (std::memory_order_relaxed); }

    /** The sweep length of an "X Scale" text read as milliseconds: trunc(10 × ms × 44.1) in single precision. */
    static int sweepLengthOf (float milliseconds) noexcept;

private:
    int processMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    void capture (Channel& channel, const float* s, int n) noexcept;

    InputPinS* inS = nullptr;
    OutputPinS* outS = nullptr;
    InputPinM* inM = nullptr;
    OutputPinM* outM = nullptr;
    EnumParam* xScaleParam = nullptr;
    ADspParam* triggerParam = nullptr;
    EnumParam* triggerStatusParam = nullptr;
    EnumParam* channelModeParam = nullptr;
    EnumParam* yScaleParam = nullptr;
    ADspParam* yPosParam = nullptr;

    static constexpr int xDivisions = 10, yDivisions = 4;
    std::atomic<int> xIndex{4};
    std::atomic<float> xScale{0.1f};
    std::atomic<int> sweepLength{44};
    std::atomic<int> yIndex{7};
    std::atomic<float> yScale{0.25f};
    std::atomic<float> gain{1.0f};
    std::atomic<float> yPosition{0.0f};
    std::atomic<int> channelMode{1};
    std::array<Channel, 2> channels;
    int monoConnections = 0, stereoConnections = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeModule)
};

/** Registers the oscilloscope module (id 160). Message thread. */
void registerOscilloscopeModule (DspModuleFactory& factory);
