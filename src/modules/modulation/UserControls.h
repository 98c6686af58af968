#pragma once

#include "engine/graph/ADspModule.h"

class ADspParam;
class EnumParam;
class IntegerParam;
class OutputPinM;

//==============================================================================
/**
    A user control: one parameter that a user, a preset, MIDI or the host sets, written to the mono
    output "Out" as a constant block, converted for its kind. The members differ only in the
    parameter's kind, range and default and in the conversion (see Kind).

    The module sits in the root's slow parameter list, so a block goes out on every 16th slice (on
    every slice once the parameter is modulated); refreshParams() writes an empty block. The block is
    built on the stack; nothing allocates. Audio thread (message thread from refreshParams).
*/
class UserControl : public ADspModule
{
public:
    /** What the parameter is and how its value reaches "Out". */
    enum class Kind
    {
        plain,    ///< "Val", -1000..1000, default 2: the value
        real,     ///< "Value", 0..20000, default 0: the value
        integer,  ///< "Value", a whole number, default 0: truncated toward zero
        decibels, ///< "Value", -30..30 dB, default 1: the linear gain
        frequency ///< "Value", 20..20000 Hz, default 200: the value
    };

    /** The plain control ("Control"). Message thread. */
    UserControl (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves the parameter clock. Message thread. */
    ~UserControl() override;

    bool needsTick() const override { return true; }
    void sampleRateChanged() override {}

    /** Writes numSamples copies of the converted value to "Out". */
    void paramClockTick (int numSamples) override;

    /** The value of the parameter as this kind writes it. */
    float convert (float value) const noexcept;

    Kind getKind() const noexcept { return kind; }
    ADspParam* getValueParam() const noexcept { return valueParam; }
    OutputPinM* getOutput() const noexcept { return output; }

protected:
    UserControl (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, Kind kind);

private:
    const Kind kind;
    ADspParam* valueParam = nullptr;
    OutputPinM* output = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserControl)
};

/** A real number 0..20000 ("Real Number"). */
class UserControlFloat : public UserControl
{
public:
    UserControlFloat (int typeId, const juce::String& name, double sampleRate, ADspModule* parent)
        : UserControl (typeId, name, sampleRate, parent, Kind::real)
    {
    }
};

/** A whole number, written truncated toward zero ("Integer Number"). */
class UserControlInt : public UserControl
{
public:
    UserControlInt (int typeId, const juce::String& name, double sampleRate, ADspModule* parent)
        : UserControl (typeId, name, sampleRate, parent, Kind::integer)
    {
    }
};

/** A level in dB, written as its linear gain ("Decibel Number"). */
class UserControlDb : public UserControl
{
public:
    UserControlDb (int typeId, const juce::String& name, double sampleRate, ADspModule* parent)
        : UserControl (typeId, name, sampleRate, parent, Kind::decibels)
    {
    }
};

/** A frequency in Hz ("Frequency Number"). */
class UserControlFrequency : public UserControl
{
public:
    UserControlFrequency (int typeId, const juce::String& name, double sampleRate, ADspModule* parent)
        : UserControl (typeId, name, sampleRate, parent, Kind::frequency)
    {
    }
};

//==============================================================================
/**
    The host tempo and a note length as milliseconds on "msec": 60000 / tempo × Length / divisor,
    the divisor 16, 8, 6, 4, 3 or 2 for "Unit" "1/16" .. "1/2". The root's host tempo, when there is
    one, overrides "Tempo" (which shows it clamped to 30..250, while the result uses it as it is).
    Recomputed only when tempo, unit or length changed. Slow parameter list, as the user controls.
*/
class TempoControl : public ADspModule
{
public:
    TempoControl (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~TempoControl() override;

    bool needsTick() const override { return true; }
    void sampleRateChanged() override {}
    void paramClockTick (int numSamples) override;

    /** The last result in milliseconds. */
    float getResult() const noexcept { return result; }
    /** How many times the result was computed. */
    int getComputations() const noexcept { return computations; }

    OutputPinM* getOutput() const noexcept { return msecOut; }
    ADspParam* getTempoParam() const noexcept { return tempoParam; }
    EnumParam* getUnitParam() const noexcept { return unitParam; }
    IntegerParam* getLengthParam() const noexcept { return lengthParam; }

private:
    OutputPinM* msecOut;
    ADspParam* tempoParam;
    EnumParam* unitParam;
    IntegerParam* lengthParam;
    float lastTempo = 0.0f;
    int lastUnit = 0;
    int lastLength = 0;
    float result = 0.0f;
    int computations = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoControl)
};

/** A frequency as its period in milliseconds on "msec": 1000 / "Freq" (0.01..20000 Hz). */
class FreqControl : public ADspModule
{
public:
    FreqControl (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~FreqControl() override;

    bool needsTick() const override { return true; }
    void sampleRateChanged() override {}
    void paramClockTick (int numSamples) override;

    OutputPinM* getOutput() const noexcept { return msecOut; }
    ADspParam* getFreqParam() const noexcept { return freqParam; }

private:
    OutputPinM* msecOut;
    ADspParam* freqParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqControl)
};

/**
    A note name and an octave as a frequency on "Hz" and its period in milliseconds on "msec":
    13.75 × 2^((12 × octave + note − 9) / 12), so A of octave 5 is 440 Hz. Recomputed only when the
    note or the octave changed.
*/
class NoteControl : public ADspModule
{
public:
    NoteControl (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);
    ~NoteControl() override;

    bool needsTick() const override { return true; }
    void sampleRateChanged() override {}
    void paramClockTick (int numSamples) override;

    /** The frequency of a note (0 "C" .. 11 "B") in an octave, as the module computes it. */
    static float noteFrequency (int note, int octave) noexcept;

    float getFrequency() const noexcept { return frequency; }
    OutputPinM* getMsecOutput() const noexcept { return msecOut; }
    OutputPinM* getHzOutput() const noexcept { return hzOut; }
    EnumParam* getNoteParam() const noexcept { return noteParam; }
    IntegerParam* getOctaveParam() const noexcept { return octaveParam; }

private:
    OutputPinM* msecOut;
    OutputPinM* hzOut;
    EnumParam* noteParam;
    IntegerParam* octaveParam;
    int lastNote = -1;
    int lastOctave = -1;
    float frequency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteControl)
};

class DspModuleFactory;

/** Registers the user, tempo, frequency and note controls. */
void registerUserControlModules (DspModuleFactory& factory);
