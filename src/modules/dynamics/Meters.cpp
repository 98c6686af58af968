/*
 * Measures signal peaks for display and sends panel settings out as constant signals. On each
 * clock tick a level parameter folds its modulation buffer into an atomic peak, and the display's
 * reads of the normalised position apply hold and decay to that same peak. Level parameters must
 * be bound to their decay, hold and direction parameters before their rest state can follow the
 * direction. The multiband display also collects windowed input frames and hands them over through
 * a flag, and the pan and volume panel only emits values.
 */
#include "modules/dynamics/Meters.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinM.h"
#include "modules/processing/ModuleSupport.h"

#include <algorithm>
#include <cmath>

using namespace module_support;

namespace
{
const char* const directionNames[] = {"Up", "Down"};
using module_support::switchNames;

// Starting points for the peak, not final ones: 0.01 is -40 dB and 0.99 about -0.09 dB. The last
// level is set to 0 or 1 beside them, so repeated reads move an undriven meter to that end.
constexpr float restUp = 0.01f;
constexpr float restDown = 0.99f;

/** Joins the root clock's per-slice list, when the module has a root. Message thread. */
void joinEverySlice (ADspModule& module)
{
    // Every module that calls this leaves the clock again in its destructor.
    joinParamClock (module);
    module.promoteToBlockList();
}
} // namespace

//==============================================================================
VuParam::VuParam (ADspModule* owner, const juce::String& name)
    : VolParam (owner, name, -144.0f, 60.0f, -144.0f, false),
      sampleRate (owner != nullptr ? (float) owner->getSampleRate() : 44100.0f)
{
    // No direction is bound yet, so this takes the upward rest; owners reset again once binding is
    // done.
    resetToRest();
}

// The pointers are kept without ownership, so the three parameters must stay alive while the level
// is read. Without a decay parameter the normalised position stays 0.
void VuParam::bind (ADspParam* decay, ADspParam* hold, EnumParam* direction) noexcept
{
    decayParam = decay;
    holdParam = hold;
    directionParam = direction;
}

bool VuParam::isDown() const noexcept
{
    return directionParam != nullptr && directionParam->getIndex (false, false) != 0;
}

// Keeps the atomic peak and the parameter's stored value in step.
void VuParam::setPeak (float level) noexcept
{
    peak.store (level, std::memory_order_relaxed);
    setStoredValue (level);
}

void VuParam::resetToRest() noexcept
{
    const bool down = isDown();
    lastLevel.store (down ? 1.0f : 0.0f, std::memory_order_relaxed);
    setPeak (down ? restDown : restUp);
}

void VuParam::accumulate (int numSamples) noexcept
{
    // Counted before the early return, so a hold can also run out while nothing drives the level.
    samplesSincePeak.fetch_add (numSamples, std::memory_order_relaxed);

    // A level that no output drives has nothing to take in: it keeps what it shows.
    if (!accumulating.load (std::memory_order_relaxed) || !isModulated())
        return;

    const bool down = isDown();
    const float* samples = getModulationBuffer();
    const int n = std::clamp (numSamples, 0, sliceSize);
    float p = peak.load (std::memory_order_relaxed);
    float last = lastLevel.load (std::memory_order_relaxed);
    bool newPeak = false;

    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (samples[i]);

        // Downward meters keep the smallest magnitude, upward ones the largest. Equality counts as
        // a new peak, so a steady level keeps renewing its hold. An upward peak of 0.4 and samples
        // 0.2, 0.5, 0.3 give a peak of 0.5 and a last level of 0.3, which is where the decay then
        // heads.
        if (down ? a <= p : a >= p)
        {
            p = a;
            newPeak = true;
        }

        last = a;
    }

    lastLevel.store (last, std::memory_order_relaxed);

    // The hold is counted from the end of the slice that contained the peak, because the count is
    // zeroed after this slice was added.
    if (newPeak)
    {
        held.store (true, std::memory_order_relaxed);
        samplesSincePeak.store (0, std::memory_order_relaxed);
    }

    setPeak (p);
}

// The lower bound keeps the logarithm finite for a level of 0, which reads as -480 dB; 1 gives 0
// dB and 0.5 about -6 dB.
float VuParam::levelToDb (float level) noexcept
{
    return (float) (20.0 * std::log10 (std::max ((double) level, 1e-24)));
}

// Reading has a side effect: once the hold is over, each call performs one decay step. The speed
// of the fall therefore depends on how often the display asks, and a second reader would make it
// faster.
float VuParam::getNormalisedAt (int) const noexcept
{
    if (decayParam == nullptr)
        return 0.0f;

    float level = peak.load (std::memory_order_relaxed);
    // The hold setting is in seconds: 0.5 at 48000 Hz is 24000 samples.
    const float holdSamples = (holdParam != nullptr ? holdParam->getValueAt (0) : 0.0f) * sampleRate;

    if (!(held.load (std::memory_order_relaxed) &&
          (float) samplesSincePeak.load (std::memory_order_relaxed) < holdSamples))
    {
        // Clearing the flag lets later reads go on decaying although the count restarts from 0;
        // with the count alone, the hold would begin again.
        held.store (false, std::memory_order_relaxed);
        samplesSincePeak.store (0, std::memory_order_relaxed);
        // Moves the peak towards the last level by the share that the decay setting does not keep.
        // With decay 0.5, a peak of 0.8 and a last level of 0.2 the reads give 0.5, then 0.35. The
        // same formula raises a downward peak towards a higher last level. A failed exchange loads
        // the newer peak into level, and the conversion below uses that.
        const float decayed =
            level - (1.0f - decayParam->getValueAt (0)) * (level - lastLevel.load (std::memory_order_relaxed));

        // A new peak that the audio thread stored meanwhile wins over the decay step.
        if (peak.compare_exchange_strong (level, decayed, std::memory_order_relaxed))
        {
            const_cast<VuParam*> (this)->setStoredValue (decayed);
            level = decayed;
        }
    }

    // In a range of -60 to 0 dB, a level of 0.5 is about -6 dB and lands near 0.9.
    const float db = levelToDb (level);
    const float low = getMin(), high = getMax();
    const float normalised = (db - low) / (high - low);

    if (normalised > 1.0f)
        return 1.0f;

    // A NaN fails both comparisons and comes out as 0.
    return normalised >= 0.0f ? normalised : 0.0f;
}

// Returns the linear peak and, unlike the normalised read, never advances the decay.
float VuParam::getValueAt (int) const noexcept
{
    return peak.load (std::memory_order_relaxed);
}

juce::String VuParam::getCurrentText (bool raw)
{
    return format (levelToDb (getPeak()), raw);
}

//==============================================================================
StringVuParam::StringVuParam (ADspModule* owner, const juce::String& name, const juce::String& initialText)
    : StringParam (owner, name, initialText, false)
{
}

//==============================================================================
VuMeter::VuMeter (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("VuMeter");
    addParam (levelParam = new VuParam (this, "Level"));
    addParam (directionParam = new EnumParam (this, "Direction", directionNames, 2));
    addParam (decayParam = new ADspParam (this, "Decay", 0.0f, 0.95f, 0.5f, false, false));
    addParam (holdParam = new ADspParam (this, "Hold", 0.0f, 5.0f, 0.5f, false, false));
    addParam (inertiaParam = new ADspParam (this, "Inertia", 0.0f, 500.0f, 0.0f, false, false));
    // Binding has to wait until the three control parameters exist, and the reset below has to
    // follow it so that it can read the direction.
    bindLevel (*levelParam);
    joinEverySlice (*this);
    levelParam->resetToRest();

    setHelpKey ("VuMeter");
    levelParam->setHelpKey ("VuMeterA");
    directionParam->setHelpKey ("VuMeterB");
    decayParam->setHelpKey ("VuMeterC");
    holdParam->setHelpKey ("VuMeterD");
    inertiaParam->setHelpKey ("VuMeterE");
}

VuMeter::~VuMeter()
{
    // The tick uses the level parameters, so the module leaves the clock before the base class is
    // torn down.
    leaveParamClock (*this);
}

void VuMeter::bindLevel (VuParam& level)
{
    // Narrows the level's range as well, which sets the scale of the normalised position: 0.1, or
    // -20 dB, sits at two thirds.
    level.bind (decayParam, holdParam, directionParam);
    level.setMin (-60.0f);
    level.setMax (0.0f);
}

void VuMeter::paramClockTick (int numSamples)
{
    levelParam->accumulate (numSamples);
}

void VuMeter::setInputActive (ADspConnectable* input, bool silent)
{
    if (input != static_cast<ADspConnectable*> (levelParam))
        return;

    // Runs on activation and on silence alike, so a peak from the earlier signal does not carry
    // over. While silent, ticks only advance the hold count.
    levelParam->resetToRest();
    levelParam->setAccumulating (!silent);
}

void VuMeter::sampleRateChanged()
{
    levelParam->resetToRest();
}

//==============================================================================
VuMeter_S::VuMeter_S (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : VuMeter (typeId, name, rate, parentModule)
{
    setClassName ("VuMeter_S");
    // The base constructor has already created, bound and clocked the first level, so it is only
    // renamed here and the second one added.
    levelParam->setName ("L Level");
    addParam (rightParam = new VuParam (this, "R Level"));
    bindLevel (*rightParam);
    addParam (displayParam = new StringVuParam (this, "Display", "-inf"));
    addParam (fallbackParam = new EnumParam (this, "Fallback", switchNames, 2));
    fallbackParam->setIndex (1, ChangeCode::valueChanged);
    // Matches the index of 1 set on the parameter above, so the levels agree with it before the
    // first tick.
    levelParam->setFallback (true);
    rightParam->setFallback (true);
    levelParam->resetToRest();
    rightParam->resetToRest();
}

void VuMeter_S::paramClockTick (int numSamples)
{
    levelParam->accumulate (numSamples);
    rightParam->accumulate (numSamples);
    // The display text follows the left level alone.
    displayParam->setLevel (levelParam->getPeak());

    const bool fallback = fallbackParam->getIndex (true, false) != 0;
    levelParam->setFallback (fallback);
    rightParam->setFallback (fallback);
}

void VuMeter_S::prepareBlock()
{
    // Building a string can allocate, so the tick passes on just the number and the text is
    // formatted here.
    displayParam->setText (levelParam->format (VuParam::levelToDb (levelParam->getPeak()), false), false);
}

void VuMeter_S::setInputActive (ADspConnectable* input, bool silent)
{
    for (auto* level : {levelParam, rightParam})
    {
        if (input == static_cast<ADspConnectable*> (level))
        {
            level->resetToRest();
            level->setAccumulating (!silent);
        }
    }
}

void VuMeter_S::sampleRateChanged()
{
    levelParam->resetToRest();
    rightParam->resetToRest();
}

//==============================================================================
MultibandMeter::MultibandMeter (ADspModule& display, const juce::String& name, float decayDefault)
    : level (new VuParam (&display, name)),
      decay (std::make_unique<ADspParam> (&display, "Decay", 0.0f, 0.9f, decayDefault, false, false)),
      hold (std::make_unique<ADspParam> (&display, "Hold", 0.0f, 5.0f, 0.0f, false, false)),
      direction (std::make_unique<EnumParam> (&display, "Direction", directionNames, 2))
{
    setClassName ("MultibandMeter");
    // The creator adds the level to the display's parameters, while decay, hold and direction stay
    // owned by this object and must outlive the level's reads.
    level->bind (decay.get(), hold.get(), direction.get());
    level->setMin (-60.0f);
    level->setMax (0.0f);
}

MultibandMeter::~MultibandMeter() = default;

void MultibandMeter::setInputActive (ADspConnectable* input, bool silent)
{
    if (input != static_cast<ADspConnectable*> (level))
        return;

    level->resetToRest();
    level->setAccumulating (!silent);
}

void MultibandMeter::reset()
{
    level->resetToRest();
}

//==============================================================================
MultibandDisplay::MultibandDisplay (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("MultibandDisplay");

    // The Hann curve is 0 at index 0 and at index 4095 and comes close to 1 around index 2047.
    for (int i = 0; i < ringSize; ++i)
        hann[(size_t) i] = (float) (0.5 * (1.0 - std::cos ((double) i * juce::MathConstants<double>::twoPi / 4095.0)));

    const char* const bands[] = {"Low", "Mid", "High"};

    for (size_t b = 0; b < 3; ++b)
    {
        levelMeters[b] = std::make_unique<MultibandMeter> (*this, juce::String (bands[b]) + " Level", 0.9f);
        addParam (levelMeters[b]->level);
    }

    addParam (f1Param = new FreqParam (this, "F1", 20.0f, 200.0f, true));
    addParam (f2Param = new FreqParam (this, "F2", 20.0f, 200.0f, true));

    for (size_t b = 0; b < 3; ++b)
    {
        gainMeters[b] = std::make_unique<MultibandMeter> (*this, juce::String (bands[b]) + " Gain", 0.25f);
        // Gain meters run downwards, so they show the lowest gain reached. Their decay of 0.25
        // covers three quarters of the gap per read, against a tenth for the level meters' 0.9.
        gainMeters[b]->direction->setIndex (1, ChangeCode::valueChanged);
        addParam (gainMeters[b]->level);
    }

    const char* const limitNames[] = {"LimitL", "LimitM", "LimitH"};
    const char* const volumeNames[] = {"VolLow", "VolMid", "VolHigh"};
    const char* const muteNames[] = {"MuteL", "MuteM", "MuteH"};

    for (size_t b = 0; b < 3; ++b)
        addParam (limitParams[b] = new VolParam (this, limitNames[b], -30.0f, 0.0f, 0.0f, true));

    for (size_t b = 0; b < 3; ++b)
    {
        addParam (volumeParams[b] = new VolParam (this, volumeNames[b], -100.0f, 100.0f, 0.0f, true));
        volumeParams[b]->setMin (0.0f);
        volumeParams[b]->setMax (30.0f);
    }

    for (size_t b = 0; b < 3; ++b)
        addParam (muteParams[b] = new EnumParam (this, muteNames[b], switchNames, 2));

    addParam (fftDisplayParam = new EnumParam (this, "FFTDisp", switchNames, 2));
    addInputPinS (fftInput = new InputPinS (this, "FFT", &MultibandDisplay::fftBlock, false));

    const char* const outputNames[] = {"Out",   "OutF2", "OutLL", "OutLM", "OutLH", "OutBL",
                                       "OutBM", "OutBH", "OutML", "OutMM", "OutMH"};
    // The order pairs each entry with the output name at the same index. The mutes must stay at 8
    // to 10, because the tick casts entries from 8 upwards to EnumParam.
    carried = {f1Param,         f2Param,         limitParams[0], limitParams[1], limitParams[2], volumeParams[0],
               volumeParams[1], volumeParams[2], muteParams[0],  muteParams[1],  muteParams[2]};

    for (size_t i = 0; i < outputs.size(); ++i)
        addOutputPinM (outputs[i] = new OutputPinM (this, outputNames[i], false));

    joinEverySlice (*this);

    // Has to come after the gain meters were switched to the downward direction, or they would
    // start from the upward rest.
    for (auto& meter : levelMeters)
        meter->reset();

    for (auto& meter : gainMeters)
        meter->reset();
}

MultibandDisplay::~MultibandDisplay()
{
    // The tick dereferences every meter, so the clock is left before they are destroyed.
    leaveParamClock (*this);

    for (auto& meter : gainMeters)
        meter.reset();

    for (auto& meter : levelMeters)
        meter.reset();
}

void MultibandDisplay::paramClockTick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    std::array<float, maxBlock> block;

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        // A mute sends its choice index as the signal value, so index 1 fills the block with 1.0;
        // the other entries send their parameter value.
        const bool isMute = i >= 8;
        const float value =
            isMute ? (float) choiceIndex (*static_cast<EnumParam*> (carried[i])) : carried[i]->getValueAt (0);
        std::fill_n (block.data(), n, value);
        outputs[i]->write (block.data(), n, 0, false);
    }

    for (auto& meter : levelMeters)
        meter->level->accumulate (numSamples);

    for (auto& meter : gainMeters)
        meter->level->accumulate (numSamples);
}

void MultibandDisplay::setInputActive (ADspConnectable* input, bool silent)
{
    // Each meter ignores an input other than its own level, so the call can go to all of them.
    for (auto& meter : levelMeters)
        meter->setInputActive (input, silent);

    for (auto& meter : gainMeters)
        meter->setInputActive (input, silent);
}

void MultibandDisplay::sampleRateChanged()
{
    for (auto& meter : levelMeters)
        meter->reset();

    for (auto& meter : gainMeters)
        meter->reset();
}

int MultibandDisplay::fftBlock (const float* left, const float* right, int numSamples, int latency, bool) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // The position persists between calls, so a frame can span blocks of any length.
        ring[(size_t) count] = (left[i] + right[i]) * 0.5f;

        if (++count < ringSize)
            continue;

        count = 0;

        // While an earlier frame is still flagged, the full ring is dropped and refilled.
        if (!captured.load (std::memory_order_relaxed))
        {
            // Windowing in place is harmless to the next frame, since every ring entry is
            // overwritten before the ring is full again.
            for (size_t k = 0; k < ring.size(); ++k)
                ring[k] *= hann[k];

            // Any part of the frame beyond the ring's length stays zero.
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy (ring.begin(), ring.end(), frame.begin());
            // Stored last with release order, so a reader that sees the flag through an acquire
            // load also sees the finished frame.
            captured.store (true, std::memory_order_release);
        }
    }

    return latency;
}

//==============================================================================
PanVolGuiModule::PanVolGuiModule (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("PanVolGuiModule");

    for (size_t k = 0; k < 4; ++k)
    {
        const auto pan = "Pan " + juce::String ((int) k + 1);
        const auto vol = "Vol " + juce::String ((int) k + 1);
        addParam (panParams[k] = new ADspParam (this, pan, 0.0f, 1.0f, 0.5f, true, false));
        addOutputPinM (panOutputs[k] = new OutputPinM (this, pan, false));
        addParam (volumeParams[k] = new ADspParam (this, vol, 0.0f, 1.0f, 0.75f, true, false));
        addOutputPinM (volumeOutputs[k] = new OutputPinM (this, vol, false));
        // Taking the starting values as seen makes the first tick find no change, so the outputs
        // carry the levels' own initial values until a control moves.
        panSeen[k] = panParams[k]->getValue();
        volumeSeen[k] = volumeParams[k]->getValue();
    }

    joinEverySlice (*this);
}

PanVolGuiModule::~PanVolGuiModule()
{
    leaveParamClock (*this);
}

// Writes all eight outputs on every tick, changed or not, each as a constant block.
void PanVolGuiModule::tick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, maxBlock);
    std::array<float, maxBlock> block;

    for (size_t k = 0; k < 4; ++k)
    {
        // A level follows its parameter once the parameter has been moved.
        const float vol = volumeParams[k]->getValueAt (0);
        const float pan = panParams[k]->getValueAt (0);

        // Exact comparison is enough to detect a move: from 0.75 to 0.6 both the seen value and
        // the level become 0.6, and later ticks keep sending it.
        if (vol != volumeSeen[k])
            volumeLevels[k] = volumeSeen[k] = vol;

        if (pan != panSeen[k])
            panLevels[k] = panSeen[k] = pan;

        std::fill_n (block.data(), n, volumeLevels[k]);
        volumeOutputs[k]->write (block.data(), n, 0, false);
        std::fill_n (block.data(), n, panLevels[k]);
        panOutputs[k]->write (block.data(), n, 0, false);
    }
}

//==============================================================================
void registerMeterModules (DspModuleFactory& factory)
{
    // Each key equals the class name its constructor sets; VuMeter_S replaces the name set by its
    // base.
    factory.registerClass ("VuMeter",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<VuMeter> (a.typeId(), a.displayName(), a.rate(), a.parent); });
    factory.registerClass ("VuMeter_S",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<VuMeter_S> (a.typeId(), a.displayName(), a.rate(), a.parent); });
    factory.registerClass (
        "MultibandDisplay",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<MultibandDisplay> (a.typeId(), a.displayName(), a.rate(), a.parent); });
    factory.registerClass (
        "PanVolGuiModule",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<PanVolGuiModule> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
