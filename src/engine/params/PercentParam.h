#pragma once

#include "engine/params/ADspParam.h"

/** A fraction 0..1 shown as a percentage of its range ("12.5 %"). Smoothed, not exposed. */
class PercentParam : public ADspParam
{
public:
    /** Range 0 to 1, smoothed. Message thread. */
    PercentParam (ADspModule* owner, const juce::String& name, float defaultValue);

    /** The position in the range in percent, one decimal, then " %". */
    juce::String format (float value, bool raw) override;

    /** A percentage of the range: minimum + (maximum - minimum) × p / 100. */
    float parse (const juce::String& text) override;
};
