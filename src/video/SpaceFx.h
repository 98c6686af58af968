#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class FxCompoundShape;

namespace juce
{
class Graphics;
}

/**
    The process-wide video effects engine. It holds the scenes (the edited one that presets load
    into and the editor edits, the idle one shown while effects are off, the displayed one the
    render passes draw, and the outgoing one fading out during a crossfade), collects the four audio
    band peaks and the elapsed audio time from the DMX universe, smooths the bands once per preview
    frame and renders the displayed scene at the preview or the output size.

    Threads and locks:
    - feedAudio() is for the audio thread: it only tries the FX-level lock and keeps what it could
      not hand over for its next call; it allocates nothing.
    - render() (render thread) holds the scene lock for the whole pass and takes the FX-level lock
      inside it.
    - Every scene change (preset loads, enable and disable, select, rename, resync and the editor's
      layer edits through ScopedSceneEdit) takes the scene lock. A scene read from XML is built
      before the lock is taken and swapped in under it. Listeners are told after the lock is
      released, on the message thread.
    - Scenes the render thread lets go (the end of a crossfade) are deleted on the message thread;
      scenes replaced on the message thread are deleted there, outside the lock.
    - resyncOscillators() may come from the audio thread (MIDI tap tempo): it never waits; when the
      scene is busy, the next render pass restarts the oscillators.
*/
class SpaceFx
{
public:
    /** Told on the message thread when the displayed scene or its selection changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sceneChanged() = 0;
    };

    /** The output sizes by resolution index, 0 to 8. */
    static constexpr std::array<std::array<int, 2>, 9> outputResolutions{{{640, 480},
                                                                          {640, 480},
                                                                          {640, 480},
                                                                          {640, 480},
                                                                          {800, 600},
                                                                          {1024, 768},
                                                                          {1280, 800},
                                                                          {1280, 720},
                                                                          {1920, 1080}}};

    static constexpr int previewWidth = 320;
    static constexpr int previewHeight = 240;

    SpaceFx();
    ~SpaceFx();

    /** The process-wide instance, created on first use. Any thread but the audio thread. */
    static SpaceFx* getInstance();

    /** The process-wide instance when it exists, else nullptr; never creates it. Any thread,
        and the one to use on the audio thread. */
    static SpaceFx* getExistingInstance() noexcept;

    /** Deletes the process-wide instance when it exists (shutdown and tests). Message thread,
        after the render thread has stopped. */
    static void deleteInstance();

    //==============================================================================
    /** Raises each band peak (Sub, Lo, Mid, Hi) to the given level and adds ms to the elapsed time.
        Audio thread; never blocks, allocates nothing. */
    void feedAudio (float sub, float lo, float mid, float hi, float ms) noexcept;

    /** The band peak collected so far, 0..3. */
    float getBandPeak (int band) const noexcept;

    /** Takes the four band peaks and the elapsed milliseconds and clears them. */
    void takeBandPeaks (std::array<float, 4>& peaks, float& elapsedMs) noexcept;

    /** The elapsed milliseconds collected so far. */
    float getElapsedMs() const noexcept;

    //==============================================================================
    /** Sets the output size from outputResolutions; an index outside the table is limited to it. */
    void setOutputResolution (int index);
    int getOutputResolution() const;

    /** The output size in pixels (under the FX-image lock). */
    std::array<int, 2> getOutputSize() const;

    //==============================================================================
    /** The crossfade time of the next scene load, seconds; 0 or less: a cut. */
    void setCrossfadeTime (float seconds) noexcept;
    float getCrossfadeTime() const noexcept;

    /** Restores the edited scene from an element "SpaceFx" or from none, switching effects on or
        off by its "fxEnabled" and crossfading when the crossfade time is above 0. Message thread. */
    void loadXml (const juce::XmlElement* element);

    /** A new element "SpaceFx" holding the edited scene. */
    std::unique_ptr<juce::XmlElement> createSpaceFxXml() const;

    /** Marks the edited scene enabled and displays it. */
    void enableEffects();

    /** Marks the edited scene disabled and displays a new empty scene instead. */
    void disableEffects();

    /** True while effects are shown (the edited scene is displayed). */
    bool areEffectsEnabled() const;

    //==============================================================================
    /** The layers of the displayed scene while effects are on, else of the edited scene. */
    int getNumShapes() const;

    /** Selects a layer of the displayed scene (an index outside the list selects nothing) and
        tells the listeners. Message thread. */
    void selectShape (int index);

    /** True when the displayed scene's selected layer is the projected area. */
    bool isProjectedAreaSelected() const;

    /** Renames a layer of the displayed scene and tells the listeners. Message thread. */
    void renameShape (int index, const juce::String& name);

    /** Restarts the oscillators of every layer of the displayed scene; never waits. Any thread. */
    void resyncOscillators() noexcept;

    //==============================================================================
    /** Draws the displayed scene (and the outgoing one over it during a crossfade) at the preview
        size, or the output size when isOutput. Render thread. */
    void render (juce::Graphics& g, bool isOutput);

    /** render() at a size of the caller's choosing (tools, tests). */
    void renderAt (juce::Graphics& g, bool isOutput, int width, int height);

    bool isCrossfading() const;
    float getCrossfadePosition() const;

    /** The scenes (shared, so they live while the caller holds them). Read and change them only
        inside a ScopedSceneEdit. */
    std::shared_ptr<FxCompoundShape> getEditedScene() const;
    std::shared_ptr<FxCompoundShape> getDisplayedScene() const;
    std::shared_ptr<FxCompoundShape> getOutgoingScene() const;

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Deletes the scenes the render thread let go. Message thread; also runs by itself there. */
    void releasePendingScenes();

    /**
        Holds the scene lock for an edit of the scenes (the editor's layer operations and property
        changes). When it ends it releases the lock and, when asked to, tells the listeners.
        Message thread.
    */
    class ScopedSceneEdit
    {
    public:
        explicit ScopedSceneEdit (SpaceFx& engine, bool notifyListeners = true);
        ~ScopedSceneEdit();

        FxCompoundShape& displayed() const;
        FxCompoundShape& edited() const;

    private:
        SpaceFx& spaceFx;
        bool notify;

        JUCE_DECLARE_NON_COPYABLE (ScopedSceneEdit)
    };

private:
    struct BandFollower
    {
        BandFollower() noexcept;
        float process (float x) noexcept;

        float gate, attackCoef, releaseCoef, envelope = 0.0f;
    };

    void notifyListeners();
    void applyPendingResync() noexcept;
    void releaseFromRenderThread (std::shared_ptr<FxCompoundShape> scene);

    // Guarded by the scene lock.
    bool fxEnabled = true;
    std::shared_ptr<FxCompoundShape> editedScene, idleScene, displayedScene, outgoingScene;
    float crossfadePosition = 0.0f;
    float crossfadeLength = 0.0f;
    bool crossfading = false;
    std::array<BandFollower, 4> bandFollowers;

    // Guarded by the FX-image lock.
    int outputResolution = 4;
    int outputWidth = 800, outputHeight = 600;

    // Guarded by the FX-level lock (the pending values are the audio thread's own).
    std::array<float, 4> bandPeaks{};
    float elapsedMs = 0.0f;
    std::array<std::atomic<float>, 4> pendingPeaks{};
    std::atomic<float> pendingMs{0.0f};

    std::atomic<float> crossfadeTime{0.0f};
    std::atomic<bool> resyncPending{false};

    // Message thread only.
    juce::Array<Listener*> listeners;

    juce::CriticalSection releaseLock;
    std::vector<std::shared_ptr<FxCompoundShape>> releasedScenes;

    JUCE_DECLARE_NON_COPYABLE (SpaceFx)
};
