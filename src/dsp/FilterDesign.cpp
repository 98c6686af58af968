/*
 * Designs biquad filters from a family, a kind and settings, and runs them with parameters that
 * can glide. The static design function maps settings straight to coefficients, while an instance
 * keeps its parameters in arrays that share one index: target holds the requested values, current
 * those of the coefficients in use, and from the start of a glide. setParam either applies a value
 * at once or arms a glide. process then splits the block into spans and redesigns at the start of
 * each, before the cascade filters it.
 */
#include "dsp/FilterDesign.h"

#include "dsp/DigitalDesign.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
bool isBand (Kind kind) noexcept
{
    return kind == Kind::bandPass || kind == Kind::bandStop;
}

// The rbj case only completes the switch: design and redesign both branch to fromRbj before they
// need a prototype.
AnalogPrototype makePrototype (Family family, int order, double rippleDb) noexcept
{
    switch (family)
    {
        case Family::bessel:
            return AnalogPrototype::bessel (order);
        case Family::chebyshevI:
            return AnalogPrototype::chebyshevI (order, rippleDb);
        case Family::butterworth:
        case Family::rbj:
            break;
    }
    return AnalogPrototype::butterworth (order);
}

BiquadSet fromPrototype (Kind kind, const AnalogPrototype& prototype, const DesignSettings& s) noexcept
{
    switch (kind)
    {
        case Kind::lowPass:
            return design::lowPass (prototype, s.sampleRate, s.frequency);
        case Kind::highPass:
            return design::highPass (prototype, s.sampleRate, s.frequency);
        case Kind::bandPass:
            return design::bandPass (prototype, s.sampleRate, s.frequency, s.bandwidthHz);
        case Kind::bandStop:
            return design::bandStop (prototype, s.sampleRate, s.frequency, s.bandwidthHz);
        case Kind::allPass:
            break;
    }
    return {};
}

// Yields one section at most, and ignores the order, bandwidth and ripple settings. The band kinds
// give an empty set, which passes the signal unchanged.
BiquadSet fromRbj (Kind kind, const DesignSettings& s) noexcept
{
    BiquadSet set;
    switch (kind)
    {
        case Kind::lowPass:
            set.add (design::rbjLowPass (s.sampleRate, s.frequency, s.q));
            break;
        case Kind::highPass:
            set.add (design::rbjHighPass (s.sampleRate, s.frequency, s.q));
            break;
        case Kind::allPass:
            set.add (design::rbjAllPass (s.sampleRate, s.frequency, s.q));
            break;
        case Kind::bandPass:
        case Kind::bandStop:
            break;
    }
    return set;
}
} // namespace

//==============================================================================
bool FilterDesign::exists (Family family, Kind kind) noexcept
{
    if (family == Family::rbj)
        return kind == Kind::lowPass || kind == Kind::highPass || kind == Kind::allPass;
    return kind != Kind::allPass;
}

BiquadSet FilterDesign::design (Family family, Kind kind, const DesignSettings& settings) noexcept
{
    // The negated comparison also rejects a not-a-number rate, which would otherwise reach the
    // divisions by the sample rate.
    if (!exists (family, kind) || !(settings.sampleRate > 0.0))
        return {};

    if (family == Family::rbj)
        return fromRbj (kind, settings);

    return fromPrototype (kind, makePrototype (family, settings.order, settings.rippleDb), settings);
}

//==============================================================================
FilterDesign::FilterDesign (Family family_, Kind kind_, int numChannels_, int maxOrder_, int glideLength_,
                            const DesignSettings& initial)
    : family (family_), kind (kind_), numChannels (std::clamp (numChannels_, 1, BiquadCascade::maxChannels)),
      maxOrder (family_ == Family::rbj ? 1 : std::clamp (maxOrder_, 1, AnalogPrototype::maxOrder)),
      glideLength (std::max (0, glideLength_))
{
    jassert (exists (family, kind));

    // The order of these calls fixes each parameter's index in all the arrays. A Chebyshev
    // band-pass gets sampleRate 0, order 1, frequency 2, bandwidthHz 3 and rippleDb 4. A parameter
    // not added here does not exist for the instance: setParam ignores it and the getters return
    // 0.
    auto add = [this] (ParamId id, double value)
    {
        paramIds[(size_t) numParams] = id;
        target[(size_t) numParams] = value;
        ++numParams;
    };

    add (ParamId::sampleRate, initial.sampleRate > 0.0 ? initial.sampleRate : 44100.0);
    if (family != Family::rbj)
        add (ParamId::order, (double) std::clamp (initial.order, 1, maxOrder));
    add (ParamId::frequency, initial.frequency);
    if (isBand (kind))
        add (ParamId::bandwidthHz, initial.bandwidthHz);
    if (family == Family::chebyshevI)
        add (ParamId::rippleDb, initial.rippleDb);
    if (family == Family::rbj)
        add (ParamId::q, initial.q);

    // redesign reads current, so it must be filled before the call.
    current = target;
    from = target;
    redesign();
}

int FilterDesign::indexOf (ParamId id) const noexcept
{
    for (int i = 0; i < numParams; ++i)
        if (paramIds[(size_t) i] == id)
            return i;
    return -1;
}

// Order and sample rate always jump. With a glideLength of 0 no glide is ever armed, which also
// keeps startSpan from dividing by zero.
bool FilterDesign::glides (ParamId id) const noexcept
{
    return glideLength > 0 &&
           (id == ParamId::frequency || id == ParamId::bandwidthHz || id == ParamId::rippleDb || id == ParamId::q);
}

double FilterDesign::getParam (ParamId id) const noexcept
{
    const int index = indexOf (id);
    return index >= 0 ? target[(size_t) index] : 0.0;
}

// During a glide this is the value for the end of the running span, not one interpolated for the
// latest sample.
double FilterDesign::getCurrentParam (ParamId id) const noexcept
{
    const int index = indexOf (id);
    return index >= 0 ? current[(size_t) index] : 0.0;
}

void FilterDesign::setParam (ParamId id, double value) noexcept
{
    const int index = indexOf (id);
    if (index < 0 || !std::isfinite (value))
        return;

    // The inner clamp keeps the rounded value within int before the cast. With a maxOrder of 4,
    // 2.6 becomes 3 and 9 becomes 4.
    if (id == ParamId::order)
        value = (double) std::clamp ((int) std::lround (std::clamp (value, -1.0e6, 1.0e6)), 1, maxOrder);
    else if (id == ParamId::sampleRate && !(value > 0.0))
        return;

    // Sending the same target again, for instance on every block, must not restart a glide that is
    // already heading there.
    if (value == target[(size_t) index])
        return;

    target[(size_t) index] = value;

    // Before the first processed block there is no sound to smooth, so every parameter jumps. An
    // order or sample rate change in mid-glide touches only its own slot, and the glide of the
    // others carries on.
    if (!glides (id) || !started)
    {
        current[(size_t) index] = value;
        from[(size_t) index] = value;
        redesign();
        return;
    }

    // A glide from the values in use: the next processed sample starts its first span.
    from = current;
    // All gliding parameters share this counter, so a new target for one gives the others the full
    // length again from where they are.
    glideRemaining = glideLength;
    // Drops the rest of the running span, which process would otherwise play out first.
    samplesToRedesign = 0;
}

DesignSettings FilterDesign::settingsFrom (const std::array<double, maxParams>& values) const noexcept
{
    DesignSettings settings;
    for (int i = 0; i < numParams; ++i)
    {
        const double value = values[(size_t) i];
        switch (paramIds[(size_t) i])
        {
            case ParamId::sampleRate:
                settings.sampleRate = value;
                break;
            case ParamId::frequency:
                settings.frequency = value;
                break;
            case ParamId::q:
                settings.q = value;
                break;
            case ParamId::bandwidthHz:
                settings.bandwidthHz = value;
                break;
            case ParamId::order:
                settings.order = (int) value;
                break;
            case ParamId::rippleDb:
                settings.rippleDb = value;
                break;
        }
    }
    return settings;
}

void FilterDesign::redesign() noexcept
{
    const auto settings = settingsFrom (current);

    if (family == Family::rbj)
    {
        cascade.setCoefficients (fromRbj (kind, settings));
        return;
    }

    // The prototype depends only on the order and, for Chebyshev, the ripple. A frequency or
    // bandwidth glide therefore reuses it, and skips the iterative root search of the Bessel
    // design in every span.
    const bool rippleMatters = family == Family::chebyshevI;
    if (settings.order != prototypeOrder || (rippleMatters && settings.rippleDb != prototypeRipple))
    {
        prototype = makePrototype (family, settings.order, settings.rippleDb);
        prototypeOrder = settings.order;
        prototypeRipple = settings.rippleDb;
    }

    cascade.setCoefficients (fromPrototype (kind, prototype, settings));
}

// Ends any glide on its target and silences the filter memory. Clearing started makes later
// setParam calls jump until process runs again.
void FilterDesign::restart() noexcept
{
    current = target;
    from = target;
    glideRemaining = 0;
    samplesToRedesign = 0;
    started = false;
    redesign();
    cascade.reset();
}

// Needs glideRemaining > 0. With a glideLength of 100 and a redesignInterval of 32, the spans are
// 32, 32, 32 and 4 samples and the remaining fractions 0.68, 0.36, 0.04 and 0. A frequency going
// from 1000 to 2000 then steps through 1320, 1640, 1960 and 2000. Computing each value from the
// two end points keeps rounding errors from adding up.
void FilterDesign::startSpan() noexcept
{
    const int span = std::min (redesignInterval, glideRemaining);
    glideRemaining -= span;

    // The values at the end of the span; the last span ends exactly on the target.
    const double remainingFraction = (double) glideRemaining / (double) glideLength;
    for (int i = 0; i < numParams; ++i)
        if (glides (paramIds[(size_t) i]))
            current[(size_t) i] = target[(size_t) i] + (from[(size_t) i] - target[(size_t) i]) * remainingFraction;

    redesign();
    samplesToRedesign = span;
}

void FilterDesign::process (float* const* channels, int numChannelsGiven, int numSamples) noexcept
{
    jassert (numChannelsGiven == numChannels);

    const int channelCount = std::clamp (numChannelsGiven, 0, numChannels);
    if (numSamples <= 0 || channelCount == 0)
        return;

    // From here on, setParam glides instead of jumping.
    started = true;

    float* block[BiquadCascade::maxChannels] = {};
    for (int done = 0; done < numSamples;)
    {
        // Span progress is kept between calls, so the steps do not depend on the block size. With
        // a span of 32 and blocks of 20, the first call leaves 12 samples; the second runs those
        // 12, then starts a new span for its other 8.
        if (samplesToRedesign == 0 && glideRemaining > 0)
            startSpan();

        // Without a running span the rest of the block goes through in one piece.
        int chunk = numSamples - done;
        if (samplesToRedesign > 0)
        {
            chunk = std::min (chunk, samplesToRedesign);
            samplesToRedesign -= chunk;
        }

        for (int c = 0; c < channelCount; ++c)
            block[c] = channels[c] + done;

        cascade.process (block, channelCount, chunk);
        done += chunk;
    }
}

} // namespace dsp
