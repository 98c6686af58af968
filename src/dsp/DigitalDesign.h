#pragma once

#include "dsp/AnalogPrototype.h"
#include "dsp/Biquad.h"

namespace dsp
{
/**
    Digital filters from analog prototypes by the bilinear transform, and the RBJ cookbook biquads.

    The prototype designs pre-warp their edge frequencies, so that the digital response at an edge
    is exactly the prototype's response at its edge (-3 dB for Butterworth and Bessel, -ripple for
    Chebyshev I). Band designs use the low-pass to band-pass (band-stop) transform with the edges at
    centre - width / 2 and centre + width / 2; an order-N prototype gives N sections.

    Every frequency a design uses is kept between 1 Hz and 0.49 times the sample rate, and a band at
    least 1 Hz wide, so that any tuning gives a stable filter. The sample rate must be positive.

    All functions allocate nothing.
*/
namespace design
{
/** The highest design frequency at a sample rate: 0.49 times the rate. */
double maximumFrequency (double sampleRate) noexcept;

/** A frequency clamped to the design range: 1 Hz to maximumFrequency(). Not-a-number gives 1 Hz. */
double clampFrequency (double frequency, double sampleRate) noexcept;

/** The low and high edge of a band, each in the design range and at least 1 Hz apart. */
struct BandEdges
{
    double low = 0.0;
    double high = 0.0;
};

/** The edges of a band from its centre and width (centre -+ width / 2), clamped as described. */
BandEdges bandEdges (double centre, double width, double sampleRate) noexcept;

//==============================================================================
/** Low-pass with its edge at the cut-off; the pass band's level is the prototype's. */
BiquadSet lowPass (const AnalogPrototype& prototype, double sampleRate, double cutoff) noexcept;

/** High-pass with its edge at the cut-off. */
BiquadSet highPass (const AnalogPrototype& prototype, double sampleRate, double cutoff) noexcept;

/** Band-pass between centre -+ width / 2. */
BiquadSet bandPass (const AnalogPrototype& prototype, double sampleRate, double centre, double width) noexcept;

/** Band-stop between centre -+ width / 2. */
BiquadSet bandStop (const AnalogPrototype& prototype, double sampleRate, double centre, double width) noexcept;

//==============================================================================
/** The Q range of the RBJ designs; values outside (and not-a-number) are moved into it. A larger Q
    would put the poles on the unit circle. */
constexpr double minimumQ = 1.0e-3;
constexpr double maximumQ = 1.0e3;

/** The RBJ cookbook low-pass biquad. */
Biquad rbjLowPass (double sampleRate, double frequency, double q) noexcept;

/** The RBJ cookbook high-pass biquad. */
Biquad rbjHighPass (double sampleRate, double frequency, double q) noexcept;

/** The RBJ cookbook all-pass biquad (its phase passes -180 degrees at the frequency). */
Biquad rbjAllPass (double sampleRate, double frequency, double q) noexcept;

} // namespace design
} // namespace dsp
