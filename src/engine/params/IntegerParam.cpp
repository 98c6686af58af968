/*
 * Keeps a parameter whole by rounding on the way into the base class and truncating what the base
 * class stored.
 */
#include "engine/params/IntegerParam.h"

#include "platform/NumberText.h"

#include <cmath>

IntegerParam::IntegerParam (ADspModule* ownerModule, const juce::String& paramName, float minimum, float maximum,
                            float defaultVal, bool isSmoothed)
    : ADspParam (ownerModule, paramName, minimum, maximum, defaultVal, false, isSmoothed)
{
    setClassName ("IntegerParam");
    setHelpKey ("IntegerParam");
}

namespace
{
/** Truncates toward zero; adding 0 turns a negative zero into 0, so -0.3 shows as "0", not "-0". */
float wholeTowardZero (float x) noexcept
{
    return std::trunc (x) + 0.0f;
}
} // namespace

void IntegerParam::setValue (float newValue, int code)
{
    // Moving half a unit away from zero and then truncating rounds both signs alike: 2.5 becomes
    // 3, -2.5 becomes -3 and 2.4 becomes 2.
    ADspParam::setValue (wholeTowardZero (newValue > 0.0f ? newValue + 0.5f : newValue - 0.5f), code);
    // A bound such as 7.5 may have been stored in place of the rounded value; it becomes 7.
    setStoredValue (wholeTowardZero (getStoredValue()));
}

juce::String IntegerParam::format (float v, bool raw)
{
    juce::ignoreUnused (raw);
    return platform::formatFixed (v, 0);
}

float IntegerParam::parse (const juce::String& text)
{
    return std::floor (ADspParam::parse (text));
}
