/*
 * Generates repeating control waveforms in blocks of at most maxBlock samples. Two oscillators
 * step through an LfoTable and differ only in how they set its timing, while the third moves a
 * fractional position through a WaveTableOsc. In all three, paramClockTick() carries parameter
 * values into the table or oscillator and tick() renders from that state, so a changed speed,
 * width or shape is heard only after the next parameter tick. Min and Max are the exception:
 * tick() reads them itself, once per block. Tables are rebuilt only when a value that shapes them
 * differs from the one they hold.
 */
#include "modules/modulation/Modulators.h"

#include "engine/osc/LfoTable.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/osc/WaveTableOsc.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/PercentParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "modules/modulation/ModulationSupport.h"
#include "modules/processing/ModuleSupport.h"

#include <cmath>

using namespace modulation;

namespace
{
// The order is part of the code: an entry's index goes straight to setShape(), and index 5 must
// stay the noise entry. DspModulator2 offers only the first five.
const char* const shapeNames[] = {"Sine", "Square", "Triangle", "Saw Up", "Saw Dn", "Noise"};

// Not a table shape: applyWidthAndShape() keeps this index away from setShape(), and nextSample()
// then reads noiseLevel instead of the table.
constexpr int noiseEntry = 5;

/** The divisor of a "Unit" entry. */
float cycleDivisor (int index) noexcept
{
    // Divides one beat: index 3 gives 4, so a beat of 24000 samples becomes 6000. An index outside
    // 0..5 takes the nearest entry.
    constexpr float divisors[] = {16.0f, 8.0f, 6.0f, 4.0f, 3.0f, 2.0f};
    return divisors[std::clamp (index, 0, 5)];
}
} // namespace

//==============================================================================
SteppedModulator::SteppedModulator (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), table (std::make_unique<LfoTable>())
{
    table->setEdgeLength (1);
}

SteppedModulator::~SteppedModulator()
{
    // Counterpart of the joinParamClock() call that ends each derived constructor, after the
    // parameters that paramClockTick() reads have been created.
    leaveParamClock (*this);
}

void SteppedModulator::applyWidthAndShape() noexcept
{
    const double width = widthParam->getValueAt (0);

    // The width goes in first because drawNoiseLevel() below takes its depth from the table's
    // amplitude.
    if (width != table->getAmplitude())
    {
        table->setAmplitude (width);
        table->build();
    }

    const int entry = std::clamp (typeParam->getIndex (true, false), 0, noiseEntry);
    const bool noise = entry == noiseEntry;

    // Runs on entering and on leaving noise, so the first noise cycle starts with a level drawn at
    // the present width and not with one left from earlier. A width change while noise is running
    // shows at the next draw.
    if (noise != noiseShape)
    {
        noiseShape = noise;
        drawNoiseLevel();
    }

    // While noise is selected the table keeps its last shape, so going back to that same shape
    // needs no rebuild.
    if (!noise && entry != table->getShape())
    {
        table->setShape (entry);
        table->build();
    }
}

void SteppedModulator::jumpToPhase (double phase) noexcept
{
    accumulator = 0.0;
    // Scaling by size - 1 keeps phase 1 on the last entry: with 8000 entries, phase 0.25 gives
    // 1999 (1999.75 truncated) and phase 1 gives 7999.
    index = juce::jlimit (0, table->getTableSize() - 1, (int) (phase * (double) (table->getTableSize() - 1)));
}

void SteppedModulator::drawNoiseLevel() noexcept
{
    // A linear congruential step; the unsigned product wraps modulo 2^32, which the generator
    // relies on.
    noiseState = noiseState * 196314165u + 907633515u;
    const double depth = table->getAmplitude();
    // The state scales to 0 up to just below 1, so a depth of 0.5 gives levels from 0.5 to just
    // below 1, and a depth of 0 holds the level at 1.
    noiseLevel = 1.0 - depth + depth * ((double) noiseState * (1.0 / 4294967296.0));
}

double SteppedModulator::nextSample (double minimum, double maximum) noexcept
{
    accumulator += 1.0;

    // Moves on by one entry per sample at most, so the point length has to be 1 or more. With 1.5,
    // the index advances after two samples, then after one, because the remainder 0.5 is carried
    // over: 1.5 on average.
    if (accumulator >= table->getPointLength())
    {
        // Tests for "at or past the end" because TempoModulator can shrink the table below the
        // current index; the next step then wraps to 0.
        if (++index >= table->getTableSize())
        {
            index = 0;

            if (noiseShape)
                drawNoiseLevel();
        }

        accumulator -= table->getPointLength();
    }

    // The limit is the table's maximum size, not its current one; an index left past a shrunken
    // table is brought back by the wrap above.
    const double level =
        noiseShape ? noiseLevel : table->getEntry (juce::jlimit (0, LfoTable::maxTableSize - 1, index));
    // With Min 0 and Max 10, a level of 0.5 gives 5 and a level of 1 gives 10. Min above Max turns
    // the waveform upside down.
    return minimum + (maximum - minimum) * level;
}

void SteppedModulator::tick (int numSamples)
{
    // The buffer lives on the stack, so rendering allocates nothing; a request beyond maxBlock is
    // cut to it.
    std::array<float, maxBlock> block;
    const int n = std::clamp (numSamples, 0, maxBlock);
    const double minimum = minParam->getValueAt (0);
    const double maximum = maxParam->getValueAt (0);

    for (int i = 0; i < n; ++i)
        block[(size_t) i] = (float) nextSample (minimum, maximum);

    output->write (block.data(), n, 0, false);
}

//==============================================================================
DspModulator::DspModulator (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : SteppedModulator (typeId, name, rate, parentModule)
{
    setClassName ("DspModulator");
    addParam (minParam = new ADspParam (this, "Min", -1000000.0f, 1000000.0f, 0.0f, false, true));
    addParam (maxParam = new ADspParam (this, "Max", -1000000.0f, 1000000.0f, 1.0f, false, true));
    addParam (speedParam = new FreqParam (this, "Speed", 0.01f, 2.0f, true));
    addParam (widthParam = new PercentParam (this, "Width", 0.5f));
    addParam (phaseParam = new PercentParam (this, "Phase", 0.0f));
    addParam (typeParam = new EnumParam (this, "Type", shapeNames, 6));
    addOutputPinM (output = new OutputPinM (this, "Out", false));

    // The cycle lasts rate / Speed samples at the module's own rate.
    table->setSampleRate (rate);
    table->retune();
    joinParamClock (*this);
}

void DspModulator::sampleRateChanged()
{
    table->setSampleRate (getSampleRate());
    table->retune();
    jumpToPhase (table->getPhaseOffset());
}

void DspModulator::paramClockTick (int)
{
    table->setFrequency (speedParam->getValueAt (0));
    applyWidthAndShape();

    const double phase = phaseParam->getValueAt (0);

    // Jumps only when the phase has changed; jumping on each tick would keep throwing the cycle
    // back to its start point.
    if (phase != table->getPhaseOffset())
    {
        table->setPhaseOffset (phase);
        jumpToPhase (phase);
    }
}

//==============================================================================
TempoModulator::TempoModulator (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : SteppedModulator (typeId, name, rate, parentModule)
{
    setClassName ("TempoModulator");
    addParam (minParam = new ADspParam (this, "Min", 0.0f, 1000000.0f, 0.0f, false, false));
    addParam (maxParam = new ADspParam (this, "Max", 0.0f, 1000000.0f, 1.0f, false, false));
    addParam (widthParam = new PercentParam (this, "Width", 0.5f));
    addParam (tempoParam = new ADspParam (this, "Tempo", 30.0f, 250.0f, 120.0f, false, false));
    addParam (unitParam = new EnumParam (this, "Unit", module_support::noteUnitNames, 6));
    addParam (periodParam = new IntegerParam (this, "Period", 1.0f, 32.0f, 1.0f, false));
    addParam (typeParam = new EnumParam (this, "Type", shapeNames, 6));
    addOutputPinM (output = new OutputPinM (this, "Out", false));
    joinParamClock (*this);
}

void TempoModulator::paramClockTick (int)
{
    applyWidthAndShape();

    const float tempo = tempoParam->getValueAt (0);
    const int unit = std::clamp (unitParam->getIndex (true, false), 0, 5);
    const float period = periodParam->getValueAt (0);

    // Width and shape are already applied at this point, so they still follow while the timing
    // stands still. The remembered tempo starts at 1, below the parameter's minimum of 30, so the
    // first tick computes a cycle.
    if (tempo == lastTempo && (float) unit == lastUnit && period == lastPeriod)
        return;

    lastTempo = tempo;
    lastUnit = (float) unit;
    lastPeriod = period;

    // One beat in whole samples, times the share of it that the unit and period give.
    const auto rate = (float) (std::int64_t) getSampleRate();
    // At 48000 Hz and 120 BPM a beat is 24000 samples; a period of 2 with divisor 4 makes the
    // cycle 12000.
    cycleLength = std::trunc (rate * 60.0f / tempo) * period / cycleDivisor (unit);

    // Written as a negated comparison so that NaN is caught too. A length below 1 would otherwise
    // truncate to a table of no entries.
    if (!(cycleLength >= 1.0f))
        cycleLength = 1.0f;

    // Both branches keep the point length at 1 or more, as nextSample() needs. A cycle of 12000
    // over 8000 entries holds each for 1.5 samples; a cycle of 3000.7 gives 3000 entries of one
    // sample each, dropping the fraction.
    if (cycleLength >= (float) table->getTableSize())
    {
        table->setPointLength ((double) (cycleLength / (float) table->getTableSize()));
    }
    else
    {
        table->setTableSize ((int) cycleLength);
        table->build();
        table->setPointLength (1.0);
    }
}

//==============================================================================
DspModulator2::DspModulator2 (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), osc (std::make_unique<WaveTableOsc> (2, 1.0f))
{
    setClassName ("DspModulator2");
    addParam (minParam = new ADspParam (this, "Min", -1000000.0f, 1000000.0f, 0.0f, false, true));
    addParam (maxParam = new ADspParam (this, "Max", -1000000.0f, 1000000.0f, 1.0f, false, true));
    addParam (periodParam = new TimeParam (this, "Period", 0.001f, 200000.0f, 100.0f, true));
    periodParam->setMin (0.1f);
    periodParam->setMax (60000.0f);
    addParam (widthParam = new PercentParam (this, "Width", 1.0f));
    addParam (phaseParam = new PercentParam (this, "Phase", 0.0f));
    addParam (typeParam = new EnumParam (this, "Type", shapeNames, 5));
    addParam (pulseWidthParam = new PercentParam (this, "Pulsewidth", 0.5f));
    addParam (syncParam = new EnumParam (this, "Sync", module_support::switchNames, 2));
    addInputPinM (trigger = new InputPinM (this, "Trig", &DspModulator2::processTrigger, false));
    addParam (interpolateParam = new EnumParam (this, "Interpolate", module_support::switchNames, 2));
    addParam (bandLimitedParam = new EnumParam (this, "Bandlimited", module_support::switchNames, 2));
    addOutputPinM (output = new OutputPinM (this, "Out", false));

    // The period is in milliseconds at the module's own rate.
    osc->setSampleRate ((float) rate);
    joinParamClock (*this);

    setHelpKey ("DspModulator2");
    const char* const keys[] = {"DspModulator2A", "DspModulator2B", "DspModulator2C", "DspModulator2D",
                                "DspModulator2E", "DspModulator2F", "DspModulator2G", "DspModulator2H"};
    // Paired with the keys above by position, so an entry added to or moved in one array needs the
    // same change in the other.
    ADspConnectable* const keyed[] = {minParam,   maxParam,  periodParam,     widthParam,
                                      phaseParam, typeParam, pulseWidthParam, syncParam};

    for (size_t i = 0; i < std::size (keys); ++i)
        keyed[i]->setHelpKey (keys[i]);

    trigger->setHelpKey ("DspModulator2I");
}

DspModulator2::~DspModulator2()
{
    leaveParamClock (*this);
}

void DspModulator2::paramClockTick (int)
{
    // Repeated on each parameter tick while Sync is on, not just when the switch changes.
    if (syncParam->getIndex (true, false) == 1)
        osc->syncToClock (false);

    const float periodMs = periodParam->getValueAt (0);
    // When the oscillator and the module run at the same rate this comes to 1000 / period: 100 ms
    // at 48000 Hz is 48000 / 4800 = 10 Hz.
    osc->setFrequency (osc->getSampleRate() / (periodMs * (float) getSampleRate() * 0.001f));

    const float width = widthParam->getValueAt (0);

    if (width != osc->getAmplitude())
    {
        osc->setAmplitude (width);
        osc->buildTables();
    }

    const int shape = std::clamp (typeParam->getIndex (true, false), 0, 4);

    if (shape != osc->getShape())
    {
        osc->setShape (shape);
        osc->buildTables();
    }

    // Set without a comparison because no table rebuild depends on it.
    osc->setPhaseOffset (phaseParam->getValueAt (0));

    const float pulseWidth = pulseWidthParam->getValueAt (0);

    if (pulseWidth != osc->getDuty())
    {
        osc->setDuty (std::clamp (pulseWidth, 0.0f, 1.0f));
        osc->buildTables();
    }

    osc->setInterpolate (interpolateParam->getIndex (true, false) != 0);

    const bool bandLimited = bandLimitedParam->getIndex (true, false) != 0;

    if (bandLimited != osc->isBandLimited())
    {
        osc->setTableSize (1024);
        // The position is counted in table entries, so it returns to 0 when the table size is set
        // anew.
        osc->setPosition (0.0f);
        osc->buildTables();
        osc->setBandLimited (bandLimited);
        osc->buildTables();
    }
}

void DspModulator2::tick (int numSamples)
{
    std::array<float, maxBlock> block;
    const int n = std::clamp (numSamples, 0, maxBlock);
    const float minimum = minParam->getValueAt (0);
    const float maximum = maxParam->getValueAt (0);
    // The speed factor is shared by the whole process and may change at any time; reading it once
    // keeps the step constant within a block.
    const float step = masterSpeedFactor.load (std::memory_order_relaxed) * osc->getIncrement();
    const int size = osc->getTableSize();

    for (int i = 0; i < n; ++i)
    {
        // Advances before reading, so the first sample after a restart lies one step past the
        // start position.
        osc->setPosition (wrapTablePosition ((double) (osc->getPosition() + step), size));
        block[(size_t) i] = minimum + (maximum - minimum) * osc->getSample();
    }

    output->write (block.data(), n, 0, false);
}

void DspModulator2::sampleRateChanged()
{
    if ((float) getSampleRate() != osc->getSampleRate())
        osc->setSampleRate ((float) getSampleRate());

    osc->syncToClock (false);
}

int DspModulator2::processTrigger (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    juce::ignoreUnused (silent);

    // An empty block only hands its latency back and leaves the remembered trigger sample alone.
    if (numSamples <= 0)
        return latency;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];

        // The previous sample survives between blocks, so an edge across a block boundary counts.
        // For 0.2, 0.8, 0.9 the cycle restarts once, at 0.8. The restart is heard from the next
        // tick(), whatever the sample's place in this block.
        if (x > 0.5f && previousTrigger < 0.5f)
            osc->resetPhase();

        previousTrigger = x;
    }

    return 0;
}

void registerModulatorModules (DspModuleFactory& factory)
{
    // These classes take their rate as a double, hence this helper and not the float variant.
    registerRateParent<DspModulator> (factory, "DspModulator");
    registerRateParent<TempoModulator> (factory, "TempoModulator");
    registerRateParent<DspModulator2> (factory, "DspModulator2");
}
