/*
 * Turns incoming MIDI into control signals. Handling an event only sets targets (and the gate),
 * and tick then moves the smoothed values towards them sample by sample and writes the output
 * pins. The smoothing coefficients are atomics that the parameter clock refreshes when a time has
 * changed and that a new sample rate always recomputes. Both modules join the engine root's
 * receivers and the parameter clock when built and leave them when destroyed.
 */
#include "modules/signal/MidiModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/graph/EngineRoot.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/OutputPinM.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace module_support;

namespace
{
// The position in the list is the channel number, with 0 for any channel, and channelMatches
// relies on that order.
const char* const channelNames[] = {"Any", "1",  "2",  "3",  "4",  "5",  "6",  "7", "8",
                                    "9",   "10", "11", "12", "13", "14", "15", "16"};

constexpr float inverse127 = 0.007874016f;

/** True when the event's channel passes the "Channel" choice (entry 0 is every channel). */
bool channelMatches (const EnumParam& channel, std::uint8_t status) noexcept
{
    const int wanted = choiceIndex (channel);
    // The low four bits of the status hold the channel from 0 to 15, so 0xB2 matches the choice
    // "3".
    return wanted == 0 || (status & 0x0F) + 1 == wanted;
}

void joinReceivers (ADspModule& module, MidiReceiver* receiver)
{
    // A module without an engine root is not registered and so gets no events by this route.
    if (auto* root = module.getEngineRoot())
        root->addMidiReceiver (receiver);
}

void leaveReceivers (ADspModule& module, MidiReceiver* receiver) noexcept
{
    if (auto* root = module.getEngineRoot())
        root->removeMidiReceiver (receiver);
}

/** Takes a time parameter's value over into a coefficient when it changed (or when forced). */
void takeTime (const ADspParam& param, std::atomic<float>& lastTime, std::atomic<float>& coefficient, double rate,
               bool force) noexcept
{
    const float time = param.getValueAt (0);

    // The stored times start at -1, which lies below the range of the time parameters, so the
    // first call counts as a change even without force.
    if (force || time != lastTime.load (std::memory_order_relaxed))
    {
        lastTime.store (time, std::memory_order_relaxed);
        coefficient.store (ControlSmoother::coefficient (time, rate), std::memory_order_relaxed);
    }
}
} // namespace

float ControlSmoother::coefficient (float milliseconds, double rate) noexcept
{
    // The negated comparisons also catch NaN. The result 0 makes step jump straight to the target.
    if (!(milliseconds > 0.0f) || !(rate > 0.0))
        return 0.0f;

    // For 30 ms at 48000 Hz the exponent is -1000 / 1440000, which gives about 0.99931 per sample.
    return (float) std::exp (-1000.0 / ((double) milliseconds * rate));
}

//==============================================================================
MidiController::MidiController (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("MidiController");
    joinReceivers (*this, this);

    addParam (channel = new EnumParam (this, "Channel", channelNames, 17));
    addParam (controller = new IntegerParam (this, "Controller", 0.0f, 127.0f, 0.0f, false));
    addParam (minParam = new ADspParam (this, "Min", -100000.0f, 100000.0f, 0.0f, false, true));
    addParam (maxParam = new ADspParam (this, "Max", -100000.0f, 100000.0f, 1.0f, false, true));
    addParam (smooth = new ADspParam (this, "Smooth", 0.0f, 100.0f, 30.0f, false, true));
    minParam->setRange (0.0f, 20000.0f);
    maxParam->setRange (0.0f, 20000.0f);

    // The clock's tick reads the smoothing time, so the module joins after its parameters have
    // been created.
    joinParamClock (*this);
    addOutputPinM (out = new OutputPinM (this, "Out", false));

    channel->setHelpKey ("MidiControllerA");
    controller->setHelpKey ("MidiControllerB");
    minParam->setHelpKey ("MidiControllerD");
    maxParam->setHelpKey ("MidiControllerD");
    smooth->setHelpKey ("MidiControllerC");
    setHelpKey ("MidiController");
}

MidiController::~MidiController()
{
    // Leaves both lists before the object goes, so neither the clock nor the MIDI dispatch keeps a
    // pointer to it.
    leaveParamClock (*this);
    leaveReceivers (*this, this);
}

void MidiController::takeSmoothing (bool force) noexcept
{
    takeTime (*smooth, lastSmoothTime, coefficient, getSampleRate(), force);
}

void MidiController::sampleRateChanged()
{
    // Forced, because the coefficient depends on the rate as well and an unchanged time would
    // otherwise keep the old one.
    takeSmoothing (true);
}

void MidiController::paramClockTick (int)
{
    takeSmoothing (false);
}

bool MidiController::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int, bool)
{
    // Only control changes (0xB0) on the chosen channel go further; false tells the caller that
    // the event was not used.
    if (!channelMatches (*channel, status) || (status & 0xF0) != 0xB0)
        return false;

    if ((int) controller->getValueAt (0) != (data1 & 0x7F))
        return false;

    const float low = minParam->getValueAt (0);
    const float high = maxParam->getValueAt (0);
    // With Min 0 and Max 1, a data byte of 64 gives about 0.504. A Min above Max turns the
    // direction round. Only the target is set here; tick moves the output.
    target = low + (high - low) * (float) (data2 & 0x7F) * inverse127;
    return true;
}

void MidiController::tick (int numSamples)
{
    // The buffer on the stack holds maxBlock samples, so a longer request is cut to that and a
    // negative one writes none.
    const int n = std::clamp (numSamples, 0, maxBlock);
    const float k = coefficient.load (std::memory_order_relaxed);
    std::array<float, maxBlock> samples;

    // The value is a member, so the smoothing continues from one block to the next without a step.
    for (int i = 0; i < n; ++i)
        samples[(size_t) i] = value = ControlSmoother::step (value, target, k);

    out->write (samples.data(), n, 0, false);
}

//==============================================================================
MidiNote::MidiNote (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("MidiNote");
    joinReceivers (*this, this);

    addParam (channel = new EnumParam (this, "Channel", channelNames, 17));
    addParam (legato = new ADspParam (this, "Legato", 0.0f, 1000.0f, 0.0f, false, true));
    addParam (pitchbend = new IntegerParam (this, "Pitchbend", 0.0f, 12.0f, 2.0f, false));
    addParam (smooth = new ADspParam (this, "Smooth", 0.0f, 100.0f, 30.0f, false, true));

    joinParamClock (*this);
    addOutputPinM (gatePin = new OutputPinM (this, "Gate", false));
    addOutputPinM (freqPin = new OutputPinM (this, "Freq", false));
    addOutputPinM (periodPin = new OutputPinM (this, "Period", false));

    channel->setHelpKey ("MidiNoteA");
    legato->setHelpKey ("MidiNoteF");
    pitchbend->setHelpKey ("MidiNoteD");
    smooth->setHelpKey ("MidiNoteE");
    gatePin->setHelpKey ("MidiNoteB");
    freqPin->setHelpKey ("MidiNoteC");
    setHelpKey ("MidiNote");
}

MidiNote::~MidiNote()
{
    leaveParamClock (*this);
    leaveReceivers (*this, this);
}

float MidiNote::frequencyOfNote (int note) noexcept
{
    // Note 9 is 13.75 Hz and each 12 notes double it: note 69 is 60 notes higher, so 13.75 * 32 =
    // 440 Hz.
    return (float) (13.75 * std::pow (2.0, (double) (note - 9) * (double) 0.083333336f));
}

void MidiNote::takeSmoothing (bool force) noexcept
{
    // The bend and the glide each have their own last time and coefficient, so a change of one
    // leaves the other alone.
    takeTime (*smooth, lastSmoothTime, bendCoefficient, getSampleRate(), force);
    takeTime (*legato, lastLegatoTime, glideCoefficient, getSampleRate(), force);
}

void MidiNote::sampleRateChanged()
{
    heldCount = 0;
    bend = 1.0f;
    takeSmoothing (true);
}

void MidiNote::paramClockTick (int)
{
    takeSmoothing (false);
}

bool MidiNote::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int, bool pass)
{
    if (!channelMatches (*channel, status))
        return false;

    const int kind = status & 0xF0;

    if (kind == 0xE0)
    {
        // Joins the two 7-bit halves into a number centred on 0, from -8192 to 8191. Data bytes 0
        // and 64 give exactly 0.
        const int v = ((int) (data2 & 0x7F) - 64) * 128 + (data1 & 0x7F);
        // The constant is ln 2 / (12 * 8192), so a full bend spans the set number of semitones: 2
        // semitones at 8191 give a factor of about 1.1224.
        const float factor = std::exp (pitchbend->getValueAt (0) * 7.051058e-6f * (float) v);
        // The factor stays within one octave either way, and the comparison sends NaN to 0.5. This
        // keeps the bend above zero for the division in tick.
        bendTarget = factor >= 0.5f ? std::min (factor, 2.0f) : 0.5f;
        return true;
    }

    if (kind != 0x80 && kind != 0x90)
        return false;

    // A note-on with velocity 0 is treated as a note-off, as MIDI allows.
    const int velocity = kind == 0x90 ? (data2 & 0x7F) : 0;
    // The count stops at zero, so a stray note-off cannot make it negative.
    heldCount = velocity > 0 ? heldCount + 1 : std::max (0, heldCount - 1);

    // While the count is above zero, a release neither closes the gate nor changes the pitch.
    if (velocity == 0 && heldCount > 0)
        return false;

    if (velocity > 0 && gate > 0.0f && !pass)
        return false;

    gate = (float) velocity * inverse127;

    // A release leaves the target frequency as it is, so the pitch holds while a sound dies away.
    if (velocity > 0)
        targetFrequency = frequencyOfNote (data1 & 0x7F);

    return true;
}

void MidiNote::tick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    const float glide = glideCoefficient.load (std::memory_order_relaxed);
    const float bendK = bendCoefficient.load (std::memory_order_relaxed);
    std::array<float, maxBlock> gates, freqs, periods;
    // The gate is not smoothed: it has one value for the whole block.
    std::fill_n (gates.data(), n, gate);

    for (int i = 0; i < n; ++i)
    {
        // The glide and the bend are smoothed separately and multiplied afterwards, so a bend acts
        // at its own speed during a long glide.
        frequency = ControlSmoother::step (frequency, targetFrequency, glide);
        bend = ControlSmoother::step (bend, bendTarget, bendK);
        freqs[(size_t) i] = frequency * bend;
        // Both factors start above zero and move towards positive targets, so the divisor does not
        // reach zero. 440 Hz without bend gives about 2.27 ms.
        periods[(size_t) i] = 1000.0f / (frequency * bend);
    }

    gatePin->write (gates.data(), n, 0, false);
    freqPin->write (freqs.data(), n, 0, false);
    periodPin->write (periods.data(), n, 0, false);
}

//==============================================================================
void registerMidiModules (DspModuleFactory& factory)
{
    // Each creator returns the new module as a unique_ptr to the base class, so ownership passes
    // to whoever calls it.
    factory.registerClass (
        "MidiController",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<MidiController> (args.typeId(), args.displayName(), args.rate(), args.parent); });
    factory.registerClass (
        "MidiNote",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<MidiNote> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
