#pragma once

#include "engine/graph/ADspModule.h"
#include "modules/processing/ModuleSupport.h"

#include <juce_core/juce_core.h>

#include <atomic>

class ADspParam;
class DspModuleFactory;
class PercentParam;
class TimeParam;

/**
    The one-pole coefficient of a time in milliseconds at a rate: exp (-1000 / (ms × rate)) in double,
    stored as a float; 0 for a time or rate that is not a positive number.
*/
float onePoleCoefficient (float ms, double rate) noexcept;

/**
    "Envelope Follower" (id 10001): follows the magnitude of its input with separate attack and
    release times and multiplies the envelope by "Gain" on the way out. Output exactly when input
    arrives, with the same length and latency.

    The tick records the parameters (it may run on the message thread); the next block takes them
    over and recomputes a coefficient only when its time changed. A rate change clears the envelope.
*/
class EnvFollower : public ADspModule
{
public:
    EnvFollower (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~EnvFollower() override;

    void paramClockTick (int numSamples) override;
    void sampleRateChanged() override;

    float getEnvelope() const noexcept { return envelope; }
    float getAttackCoefficient() const noexcept { return attackCoef; }
    float getReleaseCoefficient() const noexcept { return releaseCoef; }

    InputPinM* input;
    OutputPinM* output;
    TimeParam* attackParam;
    TimeParam* releaseParam;
    ADspParam* gainParam;

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    void applySettings (float attack, float release, float newGain) noexcept;

    float attackCoef = 0.0f;
    float lastAttack = -1.0f;
    float releaseCoef = 0.0f;
    float lastRelease = -1.0f;
    float gain = 1.0f;
    float envelope = 0.0f;
    module_support::PendingValues<3> pending;
    std::atomic<bool> resetRequested{false};

    JUCE_DECLARE_NON_COPYABLE (EnvFollower)
};

namespace ZARN
{
/**
    "ADSR" (id 10009): an attack-decay-sustain-release envelope driven by a gate on its input. The
    gate of a block is its largest sample: above 0 it is on, and its value scales the envelope. A
    gate that rises, or changes level while on, restarts the attack from the current level; a block
    whose largest sample is 0 or less starts the release. Output exactly when input arrives.
*/
class ADSR : public ADspModule
{
public:
    enum Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    ADSR (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~ADSR() override;

    void paramClockTick (int numSamples) override;
    void sampleRateChanged() override;

    int getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }
    float getAttackCoefficient() const noexcept { return attackCoef; }

    InputPinM* input;
    OutputPinM* output;
    TimeParam* attackParam;
    TimeParam* decayParam;
    PercentParam* sustainParam;
    TimeParam* releaseParam;

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    void applySettings (float attackMs, float decayMs, float sustainLevel, float releaseMs) noexcept;

    float lastAttack = 0.0f;
    float lastDecay = 0.0f;
    float sustainLevel = 0.0f;
    float lastRelease = 0.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float previousGate = 0.0f;
    float level = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    int stage = idle;
    module_support::PendingValues<4> pending;
    std::atomic<bool> resetRequested{false};

    JUCE_DECLARE_NON_COPYABLE (ADSR)
};
} // namespace ZARN

/** Registers the envelope follower and the ADSR. Message thread. */
void registerEnvelopeModules (DspModuleFactory& factory);
