/*
 * Plays the input back ever more slowly once "Power" rises, from a recording that begins at that
 * moment. The observer turns parameter changes into atomics and counts the rises of "Power"; the
 * block path compares that count with the one it last took to know when to restart. Each block is
 * recorded before it is played, so the read position, starting level with the write position and
 * never faster, finds its samples in place.
 */
#include "modules/signal/TapeStop.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>

using namespace module_support;

TapeStop::TapeStop (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), buffer1 ((size_t) bufferLength, 0.0f),
      buffer2 ((size_t) bufferLength, 0.0f)
{
    setClassName ("TapeStop");

    addInputPinS (input = new InputPinS (this, "In", &TapeStop::processBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    addParam (power = new IntegerParam (this, "Power", 0.0f, 1.0f, 0.0f, true));
    power->addObserver (this);
    addParam (stopFactor = new ADspParam (this, "StopFactor", 0.0f, 1.0f, 0.5f, false, true));
    stopFactor->addObserver (this);
}

TapeStop::~TapeStop()
{
    power->removeObserver (this);
    stopFactor->removeObserver (this);
}

void TapeStop::update (Observable* source, int code)
{
    // Returns before either parameter is read, since one of them is being destroyed.
    if (code == ChangeCode::paramDestroyed)
        return;

    if (source == static_cast<Observable*> (power))
    {
        // The value set, not a smoothing step on the way to it.
        const float value = power->getValue();
        // The exchange yields the previous value, so only a crossing counts: 0.2 to 0.7 is a rise,
        // 0.7 to 1.0 is not.
        const float before = lastPower.exchange (value, std::memory_order_relaxed);
        const bool on = value > 0.5f;

        // The run-down's restart is counted before "on" is published, so that the block that
        // sees the power on also sees the restart.
        if (on && !(before > 0.5f))
            starts.fetch_add (1, std::memory_order_relaxed);

        powered.store (on, std::memory_order_release);
    }
    else if (source == static_cast<Observable*> (stopFactor))
    {
        factor.store (stopFactor->getValue(), std::memory_order_relaxed);
    }
}

int TapeStop::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples <= 0)
        return writeProbe<2> (*output, latency, silent);

    const int n = std::min (numSamples, maxBlock);
    // Acquire pairs with the release in update(): a block that sees the power on also sees the
    // count raised before it, so starts can be read relaxed.
    const bool on = powered.load (std::memory_order_acquire);
    const auto requested = starts.load (std::memory_order_relaxed);

    if (!on)
    {
        stopping = false;
        startsTaken = requested;
        speed = 1.0f;
        return output->write (left, right, n, latency, silent);
    }

    // Several rises since the last block cause one restart. Both positions return to 0, so the old
    // recording is overwritten from its beginning.
    if (requested != startsTaken)
    {
        startsTaken = requested;
        writeCount = 0;
        readPosition = 0.0f;
        speed = 1.0f;
        stepCounter = 0;
        stopping = true;
    }

    if (!stopping)
    {
        speed = 1.0f;
        return output->write (left, right, n, latency, silent);
    }

    // Recording ends when the buffer is full or the speed has reached 0, as the read position then
    // no longer moves.
    if (speed > 0.0f)
        for (int i = 0; i < n && writeCount < (std::uint32_t) bufferLength; ++i, ++writeCount)
        {
            buffer1[writeCount] = left[i];
            buffer2[writeCount] = right[i];
        }

    const float stepFactor = factor.load (std::memory_order_relaxed);
    Buffers<2> out;
    int i = 0;

    for (; i < n && readPosition < (float) bufferLength; ++i)
    {
        const int k = (int) readPosition;
        // Linear interpolation between neighbours: position 10.25 takes 0.75 of sample 10 and 0.25
        // of sample 11. At the last index the neighbour wraps to 0 to stay inside the buffer.
        const float f = readPosition - std::floor (readPosition);
        const int next = k + 1 >= bufferLength ? 0 : k + 1;
        out[0][(size_t) i] = f * buffer1[(size_t) next] + (1.0f - f) * buffer1[(size_t) k];
        out[1][(size_t) i] = f * buffer2[(size_t) next] + (1.0f - f) * buffer2[(size_t) k];
        readPosition += speed;

        // True on every 46th sample, when the counter has reached 45. With a factor of 0.5 the
        // speed is 1 for 46 samples, then 0.5, then 0.25. With a factor of 1 it never drops, and
        // the buffer is played to its end.
        if (stepCounter > stepInterval - 2)
        {
            stepCounter = 0;
            speed *= stepFactor;

            // Repeated multiplication would only creep towards 0. The cut gives the exact 0 that
            // stops the recording; with a factor of 0.5 it comes at the 34th step, after 1564
            // samples.
            if ((double) speed < 1.0e-10)
                speed = 0.0f;
        }
        else
        {
            ++stepCounter;
        }
    }

    // Past the end of the recording there is nothing to play.
    for (; i < n; ++i)
        out[0][(size_t) i] = out[1][(size_t) i] = 0.0f;

    return output->write (out[0].data(), out[1].data(), n, latency, silent);
}

//==============================================================================
void registerTapeStopModule (DspModuleFactory& factory)
{
    factory.registerClass (
        "TapeStop",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<TapeStop> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
