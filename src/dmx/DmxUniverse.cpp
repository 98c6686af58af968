/*
 * Builds the DMX universe module, its oscillators and the cache of their wave tables, and saves
 * and restores the per-channel state. Each channel has a block of atomic settings, a follower and
 * a pair of oscillators; the settings are what gets saved, while followers and oscillators hold
 * what is derived from them. channelStateLock keeps these in step, and readers of a single setting
 * go without it. Construction creates the oscillator pairs before the channels are reset, then
 * adds parameters, filters and the timer. Restoring a preset swaps each enabled channel's
 * oscillators, resets the channel, applies the saved attributes and ends with a tick.
 */
#include "dmx/DmxUniverse.h"

#include "dmx/DmxChannelParam.h"
#include "dmx/DmxHandler.h"
#include "dmx/DmxSpeedParam.h"
#include "dmx/StlFollower.h"
#include "engine/CompoundModule.h"
#include "engine/GlobalClock.h"
#include "engine/InputPinS.h"
#include "engine/IntegerParam.h"
#include "engine/OscillatorSync.h"
#include "engine/OutputPinS.h"
#include "engine/WaveTableOsc.h"
#include "platform/GlobalStatics.h"
#include "platform/Settings.h"
#include "video/SpaceFx.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
// Set from outside through setFirstUniverse(); the constructor leaves it alone, and the destructor
// clears it only if it still names the universe being destroyed.
std::atomic<DmxUniverse*> firstUniversePointer{nullptr};
// Names the newest universe. When that one is destroyed it becomes null rather than going back to
// an older one.
std::atomic<DmxUniverse*> lastConstructedPointer{nullptr};

// Default for the two query pointers below, so that they can be called before a real query is
// installed.
bool noKeyHeld()
{
    return false;
}

// The cache key compares bits because floats have no strict order once a NaN is among them. As a
// result 0.0f and -0.0f count as different keys. The memcpy avoids reading a float through an
// integer pointer, which the language forbids.
std::uint32_t floatBits (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** A float as the default stream writes it: 6 significant digits, no trailing zeros. */
juce::String formatFloat (float x)
{
    // 0.1234567 is written as 0.123457, so a value read back from a preset can differ slightly
    // from the one that was saved.
    std::ostringstream stream;
    stream << x;
    return juce::String (stream.str());
}
} // namespace

//==============================================================================
std::atomic<float> DmxUniverse::fadeTime{0.0f};
std::atomic<bool> DmxUniverse::fadeOverride{false};
std::atomic<float> DmxUniverse::overrideFadeTime{0.0f};
std::atomic<float> DmxUniverse::savedFadeTime{0.0f};
std::atomic<bool> DmxUniverse::hostAttached{false};
// Starting values for the whole process. readSettings() replaces those whose key is present each
// time a universe is constructed.
std::atomic<int> DmxUniverse::perfPanelMidiCh{14};
std::atomic<int> DmxUniverse::perfPanelRows{8};
std::atomic<int> DmxUniverse::perfPanelCols{16};
std::atomic<int> DmxUniverse::perfPanelOrigin{0};
std::atomic<int> DmxUniverse::perfPanelMidiDelay{15};
std::atomic<int> DmxUniverse::perfPanelVelocityOff{0};
std::atomic<int> DmxUniverse::perfPanelVelocityActive{2};
std::atomic<bool (*)()> DmxUniverse::isAltKeyDown{&noKeyHeld};
std::atomic<bool (*)()> DmxUniverse::isMouseButtonDown{&noKeyHeld};
// Starts as null, so it has to be checked before it is called.
std::atomic<void (*) (DmxUniverse&)> DmxUniverse::saveConfigFunction{nullptr};

// A local static is constructed on first use, so it is ready even for code that runs during static
// initialisation. All universes share the one object.
DmxUniverse::MidiAssignments& DmxUniverse::midiAssignments() noexcept
{
    static MidiAssignments assignments;
    return assignments;
}

DmxUniverse::KeyDescriptions& DmxUniverse::keyDescriptions() noexcept
{
    static KeyDescriptions descriptions;
    return descriptions;
}

DmxUniverse* DmxUniverse::getFirstUniverse() noexcept
{
    // Pairs with the release store in setFirstUniverse(): a thread that sees the pointer also sees
    // what was written before it was published.
    return firstUniversePointer.load (std::memory_order_acquire);
}

void DmxUniverse::setFirstUniverse (DmxUniverse* universe) noexcept
{
    firstUniversePointer.store (universe, std::memory_order_release);
}

DmxUniverse* DmxUniverse::getLastConstructed() noexcept
{
    return lastConstructedPointer.load (std::memory_order_acquire);
}

void DmxUniverse::clearLastConstructed (DmxUniverse* universe) noexcept
{
    // Swaps in null only if the pointer still names this universe, so the destruction of an older
    // universe can't wipe out a newer one's entry.
    lastConstructedPointer.compare_exchange_strong (universe, nullptr, std::memory_order_acq_rel);
}

//==============================================================================
DmxOscillator::DmxOscillator (std::shared_ptr<const DmxOscTable> initialTable) : table (std::move (initialTable))
{
    jassert (table != nullptr);
    // As a new table oscillator: 2 Hz at 44100 Hz.
    setFrequency (2.0f);
}

// Derives the cycle length in samples and the table step per sample. 2 Hz at 44100 Hz gives a
// cycle of 22050 samples and a step of tableSize / 22050 points. A frequency of 0 sets both to 0,
// and the oscillator stands still.
void DmxOscillator::setFrequency (float newFrequency) noexcept
{
    if (newFrequency == frequency)
        return;

    frequency = newFrequency;
    samplesPerCycle = newFrequency != 0.0f ? sampleRate / newFrequency : 0.0f;
    increment = (float) tableSize / sampleRate * frequency;
}

// Keeps the frequency in Hz and recomputes what depends on the rate. setFrequency() can't be used
// for this, since it returns early when the frequency is unchanged.
void DmxOscillator::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    samplesPerCycle = frequency != 0.0f ? sampleRate / frequency : 0.0f;
    increment = (float) tableSize / sampleRate * frequency;
}

float DmxOscillator::wrapPosition (double p) const noexcept
{
    return wrapTablePosition (p, tableSize);
}

// Recomputes the position from the clock, the cycle length and the phase offset instead of
// continuing from the old position. Without force this happens only while clock sync is on.
void DmxOscillator::syncToClock (bool force) noexcept
{
    if (!(force || clockSync.load (std::memory_order_relaxed)))
        return;

    position =
        wrapPosition (clockSyncedPosition ((double) samplesPerCycle, (double) increment, tableSize, phaseOffset));
}

// Starts the cycle at the phase offset without regard to the clock, so the offset has to be set
// first.
void DmxOscillator::resetPhase() noexcept
{
    position = phaseStartPosition (phaseOffset, tableSize);
}

void DmxOscillator::setPhaseOffset (float x) noexcept
{
    movePhaseOffset (x, position, phaseOffset, tableSize);
}

void DmxOscillator::advance (double points) noexcept
{
    position = wrapPosition ((double) position + points);
}

DmxOscPair::DmxOscPair (const std::shared_ptr<const DmxOscTable>& initialTable)
    : oscA (initialTable), oscB (initialTable)
{
}

//==============================================================================
bool DmxUniverse::OscTableCache::Key::operator<(const Key& other) const noexcept
{
    // A later field counts only when the earlier ones are equal, which gives the strict order the
    // lookup needs. Bit order is not numeric order, but the lookup only needs it to be consistent.
    if (waveform != other.waveform)
        return waveform < other.waveform;

    if (amplitudeBits != other.amplitudeBits)
        return amplitudeBits < other.amplitudeBits;

    return dutyBits < other.dutyBits;
}

// One scratch oscillator builds the tables for all entries; get() copies each result out, so the
// entries don't depend on it afterwards.
DmxUniverse::OscTableCache::OscTableCache() : scratch (std::make_unique<WaveTableOsc> (1, 0.0f))
{
    // Has to match the number of points that get() copies.
    scratch->setTableSize (DmxOscTable::numPoints);
}

// Defined here, where WaveTableOsc is a complete type, as deleting the scratch oscillator
// requires.
DmxUniverse::OscTableCache::~OscTableCache() = default;

// Finds or builds the table for an exact combination of waveform, amplitude and duty. Channels
// with equal settings get the same object, which must therefore stay unchanged once handed out.
// Null means the waveform is outside 0 to 4.
std::shared_ptr<const DmxOscTable> DmxUniverse::OscTableCache::get (int waveform, float amplitude, float duty)
{
    // The table oscillator leaves its table as it is for an unknown shape; the caller keeps its table.
    if (waveform < 0 || waveform > 4)
        return nullptr;

    const Key key{waveform, floatBits (amplitude), floatBits (duty)};

    if (auto found = tables.find (key); found != tables.end())
        return found->second;

    // 256 is a point at which to clean up, not a hard limit: if all the tables are in use, none is
    // removed and the cache grows further.
    if (tables.size() >= 256)
        prune();

    // The parameters have to be in place before buildTables(), since the scratch oscillator still
    // holds those of the previous request.
    scratch->setOffsetMode (1);
    scratch->setShape (waveform);
    scratch->setAmplitude (amplitude);
    scratch->setDuty (duty);
    scratch->buildTables();

    auto table = std::make_shared<DmxOscTable>();
    table->waveform = waveform;
    table->amplitude = amplitude;
    table->duty = duty;

    // The points are copied because the next request overwrites the scratch oscillator's table.
    for (int i = 0; i < DmxOscTable::numPoints; ++i)
        table->points[(size_t) i] = scratch->getMainTableEntry (i);

    tables.emplace (key, table);
    return table;
}

// A use count of 1 means that only the cache holds the table; one still held by an oscillator
// stays. Once the universe is constructed, its methods reach the cache under channelStateLock, so
// no oscillator takes up a table between the count and the erase.
void DmxUniverse::OscTableCache::prune()
{
    for (auto it = tables.begin(); it != tables.end();)
    {
        if (it->second.use_count() == 1)
            it = tables.erase (it);
        else
            ++it;
    }
}

//==============================================================================
//==============================================================================
DmxUniverse::DmxUniverse (int typeIdToUse, const juce::String& name, double sampleRate, ADspModule* parent)
    : ADspModule (typeIdToUse, name, sampleRate, parent), computePeriod (sampleRate * 0.025),
      rootCompound (parent != nullptr ? dynamic_cast<CompoundModule*> (getRoot()) : nullptr),
      oscTables (std::make_unique<OscTableCache>()),
      settings (std::make_unique<DmxChannelSettings[]> ((size_t) numChannels)),
      followers (std::make_unique<StlFollower[]> ((size_t) numChannels)),
      pixelLevel (std::make_unique<std::atomic<float>[]> ((size_t) numChannels)),
      channelModulation (std::make_unique<std::atomic<float>[]> ((size_t) numChannels)),
      midiEvents (std::make_unique<MidiEventFifo>())
{
    setClassName ("DmxUniverse");
    readSettings();

    lastConstructedPointer.store (this, std::memory_order_release);

    // There may be no engine root, so this is checked here and again in the destructor, which
    // undoes the registration.
    if (auto* engineRoot = getEngineRoot())
        engineRoot->addMidiReceiver (this);

    // All oscillators start on this one silent table of amplitude 0, so thousands of points are
    // not repeated for each channel.
    const auto initialTable = oscTables->get (0, 0.0f, 0.5f);
    oscPairs.reserve ((size_t) numChannels);

    for (int i = 0; i < numChannels; ++i)
    {
        oscPairs.push_back (std::make_unique<DmxOscPair> (initialTable));
        pixelLevel[(size_t) i].store (0.0f, std::memory_order_relaxed);
        channelModulation[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }

    addInputPinS (new InputPinS (this, "In", &DmxUniverse::processAudio, false));
    addOutputPinS (outPin = new OutputPinS (this, "Out", false));

    // Needs the oscillator pairs from the loop above, because a reset works on each pair's current
    // oscillator.
    resetChannels();
    makeParams();
    makeBandFilters();

    dmxOuts.push_back (DmxOut{});

    // Timers need the message manager; the plug-in always has one.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (8);
}

DmxUniverse::~DmxUniverse()
{
    // The timer goes first, so that no callback starts on a universe whose parts are being taken
    // down.
    stopTimer();

    if (auto* engineRoot = getEngineRoot())
        engineRoot->removeMidiReceiver (this);

    {
        // Anyone working on the oscillators under this lock finishes before the pairs are deleted.
        const juce::ScopedLock sl (channelStateLock);
        oscPairs.clear();
    }

    // The parameters are not deleted here; they only lose this observer, so that none can notify a
    // universe that is gone. The casts give the mixed types the single type that a braced list
    // needs.
    for (auto* param : {static_cast<ADspParam*> (nextPageParam), static_cast<ADspParam*> (prevPageParam),
                        static_cast<ADspParam*> (masterSpeedParam), static_cast<ADspParam*> (tempoParam),
                        static_cast<ADspParam*> (macrosParam)})
        if (param != nullptr)
            param->removeObserver (this);

    for (auto* param : channelParams)
        if (param != nullptr)
            param->removeObserver (this);

    for (auto& filter : bandFilters)
        filter.reset();

    // Nobody may reach a universe that is gone through the process-wide pointers.
    clearLastConstructed (this);
    // On a mismatch compare_exchange_strong() writes the found pointer into its first argument, so
    // it needs a variable and can't take this directly.
    auto* self = this;
    firstUniversePointer.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);
}

// Handles missing keys in two ways: the panel values and the clock sync keep what they have, while
// the MIDI assignments and key descriptions fall back to 0 or empty text.
void DmxUniverse::readSettings()
{
    // With asNumber the setting is read as a double and its fraction cut off, so 15.7 becomes 15.
    const auto readIfPresent = [] (const char* key, std::atomic<int>& target, bool asNumber)
    {
        if (hasSetting (key))
            target.store (asNumber ? (int) getSettingDouble (key, 0.0) : getSettingInt (key, 0));
    };

    readIfPresent ("perfPanelMidiCh", perfPanelMidiCh, false);
    readIfPresent ("perfPanelRows", perfPanelRows, false);
    readIfPresent ("perfPanelCols", perfPanelCols, false);
    readIfPresent ("perfPanelOrigin", perfPanelOrigin, false);
    readIfPresent ("perfPanelMidiDelay", perfPanelMidiDelay, true);
    readIfPresent ("perfPanelVelocityOff", perfPanelVelocityOff, true);
    readIfPresent ("perfPanelVelocityActive", perfPanelVelocityActive, true);

    // Only the value 1 turns the sync on; any other stored number turns it off.
    if (hasSetting ("syncPlugin"))
        clockSync.store (getSettingInt ("syncPlugin", 1) == 1);

    // Without the setting the resolution is 4. A stored value is raised to at least 3, so 1
    // becomes 3 and 5 stays 5.
    const int resolution = hasSetting ("fxEngineVideoRes") ? juce::jmax (3, getSettingInt ("fxEngineVideoRes", 4)) : 4;
    SpaceFx::getInstance()->setOutputResolution (resolution);

    // These are shared by all universes and overwritten in full here, so constructing a further
    // universe replaces changes that were made in memory only.
    auto& m = midiAssignments();
    const auto readByte = [] (const char* key) { return (std::uint8_t) getSettingInt (key, 0); };
    m.tapTempoCh = readByte ("tapTempoCh");
    m.tapTempoCc = readByte ("tapTempoCc");
    m.midiFadeCh = readByte ("midiFadeCh");
    m.midiFadeCc = readByte ("midiFadeCc");
    m.midiFadeOnCh = readByte ("midiFadeOnCh");
    m.midiFadeOnCc = readByte ("midiFadeOnCc");
    m.audioLevelCh = readByte ("audioLevelCh");
    m.audioLevelCc = readByte ("audioLevelCc");

    auto& keys = keyDescriptions();
    keys.tapTempo = getSettingText ("tapTempoKey", {});
    keys.midiFadeOn = getSettingText ("midiFadeOnKey", {});
    keys.nextBank = getSettingText ("nextBankKey", {});
    keys.prevBank = getSettingText ("prevBankKey", {});
    keys.nextPreset = getSettingText ("nextPresetKey", {});
    keys.prevPreset = getSettingText ("prevPresetKey", {});
}

// Adds the parameters in a fixed order: the first universe's channels, the controls, the channels
// of the other universes, then ten spare ones. Anything that finds a parameter by its position
// depends on this order.
void DmxUniverse::makeParams()
{
    const auto& valueNames = DmxChannelParam::defaultValueNames();

    // Takes an index counted from 0, while the parameter itself gets a channel number counted from
    // 1.
    const auto addChannel = [this, &valueNames] (int index, const juce::String& paramName)
    {
        auto* param = new DmxChannelParam ((float) getSampleRate(), index + 1, this, paramName, valueNames);
        channelParams[(size_t) index] = param;
        // Gives the output level a value to read before any modulation has been processed.
        channelModulation[(size_t) index].store (param->getModulationBuffer()[0], std::memory_order_relaxed);
        param->addObserver (this);
        param->markModulated();
        addParam (param);
    };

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

    // Names read "2:1", "2:2" and so on. For u = 2 and c = 1 the index is channelsPerUniverse,
    // directly after the first universe's last channel.
    for (int u = 2; u <= numUniverses; ++u)
        for (int c = 1; c <= DmxSizes::channelsPerUniverse; ++c)
            addChannel ((u - 1) * DmxSizes::channelsPerUniverse + c - 1, juce::String (u) + ":" + juce::String (c));

    // Nothing keeps a pointer to these or observes them; they only take up places at the end of
    // the list.
    for (int k = 1; k <= 10; ++k)
        addParam (new IntegerParam (this, "not used " + juce::String (k), 0.0f, 1.0f, 0.0f, false));
}

// Fills bandFilters with two filters per band, at index 2 * band + k: the sub band at 0 and 1, low
// at 2 and 3, mid at 4 and 5, high at 6 and 7. The edges leave gaps between the bands, for example
// from 75 to 100 Hz and from 350 to 500 Hz.
void DmxUniverse::makeBandFilters()
{
    const auto rate = (float) getSampleRate();

    for (int k = 0; k < 2; ++k)
    {
        auto& sub = *FiltBuilder::create (bandFilters[(size_t) (0 + k)], FiltBuilder::chebyshevI, FiltBuilder::lowPass,
                                          2, rate, 2);
        sub.setFrequency (75.0f);
        sub.setRippleDb (-1.0f);

        auto& lo = *FiltBuilder::create (bandFilters[(size_t) (2 + k)], FiltBuilder::bessel, FiltBuilder::bandPass, 2,
                                         rate, 2);
        lo.setBand (100.0f, 350.0f);

        auto& mid = *FiltBuilder::create (bandFilters[(size_t) (4 + k)], FiltBuilder::bessel, FiltBuilder::bandPass, 2,
                                          rate, 2);
        mid.setBand (500.0f, 2500.0f);

        auto& hi = *FiltBuilder::create (bandFilters[(size_t) (6 + k)], FiltBuilder::chebyshevI, FiltBuilder::highPass,
                                         2, rate, 2);
        hi.setFrequency (5000.0f);
        hi.setRippleDb (-1.0f);
    }

    for (auto& filter : bandFilters)
        filter->clearOverflowed();
}

//==============================================================================
void DmxUniverse::setSampleRate (int newSampleRate)
{
    storeSampleRate ((double) newSampleRate);
    sampleRateChanged();

    // Taken only for the oscillators; the rate has been stored and the filters handled by then.
    const juce::ScopedLock sl (channelStateLock);

    for (auto& pair : oscPairs)
    {
        pair->oscA.setSampleRate ((float) newSampleRate);
        pair->oscB.setSampleRate ((float) newSampleRate);
    }
}

void DmxUniverse::sampleRateChanged()
{
    // The slots are empty until makeBandFilters() has run.
    for (auto& filter : bandFilters)
        if (filter != nullptr)
            filter->clearOverflowed();
}

int DmxUniverse::getNumOscTables() const
{
    // The cache gains and loses entries under this lock, so even its size is read under it.
    const juce::ScopedLock sl (channelStateLock);
    return oscTables->size();
}

// Does no range check, unlike the getters that follow: the caller must pass a valid channel. The
// reference stays good for the universe's lifetime, but the follower behind it can change.
const StlFollower& DmxUniverse::getFollower (int channel) const noexcept
{
    return followers[(size_t) channel];
}

// Null for a channel out of range, and also for a valid one whose parameter has not been made yet.
DmxChannelParam* DmxUniverse::getChannelParam (int channel) const noexcept
{
    return isValidChannel (channel) ? channelParams[(size_t) channel] : nullptr;
}

void DmxUniverse::setPixelLevel (int channel, float level) noexcept
{
    if (isValidChannel (channel))
        pixelLevel[(size_t) channel].store (level, std::memory_order_relaxed);
}

float DmxUniverse::getPixelLevel (int channel) const noexcept
{
    return isValidChannel (channel) ? pixelLevel[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

float DmxUniverse::getBandLevel (int band) const noexcept
{
    return band >= 0 && band < numBands ? bandLevel[(size_t) band].load (std::memory_order_relaxed) : 0.0f;
}

// Works out the level in order of priority: an override wins outright, then modulation replaces
// the parameter's value or adds to it, and the result is limited to the parameter's range. With a
// value of 0.75, modulation of 0.5 and a range of 0 to 1, the result is 0.5, or 1 when additive,
// since 1.25 is cut back.
float DmxUniverse::getChannelOutputLevel (int channel) const noexcept
{
    const auto* param = getChannelParam (channel);

    if (param == nullptr)
        return 0.0f;

    int fixedValue = 0;

    // The factor is 1/255, so an override of 255 gives 1 and 128 about 0.502. This path returns
    // before the range is applied.
    if (param->getOverride (fixedValue))
        return (float) fixedValue * 0.003921569f;

    const float value = param->getValue();
    float x = value;

    // While the parameter is smoothing or marked for a group edit, its own value counts and the
    // modulation is left out.
    if (!param->isSmoothing() && param->isModulated() && !param->getGroupEditMark())
    {
        x = channelModulation[(size_t) channel].load (std::memory_order_relaxed);

        if (param->isAdditive())
            x += value;
    }

    // The range may run backwards, with the minimum above the maximum, so the ends are sorted
    // first.
    const float low = juce::jmin (param->getMin(), param->getMax());
    const float high = juce::jmax (param->getMin(), param->getMax());
    return x > high ? high : (x < low ? low : x);
}

//==============================================================================
bool DmxUniverse::isChannelAtDefaults (int channel) const noexcept
{
    // A channel that doesn't exist has nothing to save, so it counts as being at its defaults.
    if (!isValidChannel (channel))
        return true;

    const auto& s = settings[(size_t) channel];
    constexpr auto relaxed = std::memory_order_relaxed;

    // Exact float comparison works here because an untouched setting holds the very constant it is
    // compared with. A new setting has to be added to this test as well as to writeState() and
    // readState(), or a channel that differs only in that setting is not saved.
    return s.oscType.load (relaxed) == defaultOscType && s.oscAmount.load (relaxed) == defaultOscAmount &&
           s.oscChase.load (relaxed) == defaultOscChase && s.oscSpeed.load (relaxed) == defaultOscSpeed &&
           s.oscTime.load (relaxed) == defaultOscTime && s.oscShape.load (relaxed) == defaultOscShape &&
           s.invert.load (relaxed) == 0 && s.enabled.load (relaxed) == 1 &&
           s.stAttack.load (relaxed) == defaultStAttack && s.stRelease.load (relaxed) == defaultStRelease &&
           s.stLevel.load (relaxed) == 0.0f && s.stDirection.load (relaxed) == 0 && s.stBand.load (relaxed) == 0;
}

// Writes only channels that differ from the defaults, and of those only the attributes that
// differ. This relies on readState() resetting the enabled channels first, so that a missing
// attribute means the default.
void DmxUniverse::writeState (juce::XmlElement& parentElement)
{
    auto* element = new juce::XmlElement ("DmxUniverse");
    constexpr auto relaxed = std::memory_order_relaxed;

    for (int i = 0; i < numChannels; ++i)
    {
        if (isChannelAtDefaults (i))
            continue;

        const auto& s = settings[(size_t) i];
        auto* c = element->createNewChildElement ("c");
        // Channel numbers are saved counted from 0, unlike the parameter names, which start at 1.
        c->setAttribute ("n", i);

        if (const int t = s.oscType.load (relaxed); t != defaultOscType)
            c->setAttribute ("t", t);
        if (const float a = s.oscAmount.load (relaxed); a != defaultOscAmount)
            c->setAttribute ("a", formatFloat (a));
        if (const float p = s.oscChase.load (relaxed); p != defaultOscChase)
            c->setAttribute ("p", formatFloat (p));
        if (const int sp = s.oscSpeed.load (relaxed); sp != defaultOscSpeed)
            c->setAttribute ("s", sp);
        if (const float tm = s.oscTime.load (relaxed); tm != defaultOscTime)
            c->setAttribute ("tm", formatFloat (tm));
        if (const float sh = s.oscShape.load (relaxed); sh != defaultOscShape)
            c->setAttribute ("sh", formatFloat (sh));
        if (const int inv = s.invert.load (relaxed); inv != 0)
            c->setAttribute ("i", inv);
        if (const int en = s.enabled.load (relaxed); en != 1)
            c->setAttribute ("en", en);
        if (const float fa = s.stAttack.load (relaxed); fa != defaultStAttack)
            c->setAttribute ("fa", formatFloat (fa));
        if (const float fr = s.stRelease.load (relaxed); fr != defaultStRelease)
            c->setAttribute ("fr", formatFloat (fr));
        if (const float fg = s.stLevel.load (relaxed); fg != 0.0f)
            c->setAttribute ("fg", formatFloat (fg));
        if (const int fd = s.stDirection.load (relaxed); fd != 0)
            c->setAttribute ("fd", fd);
        if (const int ff = s.stBand.load (relaxed); ff != 0)
            c->setAttribute ("ff", ff);
    }

    // The parent owns the element from here on; the raw pointer stays usable for adding the child
    // below.
    parentElement.addChildElement (element);
    element->addChildElement (SpaceFx::getInstance()->createSpaceFxXml().release());
}

void DmxUniverse::readState (const juce::XmlElement& presetElement)
{
    const auto* element = presetElement.getChildByName ("DmxUniverse");

    // A preset without this element leaves the universe as it is: nothing is reset and no fade
    // starts.
    if (element == nullptr)
        return;

    constexpr auto relaxed = std::memory_order_relaxed;
    // Held to the end, so that other holders of the lock never find a half-loaded preset.
    const juce::ScopedLock sl (channelStateLock);

    // Notifies observers only when the flag really changes, not for each channel on each load.
    const auto setActiveFlag = [this] (int channel, bool shouldBeActive)
    {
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

    for (const auto* c : element->getChildWithTagNameIterator ("c"))
    {
        // An entry without "en" belongs to an enabled channel, since writeState() leaves the
        // attribute out when it is 1.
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
        if (settings[(size_t) i].enabled.load (relaxed) == 0)
            continue;

        if (auto* param = channelParams[(size_t) i]; param != nullptr && fade > 0.0f)
        {
            // The fade starts from where the channel stands; a preset that leaves the value alone
            // keeps it there rather than going to the target of some earlier fade.
            const float current = param->ADspParam::getValue();
            // The length is in samples: 2 seconds at 44100 Hz make 88200.
            param->beginFade (current, current, fade * param->sampleRate, param->namedValues);
        }

        // The oscillator in use becomes the outgoing one and keeps its old table, while the other
        // becomes current and takes the new settings. The swap has to come before the resets
        // below, which change the current oscillator and would otherwise alter the very
        // oscillation being faded out.
        auto& pair = *oscPairs[(size_t) i];
        std::swap (pair.current, pair.outgoing);
        pair.crossfading = true;
        pair.crossfadeLength = fade * pair.rate;
        pair.crossfadeFraction = 0.0f;
        pair.crossfadeElapsed = 0;
    }

    for (int i = 0; i < numChannels; ++i)
        if (settings[(size_t) i].enabled.load (relaxed) != 0)
            resetChannelLocked (i);

    // Has to come before the attributes are read, as that loop sets the entries of inverted
    // channels again.
    clearInvertOfEnabledChannels();

    for (const auto* c : element->getChildWithTagNameIterator ("c"))
    {
        if (!c->hasAttribute ("n"))
            continue;

        const int n = c->getIntAttribute ("n");

        // Only "en" is taken over for a disabled channel. Its other settings stay as they were
        // before the load, even where the preset has values for them.
        if (!isValidChannel (n) || settings[(size_t) n].enabled.load (relaxed) == 0)
            continue;

        auto& s = settings[(size_t) n];
        auto& follower = followers[(size_t) n];

        // Limited to the known types; 0 means no oscillation, and type n uses waveform n - 1.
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

            // Only inverted channels need a write, because the entries of enabled channels have
            // just been cleared.
            if (inv != 0)
                setInvertTableEntry (n, true);
        }
        if (c->hasAttribute ("fa"))
            setStAttackLocked (n, (float) c->getDoubleAttribute ("fa"));
        if (c->hasAttribute ("fr"))
            setStReleaseLocked (n, (float) c->getDoubleAttribute ("fr"));
        if (c->hasAttribute ("fg"))
        {
            // The follower works with its own copy, so the setting and that copy are changed
            // together.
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

        auto& osc = *oscPairs[(size_t) i]->current;
        const int type = s.oscType.load (relaxed);

        if (type > 0)
        {
            applyPeriodRule (i, osc);
            // The shape is limited to 0 to 1 for the table only; the stored setting keeps the
            // preset's value.
            setOscTable (osc, type - 1, s.oscAmount.load (relaxed),
                         juce::jlimit (0.0f, 1.0f, s.oscShape.load (relaxed)));
            // The offset goes in first, since resetPhase() starts the cycle from it.
            osc.setPhaseOffset (s.oscChase.load (relaxed));
            osc.resetPhase();
        }
        else
        {
            // Amount 0: the channel's oscillation fades out over the crossfade.
            setOscTable (osc, osc.getWaveform(), 0.0f, osc.getDuty());
        }
    }

    // Drops tables that the oscillators have just let go of. Those of the outgoing oscillators are
    // still held and survive for the crossfade.
    oscTables->prune();

    auto* spaceFx = SpaceFx::getInstance();
    // Set before the new content is loaded, so that the load finds this preset's fade time.
    spaceFx->setCrossfadeTime (fade);
    spaceFx->loadXml (element->getChildByName ("SpaceFx"));

    // Runs a tick at once instead of waiting for a period to pass. At 44100 Hz the period is
    // 1102.5 samples, and the sum is cut to 1103, the first whole number above it.
    runTick ((int) (computePeriod + 1.0));
}
