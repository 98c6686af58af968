/*
 * Splits a mono or stereo signal into low, mid and high bands at two frequencies, by one of two
 * methods chosen with "Slope". Nine filters, held in fixed slots, do the work: one setting chains
 * them in pairs, the other uses two low passes and subtraction. Ticks store the parameters in
 * atomics and raise a mark; the next block with samples takes the mark down and retunes the
 * filters before it runs them. An empty block instead asks the three output pins for their latency
 * answers.
 */
#include "modules/processing/Crossover3Module.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
// About one over the square root of two, the Q of a second-order Butterworth filter.
constexpr float bandQ = 0.7071f;
constexpr float allPassQ = 0.5f;
constexpr float allPassFrequency = 1.0f;

/** The kind of each filter slot, in slot order. */
constexpr int slotKinds[] = {FiltBuilder::lowPass,  FiltBuilder::lowPass,  FiltBuilder::highPass,
                             FiltBuilder::highPass, FiltBuilder::lowPass,  FiltBuilder::lowPass,
                             FiltBuilder::highPass, FiltBuilder::highPass, FiltBuilder::allPass};

// In the order of the output arrays: low is 0, mid 1, high 2, the indexes process writes to.
const char* const bandNames[] = {"Out L", "Out M", "Out H"};
// The position is the index paramClockTick reads: 0 selects the subtracting split, 1 the paired
// filters.
const char* const slopeNames[] = {"6dB", "12dB"};

/** Keeps the smaller of two latency answers, where -1 (and anything from 1000000 on) is none. */
int smallerAnswer (int a, int b) noexcept
{
    constexpr std::uint32_t none = 1000000;
    // As unsigned, -1 becomes 4294967295, so one comparison catches negative and huge answers
    // alike: 64 and -1 give 64, 64 and 32 give 32, and two without an answer give -1.
    const auto ua = (std::uint32_t) a, ub = (std::uint32_t) b;

    if (ub >= none)
        return ua >= none ? -1 : a;

    return ua >= none || ub < ua ? b : a;
}

/** The channel count of a band: an array of one buffer per channel. */
template <typename Band> constexpr int channelsOf = (int) std::tuple_size_v<Band>;

/** Runs every channel of the band through the filter, with its overflow guard. */
template <typename Band> void runGuarded (FiltBuilder& filter, Band& band, int n) noexcept
{
    // Decided at compile time, so a mono band is never asked for a second channel it does not
    // have.
    if constexpr (channelsOf<Band> == 1)
        filter.processMono (band[0].data(), n);
    else
        filter.processStereo (band[0].data(), band[1].data(), n);
}

/** Runs every channel of the band through the filter, without the guard. */
template <typename Band> void runUnguarded (FiltBuilder& filter, Band& band, int n) noexcept
{
    if constexpr (channelsOf<Band> == 1)
        filter.filterMono (band[0].data(), n);
    else
        filter.filterStereo (band[0].data(), band[1].data(), n);
}

// Copies only the first n samples; the band buffers in process are not initialised, and what lies
// beyond n must not be read.
template <typename Band> void copyBand (Band& to, const Band& from, int n) noexcept
{
    for (size_t c = 0; c < to.size(); ++c)
        std::copy_n (from[c].data(), n, to[c].data());
}

template <typename Band> void subtractBand (Band& from, const Band& amount, int n) noexcept
{
    for (size_t c = 0; c < from.size(); ++c)
        for (int i = 0; i < n; ++i)
            from[c][(size_t) i] -= amount[c][(size_t) i];
}

/** The band's buffers as a block for an output pin. */
template <typename Band> ChannelBlock<channelsOf<Band>> blockOf (const Band& band) noexcept
{
    // Holds pointers into the band and no samples, so the band has to outlive every use of the
    // block.
    ChannelBlock<channelsOf<Band>> block{};

    for (size_t c = 0; c < band.size(); ++c)
        block[c] = band[c].data();

    return block;
}
} // namespace

//==============================================================================
Crossover3Module::Crossover3Module (int typeId, const juce::String& name, float rate, bool stereo,
                                    ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), channels (stereo ? 2 : 1)
{
    setClassName ("Crossover3Module");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &Crossover3Module::processStereo, false));

        for (size_t band = 0; band < 3; ++band)
            addOutputPinS (outputsS[band] = new OutputPinS (this, bandNames[band], false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &Crossover3Module::processMono, false));

        for (size_t band = 0; band < 3; ++band)
            addOutputPinM (outputsM[band] = new OutputPinM (this, bandNames[band], false));
    }

    addParam (f1Param = new FreqParam (this, "F1", 20.0f, 500.0f, true));
    addParam (f2Param = new FreqParam (this, "F2", 20.0f, 2000.0f, true));
    addParam (slopeParam = new EnumParam (this, "Slope", slopeNames, 2));
    // Starts on "6dB", the subtracting split.
    slopeParam->setIndex (0, ChangeCode::valueChanged);

    for (size_t slot = 0; slot < numFilters; ++slot)
        FiltBuilder::create (filters[slot], FiltBuilder::rbj, slotKinds[slot], 1, rate, channels);

    // Relies on lowAllPass being the last slot: the eight before it are the band filters. Only
    // their Q is set here, as their frequencies come from applyPending.
    for (size_t slot = 0; slot < lowAllPass; ++slot)
        filters[slot]->setQ (bandQ);

    // Tuned once and for all; applyPending does not touch this slot.
    filter (lowAllPass).setQ (allPassQ);
    filter (lowAllPass).setFrequency (allPassFrequency);

    // Goes through every filter holder, so all nine must have been created by now.
    sampleRateChanged();

    // Joined once the parameters and filters exist, because a tick reads the parameters. Without a
    // clock the module is simply not registered for ticks.
    if (auto* clock = getParamClock())
        clock->addModule (this);

    setHelpKey ("Crossover3Module");
    f1Param->setHelpKey ("Crossover3ModuleA");
    f2Param->setHelpKey ("Crossover3ModuleB");
}

Crossover3Module::~Crossover3Module()
{
    // Leaves before anything is torn down, so that the clock no longer holds a module whose
    // filters are gone.
    if (auto* clock = getParamClock())
        clock->removeModule (this);

    // The filters go in reverse slot order.
    for (auto slot = filters.rbegin(); slot != filters.rend(); ++slot)
        slot->reset();
}

void Crossover3Module::sampleRateChanged()
{
    const auto rate = (float) getSampleRate();

    for (auto& holder : filters)
        holder->setSampleRate (rate);

    for (auto& holder : filters)
        holder->clearOverflowed();
}

// Compares with the values applied last, not with those stored by the previous tick, so a change
// keeps being marked until a block has taken it.
void Crossover3Module::paramClockTick (int)
{
    bool changed = false;

    const auto slope = slopeParam->getIndex (true, false);
    // Every pending value is stored on every tick, changed or not. If F1 goes from 500 to 600 and
    // back before a block runs, the block finds 500 and retunes nothing.
    pendingSlope.store (slope, std::memory_order_relaxed);
    changed |= slope != (slope12dB.load (std::memory_order_relaxed) ? 1 : 0);

    const auto f1 = f1Param->getValueAt (0);
    pendingF1.store (f1, std::memory_order_relaxed);
    changed |= f1 != appliedF1.load (std::memory_order_relaxed);

    const auto f2 = f2Param->getValueAt (0);
    pendingF2.store (f2, std::memory_order_relaxed);
    changed |= f2 != appliedF2.load (std::memory_order_relaxed);

    // Published after the values, so that the block that sees the mark also sees them.
    if (changed)
        dirty.store (true, std::memory_order_release);
}

void Crossover3Module::applyPending() noexcept
{
    // The mark is taken down before the values are read, so one raised in the meantime survives
    // for the next block. Acquire pairs with the release in paramClockTick and makes the relaxed
    // loads below see the values stored before the mark.
    if (!dirty.exchange (false, std::memory_order_acquire))
        return;

    slope12dB.store (pendingSlope.load (std::memory_order_relaxed) != 0, std::memory_order_relaxed);

    const auto f1 = pendingF1.load (std::memory_order_relaxed);
    const auto f2 = pendingF2.load (std::memory_order_relaxed);

    // A change of slope alone retunes nothing.
    if (f1 == appliedF1.load (std::memory_order_relaxed) && f2 == appliedF2.load (std::memory_order_relaxed))
        return;

    // Atomic because the tick compares against them, possibly on another thread. If either
    // frequency moved, both groups of four are set again.
    appliedF2.store (f2, std::memory_order_relaxed);
    appliedF1.store (f1, std::memory_order_relaxed);

    for (auto slot : {f1LowPassA, f1LowPassB, f1HighPassA, f1HighPassB})
        filter (slot).setFrequency (f1);

    for (auto slot : {f2LowPassA, f2LowPassB, f2HighPassA, f2HighPassB})
        filter (slot).setFrequency (f2);
}

// Offers all three outputs a block of zero samples and returns the smallest valid answer, or -1 if
// none of them gives one.
template <int numChannels> int Crossover3Module::probe (int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;

    int result = -1;
    // Gives each channel a real address to point to, although no sample is read at a length of 0.
    float none[1] = {};
    ChannelBlock<numChannels> empty;
    empty.fill (none);

    for (size_t band = 0; band < 3; ++band)
        result = smallerAnswer (result,
                                Pins::write (*Pins::pick (outputsM[band], outputsS[band]), empty, 0, latency, silent));

    return result;
}

//==============================================================================
int Crossover3Module::processMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int Crossover3Module::processStereo (const float* left, const float* right, int numSamples, int latency,
                                     bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int Crossover3Module::process (const ChannelBlock<numChannels>& input, int numSamples, int latency,
                               bool silent) noexcept
{
    if (numSamples <= 0)
        return probe<numChannels> (latency, silent);

    jassert (numSamples <= maxBlock);
    // The band arrays hold maxBlock samples and jassert is gone in release builds, so this limit
    // keeps every copy and filter run inside them.
    const auto n = std::min (numSamples, maxBlock);
    applyPending();

    std::array<std::array<float, maxBlock>, numChannels> low, mid, high;

    // The high band is not filled here; it starts as a copy of mid after the first split.
    for (size_t c = 0; c < numChannels; ++c)
    {
        std::copy_n (input[c], n, low[c].data());
        std::copy_n (input[c], n, mid[c].data());
    }

    if (slope12dB.load (std::memory_order_relaxed))
    {
        runGuarded (filter (f1LowPassA), low, n);
        runGuarded (filter (f1LowPassB), low, n);
        runGuarded (filter (lowAllPass), low, n);

        runGuarded (filter (f1HighPassA), mid, n);
        runGuarded (filter (f1HighPassB), mid, n);
        // Has to stand between the two splits: high needs everything above F1, and the low passes
        // that follow take the upper part out of mid.
        copyBand (high, mid, n);

        runGuarded (filter (f2LowPassA), mid, n);
        runGuarded (filter (f2LowPassB), mid, n);

        runGuarded (filter (f2HighPassA), high, n);
        runGuarded (filter (f2HighPassB), high, n);
    }
    else
    {
        // Complementary: each band is what the one below it left over.
        runUnguarded (filter (f1LowPassA), low, n);
        // For an input sample of 1.0 where the first low pass gives 0.3, 0.7 remains; if the
        // second gives 0.5 of that, high gets 0.2. The three bands add up to the input again,
        // apart from rounding, even with F1 above F2. Only two of the nine filters run in this
        // branch.
        subtractBand (mid, low, n);
        copyBand (high, mid, n);
        runUnguarded (filter (f2LowPassA), mid, n);
        subtractBand (high, mid, n);
    }

    using Pins = ChannelPins<numChannels>;
    // What these writes return is dropped; the pins' answers count only in probe.
    Pins::write (*Pins::pick (outputsM[0], outputsS[0]), blockOf (low), n, latency, silent);
    Pins::write (*Pins::pick (outputsM[1], outputsS[1]), blockOf (mid), n, latency, silent);
    Pins::write (*Pins::pick (outputsM[2], outputsS[2]), blockOf (high), n, latency, silent);

    // The two widths answer differently: mono with 0, stereo with the latency it was given.
    return numChannels == 2 ? latency : 0;
}

//==============================================================================
namespace
{
// One class covers both widths: a variant other than 0 makes it stereo.
std::unique_ptr<ADspModule> createCrossover (const ModuleCreateArgs& args)
{
    return std::make_unique<Crossover3Module> (args.typeId(), args.displayName(), args.floatRate(), args.variant() != 0,
                                               args.parent);
}
} // namespace

void registerCrossoverModules (DspModuleFactory& factory)
{
    // The same string the constructor passes to setClassName; keep the two alike.
    factory.registerClass ("Crossover3Module", createCrossover);
}
