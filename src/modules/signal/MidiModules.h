#pragma once

#include "engine/graph/ADspModule.h"
#include "engine/graph/MidiReceiver.h"

#include <atomic>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class IntegerParam;

/**
    One-pole smoothing of a control value: y = k y + (1 - k) target + 1e-20 per sample, with
    k = exp(-1000 / (t × rate)) for a time t in milliseconds (k = 0 for t = 0, when y jumps to the
    target).
*/
struct ControlSmoother
{
    /** The coefficient of a time in milliseconds at a rate. */
    static float coefficient (float milliseconds, double rate) noexcept;

    /** One step from y towards the target. */
    static float step (float y, float target, float k) noexcept
    {
        return k == 0.0f ? target : k * y + (1.0f - k) * target + 1.0e-20f;
    }
};

//==============================================================================
/**
    "MIDI Controller": the value of one controller number, mapped onto "Min" .. "Max" and smoothed
    over "Smooth" milliseconds, on "Out". The root's MIDI dispatch hands it every control change;
    the value moves at the next slice.
*/
class MidiController : public ADspModule, public MidiReceiver
{
public:
    /** Joins the root's MIDI receivers and its parameter clock. Message thread. */
    MidiController (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~MidiController() override;

    void tick (int numSamples) override;
    bool needsTick() const override { return true; }

    /** Recomputes the coefficient for the new rate. */
    void sampleRateChanged() override;

    /** Recomputes the coefficient when "Smooth" changed. */
    void paramClockTick (int numSamples) override;

    bool wantsNotes() override { return false; }
    bool wantsControllers() override { return true; }
    bool wantsProgramChanges() override { return false; }
    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                     bool pass) override;

    float getTarget() const noexcept { return target; }
    float getValue() const noexcept { return value; }
    float getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }
    OutputPinM* getOutPin() const noexcept { return out; }

private:
    void takeSmoothing (bool force) noexcept;

    OutputPinM* out = nullptr;
    EnumParam* channel = nullptr;
    IntegerParam* controller = nullptr;
    ADspParam* minParam = nullptr;
    ADspParam* maxParam = nullptr;
    ADspParam* smooth = nullptr;
    float value = 0.0f;
    float target = 0.0f;
    std::atomic<float> coefficient{1.0f};
    std::atomic<float> lastSmoothTime{-1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiController)
};

//==============================================================================
/**
    "MIDI Notes": "Gate" is the velocity / 127 while a note is held, "Freq" the last note's
    frequency in Hz (gliding over "Legato" milliseconds) times the pitch bend (smoothed over
    "Smooth" milliseconds, at most ± "Pitchbend" semitones), "Period" 1000 / "Freq" in milliseconds.

    Notes reach it through the root's two-pass note dispatch: a note-on while its gate is open is
    left to another module on the first pass and taken on the second.
*/
class MidiNote : public ADspModule, public MidiReceiver
{
public:
    /** Joins the root's MIDI receivers and its parameter clock. Message thread. */
    MidiNote (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~MidiNote() override;

    void tick (int numSamples) override;
    bool needsTick() const override { return true; }

    /** Forgets the held notes and the bend; recomputes the coefficients for the new rate. */
    void sampleRateChanged() override;

    /** Recomputes the coefficients when "Smooth" or "Legato" changed. */
    void paramClockTick (int numSamples) override;

    bool wantsNotes() override { return true; }
    bool wantsControllers() override { return false; }
    bool wantsProgramChanges() override { return false; }
    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                     bool pass) override;

    /** The frequency of a note number in Hz. */
    static float frequencyOfNote (int note) noexcept;

    float getGate() const noexcept { return gate; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    float getBendTarget() const noexcept { return bendTarget; }
    int getHeldCount() const noexcept { return heldCount; }

    OutputPinM* getGatePin() const noexcept { return gatePin; }
    OutputPinM* getFreqPin() const noexcept { return freqPin; }
    OutputPinM* getPeriodPin() const noexcept { return periodPin; }

private:
    void takeSmoothing (bool force) noexcept;

    OutputPinM* gatePin = nullptr;
    OutputPinM* freqPin = nullptr;
    OutputPinM* periodPin = nullptr;
    EnumParam* channel = nullptr;
    IntegerParam* pitchbend = nullptr;
    ADspParam* smooth = nullptr;
    ADspParam* legato = nullptr;
    float gate = 0.0f;
    float frequency = 440.0f;
    float targetFrequency = 440.0f;
    int heldCount = 0;
    float bend = 1.0f;
    float bendTarget = 1.0f;
    std::atomic<float> bendCoefficient{1.0f};
    std::atomic<float> lastSmoothTime{-1.0f};
    std::atomic<float> glideCoefficient{1.0f};
    std::atomic<float> lastLegatoTime{-1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiNote)
};

/** Registers the MIDI controller (id 151) and MIDI note (id 152) modules. Message thread. */
void registerMidiModules (DspModuleFactory& factory);
