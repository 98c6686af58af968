#pragma once

#include "engine/params/ADspParam.h"

/** A level in decibels: fewer decimals the further it is from 0 ("-6.00", "-12.5", "-48"). */
class VolParam : public ADspParam
{
public:
    /** Not exposed. Message thread. */
    VolParam (ADspModule* owner, const juce::String& name, float minimum, float maximum, float defaultValue,
              bool smoothed);

    juce::String format (float value, bool raw) override;
};
