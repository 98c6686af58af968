/*
 * Delays audio through ring buffers, one per channel, with no feedback. In TempoDel a parameter
 * tick turns tempo and note units into sample counts and leaves them pending; the next block with
 * samples takes them over, so its delays change only between blocks. DelayLine reads its delay
 * parameter in the block path itself and uses the tick just for "Clear", handed over through an
 * atomic flag. In both, the mono and stereo callbacks lead into one process template, where a call
 * without samples is a probe that passes on latency and leaves the rings alone.
 */
#include "modules/routing/DelayLines.h"

#include "engine/clock/HostInfo.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/TimeParam.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace module_support;

namespace
{
using module_support::switchNames;

/** Ten seconds at the rate given, at least two samples. */
std::uint32_t tenSeconds (double rate)
{
    // The lower bound also guards the cast: an infinite, NaN or negative rate gives 2, so
    // ringLength - 1 is at least 1. A rate of 44100 gives 441000.
    return (std::uint32_t) std::max (2.0, std::isfinite (rate) ? std::trunc (rate * 10.0) : 2.0);
}
} // namespace

//==============================================================================
TempoDel::TempoDel (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0), ringLength (tenSeconds (rate))
{
    setClassName ("TempoDel");

    // The rings get their full size here and are only refilled later, so the block path allocates
    // nothing for them. In the mono form the second ring stays empty.
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
        rings[(size_t) c].assign (ringLength, 0.0f);

    if (stereo)
    {
        // The pin's type selects the processBlock overload, one pointer for mono and two for
        // stereo. Only the output pointer of the chosen width is set, and process picks that one.
        addInputPinS (new InputPinS (this, "In", &TempoDel::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (new InputPinM (this, "In", &TempoDel::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    addParam (tempo = new ADspParam (this, "Tempo", 30.0f, 250.0f, 120.0f, false, false));
    addParam (unit = new EnumParam (this, "Unit", module_support::noteUnitNames, 6));

    if (stereo)
    {
        addParam (amounts[0] = new IntegerParam (this, "Delay L", 1.0f, 32.0f, 1.0f, false));
        addParam (amounts[1] = new IntegerParam (this, "Delay R", 1.0f, 32.0f, 1.0f, false));
    }
    else
    {
        addParam (amounts[0] = new IntegerParam (this, "Delay", 1.0f, 32.0f, 1.0f, false));
    }

    // Joined last, because a tick reads tempo, unit and amounts through their pointers.
    joinParamClock (*this);
}

TempoDel::~TempoDel()
{
    leaveParamClock (*this);
}

// The ring length is fixed at construction, so the read position stays valid, but the time it
// covers changes: a ring built at 44100 Hz holds five seconds at 88200 Hz.
void TempoDel::sampleRateChanged()
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    // A beat lasts a different number of samples at the new rate.
    paramClockTick (0);
}

void TempoDel::paramClockTick (int)
{
    float beatsPerMinute = tempo->getValueAt (0);

    if (auto* root = dynamic_cast<CompoundModule*> (getRoot()))
    {
        if (auto* host = root->getHostInfo(); host != nullptr && host->getTempo() > 0.0)
        {
            // The local value goes into the calculation, not the parameter read back, so a host
            // tempo of 20 counts as 20 although "Tempo" starts at 30.
            beatsPerMinute = (float) host->getTempo();
            tempo->setValue (beatsPerMinute, ChangeCode::valueChanged);
        }
    }

    // Written as a negation so that NaN is caught as well as zero, which would divide below.
    // Returning early keeps the delays already in force.
    if (!(beatsPerMinute > 0.0f) || !std::isfinite (beatsPerMinute))
        return;

    // The entries must keep the order of noteUnitNames, as the choice's index selects the divisor.
    // An index outside the table means a whole beat.
    static constexpr int divisors[] = {16, 8, 6, 4, 3, 2};
    const int index = unit->getIndex (true, false);
    const float divisor = index >= 0 && index < 6 ? (float) divisors[index] : 1.0f;
    // At 48000 Hz and 120 beats a minute a beat is 48000 * 60 / 120 = 24000 samples; three units
    // at divisor 16 then give 4500.
    const float samplesPerBeat = std::trunc ((float) (int) getSampleRate() * 60.0f / beatsPerMinute);
    std::array<float, 2> values{};

    for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
    {
        const float units = std::floor (amounts[c]->getValueAt (0));
        const float samples = std::trunc (samplesPerBeat * units * (1.0f / divisor));
        // A delay of the full ring length would wrap onto the read position and act as 0. At 48000
        // Hz and 30 beats a minute, 32 units at divisor 2 ask for 1536000 samples and get 479999.
        values[c] = std::clamp (samples, 0.0f, (float) (ringLength - 1));
    }

    // Both channels are handed over as one set. The mono form leaves the second value at 0.
    pending.store (values);
}

int TempoDel::processBlock (const float* samples, int n, int latency, bool silent) noexcept
{
    return process<1> ({samples}, n, latency, silent);
}

int TempoDel::processBlock (const float* left, const float* right, int n, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, n, latency, silent);
}

template <int numChannels>
int TempoDel::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    std::array<float, 2> values;

    // With nothing pending the last delays stay. The limit is applied again because the single
    // wrap in the loop relies on it.
    if (pending.take (values))
        for (size_t c = 0; c < 2; ++c)
            delays[c] = std::min ((std::uint32_t) values[c], ringLength - 1);

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    Buffers<numChannels> out;
    std::uint32_t read = readPosition;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        auto* ring = rings[c].data();
        const auto delay = delays[c];
        // Both channels start from the same position, and readPosition moves only after the loops;
        // otherwise the right channel would start n samples late.
        read = readPosition;

        for (int i = 0; i < n; ++i)
        {
            // The read position leads and the input is stored ahead of it. The sum stays below
            // twice the ring length, so one subtraction wraps it: with length 441000, read 440990
            // and delay 100, the write lands on 90 and is read 100 samples later.
            auto write = read + delay;

            if (write >= ringLength)
                write -= ringLength;

            // Stored before the read, so that at delay 0, where both positions are equal, the
            // current input comes out.
            ring[write] = input[c][i];
            out[c][(size_t) i] = ring[read];

            if (++read == ringLength)
                read = 0;
        }
    }

    readPosition = read;
    return Pins::write (output, blockOf<numChannels> (out), n, latency, silent);
}

//==============================================================================
template <int numChannels>
DelayLine<numChannels>::DelayLine (int typeId, const juce::String& name, double rate, int variant,
                                   ADspModule* parentModule, const char* className)
    : ADspModule (typeId, name, rate, parentModule), samplesVariant (variant != 0), ringLength (tenSeconds (rate))
{
    this->setClassName (className);

    for (auto& ring : rings)
        ring.assign (ringLength, 0.0f);

    // The requires clauses leave one usable processBlock for each width, so its address is
    // unambiguous here.
    Pins::add (*this, new typename Pins::Input (this, "In", &DelayLine::processBlock<>, false));
    Pins::add (*this, output = new typename Pins::Output (this, "Out", false));

    if (samplesVariant)
    {
        addParam (delay = new IntegerParam (this, "Samples", 0.0f, (float) ringLength, 100.0f, true));
        delay->setHelpKey ("ModDelayB");
    }
    else
    {
        addParam (delay = new TimeParam (this, "Delay", 0.0f, 10000.0f, 100.0f, true));
        delay->setHelpKey ("ModDelayC");
    }

    addParam (interpolate = new EnumParam (this, "Interpolate", switchNames, 2));
    interpolate->setHelpKey ("ModDelayD");
    addParam (delayCompensation = new EnumParam (this, "DelComp", switchNames, 2));
    delayCompensation->setIndex (1, ChangeCode::valueChanged);

    if constexpr (numChannels == 1)
    {
        // Only the mono form sets this pointer. The tick and the destructor test it for null to
        // tell whether the module joined the clock.
        addParam (clear = new ADspParam (this, "Clear", 0.0f, 1.0f, 0.0f, false, true));
        joinParamClock (*this);
    }

    setHelpKey (samplesVariant ? "ModDelay" : "ModDelayA");
    rateScale = rate / 44100.0;
}

template <int numChannels> DelayLine<numChannels>::~DelayLine()
{
    if (clear != nullptr)
        leaveParamClock (*this);
}

template <int numChannels> void DelayLine<numChannels>::sampleRateChanged()
{
    rateScale = getSampleRate() / 44100.0;

    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writePosition = 0;
}

template <int numChannels> void DelayLine<numChannels>::paramClockTick (int)
{
    if (clear == nullptr)
        return;

    const float value = clear->getValueAt (0);

    // Only a change counts, so holding "Clear" high zeroes the ring once, while a move from 0.6 to
    // 0.9 zeroes it again.
    if (value == lastClear)
        return;

    lastClear = value;

    // The block path zeroes the ring, so that a tick on the message thread never writes into it.
    if (value > 0.5f)
        clearPending.store (true, std::memory_order_release);
}

template <int numChannels> double DelayLine<numChannels>::delayFor (float value) const noexcept
{
    // At 48000 Hz a "Samples" value of 100 becomes about 108.84 samples, and 100 milliseconds
    // become 4800.
    const double samples = samplesVariant ? (double) value * rateScale : (double) value * getSampleRate() * 0.001;

    if (!(samples > 0.0))
        return 0.0;

    return std::min (samples, (double) (ringLength - 1));
}

template <int numChannels>
template <int width>
int DelayLine<numChannels>::processBlock (const float* samples, int n, int latency, bool silent) noexcept
    requires (width == 1)
{
    return process ({samples}, n, latency, silent);
}

template <int numChannels>
template <int width>
int DelayLine<numChannels>::processBlock (const float* left, const float* right, int n, int latency,
                                          bool silent) noexcept requires (width == 2)
{
    return process ({left, right}, n, latency, silent);
}

template <int numChannels>
int DelayLine<numChannels>::process (const ChannelBlock<numChannels>& input, int numSamples, int latency,
                                     bool silent) noexcept
{
    if (numSamples <= 0)
    {
        // With delay compensation the samples variant reports the whole samples it delays by.
        const bool reports = samplesVariant && choiceIndex (*delayCompensation) == 1;
        // Truncated in the same way as the path without interpolation, so 108.84 is reported as
        // 108.
        const int own = reports ? (int) delayFor (delay->getValueAt (0)) : 0;
        return writeProbe<numChannels> (*output, latency + own, silent);
    }

    // The exchange reads and resets the request in one step, so each request is served once. It
    // sits after the probe's return, so a probe leaves the request for the next block with
    // samples.
    if (clearPending.exchange (false, std::memory_order_acquire))
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    const std::uint32_t length = ringLength;
    Buffers<numChannels> out;
    std::uint32_t write = writePosition;

    if (choiceIndex (*interpolate) == 0)
    {
        const auto whole = (std::uint32_t) delayFor (delay->getValueAt (0));

        for (int i = 0; i < n; ++i)
        {
            // The positions are unsigned, so the comparison must come before the subtraction. With
            // length 441000, write 10 and delay 100 the read is at 440910.
            const auto read = write >= whole ? write - whole : write + length - whole;

            for (size_t c = 0; c < (size_t) numChannels; ++c)
            {
                rings[c][write] = input[c][i];
                out[c][(size_t) i] = rings[c][read];
            }

            if (++write == length)
                write = 0;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            // The delay is read for each sample and keeps its fraction. At write 50 and delay 0.25
            // the position is 49.75: j is 49, next is 50 and the fraction 0.75, so three quarters
            // of the output come from the sample just written.
            double position = (double) write - delayFor (delay->getValueAt (i));

            if (position < 0.0)
                position += (double) length;

            // Rounding can land a position just below zero on the ring's length itself.
            if (position >= (double) length)
                position -= (double) length;

            const auto j = std::min ((std::uint32_t) position, length - 1);
            const auto next = j + 1 == length ? 0 : j + 1;
            const auto fraction = (float) (position - (double) j);

            for (size_t c = 0; c < (size_t) numChannels; ++c)
            {
                auto* ring = rings[c].data();
                // Must precede the two reads, since j or next can be the write position when the
                // delay is short.
                ring[write] = input[c][i];
                const float a = ring[j];
                const float b = ring[next];
                out[c][(size_t) i] = (b - a) * fraction + a;
            }

            if (++write == length)
                write = 0;
        }
    }

    writePosition = write;
    return Pins::write (*output, blockOf<numChannels> (out), n, latency, silent);
}

// The member templates are defined in this source file; these two lines provide the code that the
// header's extern declarations promise.
template class DelayLine<1>;
template class DelayLine<2>;

//==============================================================================
void registerDelayLineModules (DspModuleFactory& factory)
{
    // Mono or stereo is the variant for TempoDel, but a separate class for the delay lines, whose
    // variant chooses samples or milliseconds.
    factory.registerClass (
        "TempoDel",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<TempoDel> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
    factory.registerClass (
        "ModDelay",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<ModDelay> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
    factory.registerClass (
        "ModDelayS",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<ModDelayS> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
}
