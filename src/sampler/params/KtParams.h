#pragma once

#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/PercentParam.h"
#include "engine/params/StringParam.h"

class KtSampler;

/**
    The pad sampler's parameter kinds. Each keeps a pointer to its sampler (not owned, not read by
    the kinds themselves); the volume and pan kinds show and read their values in their own way.
    Built on the message thread like every parameter.
*/

/** A linear gain 0..2 shown in dB ("MUTE" at 0); every change notifies code 2. */
class KtVolParam : public ADspParam
{
public:
    KtVolParam (ADspModule* owner, KtSampler* sampler, const juce::String& name, float defaultGain);

    /** Stores the value with change code 2, whatever code the caller gives. */
    void setValue (float newValue, int code) override;

    /** "MUTE" for 0; else the gain in dB, "%.1f dB" from -10 to 10 and "%.0f dB" outside. */
    juce::String format (float value, bool raw) override;

    /** A number in dB to a gain; a text without a number keeps the current value. */
    float parse (const juce::String& text) override;

    KtSampler* const sampler;
};

/** The volume slider of a pad: a KtVolParam with the default gain 1. */
class KtHSdliderVolumeParam : public KtVolParam
{
public:
    KtHSdliderVolumeParam (ADspModule* owner, KtSampler* sampler, const juce::String& name);
};

/** A pan position 0 (left) .. 0.5 (centre) .. 1 (right), shown as "L 50", "CR", "R 100". */
class KtPanParam : public ADspParam
{
public:
    KtPanParam (ADspModule* owner, KtSampler* sampler, const juce::String& name);

    juce::String format (float value, bool raw) override;

    /** "CR", "L n" or "R n" (n in 0..100, either case); anything else is the centre. */
    float parse (const juce::String& text) override;

    KtSampler* const sampler;
};

/** A plain sampler parameter. */
class KtADspParam : public ADspParam
{
public:
    KtADspParam (ADspModule* owner, KtSampler* sampler, const juce::String& name, float minimum, float maximum,
                 float defaultValue, bool exposed, bool smoothed);

    KtSampler* const sampler;
};

class KtFreqParam : public FreqParam
{
public:
    KtFreqParam (ADspModule* owner, KtSampler* sampler, const juce::String& name, float minimum, float defaultValue,
                 bool smoothed);

    KtSampler* const sampler;
};

/** A whole number in a range, default 0, not smoothed. */
class KtIntegerParam : public IntegerParam
{
public:
    KtIntegerParam (ADspModule* owner, KtSampler* sampler, const juce::String& name, float minimum, float maximum);

    KtSampler* const sampler;
};

/** A fraction 0..1, default 0, smoothed. */
class KtPercentParam : public PercentParam
{
public:
    KtPercentParam (ADspModule* owner, KtSampler* sampler, const juce::String& name);

    KtSampler* const sampler;
};

class KtEnumParam : public EnumParam
{
public:
    KtEnumParam (ADspModule* owner, KtSampler* sampler, const juce::String& name, const char* const* items,
                 int numItems);

    KtSampler* const sampler;
};

class KtWaveDirection : public EnumParam
{
public:
    KtWaveDirection (ADspModule* owner, KtSampler* sampler, const juce::String& name, const char* const* items,
                     int numItems);

    KtSampler* const sampler;
};

/** A choice of two entries. */
class KtMidiExport : public EnumParam
{
public:
    KtMidiExport (ADspModule* owner, KtSampler* sampler, const juce::String& name, const char* const* items);

    KtSampler* const sampler;
};

/** A choice of three entries. */
class KtResetParam : public EnumParam
{
public:
    KtResetParam (ADspModule* owner, const juce::String& name, const char* const* items);
};

/** A text, not exposed. */
class GAOneStringParam : public StringParam
{
public:
    GAOneStringParam (ADspModule* owner, const juce::String& name, const juce::String& initialText);
};
