/*
 * Turns user-set parameters into constant blocks on output pins: plain numbers, gains, and tempos,
 * frequencies and notes as times in milliseconds. Each constructor builds the pins and parameters
 * and then joins the parameter clock, and each destructor leaves it. From then on paramClockTick()
 * does the work: it reads the parameters once, converts them and fills the block with one value.
 * The tempo and note controls keep their last inputs and recompute only on a change, but still
 * write a block on each call.
 */
#include "modules/modulation/UserControls.h"

#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/VolParam.h"
#include "modules/modulation/ModulationSupport.h"
#include "modules/processing/ModuleSupport.h"

#include <cmath>

using namespace modulation;

namespace
{
/** The parameter of a user control: built on its kind's widest bounds, then narrowed. */
ADspParam* makeUserParam (ADspModule& module, UserControl::Kind kind)
{
    using Kind = UserControl::Kind;
    ADspParam* param = nullptr;

    switch (kind)
    {
        case Kind::plain:
            param = new ADspParam (&module, "Val", -unbounded, unbounded, 2.0f, false, true);
            param->setMin (-1000.0f);
            param->setMax (1000.0f);
            break;

        case Kind::real:
            param = new ADspParam (&module, "Value", -unbounded, unbounded, 0.0f, false, true);
            param->setMin (0.0f);
            param->setMax (20000.0f);
            break;

        case Kind::integer:
            // The upper bound is 2^31, because the largest 32-bit integer, 2^31 − 1, has no exact
            // float and rounds to it.
            param = new IntegerParam (&module, "Value", -2147483648.0f, 2147483648.0f, 0.0f, true);
            break;

        case Kind::decibels:
            // The parameter holds decibels, not gain: the default of 1 dB leaves convert() as
            // about 1.122.
            param = new VolParam (&module, "Value", -unbounded, unbounded, 1.0f, true);
            param->setMin (-30.0f);
            param->setMax (30.0f);
            break;

        case Kind::frequency:
            // The kind's own lower bound, 20 Hz, holds against the 0 asked for.
            param = new FreqParam (&module, "Value", 20.0f, 200.0f, true);
            param->setMin (0.0f);
            param->setMax (20000.0f);
            break;
    }

    return param;
}

// The index is the number of semitones above C, which noteFrequency() relies on: A has to stay at
// 9.
const char* const noteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

/** The divisor of a "Unit" entry: one beat divided into that many parts (1 for any other index). */
int unitDivisor (int index) noexcept
{
    constexpr int divisors[] = {16, 8, 6, 4, 3, 2};
    // The fallback of 1 keeps the array access in bounds and the caller's division away from zero.
    return index >= 0 && index < 6 ? divisors[index] : 1;
}
} // namespace

//==============================================================================
UserControl::UserControl (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : UserControl (typeId, name, rate, parentModule, Kind::plain)
{
}

UserControl::UserControl (int typeId, const juce::String& name, double rate, ADspModule* parentModule, Kind k)
    : ADspModule (typeId, name, rate, parentModule), kind (k)
{
    // Indexed by the enumerator's value, so the names must follow the order of Kind, and a new
    // kind needs an entry here.
    constexpr const char* classNames[] = {"UserControl", "UserControlFloat", "UserControlInt", "UserControlDb",
                                          "UserControlFrequency"};
    setClassName (classNames[(int) kind]);

    addParam (valueParam = makeUserParam (*this, kind));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    // Joined last, because paramClockTick() uses both the parameter and the pin.
    joinParamClock (*this);

    // The plain and decibel kinds set no help key here.
    if (kind == Kind::real)
    {
        setHelpKey ("UserControlFloat");
        valueParam->setHelpKey ("UserControlFloatA");
    }
    else if (kind == Kind::integer)
    {
        setHelpKey ("UserControlInt");
        valueParam->setHelpKey ("UserControlIntA");
    }
    else if (kind == Kind::frequency)
    {
        setHelpKey ("UserControlFrequency");
        valueParam->setHelpKey ("UserControlFrequency");
    }
}

UserControl::~UserControl()
{
    // Done while the object is still whole, so that the clock does not go on calling a module
    // whose members are gone.
    leaveParamClock (*this);
}

float UserControl::convert (float value) const noexcept
{
    switch (kind)
    {
        case Kind::integer:
            // Truncation drops the fraction on either side of zero: 2.7 gives 2 and −2.7 gives −2.
            return (float) truncateToInt (value);
        case Kind::decibels:
            // Decibels to amplitude: 20 dB gives 10, 0 dB gives 1, and the limits of −30 and 30
            // give about 0.032 and 31.6.
            return (float) std::pow (10.0, 0.05 * (double) value);
        case Kind::plain:
        case Kind::real:
        case Kind::frequency:
            break;
    }

    return value;
}

void UserControl::paramClockTick (int numSamples)
{
    // One reading, at the start of the block, serves all samples; a change within the block shows
    // in a later one.
    writeConstant (*output, convert (valueParam->getValueAt (0)), numSamples);
}

//==============================================================================
TempoControl::TempoControl (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("TempoControl");
    addOutputPinM (msecOut = new OutputPinM (this, "msec", false));
    addParam (tempoParam = new ADspParam (this, "Tempo", 30.0f, 250.0f, 120.0f, false, true));
    addParam (unitParam = new EnumParam (this, "Unit", module_support::noteUnitNames, 6));
    addParam (lengthParam = new IntegerParam (this, "Length", 1.0f, 512.0f, 1.0f, false));
    joinParamClock (*this);

    setHelpKey ("TempoControl");
    tempoParam->setHelpKey ("TempoControlA");
    unitParam->setHelpKey ("TempoControlB");
    lengthParam->setHelpKey ("TempoControlC");
}

TempoControl::~TempoControl()
{
    leaveParamClock (*this);
}

void TempoControl::paramClockTick (int numSamples)
{
    float tempo = tempoParam->getValueAt (0);

    // Looked up on every call, so a host that starts or stops reporting a tempo is noticed at the
    // next one.
    if (auto* host = hostInfoOf (*this); host != nullptr && host->getTempo() > 0.0)
    {
        // The host's tempo drives the result as it is; the parameter shows it within its range.
        tempo = (float) host->getTempo();
        // This replaces the user's own tempo. If the host's tempo goes away, the calculation goes
        // on from what the parameter then holds.
        tempoParam->setValue (tempo, ChangeCode::valueChanged);
    }

    const int unit = unitParam->getIndex (true, false);
    // A length between whole numbers, as modulation can give, counts as the lower one: 3.7 becomes
    // 3.
    const int length = (int) std::floor (lengthParam->getValueAt (0));

    // The first call always computes: lastTempo starts at 0, while the parameter is at least 30
    // and a host tempo is taken only above 0.
    if (tempo != lastTempo || unit != lastUnit || length != lastLength)
    {
        lastTempo = tempo;
        lastUnit = unit;
        lastLength = length;
        // Beat length times count over divisor: at tempo 120, length 3 and unit "1/8", 500 × 3 / 8
        // = 187.5 ms.
        result = 60000.0f / tempo * (float) length / (float) unitDivisor (unit);
        ++computations;
    }

    writeConstant (*msecOut, result, numSamples);
}

//==============================================================================
FreqControl::FreqControl (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("FreqControl");
    addOutputPinM (msecOut = new OutputPinM (this, "msec", false));
    addParam (freqParam = new ADspParam (this, "Freq", 0.01f, 20000.0f, 10.0f, false, true));
    joinParamClock (*this);

    setHelpKey ("FreqControl");
    freqParam->setHelpKey ("FreqControlA");
    msecOut->setHelpKey ("FreqControlB");
}

FreqControl::~FreqControl()
{
    leaveParamClock (*this);
}

void FreqControl::paramClockTick (int numSamples)
{
    // The parameter's lower bound of 0.01 keeps the divisor off zero and the period at 100000 ms
    // or less; the default of 10 Hz gives 100 ms.
    writeConstant (*msecOut, 1000.0f / freqParam->getValueAt (0), numSamples);
}

//==============================================================================
NoteControl::NoteControl (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("NoteControl");
    addOutputPinM (msecOut = new OutputPinM (this, "msec", false));
    addOutputPinM (hzOut = new OutputPinM (this, "Hz", false));
    addParam (noteParam = new EnumParam (this, "Note", noteNames, 12));
    addParam (octaveParam = new IntegerParam (this, "Octave", 0.0f, 9.0f, 3.0f, false));
    joinParamClock (*this);

    setHelpKey ("NoteControl");
    noteParam->setHelpKey ("NoteControlA");
    octaveParam->setHelpKey ("NoteControlB");
    msecOut->setHelpKey ("NoteControlC");
    hzOut->setHelpKey ("NoteControlD");
}

NoteControl::~NoteControl()
{
    leaveParamClock (*this);
}

float NoteControl::noteFrequency (int note, int octave) noexcept
{
    // The exponent's factor is the float nearest 1/12, as the stored note tables use it.
    return (float) (13.75 * std::pow (2.0, (double) (12 * octave + note - 9) * (double) 0.0833333358f));
}

void NoteControl::paramClockTick (int numSamples)
{
    const int note = noteParam->getIndex (true, false);
    const int octave = truncateToInt (octaveParam->getValueAt (0));

    // Both stored values start at −1, and the octave parameter begins at 0, so the first call
    // always computes. The division below depends on that, as frequency is 0 until then.
    if (note != lastNote || octave != lastOctave)
    {
        lastNote = note;
        lastOctave = octave;
        frequency = noteFrequency (note, octave);
    }

    // The period comes from the same stored frequency as the "Hz" output, so the two pins agree:
    // about 440 Hz goes with about 2.27 ms.
    writeConstant (*msecOut, 1000.0f / frequency, numSamples);
    writeConstant (*hzOut, frequency, numSamples);
}

//==============================================================================
void registerUserControlModules (DspModuleFactory& factory)
{
    // The base type builds the plain kind. The derived types fix the other kinds, so that all five
    // are constructed from the same four arguments.
    registerRateParent<UserControl> (factory, "UserControl");
    registerRateParent<UserControlFloat> (factory, "UserControlFloat");
    registerRateParent<UserControlInt> (factory, "UserControlInt");
    registerRateParent<UserControlDb> (factory, "UserControlDb");
    registerRateParent<UserControlFrequency> (factory, "UserControlFrequency");
    registerRateParent<TempoControl> (factory, "TempoControl");
    registerRateParent<FreqControl> (factory, "FreqControl");
    registerRateParent<NoteControl> (factory, "NoteControl");
}
