#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/pins/ChannelPins.h"
#include "modules/processing/FiltBuilder.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>

#include <array>

class ADspParam;
class DspModuleFactory;
class EnumParam;

//==============================================================================
/**
    Base of the modules that put one filter builder into the graph: "In", "Out" and the parameters
    "Freq", "Q", and where the kind has them "Width", "Type" ("1-pole", "2-pole") and "Filter". Mono
    or stereo by the factory's variant.

    "Q" is the Chebyshev ripple in dB. At "2-pole" the low-pass, high-pass, band-pass and band-stop
    modules raise their output by the same number of dB, which an even-order Chebyshev design loses
    at its pass band's reference; the gain is applied before the overflow guard.

    Parameter changes travel in two steps: the parameter tick (the clock's slow list on the audio
    thread, or refreshParams() on the message thread) records the values; the next block or latency
    probe applies them on the audio thread before it filters. A latency probe first runs a parameter
    tick, then answers with the downstream answer plus the samples the configuration adds.
*/
class FilterModule : public ADspModule
{
public:
    /** Leaves the parameter clock; the builders go with the module. Message thread. */
    ~FilterModule() override;

    /** Clears the builders' overflow flags and gives them the module's rate. */
    void sampleRateChanged() override;

    /** Records "Freq", "Width", "Q", "Type" and "Filter" at the slice's first sample. */
    void paramClockTick (int numSamples) override;

    //==============================================================================
    int getNumChannels() const noexcept { return channels; }

    /** The builder that filters (the multimode module's one of its current mode). */
    const FiltBuilder& getBuilder() const noexcept { return *builders[(size_t) active]; }

    /** The "Type" choice last applied: 0 "1-pole", 1 "2-pole". */
    int getTypeIndex() const noexcept { return typeIndex; }

    /** The make-up gain in dB that "2-pole" applies (the last "Q" read); 0 where none applies. */
    float getGainDb() const noexcept { return gainDb; }

    /** The samples the module adds to a latency probe in its current configuration. */
    virtual int getAddedLatency() const noexcept = 0;

    ADspParam* getFreqParam() const noexcept { return freqParam; }
    ADspParam* getQParam() const noexcept { return qParam; }
    ADspParam* getWidthParam() const noexcept { return widthParam; }
    EnumParam* getTypeParam() const noexcept { return typeParam; }
    EnumParam* getFilterParam() const noexcept { return filterParam; }

    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

protected:
    /** The values a parameter tick records, in this order. */
    enum TuningValue
    {
        tuneFreq,
        tuneWidth,
        tuneQ,
        tuneType,
        tuneFilter,
        numTuningValues
    };

    using Tuning = std::array<float, numTuningValues>;

    /** Which parameters a member has. */
    enum Layout
    {
        freqQType,           ///< Freq, Q, Type
        freqWidthQType,      ///< Freq, Width, Q, Type
        filterFreqWidthQType ///< Filter, Freq, Width, Q, Type
    };

    /**
        Creates the pins and the parameters of the layout (Type set to "2-pole"); the member then
        creates its builders and calls finishConstruction(). Message thread.
    */
    FilterModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent,
                  const char* className, Layout layout);

    /** Applies the parameters once and joins the parameter clock. Message thread. */
    void finishConstruction();

    /** Tunes the builders to recorded values. Audio thread (or under the engine's busy flag). */
    virtual void applyTuning (const Tuning& tuning) noexcept = 0;

    /** Whether the block path multiplies by the make-up gain. */
    virtual bool scalesOutput() const noexcept { return typeIndex > 0; }

    /** Takes the values the last parameter tick recorded, if any changed. */
    void applyPending() noexcept;

    /** The order step of the low-pass, high-pass, band-pass and band-stop modules. */
    void applyOrder (int newTypeIndex) noexcept;

    /** Stores the make-up gain from "Q". */
    void setGainDb (float decibels) noexcept;

    std::array<FiltBuilder::Holder, 4> builders;
    int active = 0;
    const int channels;
    int typeIndex = 1;
    float gainDb = 0.0f;
    float gain = 1.0f;

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;

    module_support::PendingValues<numTuningValues> pending;
    ADspParam* freqParam = nullptr;
    ADspParam* qParam = nullptr;
    ADspParam* widthParam = nullptr;
    EnumParam* typeParam = nullptr;
    EnumParam* filterParam = nullptr;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterModule)
};

//==============================================================================
/** Chebyshev I low-pass, order 1 or 2 by "Type", cut-off "Freq", ripple "Q" dB. Adds 2 to a probe. */
class LpModule : public FilterModule
{
public:
    LpModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);
    int getAddedLatency() const noexcept override { return 2; }

protected:
    void applyTuning (const Tuning& tuning) noexcept override;
};

/** Chebyshev I high-pass, as the low-pass. Adds 1 to a probe at "1-pole", 2 at "2-pole". */
class HpModule : public FilterModule
{
public:
    HpModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);
    int getAddedLatency() const noexcept override { return typeIndex > 0 ? 2 : 1; }

protected:
    void applyTuning (const Tuning& tuning) noexcept override;
};

/**
    Chebyshev I band-pass from Freq - Width/2 to Freq + Width (so centred at Freq + Width/4, 1.5 x
    Width wide: stored algorithms rely on these edges). Adds 2 to a probe at "1-pole", 4 at "2-pole".
*/
class BpModule : public FilterModule
{
public:
    BpModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);
    int getAddedLatency() const noexcept override { return typeIndex > 0 ? 4 : 2; }

protected:
    void applyTuning (const Tuning& tuning) noexcept override;
};

/** Chebyshev I band-stop ("Notch") from Freq to Freq + Width. Latency as the band-pass. */
class BsModule : public FilterModule
{
public:
    BsModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);
    int getAddedLatency() const noexcept override { return typeIndex > 0 ? 4 : 2; }

protected:
    void applyTuning (const Tuning& tuning) noexcept override;
};

/**
    RBJ all-pass ("Allpass RBJ") at "Freq" with Q 0.5. "Width", "Q" and "Type" exist for stored
    algorithms and act on nothing. Adds 4 to a probe.
*/
class ApModule : public FilterModule
{
public:
    ApModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);
    int getAddedLatency() const noexcept override { return 4; }

protected:
    void applyTuning (const Tuning& tuning) noexcept override;
};

/**
    A Chebyshev I filter whose kind ("Filter": "LP", "HP", "BP", "BS") and order ("Type") can change
    while it runs, tuned by setBand (Freq, Freq + Width): the band designs span Freq .. Freq + Width,
    the low-pass and high-pass cut off at Freq + Width/2. The four designs are made at construction;
    a change of kind or order switches to the kind's design, sets its order and starts it from a
    clean state, without allocating. No make-up gain. Adds to a probe: "LP", "HP" 1 at "1-pole" and
    2 at "2-pole"; "BP", "BS" 2 and 4.
*/
class MultimodeModule : public FilterModule
{
public:
    MultimodeModule (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);
    int getAddedLatency() const noexcept override;

    /** The "Filter" choice in use: 0 "LP", 1 "HP", 2 "BP", 3 "BS". */
    int getFilterIndex() const noexcept { return active; }

protected:
    void applyTuning (const Tuning& tuning) noexcept override;
    bool scalesOutput() const noexcept override { return false; }

private:
    bool configured = false;
};

//==============================================================================
/**
    Removes DC: a two-pole Chebyshev I high-pass at 20 Hz with 0.01 dB ripple. No parameters, not
    on the parameter clock. Adds 2 to a probe.
*/
class DcFilter : public ADspModule
{
public:
    DcFilter (int typeId, const juce::String& name, float sampleRate, bool stereo, ADspModule* parent);

    /** Clears the builder's overflow flag and gives it the module's rate. */
    void sampleRateChanged() override;

    void paramClockTick (int) override {}

    const FiltBuilder& getBuilder() const noexcept { return *builder; }
    int getNumChannels() const noexcept { return channels; }
    InputPinM* getInputM() const noexcept { return inputM; }
    InputPinS* getInputS() const noexcept { return inputS; }
    OutputPinM* getOutputM() const noexcept { return outputM; }
    OutputPinS* getOutputS() const noexcept { return outputS; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    template <int numChannels>
    int process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept;

    FiltBuilder::Holder builder;
    const int channels;
    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcFilter)
};

//==============================================================================
/** Registers the filter modules (ids 7, 8, 23, 24, 33 to 36, 100, 101, 118, 119, 186, 187). Message thread. */
void registerFilterModules (DspModuleFactory& factory);
