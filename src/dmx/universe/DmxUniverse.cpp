/*
 * Owns the channels of the DMX universe and ties their parameters, oscillators, sound-to-light
 * followers and settings together. The constructor builds these parts, then resets the channels,
 * makes the parameters and starts the timer; the destructor undoes the registrations in turn.
 * Changes to oscillators and followers happen under channelStateLock, which the computation also
 * takes, while pixel and modulation levels are relaxed atomics. readState loads a preset in
 * ordered passes under that lock: enabled flags, fades, reset, stored settings, oscillators, and
 * finally one tick.
 */
#include "dmx/universe/DmxUniverse.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/modules/DmxSpeedParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/StlFollower.h"
#include "engine/clock/GlobalClock.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/InputPinS.h"
#include "engine/pins/OutputPinS.h"
#include "platform/GlobalStatics.h"
#include "platform/Settings.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"

#include <cmath>

namespace
{
// The constructor sets only lastConstructedPointer; the first universe has to be named through
// setFirstUniverse. Both are non-owning.
std::atomic<DmxUniverse*> firstUniversePointer{nullptr};
std::atomic<DmxUniverse*> lastConstructedPointer{nullptr};

// Initial value of both input hooks, so that they hold a callable function before another is
// stored. saveConfigFunction starts as null instead and needs a check.
bool noKeyHeld()
{
    return false;
}

// The video scene's projected area is the first universe's FX window.
bool readProjectedArea (std::array<float, 4>& area)
{
    auto* universe = DmxUniverse::getFirstUniverse();

    // Without a first universe the caller's area stays untouched and the result is false.
    if (universe == nullptr)
        return false;

    area = universe->getConfig().getFxWindow();
    return true;
}

void writeProjectedArea (const std::array<float, 4>& area)
{
    if (auto* universe = DmxUniverse::getFirstUniverse())
    {
        universe->getConfig().setFxWindow (area);
        universe->getConfig().requestSave();
    }
}
} // namespace

//==============================================================================
std::atomic<float> DmxUniverse::fadeTime{0.0f};
std::atomic<bool> DmxUniverse::fadeOverride{false};
std::atomic<float> DmxUniverse::overrideFadeTime{0.0f};
std::atomic<float> DmxUniverse::savedFadeTime{0.0f};
std::atomic<bool> DmxUniverse::hostAttached{false};
std::atomic<int> DmxUniverse::perfPanelMidiCh{14};
std::atomic<int> DmxUniverse::perfPanelRows{8};
std::atomic<int> DmxUniverse::perfPanelCols{16};
std::atomic<int> DmxUniverse::perfPanelOrigin{0};
std::atomic<int> DmxUniverse::perfPanelMidiDelay{15};
std::atomic<int> DmxUniverse::perfPanelVelocityOff{0};
std::atomic<int> DmxUniverse::perfPanelVelocityActive{2};
std::atomic<bool (*)()> DmxUniverse::isAltKeyDown{&noKeyHeld};
std::atomic<bool (*)()> DmxUniverse::isMouseButtonDown{&noKeyHeld};
std::atomic<void (*) (DmxUniverse&)> DmxUniverse::saveConfigFunction{nullptr};

DmxUniverse* DmxUniverse::getFirstUniverse() noexcept
{
    return firstUniversePointer.load (std::memory_order_acquire);
}

void DmxUniverse::setFirstUniverse (DmxUniverse* universe) noexcept
{
    // The release store pairs with the acquire load in getFirstUniverse: a thread that sees the
    // pointer also sees what was written to the universe before this call.
    firstUniversePointer.store (universe, std::memory_order_release);
}

DmxUniverse* DmxUniverse::getLastConstructed() noexcept
{
    return lastConstructedPointer.load (std::memory_order_acquire);
}

void DmxUniverse::clearLastConstructed (DmxUniverse* universe) noexcept
{
    // Clears the pointer only while it still names this universe, so destroying an older one does
    // not erase a newer one. A failed exchange writes the current pointer into the parameter,
    // which is just a local copy.
    lastConstructedPointer.compare_exchange_strong (universe, nullptr, std::memory_order_acq_rel);
}

//==============================================================================
DmxUniverse::DmxUniverse (int typeIdToUse, const juce::String& name, double sampleRate, ADspModule* parent)
    : ADspModule (typeIdToUse, name, sampleRate, parent), computePeriod (sampleRate * 0.025),
      rootCompound (parent != nullptr ? dynamic_cast<CompoundModule*> (getRoot()) : nullptr),
      config (std::make_unique<DmxUniverseConfig>()), oscillators (std::make_unique<DmxOscillatorBank> (numChannels)),
      soundToLight (std::make_unique<DmxSoundToLight> ((float) sampleRate, numChannels)),
      control (std::make_unique<DmxUniverseControl> (*this, rootCompound)),
      settings (std::make_unique<DmxChannelSettings[]> ((size_t) numChannels)),
      pixelLevel (std::make_unique<std::atomic<float>[]> ((size_t) numChannels)),
      channelModulation (std::make_unique<std::atomic<float>[]> ((size_t) numChannels))
{
    setClassName ("DmxUniverse");
    readSettings();

    fx::projectedAreaReader.store (&readProjectedArea);
    fx::projectedAreaWriter.store (&writeProjectedArea);

    lastConstructedPointer.store (this, std::memory_order_release);

    if (auto* engineRoot = getEngineRoot())
        engineRoot->addMidiReceiver (this);

    // Has to come before makeParams, which replaces the zero in channelModulation with the first
    // value of each parameter's modulation buffer.
    for (int i = 0; i < numChannels; ++i)
    {
        pixelLevel[(size_t) i].store (0.0f, std::memory_order_relaxed);
        channelModulation[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }

    addInputPinS (new InputPinS (this, "In", &DmxUniverse::processAudio, false));
    addOutputPinS (outPin = new OutputPinS (this, "Out", false));

    resetChannels();
    makeParams();
    settleIdleChannels();

    // Timers need the message manager; the plug-in always has one.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (8);
}

DmxUniverse::~DmxUniverse()
{
    // First of all, so that no timer callback meets a universe that is partly taken down.
    stopTimer();

    if (auto* engineRoot = getEngineRoot())
        engineRoot->removeMidiReceiver (this);

    {
        // Keeps the audio thread from advancing a pair while it is destroyed. The block ends the
        // lock before the observers are removed. From here on the bank is empty and getPair has no
        // valid index.
        const juce::ScopedLock sl (channelStateLock);
        oscillators->clear();
    }

    // Must match the list in makeParams. pageParam is absent from both because it is never
    // observed.
    for (auto* param : {static_cast<ADspParam*> (nextPageParam), static_cast<ADspParam*> (prevPageParam),
                        static_cast<ADspParam*> (masterSpeedParam), static_cast<ADspParam*> (tempoParam),
                        static_cast<ADspParam*> (macrosParam)})
        if (param != nullptr)
            param->removeObserver (this);

    for (auto* param : channelParams)
        if (param != nullptr)
            param->removeObserver (this);

    // Nobody may reach a universe that is gone through the process-wide pointers.
    clearLastConstructed (this);
    // compare_exchange_strong needs a variable it can overwrite on failure, which this is not.
    auto* self = this;
    firstUniversePointer.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);
}

void DmxUniverse::readSettings()
{
    // A missing key leaves the target as it is. With asNumber the setting is read as a double and
    // cut to an integer, so 15.7 becomes 15. The targets are static, so constructing a universe
    // updates them for all universes.
    const auto readIfPresent = [] (const char* key, std::atomic<int>& target, bool asNumber)
    {
        if (hasSetting (key))
            target.store (asNumber ? (int) getSettingDouble (key, 0.0) : getSettingInt (key, 0));
    };

    readIfPresent ("perfPanelMidiCh", perfPanelMidiCh, false);
    readIfPresent ("perfPanelRows", perfPanelRows, false);
    readIfPresent ("perfPanelCols", perfPanelCols, false);
    // Clamped even when the keys are missing, so the panel has at least one row and one column: a
    // stored 0 becomes 1.
    perfPanelRows.store (juce::jlimit (1, maxPerfPanelSize, perfPanelRows.load()));
    perfPanelCols.store (juce::jlimit (1, maxPerfPanelSize, perfPanelCols.load()));
    readIfPresent ("perfPanelOrigin", perfPanelOrigin, false);
    readIfPresent ("perfPanelMidiDelay", perfPanelMidiDelay, true);
    readIfPresent ("perfPanelVelocityOff", perfPanelVelocityOff, true);
    readIfPresent ("perfPanelVelocityActive", perfPanelVelocityActive, true);

    // Only the value 1 turns the sync on; any other stored value turns it off, and a missing key
    // changes nothing.
    if (hasSetting ("syncPlugin"))
        clockSync.store (getSettingInt ("syncPlugin", 1) == 1);

    // A missing key gives 4, and a stored value below 3 is raised to 3. There is no upper limit
    // here.
    const int resolution = hasSetting ("fxEngineVideoRes") ? juce::jmax (3, getSettingInt ("fxEngineVideoRes", 4)) : 4;
    SpaceFx::getInstance()->setOutputResolution (resolution);

    DmxUniverseControl::readAssignments();
}

void DmxUniverse::makeParams()
{
    const auto& valueNames = DmxChannelParam::defaultValueNames();

    const auto addChannel = [this, &valueNames] (int index, const juce::String& paramName)
    {
        // The index counts from 0 but the parameter is given index + 1. The modulation level is
        // seeded from its buffer so that getChannelOutputLevel has a value to read before a
        // computation has run.
        auto* param = new DmxChannelParam ((float) getSampleRate(), index + 1, this, paramName, valueNames);
        channelParams[(size_t) index] = param;
        channelModulation[(size_t) index].store (param->getModulationBuffer()[0], std::memory_order_relaxed);
        param->addObserver (this);
        param->markModulated();
        addParam (param);
    };

    // The order of the addParam calls is first universe, controls, other universes, then the
    // unused ones. A parameter inserted in between changes that order for all that follow.
    for (int c = 0; c < DmxSizes::channelsPerUniverse; ++c)
        addChannel (c, juce::String (c + 1));

    addParam (pageParam = new IntegerParam (this, "Page", 1.0f, 16.0f, 1.0f, false));
    addParam (nextPageParam = new IntegerParam (this, "NextPage", 0.0f, 1.0f, 0.0f, false));
    addParam (prevPageParam = new IntegerParam (this, "PrevPage", 0.0f, 1.0f, 0.0f, false));
    addParam (masterSpeedParam = new DmxSpeedParam (this, "Master Speed", 0.25f, 4.0f, 1.0f, false, true));
    masterSpeedParam->setHelpKey ("TimeParam");
    masterSpeedParam->setReferenceTempo (120.0f);
    addParam (tempoParam = new IntegerParam (this, "Tempo", 60.0f, 300.0f, 120.0f, false));
    addParam (macrosParam = new IntegerParam (this, "Macros", 0.0f, 1.0f, 0.0f, false));

    for (auto* param : {static_cast<ADspParam*> (nextPageParam), static_cast<ADspParam*> (prevPageParam),
                        static_cast<ADspParam*> (masterSpeedParam), static_cast<ADspParam*> (tempoParam),
                        static_cast<ADspParam*> (macrosParam)})
        param->addObserver (this);

    // Both counters start at 1: u = 2, c = 1 gives index channelsPerUniverse, the one right after
    // the first universe's last channel, and the name 2:1.
    for (int u = 2; u <= numUniverses; ++u)
        for (int c = 1; c <= DmxSizes::channelsPerUniverse; ++c)
            addChannel ((u - 1) * DmxSizes::channelsPerUniverse + c - 1, juce::String (u) + ":" + juce::String (c));

    for (int k = 1; k <= 10; ++k)
        addParam (new IntegerParam (this, "not used " + juce::String (k), 0.0f, 1.0f, 0.0f, false));
}

//==============================================================================
void DmxUniverse::setSampleRate (int newSampleRate)
{
    storeSampleRate ((double) newSampleRate);
    sampleRateChanged();

    // The audio thread advances the oscillators under this lock, so their rate must not change
    // without it.
    const juce::ScopedLock sl (channelStateLock);
    oscillators->setSampleRate ((float) newSampleRate);
}

void DmxUniverse::sampleRateChanged()
{
    soundToLight->sampleRateChanged();
}

int DmxUniverse::getNumOscTables() const
{
    // readState adds and prunes tables under this lock, so even counting them needs it.
    const juce::ScopedLock sl (channelStateLock);
    return oscillators->getNumTables();
}

DmxChannelParam* DmxUniverse::getChannelParam (int channel) const noexcept
{
    // Null stands both for an invalid channel and for one whose parameter has not been made, so
    // callers need one test.
    return isValidChannel (channel) ? channelParams[(size_t) channel] : nullptr;
}

void DmxUniverse::setPixelLevel (int channel, float level) noexcept
{
    if (!isValidChannel (channel))
        return;

    // Stored before the wake, so that the channel is woken for the new level and not the old one.
    pixelLevel[(size_t) channel].store (level, std::memory_order_relaxed);
    wakeChannel (channel);
}

float DmxUniverse::getPixelLevel (int channel) const noexcept
{
    return isValidChannel (channel) ? pixelLevel[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

float DmxUniverse::getChannelOutputLevel (int channel) const noexcept
{
    const auto* param = getChannelParam (channel);

    if (param == nullptr)
        return 0.0f;

    int fixedValue = 0;

    // An override wins over everything below and skips the range limit. The factor is 1 / 255: 255
    // gives 1.0 and 128 about 0.502.
    if (param->getOverride (fixedValue))
        return (float) fixedValue * 0.003921569f;

    const float value = param->getValue();
    float x = value;

    // Modulation counts only when no smoothing runs and no group edit mark is set; otherwise the
    // plain value is used. With value 0.5 and modulation 0.3 an additive channel gives 0.8, any
    // other 0.3.
    if (!param->isSmoothing() && param->isModulated() && !param->getGroupEditMark())
    {
        x = channelModulation[(size_t) channel].load (std::memory_order_relaxed);

        if (param->isAdditive())
            x += value;
    }

    // Min may be greater than max on a reversed channel, so the two are sorted before limiting:
    // with 0.7 and 0.1 an x of 0.8 becomes 0.7.
    const float low = juce::jmin (param->getMin(), param->getMax());
    const float high = juce::jmax (param->getMin(), param->getMax());
    return x > high ? high : (x < low ? low : x);
}

//==============================================================================
void DmxUniverse::writeState (juce::XmlElement& parentElement)
{
    // addChildElement takes ownership of the raw pointer, which stays valid for adding the SpaceFx
    // child afterwards; release() hands that child over in the same way.
    auto* element = new juce::XmlElement ("DmxUniverse");
    writeChannelSettings (*element);
    parentElement.addChildElement (element);
    element->addChildElement (SpaceFx::getInstance()->createSpaceFxXml().release());
}

void DmxUniverse::readState (const juce::XmlElement& presetElement)
{
    const auto* element = presetElement.getChildByName ("DmxUniverse");

    if (element == nullptr)
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    // Held to the end of the method, so everything called below, runTick included, runs with the
    // lock taken. A juce::CriticalSection may be entered again by the same thread.
    const juce::ScopedLock sl (channelStateLock);

    // Fades and crossfades start on every enabled channel.
    wakeAllChannels();

    const auto setActiveFlag = [this] (int channel, bool shouldBeActive)
    {
        // Notifies only on a real change. A channel that was disabled and is disabled in the
        // preset still notifies twice, since the loop below first enables it.
        if (auto* param = channelParams[(size_t) channel]; param != nullptr && param->isActive() != shouldBeActive)
        {
            param->setActive (shouldBeActive);
            param->notify (ChangeCode::activeChanged);
        }
    };

    // Every channel enabled, then the preset's disabled channels.
    for (int i = 0; i < numChannels; ++i)
    {
        settings[(size_t) i].enabled.store (1, relaxed);
        setActiveFlag (i, true);
    }

    // The flags need a pass of their own because the later loops skip disabled channels. A channel
    // that the preset does not list with both attributes stays enabled.
    for (const auto* c : element->getChildWithTagNameIterator ("c"))
    {
        if (!c->hasAttribute ("n") || !c->hasAttribute ("en"))
            continue;

        const int n = c->getIntAttribute ("n");

        if (!isValidChannel (n))
            continue;

        const int en = c->getIntAttribute ("en");
        settings[(size_t) n].enabled.store (en, relaxed);
        setActiveFlag (n, en != 0);
    }

    // The crossfade from the old settings to the new ones.
    const float fade = fadeTime.load (relaxed);

    for (int i = 0; i < numChannels; ++i)
    {
        // A disabled channel is left out of all the steps below and so keeps its earlier settings
        // and oscillators.
        if (settings[(size_t) i].enabled.load (relaxed) == 0)
            continue;

        if (auto* param = channelParams[(size_t) i]; param != nullptr && fade > 0.0f)
        {
            // The fade starts from where the channel stands; a preset that leaves the value alone
            // keeps it there rather than going to the target of some earlier fade.
            const float current = param->ADspParam::getValue();
            // The length is in samples: 2 seconds at 44100 Hz are 88200. With a fade time of 0 no
            // value fade is started.
            param->beginFade (current, current, fade * param->sampleRate, param->namedValues);
        }

        // Swaps the pair while the old table is still in place, so the old waveform fades out and
        // getCurrent below returns the other oscillator. Setting tables before this would change
        // the sound being faded out.
        oscillators->getPair (i).beginCrossfade (fade);
    }

    // Comes before the settings are read: an attribute missing from the preset leaves whatever the
    // reset put there.
    for (int i = 0; i < numChannels; ++i)
        if (settings[(size_t) i].enabled.load (relaxed) != 0)
            resetChannelLocked (i);

    // The loop below only ever sets invert entries to true, so old ones have to be cleared first.
    clearInvertOfEnabledChannels();

    for (const auto* c : element->getChildWithTagNameIterator ("c"))
    {
        if (!c->hasAttribute ("n"))
            continue;

        const int n = c->getIntAttribute ("n");

        if (!isValidChannel (n) || settings[(size_t) n].enabled.load (relaxed) == 0)
            continue;

        auto& s = settings[(size_t) n];
        auto& follower = soundToLight->getFollower (n);

        // Type and speed are limited as they are read, since both are choices from a fixed number
        // of entries. Amount, phase and time are stored as given, and the shape is limited only
        // when the table is chosen.
        if (c->hasAttribute ("t"))
            s.oscType.store (juce::jlimit (0, numOscTypes - 1, c->getIntAttribute ("t")), relaxed);
        if (c->hasAttribute ("a"))
            s.oscAmount.store ((float) c->getDoubleAttribute ("a"), relaxed);
        if (c->hasAttribute ("p"))
            s.oscChase.store ((float) c->getDoubleAttribute ("p"), relaxed);
        if (c->hasAttribute ("s"))
            s.oscSpeed.store (juce::jlimit (0, numNoteLengths - 1, c->getIntAttribute ("s")), relaxed);
        if (c->hasAttribute ("tm"))
            s.oscTime.store ((float) c->getDoubleAttribute ("tm"), relaxed);
        if (c->hasAttribute ("sh"))
            s.oscShape.store ((float) c->getDoubleAttribute ("sh"), relaxed);
        if (c->hasAttribute ("i"))
        {
            const int inv = c->getIntAttribute ("i");
            s.invert.store (inv, relaxed);

            if (inv != 0)
                setInvertTableEntry (n, true);
        }
        if (c->hasAttribute ("fa"))
            setStAttackLocked (n, (float) c->getDoubleAttribute ("fa"));
        if (c->hasAttribute ("fr"))
            setStReleaseLocked (n, (float) c->getDoubleAttribute ("fr"));
        if (c->hasAttribute ("fg"))
        {
            // Level, direction and band live twice, in the settings and in the follower, and both
            // copies must change together.
            s.stLevel.store ((float) c->getDoubleAttribute ("fg"), relaxed);
            follower.gain = s.stLevel.load (relaxed);
        }
        if (c->hasAttribute ("fd"))
        {
            s.stDirection.store (c->getIntAttribute ("fd"), relaxed);
            follower.direction = s.stDirection.load (relaxed);
        }
        if (c->hasAttribute ("ff"))
        {
            s.stBand.store (c->getIntAttribute ("ff"), relaxed);
            follower.band = s.stBand.load (relaxed);
        }
    }

    // The new settings on the current oscillators.
    for (int i = 0; i < numChannels; ++i)
    {
        const auto& s = settings[(size_t) i];

        if (s.enabled.load (relaxed) == 0)
            continue;

        auto& osc = oscillators->getCurrent (i);
        const int type = s.oscType.load (relaxed);

        if (type > 0)
        {
            applyPeriodRule (i, osc);
            // Type 0 means no oscillator, so waveforms are numbered one lower: type 3 uses
            // waveform 2.
            oscillators->setTable (osc, type - 1, s.oscAmount.load (relaxed),
                                   juce::jlimit (0.0f, 1.0f, s.oscShape.load (relaxed)));
            // The offset goes first because resetPhase restarts the oscillator at it; the other
            // way round it would start at the old one.
            osc.setPhaseOffset (s.oscChase.load (relaxed));
            osc.resetPhase();
        }
        else
        {
            // Amount 0: the channel's oscillation fades out over the crossfade.
            oscillators->setTable (osc, osc.getWaveform(), 0.0f, osc.getDuty());
        }
    }

    // Runs after every channel has its new table. Tables still held by outgoing oscillators are in
    // use and stay until a later prune.
    oscillators->pruneTables();

    auto* spaceFx = SpaceFx::getInstance();
    // Set before loadXml so that the new scene is loaded with this preset's fade time. loadXml
    // receives null when the preset has no SpaceFx element.
    spaceFx->setCrossfadeTime (fade);
    spaceFx->loadXml (element->getChildByName ("SpaceFx"));

    // Adding 1 before cutting to an integer gives a sample count above one full period whatever
    // its fraction: a period of 1102.5 samples at 44100 Hz gives 1103.
    runTick ((int) (computePeriod + 1.0));
}
