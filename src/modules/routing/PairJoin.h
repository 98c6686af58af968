#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/ModuleSupport.h"

#include <array>
#include <cstdint>

class DspModuleFactory;

//==============================================================================
/**
    What the modules that join two inputs into one output share: the crossfaders ("In 1", "In 2"),
    the mono combiner ("In L", "In R") and the mid/side decoder ("Mid", "Side").

    Every source pushes its block on its own, so the two blocks of a slice arrive one after the
    other. Each is copied into its input's buffer; the output is computed and pushed once every
    live input has delivered. An input is live while it has a source that has not announced
    silence; an input that is not live counts as zeros, so the other input's blocks pass on their
    own. A second block from an input before its partner has arrived first pushes the pair under way
    (the missing partner as zeros), so a pair never holds two blocks of one input.

    Silence notices are announced on the output as the mixers do: silence, followed at once by a live
    notice while the other input is still live.

    A latency probe (an empty block) passes through at once; the crossfaders let each input pass one
    probe between two reset() calls.

    Blocks, notices and ticks run on the thread that runs the slices; construction and connections
    on the message thread. No locks.
*/
template <int inChannels> class PairJoin : public ADspModule
{
public:
    using Buffers = module_support::Buffers<inChannels>;

    /** A new source on an input: it starts live. Recounts the live inputs. */
    void monoInputConnected (InputPinM* pin) override;
    void monoInputDisconnected (InputPinM* pin) override;
    void stereoInputConnected (InputPinS* pin) override;
    void stereoInputDisconnected (InputPinS* pin) override;

    /** Marks the input, recounts, and announces the change on the output. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** Drops the pair under way. */
    void sampleRateChanged() override;

    /** Recounts the connected inputs, then runs the module's own tick. */
    void refreshParams() override;

    /** The inputs that have a source which has not announced silence, bit 0 for the first input. */
    std::uint32_t getLiveMask() const noexcept { return liveMask; }

    /** The inputs whose block is held for the pair under way. */
    std::uint32_t getArrivedMask() const noexcept { return arrivedMask; }

protected:
    PairJoin (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Takes one block of input index (0 or 1); pushes the pair when it is complete. Audio thread. */
    int arrive (int index, const ChannelBlock<inChannels>& block, int numSamples, int latency, bool silent) noexcept;

    /** Computes the output from both buffers (a missing input's buffer holds zeros) and pushes it. */
    virtual void emit (const std::array<Buffers, 2>& inputs, int numSamples, int latency, bool silent) noexcept = 0;

    /** Sends a silence (true) or live (false) notice on the output. */
    virtual void announce (bool silent) = 0;

private:
    const ADspConnectable* inputPin (int index) const noexcept;
    void recount() noexcept;
    void updateLiveMask() noexcept;
    void forgetSilence (const ADspConnectable* pin) noexcept;
    void complete() noexcept;

    std::array<Buffers, 2> buffers{};
    std::array<bool, 2> connected{};
    std::array<bool, 2> inactive{};
    std::uint32_t liveMask = 0;
    std::uint32_t arrivedMask = 0;
    int pendingSamples = 0;
    int pendingLatency = 0;
    bool pendingSilent = false;
    bool forwardingSilence = false;
    bool allSilentSeen = false;
    bool announcingLive = false;
};

extern template class PairJoin<1>;
extern template class PairJoin<2>;

//==============================================================================
/**
    Blends "In 1" and "In 2" into "Out" under "Balance" (0..1, smoothed): "In 1" is weighted by
    sqrt (b) and "In 2" by sqrt (1 - b), an equal-power law (both 0.70710677 at 0.5). The gains follow
    "Balance" at each parameter tick; a tick on the message thread is taken over by the next block.
    No latency of its own. CrossfaderM (mono) and CrossfaderS (stereo) are its two widths.
*/
template <int numChannels> class Crossfader : public PairJoin<numChannels>
{
public:
    using Pins = ChannelPins<numChannels>;

    /** Leaves the parameter clock. */
    ~Crossfader() override;

    /** Re-arms both inputs' latency probes. */
    void reset() override;

    /** Clears the pair under way and re-arms the probes. */
    void sampleRateChanged() override;

    /** Records "Balance" for the next block. */
    void paramClockTick (int numSamples) override;

    ADspParam* getBalanceParam() const noexcept { return balance; }
    typename Pins::Output* getOutput() const noexcept { return output; }

    /** The gains applied to "In 1" and "In 2". */
    float getGain (int index) const noexcept { return gains[(size_t) index]; }

protected:
    Crossfader (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, const char* className);

private:
    template <int index, int width = numChannels>
    int inputBlock (const float* samples, int n, int latency, bool silent) noexcept requires (width == 1);
    template <int index, int width = numChannels>
    int inputBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
        requires (width == 2);

    int take (int index, const ChannelBlock<numChannels>& block, int n, int latency, bool silent) noexcept;
    void applyBalance (float value) noexcept;
    void emit (const std::array<typename PairJoin<numChannels>::Buffers, 2>& inputs, int numSamples, int latency,
               bool silent) noexcept override;
    void announce (bool silent) override;

    typename Pins::Output* output = nullptr;
    ADspParam* balance = nullptr;
    std::array<float, 2> gains{};
    std::array<bool, 2> probed{};
    module_support::PendingValues<1> pending;
};

extern template class Crossfader<1>;
extern template class Crossfader<2>;

/** The mono crossfader, "Crossfader" type id 6. */
class CrossfaderM final : public Crossfader<1>
{
public:
    CrossfaderM (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : Crossfader (typeId, name, rate, parent, "CrossfaderM")
    {
    }
};

/** The stereo crossfader, "Crossfader" type id 21. */
class CrossfaderS final : public Crossfader<2>
{
public:
    CrossfaderS (int typeId, const juce::String& name, double rate, ADspModule* parent)
        : Crossfader (typeId, name, rate, parent, "CrossfaderS")
    {
    }
};

//==============================================================================
/** Joins the mono "In L" and "In R" into the stereo "Out". */
class MonoCombiner final : public PairJoin<1>
{
public:
    MonoCombiner (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void paramClockTick (int) override {}

    OutputPinS* getOutput() const noexcept { return output; }

private:
    int leftBlock (const float* samples, int n, int latency, bool silent) noexcept;
    int rightBlock (const float* samples, int n, int latency, bool silent) noexcept;
    void emit (const std::array<Buffers, 2>& inputs, int numSamples, int latency, bool silent) noexcept override;
    void announce (bool silent) override;

    OutputPinS* output = nullptr;
};

/** Turns the mono "Mid" and "Side" back into the stereo "Out": left = mid + side, right = mid - side. */
class MSDecoder final : public PairJoin<1>
{
public:
    MSDecoder (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    void paramClockTick (int) override {}

    OutputPinS* getOutput() const noexcept { return output; }

private:
    int midBlock (const float* samples, int n, int latency, bool silent) noexcept;
    int sideBlock (const float* samples, int n, int latency, bool silent) noexcept;
    void emit (const std::array<Buffers, 2>& inputs, int numSamples, int latency, bool silent) noexcept override;
    void announce (bool silent) override;

    OutputPinS* output = nullptr;
};

/** Registers the crossfaders and the two joining converters. Message thread. */
void registerPairJoinModules (DspModuleFactory& factory);
