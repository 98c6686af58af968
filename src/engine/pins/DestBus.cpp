/*
 * Copies pushed samples into borrowed buffers, each block following the last, and hands the given
 * latency back as the answer. The input pins call the capture methods, which skip storage for
 * empty blocks or a null buffer and otherwise share one copy routine. Setting buffers leaves the
 * write positions alone, so a new buffer is filled from its start only after a reset.
 */
#include "engine/pins/DestBus.h"

#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"

#include <algorithm>

DestBus::DestBus (const juce::String& name, bool stereo) : ADspModule (0, name, 0.0, nullptr)
{
    setClassName ("DestBus");

    if (stereo)
    {
        stereoIn = new InputPinS (this, "In", &DestBus::captureStereo, false);
        addInputPinS (stereoIn);
    }
    else
    {
        leftIn = new InputPinM (this, "In L", &DestBus::captureLeft, false);
        addInputPinM (leftIn);
        rightIn = new InputPinM (this, "In R", &DestBus::captureRight, false);
        addInputPinM (rightIn);
    }
}

void DestBus::setBuffers (float* left, float* right, int newCapacity) noexcept
{
    leftBuffer = left;
    rightBuffer = right;
    capacity = newCapacity;
}

void DestBus::resetPositions() noexcept
{
    leftPos = 0;
    rightPos = 0;
}

void DestBus::capture (float* buffer, const float* samples, int numSamples, int& pos) const noexcept
{
    // With capacity 8 and pos 6, four samples fill slots 6 and 7, the rest drop, and pos goes to
    // 10 and then back to 7.
    for (int i = 0; i < numSamples && pos + i < capacity; ++i)
        buffer[pos + i] = samples[i];

    pos += numSamples;

    // Never below 0: with no capacity at all the position must not point in front of the buffer.
    if (pos >= capacity)
        pos = std::max (0, capacity - 1);
}

int DestBus::captureLeft (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (silent);

    if (numSamples > 0 && leftBuffer != nullptr)
        capture (leftBuffer, samples, numSamples, leftPos);

    return latency;
}

int DestBus::captureRight (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (silent);

    if (numSamples > 0 && rightBuffer != nullptr)
        capture (rightBuffer, samples, numSamples, rightPos);

    return latency;
}

int DestBus::captureStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (silent);

    if (numSamples <= 0 || leftBuffer == nullptr)
        return latency;

    if (rightBuffer != nullptr)
    {
        // Both channels must start at the same slot, so the right one works on a copy of leftPos;
        // rightPos does not move here.
        int pos = leftPos;
        capture (rightBuffer, right, numSamples, pos);
    }

    capture (leftBuffer, left, numSamples, leftPos);
    return latency;
}
