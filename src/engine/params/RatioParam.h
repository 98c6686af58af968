#pragma once

#include "engine/params/ADspParam.h"

/** A compression ratio stored as its inverse: the value 0.25 shows as "4.0:1". */
class RatioParam : public ADspParam
{
public:
    /** Default 0.5, not smoothed, not exposed. Message thread. */
    RatioParam (ADspModule* owner, const juce::String& name, float minimum, float maximum);

    /** One decimal of 1 / value, then ":1". */
    juce::String format (float value, bool raw) override;

    /** The ratio r at the text's start, raised to 1 when below; the value is 1 / r. */
    float parse (const juce::String& text) override;
};
