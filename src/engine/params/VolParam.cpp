/*
 * Formats a level with decimals chosen by its distance from zero; the raw flag changes nothing.
 */
#include "engine/params/VolParam.h"

#include "platform/NumberText.h"

VolParam::VolParam (ADspModule* ownerModule, const juce::String& paramName, float minimum, float maximum,
                    float defaultVal, bool isSmoothed)
    : ADspParam (ownerModule, paramName, minimum, maximum, defaultVal, false, isSmoothed)
{
    setClassName ("VolParam");
    setHelpKey ("VolParam");
}

juce::String VolParam::format (float v, bool raw)
{
    juce::ignoreUnused (raw);

    // The limits themselves belong to the finer side: -30 shows as -30.0 and 10 as 10.00.
    if (v < -30.0f || v > 30.0f)
        return platform::formatFixed (v, 0);

    if (v < -10.0f || v > 10.0f)
        return platform::formatFixed (v, 1);

    return platform::formatFixed (v, 2);
}
