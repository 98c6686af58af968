/*
 * Turns blocks of arbitrary length into 64-sample slices for a client and reassembles what the
 * client's graph writes into blocks of the original length. run() splits a block into pieces that
 * fit the buffers. For each piece, runPiece() puts the carried input ahead of the new samples in
 * fifo, lets the client write through the capture bus into outputs, and keeps both remainders for
 * the next piece. The buffers and the bus must exist before a piece runs, so run() creates
 * whichever is missing.
 */
#include "engine/graph/SliceRunner.h"

#include "engine/pins/DestBus.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"

#include <algorithm>
#include <cstring>

namespace
{
void copySamples (float* dest, const float* source, int numSamples) noexcept
{
    // Cast to size_t, a negative count would become a huge length.
    if (numSamples <= 0)
        return;

    if (source != nullptr)
        std::memmove (dest, source, sizeof (float) * static_cast<size_t> (numSamples));
    else
        std::fill (dest, dest + numSamples, 0.0f);
}

int channelCount (SliceRunner::Form form) noexcept
{
    switch (form)
    {
        case SliceRunner::Form::mono:
            return 1;
        case SliceRunner::Form::stereo:
            return 2;
        case SliceRunner::Form::sidechain:
            return SliceRunner::numInputChannels;
    }

    return 1;
}
} // namespace

//==============================================================================
SliceRunner::SliceRunner() = default;

SliceRunner::~SliceRunner()
{
    disconnectCaptureBus();
}

void SliceRunner::prepare (int maximumBlockSize)
{
    allocateBuffers (maximumBlockSize);
}

void SliceRunner::release()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (auto& buffer : fifo)
        std::vector<float>().swap (buffer);

    for (auto& buffer : outputs)
        std::vector<float>().swap (buffer);

    bufferCapacity = 0;
    disconnectCaptureBus();
    captureBus.reset();
}

void SliceRunner::allocateBuffers (int capacity)
{
    bufferCapacity = std::max (capacity, sliceSize);
    // The two extra slices hold the queued input ahead of a block and the output that whole slices
    // produce past its end. runPiece() clears this whole margin in outputs, so the two sizes must
    // change together.
    const auto size = static_cast<size_t> (bufferCapacity + 2 * sliceSize);

    for (auto& buffer : fifo)
        buffer.assign (size, 0.0f);

    for (auto& buffer : outputs)
        buffer.assign (size, 0.0f);
}

void SliceRunner::ensureCaptureBus (bool stereo)
{
    // Only a stereo bus has a stereo input, so that pointer tells the kind of the existing bus.
    if (captureBus != nullptr && (captureBus->getStereoInput() != nullptr) == stereo)
        return;

    disconnectCaptureBus();
    captureBus = std::make_unique<DestBus> ("CaptureBus", stereo);
}

void SliceRunner::disconnectCaptureBus() noexcept
{
    if (captureBus == nullptr)
        return;

    if (auto* in = captureBus->getStereoInput())
        in->disconnect();

    if (auto* in = captureBus->getLeftInput())
        in->disconnect();

    if (auto* in = captureBus->getRightInput())
        in->disconnect();
}

int SliceRunner::setGraphLatency (int graphLatency) noexcept
{
    // A graph latency of 100 gives 164; -1 gives 64.
    latency = std::max (graphLatency, 0) + sliceSize;
    return latency;
}

//==============================================================================
void SliceRunner::run (Client& client, Form form, const Inputs& inputs, float* outLeft, float* outRight,
                       int numSamples) noexcept
{
    numSamples = std::max (numSamples, 0);

    // Only without a prepare() and a bus does this allocate, on the first block.
    if (captureBus == nullptr)
        ensureCaptureBus (false);

    // With a capacity of 0, runPiece() would write into empty vectors.
    if (bufferCapacity == 0)
        allocateBuffers (defaultBlockSize);

    // A block larger than the buffers runs in pieces; the queue makes the result the same.
    for (int done = 0; done < numSamples || (numSamples == 0 && done == 0);)
    {
        // Each piece queues its input before it writes the same stretch of output, so processing
        // in place never overwrites input still to be read.
        const int piece = std::min (numSamples - done, bufferCapacity);
        Inputs pieceInputs;

        for (size_t c = 0; c < pieceInputs.size(); ++c)
            pieceInputs[c] = inputs[c] != nullptr ? inputs[c] + done : nullptr;

        runPiece (client, form, pieceInputs, outLeft + done, outRight != nullptr ? outRight + done : nullptr, piece);
        done += piece;

        // An empty block still makes one pass, so a pending prime takes effect; done stays 0, so
        // without this break the loop would not end.
        if (piece == 0)
            break;
    }
}

void SliceRunner::runPiece (Client& client, Form form, const Inputs& inputs, float* outLeft, float* outRight,
                            int numSamples) noexcept
{
    const int numChannels = channelCount (form);
    // Reading and clearing in one atomic step keeps a request that arrives later for the next
    // piece.
    const bool priming = prime.exchange (false);
    int fill = 0;

    if (priming)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill_n (fifo[(size_t) c].data(), sliceSize, 0.0f);

        fill = sliceSize;
        outputCarryCount = 0;
        client.queuePrimed (form);
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            copySamples (fifo[(size_t) c].data(), inputCarry[(size_t) c].data(), inputCarryCount);

        fill = inputCarryCount;
    }

    const int total = fill + numSamples;

    for (int c = 0; c < numChannels; ++c)
        copySamples (fifo[(size_t) c].data() + fill, inputs[(size_t) c], numSamples);

    // Whatever the graph does not write stays silent.
    for (auto& buffer : outputs)
        std::fill_n (buffer.data(), numSamples + 2 * sliceSize, 0.0f);

    int outFill = 0;

    if (!priming)
    {
        copySamples (outputs[0].data(), outputCarry[0].data(), outputCarryCount);
        copySamples (outputs[1].data(), outputCarry[1].data(), outputCarryCount);
        outFill = outputCarryCount;
    }

    client.connectCapture (*captureBus, form);
    // The graph writes directly behind the carried output, and the length given is the room left
    // up to one slice past the piece.
    captureBus->setBuffers (outputs[0].data() + outFill, form == Form::mono ? nullptr : outputs[1].data() + outFill,
                            numSamples - outFill + sliceSize);
    captureBus->resetPositions();

    // Rounds so that 1 to 64 samples stay queued: a primed block of 100 has total 164, runs 2
    // slices and keeps 36, while a total of exactly 128 runs 1 and keeps 64.
    const int numSlices = total > sliceSize ? (total - sliceSize - 1) / sliceSize + 1 : 0;

    for (int i = 0; i < numSlices; ++i)
    {
        const auto offset = static_cast<size_t> (i * sliceSize);
        Inputs slice;

        for (size_t c = 0; c < slice.size(); ++c)
            slice[c] = fifo[c].data() + offset;

        client.runSlice (form, slice);
    }

    const int consumed = numSlices * sliceSize;
    inputCarryCount = total - consumed;

    for (int c = 0; c < numChannels; ++c)
        copySamples (inputCarry[(size_t) c].data(), fifo[(size_t) c].data() + consumed, inputCarryCount);

    copySamples (outLeft, outputs[0].data(), numSamples);

    // In the mono form outRight is left untouched.
    if (form != Form::mono && outRight != nullptr)
        copySamples (outRight, outputs[1].data(), numSamples);

    // After a prime, carried input and output add up to 64: the block of 100 leaves 36 and 128 -
    // 100 = 28, and a second one leaves 8 and 56. A block of 10 then runs no slice and passes on
    // 46 of those 56.
    const int newCarry = (priming ? 0 : outputCarryCount) + consumed - numSamples;

    if (newCarry >= 0)
    {
        const int kept = std::min (newCarry, 2 * sliceSize);
        copySamples (outputCarry[0].data(), outputs[0].data() + numSamples, kept);
        copySamples (outputCarry[1].data(), outputs[1].data() + numSamples, kept);
        outputCarryCount = kept;
    }
}
