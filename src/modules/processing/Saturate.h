#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class IntegerParam;

/**
    A soft-clipping waveshaper ("Saturation") with two odd curves of drive k, both passing through
    0 and +-1 and equal to the input at k = 0:

    - "A": y = (k + 1) x / (k |x| + 1), with k = 10 a / (1 - a);
    - "B": y = (k |x| + 1) x / (k x^2 + 1), with k = 40 a / (1 - a);

    where a is "Amount" (0..0.999). The mono variant can run the curve at four times the rate
    ("Oversample" "ON", two half-band polyphase IIR stages), where "Skew" is added before the curve
    (making it asymmetric, so the output then carries DC) and the curve is applied "Stages" times in
    a row. The stereo variant always shapes at the base rate, once, without skew. The oversampling
    filters' delay is not reported as latency; the module adds none.

    "Type" is read every block; the other parameters are recorded by the tick (audio or message
    thread) and applied by the next block.
*/
class Saturate : public ADspModule
{
public:
    /** Mono for variant 0, stereo otherwise. Prepares the oversampler for 64-sample blocks. Message thread. */
    Saturate (int typeId, const juce::String& name, double sampleRate, int variant, ADspModule* parent);

    /** Leaves the parameter clock. */
    ~Saturate() override;

    void sampleRateChanged() override {}

    /** Records "Amount", "Type", "Oversample", "Skew" and "Stages". */
    void paramClockTick (int numSamples) override;

    /** The drive of an amount for curve "A" (type 0) or "B" (type 1). */
    static float driveFor (float amount, int type) noexcept;

    /** One sample through curve "A" (type 0) or "B" (type 1) with drive k. */
    static float shape (float x, float k, int type) noexcept
    {
        const float m = std::abs (x);
        return type == 0 ? (k + 1.0f) * x / (k * m + 1.0f) : (k * m + 1.0f) * x / (k * x * x + 1.0f);
    }

    bool isStereo() const noexcept { return stereo; }
    float getDrive() const noexcept { return drive; }
    bool isOversampling() const noexcept { return oversampling; }
    float getSkew() const noexcept { return skew; }
    int getStages() const noexcept { return stages; }

    ADspParam* getAmountParam() const noexcept { return amountParam; }
    EnumParam* getTypeParam() const noexcept { return typeParam; }
    EnumParam* getOversampleParam() const noexcept { return oversampleParam; }
    ADspParam* getSkewParam() const noexcept { return skewParam; }
    IntegerParam* getStagesParam() const noexcept { return stagesParam; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

private:
    enum Value
    {
        valueAmount,
        valueType,
        valueOversample,
        valueSkew,
        valueStages,
        numValues
    };

    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;
    void applyPending() noexcept;

    const bool stereo;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;
    ADspParam* amountParam = nullptr;
    EnumParam* typeParam = nullptr;
    EnumParam* oversampleParam = nullptr;
    ADspParam* skewParam = nullptr;
    IntegerParam* stagesParam = nullptr;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    float drive = 0.0f;
    float skew = 0.0f;
    bool oversampling = false;
    int stages = 1;
    std::array<float, module_support::maxBlock> work{};
    module_support::PendingValues<numValues> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Saturate)
};

/** Registers the saturation module (ids 28 and 40). Message thread. */
void registerSaturateModule (DspModuleFactory& factory);
