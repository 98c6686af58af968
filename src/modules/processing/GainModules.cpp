#include "modules/processing/GainModules.h"

#include "engine/ADspParam.h"
#include "engine/DspModuleFactory.h"
#include "engine/EnumParam.h"
#include "engine/InputPinM.h"
#include "engine/InputPinS.h"
#include "engine/IntegerParam.h"
#include "engine/OutputPinM.h"
#include "engine/OutputPinS.h"
#include "engine/VolParam.h"

#include <cmath>
#include <memory>

namespace
{
constexpr int blockSize = 64;

/** Joins the root's slow parameter list, when the module has a root. */
void joinParamClock (ADspModule& module)
{
    if (auto* clock = module.getParamClock())
        clock->addModule (&module);
}

/** Leaves the root's parameter lists, when the module has a root. */
void leaveParamClock (ADspModule& module)
{
    if (auto* clock = module.getParamClock())
        clock->removeModule (&module);
}

/** "Vol": created on the hard range -100..100 dB, then narrowed to the working range -30..30. */
VolParam* makeVolParam (ADspModule& module)
{
    auto* param = new VolParam (&module, "Vol", -100.0f, 100.0f, 0.0f, true);
    param->setMin (-30.0f);
    param->setMax (30.0f);
    param->setHelpKey ("VolumeA");
    return param;
}

/** A level in dB as a linear gain, computed in double precision. */
float decibelsToGain (float decibels) noexcept
{
    return (float) std::pow (10.0, (double) decibels * 0.05);
}
} // namespace

//==============================================================================
Volume::Volume (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("Volume");

    addInputPinM (input = new InputPinM (this, "In", &Volume::processBlock, false));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    addParam (volParam = makeVolParam (*this));

    setHelpKey ("Volume");
    joinParamClock (*this);
    paramClockTick (0);
}

Volume::~Volume()
{
    leaveParamClock (*this);
}

void Volume::paramClockTick (int)
{
    const float decibels = volParam->getValueAt (0);

    if (decibels == lastDb)
        return;

    lastDb = decibels;
    gain.setTarget (decibelsToGain (decibels));
}

int Volume::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    if (!gain.isRamping())
    {
        const float g = gain.getTarget();

        for (int i = 0; i < numSamples; ++i)
            buffer[(size_t) i] = samples[i] * g;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            buffer[(size_t) i] = samples[i] * gain.next();
    }

    return output->write (buffer.data(), numSamples, latency, silent);
}

//==============================================================================
VolumeSt::VolumeSt (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("VolumeSt");

    addInputPinS (input = new InputPinS (this, "In", &VolumeSt::processBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    addParam (volParam = makeVolParam (*this));

    setHelpKey ("Volume");
    joinParamClock (*this);
    paramClockTick (0);
}

VolumeSt::~VolumeSt()
{
    leaveParamClock (*this);
}

void VolumeSt::sampleRateChanged()
{
    gain.stop();
}

void VolumeSt::paramClockTick (int)
{
    const float decibels = volParam->getValueAt (0);

    if (decibels == lastDb)
        return;

    lastDb = decibels;
    gain.setTarget (decibelsToGain (decibels));
}

int VolumeSt::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    if (!gain.isRamping())
    {
        const float g = gain.getTarget();

        for (int i = 0; i < numSamples; ++i)
        {
            bufferLeft[(size_t) i] = left[i] * g;
            bufferRight[(size_t) i] = right[i] * g;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = gain.next();
            bufferLeft[(size_t) i] = left[i] * g;
            bufferRight[(size_t) i] = right[i] * g;
        }
    }

    return output->write (bufferLeft.data(), bufferRight.data(), numSamples, latency, silent);
}

//==============================================================================
BitCrusher::BitCrusher (int typeId, const juce::String& name, int variant, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    setClassName ("BitCrusher");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &BitCrusher::processStereo, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &BitCrusher::processMono, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    addParam (bitsParam = new IntegerParam (this, "Bits", 1.0f, 16.0f, 8.0f, true));
    bitsParam->setHelpKey ("BitCrusherA");

    setHelpKey ("BitCrusher");
    joinParamClock (*this);
    readBits();
}

BitCrusher::~BitCrusher()
{
    leaveParamClock (*this);
}

void BitCrusher::paramClockTick (int)
{
    readBits();
}

void BitCrusher::readBits() noexcept
{
    // The parameter keeps to 1..16; the clamp only guards the shifts below.
    bits = juce::jlimit (1, 16, (int) bitsParam->getValueAt (0));
    scale = (float) (1 << (bits - 1));
    reciprocal = 1.0f / scale;
}

float BitCrusher::crush (float x) const noexcept
{
    // Clamped to full scale before the conversion to an integer, so that the conversion is defined
    // for every input: a NaN becomes 0, anything beyond +-1 (infinities included) becomes +-1.
    const float clamped = x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f);

    // The integer nearest to x * scale, halves away from zero: truncate 2 x * scale, and move an odd
    // result one further from zero.
    auto k = (int) (clamped * scale * 2.0f);

    if ((k & 1) != 0)
        k += k > 0 ? 1 : -1;

    return (float) k * reciprocal * 0.5f;
}

int BitCrusher::processMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    for (int i = 0; i < numSamples; ++i)
        bufferLeft[(size_t) i] = crush (samples[i]);

    return outputM->write (bufferLeft.data(), numSamples, latency, silent);
}

int BitCrusher::processStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    for (int i = 0; i < numSamples; ++i)
    {
        bufferLeft[(size_t) i] = crush (left[i]);
        bufferRight[(size_t) i] = crush (right[i]);
    }

    return outputS->write (bufferLeft.data(), bufferRight.data(), numSamples, latency, silent);
}

//==============================================================================
InvertPhase::InvertPhase (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0)
{
    setClassName ("InvertPhase");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &InvertPhase::processStereo, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));

        static const char* const entries[] = {"Left", "Right", "Both"};
        addParam (invertParam = new EnumParam (this, "Invert", entries, 3));
        invertParam->setHelpKey ("InvertPhaseA");

        setHelpKey ("InvertPhase");
        joinParamClock (*this);
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &InvertPhase::processMono, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
        setHelpKey ("InvertPhaseB");
    }
}

InvertPhase::~InvertPhase()
{
    leaveParamClock (*this);
}

void InvertPhase::paramClockTick (int)
{
    if (invertParam != nullptr)
        modeIndex = invertParam->getIndex (true, false);
}

int InvertPhase::processMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    for (int i = 0; i < numSamples; ++i)
        bufferLeft[(size_t) i] = -samples[i];

    return outputM->write (bufferLeft.data(), numSamples, latency, silent);
}

int InvertPhase::processStereo (const float* left, const float* right, int numSamples, int latency,
                                bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    const bool flipLeft = modeIndex != 1;
    const bool flipRight = modeIndex != 0;

    for (int i = 0; i < numSamples; ++i)
    {
        bufferLeft[(size_t) i] = flipLeft ? -left[i] : left[i];
        bufferRight[(size_t) i] = flipRight ? -right[i] : right[i];
    }

    return outputS->write (bufferLeft.data(), bufferRight.data(), numSamples, latency, silent);
}

//==============================================================================
namespace
{
/** "Position": 0 (left) .. 1 (right), centred, smoothed. */
ADspParam* makePositionParam (ADspModule& module, const char* helpKey)
{
    auto* param = new ADspParam (&module, "Position", 0.0f, 1.0f, 0.5f, false, true);
    param->setHelpKey (helpKey);
    return param;
}
} // namespace

Panner::Panner (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("Panner");

    addInputPinM (input = new InputPinM (this, "In", &Panner::processBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    addParam (positionParam = makePositionParam (*this, "PannerA"));

    setHelpKey ("Panner");
    joinParamClock (*this);
    paramClockTick (0);
}

Panner::~Panner()
{
    leaveParamClock (*this);
}

void Panner::paramClockTick (int)
{
    const float position = positionParam->getValueAt (0);

    if (position == lastPosition)
        return;

    lastPosition = position;
    leftGain.setTarget (1.0f - position);
}

int Panner::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    if (!leftGain.isRamping())
    {
        const float gl = leftGain.getTarget();
        const float gr = lastPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            bufferLeft[(size_t) i] = samples[i] * gl;
            bufferRight[(size_t) i] = samples[i] * gr;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gl = leftGain.next();
            bufferLeft[(size_t) i] = samples[i] * gl;
            bufferRight[(size_t) i] = samples[i] * (1.0f - gl);
        }
    }

    return output->write (bufferLeft.data(), bufferRight.data(), numSamples, latency, silent);
}

//==============================================================================
PannerS::PannerS (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("PannerS");

    addInputPinS (input = new InputPinS (this, "In", &PannerS::processBlock, false));
    addOutputPinS (output = new OutputPinS (this, "Out", false));
    addParam (positionParam = makePositionParam (*this, "PannerSA"));

    setHelpKey ("PannerS");
    joinParamClock (*this);
    paramClockTick (0);
}

PannerS::~PannerS()
{
    leaveParamClock (*this);
}

void PannerS::paramClockTick (int)
{
    const float position = positionParam->getValueAt (0);

    if (position == lastPosition)
        return;

    lastPosition = position;
    leftGain.setTarget (1.0f - position);
}

int PannerS::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    jassert (numSamples <= blockSize);

    if (!leftGain.isRamping())
    {
        const float gl = leftGain.getTarget();
        const float gr = lastPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            bufferLeft[(size_t) i] = left[i] * gl;
            bufferRight[(size_t) i] = right[i] * gr;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gl = leftGain.next();
            bufferLeft[(size_t) i] = left[i] * gl;
            bufferRight[(size_t) i] = right[i] * (1.0f - gl);
        }
    }

    return output->write (bufferLeft.data(), bufferRight.data(), numSamples, latency, silent);
}

//==============================================================================
void registerGainModules (DspModuleFactory& factory)
{
    using Module = std::unique_ptr<ADspModule>;

    factory.registerClass ("Volume",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<Volume> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    factory.registerClass ("VolumeSt",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<VolumeSt> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    factory.registerClass (
        "BitCrusher",
        [] (const ModuleCreateArgs& a) -> Module
        { return std::make_unique<BitCrusher> (a.typeId(), a.displayName(), a.variant(), a.rate(), a.parent); });

    factory.registerClass (
        "InvertPhase",
        [] (const ModuleCreateArgs& a) -> Module
        { return std::make_unique<InvertPhase> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });

    factory.registerClass ("Panner",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<Panner> (a.typeId(), a.displayName(), a.rate(), a.parent); });

    factory.registerClass ("PannerS",
                           [] (const ModuleCreateArgs& a) -> Module
                           { return std::make_unique<PannerS> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
