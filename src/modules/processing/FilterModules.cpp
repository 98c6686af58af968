/*
 * Filters audio blocks for a family of graph modules that share one base class and differ mainly
 * in how applyTuning() turns recorded values into calls on their builders. A parameter tick stores
 * one set of values in `pending`; the next block takes it, retunes, copies the input to local
 * buffers, filters there, applies gain and guard, and writes to the output pin. Derived
 * constructors must create their builders before calling finishConstruction(), which ticks and
 * tunes at once. The DC filter follows the same block path with a tuning fixed at construction.
 * Registration by class name closes the chain from factory to module.
 */
#include "modules/processing/FilterModules.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"

#include <cmath>

using namespace module_support;

namespace
{
// A name's position is the choice index that the tuning code receives: index 0 leads to filter
// order 1 and index 1 to order 2.
const char* const typeNames[] = {"1-pole", "2-pole"};
// The multimode module uses a name's position both as the index into `builders` and as the kind
// given to FiltBuilder::create(), so this order has to match FiltBuilder's kind constants.
const char* const filterNames[] = {"LP", "HP", "BP", "BS"};

/** The DC filter's fixed tuning. */
constexpr float dcCutoff = 20.0f;
// Negative because setRippleDb() gets the ripple below zero throughout this code; the modules with
// a "Q" pass it negated as well.
constexpr float dcNegativeRipple = -0.01f;

/** Help keys of a member: the module's, then one per parameter in creation order. */
struct HelpKeys
{
    const char* module;
    // Five slots fit the largest layout. Entries that an initialiser leaves out become null, which
    // ends the loop in applyHelpKeys().
    const char* params[5];
};

void applyHelpKeys (ADspModule& module, const HelpKeys& keys)
{
    module.setHelpKey (keys.module);
    const auto& params = module.getParams();

    // Keys and parameters are paired by position, so this has to run after the constructor has
    // added its parameters. The loop stops at the shorter of the two lists.
    for (size_t i = 0; i < params.size() && i < 5 && keys.params[i] != nullptr; ++i)
        params[i]->setHelpKey (keys.params[i]);
}
} // namespace

//==============================================================================
FilterModule::FilterModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule,
                            const char* className, Layout layout)
    : ADspModule (typeId, name, rate, parentModule), channels (stereo ? 2 : 1)
{
    setClassName (className);

    if (stereo)
    {
        // Only the pins of the chosen width are created; the other pair stays null. The callback
        // type each pin expects selects the matching overload of processBlock().
        addInputPinS (inputS = new InputPinS (this, "In", &FilterModule::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &FilterModule::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    // Creation order counts here, since help keys are matched by position: where "Filter" exists
    // it comes first and takes the first key.
    if (layout == filterFreqWidthQType)
    {
        addParam (filterParam = new EnumParam (this, "Filter", filterNames, 4));
        filterParam->setIndex (0, ChangeCode::valueChanged);
    }

    addParam (freqParam = new FreqParam (this, "Freq", 20.0f, 1000.0f, true));

    if (layout != freqQType)
        addParam (widthParam = new ADspParam (this, "Width", 20.0f, 10000.0f, 1000.0f, false, true));

    addParam (qParam = new ADspParam (this, "Q", 0.01f, 100.0f, 0.5f, false, true));
    addParam (typeParam = new EnumParam (this, "Type", typeNames, 2));
    // "2-pole" is the starting choice, so the first tick records type 1.
    typeParam->setIndex (1, ChangeCode::valueChanged);
}

FilterModule::~FilterModule()
{
    // The derived part is already gone here, but a tick needs only the parameters and `pending`,
    // which still exist. Leaving now ends the ticks before those go too.
    leaveParamClock (*this);
}

// Called from the derived constructors rather than the base one, because applyPending() reaches
// the virtual applyTuning(), which is still pure while the base is being constructed.
void FilterModule::finishConstruction()
{
    sampleRateChanged();
    paramClockTick (0);
    applyPending();
    // Joining comes last, so that the clock meets a module whose builders are already tuned.
    joinParamClock (*this);
}

void FilterModule::sampleRateChanged()
{
    const auto rate = (float) getSampleRate();

    for (auto& builder : builders)
    {
        // Modules with a single design fill slot 0 only and leave the other three null.
        if (builder != nullptr)
        {
            builder->clearOverflowed();
            builder->setSampleRate (rate);
        }
    }
}

void FilterModule::paramClockTick (int)
{
    Tuning tuning{};
    tuning[tuneFreq] = freqParam->getValueAt (0);
    // A layout without "Width" records 0, which its applyTuning() does not read.
    tuning[tuneWidth] = widthParam != nullptr ? widthParam->getValueAt (0) : 0.0f;
    tuning[tuneQ] = qParam->getValueAt (0);
    // Choices travel as floats so that one array can hold the whole set; such small integers are
    // exact in a float, and applyTuning() casts them back.
    tuning[tuneType] = (float) choiceIndex (*typeParam);
    tuning[tuneFilter] = filterParam != nullptr ? (float) choiceIndex (*filterParam) : 0.0f;
    pending.store (tuning);
}

void FilterModule::applyPending() noexcept
{
    // Left uninitialised on purpose of cost: it is read only after take() has reported that it
    // filled it.
    Tuning tuning;

    if (pending.take (tuning))
        applyTuning (tuning);
}

// Sends the order to the builder only when the choice changes. Constructors that rely on this
// start typeIndex at 2; with the default of 1, the first tick's "2-pole" would count as unchanged
// and return early.
void FilterModule::applyOrder (int newTypeIndex) noexcept
{
    if (newTypeIndex == typeIndex)
        return;

    typeIndex = newTypeIndex;
    builders[0]->setParam (FiltBuilder::paramOrder, typeIndex > 0 ? 2.0 : 1.0);
}

void FilterModule::setGainDb (float decibels) noexcept
{
    // The initial pair, 0 dB and gain 1, already agrees, so returning early on an equal value is
    // correct from the first call and saves the pow().
    if (decibels == gainDb)
        return;

    gainDb = decibels;
    // The factor 0.05 is 1/20, the amplitude form of the decibel: 20 dB gives 10^1 = 10.
    gain = (float) std::pow (10.0, (double) decibels * 0.05);
}

int FilterModule::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int FilterModule::processBlock (const float* left, const float* right, int numSamples, int latency,
                                bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int FilterModule::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    if (numSamples <= 0)
    {
        // Tick and tuning come before the answer because getAddedLatency() depends on typeIndex,
        // and in the multimode module on `active`. A band-pass just switched to "1-pole" thus adds
        // 2, not the 4 of its former setting.
        paramClockTick (0);
        applyPending();
        return writeProbe<numChannels> (output, latency + getAddedLatency(), silent);
    }

    // Taken once, before any sample is filtered, so the whole block runs with one tuning.
    applyPending();

    jassert (numSamples <= maxBlock);
    // The assertion does nothing in a release build; the clamp then keeps the copies below inside
    // the buffers.
    const int n = std::min (numSamples, maxBlock);
    Buffers<numChannels> buffers;

    // The builder filters in place, while the input is const, so it works on a copy.
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        std::copy_n (input[c], n, buffers[c].data());

    // Looked up after applyPending(), which may have moved `active` to another builder.
    auto& builder = *builders[(size_t) active];

    if constexpr (numChannels == 1)
        builder.filterMono (buffers[0].data(), n);
    else
        builder.filterStereo (buffers[0].data(), buffers[1].data(), n);

    // At a gain of exactly 1 the multiplication would change nothing, so the loop is skipped.
    if (scalesOutput() && gain != 1.0f)
        for (auto& channel : buffers)
            for (int i = 0; i < n; ++i)
                channel[(size_t) i] *= gain;

    // Both arms of the conditional are compiled for mono as well; writing the index as numChannels
    // - 1 keeps it in range there.
    builder.applyGuard (buffers[0].data(), numChannels == 2 ? buffers[numChannels - 1].data() : nullptr, n);
    // The latency goes on unchanged with audio; the module's own share is added in the probe
    // branch.
    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

//==============================================================================
LpModule::LpModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : FilterModule (typeId, name, rate, stereo, parentModule, "LpModule", freqQType)
{
    typeIndex = 2; // differs from every choice, so that the first tick sets the order
    FiltBuilder::create (builders[0], FiltBuilder::chebyshevI, FiltBuilder::lowPass, 2, rate, channels);
    finishConstruction();
    applyHelpKeys (*this, {"LpModule", {"LpModuleA", "LpHpModuleB", "LpHpModuleC"}});
}

void LpModule::applyTuning (const Tuning& tuning) noexcept
{
    applyOrder ((int) tuning[tuneType]);
    builders[0]->setFrequency (tuning[tuneFreq]);
    // "Q" serves twice: 0.5 gives a make-up gain of 10^0.025, about 1.059, and a ripple argument
    // of -0.5. At "1-pole" the gain is still stored, but scalesOutput() keeps it out of the
    // signal.
    setGainDb (tuning[tuneQ]);
    builders[0]->setRippleDb (-gainDb);
}

HpModule::HpModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : FilterModule (typeId, name, rate, stereo, parentModule, "HpModule", freqQType)
{
    typeIndex = 2;
    FiltBuilder::create (builders[0], FiltBuilder::chebyshevI, FiltBuilder::highPass, 2, rate, channels);
    finishConstruction();
    applyHelpKeys (*this, {"HpModule", {"HpModuleA", "LpHpModuleB", "LpHpModuleC"}});
}

void HpModule::applyTuning (const Tuning& tuning) noexcept
{
    applyOrder ((int) tuning[tuneType]);
    builders[0]->setFrequency (tuning[tuneFreq]);
    setGainDb (tuning[tuneQ]);
    builders[0]->setRippleDb (-gainDb);
}

BpModule::BpModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : FilterModule (typeId, name, rate, stereo, parentModule, "BpModule", freqWidthQType)
{
    typeIndex = 2;
    FiltBuilder::create (builders[0], FiltBuilder::chebyshevI, FiltBuilder::bandPass, 2, rate, channels);
    finishConstruction();
    applyHelpKeys (*this, {"BpModule", {"BpModuleA", "BpModuleB", "BpModuleC", "LpHpModuleC"}});
}

void BpModule::applyTuning (const Tuning& tuning) noexcept
{
    applyOrder ((int) tuning[tuneType]);
    const float freq = tuning[tuneFreq], width = tuning[tuneWidth];
    // With Freq 1000 and Width 400 the edges are 800 and 1400: half the width below, the full
    // width above.
    builders[0]->setBand (freq - width * 0.5f, freq + width);
    setGainDb (tuning[tuneQ]);
    builders[0]->setRippleDb (-gainDb);
}

BsModule::BsModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : FilterModule (typeId, name, rate, stereo, parentModule, "BsModule", freqWidthQType)
{
    typeIndex = 2;
    FiltBuilder::create (builders[0], FiltBuilder::chebyshevI, FiltBuilder::bandStop, 2, rate, channels);
    finishConstruction();
    applyHelpKeys (*this, {"BsModule", {"BsModuleA", "BsModuleB", "BsModuleC", "BsModuleD"}});
}

void BsModule::applyTuning (const Tuning& tuning) noexcept
{
    applyOrder ((int) tuning[tuneType]);
    const float freq = tuning[tuneFreq], width = tuning[tuneWidth];
    // Unlike the band-pass, the lower edge is Freq itself: Freq 1000 and Width 400 give 1000 to
    // 1400.
    builders[0]->setBand (freq, freq + width);
    setGainDb (tuning[tuneQ]);
    builders[0]->setRippleDb (-gainDb);
}

ApModule::ApModule (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : FilterModule (typeId, name, rate, stereo, parentModule, "ApModule", freqWidthQType)
{
    // applyTuning() below leaves this at 1, so scalesOutput() holds, yet setGainDb() is not called
    // either: the gain stays 1 and process() skips the scaling.
    typeIndex = 1;
    FiltBuilder::create (builders[0], FiltBuilder::rbj, FiltBuilder::allPass, 2, rate, channels);
    finishConstruction();
    applyHelpKeys (*this, {"BpModule", {"BpModuleA", "BpModuleB", "BpModuleC", "LpHpModuleC"}});
}

void ApModule::applyTuning (const Tuning& tuning) noexcept
{
    builders[0]->setFrequency (tuning[tuneFreq]);
}

MultimodeModule::MultimodeModule (int typeId, const juce::String& name, float rate, bool stereo,
                                  ADspModule* parentModule)
    : FilterModule (typeId, name, rate, stereo, parentModule, "MultimodeModule", filterFreqWidthQType)
{
    // Makes one builder per entry of filterNames, with the slot number as its kind, so that a
    // later change of "Filter" only has to switch the index.
    for (size_t kind = 0; kind < builders.size(); ++kind)
        FiltBuilder::create (builders[kind], FiltBuilder::chebyshevI, (int) kind, 2, rate, channels);

    finishConstruction();
    applyHelpKeys (
        *this, {"MultimodeModule",
                {"MultimodeModuleA", "MultimodeModuleB", "MultimodeModuleC", "MultimodeModuleD", "MultimodeModuleE"}});
}

int MultimodeModule::getAddedLatency() const noexcept
{
    const bool band = active >= FiltBuilder::bandPass;
    // A band-stop at "2-pole" gives 2 * 2 = 4, a low-pass at "1-pole" 1 * 1 = 1.
    return (band ? 2 : 1) * (typeIndex > 0 ? 2 : 1);
}

void MultimodeModule::applyTuning (const Tuning& tuning) noexcept
{
    const int newType = (int) tuning[tuneType];
    const int newFilter = (int) tuning[tuneFilter];

    // The members start out as type 1 and filter 0, equal to the initial choices, so without
    // `configured` the first call would skip setting the order and restarting.
    if (!configured || newType != typeIndex || newFilter != active)
    {
        configured = true;
        typeIndex = newType;
        active = newFilter;

        // As a newly made design: the kind's own builder, the order of the type, a clean state.
        auto& builder = *builders[(size_t) active];
        // Maps type 0 to order 1 and type 1 to order 2, as applyOrder() does.
        builder.setParam (FiltBuilder::paramOrder, typeIndex + 1.0);
        // This builder may hold state from when it was last selected, which must not ring into the
        // new signal.
        builder.restart();
    }

    const float freq = tuning[tuneFreq], width = tuning[tuneWidth];
    // Only the selected builder is tuned. The others may hold old values, which does no harm,
    // since the call that selects one goes on to tune it here.
    builders[(size_t) active]->setBand (freq, freq + width);
    builders[(size_t) active]->setRippleDb (-tuning[tuneQ]);
}

//==============================================================================
DcFilter::DcFilter (int typeId, const juce::String& name, float rate, bool stereo, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), channels (stereo ? 2 : 1)
{
    setClassName ("DcFilter");

    if (stereo)
    {
        addInputPinS (inputS = new InputPinS (this, "In", &DcFilter::processBlock, false));
        addOutputPinS (outputS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInputPinM (inputM = new InputPinM (this, "In", &DcFilter::processBlock, false));
        addOutputPinM (outputM = new OutputPinM (this, "Out", false));
    }

    FiltBuilder::create (builder, FiltBuilder::chebyshevI, FiltBuilder::highPass, 2, rate, channels);
    builder->setFrequency (dcCutoff);
    builder->setRippleDb (dcNegativeRipple);
    // Needs the builder to exist, because sampleRateChanged() dereferences it without a check.
    sampleRateChanged();
    setHelpKey ("DcFilter");
}

void DcFilter::sampleRateChanged()
{
    builder->clearOverflowed();
    builder->setSampleRate ((float) getSampleRate());
}

int DcFilter::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int DcFilter::processBlock (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

template <int numChannels>
int DcFilter::process (const ChannelBlock<numChannels>& input, int numSamples, int latency, bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    // The design keeps order 2 for its lifetime, so its share of the latency is a constant and no
    // tick is needed first.
    if (numSamples <= 0)
        return writeProbe<numChannels> (output, latency + 2, silent);

    jassert (numSamples <= maxBlock);
    const int n = std::min (numSamples, maxBlock);
    Buffers<numChannels> buffers;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        std::copy_n (input[c], n, buffers[c].data());

    // One call covers the block here; FilterModule splits the work because its gain goes between
    // filter and guard.
    if constexpr (numChannels == 1)
        builder->processMono (buffers[0].data(), n);
    else
        builder->processStereo (buffers[0].data(), buffers[1].data(), n);

    return Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);
}

//==============================================================================
namespace
{
// One creator serves all these classes because their constructors take the same arguments. Any
// nonzero variant makes the stereo form.
template <typename Module> std::unique_ptr<ADspModule> createFilter (const ModuleCreateArgs& args)
{
    return std::make_unique<Module> (args.typeId(), args.displayName(), args.floatRate(), args.variant() != 0,
                                     args.parent);
}
} // namespace

void registerFilterModules (DspModuleFactory& factory)
{
    // Each name equals the one that the class's constructor passes to setClassName(); keep the two
    // in step.
    factory.registerClass ("LpModule", createFilter<LpModule>);
    factory.registerClass ("HpModule", createFilter<HpModule>);
    factory.registerClass ("BpModule", createFilter<BpModule>);
    factory.registerClass ("BsModule", createFilter<BsModule>);
    factory.registerClass ("ApModule", createFilter<ApModule>);
    factory.registerClass ("MultimodeModule", createFilter<MultimodeModule>);
    factory.registerClass ("DcFilter", createFilter<DcFilter>);
}
