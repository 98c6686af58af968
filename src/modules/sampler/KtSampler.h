#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/MidiReceiver.h"
#include "modules/sampler/KtPlayingNote.h"
#include "sampler/pads/KtPadParam.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class GAOneStringParam;
class IntegerParam;
class KtFreqParam;
class KtADspParam;
class KtEnumParam;
class KtHSdliderVolumeParam;
class KtIntegerParam;
class KtPanParam;
class KtPercentParam;
class KtResetParam;
class KtVolParam;
class KtWaveDirection;
class KtMidiExport;
class OutputPinS;
class SampleLibrary;

/**
    The pad sampler: 128 pads, each with velocity layers of audio samples, played by MIDI notes
    into 16 stereo outputs, with mute groups, mute and solo, a built-in kit and edit parameters that
    show and change one selected pad.

    Threads. The voices (a pool of 64, the oldest taken over when all sound) and the table of the
    pads' published layered samples belong to the audio thread. The message thread prepares
    layered samples completely and hands them over, with pans, filter retunes, mutes and stop-all
    requests, through per-pad mailboxes that the audio thread empties at its next note or tick; the
    layered samples it lets go of are deleted on the message thread. The pads' playing settings sit
    under the pad lock (KtLock), which the audio thread only tries. Work that loads files, rebuilds
    or reverses pads, and the status texts, run on the message thread: a change notified on another
    thread only flags the work for the sampler's timer.
*/
class KtSampler : public ADspModule, public MidiReceiver, public Observer, public KtPadOwner, private juce::Timer
{
public:
    static constexpr int numPads = 128;
    static constexpr int numOutputs = 16;
    static constexpr int numVoices = 64;

    /** Builds the outputs, parameters and pads and loads the built-in kit. Message thread. */
    KtSampler (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~KtSampler() override;

    //==============================================================================
    void tick (int numSamples) override;
    bool needsTick() const override { return true; }
    void sampleRateChanged() override;
    void paramClockTick (int numSamples) override;

    bool wantsNotes() override { return true; }
    bool wantsControllers() override { return false; }
    bool wantsProgramChanges() override { return false; }

    /** Notes to pads; true only when a pad matched the note. Audio thread. */
    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                     bool pass) override;

    void update (Observable* source, int code) override;

    //==============================================================================
    /** Loads the built-in kit of a tuning (true: "Equal") unless it is loaded. Message thread. */
    void loadBuiltInKit (bool tuning);

    /** The folder of the built-in kit: "Samples" in the installation folder. */
    static juce::File kitFolder();

    /** Copies the pad's settings into the edit parameters (nothing when it is selected). Message thread. */
    void selectPad (int padIndex);

    /** Copies a layer of the selected pad into the layer parameters. Message thread. */
    bool selectLayer (int layerIndex);

    void clearKit();
    void resetPads();
    void setKitName (const juce::String& name);
    bool groupHasSamples (int group) const;
    bool anyPadSoloed() const;

    /** Runs what was flagged for the message thread, and refreshes the status texts. Message thread. */
    void runMessageThreadWork();

    /** Sets "Size", "Pads", "Samples" and "Polyphony" where they changed. Message thread. */
    void refreshStatusTexts();

    //==============================================================================
    // The edit handlers: copy an edit parameter into the selected pad and label the parameter.
    void editVolume (int pad, int code);
    void editPan (int pad, int code);
    void editAttack (int pad, int code);
    void editRelease (int pad, int code);
    void editAmpMod (int pad, int code);
    void editAttackMod (int pad, int code);
    void editFilterMode (int pad, int code);
    void editFreq (int pad, int code);
    void editFilterQ (int pad, int code);
    void editFilterVel (int pad, int code);
    void editDirection (int pad, int code);
    void editCoarse (int pad, int code);
    void editFine (int pad, int code);
    void editMuteGroup (int pad, int code);
    void editTrigger (int pad, int code);
    void editOutput (int pad, int code);

    //==============================================================================
    // KtPadOwner
    std::atomic<bool>& getPadBusyFlag() noexcept override { return padBusy; }
    bool addLibrarySample (const juce::String& path, int pad, std::int16_t velocityLow, std::int16_t velocityHigh,
                           int start, int end) override;
    void removeLibraryEntry (int pad) override;
    SampleLibrary* getSampleLibrary() noexcept override { return library.get(); }
    void requestStopAll() noexcept override;
    void publishPad (int pad, LayeredSample* layered) override;
    void panPad (int pad, float samplePan) noexcept override;

    //==============================================================================
    KtPadParam& getPad (int index) const { return *pads[(size_t) index]; }
    int getSelectedPad() const noexcept { return selectedPad; }
    int getSelectedLayer() const noexcept { return selectedLayer; }
    bool isMidiFollowOn() const noexcept { return midiFollow.load (std::memory_order_relaxed); }
    OutputPinS* getOutput (int index) const noexcept { return outputs[(size_t) index]; }

    /** The number of sounding voices, as the audio thread last counted them. */
    int getPolyphony() const noexcept { return polyphony.load (std::memory_order_relaxed); }

    /** The voices of the audio thread, in start order (for tests on the audio thread's side). */
    int getActiveVoiceCount() const noexcept { return activeCount; }
    const KtPlayingNote& getActiveVoice (int index) const noexcept { return *active[(size_t) index]; }

private:
    struct PadMailbox
    {
        std::atomic<std::uintptr_t> incoming{0}; // a LayeredSample* with a holder, or emptyPad
        std::atomic<float> samplePan{0.0f};
        std::atomic<std::uint32_t> panSerial{0};
        std::atomic<float> retuneFrequency{0.0f};
        std::atomic<float> retuneQ{0.0f};
        std::atomic<std::uint32_t> retuneSerial{0};
    };

    struct PlayedPad
    {
        LayeredSample* layered = nullptr; // one holder, the audio thread's
        std::uint32_t panSerial = 0;
        std::uint32_t retuneSerial = 0;
        bool muted = false;
    };

    void applyMailboxes() noexcept;
    KtPlayingNote* takeVoice() noexcept;
    void endVoice (int activeIndex) noexcept;
    void endVoicesOfPad (int pad) noexcept;
    void endAllVoices() noexcept;
    void padStateChanged (KtPadParam& pad);
    void applyVoiceMutes() noexcept;
    void label (ADspParam& param, int pad);
    void retuneVoicesOfPad (int pad);
    int indexOfObserved (Observable* source) const noexcept;
    void timerCallback() override;

    // Kit and selection
    std::array<bool, 2> kitLoaded{};
    int selectedLayer = -1;
    int selectedPad = -1;

    std::unique_ptr<SampleLibrary> library;
    std::array<OutputPinS*, numOutputs> outputs{};

    IntegerParam* pitch = nullptr;
    EnumParam* midiFollowParam = nullptr;
    std::array<EnumParam*, 8> groupIds{};
    GAOneStringParam* kitName = nullptr;
    GAOneStringParam* padsText = nullptr;
    GAOneStringParam* samplesText = nullptr;
    GAOneStringParam* sizeText = nullptr;
    GAOneStringParam* polyphonyText = nullptr;
    KtFreqParam* freq = nullptr;
    KtEnumParam* filterMode = nullptr;
    KtADspParam* filterQ = nullptr;
    KtPercentParam* filterVel = nullptr;
    KtWaveDirection* direction = nullptr;
    KtIntegerParam* coarse = nullptr;
    KtIntegerParam* fine = nullptr;
    EnumParam* muteGroup = nullptr;
    EnumParam* trigger = nullptr;
    EnumParam* output = nullptr;
    KtVolParam* volume = nullptr;
    KtPanParam* pan = nullptr;
    KtPercentParam* attack = nullptr;
    KtPercentParam* release = nullptr;
    KtPercentParam* ampMod = nullptr;
    KtPercentParam* attackMod = nullptr;
    KtHSdliderVolumeParam* layerVol = nullptr;
    KtIntegerParam* layerCoarse = nullptr;
    KtIntegerParam* layerFine = nullptr;
    EnumParam* fullLevel = nullptr;
    KtResetParam* reset = nullptr;
    ADspParam* soloAttack = nullptr;
    ADspParam* soloDecay = nullptr;
    EnumParam* tuning = nullptr;

    std::vector<std::unique_ptr<KtPadParam>> pads;
    std::vector<ADspParam*> observed; // the observed parameters, by their deferral bit
    std::atomic<std::uint64_t> deferred{0};
    std::atomic<int> followRequest{-1}; // pad × 1024 + layer, from the audio thread

    // Shared between the threads
    std::atomic<bool> padBusy{false};
    std::atomic<bool> midiFollow{true};
    std::atomic<bool> stopAllRequested{false};
    std::atomic<bool> mailboxesDirty{false};
    std::atomic<int> polyphony{0};
    std::array<PadMailbox, numPads> mailboxes;

    // The audio thread's own
    std::array<PlayedPad, numPads> played;
    std::vector<std::unique_ptr<KtPlayingNote>> voicePool;
    std::array<KtPlayingNote*, numVoices> active{};
    int activeCount = 0;
    std::array<KtPlayingNote*, numVoices> freeVoices{};
    int freeCount = 0;

    // Status texts last shown
    int shownPolyphony = 0;
    float shownSize = 0.0f;
    int shownPads = 0;
    int shownLayers = 0;
    int timerTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KtSampler)
};
