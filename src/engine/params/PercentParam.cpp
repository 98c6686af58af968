/*
 * Converts between the stored value and a percentage of the range, reading the bounds on each
 * call.
 */
#include "engine/params/PercentParam.h"

#include "platform/NumberText.h"

PercentParam::PercentParam (ADspModule* ownerModule, const juce::String& paramName, float defaultVal)
    : ADspParam (ownerModule, paramName, 0.0f, 1.0f, defaultVal, false, true)
{
    setClassName ("PercentParam");
    setHelpKey ("PercentParam");
}

juce::String PercentParam::format (float v, bool raw)
{
    juce::ignoreUnused (raw);
    const float lo = getMin();
    return platform::formatFixed ((v - lo) * 100.0f / (getMax() - lo), 1) + " %";
}

float PercentParam::parse (const juce::String& text)
{
    const float lo = getMin();
    // Inverse of format(): with the range 0 to 1, "12.5" gives 0 + 1 × 12.5 × 0.01 = 0.125.
    return lo + (getMax() - lo) * ADspParam::parse (text) * 0.01f;
}
