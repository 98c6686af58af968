#pragma once

#include <array>
#include <complex>

namespace dsp
{
//==============================================================================
/**
    An all-pole analog low-pass prototype with its pass-band edge at 1 rad/s:

        H(s) = k / ((s - p1) (s - p2) ... (s - pN))

    Poles are kept one per conjugate pair (the member with a positive imaginary part) plus, for an
    odd order, the one real pole, which comes last. dcGain is |H(0)|: 1, or for an even-order
    Chebyshev filter the bottom of the ripple, 10^(-ripple/20).

    Building one allocates nothing.
*/
struct AnalogPrototype
{
    static constexpr int maxOrder = 4;

    /** The ripple range of Chebyshev prototypes, in dB; values outside are moved into it. */
    static constexpr double minimumRippleDb = 1.0e-6;
    static constexpr double maximumRippleDb = 120.0;

    int order = 0;
    std::array<std::complex<double>, (maxOrder + 1) / 2> poles{};
    double dcGain = 1.0;

    /** The number of entries of poles in use: one per conjugate pair, one for a real pole. */
    int getNumPoleSlots() const noexcept { return (order + 1) / 2; }

    /** True when the slot holds the real pole of an odd order rather than a conjugate pair. */
    bool isRealSlot (int slot) const noexcept { return (order & 1) != 0 && slot == getNumPoleSlots() - 1; }

    /** Butterworth: maximally flat, -3 dB at 1 rad/s. Order 1 to maxOrder (clamped). */
    static AnalogPrototype butterworth (int order) noexcept;

    /**
        Chebyshev type I: equal ripple of rippleDb (> 0) in the pass band, which ends at 1 rad/s at
        -rippleDb (kept between minimumRippleDb and maximumRippleDb). An odd order has its ripple peaks at 0 dB and 0 dB
       at DC; an even order has its peaks at 0 dB and -rippleDb at DC. Order 1 to maxOrder (clamped).
    */
    static AnalogPrototype chebyshevI (int order, double rippleDb) noexcept;

    /**
        Bessel (maximally flat group delay), its frequency scaled so that the response is -3 dB at
        1 rad/s. Order 1 to maxOrder (clamped).
    */
    static AnalogPrototype bessel (int order) noexcept;
};

} // namespace dsp
