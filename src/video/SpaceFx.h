#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

/**
    The video effects engine as far as the lighting engine reaches it: a process-wide singleton that
    collects the four audio band peaks and the elapsed time (under the FX-level lock), keeps the
    output resolution index and the crossfade time, and keeps the scene element of the last preset.
    The scene itself, its rendering and its oscillators come with the video engine.

    Threads: getInstance() is safe from any thread. feedAudio() only tries the FX-level lock (it
    keeps what it could not hand over for its next call); the band and time readers take it. The scene element
    is guarded by the scene lock; loadXml() and createSpaceFxXml() are for the message thread.
*/
class SpaceFx
{
public:
    SpaceFx();
    ~SpaceFx();

    /** The process-wide instance, created on first use. Any thread. */
    static SpaceFx* getInstance();

    /** The process-wide instance when it exists, else nullptr; never creates it. Any thread,
        and the one to use on the audio thread. */
    static SpaceFx* getExistingInstance() noexcept;

    /** Deletes the process-wide instance when it exists (shutdown and tests). Message thread. */
    static void deleteInstance();

    /** Raises each band peak (Sub, Lo, Mid, Hi) to the given level and adds ms to the elapsed time. */
    void feedAudio (float sub, float lo, float mid, float hi, float ms) noexcept;

    /** The band peak collected so far, 0..3. */
    float getBandPeak (int band) const noexcept;

    /** Takes the four band peaks and the elapsed milliseconds and clears them (the renderer's read). */
    void takeBandPeaks (std::array<float, 4>& peaks, float& elapsedMs) noexcept;

    /** The elapsed milliseconds collected so far. */
    float getElapsedMs() const noexcept;

    /** Stores the output resolution index. */
    void setOutputResolution (int index);
    int getOutputResolution() const;

    /** Restarts the scene's oscillators; nothing until the scene exists. */
    void resyncOscillators() {}

    /** The crossfade time of the next scene load, seconds. */
    void setCrossfadeTime (float seconds) noexcept;
    float getCrossfadeTime() const noexcept;

    /** Restores the scene from an element "SpaceFx" (a copy is kept), or from none (the scene is empty). */
    void loadXml (const juce::XmlElement* element);

    /** A new element "SpaceFx" holding the scene: a copy of the last loaded one, or an empty element. */
    std::unique_ptr<juce::XmlElement> createSpaceFxXml() const;

    /**
        Video effects on: under the scene lock, the edited scene is marked enabled and displayed, and
        the effects-enabled flag is set. Message thread.
    */
    void enableEffects();

    /**
        Video effects off: under the scene lock, the edited scene is marked disabled and an empty
        scene is displayed in its place. Message thread.
    */
    void disableEffects();

    /** True while the edited scene is enabled and displayed (the state after construction). */
    bool areEffectsEnabled() const;

private:
    std::array<float, 4> bandPeaks{};
    float elapsedMs = 0.0f;
    std::array<std::atomic<float>, 4> pendingPeaks{};
    std::atomic<float> pendingMs{0.0f};
    std::atomic<float> crossfadeTime{0.0f};
    int outputResolution = 4;
    std::unique_ptr<juce::XmlElement> scene;
    bool effectsEnabled = true;

    JUCE_DECLARE_NON_COPYABLE (SpaceFx)
};
