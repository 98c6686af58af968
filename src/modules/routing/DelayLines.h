#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/ModuleSupport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class DspModuleFactory;
class EnumParam;
class IntegerParam;

//==============================================================================
/**
    A delay of a whole number of note fractions at the host's tempo, without feedback: "Delay"
    (stereo: "Delay L", "Delay R") units of "Unit" ("1/16" .. "1/2" of a beat). "Tempo" follows the
    host's tempo, which the delay uses unclamped.

    The ring holds ten seconds at the rate the module was built with; a delay that would not fit is
    held at the ring's length minus one. The delays are worked out at each parameter tick (audio or
    message thread) and taken over by the next block. A delay of 0 passes the input through.
*/
class TempoDel final : public ADspModule
{
public:
    /** Mono for variant 0, stereo otherwise. Message thread. */
    TempoDel (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~TempoDel() override;

    /** Zeroes the rings and works the delays out again at the new rate; the read position stays. */
    void sampleRateChanged() override;

    /** Follows the host tempo and works out each channel's delay in samples. */
    void paramClockTick (int numSamples) override;

    std::uint32_t getRingLength() const noexcept { return ringLength; }

    /** The delay in samples the blocks apply to a channel (0 left, 1 right). */
    std::uint32_t getDelay (int channel) const noexcept { return delays[(size_t) channel]; }

private:
    int processBlock (const float* samples, int n, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int n, int latency, bool silent) noexcept;

    const bool stereo;
    const std::uint32_t ringLength;
    std::array<std::vector<float>, 2> rings;
    std::uint32_t readPosition = 0;
    std::array<std::uint32_t, 2> delays{};
    module_support::PendingValues<2> pending;

    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    ADspParam* tempo = nullptr;
    EnumParam* unit = nullptr;
    std::array<IntegerParam*, 2> amounts{};
};

//==============================================================================
/**
    A delay line without feedback, by "Delay" in milliseconds or by "Samples" (counted at 44100 Hz
    and scaled to the current rate), read with linear interpolation when "Interpolate" is on, so that a
    signal driving the delay parameter modulates the delay sample by sample. Without interpolation the
    delay is read once per block and truncated to whole samples.

    The ring holds ten seconds at the rate the module was built with; every delay is held at the
    ring's length minus one at the current rate. The interpolated read position is worked out in
    double precision and wraps around the ring without a jump.

    With "DelComp" on, the samples variant reports the whole-sample delay it applies as latency; the
    milliseconds variant reports none. The mono form (ModDelay) also has "Clear", which zeroes the
    ring when it moves above 0.5. ModDelay and ModDelayS are its two widths.
*/
template <int numChannels> class DelayLine : public ADspModule
{
public:
    using Pins = ChannelPins<numChannels>;

    ~DelayLine() override;

    /** Zeroes the ring and starts writing at its beginning. */
    void sampleRateChanged() override;

    /** Records a change of "Clear" (mono form). */
    void paramClockTick (int numSamples) override;

    std::uint32_t getRingLength() const noexcept { return ringLength; }

    /** The delay in samples for a value of the delay parameter, held within the ring. */
    double delayFor (float value) const noexcept;

    bool isSamplesVariant() const noexcept { return samplesVariant; }

protected:
    DelayLine (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent,
               const char* className);

private:
    template <int width = numChannels>
    int processBlock (const float* samples, int n, int latency, bool silent) noexcept requires (width == 1);
    template <int width = numChannels>
    int processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
        requires (width == 2);
    int process (const ChannelBlock<numChannels>& input, int n, int latency, bool silent) noexcept;

    const bool samplesVariant;
    const std::uint32_t ringLength;
    std::array<std::vector<float>, numChannels> rings;
    std::uint32_t writePosition = 0;
    double rateScale = 1.0;

    typename Pins::Output* output = nullptr;
    ADspParam* delay = nullptr;
    EnumParam* interpolate = nullptr;
    EnumParam* delayCompensation = nullptr;
    ADspParam* clear = nullptr;
    float lastClear = 0.0f;
    std::atomic<bool> clearPending{false};
};

extern template class DelayLine<1>;
extern template class DelayLine<2>;

/** The mono delay line, with "Clear". */
class ModDelay final : public DelayLine<1>
{
public:
    ModDelay (int typeId, const juce::String& name, double rate, int variant, ADspModule* parent)
        : DelayLine (typeId, name, rate, variant, parent, "ModDelay")
    {
    }
};

/** The stereo delay line: both channels by the same delay. */
class ModDelayS final : public DelayLine<2>
{
public:
    ModDelayS (int typeId, const juce::String& name, double rate, int variant, ADspModule* parent)
        : DelayLine (typeId, name, rate, variant, parent, "ModDelayS")
    {
    }
};

/** Registers the tempo delay and the two delay lines. Message thread. */
void registerDelayLineModules (DspModuleFactory& factory);
