/*
 * Adds up the blocks that several sources push separately and sends one sum per slice to the
 * output. The base class keeps the bookkeeping: which inputs are live, how many blocks have
 * arrived, which probes have passed and what gain each input has. The template adds the pins and
 * the per-channel accumulators. An input pin calls its own inputBlock, which hands over to gather,
 * and the arrival that reaches the live count triggers the push. Connections and silence notices
 * change that count, so they decide when a sum is complete.
 */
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
#include <type_traits>

// The mask has one bit per input, so 3 inputs give (1 << 3) - 1 = 7. The test for 32 avoids a
// shift by the full width of the type, which is undefined. probeMask copies fullMask, which relies
// on fullMask being declared first.
AMixerBase::AMixerBase (int typeId, const juce::String& name, double rate, int inputCount, ADspModule* parentModule,
                        bool hasVolumeParams)
    : ADspModule (typeId, name, rate, parentModule),
      fullMask (inputCount >= 32 ? 0xffffffffu : (1u << inputCount) - 1u), probeMask (fullMask), numInputs (inputCount),
      withVolumes (hasVolumeParams)
{
    jassert (numInputs >= 1 && numInputs <= maxInputs);
    // Mixers without volumes never compute a gain, so this value stays in force for them.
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
        // This pointer is what updateGains() reads later; entries without a parameter stay null
        // and are skipped there.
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

    // A negative index becomes a huge unsigned value, fails both range checks and ends at null.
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

    // With three connected inputs, one of them marked silent, the result is 2, and a gather
    // completes on the second arrival.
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

// Reads the value at the first sample and holds one gain for the whole block. The power is
// computed only when the decibel value differs from the last one used.
void AMixerBase::updateGains() noexcept
{
    for (int i = 0; i < numInputs; ++i)
    {
        const auto* param = volumes[(size_t) i];

        if (param == nullptr)
            continue;

        const float decibels = param->getValueAt (0);

        // The held flag is needed besides the comparison: sampleRateChanged() sets the gains back
        // to 1, and an unchanged parameter would otherwise be skipped and stay at 1.
        if (dbHeld[(size_t) i] && decibels == lastDb[(size_t) i])
            continue;

        dbHeld[(size_t) i] = true;
        lastDb[(size_t) i] = decibels;
        // -20 dB gives 10^-1 = 0.1. The bottom of the range, -96 dB, gives about 0.000016, so it
        // is very quiet but not zero.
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

    // This branch runs only inside a nested call, while announceOnOutput (true) below is still on
    // the stack.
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
        // Silence is sent even while other inputs count as live, to find out whether they live
        // only on this mixer's own output. Say "In 2" is fed back from "Out" and "In 1" goes
        // silent: the count is 1, the notice returns on "In 2", the count drops to 0 and the
        // output stays silent. If another source is still live, the code below announces live
        // again.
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

    // A live notice can also come back through a loop; the flag stops it from being announced
    // again without end.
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
    // The silence mark has to go before the recount, or the new source would be left out of the
    // live count.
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
    // Dropping the held flags forces updateGains() to recompute every gain just overwritten with
    // 1.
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
    // With mask 7, a probe on index 1 leaves 5; a second one on that input is refused until the
    // mask is re-armed.
    const auto bit = 1u << index;

    if ((probeMask & bit) == 0)
        return false;

    probeMask &= ~bit;
    return true;
}

bool AMixerBase::completeArrival() noexcept
{
    // Comparing with "less than" rather than testing for equality matters when the live count
    // falls during a gather: with 2 blocks received and the count down from 3 to 2, the next
    // arrival still completes it.
    if (++received < liveCount)
        return false;

    received = 0;
    return true;
}

//==============================================================================
template <int numChannels>
AudioMixer<numChannels>::AudioMixer (int typeId, const juce::String& name, double rate, int inputCount,
                                     ADspModule* parentModule, bool hasVolumeParams, const char* className)
    : AMixerBase (typeId, name, rate, inputCount, parentModule, hasVolumeParams)
{
    constexpr bool stereo = numChannels == 2;

    setClassName (className);
    Pins::add (*this, output = new typename Pins::Output (this, "Out", false));

    if (hasVolumeParams)
        addVolumes (stereo ? "AMixerSA" : "AMixerA");

    // Must come after addVolumes(), so that the gains are read from existing parameters. It cannot
    // move to the base constructor, because clearAccumulators() is pure virtual there.
    sampleRateChanged();
    setHelpKey (stereo ? "AMixerS" : "AMixer");
    addInputs (std::make_index_sequence<maxInputs>());
}

template <int numChannels>
template <int index>
int AudioMixer<numChannels>::inputBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
    requires (numChannels == 1)
{
    // The callback signature carries no input number, so each input gets its own instantiation
    // with the index built in.
    return gather (index, {samples}, numSamples, latency, silent);
}

template <int numChannels>
template <int index>
int AudioMixer<numChannels>::inputBlock (const float* left, const float* right, int numSamples, int latency,
                                         bool silent) noexcept requires (numChannels == 2)
{
    return gather (index, {left, right}, numSamples, latency, silent);
}

template <int numChannels>
template <std::size_t... indices>
void AudioMixer<numChannels>::addInputs (std::index_sequence<indices...>)
{
    using Callback = std::conditional_t<numChannels == 1, int (AudioMixer::*) (const float*, int, int, bool),
                                        int (AudioMixer::*) (const float*, const float*, int, int, bool)>;
    // The table holds an entry for each of the maxInputs possible inputs; the loop uses the first
    // N. "In 1" gets the callback for index 0.
    static constexpr Callback callbacks[] = {&AudioMixer::template inputBlock<(int) indices>...};

    for (int i = 0; i < getNumInputs(); ++i)
        Pins::add (*this, new typename Pins::Input (this, "In " + juce::String (i + 1), callbacks[i], false));
}

template <int numChannels>
int AudioMixer<numChannels>::gather (int index, const ChannelBlock<numChannels>& block, int numSamples, int latency,
                                     bool silent) noexcept
{
    // An empty block is a latency probe. It goes straight to the output without counting as an
    // arrival, and a repeated probe returns -1.
    if (numSamples == 0)
        return takeProbeBit (index) ? Pins::write (*output, block, 0, latency, silent) : -1;

    // Without this exit, a stray block would complete a gather at once, since one arrival is not
    // less than 0.
    if (getLiveCount() == 0)
        return latency;

    jassert (numSamples <= blockSize);

    // A silent block adds nothing but still counts as an arrival below, otherwise the sum would
    // wait for it.
    if (!silent)
    {
        const float gain = gains[(size_t) index];

        for (size_t c = 0; c < numChannels; ++c)
        {
            if (hasVolumes())
                juce::FloatVectorOperations::addWithMultiply (accumulators[c].data(), block[c], gain, numSamples);
            else
                juce::FloatVectorOperations::add (accumulators[c].data(), block[c], numSamples);
        }
    }

    if (completeArrival())
    {
        // The sum is moved to the stack and the accumulator zeroed before the write, so a block
        // that comes back through a loop during the write starts a fresh gather. Only numSamples
        // entries are copied and cleared, so the blocks of one gather must have equal length.
        std::array<std::array<float, blockSize>, numChannels> sums;
        ChannelBlock<numChannels> sum{};

        for (size_t c = 0; c < numChannels; ++c)
        {
            std::copy_n (accumulators[c].data(), numSamples, sums[c].data());
            std::fill_n (accumulators[c].data(), numSamples, 0.0f);
            sum[c] = sums[c].data();
        }

        Pins::write (*output, sum, numSamples, latency, silent);
    }

    return latency;
}

template <int numChannels> void AudioMixer<numChannels>::clearAccumulators() noexcept
{
    for (auto& accumulator : accumulators)
        accumulator.fill (0.0f);
}

template <int numChannels> void AudioMixer<numChannels>::announceOnOutput (bool silent)
{
    // Despite its name, setActive takes true for silence.
    output->setActive (silent);
}

// The template bodies exist only here and the header declares these two as extern; another channel
// count would need its own line in both places.
template class AudioMixer<1>;
template class AudioMixer<2>;

//==============================================================================
namespace
{
template <typename MixerClass> void registerMixer (DspModuleFactory& factory, const char* className)
{
    // The lambda captures nothing; id, name, rate and parent come from the arguments of each
    // creation.
    factory.registerClass (className,
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<MixerClass> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
} // namespace

// The variants with volumes stop at 8 inputs; 16 and 20 exist only without them.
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
