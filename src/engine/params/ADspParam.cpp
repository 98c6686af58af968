/*
 * Turns the writes to one parameter into the value that audio code reads sample by sample. Writers
 * go through setValue(), which clamps and then either stores the value at once or, while
 * smoothing, sets a target that smoothTick() approaches slice by slice. A connected output fills a
 * modulation buffer through modulationInput(), or feeds setValue() when smoothing is on.
 * getValueAt() picks between ramp, modulation and stored value and clamps the result; the settled
 * and rampFilled flags tell it whether the ramp buffer is current.
 */
#include "engine/params/ADspParam.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/pins/OutputPinM.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
// What the modulation buffer holds while no source drives the parameter.
constexpr float idleModulation = 0.001f;

/** Texts every parameter starts with, shared rather than allocated per parameter. */
const juce::String& adspParamClassName()
{
    static const juce::String text ("ADspParam");
    return text;
}

const juce::String& adspParamHelpKey()
{
    static const juce::String text ("nohelp");
    return text;
}

// Sorts the bounds first, so a range given as 10 to 0 clamps like 0 to 10. The argument order of
// std::max matters: a NaN fails both comparisons and comes out as the smaller bound.
float clampInto (float x, float a, float b) noexcept
{
    const float lo = std::min (a, b);
    const float hi = std::max (a, b);
    return x > hi ? hi : std::max (lo, x);
}
} // namespace

// isSmoothed only registers the parameter with the clock; smoothing itself starts off until
// setSmoothing() turns it on. engineRoot must stay declared before additive, whose initialiser
// reads it.
ADspParam::ADspParam (ADspModule* ownerModule, const juce::String& paramName, float minimum, float maximum,
                      float defaultVal, bool isExposed, bool isSmoothed)
    : InputPinM (ownerModule, paramName, nullptr, isExposed, true), engineRoot (ownerModule->getEngineRoot()),
      value (defaultVal), minValue (minimum), maxValue (maximum), hardMin (minimum), hardMax (maximum),
      additive (engineRoot != nullptr && engineRoot->getAdditiveModulation()), defaultValue (defaultVal),
      smoothed (isSmoothed)
{
    setClassName (adspParamClassName());
    setHelpKey (adspParamHelpKey());
    modBuffer.fill (idleModulation);
    rampBuffer.fill (1.0f);
    updateThreshold();

    if (smoothed)
        registerWithClock();
}

ADspParam::~ADspParam()
{
    // Looked up afresh: while the root itself is being destroyed there is no root to leave.
    if (auto* root = getOwner()->getEngineRoot())
    {
        if (registeredWithClock)
            root->getRootParamClock().removeSmoothable (this);

        root->removeMidiCcParam (this);
        root->removeMidiNrpnParam (this);
    }

    // Any derived part is already destroyed here, so an observer that calls back reaches this
    // class's versions of the virtual methods.
    notify (ChangeCode::paramDestroyed);
}

//==============================================================================
void ADspParam::connect (OutputPinM* output)
{
    InputPinM::connect (output);

    if (output == nullptr)
        return;

    // Comes after the base call, since dropping a former source resets the buffer to the idle
    // level. Unless modulation is additive, the parameter thereby keeps its value until the source
    // sends its first block.
    modBuffer.fill (getStoredValue());
    modulated.store (true, std::memory_order_relaxed);
    getOwner()->promoteToBlockList();
}

void ADspParam::disconnect()
{
    if (auto* output = getConnectedOutput())
    {
        output->remove (this);
        clearConnectedOutput();
        getOwner()->monoInputDisconnected (this);
    }

    // Runs without a connection too, so it also ends modulation begun by markModulated().
    modBuffer.fill (idleModulation);
    modulated.store (false, std::memory_order_relaxed);
}

int ADspParam::modulationInput (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (latency, silent);

    if (numSamples <= 0)
        return 0;

    // The buffer holds one slice: of 100 samples the first 64 are kept, while a block of 32 leaves
    // entries 32 to 63 as they were.
    const int count = std::min (numSamples, sliceSize);

    if (smoothing.load (std::memory_order_relaxed))
    {
        // getValueAt() does not read the modulation buffer while smoothing, so the source acts as
        // a setter here and its last sample becomes the new target.
        setValue (samples[numSamples - 1], ChangeCode::valueChanged);
        return 0;
    }

    // A source that holds steady costs a comparison per block and no notification.
    if (std::equal (samples, samples + count, modBuffer.begin()))
        return 0;

    std::copy (samples, samples + count, modBuffer.begin());
    notify (ChangeCode::valueChanged);
    incrementChangeCount();
    return 0;
}

//==============================================================================
void ADspParam::setValue (float newValue, int code)
{
    // Clamping precedes the equality tests: in a range 0 to 10, a value already at 10 treats a new
    // 12 as no change.
    const float x = clampToRange (newValue);

    if (!smoothing.load (std::memory_order_relaxed))
    {
        if (x == getStoredValue() && !forcing.load (std::memory_order_relaxed))
            return;

        setStoredValue (x);
        incrementChangeCount();

        if (code != ChangeCode::silent)
            notify (code);

        return;
    }

    // Compared with the target, not the moving value, so repeating the goal of a running ramp
    // announces nothing.
    if (x == target.load (std::memory_order_relaxed) && !forcing.load (std::memory_order_relaxed))
        return;

    target.store (x, std::memory_order_relaxed);

    if (std::abs (x - getStoredValue()) >= getThreshold() && isSampleAccurate())
    {
        // The clock moves the value in the following slices. A ramp buffer left from an earlier
        // ramp is stale: until the next tick fills it, readers take the value itself.
        if (settled.load (std::memory_order_relaxed))
            rampFilled.store (false, std::memory_order_relaxed);

        settled.store (false, std::memory_order_release);
    }
    else
    {
        // A ramp still running stays marked unsettled; the next smoothTick() finds no distance
        // left and ends it.
        setStoredValue (x);
    }

    incrementChangeCount();
    notify (code);
}

juce::String ADspParam::getCurrentText (bool raw)
{
    return format (getValueAt (0), raw);
}

juce::String ADspParam::getText (bool raw)
{
    // During a ramp this is the moving value, not the target that getValue() reports.
    return format (getStoredValue(), raw);
}

void ADspParam::setFromText (const juce::String& text)
{
    // An override of parse() changes the reading of text alone. Text without a leading number
    // parses as 0 and is then clamped, so in a range 20 to 200 it sets 20.
    setValue (parse (text), ChangeCode::valueChanged);
}

float ADspParam::parse (const juce::String& text)
{
    return platform::parseFloat (text).value_or (0.0f);
}

juce::String ADspParam::format (float v, bool raw)
{
    juce::ignoreUnused (raw);
    return platform::formatFixed (v, 2);
}

float ADspParam::getValue() const noexcept
{
    return smoothing.load (std::memory_order_relaxed) ? target.load (std::memory_order_relaxed) : getStoredValue();
}

float ADspParam::getValueAt (int sampleIndex) const noexcept
{
    jassert (sampleIndex >= 0 && sampleIndex < sliceSize);

    float x;

    if (smoothing.load (std::memory_order_relaxed))
    {
        // Acquire pairs with the release in setValue(): a reader that sees a new ramp also sees
        // that its buffer is not filled yet.
        const bool ramping = !settled.load (std::memory_order_acquire);

        if (ramping && isSampleAccurate() && rampFilled.load (std::memory_order_relaxed))
            x = rampBuffer[(size_t) sampleIndex];
        else
            x = getStoredValue();
    }
    else if (modulated.load (std::memory_order_relaxed) && !groupEditMark.load (std::memory_order_relaxed))
    {
        x = modBuffer[(size_t) sampleIndex];

        // A stored 0.8 plus a modulation sample of 0.5 makes 1.3, which the clamp below brings to
        // 1 in a range 0 to 1. Source samples enter the buffer unclamped.
        if (additive)
            x += getStoredValue();
    }
    else
    {
        x = getStoredValue();
    }

    return clampToRange (x);
}

float ADspParam::getNormalisedAt (int sampleIndex) const noexcept
{
    const float lo = getMin();
    // Also works for a reversed range: with minimum 10 and maximum 0, a value of 7.5 gives -2.5 /
    // -10 = 0.25.
    return (getValueAt (sampleIndex) - lo) / (getMax() - lo);
}

float ADspParam::getNormalisedValue() const noexcept
{
    const float lo = getMin();
    return (getValue() - lo) / (getMax() - lo);
}

//==============================================================================
void ADspParam::forceValue (float newValue)
{
    // Instead of first storing a value one below (which a reader could see, and which a ramp would
    // start from), the equality test is skipped for this one call.
    forcing.store (true, std::memory_order_relaxed);
    setValue (newValue, ChangeCode::valueChanged);
    forcing.store (false, std::memory_order_relaxed);
}

void ADspParam::setMin (float newMinimum)
{
    minValue.store (clampInto (newMinimum, hardMin, hardMax), std::memory_order_relaxed);
    // Re-applying through setValue() announces a value the new bound displaces: in a range 0 to
    // 10, raising the minimum to 5 turns 2 into 5. A value still inside changes nothing.
    setValue (smoothing.load (std::memory_order_relaxed) ? target.load (std::memory_order_relaxed) : getStoredValue(),
              ChangeCode::valueChanged);
    updateThreshold();
}

void ADspParam::setMax (float newMaximum)
{
    maxValue.store (clampInto (newMaximum, hardMin, hardMax), std::memory_order_relaxed);
    setValue (smoothing.load (std::memory_order_relaxed) ? target.load (std::memory_order_relaxed) : getStoredValue(),
              ChangeCode::valueChanged);

    // Equal bounds would make the normalised getters divide by zero, so setRange (3, 3) ends as 3
    // to 4.
    if (getMax() == getMin())
        maxValue.store (getMin() + 1.0f, std::memory_order_relaxed);

    updateThreshold();
}

void ADspParam::setRange (float newMinimum, float newMaximum)
{
    // The range may be reversed between the two calls. Going from 0..10 to 20..30 within a wide
    // hard range, a value of 5 first becomes 10 (clamped into 20..10), then 20, and each step
    // notifies.
    setMin (newMinimum);
    setMax (newMaximum);
}

void ADspParam::markModulated()
{
    modulated.store (true, std::memory_order_relaxed);
    notify (ChangeCode::valueChanged);
}

//==============================================================================
void ADspParam::setSmoothing (bool shouldSmooth)
{
    if (shouldSmooth == smoothing.load (std::memory_order_relaxed))
        return;

    if (shouldSmooth)
    {
        // Start settled at the current value, so that getValue() and a first setValue() see it.
        target.store (getStoredValue(), std::memory_order_relaxed);
        settled.store (true, std::memory_order_relaxed);
        // The registration outlasts smoothing; once it is switched off, smoothTick() returns at
        // once.
        registerWithClock();
    }
    else
    {
        // Keep the last value set, also when a ramp towards it was still running.
        setStoredValue (target.load (std::memory_order_relaxed));
        settled.store (true, std::memory_order_relaxed);
    }

    // Switched last, so that the target or the stored value is in place before getValue() changes
    // its source.
    smoothing.store (shouldSmooth, std::memory_order_relaxed);
}

void ADspParam::smoothTick (int numSamples) noexcept
{
    if (!smoothing.load (std::memory_order_relaxed) || settled.load (std::memory_order_relaxed) || numSamples <= 0)
        return;

    const float goal = target.load (std::memory_order_relaxed);
    const float start = getStoredValue();
    const float distance = goal - start;

    float current = start;

    if (std::abs (distance) >= getThreshold())
    {
        // Each slice covers a fraction of what remains, in equal steps. From 0 to 1 with factor
        // 0.5 and 64 samples, the step is 0.0078125 and the slice ends at 0.5; the next ends at
        // 0.75.
        const float step = distance * smoothFactor.load (std::memory_order_relaxed) / (float) numSamples;

        for (int i = 0; i < numSamples; ++i)
        {
            current += step;

            // A longer slice still advances the value in full, but only its first 64 samples are
            // kept.
            if (i < sliceSize)
                rampBuffer[(size_t) i] = current;
        }
    }

    if (current == start)
    {
        // Within the threshold, or a step too small to move a float: the ramp ends on its target.
        setStoredValue (goal);
        settled.store (true, std::memory_order_relaxed);
        incrementChangeCount();
        return;
    }

    // The last ramp sample becomes the stored value, from which the next tick starts.
    setStoredValue (current);
    rampFilled.store (true, std::memory_order_relaxed);
    notify (ChangeCode::valueChanged);
    incrementChangeCount();
}

//==============================================================================
void ADspParam::assignMidiCc (std::uint8_t channel, std::uint8_t cc)
{
    // Leaving the list before entering it again keeps a repeated assignment from adding a second
    // entry.
    if (engineRoot != nullptr)
        engineRoot->removeMidiCcParam (this);

    midiChannel.store (channel, std::memory_order_relaxed);
    midiCc.store (cc, std::memory_order_relaxed);

    if (engineRoot != nullptr)
        engineRoot->addMidiCcParam (this);
}

void ADspParam::clearMidiCc()
{
    if (engineRoot != nullptr)
        engineRoot->removeMidiCcParam (this);

    midiChannel.store (255, std::memory_order_relaxed);
    midiCc.store (255, std::memory_order_relaxed);
}

void ADspParam::assignMidiNrpn (std::uint8_t channel, std::int16_t nrpnNumber)
{
    if (engineRoot != nullptr)
        engineRoot->removeMidiNrpnParam (this);

    // One channel field serves both controller and NRPN assignments, so the latest call sets it
    // for both.
    midiChannel.store (channel, std::memory_order_relaxed);
    nrpn.store (nrpnNumber, std::memory_order_relaxed);

    if (engineRoot != nullptr)
        engineRoot->addMidiNrpnParam (this);
}

void ADspParam::clearMidiNrpn()
{
    if (engineRoot != nullptr)
        engineRoot->removeMidiNrpnParam (this);

    nrpn.store (-1, std::memory_order_relaxed);
    midiChannel.store (255, std::memory_order_relaxed);
}

//==============================================================================
float ADspParam::clampToRange (float x) const noexcept
{
    return clampInto (x, getMin(), getMax());
}

bool ADspParam::isSampleAccurate() const noexcept
{
    // Without a root this is false, so setValue() jumps instead of starting a ramp that no clock
    // would advance.
    return engineRoot != nullptr && engineRoot->getSampleAccurateParams();
}

void ADspParam::updateThreshold() noexcept
{
    // The absolute difference keeps the threshold positive for a reversed range. A range of 0 to
    // 100 gives 0.001.
    const double range = std::abs ((double) getMax() - (double) getMin());
    threshold.store ((float) (range * 1e-5), std::memory_order_relaxed);
}

void ADspParam::registerWithClock()
{
    // Both the constructor and setSmoothing() come here, so the flag prevents a second entry; the
    // destructor uses it to know whether to leave the clock.
    if (registeredWithClock || engineRoot == nullptr)
        return;

    engineRoot->getRootParamClock().addSmoothable (this);
    registeredWithClock = true;
}
