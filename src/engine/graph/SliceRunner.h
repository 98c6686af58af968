#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class DestBus;

/**
    Runs host blocks of any length through a graph that only takes slices of exactly 64 samples.

    The runner queues the input of up to four channels (main left, main right, side-chain left,
    side-chain right), hands its client every whole slice that the queue holds beyond its last 1 to
    64 samples, collects what the graph writes into the capture bus and hands back the oldest
    samples. A prime starts the queue again with 64 zeros, so from then on each output sample is the
    graph's output for the input sample 64 positions earlier: the run adds one slice to the graph's
    own latency. The queued input and the output produced beyond the block are carried to the next
    block.

    Thread rules (the owner's busy flag keeps the two threads apart):
    - prepare(), ensureCaptureBus(), disconnectCaptureBus(), release() and setGraphLatency() run on
      the message thread while no block runs;
    - run() runs on the audio thread and allocates nothing once prepare() has sized the buffers and
      ensureCaptureBus() has made the bus;
    - requestPrime() is safe from any thread.

    The graph's output pin stays connected to the capture bus between blocks: before that graph is
    deleted, disconnectCaptureBus() lets go of it.
*/
class SliceRunner
{
public:
    /** The number of samples the graph runs at once; the output lags the input by this much. */
    static constexpr int sliceSize = 64;

    /** The input channels: main left, main right, side-chain left, side-chain right. */
    static constexpr int numInputChannels = 4;

    /** The block length the buffers take when a block comes before prepare(). */
    static constexpr int defaultBlockSize = 512;

    /** The channels of a block: left only, left and right, or both pairs with the side chain. */
    enum class Form
    {
        mono,
        stereo,
        sidechain
    };

    /** The input samples of the channels (null reads as silence); the first in the mono form, two in the stereo form.
     */
    using Inputs = std::array<const float*, numInputChannels>;

    /**
        What the runner drives: the graph of a compound (or a test's stand-in). Every call comes from
        run() on the audio thread and must neither block nor allocate.
    */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** A primed block is about to run its first slice (the queue starts again with 64 zeros). */
        virtual void queuePrimed (Form form) noexcept { juce::ignoreUnused (form); }

        /** Connects the graph's output to the capture bus; called before the slices of each piece. */
        virtual void connectCapture (DestBus& bus, Form form) noexcept { juce::ignoreUnused (bus, form); }

        /**
            Runs one slice: 64 samples per channel, each at inputs[channel]. Only the channels of the
            form hold this block's samples. The graph's output goes to the capture bus.
        */
        virtual void runSlice (Form form, const Inputs& inputs) noexcept = 0;
    };

    /** A runner without buffers or capture bus; prepare() or the first block sizes them. */
    SliceRunner();

    /** Disconnects and deletes the capture bus. */
    ~SliceRunner();

    //==============================================================================
    /**
        Sizes the buffers for blocks of up to maximumBlockSize samples (at least one slice); a larger
        block runs in pieces of this size with the same result. Message thread.
    */
    void prepare (int maximumBlockSize);

    /** Frees the buffers and deletes the capture bus. Message thread. */
    void release();

    /** The block length the buffers take at once; 0 before prepare(). */
    int getBufferCapacity() const noexcept { return bufferCapacity; }

    /**
        Creates the capture bus, with stereo inputs or two mono inputs, unless one of that kind
        exists; a bus of the other kind is disconnected and replaced. Message thread (the first
        block makes a mono bus when there is none).
    */
    void ensureCaptureBus (bool stereo);

    /** The bus into which the graph writes its output; null until ensureCaptureBus() or the first block. */
    DestBus* getCaptureBus() const noexcept { return captureBus.get(); }

    /** Disconnects every input of the capture bus, so that the graph it hears can go. Message thread. */
    void disconnectCaptureBus() noexcept;

    //==============================================================================
    /** Makes the next block start the queue again with 64 zeros and no carried output. Any thread. */
    void requestPrime() noexcept { prime.store (true); }

    /** True while a prime waits for the next block. */
    bool isPrimePending() const noexcept { return prime.load(); }

    /**
        Runs one block of numSamples (0 or more) samples: queues its input, runs the client on every
        whole slice beyond the last 1 to 64 queued samples, and writes numSamples output samples to
        outLeft and, in the stereo forms, to outRight when it is not null. Input and output may be
        the same buffers. Audio thread.
    */
    void run (Client& client, Form form, const Inputs& inputs, float* outLeft, float* outRight,
              int numSamples) noexcept;

    /** The input samples waiting in the queue for the next block (1 to 64 after a primed run). */
    int getQueuedInputCount() const noexcept { return inputCarryCount; }

    /** The output samples produced beyond the last block, handed back first by the next one. */
    int getCarriedOutputCount() const noexcept { return outputCarryCount; }

    //==============================================================================
    /**
        Stores and returns the latency of the whole run: the graph's own (a negative one, from a
        graph whose input does not reach its output, counts as 0) plus the slice the queue holds
        back. Message thread.
    */
    int setGraphLatency (int graphLatency) noexcept;

    /** The latency stored last; 0 before the first setGraphLatency(). */
    int getLatency() const noexcept { return latency; }

private:
    void allocateBuffers (int capacity);
    void runPiece (Client& client, Form form, const Inputs& inputs, float* outLeft, float* outRight,
                   int numSamples) noexcept;

    std::atomic<bool> prime{false};
    int latency = 0;
    std::unique_ptr<DestBus> captureBus;

    // Per input channel a queue of the input samples, and two output buffers, each capacity + 128
    // floats; the carries hold what one block leaves for the next.
    int bufferCapacity = 0;
    std::array<std::vector<float>, numInputChannels> fifo;
    std::array<std::vector<float>, 2> outputs;
    std::array<std::array<float, 2 * sliceSize>, numInputChannels> inputCarry{};
    std::array<std::array<float, 2 * sliceSize>, 2> outputCarry{};
    int inputCarryCount = 0;
    int outputCarryCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliceRunner)
};
