/*
 * Runs the scenes and audio levels behind the effects picture. feedAudio collects peaks and time,
 * and a preview pass of renderAt takes them, smooths them, passes them to the scenes, draws and
 * moves the crossfade on. An output pass draws with the state the last preview pass left. Loading,
 * enabling and disabling swap shared scene pointers under the scene lock, and the replaced scenes
 * are kept alive until after it is released, so their destruction does not hold up rendering. A
 * scene that finishes fading out goes through releasedScenes, which releasePendingScenes empties.
 */
#include "video/SpaceFx.h"

#include "platform/Locks.h"
#include "platform/MessageThread.h"
#include "video/FxCompoundShape.h"
#include "video/FxEnvironment.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
std::atomic<SpaceFx*> instancePointer{nullptr};

// A function-local static is built on the first call, so the lock exists however early getInstance
// runs.
juce::CriticalSection& instanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

//==============================================================================
// The DMX engine's sound-to-light follower at rate 44100, gain 1, attack 1 and release 60, stepped
// once per preview frame.
SpaceFx::BandFollower::BandFollower() noexcept
{
    constexpr float rate = 44100.0f;
    constexpr float attack = 1.0f;
    constexpr float release = 60.0f;

    // The exponent is (-96 + 9.6) * 0.05 = -4.32, a gate of about 0.000048; process treats
    // anything lower as silence.
    gate = (float) std::pow (10.0, (double) ((-96.0f - attack * -9.6f) * 0.05f));
    // Each coefficient is the share of the old envelope kept per step: exp (-1000 / 441), about
    // 0.10, when rising, and exp (-1000 / 3527), about 0.75, when falling.
    attackCoef = std::exp (-1000.0f / (rate * (attack * 0.01f)));
    releaseCoef = std::exp (-1000.0f / (rate * (release * 0.001333f)));
}

float SpaceFx::BandFollower::process (float x) noexcept
{
    // A NaN or infinity would otherwise stay in the envelope for good, since each step feeds the
    // last one back.
    if (!std::isfinite (x))
        x = 0.0f;

    const float in = x >= gate ? std::abs (x) : 0.0f;
    const float c = envelope >= in ? releaseCoef : attackCoef;
    // From 0, an input of 1 gives about 0.90, and a following 0 gives about 0.67. The tiny
    // constant makes silence settle near 4e-20 instead of decaying into slow subnormal numbers.
    envelope = (1.0f - c) * in + c * envelope + 1e-20f;
    return envelope;
}

//==============================================================================
SpaceFx::SpaceFx()
{
    // With effects on, edited and displayed are the same object; the swaps below keep this rule,
    // and the idle scene is needed only while effects are off.
    editedScene = FxCompoundShape::makeScene();
    displayedScene = editedScene;
}

SpaceFx::~SpaceFx()
{
    const juce::ScopedLock sl (releaseLock);
    releasedScenes.clear();
}

SpaceFx* SpaceFx::getInstance()
{
    if (auto* existing = instancePointer.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (instanceLock());

    // Checked again under the lock, because another thread may have created the instance between
    // the first check and here.
    if (auto* existing = instancePointer.load (std::memory_order_acquire))
        return existing;

    auto* created = new SpaceFx();
    instancePointer.store (created, std::memory_order_release);
    return created;
}

SpaceFx* SpaceFx::getExistingInstance() noexcept
{
    return instancePointer.load (std::memory_order_acquire);
}

void SpaceFx::deleteInstance()
{
    const juce::ScopedLock sl (instanceLock());
    // The pointer is cleared before the destructor runs, so a late getExistingInstance call gets
    // nullptr rather than an object being destroyed.
    delete instancePointer.exchange (nullptr, std::memory_order_acq_rel);
}

//==============================================================================
void SpaceFx::feedAudio (float sub, float lo, float mid, float hi, float ms) noexcept
{
    const std::array<float, 4> levels{sub, lo, mid, hi};

    // The audio thread never waits for the renderer: when the lock is busy, the levels and the time
    // wait for the next call.
    const juce::ScopedTryLock sl (platform::fxLevelLock());

    if (!sl.isLocked())
    {
        // A plain load and store is enough to raise a peak, because the audio thread alone touches
        // the pending values. Peaks keep their maximum while time adds up: a missed call of 5 ms
        // followed by a successful one of 5 ms hands over 10 ms.
        for (size_t k = 0; k < levels.size(); ++k)
            if (levels[k] > pendingPeaks[k].load (std::memory_order_relaxed))
                pendingPeaks[k].store (levels[k], std::memory_order_relaxed);

        pendingMs.store (pendingMs.load (std::memory_order_relaxed) + ms, std::memory_order_relaxed);
        return;
    }

    for (size_t k = 0; k < levels.size(); ++k)
    {
        // The exchange empties the pending peak as it is read, so a level kept from a busy call is
        // counted once.
        const float level = juce::jmax (levels[k], pendingPeaks[k].exchange (0.0f, std::memory_order_relaxed));

        if (level > bandPeaks[k])
            bandPeaks[k] = level;
    }

    elapsedMs += ms + pendingMs.exchange (0.0f, std::memory_order_relaxed);
}

float SpaceFx::getBandPeak (int band) const noexcept
{
    if (band < 0 || band >= (int) bandPeaks.size())
        return 0.0f;

    const juce::ScopedLock sl (platform::fxLevelLock());
    return bandPeaks[(size_t) band];
}

void SpaceFx::takeBandPeaks (std::array<float, 4>& peaks, float& elapsed) noexcept
{
    // Copying and clearing under one lock means a peak fed in between cannot be lost.
    const juce::ScopedLock sl (platform::fxLevelLock());
    peaks = bandPeaks;
    elapsed = elapsedMs;
    bandPeaks.fill (0.0f);
    elapsedMs = 0.0f;
}

float SpaceFx::getElapsedMs() const noexcept
{
    const juce::ScopedLock sl (platform::fxLevelLock());
    return elapsedMs;
}

//==============================================================================
void SpaceFx::setOutputResolution (int index)
{
    // Limiting comes first because the index is used on the table unchecked: 20 becomes 8, which
    // gives 1920 by 1080.
    index = juce::jlimit (0, (int) outputResolutions.size() - 1, index);

    const juce::ScopedLock sl (platform::fxImageLock());
    outputResolution = index;
    outputWidth = outputResolutions[(size_t) index][0];
    outputHeight = outputResolutions[(size_t) index][1];
}

int SpaceFx::getOutputResolution() const
{
    const juce::ScopedLock sl (platform::fxImageLock());
    return outputResolution;
}

std::array<int, 2> SpaceFx::getOutputSize() const
{
    const juce::ScopedLock sl (platform::fxImageLock());
    return {outputWidth, outputHeight};
}

void SpaceFx::setCrossfadeTime (float seconds) noexcept
{
    crossfadeTime.store (seconds, std::memory_order_relaxed);
}

float SpaceFx::getCrossfadeTime() const noexcept
{
    return crossfadeTime.load (std::memory_order_relaxed);
}

//==============================================================================
void SpaceFx::loadXml (const juce::XmlElement* element)
{
    releasePendingScenes();

    // Everything that reads XML or builds layers happens before the lock.
    auto loaded = element != nullptr ? FxCompoundShape::makeSceneFromXml (*element) : nullptr;
    // Built even if it turns out not to be needed, so that no scene is created under the lock. The
    // released list is also declared outside the locked block and takes over the replaced
    // pointers.
    auto fresh = FxCompoundShape::makeScene();
    std::vector<std::shared_ptr<FxCompoundShape>> released;

    {
        const juce::ScopedLock sl (platform::sceneLock());

        const bool wasEnabled = fxEnabled;
        fxEnabled = true;

        // A missing element or attribute leaves effects on; a value of 0 or below turns them off.
        if (element != nullptr && element->hasAttribute ("fxEnabled"))
            fxEnabled = element->getIntAttribute ("fxEnabled") > 0;

        if (wasEnabled && !fxEnabled)
        {
            // The scene on screen stays on screen; the preset's scene is only for editing.
            released.push_back (std::move (idleScene));
            idleScene = editedScene;
            editedScene = fresh;
        }

        // Also reached when effects were off before. The displayed scene is then the idle one,
        // which displayedScene still holds after this move, so it can become the outgoing scene.
        if (fxEnabled)
        {
            released.push_back (std::move (idleScene));
            idleScene = nullptr;

            const float length = crossfadeTime.load (std::memory_order_relaxed);

            // An infinite length is refused because its step per frame would be 0 and the fade
            // would never end.
            if (length > 0.0f && std::isfinite (length))
            {
                crossfading = true;
                crossfadePosition = 0.0f;
                crossfadeLength = length;
                // A load during a running fade drops the older outgoing scene and starts again at
                // 0 from the scene now displayed.
                released.push_back (std::move (outgoingScene));
                outgoingScene = displayedScene;
                // If effects were on, outgoingScene shares this object and keeps it alive; if they
                // were off, it was never on screen and can go.
                released.push_back (std::move (editedScene));
                editedScene = fresh;
                displayedScene = editedScene;
            }
        }

        // Replaces the fresh scene set above, or the previous edited scene when there was no
        // crossfade.
        if (loaded != nullptr)
        {
            released.push_back (std::move (editedScene));
            editedScene = loaded;
        }

        // Set last, because the steps above may have replaced both the edited and the idle scene.
        displayedScene = fxEnabled ? editedScene : idleScene;
    }

    // The lock is free by now, so scenes whose last reference is here are destroyed without making
    // a render pass wait, and before listeners run.
    released.clear();
    notifyListeners();
}

std::unique_ptr<juce::XmlElement> SpaceFx::createSpaceFxXml() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return editedScene->createSpaceFxXml();
}

void SpaceFx::enableEffects()
{
    // Declared outside the locked block, so a scene that loses its last reference here is
    // destroyed after the lock is released.
    std::shared_ptr<FxCompoundShape> released;

    {
        const juce::ScopedLock sl (platform::sceneLock());
        editedScene->enabled = true;
        released = displayedScene;
        displayedScene = editedScene;
        fxEnabled = true;
    }
}

void SpaceFx::disableEffects()
{
    auto fresh = FxCompoundShape::makeScene();
    std::shared_ptr<FxCompoundShape> released;

    {
        const juce::ScopedLock sl (platform::sceneLock());
        editedScene->enabled = false;
        // If effects were already off, this is the scene on display; holding it here delays its
        // destruction until after the lock.
        released = std::move (idleScene);
        idleScene = fresh;
        displayedScene = idleScene;
        fxEnabled = false;
    }
}

bool SpaceFx::areEffectsEnabled() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return fxEnabled;
}

//==============================================================================
int SpaceFx::getNumShapes() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return (fxEnabled ? displayedScene : editedScene)->getNumLayers();
}

void SpaceFx::selectShape (int index)
{
    {
        const juce::ScopedLock sl (platform::sceneLock());
        displayedScene->select (index);
    }

    notifyListeners();
}

bool SpaceFx::isProjectedAreaSelected() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    const auto* layer = displayedScene->getSelectedLayer();
    return layer != nullptr && layer->type == FxShape::projectedAreaLayer;
}

void SpaceFx::renameShape (int index, const juce::String& name)
{
    {
        const juce::ScopedLock sl (platform::sceneLock());

        if (auto* layer = displayedScene->getLayer (index))
            layer->setName (name);
    }

    notifyListeners();
}

void SpaceFx::resyncOscillators() noexcept
{
    // The flag is set before the lock is tried, so if the scene is busy the request is already
    // there for the next render pass.
    resyncPending.store (true);
    const juce::ScopedTryLock sl (platform::sceneLock());

    if (sl.isLocked())
        applyPendingResync();
}

void SpaceFx::applyPendingResync() noexcept
{
    // The exchange consumes the request, so several made before a pass cause one restart. The
    // caller must hold the scene lock.
    if (resyncPending.exchange (false))
        displayedScene->resyncLayerOscillators();
}

//==============================================================================
void SpaceFx::render (juce::Graphics& g, bool isOutput)
{
    if (isOutput)
    {
        // The size is copied and the image lock released before renderAt takes the scene lock, so
        // the two are not held together here.
        const auto size = getOutputSize();
        renderAt (g, true, size[0], size[1]);
    }
    else
    {
        renderAt (g, false, previewWidth, previewHeight);
    }
}

void SpaceFx::renderAt (juce::Graphics& g, bool isOutput, int width, int height)
{
    const int rate = fx::renderRate.load (std::memory_order_relaxed);

    if (rate <= 0)
        return;

    {
        const juce::ScopedLock sl (platform::sceneLock());
        applyPendingResync();

        // Decided once for the whole pass, so updating, fading and drawing agree on whether there
        // is an outgoing scene.
        const bool fading = crossfading && outgoingScene != nullptr;

        // Taking the peaks clears them and process moves the followers on, so an output pass must
        // do neither, or the next preview pass would miss levels.
        if (!isOutput)
        {
            std::array<float, 4> peaks{};
            float elapsed = 0.0f;
            takeBandPeaks (peaks, elapsed);

            std::array<float, 4> smoothed{};

            for (size_t k = 0; k < smoothed.size(); ++k)
                smoothed[k] = bandFollowers[k].process (peaks[k]);

            displayedScene->updateTrackers (elapsed, smoothed[0], smoothed[1], smoothed[2], smoothed[3]);

            if (fading)
                outgoingScene->updateTrackers (elapsed, smoothed[0], smoothed[1], smoothed[2], smoothed[3]);
        }

        // Undoes the partial alpha that an earlier fade pass left on the scene.
        displayedScene->setFadeAlpha (1.0f);

        if (fading)
        {
            displayedScene->setFadeAlpha (crossfadePosition);
            outgoingScene->setFadeAlpha (1.0f - crossfadePosition);
        }

        displayedScene->draw (g, isOutput, (float) width, (float) height);

        if (fading)
            outgoingScene->draw (g, isOutput, (float) width, (float) height);

        if (!isOutput && crossfading)
        {
            // At rate 40 and a length of 2 seconds the fade takes 80 preview passes, each adding
            // 1/80. A product of 0 adds 2, which ends the fade at once.
            const float frames = (float) rate * crossfadeLength;
            crossfadePosition += frames > 0.0f ? 1.0f / frames : 2.0f;

            // Written as a negation so that a NaN position ends the fade as well.
            if (!(crossfadePosition <= 1.0f))
            {
                crossfadePosition = 0.0f;
                crossfading = false;
                // Handed over instead of reset, because this pass still holds the scene lock and
                // may be on the render thread.
                releaseFromRenderThread (std::move (outgoingScene));
                outgoingScene = nullptr;
            }
        }
    }

    // On the message thread releaseFromRenderThread posts no callback, so a scene queued above is
    // deleted here, after the scene lock is released.
    if (platform::isMessageThread())
        releasePendingScenes();
}

bool SpaceFx::isCrossfading() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return crossfading;
}

float SpaceFx::getCrossfadePosition() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return crossfadePosition;
}

std::shared_ptr<FxCompoundShape> SpaceFx::getEditedScene() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return editedScene;
}

std::shared_ptr<FxCompoundShape> SpaceFx::getDisplayedScene() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return displayedScene;
}

std::shared_ptr<FxCompoundShape> SpaceFx::getOutgoingScene() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return outgoingScene;
}

//==============================================================================
void SpaceFx::releaseFromRenderThread (std::shared_ptr<FxCompoundShape> scene)
{
    if (scene == nullptr)
        return;

    {
        const juce::ScopedLock sl (releaseLock);
        releasedScenes.push_back (std::move (scene));
    }

    // With no message manager nothing is posted, and the scene waits in the list for the next
    // releasePendingScenes call.
    if (!platform::isMessageThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync (
            []
            {
                // The instance is looked up when the message runs, as the engine may have been
                // deleted since it was posted.
                if (auto* engine = SpaceFx::getExistingInstance())
                    engine->releasePendingScenes();
            });
}

void SpaceFx::releasePendingScenes()
{
    std::vector<std::shared_ptr<FxCompoundShape>> released;

    {
        const juce::ScopedLock sl (releaseLock);
        // The swap keeps the lock short; the scenes are destroyed when the local list goes out of
        // scope, after the lock is released.
        released.swap (releasedScenes);
    }
}

//==============================================================================
void SpaceFx::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void SpaceFx::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void SpaceFx::notifyListeners()
{
    // Iterates over a copy so that callbacks may add or remove listeners. One removed during the
    // round is skipped by the contains check, and one added is first told next time.
    const auto snapshot = listeners;

    for (int i = snapshot.size(); --i >= 0;)
        if (listeners.contains (snapshot.getUnchecked (i)))
            snapshot.getUnchecked (i)->sceneChanged();
}

//==============================================================================
SpaceFx::ScopedSceneEdit::ScopedSceneEdit (SpaceFx& engine, bool notifyListeners)
    : spaceFx (engine), notify (notifyListeners)
{
    // Entered by hand rather than through a scoped lock, so the destructor can release it before
    // telling listeners. The lock is re-entrant: an edit nested in another one notifies while the
    // outer edit still holds it.
    platform::sceneLock().enter();
}

SpaceFx::ScopedSceneEdit::~ScopedSceneEdit()
{
    platform::sceneLock().exit();

    if (notify)
        spaceFx.notifyListeners();
}

FxCompoundShape& SpaceFx::ScopedSceneEdit::displayed() const
{
    // The reference is good for the life of the edit; afterwards a load may replace the scene.
    return *spaceFx.displayedScene;
}

FxCompoundShape& SpaceFx::ScopedSceneEdit::edited() const
{
    return *spaceFx.editedScene;
}
