/*
 * Wraps a dsp::FilterDesign behind setters that remember their last value and pass on changes
 * alone. The constructor looks up whether the family and kind are supported and, if so, builds the
 * design; otherwise the pointer stays null and filtering leaves the samples untouched. Processing
 * filters in place and then runs a guard that silences the block and clears the filter's memory
 * when a sample is out of bounds. The stored values belong to the setters and are not read back
 * from the design.
 */
#include "modules/processing/FiltBuilder.h"

#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The defaults describe an unsupported combination, which is what shapeOf() returns for an unknown
// family.
struct DesignShape
{
    bool exists = false;
    int maxOrder = 1;
    bool glides = true;
};

// The range tests rely on low-pass to band-stop being the consecutive codes 0 to 3. For example, a
// Butterworth low-pass allows order 4 but its high-pass order 1, and a Chebyshev low-pass (0) does
// not glide while a band-pass (2) does.
DesignShape shapeOf (int family, int kind) noexcept
{
    switch (family)
    {
        case FiltBuilder::bessel:
            return {kind >= FiltBuilder::lowPass && kind <= FiltBuilder::bandStop, 2, true};
        case FiltBuilder::butterworth:
            return {kind >= FiltBuilder::lowPass && kind <= FiltBuilder::bandStop, kind == FiltBuilder::lowPass ? 4 : 1,
                    true};
        case FiltBuilder::chebyshevI:
            return {kind >= FiltBuilder::lowPass && kind <= FiltBuilder::bandStop, 2, kind >= FiltBuilder::bandPass};
        case FiltBuilder::rbj:
            return {kind == FiltBuilder::lowPass || kind == FiltBuilder::highPass || kind == FiltBuilder::allPass, 1,
                    true};
        default:
            return {};
    }
}

} // namespace

namespace filt_builder_detail
{
using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Int4 = std::int32_t __attribute__ ((vector_size (4 * sizeof (std::int32_t))));

/** True when every sample lies within the guard's bound (not-a-number never does). */
bool allWithinLimit (const float* samples, int n) noexcept
{
    // Four samples a step: the magnitude is the sample without its sign bit, as std::abs gives it,
    // and each lane keeps whether all its samples compared within the bound.
    constexpr float limit = FiltBuilder::overflowLimit;
    const Float4 bound = {limit, limit, limit, limit};
    const Int4 magnitudeBits = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    // All bits set means "within so far". A vector comparison yields -1 or 0 per lane, so one
    // failed comparison clears its lane for good.
    Int4 lanes = {-1, -1, -1, -1};
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        Int4 bits;
        // Copying the bytes allows sample pointers that are not aligned to 16 bytes and avoids
        // reading floats through an integer pointer.
        std::memcpy (&bits, samples + i, sizeof (bits));
        lanes &= (Float4) (bits & magnitudeBits) <= bound;
    }

    int within = (lanes[0] & lanes[1] & lanes[2] & lanes[3]) != 0 ? 1 : 0;

    // Handles the up to three samples left over: with n = 10 the vector loop covers 0 to 7 and
    // this one 8 and 9.
    for (; i < n; ++i)
        within &= (int) (std::abs (samples[i]) <= limit);

    return within != 0;
}
} // namespace filt_builder_detail

using filt_builder_detail::allWithinLimit;

//==============================================================================
FiltBuilder::FiltBuilder (float sampleRate_, int order, int family, int kind, int channels)
    : numChannels (channels >= 2 ? 2 : 1)
{
    jassert (channels == 1 || channels == 2);

    const auto shape = shapeOf (family, kind);
    if (!shape.exists)
        return;

    dsp::DesignSettings initial;
    initial.sampleRate = sampleRate_;
    initial.order = order;
    initial.frequency = 4000.0;
    initial.bandwidthHz = 1000.0;
    initial.rippleDb = 0.1;
    initial.q = 0.5;

    // Family and kind are cast by number, so the codes in this class must equal those of
    // dsp::Family and dsp::Kind. A glide length of 0 makes new tuning take effect at once.
    design = std::make_unique<dsp::FilterDesign> (static_cast<dsp::Family> (family), static_cast<dsp::Kind> (kind),
                                                  numChannels, shape.maxOrder,
                                                  shape.glides ? dsp::FilterDesign::defaultGlideLength : 0, initial);
}

// Defined here because the header merely forward-declares dsp::FilterDesign, and the unique_ptr
// needs the complete type to delete it.
FiltBuilder::~FiltBuilder() = default;

FiltBuilder::Holder& FiltBuilder::create (Holder& holder, int family, int kind, int order, float sampleRate_,
                                          int channels)
{
    // The new builder is complete before the old one is deleted. It starts with the default
    // tuning, so the owner has to tune it again.
    holder = std::make_unique<FiltBuilder> (sampleRate_, order, family, kind, channels);
    return holder;
}

//==============================================================================
void FiltBuilder::setBand (float low, float high) noexcept
{
    if (low == bandLow && high == bandHigh)
        return;

    // Edges of 1000 and 3000 Hz give a centre of 2000 Hz and a width of 2000 Hz.
    setParam (paramFrequency, low + (high - low) * 0.5f);
    if (hasParam (paramBandwidthHz))
        setParam (paramBandwidthHz, high - low);

    bandLow = low;
    bandHigh = high;
}

void FiltBuilder::setFrequency (float frequency) noexcept
{
    if (frequency == bandLow)
        return;

    setParam (paramFrequency, frequency);
    bandLow = frequency;
    bandHigh = frequency;
}

void FiltBuilder::setRippleDb (float negativeRippleDb) noexcept
{
    // Written as a negated comparison so that not-a-number is rejected along with zero and
    // positive values.
    if (negativeRippleDb == rippleDb || !(negativeRippleDb < 0.0f))
        return;

    setParam (paramRippleDb, -negativeRippleDb);
    rippleDb = negativeRippleDb;
}

void FiltBuilder::setSampleRate (float newSampleRate) noexcept
{
    // The stored rate starts at 0 although the design already has the constructor's rate, so the
    // first call with a real rate is passed on even if it is the same.
    if (newSampleRate == sampleRate)
        return;

    setParam (paramSampleRate, newSampleRate);
    sampleRate = newSampleRate;
}

void FiltBuilder::setQ (float newQ) noexcept
{
    if (newQ == q)
        return;

    setParam (paramQ, newQ);
    q = newQ;
}

void FiltBuilder::setParam (int paramId, double value) noexcept
{
    // The identifier is cast by number, so ParamId must match dsp::ParamId. Setters compare with
    // their own stored values, which a direct call here does not update.
    if (design != nullptr)
        design->setParam (static_cast<dsp::ParamId> (paramId), value);
}

bool FiltBuilder::hasParam (int paramId) const noexcept
{
    return design != nullptr && design->hasParam (static_cast<dsp::ParamId> (paramId));
}

//==============================================================================
void FiltBuilder::filterMono (float* samples, int n) noexcept
{
    jassert (numChannels == 1);

    if (design != nullptr && n > 0)
        design->process (&samples, 1, n);
}

void FiltBuilder::filterStereo (float* left, float* right, int n) noexcept
{
    jassert (numChannels == 2);

    if (design != nullptr && n > 0)
    {
        float* channels[] = {left, right};
        design->process (channels, numChannels, n);
    }
}

void FiltBuilder::processMono (float* samples, int n) noexcept
{
    // Without a design the guard is skipped too, so even samples beyond the limit pass through as
    // they came.
    if (design == nullptr || n <= 0)
        return;

    filterMono (samples, n);
    applyGuard (samples, nullptr, n);
}

void FiltBuilder::processStereo (float* left, float* right, int n) noexcept
{
    if (design == nullptr || n <= 0)
        return;

    filterStereo (left, right, n);
    applyGuard (left, numChannels == 2 ? right : nullptr, n);
}

bool FiltBuilder::applyGuard (float* left, float* right, int n) noexcept
{
    // One bad channel is enough: a left sample of 70000 silences the right channel as well. A
    // value of exactly 65536 still passes.
    if (n <= 0 || (allWithinLimit (left, n) && (right == nullptr || allWithinLimit (right, n))))
        return false;

    overflowed = true;
    std::fill (left, left + n, 0.0f);
    if (right != nullptr)
        std::fill (right, right + n, 0.0f);

    // The bad value may sit in the filter's feedback memory, so silencing the block alone would
    // let it return in the next one.
    if (design != nullptr)
        design->reset();

    return true;
}

void FiltBuilder::reset() noexcept
{
    // The overflow flag and the stored tuning values are left alone.
    if (design != nullptr)
        design->reset();
}

void FiltBuilder::restart() noexcept
{
    // The stored values survive, so a setter called afterwards with an unchanged value still does
    // nothing.
    if (design != nullptr)
        design->restart();
}
