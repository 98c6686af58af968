#include "dmx/modules/DmxSpeedParam.h"

#include <cstdio>

namespace
{
/** The band around 1 shown as the reference tempo itself (the float 0.95 lies outside, 1.05 inside). */
constexpr double nearOneLow = 0.9499999992549419;
constexpr double nearOneHigh = 1.050000000745058;
} // namespace

DmxSpeedParam::DmxSpeedParam (ADspModule* owner, const juce::String& name, float minimum, float maximum,
                              float defaultValue, bool exposed, bool smoothed)
    : ADspParam (owner, name, minimum, maximum, defaultValue, exposed, smoothed)
{
}

float DmxSpeedParam::textToValue (const juce::String& text) const
{
    float number = 0.0f;

    // A text without a number leaves the speed as it is.
    if (std::sscanf (text.toRawUTF8(), "%f", &number) != 1)
        return getValue();

    const float reference = getReferenceTempo();
    return reference != 0.0f ? number / reference : 0.0f;
}

juce::String DmxSpeedParam::valueToText (float value) const
{
    const float reference = getReferenceTempo();
    char text[64];

    if ((double) value > nearOneLow && (double) value < nearOneHigh)
        std::snprintf (text, sizeof (text), "[%.0f bpm]", (double) reference);
    else
        std::snprintf (text, sizeof (text), "%.0f bpm", (double) (value * reference));

    return juce::String (text);
}

juce::String DmxSpeedParam::format (float value, bool raw)
{
    juce::ignoreUnused (raw);
    return valueToText (value);
}
