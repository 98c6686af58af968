#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The base of everything in a scene that animates: the layers and their modifiers. It keeps the
    owner's values in a juce::ValueTree (typed with the owner's class name, saved as the owner's XML
    element) and the band levels and time of the last preview frame, which its properties read.

    Threads: the render thread (under the scene lock) stores the levels and calls update(); edits
    take the scene lock too.
*/
class FxAudioTracker
{
public:
    /** A tracker whose tree has the given type; levels and time start at 0. */
    explicit FxAudioTracker (const juce::Identifier& typeName);
    virtual ~FxAudioTracker();

    /** Advances the owner's properties by the elapsed milliseconds of one preview frame. */
    virtual void update (float elapsedMilliseconds) = 0;

    /** Stores the time and the four smoothed band levels of this preview frame. */
    void setLevels (float elapsedMilliseconds, float subLevel, float loLevel, float midLevel, float hiLevel) noexcept;

    /** The level of a sound-trigger band: 1 sub, 2 lo, 3 mid, 4 hi; 0 for anything else. */
    float getBandLevel (int band) const noexcept;

    juce::ValueTree tree;
    float sub = 0.0f, lo = 0.0f, mid = 0.0f, hi = 0.0f;
    float elapsedMs = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (FxAudioTracker)
    // The editors hold weak references to the layers and modifiers they edit, made, checked and
    // cleared on the message thread (where layers are deleted), so that a control outliving its
    // layer until the editor is rebuilt touches nothing.
    JUCE_DECLARE_WEAK_REFERENCEABLE (FxAudioTracker)
};
