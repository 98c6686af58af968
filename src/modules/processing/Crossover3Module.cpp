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
#include <cstdint>

namespace
{
constexpr float bandQ = 0.7071f;
constexpr float allPassQ = 0.5f;
constexpr float allPassFrequency = 1.0f;

/** The kind of each filter slot, in slot order. */
constexpr int slotKinds[] = {FiltBuilder::lowPass,  FiltBuilder::lowPass,  FiltBuilder::highPass,
                             FiltBuilder::highPass, FiltBuilder::lowPass,  FiltBuilder::lowPass,
                             FiltBuilder::highPass, FiltBuilder::highPass, FiltBuilder::allPass};

const char* const bandNames[] = {"Out L", "Out M", "Out H"};
const char* const slopeNames[] = {"6dB", "12dB"};

/** Keeps the smaller of two latency answers, where -1 (and anything from 1000000 on) is none. */
int smallerAnswer (int a, int b) noexcept
{
    constexpr std::uint32_t none = 1000000;
    const auto ua = (std::uint32_t) a, ub = (std::uint32_t) b;

    if (ub >= none)
        return ua >= none ? -1 : a;

    return ua >= none || ub < ua ? b : a;
}

void subtract (float* from, const float* amount, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        from[i] -= amount[i];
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
    slopeParam->setIndex (0, ChangeCode::valueChanged);

    for (size_t slot = 0; slot < numFilters; ++slot)
        FiltBuilder::create (filters[slot], FiltBuilder::rbj, slotKinds[slot], 1, rate, channels);

    for (size_t slot = 0; slot < lowAllPass; ++slot)
        filters[slot]->setQ (bandQ);

    filter (lowAllPass).setQ (allPassQ);
    filter (lowAllPass).setFrequency (allPassFrequency);

    sampleRateChanged();

    if (auto* clock = getParamClock())
        clock->addModule (this);

    setHelpKey ("Crossover3Module");
    f1Param->setHelpKey ("Crossover3ModuleA");
    f2Param->setHelpKey ("Crossover3ModuleB");
}

Crossover3Module::~Crossover3Module()
{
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

void Crossover3Module::paramClockTick (int)
{
    bool changed = false;

    const auto slope = slopeParam->getIndex (true, false);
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
    if (!dirty.exchange (false, std::memory_order_acquire))
        return;

    slope12dB.store (pendingSlope.load (std::memory_order_relaxed) != 0, std::memory_order_relaxed);

    const auto f1 = pendingF1.load (std::memory_order_relaxed);
    const auto f2 = pendingF2.load (std::memory_order_relaxed);

    // A change of slope alone retunes nothing.
    if (f1 == appliedF1.load (std::memory_order_relaxed) && f2 == appliedF2.load (std::memory_order_relaxed))
        return;

    appliedF2.store (f2, std::memory_order_relaxed);
    appliedF1.store (f1, std::memory_order_relaxed);

    for (auto slot : {f1LowPassA, f1LowPassB, f1HighPassA, f1HighPassB})
        filter (slot).setFrequency (f1);

    for (auto slot : {f2LowPassA, f2LowPassB, f2HighPassA, f2HighPassB})
        filter (slot).setFrequency (f2);
}

int Crossover3Module::probe (int latency, bool silent) noexcept
{
    int result = -1;
    float none[1] = {};

    for (size_t band = 0; band < 3; ++band)
    {
        const auto answer = channels == 2 ? outputsS[band]->write (none, none, 0, latency, silent)
                                          : outputsM[band]->write (none, 0, latency, silent);
        result = smallerAnswer (result, answer);
    }

    return result;
}

//==============================================================================
int Crossover3Module::processMono (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    if (numSamples <= 0)
        return probe (latency, silent);

    jassert (numSamples <= maxBlock);
    const auto n = std::min (numSamples, maxBlock);
    applyPending();

    float low[maxBlock], mid[maxBlock], high[maxBlock];
    std::copy_n (samples, n, low);
    std::copy_n (samples, n, mid);

    if (slope12dB.load (std::memory_order_relaxed))
    {
        filter (f1LowPassA).processMono (low, n);
        filter (f1LowPassB).processMono (low, n);
        filter (lowAllPass).processMono (low, n);

        filter (f1HighPassA).processMono (mid, n);
        filter (f1HighPassB).processMono (mid, n);
        std::copy_n (mid, n, high);

        filter (f2LowPassA).processMono (mid, n);
        filter (f2LowPassB).processMono (mid, n);

        filter (f2HighPassA).processMono (high, n);
        filter (f2HighPassB).processMono (high, n);
    }
    else
    {
        // Complementary: each band is what the one below it left over.
        filter (f1LowPassA).filterMono (low, n);
        subtract (mid, low, n);
        std::copy_n (mid, n, high);
        filter (f2LowPassA).filterMono (mid, n);
        subtract (high, mid, n);
    }

    outputsM[0]->write (low, n, latency, silent);
    outputsM[1]->write (mid, n, latency, silent);
    outputsM[2]->write (high, n, latency, silent);
    return 0;
}

int Crossover3Module::processStereo (const float* left, const float* right, int numSamples, int latency,
                                     bool silent) noexcept
{
    if (numSamples <= 0)
        return probe (latency, silent);

    jassert (numSamples <= maxBlock);
    const auto n = std::min (numSamples, maxBlock);
    applyPending();

    float lowL[maxBlock], lowR[maxBlock], midL[maxBlock], midR[maxBlock], highL[maxBlock], highR[maxBlock];
    std::copy_n (left, n, lowL);
    std::copy_n (right, n, lowR);
    std::copy_n (left, n, midL);
    std::copy_n (right, n, midR);

    if (slope12dB.load (std::memory_order_relaxed))
    {
        filter (f1LowPassA).processStereo (lowL, lowR, n);
        filter (f1LowPassB).processStereo (lowL, lowR, n);
        filter (lowAllPass).processStereo (lowL, lowR, n);

        filter (f1HighPassA).processStereo (midL, midR, n);
        filter (f1HighPassB).processStereo (midL, midR, n);
        std::copy_n (midL, n, highL);
        std::copy_n (midR, n, highR);

        filter (f2LowPassA).processStereo (midL, midR, n);
        filter (f2LowPassB).processStereo (midL, midR, n);

        filter (f2HighPassA).processStereo (highL, highR, n);
        filter (f2HighPassB).processStereo (highL, highR, n);
    }
    else
    {
        filter (f1LowPassA).filterStereo (lowL, lowR, n);
        subtract (midL, lowL, n);
        subtract (midR, lowR, n);
        std::copy_n (midL, n, highL);
        std::copy_n (midR, n, highR);
        filter (f2LowPassA).filterStereo (midL, midR, n);
        subtract (highL, midL, n);
        subtract (highR, midR, n);
    }

    outputsS[0]->write (lowL, lowR, n, latency, silent);
    outputsS[1]->write (midL, midR, n, latency, silent);
    outputsS[2]->write (highL, highR, n, latency, silent);
    return latency;
}

//==============================================================================
namespace
{
std::unique_ptr<ADspModule> createCrossover (const ModuleCreateArgs& args)
{
    return std::make_unique<Crossover3Module> (args.typeId(), args.displayName(), args.floatRate(), args.variant() != 0,
                                               args.parent);
}
} // namespace

void registerCrossoverModules (DspModuleFactory& factory)
{
    factory.registerClass ("Crossover3Module", createCrossover);
}
