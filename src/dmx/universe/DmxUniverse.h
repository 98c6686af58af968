#pragma once

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/output/DmxFrame.h"
#include "dmx/output/DmxOut.h"
#include "dmx/universe/DmxOscillatorBank.h"
#include "dmx/universe/DmxSoundToLight.h"
#include "dmx/universe/DmxUniverseConfig.h"
#include "dmx/universe/DmxUniverseControl.h"
#include "dmx/universe/FswObserver.h"
#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/MidiReceiver.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace dmx_universe
{
/** The memory order of the universe's settings and counters that guard no other memory. */
inline constexpr auto relaxed = std::memory_order_relaxed;
} // namespace dmx_universe

class CompoundModule;
class DmxChannelParam;
class DmxSpeedParam;
class IntegerParam;
class OutputPinS;
class StlFollower;

/**
    The per-channel oscillator, sound-to-light, invert and enabled settings. Every field is a relaxed
    atomic, so any thread may read it; the universe writes them under its channel state lock.
*/
struct DmxChannelSettings
{
    std::atomic<int> oscType{0};
    std::atomic<float> oscAmount{0.5f};
    std::atomic<float> oscChase{0.0f};
    std::atomic<float> oscTime{10.0f};
    std::atomic<int> oscSpeed{7};
    std::atomic<float> oscShape{0.5f};
    std::atomic<float> stAttack{1.0f};
    std::atomic<float> stRelease{50.0f};
    std::atomic<float> stLevel{0.0f};
    std::atomic<int> stDirection{0};
    std::atomic<int> stBand{0};
    std::atomic<int> invert{0};
    std::atomic<int> enabled{1};
};

//==============================================================================
/**
    The DMX universe module (type 11006, "DMX Univ"): one parameter per DMX channel of all 16
    universes (8192), the per-channel settings, and the 8 ms timer that writes changed channels into
    the DMX channel table. It owns its parts:
    - DmxOscillatorBank: a pair of oscillators per channel and their shared tables;
    - DmxSoundToLight: the four audio bands and a sound-to-light follower per channel;
    - DmxUniverseControl: the lighting MIDI assignments, the performance-grid notes, tap tempo and
      the footswitch;
    - DmxUniverseConfig: fixtures, soft patches, outputs, profiles and the other DmxConfig.xml state.

    Channels are addressed by a 0-based index 0..8191 here, and by the 1-based channel number in
    DmxChannelParam and DmxHandler.

    Threads:
    - construction, destruction, readState(), writeState(), resetChannels(), the per-channel setters,
      the timer and the footswitch run on the message thread (or another non-audio thread). Setters
      hold the channel state lock briefly; readState() holds it for the whole read.
    - tick() and processAudio() run on the audio thread. The computation only try-locks the channel
      state lock: while another thread holds it, the computation waits for a later slice. It never
      takes the DMX channel-table lock and allocates nothing.
    - handleMidi() runs on the audio thread; it changes only atomics (fade override, fade time,
      audio level) and queues the rest (lock-free, fixed size) for the timer, which does the tap
      tempo, the status texts and the performance-grid preset loads on the message thread.
    - update() (any thread) only sets a bit of a fixed atomic set of changed parameters.
    - the per-channel getters and the process-wide values are atomics, safe from any thread.
*/
class DmxUniverse : public ADspModule, public Observer, public FswObserver, public MidiReceiver, private juce::Timer
{
public:
    /** The module type id. */
    static constexpr int typeId = 11006;

    /** The number of channels, all universes: 16 × 512. */
    static constexpr int numChannels = DmxSizes::channelCount;

    /** The number of universes. */
    static constexpr int numUniverses = DmxSizes::universeCount;

    /** The band indexes of getBandLevel(). */
    using Band = DmxSoundToLight::Band;
    static constexpr int bandSub = DmxSoundToLight::bandSub;
    static constexpr int bandLo = DmxSoundToLight::bandLo;
    static constexpr int bandMid = DmxSoundToLight::bandMid;
    static constexpr int bandHi = DmxSoundToLight::bandHi;
    static constexpr int numBands = DmxSoundToLight::numBands;

    /** Oscillator types: 0 off, 1..5 the waveforms sine, square, triangle, saw up, saw down. */
    static constexpr int numOscTypes = 6;

    /** Defaults of a channel's settings (writeState() leaves channels at all defaults out). */
    static constexpr int defaultOscType = 0;
    static constexpr float defaultOscAmount = 0.5f;
    static constexpr float defaultOscChase = 0.0f;
    static constexpr int defaultOscSpeed = 7;
    static constexpr float defaultOscTime = 10.0f;
    static constexpr float defaultOscShape = 0.5f;
    static constexpr float defaultStAttack = 1.0f;
    static constexpr float defaultStRelease = 50.0f;

    /**
        Builds the universe: reads the settings, registers as last constructed universe and as MIDI
        receiver of the root, makes the oscillator pairs, pins, parameters and band filters, and
        starts the 8 ms timer. Message thread.
    */
    DmxUniverse (int typeIdToUse, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Stops the timer, leaves the root's receivers and every observed parameter. Message thread. */
    ~DmxUniverse() override;

    //==============================================================================
    // Process-wide values

    /** The universe the editor, the pixel mapper and the configuration reach (set and cleared by the processor). */
    static DmxUniverse* getFirstUniverse() noexcept;
    static void setFirstUniverse (DmxUniverse* universe) noexcept;

    /** The universe most recently constructed (the scripting module's); not cleared by the destructor. */
    static DmxUniverse* getLastConstructed() noexcept;

    /** Clears the last-constructed pointer when it names this universe (for tests and shutdown). */
    static void clearLastConstructed (DmxUniverse* universe) noexcept;

    /** The fade time of the next preset load, in seconds (0 cuts). Any thread. */
    static std::atomic<float> fadeTime;

    /** True while the MIDI fade override is on. */
    static std::atomic<bool> fadeOverride;

    /** The fade time the override uses, seconds. */
    static std::atomic<float> overrideFadeTime;

    /** The fade time saved while the override is on, seconds. */
    static std::atomic<float> savedFadeTime;

    /** True while a host program is attached through the host control table: "Tempo" is then not followed. */
    static std::atomic<bool> hostAttached;

    /** Performance grid settings (read from the settings when the keys exist); the grid has 1 to
        maxPerfPanelSize rows and as many columns. */
    static constexpr int maxPerfPanelSize = 64;
    static std::atomic<int> perfPanelMidiCh;
    static std::atomic<int> perfPanelRows;
    static std::atomic<int> perfPanelCols;
    static std::atomic<int> perfPanelOrigin;
    static std::atomic<int> perfPanelMidiDelay;
    static std::atomic<int> perfPanelVelocityOff;
    static std::atomic<int> perfPanelVelocityActive;

    /** The lighting MIDI assignments and learned keys (see DmxUniverseControl). */
    using MidiAssignments = DmxUniverseControl::MidiAssignments;
    using KeyDescriptions = DmxUniverseControl::KeyDescriptions;
    static MidiAssignments& midiAssignments() noexcept { return DmxUniverseControl::midiAssignments(); }
    static KeyDescriptions& keyDescriptions() noexcept { return DmxUniverseControl::keyDescriptions(); }

    /**
        Hooks for the state of the keyboard and mouse, which the headless engine cannot read; the
        editor installs the real ones. Alt held: setOscChaseSpread() gives every channel the same
        chase. A mouse button held: the timer postpones saving the configuration. Both false by default.
    */
    static std::atomic<bool (*)()> isAltKeyDown;
    static std::atomic<bool (*)()> isMouseButtonDown;

    /**
        Writes DmxConfig.xml for a universe; installed by the configuration code. The timer calls it
        when a save was requested (DmxUniverseConfig::requestSave()). Null: nothing is saved.
    */
    static std::atomic<void (*) (DmxUniverse&)> saveConfigFunction;

    //==============================================================================
    // ADspModule

    void writeState (juce::XmlElement& parentElement) override;
    void readState (const juce::XmlElement& presetElement) override;
    void setSampleRate (int newSampleRate) override;
    void tick (int numSamples) override;
    bool needsTick() const override { return true; }
    void refreshParams() override {}
    void paramClockTick (int numSamples) override { juce::ignoreUnused (numSamples); }
    void sampleRateChanged() override;
    bool publishesAllParams() const noexcept override { return true; }
    bool takesShowConfig() const noexcept override { return true; }

    //==============================================================================
    // Audio input

    /** The "In" pin's callback: band-filters the audio while sound-to-light is active and passes it to "Out". Audio
     * thread. */
    int processAudio (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    /** Raises the level to the largest sample of a and b (signed compare). */
    static void accumulatePeak (const float* a, const float* b, int numSamples, float* level) noexcept
    {
        DmxSoundToLight::accumulatePeak (a, b, numSamples, level);
    }

    //==============================================================================
    // MIDI, footswitch, changes

    bool wantsNotes() override { return true; }
    bool wantsControllers() override { return true; }
    bool wantsProgramChanges() override { return false; }

    /** Classifies the event and queues what it asks for; true for every note and controller. Audio thread. */
    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                     bool pass) override;

    /** One tap at the current millisecond counter. Message thread. */
    void tapTempo() { control->tapTempo(); }

    /** One tap at the given millisecond counter value (the timer passes the time the tap arrived). */
    void tapTempoAt (std::uint32_t nowMs) { control->tapTempoAt (nowMs); }

    /** Restarts every running channel oscillator at its chase offset. Message thread. */
    void resyncOscillators();

    /** Footswitch events 1..9 on every PresetControl of the parent. Message thread. */
    void handleFootswitch (int source, int code) override;

    /** Marks the observed parameter changed for the timer. Any thread; lock-free. */
    void update (Observable* source, int code) override;

    /**
        The timer's work (public for tests): queued MIDI actions every call; every third call the
        changed parameters and the pending configuration save. Message thread.
    */
    void timerCallback() override;

    //==============================================================================
    // Per-channel settings (0-based channel index; out-of-range indexes are ignored, getters give 0).
    // The setters take the channel state lock, which the computation only tries: they are for the
    // message thread or another non-audio thread, never for the audio thread.

    /**
        Stores the oscillator type (0 or below: off, the oscillator is left as it is). Switching on
        builds the current oscillator from the stored amount, chase and shape at the tempo-synced
        period; a running oscillator only changes its waveform. Both sync to the clock (forced).
    */
    void setOscType (int channel, int type);

    /** setOscType() for every channel whose parameter is selected. */
    void setOscTypeSelected (int type);

    /** Stores the amount; a running oscillator takes it at once (unforced clock sync). */
    void setOscAmount (int channel, float amount);

    /** Stores the note-length index (0..20); a running oscillator takes the new period at once. */
    void setOscSpeed (int channel, int noteLengthIndex);

    /** Stores the shape as given; a running oscillator takes it clamped to 0..1. */
    void setOscShape (int channel, float shape);

    /** The follower's release (StlFollower::setRelease). */
    void setStRelease (int channel, float release);

    /** Stores the enabled flag when it changes and mirrors it into the parameter's active flag (code 13). */
    void setChannelEnabled (int channel, int enabled);

    /**
        Spreads the chase of the selected running channels evenly over |spread| of a cycle, from the
        first channel (spread > 0) or the last; one channel, or Alt held, gives every one the spread.
    */
    void setOscChaseSpread (float spread);

    /** Every enabled channel back to its defaults; disabled channels keep everything. */
    void resetChannels();

    /** Chase = x (not clamped); the running oscillator's phase offset = x and a forced clock sync. */
    void setOscChase (int channel, float chase);

    /** Cycle time in seconds; a running oscillator gets the frequency rate / (module rate × seconds). */
    void setOscTime (int channel, float seconds);

    /** The follower's attack (StlFollower::setAttack). */
    void setStAttack (int channel, float attack);

    /** Sound-to-light level, direction and band (stored as given). */
    void setStLevel (int channel, float level);
    void setStDirection (int channel, int direction);
    void setStBand (int channel, int band);

    /** Invert flag; also the channel's entry in the DMX handler's invert table. */
    void setInvert (int channel, int invert);

    int getOscType (int channel) const noexcept { return getField (&DmxChannelSettings::oscType, channel); }
    float getOscAmount (int channel) const noexcept { return getField (&DmxChannelSettings::oscAmount, channel); }
    float getOscChase (int channel) const noexcept { return getField (&DmxChannelSettings::oscChase, channel); }
    float getOscTime (int channel) const noexcept { return getField (&DmxChannelSettings::oscTime, channel); }
    int getOscSpeed (int channel) const noexcept { return getField (&DmxChannelSettings::oscSpeed, channel); }
    float getOscShape (int channel) const noexcept { return getField (&DmxChannelSettings::oscShape, channel); }
    float getStAttack (int channel) const noexcept { return getField (&DmxChannelSettings::stAttack, channel); }
    float getStRelease (int channel) const noexcept { return getField (&DmxChannelSettings::stRelease, channel); }
    float getStLevel (int channel) const noexcept { return getField (&DmxChannelSettings::stLevel, channel); }
    int getStDirection (int channel) const noexcept { return getField (&DmxChannelSettings::stDirection, channel); }
    int getStBand (int channel) const noexcept { return getField (&DmxChannelSettings::stBand, channel); }
    int getInvert (int channel) const noexcept { return getField (&DmxChannelSettings::invert, channel); }
    int getChannelEnabled (int channel) const noexcept { return getField (&DmxChannelSettings::enabled, channel); }

    /** True when every setting of the channel is at its default. */
    bool isChannelAtDefaults (int channel) const noexcept;

    /** The period rule: samples per cycle of a tempo-synced oscillator with this note-length index. */
    double getSyncedPeriod (int noteLengthIndex) const noexcept;

    //==============================================================================
    // Channels, parameters and levels

    /** The channel parameter of a 0-based index, or null. */
    DmxChannelParam* getChannelParam (int channel) const noexcept;

    /** The parameter of a 1-based channel number, or null. */
    DmxChannelParam* getChannelParamByNumber (int channelNumber) const noexcept
    {
        return getChannelParam (channelNumber - 1);
    }

    IntegerParam* getPageParam() const noexcept { return pageParam; }
    IntegerParam* getNextPageParam() const noexcept { return nextPageParam; }
    IntegerParam* getPrevPageParam() const noexcept { return prevPageParam; }
    DmxSpeedParam* getMasterSpeedParam() const noexcept { return masterSpeedParam; }
    IntegerParam* getTempoParam() const noexcept { return tempoParam; }
    IntegerParam* getMacrosParam() const noexcept { return macrosParam; }
    OutputPinS* getOutputPin() const noexcept { return outPin; }

    /**
        The level 0..1 the timer writes for a channel: the modifier's fixed value while it overrides,
        else the parameter's value with the last computed modulation, clamped to its range. Any thread.
    */
    float getChannelOutputLevel (int channel) const noexcept;

    /**
        Makes the next computation pass visit the 0-based channel (or every channel), even when it
        was at rest. Whatever starts a channel moving outside the per-channel setters (a preset fade
        of its parameter) calls it. Any thread.
    */
    void wakeChannel (int channel) noexcept;
    void wakeAllChannels() noexcept;

    /** The pixel-mapped level of a 0-based channel, added to its computed value. Any thread. */
    void setPixelLevel (int channel, float level) noexcept;
    float getPixelLevel (int channel) const noexcept;

    /** The band peak collected since the last computation (Sub, Lo, Mid, Hi). */
    float getBandLevel (int band) const noexcept { return soundToLight->getBandLevel (band); }

    /** The gain applied to the audio before band filtering, 0..2. Any thread. */
    void setAudioLevel (float level) noexcept { soundToLight->setAudioLevel (level); }
    float getAudioLevel() const noexcept { return soundToLight->getAudioLevel(); }

    /** The tempo the tempo-synced periods come from, bpm. */
    float getTempo() const noexcept { return tempo.load (std::memory_order_relaxed); }

    /** Samples between two computations: 0.025 × the construction rate. */
    double getComputePeriod() const noexcept { return computePeriod; }

    /** Samples counted towards the next computation. */
    double getTimeAccumulator() const noexcept { return timeAccumulator; }

    /** True while the audio input is band-filtered. */
    bool isStlActive() const noexcept { return soundToLight->isActive(); }

    /** Number of computation passes run so far. */
    std::uint64_t getComputeCount() const noexcept { return computeCount.load (std::memory_order_relaxed); }

    /** The tap state. */
    double getTapBpm() const noexcept { return control->getTapBpm(); }
    double getTapCount() const noexcept { return control->getTapCount(); }
    std::uint32_t getTapLastMs() const noexcept { return control->getTapLastMs(); }

    /** The oscillator pair of a channel (inspection; read under the channel state lock). */
    const DmxOscPair& getOscPair (int channel) const noexcept { return oscillators->getPair (channel); }

    /** The follower of a channel (inspection). */
    const StlFollower& getFollower (int channel) const noexcept { return soundToLight->getFollower (channel); }

    /**
        The lock that separates the message thread's changes of the channel state from the audio
        thread's computation, which only tries it.
    */
    juce::CriticalSection& getChannelStateLock() noexcept { return channelStateLock; }

    /** The number of distinct oscillator tables alive (memory check). */
    int getNumOscTables() const;

    //==============================================================================
    // Configuration (message thread)

    /** The fixtures, soft patches, outputs, profiles and the rest of DmxConfig.xml. */
    DmxUniverseConfig& getConfig() noexcept { return *config; }
    const DmxUniverseConfig& getConfig() const noexcept { return *config; }

    //==============================================================================
    // Channel-modifier profiles (message thread)
    //
    // The stored profiles, the profile being edited and its copy as last selected, stored or renamed.
    // Selecting publishes the edited profile to the output thread's modifier table. "Default" sorts
    // first and cannot be deleted.

    /** The stored names: "Default" first, then the others in case-sensitive order. */
    juce::StringArray getChModPresetNames() const;

    const juce::String& getCurrentChModPresetName() const noexcept { return config->getCurrentChModPresetName(); }

    /**
        Makes the first stored profile of that name the edited one and its saved copy, and publishes
        it. Without force, the current name is accepted at once and nothing changes. False, changing
        nothing, when no stored profile has the name.
    */
    static bool selectChModPreset (DmxUniverse& universe, const juce::String& name, bool force);

    /**
        Publishes the edited profile: under one hold of the channel-table lock every modifier of the
        table goes back to neutral and the profile's entries (channels 0..8191) are copied in, so an
        output pass sees either the old profile or the new one whole.
    */
    static void applyChModPreset (DmxUniverse& universe);

    /** Sets a channel's modifier in the edited profile (DmxChModPreset::setChMod); nothing is published. */
    void setChannelChMod (int channel, DmxChMod modifier);

    /** Writes the edited profile over every stored profile of its name and into the saved copy. */
    void storeChModPreset();

    /**
        Renames the edited profile and every stored profile of its old name (which take its
        modifiers), makes it current and unmodified, and saves the configuration. Nothing for the
        same name.
    */
    void renameChModPreset (const juce::String& newName);

    /** Removes the first stored profile of the current name, unless that is "Default". */
    void deleteChModPreset();

    /** Appends a copy of the edited profile under the new name. */
    void duplicateChModPreset (const juce::String& newName);

    /** Appends an empty profile with the name. */
    static void addChModPreset (DmxUniverse& universe, const juce::String& name);

    /** The edited profile differs from its saved copy: entries, their fields, or name. */
    bool isChModPresetModified() const;

    //==============================================================================
    // Fixtures (message thread; the records are in getConfig())

    /**
        Unpatches every fixture holding the 1-based channel: its channels get their number back as
        name, lose their fixture, function text and value names, and leave the dimmable and blackout
        tables; the record goes. With no fixture left, every channel dims with the master again.
    */
    void removeFixtureAt (int channel);

    /** The colour index of the first fixture holding the 1-based channel; no save. */
    void setFixtureColour (int channel, int colour);

    /** The editor's marker on the first head of the first fixture holding the 1-based channel. */
    void setFixtureHeadMarker (int channel, std::uint8_t value);

    /**
        Gives the 1-based channel the name (as channel and fixture name) and the first fixture holding
        it the name as display name; saves DmxConfig.xml when asked.
    */
    void renameChannel (int channel, const juce::String& name, bool save);

    /**
        True when a fixture with a selected channel has a channel whose function is exactly "Pan" or
        "Tilt"; oscillating tells whether the first such channel runs an oscillator.
    */
    bool hasSelectedPanTilt (bool& oscillating) const;

    /** Appends the "Pan" and "Tilt" channels of every fixture that has a selected channel. */
    void collectSelectedPanTilt (std::vector<DmxChannelParam*>& panList, std::vector<DmxChannelParam*>& tiltList) const;

private:
    /** True when one of the 1-based channels first..last is selected in the editor. */
    bool hasSelectedChannel (int first, int last) const;

    /**
        A per-channel setting: where it is stored, what a change does while the channel state lock
        is held (store it, and carry it to the oscillator, the follower or the tables), its
        attribute in a preset and its default (a preset leaves settings at their default out).
    */
    template <typename T> struct ChannelField
    {
        std::atomic<T> DmxChannelSettings::*member;
        void (DmxUniverse::*changeLocked) (int channel, T value);
        const char* attribute;
        T defaultValue;
    };

    struct ChannelFields;

    /** Takes the channel state lock and makes the change of a valid channel. */
    template <typename T> void setField (const ChannelField<T>& field, int channel, T value)
    {
        if (!isValidChannel (channel))
            return;

        const juce::ScopedLock sl (channelStateLock);
        (this->*field.changeLocked) (channel, value);
    }

    /** The value of a valid channel's setting; 0 for an invalid channel. */
    template <typename T> T getField (std::atomic<T> DmxChannelSettings::*member, int channel) const noexcept
    {
        return isValidChannel (channel) ? (settings[(size_t) channel].*member).load (std::memory_order_relaxed) : T{};
    }

    void readSettings();
    void makeParams();

    // computation
    void computeChannels() noexcept;
    /** Computes one channel and tells whether it is at rest. */
    bool computeChannel (int channel, bool applyingPreset, int step, DmxOscPassClock& clock,
                         const DmxSoundToLight::BandLevels& bands, bool& anyStl) noexcept;
    /** Gives a channel parameter that does not smooth the value a pass computed for it, if it is new. */
    void handOnModulation (int channel, DmxChannelParam& param, float value) noexcept;
    /**
        What the first pass does for the channels where nothing moves, done while the universe is
        built: they take their value and rest, so that the first pass visits only the channels that move.
    */
    void settleIdleChannels() noexcept;
    void wakeSmoothingChannels (std::array<std::uint64_t, numChannels / 64>& visit) const noexcept;
    void followHostTempo() noexcept;
    void applyPeriodRule (int channel, DmxOscillator& osc) noexcept;

    /** tick() with the lock tried; readState() calls it while holding the lock. */
    void runTick (int numSamples) noexcept;

    /** Adds a "c" element for every channel with a setting off its default, holding those settings. */
    void writeChannelSettings (juce::XmlElement& element) const;

    // channel state helpers (caller holds channelStateLock)
    void setInvertTableEntry (int channel, bool inverted);
    void clearInvertOfEnabledChannels();
    void setOscTypeLocked (int channel, int type);
    void setOscAmountLocked (int channel, float amount);
    void setOscChaseLocked (int channel, float chase);
    void setOscTimeLocked (int channel, float seconds);
    void setOscSpeedLocked (int channel, int noteLengthIndex);
    void setOscShapeLocked (int channel, float shape);
    void setStReleaseLocked (int channel, float release);
    void setStAttackLocked (int channel, float attack);
    void setStLevelLocked (int channel, float level);
    void setStDirectionLocked (int channel, int direction);
    void setStBandLocked (int channel, int band);
    void setInvertLocked (int channel, int invert);
    void setEnabledLocked (int channel, int enabled);
    void resetChannelLocked (int channel);
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < numChannels; }

    // timer work
    /**
        Writes the changed channels into the channel table and applies the changed universe settings.
        True when anything changed: a setting, or a channel's byte (see writeChannelValue()).
    */
    bool applyChangedParams();
    /**
        Writes a 0-based channel's byte. True unless the write repeats the byte this universe last
        wrote to the channel and the table already held it.
    */
    bool writeChannelValue (int channel);

    double timeAccumulator = 0.0;
    const double computePeriod;

    std::array<DmxChannelParam*, numChannels> channelParams{};
    IntegerParam* pageParam = nullptr;
    IntegerParam* nextPageParam = nullptr;
    IntegerParam* prevPageParam = nullptr;
    DmxSpeedParam* masterSpeedParam = nullptr;
    IntegerParam* tempoParam = nullptr;
    IntegerParam* macrosParam = nullptr;
    OutputPinS* outPin = nullptr;

    std::atomic<float> tempo{120.0f};
    CompoundModule* const rootCompound;

    std::unique_ptr<DmxUniverseConfig> config;
    std::unique_ptr<DmxOscillatorBank> oscillators;
    std::unique_ptr<DmxSoundToLight> soundToLight;
    std::unique_ptr<DmxUniverseControl> control;
    std::unique_ptr<DmxChannelSettings[]> settings;
    std::unique_ptr<std::atomic<float>[]> pixelLevel;

    /** The modulation sample last handed to each channel parameter (the timer reads it). */
    std::unique_ptr<std::atomic<float>[]> channelModulation;

    /**
        Channels changed since the computation last looked (one bit each): the next pass visits them
        even when they rested. Set by any thread, taken by the computation.
    */
    std::array<std::atomic<std::uint64_t>, numChannels / 64> wokenChannels{};

    /**
        Channels the last pass left at rest (no oscillator, crossfade, sound to light, preset fade or
        smoothing, and their value handed on): a pass skips them until something wakes them. Only the
        computation touches it, under the channel state lock, and the constructor, which puts the
        channels where nothing moves at rest from the start.
    */
    std::array<std::uint64_t, numChannels / 64> restingChannels{};

    /** One bit per channel parameter changed since the timer last looked. */
    std::array<std::atomic<std::uint64_t>, numChannels / 64> changedChannels{};
    std::atomic<bool> masterSpeedChanged{false};
    std::atomic<bool> tempoChanged{false};
    std::atomic<bool> nextPageChanged{false};
    std::atomic<bool> prevPageChanged{false};

    int timerTicks = 0;
    /** The byte the timer last wrote to each channel (-1: never written). Timer only. */
    std::array<std::int16_t, numChannels> lastWrittenBytes = []
    {
        std::array<std::int16_t, numChannels> bytes;
        bytes.fill (-1);
        return bytes;
    }();
    std::atomic<std::uint64_t> computeCount{0};
    std::atomic<int> missedSamples{0};

    juce::CriticalSection channelStateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxUniverse)
};
