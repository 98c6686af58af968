/*
 * Holds the levels and time that setLevels stores for one frame, and hands a level back by its
 * band number.
 */
#include "video/FxAudioTracker.h"

FxAudioTracker::FxAudioTracker (const juce::Identifier& typeName) : tree (typeName) {}

FxAudioTracker::~FxAudioTracker()
{
    // Turns outstanding weak references null, so that their holders can tell the tracker is gone.
    masterReference.clear();
}

void FxAudioTracker::setLevels (float elapsedMilliseconds, float subLevel, float loLevel, float midLevel,
                                float hiLevel) noexcept
{
    elapsedMs = elapsedMilliseconds;
    sub = subLevel;
    lo = loLevel;
    mid = midLevel;
    hi = hiLevel;
}

float FxAudioTracker::getBandLevel (int band) const noexcept
{
    switch (band)
    {
        case 1:
            return sub;
        case 2:
            return lo;
        case 3:
            return mid;
        case 4:
            return hi;
        default:
            return 0.0f;
    }
}
