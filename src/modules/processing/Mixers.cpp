#include "modules/processing/Mixers.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/VolParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>

AMixerBase::AMixerBase (int typeId, const juce::String& name, double rate, int inputCount, ADspModule* parentModule,
                        bool hasVolumeParams)
    : ADspModule (typeId, name, rate, parentModule),
      fullMask (inputCount >= 32 ? 0xffffffffu : (1u << inputCount) - 1u), probeMask (fullMask), numInputs (inputCount),
      withVolumes (hasVolumeParams)
{
    jassert (numInputs >= 1 && numInputs <= maxInputs);
    gains.fill (1.0f);
}

AMixerBase::~AMixerBase()
{
    if (auto* clock = getParamClock())
        clock->removeModule (this);
}

void AMixerBase::addVolumes (const juce::String& paramHelpKey)
{
    for (int i = 0; i < numInputs; ++i)
    {
        auto* param = new VolParam (this, "Vol " + juce::String (i + 1), -96.0f, 0.0f, 0.0f, true);
        param->setHelpKey (paramHelpKey);
        addParam (param);
        volumes[(size_t) i] = param;
    }

    if (auto* clock = getParamClock())
        clock->addModule (this);
}

//==============================================================================
const ADspConnectable* AMixerBase::inputPin (int index) const noexcept
{
    // A mixer has inputs of one kind only.
    const auto i = (size_t) index;

    if (i < getInputPinsM().size())
        return getInputPinsM()[i];

    if (i < getInputPinsS().size())
        return getInputPinsS()[i];

    return nullptr;
}

bool AMixerBase::inputHasSource (int index) const noexcept
{
    const auto i = (size_t) index;

    if (i < getInputPinsM().size())
        return getInputPinsM()[i]->isConnected();

    if (i < getInputPinsS().size())
        return getInputPinsS()[i]->isConnected();

    return false;
}

void AMixerBase::recount() noexcept
{
    for (int i = 0; i < numInputs; ++i)
        connected[(size_t) i] = inputHasSource (i);

    updateLiveCount();
}

void AMixerBase::updateLiveCount() noexcept
{
    int live = 0;

    for (int i = 0; i < numInputs; ++i)
        if (connected[(size_t) i] && !inactive[(size_t) i])
            ++live;

    liveCount = live;

    // With no live input left, nothing can complete the gather that was under way; its blocks
    // would otherwise turn up in the first sum after an input comes back.
    if (liveCount == 0)
    {
        received = 0;
        clearAccumulators();
    }
}

void AMixerBase::forgetSilence (const ADspConnectable* pin) noexcept
{
    for (int i = 0; i < numInputs; ++i)
        if (inputPin (i) == pin)
            inactive[(size_t) i] = false;
}

void AMixerBase::updateGains() noexcept
{
    for (int i = 0; i < numInputs; ++i)
    {
        const auto* param = volumes[(size_t) i];

        if (param == nullptr)
            continue;

        const float decibels = param->getValueAt (0);

        if (dbHeld[(size_t) i] && decibels == lastDb[(size_t) i])
            continue;

        dbHeld[(size_t) i] = true;
        lastDb[(size_t) i] = decibels;
        gains[(size_t) i] = (float) std::pow (10.0, (double) decibels * 0.05);
    }
}

//==============================================================================
void AMixerBase::setInputActive (ADspConnectable* input, bool silent)
{
    // A notice from a modulated "Vol %d" parameter marks no input but is announced all the same.
    for (int i = 0; i < numInputs; ++i)
        if (inputPin (i) == input)
            inactive[(size_t) i] = silent;

    updateLiveCount();

    if (forwardingSilence)
    {
        // Our own silence notice came back through a loop in the graph.
        if (liveCount == 0)
        {
            allSilentSeen = true;
            return;
        }
    }
    else if (silent)
    {
        forwardingSilence = true;
        allSilentSeen = false;
        announceOnOutput (true);
        forwardingSilence = false;

        if (allSilentSeen)
        {
            clearAccumulators();
            return;
        }
    }

    if (!announcingLive)
    {
        announcingLive = true;

        if (liveCount > 0)
            announceOnOutput (false);

        announcingLive = false;
    }
}

void AMixerBase::refreshParams()
{
    recount();
    updateGains();
}

void AMixerBase::monoInputConnected (InputPinM* pin)
{
    forgetSilence (pin);
    refreshParams();
}

void AMixerBase::monoInputDisconnected (InputPinM* pin)
{
    forgetSilence (pin);
    refreshParams();
}

void AMixerBase::stereoInputConnected (InputPinS* pin)
{
    forgetSilence (pin);
    refreshParams();
}

void AMixerBase::stereoInputDisconnected (InputPinS* pin)
{
    forgetSilence (pin);
    refreshParams();
}

void AMixerBase::sampleRateChanged()
{
    clearAccumulators();
    gains.fill (1.0f);
    dbHeld.fill (false);
    updateGains();
    probeMask = fullMask;
}

void AMixerBase::reset()
{
    probeMask = fullMask;
}

void AMixerBase::paramClockTick (int)
{
    updateGains();
}

bool AMixerBase::takeProbeBit (int index) noexcept
{
    const auto bit = 1u << index;

    if ((probeMask & bit) == 0)
        return false;

    probeMask &= ~bit;
    return true;
}

bool AMixerBase::completeArrival() noexcept
{
    if (++received < liveCount)
        return false;

    received = 0;
    return true;
}

//==============================================================================
AMixer::AMixer (int typeId, const juce::String& name, double rate, int inputCount, ADspModule* parentModule,
                bool hasVolumeParams, const char* className)
    : AMixerBase (typeId, name, rate, inputCount, parentModule, hasVolumeParams)
{
    setClassName (className);
    addOutputPinM (output = new OutputPinM (this, "Out", false));

    if (hasVolumeParams)
        addVolumes ("AMixerA");

    sampleRateChanged();
    setHelpKey ("AMixer");
    addInputs (std::make_index_sequence<maxInputs>());
}

template <int index> int AMixer::inputBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return gather (index, samples, numSamples, latency, silent);
}

template <std::size_t... indices> void AMixer::addInputs (std::index_sequence<indices...>)
{
    using Callback = int (AMixer::*) (const float*, int, int, bool);
    static constexpr Callback callbacks[] = {&AMixer::inputBlock<(int) indices>...};

    for (int i = 0; i < getNumInputs(); ++i)
        addInputPinM (new InputPinM (this, "In " + juce::String (i + 1), callbacks[i], false));
}

int AMixer::gather (int index, const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples == 0)
        return takeProbeBit (index) ? output->write (samples, 0, latency, silent) : -1;

    if (getLiveCount() == 0)
        return latency;

    jassert (numSamples <= blockSize);

    if (!silent)
    {
        if (hasVolumes())
            juce::FloatVectorOperations::addWithMultiply (accumulator.data(), samples, gains[(size_t) index],
                                                          numSamples);
        else
            juce::FloatVectorOperations::add (accumulator.data(), samples, numSamples);
    }

    if (completeArrival())
    {
        std::array<float, blockSize> sum;
        std::copy_n (accumulator.data(), numSamples, sum.data());
        std::fill_n (accumulator.data(), numSamples, 0.0f);
        output->write (sum.data(), numSamples, latency, silent);
    }

    return latency;
}

void AMixer::clearAccumulators() noexcept
{
    accumulator.fill (0.0f);
}

void AMixer::announceOnOutput (bool silent)
{
    output->setActive (silent);
}

//==============================================================================
AMixerS::AMixerS (int typeId, const juce::String& name, double rate, int inputCount, ADspModule* parentModule,
                  bool hasVolumeParams, const char* className)
    : AMixerBase (typeId, name, rate, inputCount, parentModule, hasVolumeParams)
{
    setClassName (className);
    addOutputPinS (output = new OutputPinS (this, "Out", false));

    if (hasVolumeParams)
        addVolumes ("AMixerSA");

    sampleRateChanged();
    setHelpKey ("AMixerS");
    addInputs (std::make_index_sequence<maxInputs>());
}

template <int index>
int AMixerS::inputBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return gather (index, left, right, numSamples, latency, silent);
}

template <std::size_t... indices> void AMixerS::addInputs (std::index_sequence<indices...>)
{
    using Callback = int (AMixerS::*) (const float*, const float*, int, int, bool);
    static constexpr Callback callbacks[] = {&AMixerS::inputBlock<(int) indices>...};

    for (int i = 0; i < getNumInputs(); ++i)
        addInputPinS (new InputPinS (this, "In " + juce::String (i + 1), callbacks[i], false));
}

int AMixerS::gather (int index, const float* left, const float* right, int numSamples, int latency,
                     bool silent) noexcept
{
    if (numSamples == 0)
        return takeProbeBit (index) ? output->write (left, right, 0, latency, silent) : -1;

    if (getLiveCount() == 0)
        return latency;

    jassert (numSamples <= blockSize);

    if (!silent)
    {
        if (hasVolumes())
        {
            const float gain = gains[(size_t) index];
            juce::FloatVectorOperations::addWithMultiply (accumulatorLeft.data(), left, gain, numSamples);
            juce::FloatVectorOperations::addWithMultiply (accumulatorRight.data(), right, gain, numSamples);
        }
        else
        {
            juce::FloatVectorOperations::add (accumulatorLeft.data(), left, numSamples);
            juce::FloatVectorOperations::add (accumulatorRight.data(), right, numSamples);
        }
    }

    if (completeArrival())
    {
        std::array<float, blockSize> sumLeft;
        std::array<float, blockSize> sumRight;
        std::copy_n (accumulatorLeft.data(), numSamples, sumLeft.data());
        std::copy_n (accumulatorRight.data(), numSamples, sumRight.data());
        std::fill_n (accumulatorLeft.data(), numSamples, 0.0f);
        std::fill_n (accumulatorRight.data(), numSamples, 0.0f);
        output->write (sumLeft.data(), sumRight.data(), numSamples, latency, silent);
    }

    return latency;
}

void AMixerS::clearAccumulators() noexcept
{
    accumulatorLeft.fill (0.0f);
    accumulatorRight.fill (0.0f);
}

void AMixerS::announceOnOutput (bool silent)
{
    output->setActive (silent);
}

//==============================================================================
namespace
{
template <typename MixerClass> void registerMixer (DspModuleFactory& factory, const char* className)
{
    factory.registerClass (className,
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<MixerClass> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
} // namespace

void registerMixerModules (DspModuleFactory& factory)
{
    registerMixer<Mixer2> (factory, "Mixer2");
    registerMixer<Mixer3> (factory, "Mixer3");
    registerMixer<Mixer4> (factory, "Mixer4");
    registerMixer<Mixer5> (factory, "Mixer5");
    registerMixer<Mixer6> (factory, "Mixer6");
    registerMixer<Mixer8> (factory, "Mixer8");
    registerMixer<Mixer16> (factory, "Mixer16");
    registerMixer<Mixer20> (factory, "Mixer20");
    registerMixer<Mixer2V> (factory, "Mixer2V");
    registerMixer<Mixer3V> (factory, "Mixer3V");
    registerMixer<Mixer4V> (factory, "Mixer4V");
    registerMixer<Mixer5V> (factory, "Mixer5V");
    registerMixer<Mixer6V> (factory, "Mixer6V");
    registerMixer<Mixer8V> (factory, "Mixer8V");
    registerMixer<Mixer2S> (factory, "Mixer2S");
    registerMixer<Mixer3S> (factory, "Mixer3S");
    registerMixer<Mixer4S> (factory, "Mixer4S");
    registerMixer<Mixer5S> (factory, "Mixer5S");
    registerMixer<Mixer6S> (factory, "Mixer6S");
    registerMixer<Mixer8S> (factory, "Mixer8S");
    registerMixer<Mixer16S> (factory, "Mixer16S");
    registerMixer<Mixer20S> (factory, "Mixer20S");
    registerMixer<Mixer2SV> (factory, "Mixer2SV");
    registerMixer<Mixer3SV> (factory, "Mixer3SV");
    registerMixer<Mixer4SV> (factory, "Mixer4SV");
    registerMixer<Mixer5SV> (factory, "Mixer5SV");
    registerMixer<Mixer6SV> (factory, "Mixer6SV");
    registerMixer<Mixer8SV> (factory, "Mixer8SV");
}
