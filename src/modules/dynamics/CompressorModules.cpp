/*
 * Wraps the Compressor engine in four modules: a compressor and a gate, each keyed on its own
 * input or on a sidechain. The constructors build pins, then parameters, then the engine. From
 * there paramClockTick() gathers parameter values into storeSettings(), which sends threshold,
 * slope and knee straight to the engine and the timing through pending. A block on the In pin
 * enters process(), which first calls beginBlock() to take over waiting settings and the latest
 * table, then runs the engine on a copy of the input and writes the output pins. The modules
 * differ only in their constructors and in the values their ticks supply.
 */
#include "modules/dynamics/CompressorModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/RatioParam.h"
#include "engine/params/TimeParam.h"
#include "engine/params/VolParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>

using namespace module_support;

namespace
{
using module_support::switchNames;

/** Each of the two 2x stages: transition width and stop-band attenuation. */
constexpr float transitionWidth = 0.05f;
constexpr float stopbandDb = -90.0f;
// Two 2x stages give 4x. This must agree with the stage count in createOversampler(), because both
// the engine's rate and the mapping of gains back to input samples rely on it.
constexpr int oversampleFactor = 4;

/** A time parameter with its hard range, then narrowed to its working range. */
TimeParam* makeTime (ADspModule* owner, const char* name, float hardMin, float hardMax, float low, float high,
                     float defaultValue, const juce::String& helpKey)
{
    auto* param = new TimeParam (owner, name, hardMin, hardMax, defaultValue, false);
    param->setMin (low);
    param->setMax (high);
    param->setHelpKey (helpKey);
    return param;
}

EnumParam* makeSwitch (ADspModule* owner, const char* name)
{
    return new EnumParam (owner, name, switchNames, 2);
}

// Returns the pointer with its own type, so a new pin or parameter can get its help key and be
// assigned to a typed member in one expression.
template <typename Param> Param* withHelp (Param* param, const juce::String& helpKey)
{
    param->setHelpKey (helpKey);
    return param;
}
} // namespace

//==============================================================================
CompressorModuleBase::CompressorModuleBase (int typeId, const juce::String& name, double rate, int variant,
                                            ADspModule* parentModule, Key keySource)
    : ADspModule (typeId, name, rate, parentModule), stereo (variant != 0), key (keySource)
{
}

CompressorModuleBase::~CompressorModuleBase()
{
    // Counterpart of joinParamClock() in createEngine().
    leaveParamClock (*this);
}

void CompressorModuleBase::addAudioPins (const juce::String& inKey, const juce::String& sidechainKey,
                                         const juce::String& outKey)
{
    using Self = CompressorModuleBase;

    // The variant given at construction decides between mono and stereo pins. The pins of the
    // other kind are not created, so process() has to pick its output by channel count.
    if (stereo)
    {
        // processBlock is overloaded; the pin's constructor parameter selects the mono or the
        // stereo version. The same holds for sidechainBlock.
        addInputPinS (inputS = withHelp (new InputPinS (this, "In", &Self::processBlock, false), inKey));

        if (key == Key::sidechain)
            addInputPinS (sidechainS =
                              withHelp (new InputPinS (this, "Sidechain", &Self::sidechainBlock, false), sidechainKey));

        addOutputPinS (outputS = withHelp (new OutputPinS (this, "Out", false), outKey));
    }
    else
    {
        addInputPinM (inputM = withHelp (new InputPinM (this, "In", &Self::processBlock, false), inKey));

        if (key == Key::sidechain)
            addInputPinM (sidechainM =
                              withHelp (new InputPinM (this, "Sidechain", &Self::sidechainBlock, false), sidechainKey));

        addOutputPinM (outputM = withHelp (new OutputPinM (this, "Out", false), outKey));
    }
}

// The gain pin is mono even in a stereo module, because the engine applies one gain to both
// channels. Modules that skip this call leave gainOutput null, which process() checks.
void CompressorModuleBase::addGainOutput (const juce::String& helpKey)
{
    addOutputPinM (gainOutput = withHelp (new OutputPinM (this, "Gain", false), helpKey));
}

// Prepares 4x oversampling as two half-band stages. A module that does not call this has no
// oversampler, and beginBlock() then keeps oversampling off whatever the settings say.
void CompressorModuleBase::createOversampler()
{
    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> ((size_t) (stereo ? 2 : 1));

    for (int stage = 0; stage < 2; ++stage)
        oversampler->addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, transitionWidth, stopbandDb,
                                           transitionWidth, stopbandDb);

    // Sized for the largest block process() will pass on, so that the working buffers exist before
    // audio runs.
    oversampler->initProcessing ((size_t) maxBlock);
}

// Call it after the parameters exist, since their values are its arguments and the clock it joins
// leads to paramClockTick(), which reads them. The threshold arrives in dB and the engine takes it
// linear: -6 dB becomes about 0.501.
void CompressorModuleBase::createEngine (float thresholdDbValue, float slope, float attack, float release, float knee,
                                         bool autoGain, bool expander)
{
    engine = std::make_unique<Compressor> ((float) getSampleRate(), dbToGain (thresholdDbValue), slope, attack, release,
                                           knee, autoGain, expander);
    engine->getSensor().clear();
    // Last, because a tick uses the engine through storeSettings().
    joinParamClock (*this);
}

// Splits the settings by how the engine shares them. Threshold, slope and knee are atomics there
// and can be set directly; the timing fields are plain members that belong to the audio thread, so
// they travel through pending and are applied in beginBlock().
void CompressorModuleBase::storeSettings (float thresholdDbValue, float slope, float knee, const Timing& timing)
{
    // Values that are not numbers reach no table or length: the previous ones stay.
    if (std::isfinite (thresholdDbValue))
        engine->setThresholdDb (thresholdDbValue);

    if (std::isfinite (slope))
        engine->setSlope (slope);

    if (std::isfinite (knee))
        engine->setKneeDb (knee);

    // Stored after the threshold and slope, because taking this set triggers updateTiming(), which
    // computes the makeup from both. In the opposite order a block could pair new timing with
    // makeup for the old threshold. The sequence of values must match the value indices read in
    // beginBlock().
    pending.store ({timing.rate, timing.attackMs, timing.releaseMs, timing.holdMs, timing.rmsMs, timing.autoGain,
                    timing.floorGain, timing.oversample});
}

void CompressorModuleBase::prepareBlock()
{
    // Does nothing while the table is clean. If the audio thread still reads the free table, the
    // build is put off until a later call.
    engine->buildGainTable();
}

void CompressorModuleBase::sampleRateChanged()
{
    // Only raises a flag: the sensor and key buffers are used by the audio thread, so beginBlock()
    // does the clearing. The new rate itself arrives with the next paramClockTick().
    clearRequested.store (true, std::memory_order_release);
}

void CompressorModuleBase::beginBlock() noexcept
{
    // The exchange consumes the request, so several rate changes between two blocks cause one
    // clear.
    if (clearRequested.exchange (false, std::memory_order_acquire))
    {
        engine->getSensor().clear();
        keyLeft.fill (0.0f);
        keyRight.fill (0.0f);
    }

    std::array<float, numValues> values;

    if (pending.take (values))
    {
        // Keeps the engine's present value when the new one is NaN or infinite, so a bad parameter
        // cannot spread into lengths and coefficients.
        const auto finiteOr = [] (float x, float fallback) { return std::isfinite (x) ? x : fallback; };
        auto& e = *engine;
        // Oversampling runs in mono only, and must be settled before the rate below, which depends
        // on it.
        oversampling = oversampler != nullptr && !stereo && values[valueOversample] >= 1.0f;
        // The engine sees four samples for each input sample when oversampling, so its rate grows
        // equally to keep times true: 10 ms at 48000 becomes 1920 engine samples, which still last
        // 10 ms.
        e.rate = finiteOr (values[valueRate], e.rate) * (oversampling ? (float) oversampleFactor : 1.0f);
        e.attackMs = finiteOr (values[valueAttack], e.attackMs);
        e.releaseMs = finiteOr (values[valueRelease], e.releaseMs);
        e.holdMs = finiteOr (values[valueHold], e.holdMs);
        e.rmsMs = finiteOr (values[valueRms], e.rmsMs);
        e.autoGain = values[valueAutoGain] >= 0.5f;
        // Within 0 to 1 the floor can limit the reduction but cannot amplify.
        floorGain = std::clamp (finiteOr (values[valueFloor], floorGain), 0.0f, 1.0f);
        // The fields set above have no effect until the lengths, steps and makeup are derived from
        // them.
        e.updateTiming();
    }

    // Outside the condition because a new table can be published without new timing.
    engine->beginBlock();
}

int CompressorModuleBase::processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept
{
    return process<1> ({samples}, numSamples, latency, silent);
}

int CompressorModuleBase::processBlock (const float* left, const float* right, int numSamples, int latency,
                                        bool silent) noexcept
{
    return process<2> ({left, right}, numSamples, latency, silent);
}

// Only stores the key for process(), which reads whatever was stored last. A key block that comes
// before the In block therefore steers that block; one that comes after steers the next.
int CompressorModuleBase::sidechainBlock (const float* samples, int numSamples, int, bool) noexcept
{
    // The clamp keeps the copy inside the buffer: a negative count copies nothing and a long block
    // is cut at maxBlock.
    std::copy_n (samples, std::clamp (numSamples, 0, maxBlock), keyLeft.data());
    return -1;
}

int CompressorModuleBase::sidechainBlock (const float* left, const float* right, int numSamples, int, bool) noexcept
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    std::copy_n (left, n, keyLeft.data());
    std::copy_n (right, n, keyRight.data());
    return -1;
}

// Runs one block for one or two channels. The engine works in place, so the input is first copied
// to local buffers, and each sample's gain is collected for the Gain pin. Silent blocks go through
// the engine as well, so the measured level and the gain keep moving toward rest.
template <int numChannels>
int CompressorModuleBase::process (const ChannelBlock<numChannels>& input, int numSamples, int latency,
                                   bool silent) noexcept
{
    using Pins = ChannelPins<numChannels>;
    auto& output = *Pins::pick (outputM, outputS);

    // A block without samples only passes latency and the silent flag to the outputs. It returns
    // before beginBlock(), so pending settings and a requested clear wait for a block with audio.
    if (numSamples <= 0)
    {
        const int answer = writeProbe<numChannels> (output, latency, silent);

        if (gainOutput != nullptr)
            writeProbe<1> (*gainOutput, latency, silent);

        return answer;
    }

    beginBlock();

    jassert (numSamples <= maxBlock);
    // The assertion acts in debug builds only; this limit keeps release builds inside the
    // fixed-size buffers.
    const int n = std::min (numSamples, maxBlock);
    auto& e = *engine;
    Buffers<numChannels> buffers;
    std::array<float, maxBlock> gains;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
        std::copy_n (input[c], n, buffers[c].data());

    if constexpr (numChannels == 1)
    {
        float* x = buffers[0].data();

        if (oversampling)
        {
            // The block refers to x rather than owning samples, so the downsampling below writes
            // its result back into x.
            float* channels[] = {x};
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            auto up = oversampler->processSamplesUp (block);
            float* samples = up.getChannelPointer (0);
            const auto upCount = (int) up.getNumSamples();

            // Four engine samples share one gain entry and the last one stays: i = 4 to 7 all
            // write entry 1, which ends with the gain of i = 7. The limit n - 1 guards the end of
            // the range.
            for (int i = 0; i < upCount; ++i)
                gains[(size_t) std::min (i / oversampleFactor, n - 1)] = e.processMono (samples[i]);

            oversampler->processSamplesDown (block);
        }
        else if (key == Key::sidechain)
        {
            // The level comes from the key while the gain lands on x. The floor is passed on the
            // sidechain paths only; the self-keyed calls work with a floor of 0.
            for (int i = 0; i < n; ++i)
                gains[(size_t) i] = e.processSidechainMono (x[i], keyLeft[(size_t) i], floorGain);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                gains[(size_t) i] = e.processMono (x[i]);
        }
    }
    else
    {
        float* l = buffers[0].data();
        float* r = buffers[1].data();

        if (key == Key::sidechain)
        {
            // The louder of the two key channels sets one gain for both sides, which keeps the
            // stereo image in place.
            for (int i = 0; i < n; ++i)
                gains[(size_t) i] =
                    e.processSidechainStereo (l[i], r[i], keyLeft[(size_t) i], keyRight[(size_t) i], floorGain);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                gains[(size_t) i] = e.processStereo (l[i], r[i]);
        }
    }

    // The audio output's answer becomes the return value; that of the Gain pin is not used.
    const int answer = Pins::write (output, blockOf<numChannels> (buffers), n, latency, silent);

    // These gains exclude the makeup, which the engine multiplies in separately. With a makeup of
    // 2 and a gain of 0.5 the audio is unchanged, yet the pin shows 0.5.
    if (gainOutput != nullptr)
        gainOutput->write (gains.data(), n, latency, silent);

    return answer;
}

//==============================================================================
CompressorModule::CompressorModule (int typeId, const juce::String& name, double rate, int variant,
                                    ADspModule* parentModule)
    : CompressorModuleBase (typeId, name, rate, variant, parentModule, Key::input)
{
    setClassName ("CompressorModule");
    // The sidechain key stays empty because a module keyed on its input creates no such pin.
    addAudioPins ("nohelp", {}, "nohelp");
    addGainOutput ("CompressorModuleG");
    createOversampler();

    addParam (threshParam = withHelp (new VolParam (this, "Thresh", -60.0f, 0.0f, -6.0f, false), "CompressorModuleA"));
    // The value serves directly as the engine's slope, output dB per input dB: 0.25 stands for 4:1
    // and 1 leaves the level alone.
    addParam (ratioParam = withHelp (new RatioParam (this, "Ratio", 1.0f, 0.01f), "CompressorModuleB"));
    addParam (attackParam = makeTime (this, "Attack", 0.0f, 1000.0f, 0.1f, 50.0f, 0.1f, "CompressorModuleC"));
    addParam (releaseParam = makeTime (this, "Release", 0.1f, 60000.0f, 0.1f, 1000.0f, 100.0f, "CompressorModuleD"));
    addParam (kneeParam =
                  withHelp (new ADspParam (this, "Knee", 0.0f, 40.0f, 0.0f, false, false), "CompressorModuleE"));
    addParam (autoGainParam = withHelp (makeSwitch (this, "AutoGain"), "CompressorModuleF"));
    addParam (rmsTimeParam = makeTime (this, "RMS Time", 0.0f, 50.0f, 0.0f, 50.0f, 1.0f, "CompressorModuleH"));
    addParam (oversampleParam = makeSwitch (this, "Oversample"));

    createEngine (threshParam->getValue(), ratioParam->getValue(), attackParam->getValue(), releaseParam->getValue(),
                  kneeParam->getValue(), autoGainParam->getValue() > 0.5f, false);
    setHelpKey ("CompressorModule");
}

void CompressorModule::paramClockTick (int)
{
    // Reads each parameter at position 0, so settings are constant over a tick. Hold and floor are
    // fixed at 0: the gain may turn around at once and fall without limit.
    storeSettings (threshParam->getValueAt (0), ratioParam->getValueAt (0), kneeParam->getValueAt (0),
                   {(float) getSampleRate(), attackParam->getValueAt (0), releaseParam->getValueAt (0), 0.0f,
                    rmsTimeParam->getValueAt (0), choiceIndex (*autoGainParam) != 0 ? 1.0f : 0.0f, 0.0f,
                    choiceIndex (*oversampleParam) == 1 ? 1.0f : 0.0f});
}

//==============================================================================
CompressorScModule::CompressorScModule (int typeId, const juce::String& name, double rate, int variant,
                                        ADspModule* parentModule)
    : CompressorModuleBase (typeId, name, rate, variant, parentModule, Key::sidechain)
{
    setClassName ("CompressorScModule");
    addAudioPins ("CompressorScModuleG", "CompressorScModuleH", "CompressorScModuleI");
    addGainOutput ("CompressorScModuleJ");

    addParam (threshParam =
                  withHelp (new VolParam (this, "Thresh", -60.0f, 0.0f, -6.0f, false), "CompressorScModuleA"));
    addParam (ratioParam = withHelp (new RatioParam (this, "Ratio", 1.0f, 0.01f), "CompressorScModuleB"));
    addParam (attackParam = makeTime (this, "Attack", 0.0f, 1000.0f, 0.0f, 50.0f, 0.1f, "CompressorScModuleC"));
    addParam (releaseParam = makeTime (this, "Release", 0.1f, 60000.0f, 0.1f, 1000.0f, 100.0f, "CompressorScModuleD"));
    addParam (kneeParam =
                  withHelp (new ADspParam (this, "Knee", 0.0f, 40.0f, 0.0f, false, false), "CompressorScModuleE"));
    addParam (autoGainParam = withHelp (makeSwitch (this, "AutoGain"), "CompressorScModuleF"));

    createEngine (threshParam->getValue(), ratioParam->getValue(), attackParam->getValue(), releaseParam->getValue(),
                  kneeParam->getValue(), autoGainParam->getValue() > 0.5f, false);
    // Makes the first block with audio start from an empty window and zeroed key buffers.
    sampleRateChanged();
    setHelpKey ("CompressorScModule");
}

void CompressorScModule::paramClockTick (int)
{
    const float attack = attackParam->getValueAt (0);
    const float release = releaseParam->getValueAt (0);
    // This module has no hold or RMS parameter and derives both. Hold is the longer of release and
    // attack, at most 20 ms: release 100 gives 20, while release 5 with attack 10 gives 10. The
    // attack doubles as the RMS window, so a slower attack also measures more smoothly.
    storeSettings (threshParam->getValueAt (0), ratioParam->getValueAt (0), kneeParam->getValueAt (0),
                   {(float) getSampleRate(), attack, release, std::min (std::max (release, attack), 20.0f), attack,
                    choiceIndex (*autoGainParam) != 0 ? 1.0f : 0.0f, 0.0f, 0.0f});
}

//==============================================================================
GateModule::GateModule (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : CompressorModuleBase (typeId, name, rate, variant, parentModule, Key::input)
{
    setClassName ("GateModule");
    // No Gain pin is added here, so process() skips the gain output for this module.
    addAudioPins ("nohelp", {}, "nohelp");

    addParam (threshParam = withHelp (new VolParam (this, "Thresh", -60.0f, 0.0f, -6.0f, false), "GateModuleA"));
    addParam (ratioParam = withHelp (new RatioParam (this, "Ratio", 0.01f, 1.0f), "GateModuleB"));
    addParam (attackParam = makeTime (this, "Attack", 0.1f, 600000.0f, 0.1f, 50.0f, 0.1f, "GateModuleC"));
    addParam (releaseParam = makeTime (this, "Release", 0.1f, 60000.0f, 0.5f, 1000.0f, 0.5f, "GateModuleD"));
    addParam (holdParam = makeTime (this, "Hold", 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, "GateModuleE"));

    // Expander mode with knee 0 and no automatic makeup. The attack now governs opening and the
    // release closing, the reverse of the compressors.
    createEngine (threshParam->getValue(), ratioParam->getValue(), attackParam->getValue(), releaseParam->getValue(),
                  0.0f, false, true);
    setHelpKey ("GateModule");
}

void GateModule::paramClockTick (int)
{
    // The RMS window is fixed at 1 ms, 48 samples at 48000. Hold counts from the last sample at
    // which the gate was opening or fully open, and delays the closing.
    storeSettings (threshParam->getValueAt (0), ratioParam->getValueAt (0), 0.0f,
                   {(float) getSampleRate(), attackParam->getValueAt (0), releaseParam->getValueAt (0),
                    holdParam->getValueAt (0), 1.0f, 0.0f, 0.0f, 0.0f});
}

//==============================================================================
GateScModule::GateScModule (int typeId, const juce::String& name, double rate, int variant, ADspModule* parentModule)
    : CompressorModuleBase (typeId, name, rate, variant, parentModule, Key::sidechain)
{
    setClassName ("GateScModule");
    addAudioPins ("GateScModuleF", "GateScModuleG", "GateScModuleH");
    addGainOutput ("CompressorScModuleJ");

    addParam (threshParam = withHelp (new VolParam (this, "Thresh", -60.0f, 0.0f, -6.0f, false), "GateScModuleA"));
    addParam (ratioParam = withHelp (new RatioParam (this, "Ratio", 0.01f, 1.0f), "GateScModuleB"));
    addParam (attackParam = makeTime (this, "Attack", 0.1f, 600000.0f, 0.1f, 50.0f, 0.1f, "GateScModuleC"));
    addParam (releaseParam = makeTime (this, "Release", 0.1f, 60000.0f, 0.5f, 1000.0f, 0.5f, "GateScModuleD"));
    addParam (holdParam = makeTime (this, "Hold", 0.0f, 100.0f, 0.0f, 100.0f, 0.0f, "GateScModuleE"));
    // Limits how far the gate closes. The default of -144 dB is a gain of about 6e-8, practically
    // shut; -20 dB would let a tenth of the signal through.
    addParam (floorParam = new VolParam (this, "Floor", -144.0f, 0.0f, -144.0f, false));

    createEngine (threshParam->getValue(), ratioParam->getValue(), attackParam->getValue(), releaseParam->getValue(),
                  0.0f, false, true);
    sampleRateChanged();
    setHelpKey ("GateScModule");
}

void GateScModule::paramClockTick (int)
{
    // The floor is converted to a linear gain here, because beginBlock() clamps it as a factor and
    // the engine compares it with its running gain.
    storeSettings (threshParam->getValueAt (0), ratioParam->getValueAt (0), 0.0f,
                   {(float) getSampleRate(), attackParam->getValueAt (0), releaseParam->getValueAt (0),
                    holdParam->getValueAt (0), 1.0f, 0.0f, dbToGain (floorParam->getValueAt (0)), 0.0f});
}

//==============================================================================
void registerCompressorModules (DspModuleFactory& factory)
{
    // Wraps each maker in a function with the common return type, so that the differing unique_ptr
    // types convert to the base class. The maker is captured by copy because the factory calls it
    // after this function has returned.
    const auto add = [&factory] (const char* className, auto make)
    {
        factory.registerClass (
            className, [make] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule> { return make (args); });
    };

    // The registered names are the same strings that the constructors pass to setClassName();
    // change them together.
    add ("CompressorModule", [] (const ModuleCreateArgs& a)
         { return std::make_unique<CompressorModule> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
    add ("CompressorScModule",
         [] (const ModuleCreateArgs& a) {
             return std::make_unique<CompressorScModule> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent);
         });
    add ("GateModule", [] (const ModuleCreateArgs& a)
         { return std::make_unique<GateModule> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
    add ("GateScModule", [] (const ModuleCreateArgs& a)
         { return std::make_unique<GateScModule> (a.typeId(), a.displayName(), a.rate(), a.variant(), a.parent); });
}
