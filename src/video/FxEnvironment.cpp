/*
 * Turns loosely typed or out-of-range numbers into values that callers can use without further
 * checks.
 */
#include "video/FxEnvironment.h"

#include "platform/NumberText.h"

#include <cmath>

namespace fx
{
double readNumber (const juce::var& value, double fallback) noexcept
{
    if (value.isString())
    {
        const auto parsed = platform::parseDouble (value.toString());
        return parsed.has_value() ? *parsed : fallback;
    }

    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        const auto number = (double) value;
        return std::isfinite (number) ? number : fallback;
    }

    return fallback;
}

int truncateToInt (double value) noexcept
{
    // Only a NaN differs from itself; the limit and the cast below need a real number.
    if (!(value == value))
        return 0;

    return (int) std::trunc (juce::jlimit (-2147483520.0, 2147483520.0, value));
}

double wrapUnit (double value) noexcept
{
    if (!std::isfinite (value))
        return 0.0;

    // -0.25 gives 0.75; a tiny negative such as -1e-20 rounds up to exactly 1, so it becomes 0.
    const double wrapped = value - std::floor (value);
    return wrapped < 1.0 ? wrapped : 0.0;
}
} // namespace fx
