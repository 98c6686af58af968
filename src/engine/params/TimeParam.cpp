/*
 * Formats a time for display by testing rising limits in turn, so the first limit above the value
 * picks the unit and the decimals. Negative values meet the first test, so -250 shows as
 * -250.00ms.
 */
#include "engine/params/TimeParam.h"

#include "platform/NumberText.h"

TimeParam::TimeParam (ADspModule* ownerModule, const juce::String& paramName, float minimum, float maximum,
                      float defaultVal, bool isSmoothed)
    : ADspParam (ownerModule, paramName, minimum, maximum, defaultVal, false, isSmoothed)
{
    setClassName ("TimeParam");
    setHelpKey ("TimeParam");
}

juce::String TimeParam::format (float v, bool raw)
{
    // The branch follows the value; the rounding happens in the text (9.999 shows as 10.00ms).
    if (raw)
        return platform::formatFixed (v, 6);

    if (v < 10.0f)
        return platform::formatFixed (v, 2) + "ms";

    if (v < 100.0f)
        return platform::formatFixed (v, 1) + "ms";

    if (v < 1000.0f)
        return platform::formatFixed (v, 0) + "ms";

    // From here on the value is scaled to seconds: 2500 gives 2.50s.
    if (v < 10000.0f)
        return platform::formatFixed (v * 0.001, 2) + "s";

    return platform::formatFixed (v * 0.001, 1) + "s";
}
