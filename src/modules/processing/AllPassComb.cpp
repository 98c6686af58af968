/*
 * Runs audio through short feedback delay lines in two module families: delays in series, each fed
 * by the one before, and damped combs in parallel on one input, with their outputs summed. A
 * parameter tick packs the lengths, the feedback and one last value into six floats; the next
 * block takes them in applyPending and turns them into lengths and gains before it touches a
 * sample. One process template per family serves mono and stereo and returns what the output pin's
 * write answers. The constructors need their lines allocated before the first block and join the
 * parameter clock last.
 */
#include "modules/processing/AllPassComb.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <algorithm>
#include <cmath>

using namespace module_support;

namespace
{
// The rate at which an all-pass length equals its count of samples: 500 gives 500 samples here and
// 544 at 48000 Hz (544.2, truncated).
constexpr double referenceRate = 44100.0;
// Both the top of the "Scale" parameter and a factor in the line size, so the longest scaled
// length still fits its line.
constexpr float maxScale = 2.0f;
// Added to what is read from a line, so that a decaying tail settles near this value and does not
// sink into subnormal floats, which many processors handle slowly.
constexpr float antiDenormal = 1e-20f;

/** The name of a delay's length parameter: "Length", or "Length0".."Length3" in a bank. */
juce::String lengthName (bool bank, int stage)
{
    return bank ? "Length" + juce::String (stage) : juce::String ("Length");
}

/** The lengths, then the feedback, then the bank's scale or the combs' damping. */
template <typename Params>
std::array<float, 6> readValues (const Params& lengths, int numStages, ADspParam* feedback, ADspParam* last)
{
    // Zeroed because a single delay fills only slot 0; the loops that turn lengths into samples
    // stop at numStages and never use the rest.
    std::array<float, 6> values{};

    for (int stage = 0; stage < numStages; ++stage)
        values[(size_t) stage] = lengths[(size_t) stage]->getValueAt (0);

    // Slots 4 and 5 stay put whatever the stage count. Both applyPending methods read them by
    // number, so a change of order here has to be made there too.
    values[4] = feedback->getValueAt (0);
    // The single all-pass has no "Scale" and passes null, which yields the neutral factor 1.
    values[5] = last != nullptr ? last->getValueAt (0) : 1.0f;
    return values;
}
} // namespace

//==============================================================================
AAllPassModule::AAllPassModule (int typeId, const juce::String& name, double rate, ADspModule* parentModule,
                                bool stereo, bool bank)
    : ADspModule (typeId, name, rate, parentModule), numStages (bank ? 4 : 1), channels (stereo ? 2 : 1)
{
    setClassName (bank ? "AllPassBank" : "AllPass");

    if (stereo)
    {
        // processBlock is overloaded; the pin's constructor picks the version with one or two
        // sample pointers. Only the pins of one width are made, the others stay null.
        addInputPinS (inputS = new InputPinS (this, "In", &AAllPassModule::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &AAllPassModule::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    if (bank)
    {
        for (int stage = 0; stage < numStages; ++stage)
        {
            addParam (lengthParams[(size_t) stage] =
                          new ADspParam (this, lengthName (true, stage), 1.0f, maxLengthParam, 500.0f, false, false));
            lengthParams[(size_t) stage]->setHelpKey ("AllPassBankB");
        }

        addParam (feedbackParam = new ADspParam (this, "Feedback", 0.0f, 1.0f, 0.5f, false, true));
        feedbackParam->setHelpKey ("AllPassBankA");
        addParam (scaleParam = new ADspParam (this, "Scale", 0.1f, maxScale, 1.0f, false, true));
        setHelpKey ("AllPassBank");
    }
    else
    {
        addParam (lengthParams[0] =
                      new ADspParam (this, lengthName (false, 0), 1.0f, maxLengthParam, 500.0f, false, false));
        lengthParams[0]->setHelpKey ("AllPassA");
        addParam (feedbackParam = new ADspParam (this, "Feedback", 0.0f, 1.0f, 0.5f, false, true));
        feedbackParam->setHelpKey ("AllPassB");
        setHelpKey ("AllPass");
    }

    rateRatio = rate / referenceRate;
    // The order matters: the lines need rateRatio, and the lengths that applyPending sets are
    // clamped to the capacity found here. The direct tick gives applyPending a first record to
    // take.
    allocateLines();
    paramClockTick (0);
    applyPending();
    // Last, so that ticks from the clock find every parameter and line in place.
    joinParamClock (*this);
}

AAllPassModule::~AAllPassModule()
{
    // Done in the destructor's body, while the members a tick reads still exist.
    leaveParamClock (*this);
}

// Replaces each line with zeros at the size the current rateRatio asks for. At 48000 Hz a bank
// needs 2000 * 2 * 1.0884 = 4353.7, so 4354 samples; a single delay needs 2177.
void AAllPassModule::allocateLines()
{
    const float longest = maxLengthParam * (numStages > 1 ? maxScale : 1.0f);
    capacity = std::max (1, (int) std::ceil ((double) longest * rateRatio));

    // Covers all four stages, even in a single delay, because sampleRateChanged also clears all
    // four and writes at least one sample into each line in use.
    for (auto& stage : stages)
    {
        for (int c = 0; c < 2; ++c)
            stage.lines[(size_t) c].assign (c < channels ? (size_t) capacity : 0, 0.0f);

        // Going down from 96000 to 44100 Hz, a single delay's length of 4353 would exceed the new
        // capacity of 2000, and the next clear would write past the end of the line.
        stage.length = std::min<std::uint32_t> (stage.length, (std::uint32_t) capacity);
        stage.position = 0;
    }
}

void AAllPassModule::setSampleRate (int newSampleRate)
{
    // The ratio comes first, as allocateLines and applyLengths both use it. The base class follows
    // last, when lines and lengths already fit the new rate.
    rateRatio = (double) newSampleRate / referenceRate;
    allocateLines();
    applyLengths();
    ADspModule::setSampleRate (newSampleRate);
}

void AAllPassModule::sampleRateChanged()
{
    // Clears only up to each length, which is enough because process never writes beyond it. Call
    // it before a length changes, not after.
    for (auto& stage : stages)
    {
        for (int c = 0; c < channels; ++c)
            std::fill_n (stage.lines[(size_t) c].data(), stage.length, 0.0f);

        stage.position = 0;
    }
}

void AAllPassModule::paramClockTick (int)
{
    pending.store (readValues (lengthParams, numStages, feedbackParam, scaleParam));
}

void AAllPassModule::applyPending() noexcept
{
    // Left without values; they are read only if take has filled them.
    std::array<float, 6> values;

    if (!pending.take (values))
        return;

    // Kept unscaled, so that setSampleRate can work out the lengths again without a new tick.
    std::copy_n (values.begin(), 4, lengthValues.begin());
    scale = values[5];
    feedback = values[4];
    applyLengths();
}

// Turns the kept parameter values into whole samples and touches the lines only if a length really
// differs. A turn of "Scale" too small to move a truncated length therefore leaves the sound
// running.
void AAllPassModule::applyLengths() noexcept
{
    std::array<std::uint32_t, 4> lengths{};
    bool changed = false;

    for (int i = 0; i < numStages; ++i)
    {
        const double samples = (double) lengthValues[(size_t) i] * (numStages > 1 ? (double) scale : 1.0) * rateRatio;
        // Clamped as a double before the cast, since converting a value out of the integer's range
        // is undefined; NaN would slip through a clamp and becomes 1 instead. The second clamp
        // lifts zero: length 1 at 22050 Hz gives 0.5, truncates to 0 and ends as 1, so the line
        // always has a sample to read.
        const auto truncated =
            std::isfinite (samples) ? (std::int64_t) std::clamp (samples, 0.0, (double) capacity) : 1;
        lengths[(size_t) i] = (std::uint32_t) std::clamp<std::int64_t> (truncated, 1, capacity);
        changed |= lengths[(size_t) i] != stages[(size_t) i].length;
    }

    if (!changed)
        return;

    // Cleared over the old lengths: everything beyond a length is always zero.
    sampleRateChanged();

    // If 800 became 300 before the clear, samples 300 to 799 would survive and sound again once
    // the length grew.
    for (int i = 0; i < numStages; ++i)
        stages[(size_t) i].length = lengths[(size_t) i];
}

int AAllPassModule::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int AAllPassModule::processBlock (const float* left, const float* right, int numSamples, int latency,
                                  bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int AAllPassModule::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    // The pin matching numChannels exists, because only the input pin of that width was made to
    // call this template.
    auto& output = *Pins::pick (outputM, outputS);

    // An empty block only asks the output pin for its answer; pending values wait for a block with
    // samples.
    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    applyPending();

    jassert (numSamples <= maxBlock);
    // jassert does nothing in a release build, so this bound is what keeps the copies within the
    // buffers there.
    const int n = std::min (numSamples, maxBlock);
    const float g = feedback;
    Buffers<numChannels> buffers;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        std::copy_n (input[c], n, buffers[c].data());

    // Works in place: each stage reads the buffer the previous one wrote, which puts the bank in
    // series.
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        const auto length = stage.length;
        auto position = stage.position;

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            float* line = stage.lines[c].data();
            auto& samples = buffers[c];
            // Each channel starts again from the stored position. Both take n steps and end at the
            // same place, so it is stored once, after the last channel.
            position = stage.position;

            for (int i = 0; i < n; ++i)
            {
                const float x = samples[(size_t) i];
                // Read before the write to the same slot, which makes the delay exactly length
                // samples. With length 2, g 0.5 and an input of 1 followed by zeros, the output is
                // -1, 0, 1, 0, 0.5 (leaving out the tiny offset).
                const float d = line[position] + antiDenormal;
                samples[(size_t) i] = d - x;
                line[position] = d * g + x;

                if (++position >= length)
                    position = 0;
            }
        }

        stage.position = position;
    }

    if (ranAway<numChannels> (buffers, n))
    {
        // Silencing the output alone would not do: a NaN in a line stays NaN through d * g + x and
        // returns on every pass.
        sampleRateChanged();
        silence<numChannels> (buffers, n);
    }

    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

// Variant 0 is mono, any other value stereo; the same holds for the other three classes.
AllPass::AllPass (int typeId, const juce::String& name, double rate, ADspModule* parentModule, int variant)
    : AAllPassModule (typeId, name, rate, parentModule, variant != 0, false)
{
}

AllPassBank::AllPassBank (int typeId, const juce::String& name, double rate, ADspModule* parentModule, int variant,
                          int count)
    : AAllPassModule (typeId, name, rate, parentModule, variant != 0, true)
{
    // The stage count is fixed at 4 by the base class; count is only checked, and only in debug
    // builds.
    jassert (count == 4);
    juce::ignoreUnused (count);
}

//==============================================================================
ACombModule::ACombModule (int typeId, const juce::String& name, double rate, ADspModule* parentModule, bool stereo,
                          bool bank)
    : ADspModule (typeId, name, rate, parentModule), numStages (bank ? 4 : 1), channels (stereo ? 2 : 1)
{
    setClassName (bank ? "CombBank" : "Comb");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &ACombModule::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &ACombModule::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    // Unlike the all-pass, no rate enters here: "Length" is the sample count itself and its top is
    // the line size.
    for (int stage = 0; stage < numStages; ++stage)
    {
        addParam (lengthParams[(size_t) stage] =
                      new ADspParam (this, lengthName (bank, stage), 1.0f, (float) lineLength, 500.0f, false, false));
        lengthParams[(size_t) stage]->setHelpKey (bank ? "CombBankC" : "CombA");
    }

    addParam (feedbackParam = new ADspParam (this, "Feedback", 0.0f, 1.0f, 0.5f, false, true));
    feedbackParam->setHelpKey (bank ? "CombBankA" : "CombB");
    addParam (dampParam = new ADspParam (this, "Damp", 0.0f, 1.0f, 0.5f, false, true));
    dampParam->setHelpKey (bank ? "CombBankB" : "CombC");
    setHelpKey (bank ? "CombBank" : "Comb");

    // Gives lines to all four combs, used or not, at a size that never changes later.
    for (auto& comb : combs)
        for (int c = 0; c < channels; ++c)
            comb.lines[(size_t) c].assign ((size_t) lineLength, 0.0f);

    paramClockTick (0);
    applyPending();
    joinParamClock (*this);
}

ACombModule::~ACombModule()
{
    leaveParamClock (*this);
}

void ACombModule::sampleRateChanged()
{
    // Clears whole lines, since a shortened comb leaves old samples beyond its length. The damping
    // state goes too, or it would feed the old signal, or a NaN, straight back into the cleared
    // line.
    for (auto& comb : combs)
    {
        for (int c = 0; c < channels; ++c)
            std::fill (comb.lines[(size_t) c].begin(), comb.lines[(size_t) c].end(), 0.0f);

        comb.filterState = {};
        comb.position = 0;
    }
}

void ACombModule::paramClockTick (int)
{
    pending.store (readValues (lengthParams, numStages, feedbackParam, dampParam));
}

void ACombModule::applyPending() noexcept
{
    std::array<float, 6> values;

    if (!pending.take (values))
        return;

    // Clamped as a float before the cast and as an int after it, so 700.9 gives 700 and anything
    // below 1 gives 1. The position is left alone: it stays below lineLength and remains a valid
    // index even if it is now beyond the new length.
    for (int i = 0; i < numStages; ++i)
        combs[(size_t) i].length =
            std::isfinite (values[(size_t) i])
                ? std::clamp ((int) std::clamp (values[(size_t) i], 0.0f, (float) lineLength), 1, lineLength)
                : 1;

    feedback = values[4];
    damp = values[5];
    // The two weights add up to 1, so the damping filter passes a constant signal at its own
    // level, and feedback alone sets the loop's gain for it.
    undamp = 1.0f - values[5];
}

int ACombModule::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int ACombModule::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int ACombModule::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency, silent);

    applyPending();

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    // Zeroed, unlike the all-pass buffers, because every comb adds its output to them.
    Buffers<numChannels> buffers{};

    for (int s = 0; s < numStages; ++s)
    {
        auto& comb = combs[(size_t) s];
        int position = comb.position;

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            float* line = comb.lines[c].data();
            float state = comb.filterState[c];
            // Always the module's input, never another comb's output, so the combs run in
            // parallel. Their sum is not divided by their number.
            const float* x = input[c];
            auto& out = buffers[c];
            position = comb.position;

            for (int i = 0; i < n; ++i)
            {
                // With length 2, damp and feedback both 0.5 and an input of 1 followed by zeros,
                // the 1 comes out at the third sample, state becomes 0.5 and 0.25 is written; the
                // output is 0, 0, 1, 0, 0.25, 0.125 (leaving out the offset).
                const float y = line[position] + antiDenormal;
                state = state * damp + y * undamp + antiDenormal;
                line[position] = state * feedback + x[i];
                out[(size_t) i] += y;

                // At or beyond: a position left beyond a shortened length wraps at its next step.
                if (++position >= comb.length)
                    position = 0;
            }

            comb.filterState[c] = state;
        }

        comb.position = position;
    }

    // Tested on the sum, so one comb running away clears all of them.
    if (ranAway<numChannels> (buffers, n))
    {
        sampleRateChanged();
        silence<numChannels> (buffers, n);
    }

    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

Comb::Comb (int typeId, const juce::String& name, double rate, ADspModule* parentModule, int variant)
    : ACombModule (typeId, name, rate, parentModule, variant != 0, false)
{
}

CombBank::CombBank (int typeId, const juce::String& name, double rate, ADspModule* parentModule, int variant, int count)
    : ACombModule (typeId, name, rate, parentModule, variant != 0, true)
{
    jassert (count == 4);
    juce::ignoreUnused (count);
}

//==============================================================================
void registerAllPassCombModules (DspModuleFactory& factory)
{
    // Each creator returns a new module that the caller owns. The banks also pass on extra(),
    // which must be 4.
    factory.registerClass ("AllPass",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> {
                               return std::make_unique<AllPass> (args.typeId(), args.displayName(), args.rate(),
                                                                 args.parent, args.variant());
                           });

    factory.registerClass ("AllPassBank",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<AllPassBank> (args.typeId(), args.displayName(), args.rate(),
                                                                     args.parent, args.variant(), args.extra());
                           });

    factory.registerClass ("Comb",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> {
                               return std::make_unique<Comb> (args.typeId(), args.displayName(), args.rate(),
                                                              args.parent, args.variant());
                           });

    factory.registerClass ("CombBank",
                           [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
                           {
                               return std::make_unique<CombBank> (args.typeId(), args.displayName(), args.rate(),
                                                                  args.parent, args.variant(), args.extra());
                           });
}
