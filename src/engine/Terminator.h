#pragma once

#include "engine/ADspModule.h"

class ADspParam;
class InputPinM;
class InputPinS;
class OutputPinM;
class OutputPinS;

/**
    A mono audio input or output of an algorithm: blocks pushed into "Mono In" pass unchanged to
    "Mono Out". An input terminator exposes its input pin (the compound feeds it), an output
    terminator its output pin. Its "IsInput" parameter says which it is (1 or 0).
*/
class Terminator : public ADspModule
{
public:
    /** An input terminator when isInput is true, else an output terminator. Message thread. */
    Terminator (int typeId, const juce::String& name, double sampleRate, bool isInput, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    InputPinM* getInput() const noexcept { return input; }
    OutputPinM* getOutput() const noexcept { return output; }
    ADspParam* getIsInputParam() const noexcept { return isInputParam; }

private:
    int passThrough (const float* samples, int numSamples, int latency, bool silent) noexcept;

    InputPinM* input;
    OutputPinM* output;
    ADspParam* isInputParam;
};

/**
    A stereo audio input or output of an algorithm: blocks pushed into "St In" pass unchanged to
    "St Out". Otherwise as Terminator.
*/
class TerminatorS : public ADspModule
{
public:
    /** An input terminator when isInput is true, else an output terminator. Message thread. */
    TerminatorS (int typeId, const juce::String& name, double sampleRate, bool isInput, ADspModule* parent);

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    InputPinS* getInput() const noexcept { return input; }
    OutputPinS* getOutput() const noexcept { return output; }
    ADspParam* getIsInputParam() const noexcept { return isInputParam; }

private:
    int passThrough (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    InputPinS* input;
    OutputPinS* output;
    ADspParam* isInputParam;
};
