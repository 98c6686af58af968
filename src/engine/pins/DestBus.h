#pragma once

#include "engine/graph/ADspModule.h"

class InputPinM;
class InputPinS;

/**
    The sink of an algorithm's graph: it copies the samples pushed into it into buffers of its
    owner's choosing and answers every push with the latency it received, so every path that reaches
    it reports its latency.

    The stereo form has one input "In"; the mono form two, "In L" and "In R". The owner sets the
    buffers and their capacity and puts the write positions back to 0 before each use. Samples that
    do not fit are dropped: the position stops at the last slot, so a later block writes only that
    slot. Without a left buffer nothing is stored, so latency probes pass through a bus that is not
    set up. Type id 0, no parent, sample rate 0.

    The buffers are not owned. setBuffers() and resetPositions() run on the thread that pushes
    (the audio thread), between pushes.
*/
class DestBus : public ADspModule
{
public:
    /** A stereo bus with "In" when stereo is true, else a mono bus with "In L" and "In R". Message thread. */
    DestBus (const juce::String& name, bool stereo);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /** Sets the buffers (right may be null) and the number of floats each can take. */
    void setBuffers (float* left, float* right, int capacity) noexcept;

    /** Puts both write positions back to 0. */
    void resetPositions() noexcept;

    int getLeftPos() const noexcept { return leftPos; }
    int getRightPos() const noexcept { return rightPos; }
    int getCapacity() const noexcept { return capacity; }

    /** The stereo input (null in the mono form). */
    InputPinS* getStereoInput() const noexcept { return stereoIn; }

    /** The left and right mono inputs (null in the stereo form). */
    InputPinM* getLeftInput() const noexcept { return leftIn; }
    InputPinM* getRightInput() const noexcept { return rightIn; }

private:
    int captureLeft (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int captureRight (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int captureStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    /** Copies what fits at pos and moves pos on, stopping at the last slot. */
    void capture (float* buffer, const float* samples, int numSamples, int& pos) const noexcept;

    float* leftBuffer = nullptr;
    float* rightBuffer = nullptr;
    int capacity = 0;
    int leftPos = 0;
    int rightPos = 0;

    InputPinS* stereoIn = nullptr;
    InputPinM* leftIn = nullptr;
    InputPinM* rightIn = nullptr;
};
