#pragma once

#include "engine/params/EnumParam.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

class LayeredSample;
class SampleLibrary;

/** The change codes that pads send. */
namespace PadChange
{
inline constexpr int layerAdded = 24;
inline constexpr int padsReset = 25;
inline constexpr int noteFollowed = 30;
inline constexpr int directionChanged = 33;
inline constexpr int nameChanging = 34;
inline constexpr int editRefreshed = 36;
inline constexpr int notePlayed = 37;
inline constexpr int nameChanged = 44;
} // namespace PadChange

/** The note name of a MIDI note: "[C-2]" for 0, "[C3]" for 60, "[G8]" for 127 (sharps only). */
juce::String padNoteName (int note);

//==============================================================================
/**
    What a pad needs of the sampler that owns it. Pads are known to the sampler by their index
    (0..127) everywhere: in the library, in the voices and in the requests below.
*/
class KtPadOwner
{
public:
    virtual ~KtPadOwner() = default;

    /** The flag of the KtLock over the pads' playing settings. */
    virtual std::atomic<bool>& getPadBusyFlag() noexcept = 0;

    /** Registers one layer's file with the library under the pad index. Message thread. */
    virtual bool addLibrarySample (const juce::String& path, int pad, std::int16_t velocityLow,
                                   std::int16_t velocityHigh, int start, int end) = 0;

    /** Drops the library's entry of the pad index. Message thread. */
    virtual void removeLibraryEntry (int pad) = 0;

    /** The library, or null. */
    virtual SampleLibrary* getSampleLibrary() noexcept = 0;

    /** Asks the audio thread to end every sounding voice at its next look. Any thread. */
    virtual void requestStopAll() noexcept = 0;

    /**
        Hands the pad's prepared layered sample (null: none) to the audio thread, which ends the
        pad's sounding voices and plays new notes from it. Message thread.
    */
    virtual void publishPad (int pad, LayeredSample* layered) = 0;

    /** Asks the audio thread to give the pad's Samples the shaped pan (-1..1). Any thread. */
    virtual void panPad (int pad, float samplePan) noexcept = 0;
};

//==============================================================================
/** One velocity layer of a pad. */
class KtSample
{
public:
    virtual ~KtSample() = default;

    juce::String path;
    std::int32_t velocityLow = 0;
    std::int32_t velocityHigh = 127;
    float gain = 1.0f;
    std::int32_t coarse = 0;
    std::int32_t fine = 0;
    std::int32_t fileStart = 0;
    std::int32_t fileEnd = 0;
    std::int32_t playStart = -1; ///< counted from fileStart; -1 = not set
    std::int32_t playEnd = -1;   ///< exclusive, counted from fileStart; -1 = not set
    KtPadOwner* owner = nullptr;
};

//==============================================================================
/**
    A pad of the pad sampler: a choice among the pad states ("OFF", "ON", "SEL", "MUTE",
    "SOLO_ON", "SOLO_OFF", "MUTE_OFF") that also holds what the pad plays and how.

    The playing settings are written on the message thread with the owner's KtLock held and read
    by the audio thread under the same lock (tried once); the mute and solo flags are atomic and
    may change on any thread. Layers change, and Samples are prepared, only on the message thread.
*/
class KtPadParam : public EnumParam
{
public:
    /** The pad states, by index. */
    enum State
    {
        off = 0,
        on = 1,
        sel = 2,
        mute = 3,
        soloOn = 4,
        soloOff = 5,
        muteOff = 6
    };

    static const char* const stateNames[7];

    /** Pad `index` of the owner's module, in display group `group`, playing MIDI note `note`. */
    KtPadParam (KtPadOwner* owner, ADspModule* module, std::uint64_t group, int index, int note,
                const juce::String& name);

    ~KtPadParam() override;

    /** The name, a blank and the note name. */
    juce::String displayName() const;

    /** Sets the name; notifies code 34, then 44. */
    void setName (const juce::String& newName);

    /** Plays the pad backwards or forwards; false (nothing rebuilt) when unchanged. Message thread. */
    bool setReverse (bool shouldReverse);

    /** Output pair 0..15; true when the value had to be clamped. */
    bool setOutputPair (int pair);

    /** Pan 0 (left) .. 1 (right) for the pad and its Samples; false for values outside, changing nothing. */
    bool setPan (float x);

    /** Derives the name from the first layer's file name; clears it when there are no layers. */
    void updateNameFromLayers();

    /** Registers the layers afresh with the library, prepares their Samples and publishes them. Message thread. */
    void rebuildSamples();

    /** Adds the file as a new layer; a missing path or a folder shows "Sample not found". Message thread. */
    void loadSampleFile (const juce::String& path);

    /** Appends a layer over frames fileStart..fileEnd of the file and rebuilds. Message thread. */
    void addLayer (const juce::String& path, int fileStart, int fileEnd);

    /** The first layer with velocityLow < velocity <= velocityHigh; false (index untouched) when none. */
    bool findLayerForVelocity (int velocity, int& layerIndex) const;

    bool setLayerGain (int layerIndex, float gain);
    bool setLayerCoarse (int layerIndex, int semitones);
    bool setLayerFine (int layerIndex, int cents);

    /** Removes every layer (without rebuilding). Message thread. */
    void clearLayers();

    /** Takes every pad setting of the other pad (layers copied); name, value, entries and observers stay. */
    void copyFrom (const KtPadParam& other);

    //==============================================================================
    const int index; ///< the pad's position in the sampler (0..127)
    std::int32_t note = 0;
    KtPadOwner* owner = nullptr;
    juce::String padName;
    std::vector<KtSample> layers;
    bool reversed = false;
    std::atomic<bool> muted{false};
    std::atomic<bool> soloed{false};
    float coarse = 0.0f;
    float coarseValue = 0.0f;
    float fine = 0.0f;
    float volume = 1.0f;
    float pan = 0.5f;
    std::int32_t muteGroup = 0;
    std::int32_t trigger = 0;
    std::int32_t output = 0;
    float attack = 0.0f;
    float release = 1.0f;
    float attackMod = 0.0f;
    float ampMod = 1.0f;
    std::int32_t filterMode = 0;
    float filterModeValue = 0.0f;
    float filterFreq = 1500.0f;
    float filterQ = 1.0f;
    float filterVel = 0.0f;
    bool fullLevel = false;
    std::uint64_t group = 0;

private:
    void prepareSamples (LayeredSample& layered, const std::vector<KtSample>& registered);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KtPadParam)
};
