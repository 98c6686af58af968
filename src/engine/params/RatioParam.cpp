/*
 * Shows and reads a ratio through its reciprocal, so larger ratios are smaller values.
 */
#include "engine/params/RatioParam.h"

#include "platform/NumberText.h"

RatioParam::RatioParam (ADspModule* ownerModule, const juce::String& paramName, float minimum, float maximum)
    : ADspParam (ownerModule, paramName, minimum, maximum, 0.5f, false, false)
{
    setClassName ("RatioParam");
}

juce::String RatioParam::format (float v, bool raw)
{
    juce::ignoreUnused (raw);
    return platform::formatFixed (1.0 / (double) v, 1) + ":1";
}

float RatioParam::parse (const juce::String& text)
{
    float ratio = ADspParam::parse (text);

    // Keeps the divisor at 1 or more, so the result never exceeds 1: "4" gives 0.25, "0.5" gives
    // 1.
    if (ratio < 1.0f)
        ratio = 1.0f;

    return 1.0f / ratio;
}
