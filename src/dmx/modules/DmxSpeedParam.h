#pragma once

#include "engine/params/ADspParam.h"

#include <atomic>

/**
    A speed factor shown as a tempo: the factor times the reference tempo, in bpm. Values close to 1
    (above 0.95 and below 1.05) show the reference tempo in brackets. The DMX universe's
    "Master Speed" is one; the universe keeps the reference at the tempo it follows.
*/
class DmxSpeedParam : public ADspParam
{
public:
    /** A parameter made like ADspParam; the reference tempo starts at 120 bpm. Message thread. */
    DmxSpeedParam (ADspModule* owner, const juce::String& name, float minimum, float maximum, float defaultValue,
                   bool exposed, bool smoothed);

    /** The tempo of factor 1, bpm. Any thread. */
    void setReferenceTempo (float bpm) noexcept { referenceTempo.store (bpm, std::memory_order_relaxed); }
    float getReferenceTempo() const noexcept { return referenceTempo.load (std::memory_order_relaxed); }

    /** The number read from the text (as "%f" reads it) divided by the reference tempo; the current value when the text
     * holds no number. */
    float textToValue (const juce::String& text) const;

    /** "[120 bpm]" near factor 1, else "%.0f bpm" of value × reference tempo. */
    juce::String valueToText (float value) const;

    float parse (const juce::String& text) override { return textToValue (text); }
    juce::String format (float value, bool raw) override;

private:
    std::atomic<float> referenceTempo{120.0f};
};
