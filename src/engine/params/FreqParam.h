#pragma once

#include "engine/params/ADspParam.h"

/** A frequency up to 20000 Hz, shown in Hz below 1000 and in kHz above ("1.00k"). Cubic MIDI curve. */
class FreqParam : public ADspParam
{
public:
    /** Range minimum to 20000, curve 1 (cubic), not exposed. Message thread. */
    FreqParam (ADspModule* owner, const juce::String& name, float minimum, float defaultValue, bool smoothed);

    /** "9.99Hz" (also for raw), "99.9Hz", "999Hz", "9.99k", "19.9k" by the value's size. */
    juce::String format (float value, bool raw) override;
};
