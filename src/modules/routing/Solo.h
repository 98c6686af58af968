#pragma once

#include "engine/graph/ADspModule.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

class DspModuleFactory;
class IntegerParam;

/**
    Twenty pass-through channels "In i" -> "Out i" with a solo switch "Solo i" each, mono or stereo
    by the constructor's flag. While no switch is on every channel passes its blocks unchanged (the
    same sample pointers); while any is on, only the channels whose switch is on pass, and the others
    drop their blocks and announce silence on their outputs, so that the mixers below stop waiting for
    them. A muted channel still passes latency probes, so the latency of the paths through it is
    reported whatever the switches say.

    A switch counts as on when its value is exactly 1. The switches are recorded at each parameter
    tick (audio or message thread) and applied on the audio thread: by a slow tick, or by the next
    block or probe. An applied change announces every output's state, in channel order: silent when
    its input's source is silent or the channel is muted, live otherwise.
*/
class Solo final : public ADspModule
{
public:
    static constexpr int numChannels = 20;

    Solo (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, bool stereo);

    /** Leaves the parameter clock. */
    ~Solo() override;

    /** Marks the channel whose input the source drives and announces its output's state. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    void sampleRateChanged() override {}

    /** Records the switches; on the audio thread (a slow tick) applies them at once. */
    void paramClockTick (int numSamples) override;

    bool isMuted (int channel) const noexcept { return anySolo && !solo[(size_t) channel]; }
    bool isStereo() const noexcept { return stereo; }

private:
    template <int channel> int monoBlock (const float* samples, int n, int latency, bool silent) noexcept;
    template <int channel>
    int stereoBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept;
    template <std::size_t... channels> void addInputs (std::index_sequence<channels...>);

    void applyPending() noexcept;
    void announce (int channel, bool silent);

    std::array<OutputPinM*, numChannels> outputsM{};
    std::array<OutputPinS*, numChannels> outputsS{};
    std::array<IntegerParam*, numChannels> switches{};
    bool anySolo = false;
    std::array<bool, numChannels> solo{};
    std::array<bool, numChannels> inactive{};
    const bool stereo;

    std::atomic<std::uint32_t> pendingSwitches{0};
    std::atomic<bool> switchesPending{false};
};

/** Registers the solo router. Message thread. */
void registerSoloModule (DspModuleFactory& factory);
