#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "engine/pins/SidechainInput.h"
#include "modules/processing/ModuleSupport.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class DspModuleFactory;
class EnumParam;
class Sidechain;

//==============================================================================
/**
    One of the six process-wide side-chain buses A to F: a ring of 20000 stereo frames written by at
    most one sender and read by up to six receivers, each from its own position. A receiver that
    asks for more frames than are queued gets zeros and keeps its queue; one that stops reading sees
    its queue stop at the ring's capacity and next reads the oldest frames.

    The buses are created by the first Sidechain module of the process and freed by the last. They
    are used on the thread that runs the slices; nothing here locks or allocates after construction.
*/
class SidechainBus
{
public:
    static constexpr std::uint32_t capacity = 20000;
    static constexpr int maxReceivers = 6;
    static constexpr int numBuses = 6;

    SidechainBus();

    /** Zeroes the rings and starts every receiver's queue empty at the ring's start. */
    void reset() noexcept;

    /** Appends a receiver and resets the bus; false (the bus unchanged) when six are already on it. */
    bool addReceiver (Sidechain* module) noexcept;

    /** Takes a receiver off (those behind it move up) and resets the bus; nothing when it is not on. */
    void removeReceiver (Sidechain* module) noexcept;

    /** The receiver's slot, or -1. */
    int slotOf (const Sidechain* module) const noexcept;

    /** Writes n frames: both rings, or the left one only when right is null. */
    void write (const float* left, const float* right, int n) noexcept;

    /**
        Reads n frames for a receiver into left (and right when not null), or zeros when fewer are
        queued. False when the module is not a receiver of this bus.
    */
    bool read (const Sidechain* module, float* left, float* right, int n) noexcept;

    /** Marks a new host block of the given size. */
    void startHostBlock (int numSamples) noexcept;

    int getNumReceivers() const noexcept { return numReceivers; }
    std::uint32_t getQueued (int slot) const noexcept { return fills[(size_t) slot]; }

    /** The sender holding the seat, or null. */
    Sidechain* sender = nullptr;

    /** The buses while any Sidechain module exists, else null. Index 0 is A. */
    static SidechainBus* get (int index) noexcept;

private:
    std::array<Sidechain*, maxReceivers> receivers{};
    int numReceivers = 0;
    std::vector<float> leftRing, rightRing;
    std::uint32_t writePosition = 0;
    std::array<std::uint32_t, maxReceivers> readPositions{};
    std::array<std::uint32_t, maxReceivers> fills{};
    bool hostBlockMark = false;
    int hostBlockSize = 100000;
};

//==============================================================================
/**
    Carries audio from one place of an algorithm to others without a wire. A sender ("Mode" SEND,
    "Power" ON) writes its "In" into the bus "Channel" and passes it on "Bypass"; a receiver
    ("Mode" RECEIVE, "Power" ON) presents what the bus's sender wrote on "Chain" and passes its own
    input on "Signal". A bus carries audio once it has a sender and a receiver; until then the module
    passes its input on "Bypass". A second sender on a bus waits until the seat is free, and a
    seventh receiver waits until one of the six leaves; both pass their input on "Bypass" meanwhile,
    as does a receiver that is powered off.

    With "Direct SC" on, the module is the algorithm's entry for the host's side-chain input: the
    engine hands it the host's side-chain slices (SidechainInput), which it presents on "Chain", and
    its own "In" reaches no output. "Direct SC" and "Power" exclude each other: turning one on turns
    the other off.

    The switches are read at each parameter tick. A slow tick (audio thread) applies them at once; a
    refresh (which may run on the message thread) leaves them to the next block, host block or slow
    tick, so that bus membership only ever changes on the audio thread. Each output announces silence
    while it carries nothing. "Signal" and "Bypass" pass the latency their input brought; "Chain"
    carries other audio and starts from 0.
*/
class Sidechain final : public ADspModule, public SidechainInput
{
public:
    /** Mono for variant 0, stereo otherwise. Creates the buses when it is the first. Message thread. */
    Sidechain (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    /** Leaves its bus; the last Sidechain frees the buses. Message thread. */
    ~Sidechain() override;

    /** Stores the input's silence and updates which outputs carry audio. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** Empties the queues of all six buses. */
    void sampleRateChanged() override;

    /** Reads the switches (see the class notes). */
    void paramClockTick (int numSamples) override;

    //==============================================================================
    // The host's side chain (SidechainInput), audio thread.
    void startHostBlock (int numSamples) override;
    int processMono (const float* samples, int n, int latency, bool silent) override;
    int processStereo (const float* left, const float* right, int n, int latency, bool silent) override;
    bool isStereo() const override { return stereo; }
    bool isDirectSidechain() const override { return direct; }

    /** The host's slices arrive through processMono()/processStereo(), apart from "In": nothing to mark. */
    void setHostFed() override {}

    //==============================================================================
    /** The bus the module is set to (0 = A), or -1 before the first tick. */
    int getBusIndex() const noexcept { return busIndex; }
    bool isReceiver() const noexcept { return receiver; }
    bool isPowerOn() const noexcept { return powerOn; }
    bool isJoinPending() const noexcept { return joinPending; }

    /** True while the module is on its bus: the sender in the seat, or one of its receivers. */
    bool isOnBus() const noexcept;

    /** The last state announced on an output: 1 carries audio, 0 silent, -1 never announced. */
    int getChainState() const noexcept { return chainState; }
    int getSignalState() const noexcept { return signalState; }
    int getBypassState() const noexcept { return bypassState; }

    /** Resets every bus, when they exist. */
    static void clearAllBuses() noexcept;

    /** The number of Sidechain modules alive in the process. */
    static int getInstanceCount() noexcept;

private:
    int inputMono (const float* samples, int n, int latency, bool silent) noexcept;
    int inputStereo (const float* left, const float* right, int n, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int n, int latency, bool silent) noexcept;
    template <int numChannels>
    int toChain (const ChannelBlock<numChannels>& input, int n, int latency, bool silent) noexcept;

    void applyPendingSettings() noexcept;
    void applySettings() noexcept;
    void leaveBus() noexcept;
    void updateRouting() noexcept;
    void announce (int output, bool silent) noexcept;
    SidechainBus* bus() const noexcept;
    bool busIsLive() const noexcept;
    bool isJoinedReceiver() const noexcept;

    const bool stereo;
    bool receiver = false;
    int busIndex = -1;
    bool joinPending = false;
    bool inputSilent = false;
    bool powerOn = false;
    bool direct = false;
    int chainState = -1, signalState = -1, bypassState = -1;
    std::atomic<bool> settingsPending{false};

    std::array<OutputPinM*, 3> outputsM{};
    std::array<OutputPinS*, 3> outputsS{};
    EnumParam* mode = nullptr;
    EnumParam* channel = nullptr;
    EnumParam* power = nullptr;
    EnumParam* directSc = nullptr;
};

/** Registers the side-chain module. Message thread. */
void registerSidechainModule (DspModuleFactory& factory);
