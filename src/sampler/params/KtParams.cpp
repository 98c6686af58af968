/*
 * Turns the volume and pan values of a pad sampler into display text and back, and builds its
 * other parameter kinds as thin layers over the engine's parameter classes. Volume is stored as a
 * linear gain and pan as a fraction, so format() and parse() carry the whole conversion to and
 * from dB or an L/R amount. The remaining constructors only fix some base arguments and keep the
 * sampler pointer.
 */
#include "sampler/params/KtParams.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The number at the start of the text after leading white space, as "%f" reads it. */
std::optional<float> leadingNumber (const juce::String& text)
{
    return platform::parseFloat (text.trimStart());
}
} // namespace

//==============================================================================
KtVolParam::KtVolParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name, float defaultGain)
    : ADspParam (owner, name, 0.0f, 2.0f, defaultGain, false, false), sampler (owningSampler)
{
    // A KtHSdliderVolumeParam carries this class name too, as its own constructor sets none.
    setClassName ("KtVolParam");
}

void KtVolParam::setValue (float newValue, int)
{
    ADspParam::setValue (newValue, 2);
}

juce::String KtVolParam::format (float value, bool)
{
    // Tested before the logarithm, since 0 would otherwise come out of the floor below as -480 dB.
    if (value == 0.0f)
        return "MUTE";

    // The floor of 1.0e-24 keeps log10 finite for tiny or negative values. A gain of 2 gives 6.02
    // and shows "6.0 dB"; 0.1 gives -20 and shows "-20 dB".
    const auto db = (float) (20.0 * std::log10 (std::max ((double) value, 1.0e-24)));
    return platform::formatFixed (db, db >= -10.0f && db <= 10.0f ? 1 : 0) + " dB";
}

float KtVolParam::parse (const juce::String& text)
{
    const auto db = leadingNumber (text);

    // Handing back the current value means that a caller who stores the result changes nothing.
    if (!db.has_value())
        return getValue();

    // Inverse of format(): dividing by 20 is the factor 0.05, so -6 gives about 0.501. The range
    // 0..2 is not applied here.
    return (float) std::pow (10.0, (double) *db * 0.05);
}

KtHSdliderVolumeParam::KtHSdliderVolumeParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name)
    : KtVolParam (owner, owningSampler, name, 1.0f)
{
}

//==============================================================================
KtPanParam::KtPanParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name)
    : ADspParam (owner, name, 0.0f, 1.0f, 0.0f, false, false), sampler (owningSampler)
{
    setClassName ("KtPanParam");
}

juce::String KtPanParam::format (float value, bool)
{
    // Less than half a step from the centre the rounded amount would be 0, so the band shows "CR"
    // instead.
    if (value > 0.4975f && (double) value < 0.5025)
        return "CR";

    // Half the range spans 100 steps, hence the factor 200: 0.25 gives "L 50" and 1.0 gives "R
    // 100".
    if (value < 0.5f)
        return "L " + platform::formatFixed ((0.5 - (double) value) * 200.0, 0);

    return "R " + platform::formatFixed (((double) value - 0.5) * 200.0, 0);
}

float KtPanParam::parse (const juce::String& text)
{
    if (text == "CR")
        return 0.5f;

    // An empty text yields the terminating zero here and so ends at the centre. Leading white
    // space is not skipped, so the letter must come first.
    const auto first = text[0];

    if (first != 'L' && first != 'l' && first != 'R' && first != 'r')
        return 0.5f;

    // A missing number counts as 0, which is the centre, and amounts beyond the range are clamped:
    // "L 250" acts as "L 100".
    const auto amount = std::clamp (leadingNumber (text.substring (1)).value_or (0.0f), 0.0f, 100.0f);
    // "L 50" gives 0.5 - 50 * 0.005 = 0.25, the value that format() shows as "L 50".
    return first == 'L' || first == 'l' ? 0.5f - amount * 0.005f : 0.5f + amount * 0.005f;
}

//==============================================================================
KtADspParam::KtADspParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name, float minimum,
                          float maximum, float defaultValue, bool exposed, bool smoothed)
    : ADspParam (owner, name, minimum, maximum, defaultValue, exposed, smoothed), sampler (owningSampler)
{
    setClassName ("KtADspParam");
}

KtFreqParam::KtFreqParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name, float minimum,
                          float defaultValue, bool smoothed)
    : FreqParam (owner, name, minimum, defaultValue, smoothed), sampler (owningSampler)
{
}

KtIntegerParam::KtIntegerParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name, float minimum,
                                float maximum)
    : IntegerParam (owner, name, minimum, maximum, 0.0f, false), sampler (owningSampler)
{
}

KtPercentParam::KtPercentParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name)
    : PercentParam (owner, name, 0.0f), sampler (owningSampler)
{
}

KtEnumParam::KtEnumParam (ADspModule* owner, KtSampler* owningSampler, const juce::String& name,
                          const char* const* items, int numItems)
    : EnumParam (owner, name, items, numItems), sampler (owningSampler)
{
}

KtWaveDirection::KtWaveDirection (ADspModule* owner, KtSampler* owningSampler, const juce::String& name,
                                  const char* const* items, int numItems)
    : EnumParam (owner, name, items, numItems), sampler (owningSampler)
{
}

// The count is fixed at 2, so the caller's array must hold at least two entries.
KtMidiExport::KtMidiExport (ADspModule* owner, KtSampler* owningSampler, const juce::String& name,
                            const char* const* items)
    : EnumParam (owner, name, items, 2), sampler (owningSampler)
{
}

// The array must hold at least three entries. This kind keeps no sampler pointer.
KtResetParam::KtResetParam (ADspModule* owner, const juce::String& name, const char* const* items)
    : EnumParam (owner, name, items, 3)
{
}

GAOneStringParam::GAOneStringParam (ADspModule* owner, const juce::String& name, const juce::String& initialText)
    : StringParam (owner, name, initialText, false)
{
}
