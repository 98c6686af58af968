#pragma once

#include "engine/params/ADspParam.h"

/** A whole number: values are rounded half away from zero, and the stored value is always whole. */
class IntegerParam : public ADspParam
{
public:
    /** Not exposed. Message thread. */
    IntegerParam (ADspModule* owner, const juce::String& name, float minimum, float maximum, float defaultValue,
                  bool smoothed);

    /**
        Rounds half away from zero, sets the value like ADspParam, then truncates the stored value
        toward zero (for a range bound that is not whole), without a further notification. Any thread.
    */
    void setValue (float newValue, int code) override;

    /** No decimals. */
    juce::String format (float value, bool raw) override;

    /** The number at the text's start rounded down ("-2.3" gives -3), 0 when there is none. */
    float parse (const juce::String& text) override;
};
