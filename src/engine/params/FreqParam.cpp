/*
 * Formats a frequency with fewer decimals as it grows, changing from Hz to k at 1000.
 */
#include "engine/params/FreqParam.h"

#include "platform/NumberText.h"

FreqParam::FreqParam (ADspModule* ownerModule, const juce::String& paramName, float minimum, float defaultVal,
                      bool isSmoothed)
    : ADspParam (ownerModule, paramName, minimum, 20000.0f, defaultVal, false, isSmoothed)
{
    setClassName ("FreqParam");
    setHelpKey ("FreqParam");
    setCurve (1);
}

juce::String FreqParam::format (float v, bool raw)
{
    // A raw value keeps Hz and two decimals at any size: 12500 gives "12500.00Hz" when raw,
    // "12.5k" otherwise.
    if (v < 10.0f || raw)
        return platform::formatFixed (v, 2) + "Hz";

    if (v < 100.0f)
        return platform::formatFixed (v, 1) + "Hz";

    if (v < 1000.0f)
        return platform::formatFixed (v, 0) + "Hz";

    if (v < 10000.0f)
        return platform::formatFixed (v * 0.001, 2) + "k";

    return platform::formatFixed (v * 0.001, 1) + "k";
}
