#pragma once

#include "video/FxAudioTracker.h"

#include <array>

/**
    One animatable number of a layer or modifier: a base value, a sound trigger that follows one
    audio band and an oscillator synced to the host tempo and locked to the host's sample position.

    The base value and the eight modulation settings live in the owner's tree under the property's
    id P and P + "-satype", "-salevel", "-sadir", "-osctype", "-osclevel", "-oscphase", "-oscspeed",
    "-oscshape", so they are saved with the scene; the oscillator's running state (wave table, read
    position, period) is kept here.

    Threads: getValue(), update() and restart() run on the render thread under the scene lock; the
    setters run under the same lock (scene loading and the editor's edits). getValue() and update()
    allocate nothing.
*/
class FxProperty
{
public:
    static constexpr int tableSize = 8000;
    static constexpr float oscRate = 44100.0f;

    /** Builds the wave table and writes the default value and the eight settings into the owner's
        tree (as numbers). The owner outlives the property. */
    FxProperty (FxAudioTracker* owner, const juce::String& displayName, const juce::String& id, float defaultValue,
                float minimum, float maximum);

    /** Clears the editor's current property when it is this one. */
    virtual ~FxProperty();

    /** Base value plus sound trigger plus oscillator, limited to minimum .. maximum. */
    float getValue() const noexcept;

    /** The stored base value (0 when missing or not a finite number). */
    float getBaseValue() const noexcept;
    void setBaseValue (float value);

    int getTriggerBand() const noexcept;
    float getTriggerLevel() const noexcept;
    float getTriggerDirection() const noexcept;
    int getOscType() const noexcept;

    /** Writes P-osctype; a type above 0 that differs from the running wave switches the wave. */
    void setOscType (int type);
    /** Writes P-osclevel; a new level rebuilds the wave table. */
    void setOscLevel (float level);
    /** Writes P-oscphase; the running wave shifts by the change of |x|'s fractional part. */
    void setOscPhase (float phaseValue);
    /** Writes P-oscspeed; the period becomes the note length of that index at the host tempo. */
    void setOscSpeed (float index);
    /** Writes P-oscshape only. */
    void setOscShape (float shapeValue);

    /** Advances the oscillator by one preview frame of elapsed milliseconds. */
    void update (float elapsedMilliseconds) noexcept;

    /** Restarts the oscillator at its phase (a tap-tempo restart). */
    void restart() noexcept;

    /** Reads the property from an element's attributes; missing or empty ones leave the current
        values, and every text read is kept as it was so that it is written back unchanged. */
    void loadXml (const juce::XmlElement& element);

    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::Identifier& getId() const noexcept { return ids[0]; }
    FxAudioTracker* getOwner() const noexcept { return owner; }
    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }

    /** The oscillator's read position in the wave table (tests and editors). */
    float getReadPosition() const noexcept { return readPosition; }
    /** The oscillator's cycles per second. */
    float getFrequency() const noexcept { return frequency; }
    /** The note-length index of the period, -1 until one is set. */
    int getNoteIndex() const noexcept { return noteIndex; }
    /** One entry of the wave table. */
    float getWaveTableValue (int index) const noexcept
    {
        return waveTable[(size_t) juce::jlimit (0, tableSize - 1, index)];
    }

    /** The names of the eight settings after the id, in their order in the tree. */
    static constexpr std::array<const char*, 8> subValueSuffixes{"-satype",   "-salevel",  "-sadir",    "-osctype",
                                                                 "-osclevel", "-oscphase", "-oscspeed", "-oscshape"};

private:
    enum SubValue
    {
        base = 0,
        satype,
        salevel,
        sadir,
        osctype,
        osclevel,
        oscphase,
        oscspeed,
        oscshape
    };

    const juce::var& valueOf (SubValue which) const noexcept;
    float numberOf (SubValue which, float fallback) const noexcept;

    void applyOscType (int type);
    void applyOscLevel (float level);
    void applyOscPhase (float phaseValue) noexcept;
    void applyOscSpeed (float index) noexcept;
    void syncToTempo (int index) noexcept;
    void readOscillator (bool force) noexcept;
    using WaveTable = std::array<float, tableSize>;

    void buildWaveTable() noexcept;
    static void computeWaveTable (WaveTable& table, int kind, float waveLevel, float waveShape) noexcept;
    void wrapReadPosition() noexcept;

    WaveTable waveTable{};
    float level = 0.5f;
    float shape = 0.5f;
    float phase = 0.0f;
    float frequency = 0.5f;
    float step = (float) tableSize * 0.5f / oscRate;
    float readPosition = 0.0f;
    float samplesPerCycle = oscRate / 0.5f;
    int waveType = 0;
    float lastTempo = 120.0f;
    int noteIndex = -1;

    FxAudioTracker* owner;
    juce::String displayName;
    std::array<juce::Identifier, 9> ids;
    float minimum, maximum;

    JUCE_DECLARE_NON_COPYABLE (FxProperty)
};
