/*
 * Turns a DMX input byte into the byte to send, and keeps such modifiers by channel in a profile.
 * An active override decides the result alone; otherwise the input passes through the curve, the
 * scaled output range and the shift, in that order. The setters refresh `modified` after an
 * accepted change, and the profile relies on that flag to keep or erase an entry. apply() does not
 * consult it.
 */
#include "dmx/modules/DmxChMod.h"

#include "dmx/output/DmxFrame.h"

#include <cmath>

DmxChMod::DmxChMod() : curve (0.0, 1.0, 0.001)
{
    updateModified();
}

// Written out because atomics cannot be copied; each one is loaded separately.
DmxChMod::DmxChMod (const DmxChMod& other)
    : modified (other.modified), overrideOn (other.overrideOn.load()), overrideVal (other.overrideVal.load()),
      scale (other.scale), shift (other.shift), minVal (other.minVal), maxVal (other.maxVal), curve (other.curve)
{
}

DmxChMod& DmxChMod::operator= (const DmxChMod& other)
{
    if (this != &other)
    {
        modified = other.modified;
        overrideOn = other.overrideOn.load();
        overrideVal = other.overrideVal.load();
        scale = other.scale;
        shift = other.shift;
        minVal = other.minVal;
        maxVal = other.maxVal;
        curve = other.curve;
    }

    return *this;
}

int DmxChMod::apply (int v) const noexcept
{
    if (overrideOn.load())
        return overrideVal.load();

    // The float factor lies slightly above 1/255, so the truncation below gives back v for a
    // neutral modifier instead of v - 1.
    const double x = (double) ((float) v * 0.003921569f);
    const double c = curve.convertTo0to1 (x);

    const double lo = minVal * 0.00392156862745098;
    const double hi = maxVal * 0.00392156862745098;
    const double mid = hi - (hi - lo) * 0.5;
    // Scale stretches the range about its middle. With the full range and scale 2, input 100 gives
    // 2 * 0.392 - 0.5 = 0.284, sent as 72, while 200 passes the top and is held at 255.
    const double half = (hi - lo) * scale * 0.5;
    const double y = (mid - half) + c * ((half + mid) - (mid - half));
    const double r = y < lo ? lo : std::min (y, hi);

    // Clamp in double before converting, so a wild shift or scale never overflows the conversion.
    double n = std::trunc (std::trunc (r * 255.0) + shift * 255.0);

    // Written as a negation so that NaN also ends at 0. The shift comes after the range limit and
    // may leave minVal..maxVal: level 100 with shift 0.1 gives 125.5, sent as 125.
    if (!(n >= 0.0))
        n = 0.0;
    else if (n > 255.0)
        n = 255.0;

    const int result = (int) n;

    // A skew above 1 presses low inputs towards 0: with skew 2, input 1 becomes 0.004 of a step.
    // Returning 1 keeps a nonzero input from going dark.
    if (curve.skew > 1.0 && result == 0 && v > 0)
        return 1;

    return result;
}

bool DmxChMod::setOverrideOn (bool on)
{
    if (overrideOn.load() == on)
        return false;

    overrideOn = on;
    updateModified();
    return true;
}

bool DmxChMod::setOverrideVal (int value)
{
    overrideVal = juce::jlimit (0, 255, value);
    updateModified();
    return true;
}

bool DmxChMod::setSkew (double skew)
{
    // A zero skew would raise every level to the power 0, giving full output even for low inputs.
    if (!(std::isfinite (skew) && skew > 0.0))
        return false;

    curve.skew = skew;
    updateModified();
    return true;
}

bool DmxChMod::setSymmetric (bool symmetric)
{
    curve.symmetricSkew = symmetric;
    updateModified();
    return true;
}

bool DmxChMod::setScale (double newScale)
{
    if (!std::isfinite (newScale))
        return false;

    scale = newScale;
    updateModified();
    return true;
}

bool DmxChMod::setMinVal (int value)
{
    minVal = juce::jlimit (0, 255, value);
    updateModified();
    return true;
}

bool DmxChMod::setMaxVal (int value)
{
    maxVal = juce::jlimit (0, 255, value);
    updateModified();
    return true;
}

void DmxChMod::reset()
{
    overrideOn = false;
    overrideVal = 0;
    scale = 1.0;
    shift = 0.0;
    minVal = 0;
    maxVal = 255;
    curve = juce::NormalisableRange<double> (0.0, 1.0, 0.001);
    updateModified();
}

void DmxChMod::updateModified() noexcept
{
    // The override value and the symmetric flag are left out, as they have no effect while the
    // override is off or the skew is 1.
    modified = overrideOn.load() || scale != 1.0 || shift != 0.0 || minVal > 0 || maxVal < 255 || curve.skew != 1.0;
}

bool DmxChModPreset::setChMod (int channel, DmxChMod modifier)
{
    if (channel < 0 || channel >= DmxSizes::channelCount)
        return false;

    auto existing = modifiers.find (channel);

    // Trusts the flag in the record, so direct writes to scale or shift need updateModified()
    // first.
    if (modifier.modified || existing == modifiers.end())
        modifiers.insert_or_assign (channel, modifier);
    else
        modifiers.erase (existing);

    return true;
}

DmxChMod* DmxChModPreset::findChMod (int channel)
{
    auto found = modifiers.find (channel);
    // The pointer stays valid while other channels are added or erased, but not once this entry is
    // erased, as setChMod() does for a neutral modifier.
    return found != modifiers.end() ? &found->second : nullptr;
}

const DmxChMod* DmxChModPreset::findChMod (int channel) const
{
    auto found = modifiers.find (channel);
    return found != modifiers.end() ? &found->second : nullptr;
}
