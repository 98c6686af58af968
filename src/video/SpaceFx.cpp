#include "video/SpaceFx.h"

#include "platform/Locks.h"

namespace
{
std::atomic<SpaceFx*> instancePointer{nullptr};

juce::CriticalSection& instanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

SpaceFx::SpaceFx() = default;

SpaceFx::~SpaceFx() = default;

SpaceFx* SpaceFx::getInstance()
{
    if (auto* existing = instancePointer.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (instanceLock());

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
    delete instancePointer.exchange (nullptr, std::memory_order_acq_rel);
}

void SpaceFx::feedAudio (float sub, float lo, float mid, float hi, float ms) noexcept
{
    const std::array<float, 4> levels{sub, lo, mid, hi};

    // The audio thread never waits for the renderer: when the lock is busy, the levels and the time
    // wait for the next call.
    const juce::ScopedTryLock sl (platform::fxLevelLock());

    if (!sl.isLocked())
    {
        for (size_t k = 0; k < levels.size(); ++k)
            if (levels[k] > pendingPeaks[k].load (std::memory_order_relaxed))
                pendingPeaks[k].store (levels[k], std::memory_order_relaxed);

        pendingMs.store (pendingMs.load (std::memory_order_relaxed) + ms, std::memory_order_relaxed);
        return;
    }

    for (size_t k = 0; k < levels.size(); ++k)
    {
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

void SpaceFx::setOutputResolution (int index)
{
    const juce::ScopedLock sl (platform::sceneLock());
    outputResolution = index;
}

int SpaceFx::getOutputResolution() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return outputResolution;
}

void SpaceFx::setCrossfadeTime (float seconds) noexcept
{
    crossfadeTime.store (seconds, std::memory_order_relaxed);
}

float SpaceFx::getCrossfadeTime() const noexcept
{
    return crossfadeTime.load (std::memory_order_relaxed);
}

void SpaceFx::loadXml (const juce::XmlElement* element)
{
    auto copy = element != nullptr ? std::make_unique<juce::XmlElement> (*element) : nullptr;

    const juce::ScopedLock sl (platform::sceneLock());
    scene = std::move (copy);
}

std::unique_ptr<juce::XmlElement> SpaceFx::createSpaceFxXml() const
{
    const juce::ScopedLock sl (platform::sceneLock());

    if (scene != nullptr)
        return std::make_unique<juce::XmlElement> (*scene);

    return std::make_unique<juce::XmlElement> ("SpaceFx");
}

void SpaceFx::enableEffects()
{
    const juce::ScopedLock sl (platform::sceneLock());
    effectsEnabled = true;
}

void SpaceFx::disableEffects()
{
    const juce::ScopedLock sl (platform::sceneLock());
    effectsEnabled = false;
}

bool SpaceFx::areEffectsEnabled() const
{
    const juce::ScopedLock sl (platform::sceneLock());
    return effectsEnabled;
}
