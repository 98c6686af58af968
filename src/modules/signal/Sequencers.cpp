/*
 * Turns the global sample clock into steps and plays one value per slice for the step reached.
 * Both sequencers take the same path: the trigger callback records the clock position of a sample
 * above the level, the parameter tick turns step time, multiplier and rate into a step length in
 * samples, and tick() divides the position by that length, modulo the step count. StepSeq then
 * reads that step's parameter, while MelodySeq reads a pattern of notes and rests drawn by
 * regenerate(). Timing values reach tick() through relaxed atomics, and a redraw is requested by a
 * flag but carried out inside tick(), before the pattern is read.
 */
#include "modules/signal/Sequencers.h"

#include "engine/clock/GlobalClock.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/PercentParam.h"
#include "engine/params/TimeParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"
#include "modules/processing/ModuleSupport.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace module_support;

namespace
{
constexpr float floatMax = std::numeric_limits<float>::max();

/** The semitones of each scale, one flag per semitone above the root. */
constexpr bool scaleTable[7][12] = {
    {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1}, // Major
    {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0}, // Minor
    {1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0}, // MajPent
    {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0}, // MinPent
    {1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0}, // Sen
    {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0}, // Hirajoshi
    {1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0}, // Spanish
};

/** "StepTime": 0.1 .. 10000 ms, default 100, smoothed. */
TimeParam* makeStepTime (ADspModule* owner)
{
    auto* param = new TimeParam (owner, "StepTime", 0.1f, floatMax, 100.0f, true);
    param->setMax (10000.0f);
    return param;
}

/** The step length in samples: StepTime × rate × ClockMult / 1000. */
float stepLengthOf (const ADspParam& stepTime, const ADspParam& clockMult, double rate) noexcept
{
    // Computed in double and narrowed at the end. 100 ms at 44100 Hz with a multiplier of 1 gives
    // 100 × 44100 × 0.001 = 4410 samples; the result need not be whole.
    return (float) ((double) stepTime.getValueAt (0) * rate * (double) clockMult.getValueAt (0) * 0.001);
}
} // namespace

//==============================================================================
void SequencerTrigger::take (const float* samples, int numSamples, const ADspParam& level,
                             std::int64_t blockStart) noexcept
{
    // A disarmed trigger can re-arm in this block but not fire, so a dip and a new rise within one
    // block start nothing. A sample that is not a number fails both comparisons: it neither arms
    // nor fires.
    if (!armed)
    {
        // Samples past the end of the parameter slice are compared with its last level value,
        // which keeps the index in range.
        for (int i = 0; i < numSamples; ++i)
            if (samples[i] <= level.getValueAt (std::min (i, ADspParam::sliceSize - 1)))
                armed = true;

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (samples[i] > level.getValueAt (std::min (i, ADspParam::sliceSize - 1)))
        {
            armed = false;
            // Sample-accurate: a hit at index 10 of a block starting at 1000 gives 1010. The rest
            // of the block is not examined.
            time = blockStart + i;
            return;
        }
    }
}

int SequencerPosition::step (double position, float stepLength, int stepCount) noexcept
{
    // Written as a negated comparison so that a step length that is not a number is caught along
    // with zero and negatives.
    if (!(stepLength > 0.0f) || stepCount <= 0)
        return 0;

    const double quotient = position / (double) stepLength;

    // Converting a double outside the 64-bit range is undefined, so the quotient must stay below
    // about 9.22e18. The negated form also turns away a quotient that is not a number.
    if (!(quotient >= 0.0 && quotient < 9.0e18))
        return 0;

    // The cast drops the fraction, then the modulo wraps the cycle: position 44100 with 4410
    // samples per step is quotient 10, which is step 2 of 8. The result lies in 0 to stepCount -
    // 1, so callers can index with it.
    return (int) ((std::int64_t) quotient % (std::int64_t) stepCount);
}

//==============================================================================
StepSeq::StepSeq (int typeId, const juce::String& name, double rate, ADspModule* parentModule, int stepCountToUse)
    : ADspModule (typeId, name, rate, parentModule), numSteps (std::clamp (stepCountToUse, 1, maxSteps))
{
    setClassName ("StepSeq");

    addInputPinM (trigPin = new InputPinM (this, "Trig", &StepSeq::trigIn, false));
    addOutputPinM (outPin = new OutputPinM (this, "Out", false));
    addParam (trigLevel = new ADspParam (this, "TrigLvl", 0.0f, 1.0f, 0.5f, false, true));
    addParam (stepTime = makeStepTime (this));

    for (int i = 0; i < numSteps; ++i)
    {
        // The defaults count up from 0, so "Step 1" starts at 0 and "Step 8" at 7.
        auto* step = new ADspParam (this, "Step " + juce::String (i + 1), -floatMax, floatMax, (float) i, false, true);
        step->setMin (-1000.0f);
        step->setMax (1000.0f);
        addParam (steps[(size_t) i] = step);
        step->setHelpKey ("StepSeqA");
    }

    addParam (clockMult = new ADspParam (this, "ClockMult", 0.01f, 100000.0f, 1.0f, false, true));

    trigPin->setHelpKey ("StepSeqB");
    outPin->setHelpKey ("StepSeqC");
    trigLevel->setHelpKey ("StepSeqD");
    stepTime->setHelpKey ("StepSeqE");
    setHelpKey ("StepSeq");

    // Joined last, once the parameters that paramClockTick() reads exist; the destructor leaves
    // the clock before the members go away.
    joinParamClock (*this);
}

StepSeq::~StepSeq()
{
    leaveParamClock (*this);
}

void StepSeq::sampleRateChanged()
{
    trigger.clear();
    // With a length of 0, SequencerPosition::step() returns 0, so a length measured at the old
    // rate is never applied at the new one.
    stepLength.store (0.0f, std::memory_order_relaxed);
}

void StepSeq::paramClockTick (int)
{
    stepLength.store (stepLengthOf (*stepTime, *clockMult, getSampleRate()), std::memory_order_relaxed);
}

int StepSeq::currentStep() const noexcept
{
    // The trigger time counts only while the pin is connected; unplugging it returns the count to
    // the plain clock. A trigger at 1010 does not apply to a clock reading of 1000: until the
    // clock reaches 1010 the plain position is used.
    const auto p = SequencerPosition::position (GlobalClock::instance().getSamplePosition(), trigPin->isConnected(),
                                                trigger.getTime());
    return SequencerPosition::step (p, getStepLength(), numSteps);
}

void StepSeq::tick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    std::array<float, maxBlock> samples;
    // The step is looked up once, at the slice start, and held for the whole slice. Entries of the
    // array from numSteps on stay null, which is why currentStep() must wrap at numSteps.
    std::fill_n (samples.data(), n, steps[(size_t) currentStep()]->getValueAt (0));
    outPin->write (samples.data(), n, 0, false);
}

int StepSeq::trigIn (const float* samples, int numSamples, int latency, bool) noexcept
{
    // A call without samples passes the latency through and leaves the trigger untouched; a real
    // block returns 0.
    if (numSamples <= 0)
        return latency;

    trigger.take (samples, std::min (numSamples, maxBlock), *trigLevel, GlobalClock::instance().getSamplePosition());
    return 0;
}

//==============================================================================
const char* const MelodySeq::scaleNames[7] = {"Major", "Minor", "MajPent", "MinPent", "Sen", "Hirajoshi", "Spanish"};

MelodySeq::MelodySeq (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("MelodySeq");
    sounding.fill (true);

    addInputPinM (trigPin = new InputPinM (this, "Trig", &MelodySeq::trigIn, false));
    addOutputPinM (periodPin = new OutputPinM (this, "Period", false));
    addOutputPinM (gatePin = new OutputPinM (this, "Gate", false));
    addParam (trigLevel = new ADspParam (this, "TrigLvl", 0.0f, 1.0f, 0.5f, false, true));
    addParam (stepTime = makeStepTime (this));
    // The chosen index selects a row of scaleTable, so scaleNames and the table's rows must keep
    // the same order.
    addParam (scale = new EnumParam (this, "Scale", scaleNames, 7));
    addParam (randomize = new ADspParam (this, "Randomize", 0.0f, 1.0f, 0.0f, false, true));
    addParam (density = new ADspParam (this, "Density", 0.0f, 1.0f, 0.0f, false, true));
    addParam (octaveParam = new IntegerParam (this, "Octave", 0.0f, 9.0f, 3.0f, false));
    addParam (rangeParam = new IntegerParam (this, "Range", 0.0f, 120.0f, 24.0f, false));
    addParam (clockMult = new ADspParam (this, "ClockMult", 0.01f, 100000.0f, 1.0f, false, true));
    addParam (numStepsParam = new IntegerParam (this, "NumSteps", 0.0f, (float) maxSteps, (float) maxSteps, false));
    addParam (mainNote = new IntegerParam (this, "MainNote", 1.0f, 12.0f, 0.0f, false));
    addParam (mainChance = new IntegerParam (this, "MainChance", 0.0f, 100.0f, 0.0f, false));
    addParam (gateWidth = new PercentParam (this, "GateWidth", 1.0f));

    trigPin->setHelpKey ("StepSeqB");
    periodPin->setHelpKey ("StepSeqC");
    trigLevel->setHelpKey ("StepSeqD");
    stepTime->setHelpKey ("StepSeqE");
    setHelpKey ("StepSeq");

    joinParamClock (*this);
    mainNote->addObserver (this);
    // Fills step count, octave, range and step length from the parameters at once, so tick() has
    // usable timing before the first parameter tick.
    sampleRateChanged();
}

MelodySeq::~MelodySeq()
{
    mainNote->removeObserver (this);
    leaveParamClock (*this);
}

float MelodySeq::periodOfNote (int note) noexcept
{
    // Twelve notes double the frequency, and note 9 is 13.75 Hz. Note 69 gives an exponent of 5,
    // so 13.75 × 32 = 440 Hz, a period of about 2.27 ms.
    const double exponent = (double) (note - 9) * (double) 0.083333336f;
    return (float) (1000.0 / (13.75 * std::pow (2.0, exponent)));
}

bool MelodySeq::inScale (int scaleIndex, int semitone) noexcept
{
    // The double modulo brings negative semitones into 0 to 11 as well: -1 becomes 11, and 14
    // becomes 2.
    return scaleTable[std::clamp (scaleIndex, 0, 6)][((semitone % 12) + 12) % 12];
}

void MelodySeq::takeTiming() noexcept
{
    octave.store ((int) octaveParam->getValueAt (0), std::memory_order_relaxed);
    range.store ((int) rangeParam->getValueAt (0), std::memory_order_relaxed);
    const int count = (int) numStepsParam->getValueAt (0);
    // "NumSteps" can be 0, but a cycle needs at least one step; the upper bound keeps step indices
    // inside the pattern arrays.
    stepCount.store (std::clamp (count, 1, maxSteps), std::memory_order_relaxed);
    stepLength.store (stepLengthOf (*stepTime, *clockMult, getSampleRate()), std::memory_order_relaxed);
}

void MelodySeq::sampleRateChanged()
{
    regenerateRequested.store (true, std::memory_order_relaxed);
    sounding.fill (true);
    trigger.clear();
    takeTiming();
}

void MelodySeq::paramClockTick (int)
{
    takeTiming();
}

void MelodySeq::update (Observable* source, int code)
{
    // The code is checked before the value is read, so a parameter being destroyed is not queried.
    if (source != static_cast<Observable*> (mainNote) || code == ChangeCode::paramDestroyed)
        return;

    const int note = (int) mainNote->getValue();

    // The exchange stores the new note and yields the old one, so a notification that leaves the
    // whole-number note unchanged keeps the current melody.
    if (lastMainNote.exchange (note, std::memory_order_relaxed) != note)
        regenerateRequested.store (true, std::memory_order_relaxed);
}

void MelodySeq::regenerate (int count) noexcept
{
    // Cleared before the draw, so a request made while it runs stays set for the next slice.
    regenerateRequested.store (false, std::memory_order_relaxed);
    generatedCount = count;
    // "Randomize" acts once: left above 0.5, it would cause a redraw at the end of every cycle.
    randomize->setValue (0.0f, ChangeCode::valueChanged);

    const int s = choiceIndex (*scale);
    const int oct = octave.load (std::memory_order_relaxed);
    const int rng = range.load (std::memory_order_relaxed);
    const int note = (int) mainNote->getValueAt (0);
    const int chance = (int) mainChance->getValueAt (0);
    const int weight = (int) (density->getValueAt (0) * 100.0f);

    // The main note's semitone: the note-th of the scale counting from the root, or its highest.
    int mainSemitone = 0;

    // Note 3 in Major passes semitones 0, 2 and 4 and stops at 4. Note 12 in MajPent runs out of
    // members and keeps 9.
    for (int semitone = 0, found = 0; semitone < 12 && found < note; ++semitone)
        if (inScale (s, semitone))
        {
            mainSemitone = semitone;
            ++found;
        }

    float lastPeriod = 5.0f;

    for (int k = 0; k < count; ++k)
    {
        // A weight of 50 lets draws 0 to 50 sound and makes 51 to 99 rests. At 100 no number is
        // drawn and every step sounds.
        if (weight < 100 && platform::nextRandom() % 100 > weight)
        {
            sounding[(size_t) k] = false;
            // A rest repeats the previous note's period, so the pitch output does not jump while
            // the gate is closed. Rests before the first note use 5 ms.
            periods[(size_t) k] = lastPeriod;
            continue;
        }

        int y = 0;

        if (chance >= 1 && platform::nextRandom() % 100 <= chance)
        {
            y = mainSemitone;

            // Moves the main note up by whole octaves: a range of 24 adds 0 or 12, while 13 to 23
            // always adds 0.
            if (rng > 12)
                y += 12 * (platform::nextRandom() % (rng / 12));
        }
        else if (rng >= 1)
        {
            // Every range of at least one semitone holds the root, so the draw ends.
            do
                y = platform::nextRandom() % rng;
            while (!inScale (s, y));
        }

        // Octave 3 with y = 7 is note 43, about 98 Hz or 10.2 ms. A range of 0 leaves y at 0, the
        // root.
        const float period = periodOfNote (12 * oct + y);
        sounding[(size_t) k] = true;
        periods[(size_t) k] = period;
        lastPeriod = period;
    }
}

void MelodySeq::tick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    const int count = stepCount.load (std::memory_order_relaxed);
    const float length = stepLength.load (std::memory_order_relaxed);
    const auto p = SequencerPosition::position (GlobalClock::instance().getSamplePosition(), trigPin->isConnected(),
                                                trigger.getTime());
    currentStep = SequencerPosition::step (p, length, count);

    const float width = gateWidth->getValueAt (0);
    // How far into the step the slice starts, from 0 to 1. Position 10000 with length 4410 leaves
    // 1180, a share of about 0.27, so a width of 0.5 holds the gate open for this slice.
    const float frac = length > 0.0f ? (float) (std::fmod (p, (double) length) / (double) length) : 0.0f;
    const bool gateOpen = width > frac;
    const int next = SequencerPosition::step (p + n, length, count);

    // Must run before the pattern is read below, since steps beyond generatedCount have not been
    // drawn. A smaller count keeps the existing melody and plays its beginning. The wrap test
    // compares the steps at the slice's start and end, so a one-step cycle never meets it.
    if (regenerateRequested.load (std::memory_order_relaxed) || count > generatedCount ||
        (next == 0 && currentStep != 0 && randomize->getValueAt (0) > 0.5f))
        regenerate (count);

    // One buffer serves both pins, so the period is written out before the gate values replace it.
    std::fill_n (block.data(), n, periods[(size_t) currentStep]);
    periodPin->write (block.data(), n, 0, false);
    std::fill_n (block.data(), n, sounding[(size_t) currentStep] && gateOpen ? 1.0f : 0.0f);
    gatePin->write (block.data(), n, 0, false);
}

int MelodySeq::trigIn (const float* samples, int numSamples, int latency, bool) noexcept
{
    if (numSamples <= 0)
        return latency;

    trigger.take (samples, std::min (numSamples, maxBlock), *trigLevel, GlobalClock::instance().getSamplePosition());
    return 0;
}

//==============================================================================
void registerSequencerModules (DspModuleFactory& factory)
{
    factory.registerClass ("StepSeq",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> {
                               // The extra creation argument becomes the step count, which the
                               // constructor limits.
                               return std::make_unique<StepSeq> (args.typeId(), args.displayName(), args.rate(),
                                                                 args.parent, args.extra());
                           });
    factory.registerClass (
        "MelodySeq",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<MelodySeq> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
