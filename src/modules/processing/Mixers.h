#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"

#include <array>
#include <cstdint>
#include <utility>

class DspModuleFactory;
class VolParam;

//==============================================================================
/**
    What the mono and the stereo mixer share: which inputs are expected to deliver, the count of
    blocks gathered for the current slice, the latency-probe mask, the silence notices and the
    input gains of the "Vol %d" parameters.

    Every source pushes its block on its own, so a mixer gathers the blocks of a slice as they come
    and pushes the sum once as many have arrived as there are live inputs: inputs that have a
    source which has not announced silence. Arrivals are counted, not inputs. A mixer adds no
    latency; a latency probe passes each input once between two reset() calls.

    Everything runs on the thread that runs the slices, except construction, connections and the
    refreshParams() of a preset, which run on the message thread. No locks.
*/
class AMixerBase : public ADspModule
{
public:
    /** The most inputs a mixer has. */
    static constexpr int maxInputs = 20;

    /** Samples per channel in the accumulator (a block carries at most 64). */
    static constexpr int accumulatorSize = 128;

    /** The largest block a mixer takes. */
    static constexpr int blockSize = 64;

    /** Leaves the parameter clock. */
    ~AMixerBase() override;

    //==============================================================================
    /**
        A source went silent (true) or sends again (false): marks the input it drives, recounts the
        live inputs and announces the change on "Out" (silence, then live again while any input is
        live). When no input is live any more, the unfinished gather is dropped.
    */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** Recounts the connected inputs and computes the input gains. */
    void refreshParams() override;

    /** A new source on an input: it starts live (the silence notice of a previous source is forgotten). */
    void monoInputConnected (InputPinM* pin) override;
    void monoInputDisconnected (InputPinM* pin) override;
    void stereoInputConnected (InputPinS* pin) override;
    void stereoInputDisconnected (InputPinS* pin) override;

    /** Zeroes the accumulator, recomputes every input gain from its parameter and re-arms the probe mask. */
    void sampleRateChanged() override;

    /** Re-arms the probe mask. */
    void reset() override;

    /** Recomputes the gains of the inputs whose "Vol %d" value changed. Audio thread. */
    void paramClockTick (int numSamples) override;

    //==============================================================================
    int getNumInputs() const noexcept { return numInputs; }

    /** The number of inputs that have a source which has not announced silence. */
    int getLiveCount() const noexcept { return liveCount; }

    /** Blocks gathered since the last push. */
    int getReceived() const noexcept { return received; }

    bool hasVolumes() const noexcept { return withVolumes; }

    /** The linear gain of input index (0-based); 1 in mixers without volumes. */
    float getGain (int index) const noexcept { return gains[(size_t) index]; }

    /** The "Vol %d" parameter of input index (0-based), or null. */
    VolParam* getVolumeParam (int index) const noexcept { return volumes[(size_t) index]; }

    /** The inputs that may still pass a latency probe, bit 0 for "In 1". */
    std::uint32_t getProbeMask() const noexcept { return probeMask; }

protected:
    /** Stores N and whether the inputs have volumes. The derived constructor builds the pins. */
    AMixerBase (int typeId, const juce::String& name, double sampleRate, int numInputs, ADspModule* parent,
                bool withVolumes);

    /** Adds "Vol 1" .. "Vol N" (-96..0 dB, smoothed) and joins the slow parameter list. Message thread. */
    void addVolumes (const juce::String& paramHelpKey);

    /** For a latency probe on input index: true (clearing its bit) the first time after reset(). */
    bool takeProbeBit (int index) noexcept;

    /** Counts one arrival; true when the gather is complete (received starts again from 0). */
    bool completeArrival() noexcept;

    /** Zeroes the whole accumulator, every channel. */
    virtual void clearAccumulators() noexcept = 0;

    /** Sends a silence (true) or live (false) notice on "Out". */
    virtual void announceOnOutput (bool silent) = 0;

    std::array<float, maxInputs> gains;

private:
    const ADspConnectable* inputPin (int index) const noexcept;
    bool inputHasSource (int index) const noexcept;
    void forgetSilence (const ADspConnectable* pin) noexcept;
    void recount() noexcept;
    void updateLiveCount() noexcept;
    void updateGains() noexcept;

    std::array<float, maxInputs> lastDb{};
    std::array<bool, maxInputs> dbHeld{};
    std::array<VolParam*, maxInputs> volumes{};
    std::uint32_t fullMask;
    std::uint32_t probeMask;
    const int numInputs;
    const bool withVolumes;
    std::array<bool, maxInputs> connected{};
    std::array<bool, maxInputs> inactive{};
    int liveCount = 0;
    int received = 0;
    bool forwardingSilence = false;
    bool allSilentSeen = false;
    bool announcingLive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AMixerBase)
};

//==============================================================================
/**
    The mixer written once over the channel count: N inputs "In 1" .. "In N" summed into "Out",
    with an accumulator per channel. With volumes, an input's one gain applies to all of its
    channels. The members derive from the named forms AMixer (mono) and AMixerS (stereo).
*/
template <int numChannels> class AudioMixer : public AMixerBase
{
public:
    using Pins = ChannelPins<numChannels>;

    typename Pins::Output* getOutput() const noexcept { return output; }

protected:
    /** Builds "Out", the volumes when asked, then the inputs. Message thread. */
    AudioMixer (int typeId, const juce::String& name, double sampleRate, int numInputs, ADspModule* parent,
                bool withVolumes, const char* className);

private:
    template <int index>
    int inputBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
        requires (numChannels == 1);
    template <int index>
    int inputBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
        requires (numChannels == 2);

    template <std::size_t... indices> void addInputs (std::index_sequence<indices...>);

    int gather (int index, const ChannelBlock<numChannels>& block, int numSamples, int latency, bool silent) noexcept;
    void clearAccumulators() noexcept override;
    void announceOnOutput (bool silent) override;

    std::array<std::array<float, accumulatorSize>, numChannels> accumulators{};
    typename Pins::Output* output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioMixer)
};

extern template class AudioMixer<1>;
extern template class AudioMixer<2>;

/** The mono mixer: N mono inputs summed into the mono "Out"; help keys "AMixer" and "AMixerA". */
class AMixer : public AudioMixer<1>
{
protected:
    using AudioMixer::AudioMixer;
};

/** The stereo mixer: N stereo inputs summed into the stereo "Out"; help keys "AMixerS" and "AMixerSA". */
class AMixerS : public AudioMixer<2>
{
protected:
    using AudioMixer::AudioMixer;
};

//==============================================================================
// The members of the family: each fixes N, the pin kind and whether the inputs have volumes.

/** "Mixer 2x", mono, no volumes. */
class Mixer2 final : public AMixer
{
public:
    Mixer2 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 2, parent, false, "Mixer2")
    {
    }
};

/** "Mixer 3x", mono, no volumes. */
class Mixer3 final : public AMixer
{
public:
    Mixer3 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 3, parent, false, "Mixer3")
    {
    }
};

/** "Mixer 4x", mono, no volumes. */
class Mixer4 final : public AMixer
{
public:
    Mixer4 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 4, parent, false, "Mixer4")
    {
    }
};

/** "Mixer 5x", mono, no volumes. */
class Mixer5 final : public AMixer
{
public:
    Mixer5 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 5, parent, false, "Mixer5")
    {
    }
};

/** "Mixer 6x", mono, no volumes. */
class Mixer6 final : public AMixer
{
public:
    Mixer6 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 6, parent, false, "Mixer6")
    {
    }
};

/** "Mixer 8x", mono, no volumes. */
class Mixer8 final : public AMixer
{
public:
    Mixer8 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 8, parent, false, "Mixer8")
    {
    }
};

/** "Mixer 16x", mono, no volumes. */
class Mixer16 final : public AMixer
{
public:
    Mixer16 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 16, parent, false, "Mixer16")
    {
    }
};

/** "Mixer 20x", mono, no volumes. */
class Mixer20 final : public AMixer
{
public:
    Mixer20 (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 20, parent, false, "Mixer20")
    {
    }
};

/** "Mixer 2x", mono, a volume per input. */
class Mixer2V final : public AMixer
{
public:
    Mixer2V (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 2, parent, true, "Mixer2V")
    {
    }
};

/** "Mixer 3x", mono, a volume per input. */
class Mixer3V final : public AMixer
{
public:
    Mixer3V (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 3, parent, true, "Mixer3V")
    {
    }
};

/** "Mixer 4x", mono, a volume per input. */
class Mixer4V final : public AMixer
{
public:
    Mixer4V (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 4, parent, true, "Mixer4V")
    {
    }
};

/** "Mixer 5x", mono, a volume per input. */
class Mixer5V final : public AMixer
{
public:
    Mixer5V (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 5, parent, true, "Mixer5V")
    {
    }
};

/** "Mixer 6x", mono, a volume per input. */
class Mixer6V final : public AMixer
{
public:
    Mixer6V (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 6, parent, true, "Mixer6V")
    {
    }
};

/** "Mixer 8x", mono, a volume per input. */
class Mixer8V final : public AMixer
{
public:
    Mixer8V (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixer (typeId, name, rate, 8, parent, true, "Mixer8V")
    {
    }
};

/** "Mixer 2x", stereo, no volumes. */
class Mixer2S final : public AMixerS
{
public:
    Mixer2S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 2, parent, false, "Mixer2S")
    {
    }
};

/** "Mixer 3x", stereo, no volumes: the built-in algorithm's band mixer. */
class Mixer3S final : public AMixerS
{
public:
    Mixer3S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 3, parent, false, "Mixer3S")
    {
    }
};

/** "Mixer 4x", stereo, no volumes. */
class Mixer4S final : public AMixerS
{
public:
    Mixer4S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 4, parent, false, "Mixer4S")
    {
    }
};

/** "Mixer 5x", stereo, no volumes. */
class Mixer5S final : public AMixerS
{
public:
    Mixer5S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 5, parent, false, "Mixer5S")
    {
    }
};

/** "Mixer 6x", stereo, no volumes. */
class Mixer6S final : public AMixerS
{
public:
    Mixer6S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 6, parent, false, "Mixer6S")
    {
    }
};

/** "Mixer 8x", stereo, no volumes. */
class Mixer8S final : public AMixerS
{
public:
    Mixer8S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 8, parent, false, "Mixer8S")
    {
    }
};

/** "Mixer 16x", stereo, no volumes. */
class Mixer16S final : public AMixerS
{
public:
    Mixer16S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 16, parent, false, "Mixer16S")
    {
    }
};

/** "Mixer 20x", stereo, no volumes. */
class Mixer20S final : public AMixerS
{
public:
    Mixer20S (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 20, parent, false, "Mixer20S")
    {
    }
};

/** "Mixer 2x", stereo, a volume per input. */
class Mixer2SV final : public AMixerS
{
public:
    Mixer2SV (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 2, parent, true, "Mixer2SV")
    {
    }
};

/** "Mixer 3x", stereo, a volume per input. */
class Mixer3SV final : public AMixerS
{
public:
    Mixer3SV (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 3, parent, true, "Mixer3SV")
    {
    }
};

/** "Mixer 4x", stereo, a volume per input. */
class Mixer4SV final : public AMixerS
{
public:
    Mixer4SV (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 4, parent, true, "Mixer4SV")
    {
    }
};

/** "Mixer 5x", stereo, a volume per input. */
class Mixer5SV final : public AMixerS
{
public:
    Mixer5SV (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 5, parent, true, "Mixer5SV")
    {
    }
};

/** "Mixer 6x", stereo, a volume per input. */
class Mixer6SV final : public AMixerS
{
public:
    Mixer6SV (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 6, parent, true, "Mixer6SV")
    {
    }
};

/** "Mixer 8x", stereo, a volume per input. */
class Mixer8SV final : public AMixerS
{
public:
    Mixer8SV (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : AMixerS (typeId, name, rate, 8, parent, true, "Mixer8SV")
    {
    }
};

//==============================================================================
/** Registers the 28 mixer classes. Message thread. */
void registerMixerModules (DspModuleFactory& factory);
