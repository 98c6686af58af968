#pragma once

#include "engine/params/ADspParam.h"

/** A time in milliseconds, shown in ms below 1000 and in seconds above. */
class TimeParam : public ADspParam
{
public:
    /** Not exposed. Message thread. */
    TimeParam (ADspModule* owner, const juce::String& name, float minimum, float maximum, float defaultValue,
               bool smoothed);

    /** Raw: six decimals; else "9.99ms", "99.9ms", "999ms", "9.99s", "99.9s" by the value's size. */
    juce::String format (float value, bool raw) override;
};
