/*
 * Two arithmetic modules and a trigger-driven randomiser, which share one pattern:
 * paramClockTick() copies settings into atomics and the pin callbacks read those copies while they
 * process a block. The arithmetic modules send six operations through computeBlock(), one pairing
 * its input with a parameter, the other pairing two inputs that arrive in separate calls. The
 * randomiser watches its input for a rise above a level and then moves the chaos-enabled
 * parameters of its parent module. Each constructor joins the parameter clock and each destructor
 * leaves it.
 */
#include "modules/modulation/MathModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/PercentParam.h"
#include "engine/pins/InputPinM.h"
#include "modules/modulation/ModulationSupport.h"
#include "platform/Random.h"

#include <cmath>

using namespace modulation;

namespace
{
// The position of a name is the operation number that computeBlock() switches on, so both tables
// must keep the order of its cases. A further operation also needs the count of 6 given to
// EnumParam and the upper limit of 5 in the clamps raised.
const char* const oneOpNames[] = {"A+Val", "A-Val", "Val-A", "A*Val", "A/Val", "Val/A"};
const char* const twoOpNames[] = {"A+B", "A-B", "B-A", "A*B", "A/B", "B/A"};

/** The selected operation at the slice's first sample, kept among the six. */
int operationIndex (const EnumParam& param) noexcept
{
    return std::clamp (param.getIndex (true, false), 0, 5);
}

/** Applies one operation to a block, with the second operand per sample from b. */
template <typename Operand> void computeBlock (int operation, const float* a, Operand b, float* out, int n) noexcept
{
    // The choice is made once per block, outside the loops, so each loop holds a single arithmetic
    // operation. The operand b is called with the sample index, which lets a constant, a buffer
    // and a smoothing ramp share this code.
    switch (operation)
    {
        case 0:
            for (int i = 0; i < n; ++i)
                out[i] = a[i] + b (i);
            break;
        case 1:
            for (int i = 0; i < n; ++i)
                out[i] = a[i] - b (i);
            break;
        case 2:
            for (int i = 0; i < n; ++i)
                out[i] = b (i) - a[i];
            break;
        case 3:
            for (int i = 0; i < n; ++i)
                out[i] = a[i] * b (i);
            break;
        case 4:
            for (int i = 0; i < n; ++i)
                out[i] = a[i] / b (i);
            break;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = b (i) / a[i];
            break;
    }
}
} // namespace

//==============================================================================
MathModule1::MathModule1 (int typeId, const juce::String& name, float rate, ADspModule* parentModule)
    : ADspModule (typeId, name, (double) rate, parentModule)
{
    setClassName ("MathModule1");
    addInputPinM (input = new InputPinM (this, "A", &MathModule1::processBlock, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    addParam (operationParam = new EnumParam (this, "Operation", oneOpNames, 6));
    addParam (valueParam = new ADspParam (this, "Val", -unbounded, unbounded, 1.0f, false, true));
    valueParam->setMin (-10000.0f);
    valueParam->setMax (10000.0f);

    setHelpKey ("MathModule1");
    operationParam->setHelpKey ("MathModule1A");
    valueParam->setHelpKey ("MathModule1B");

    joinParamClock (*this);
    // Run once by hand, after the parameters exist, so that operation and value already match them
    // if a block is processed before the first clock tick.
    paramClockTick (0);
}

MathModule1::~MathModule1()
{
    leaveParamClock (*this);
}

void MathModule1::paramClockTick (int)
{
    operation.store (operationIndex (*operationParam), std::memory_order_relaxed);
    value.store (valueParam->getValueAt (0), std::memory_order_relaxed);
}

// Runs the block code on a single sample, so the arithmetic of each operation is defined in one
// place. An op outside 0..5 goes to the nearer end, so 9 acts as 5, "Val/A".
float MathModule1::apply (int op, float a, float v) noexcept
{
    float out = 0.0f;
    computeBlock (
        std::clamp (op, 0, 5), &a, [v] (int) { return v; }, &out, 1);
    return out;
}

int MathModule1::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    std::array<float, maxBlock> out;
    // The result buffer holds maxBlock samples, so a longer block is cut to that length and a
    // negative count becomes 0. A block of 0 is still passed to the output.
    const int n = std::clamp (numSamples, 0, maxBlock);
    const int op = operation.load (std::memory_order_relaxed);

    // With modulation and no smoothing, the modulation buffer is itself the per-sample operand, so
    // the value stored at the clock tick is not used.
    if (valueParam->isModulated() && !valueParam->isSmoothing())
    {
        const float* v = valueParam->getModulationBuffer();
        computeBlock (
            op, samples, [v] (int i) { return v[i]; }, out.data(), n);
    }
    else if (valueParam->isModulated())
    {
        // A smoothed parameter takes each driving block as a new target: its ramp is the operand.
        const auto* param = valueParam;
        computeBlock (
            op, samples, [param] (int i) { return param->getValueAt (i); }, out.data(), n);
    }
    else
    {
        const float v = value.load (std::memory_order_relaxed);

        // A constant divisor is inverted once and the block is then multiplied by it through
        // operation 3, sparing a division per sample. With Val at 4 the reciprocal is 0.25, and an
        // input of 2 gives 0.5.
        if (op == 4)
        {
            const float reciprocal = 1.0f / v;
            computeBlock (
                3, samples, [reciprocal] (int) { return reciprocal; }, out.data(), n);
        }
        else
        {
            computeBlock (
                op, samples, [v] (int) { return v; }, out.data(), n);
        }
    }

    return output->write (out.data(), n, latency, silent);
}

//==============================================================================
MathModule2::MathModule2 (int typeId, const juce::String& name, float rate, ADspModule* parentModule)
    : ADspModule (typeId, name, (double) rate, parentModule)
{
    setClassName ("MathModule2");
    addInputPinM (inputA = new InputPinM (this, "A", &MathModule2::processA, false));
    addInputPinM (inputB = new InputPinM (this, "B", &MathModule2::processB, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    addParam (operationParam = new EnumParam (this, "Operation", twoOpNames, 6));

    setHelpKey ("MathModule2");
    operationParam->setHelpKey ("MathModule2A");

    joinParamClock (*this);
    paramClockTick (0);
}

MathModule2::~MathModule2()
{
    leaveParamClock (*this);
}

void MathModule2::sampleRateChanged()
{
    // Forgets a half-finished pair, so a block stored before the rate change is not combined with
    // one that comes after it.
    arrivedA = false;
    arrivedB = false;
}

void MathModule2::paramClockTick (int)
{
    operation.store (operationIndex (*operationParam), std::memory_order_relaxed);
}

float MathModule2::apply (int op, float a, float b) noexcept
{
    float out = 0.0f;
    computeBlock (
        std::clamp (op, 0, 5), &a, [b] (int) { return b; }, &out, 1);
    return out;
}

int MathModule2::processA (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return arrive (true, samples, numSamples, latency, silent);
}

int MathModule2::processB (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return arrive (false, samples, numSamples, latency, silent);
}

int MathModule2::arrive (bool isA, const float* samples, int numSamples, int latency, bool silent) noexcept
{
    // An empty block is forwarded at once and leaves the stored blocks and both arrival flags as
    // they were.
    if (numSamples <= 0)
        return output->write (samples, 0, latency, silent);

    const int n = std::min (numSamples, maxBlock);
    // The samples are copied because the other input comes in a separate call. If the same input
    // arrives twice before the other, the later block replaces the earlier one.
    std::copy_n (samples, n, isA ? storeA.data() : storeB.data());
    (isA ? arrivedA : arrivedB) = true;

    // The first input of a pair only waits here. The second, whichever it is, produces the output,
    // and its length, latency and silent flag are the ones sent on.
    if (!(arrivedA && arrivedB))
        return 0;

    std::array<float, maxBlock> out;
    const float* b = storeB.data();
    computeBlock (
        operation.load (std::memory_order_relaxed), storeA.data(), [b] (int i) { return b[i]; }, out.data(), n);
    output->write (out.data(), n, latency, silent);

    arrivedA = false;
    arrivedB = false;
    return 0;
}

//==============================================================================
Chaos::Chaos (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("Chaos");
    addInputPinM (trigger = new InputPinM (this, "Trig", &Chaos::processTrigger, false));
    addParam (amountParam = new PercentParam (this, "Amount", 1.0f));
    addParam (levelParam = new ADspParam (this, "TrigLvl", 0.0f, 1.0f, 0.5f, false, true));

    setHelpKey ("Chaos");
    amountParam->setHelpKey ("ChaosA");
    levelParam->setHelpKey ("ChaosB");
    trigger->setHelpKey ("ChaosC");

    joinParamClock (*this);
}

Chaos::~Chaos()
{
    leaveParamClock (*this);
}

void Chaos::sampleRateChanged()
{
    // Starts as if the input were already high, so it must first be seen at or below the level
    // before a rise can fire.
    aboveLevel = true;
}

void Chaos::paramClockTick (int)
{
    amount.store (amountParam->getValueAt (0), std::memory_order_relaxed);
}

int Chaos::processTrigger (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (silent);

    if (numSamples <= 0)
        return latency;

    const int n = std::min (numSamples, maxBlock);

    // While high, the block is only searched for a sample at or below the level. Finding one
    // re-arms the trigger, but the earliest it can fire is the next block, so a dip and rise
    // inside this block do not fire by themselves.
    if (aboveLevel)
    {
        for (int i = 0; i < n; ++i)
            if (samples[i] <= levelParam->getValueAt (i))
                aboveLevel = false;

        return 0;
    }

    for (int i = 0; i < n; ++i)
    {
        if (samples[i] > levelParam->getValueAt (i))
        {
            aboveLevel = true;
            randomise();
            // One firing per block at most; the rest of the block is not examined.
            break;
        }
    }

    return 0;
}

void Chaos::randomise() noexcept
{
    auto* parent = getParent();

    if (parent == nullptr)
        return;

    const float a = amount.load (std::memory_order_relaxed);

    for (auto* param : parent->getParams())
    {
        if (param == nullptr || !param->isChaosEnabled())
            continue;

        // The value is mapped to 0..1 within the parameter's range, then bent by its curve, so the
        // random window has its width in the curved scale. For curve 1, 0.125 becomes 0.5; an
        // amount of 0.2 gives a window of 0.4 to 0.6, which returns as 0.064 to 0.216.
        const float lo = param->getMin(), hi = param->getMax();
        const int curve = param->getCurve();
        float x = (param->getValue() - lo) / (hi - lo);

        if (curve == 1)
            x = std::pow (10.0f, std::log10 (x) * 0.33333334f);
        else if (curve == 2)
            x = x * x * x;

        float low = x - a * 0.5f;
        float high = x + a * 0.5f;

        // A window that passes an end is shifted inward with its width kept. At 0.1 with amount
        // 0.4, -0.1..0.3 becomes 0..0.4; at 0.9, 0.7..1.1 becomes 0.6..1.
        if (!(low >= 0.0f))
        {
            high -= low;
            low = 0.0f;
        }

        if (high > 1.0f)
            low -= high - 1.0f;

        float t = low + a * ((float) platform::nextRandom() * 3.0518509e-5f);

        // The inverse of the bend above: curve 1 took a cube root and is cubed here, curve 2 the
        // reverse. The two branches must be changed together.
        if (curve == 1)
            t = t * t * t;
        else if (curve == 2)
            t = std::pow (10.0f, std::log10 (t) * 0.33333334f);

        // A parameter whose value is no number stays as it is rather than taking NaN on.
        if (!std::isfinite (t))
            continue;

        param->setValue (lo + (hi - lo) * t, ChangeCode::valueChanged);
    }
}

void registerMathModules (DspModuleFactory& factory)
{
    // The helper follows the constructor's rate type: the two math modules take a float, Chaos a
    // double.
    registerFloatRateParent<MathModule1> (factory, "MathModule1");
    registerFloatRateParent<MathModule2> (factory, "MathModule2");
    registerRateParent<Chaos> (factory, "Chaos");
}
