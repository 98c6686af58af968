#include "dsp/DigitalDesign.h"

#include <algorithm>
#include <cmath>

namespace dsp::design
{
namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double minimumFrequency = 1.0;
constexpr double minimumWidth = 1.0;

using Complex = std::complex<double>;

// The helpers below spell out complex division, square roots and the gains at the normalising
// frequency in real arithmetic: a glide designs sections every few samples on the audio thread, and
// the library's general complex division and trigonometry would cost several times as much.

/**
    The analog frequencies below are normalised to twice the sample rate, s' = s / (2 fs), so that
    the bilinear transform reads z = (1 + s') / (1 - s') and a digital edge f maps to the analog
    edge tan(pi f / fs).
*/
double prewarp (double frequency, double sampleRate) noexcept
{
    return std::tan (pi * frequency / sampleRate);
}

Complex divide (Complex a, Complex b) noexcept
{
    const double scale = 1.0 / (b.real() * b.real() + b.imag() * b.imag());
    return {(a.real() * b.real() + a.imag() * b.imag()) * scale, (a.imag() * b.real() - a.real() * b.imag()) * scale};
}

Complex squareRoot (Complex w) noexcept
{
    const double magnitude = std::sqrt (w.real() * w.real() + w.imag() * w.imag());
    if (magnitude == 0.0)
        return {};

    if (w.real() >= 0.0)
    {
        const double t = std::sqrt (0.5 * (magnitude + w.real()));
        return {t, w.imag() / (2.0 * t)};
    }

    const double t = std::sqrt (0.5 * (magnitude - w.real()));
    return {std::abs (w.imag()) / (2.0 * t), std::copysign (t, w.imag())};
}

Complex bilinear (Complex s) noexcept
{
    return divide ({1.0 + s.real(), s.imag()}, {1.0 - s.real(), -s.imag()});
}

/** A section with the poles p and conj(p), or with two real poles p and p2 when pair is false. */
Biquad poleSection (Complex p, double p2, bool pair, double b0, double b1, double b2) noexcept
{
    Biquad section;
    const auto z = bilinear (p);

    if (pair)
    {
        section.a1 = -2.0 * z.real();
        section.a2 = z.real() * z.real() + z.imag() * z.imag();
    }
    else
    {
        const double z2 = (1.0 + p2) / (1.0 - p2);
        section.a1 = -(z.real() + z2);
        section.a2 = z.real() * z2;
    }

    section.b0 = b0;
    section.b1 = b1;
    section.b2 = b2;
    return section;
}

/** A first-order section with the real pole p and the numerator b0 + b1 z^-1. */
Biquad firstOrderSection (double p, double b0, double b1) noexcept
{
    Biquad section;
    section.a1 = -(1.0 + p) / (1.0 - p);
    section.b0 = b0;
    section.b1 = b1;
    return section;
}

/** Where a set is normalised: DC, Nyquist or a frequency between, given by its cosine and sine. */
struct NormalisingPoint
{
    double cosine;
    double sine;
};

/** |H| of one section at the point, from its coefficients (the same value as Biquad::response). */
double gainAt (const Biquad& c, NormalisingPoint at) noexcept
{
    // z^-1 = cos - j sin, z^-2 = cos 2w - j sin 2w
    const double cos2 = 2.0 * at.cosine * at.cosine - 1.0;
    const double sin2 = 2.0 * at.sine * at.cosine;
    const double numRe = c.b0 + c.b1 * at.cosine + c.b2 * cos2;
    const double numIm = c.b1 * at.sine + c.b2 * sin2;
    const double denRe = 1.0 + c.a1 * at.cosine + c.a2 * cos2;
    const double denIm = c.a1 * at.sine + c.a2 * sin2;
    return std::sqrt ((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm));
}

/** Gives every section unit gain at the point and the whole set the prototype's pass-band level. */
BiquadSet finish (BiquadSet set, NormalisingPoint at, double level) noexcept
{
    for (int i = 0; i < set.numSections; ++i)
    {
        auto& section = set.sections[(size_t) i];
        const double gain = (i == 0 ? level : 1.0) / gainAt (section, at);
        section.b0 *= gain;
        section.b1 *= gain;
        section.b2 *= gain;
    }
    return set;
}

constexpr NormalisingPoint atDc{1.0, 0.0};
constexpr NormalisingPoint atNyquist{-1.0, 0.0};

/** The two roots of s^2 - 2 q s + w0^2 = 0, that is q -+ sqrt(q^2 - w0^2). */
void splitPole (Complex q, double w0Squared, Complex& first, Complex& second) noexcept
{
    const auto root = squareRoot ({q.real() * q.real() - q.imag() * q.imag() - w0Squared, 2.0 * q.real() * q.imag()});
    first = q + root;
    second = q - root;
}

enum class BandKind
{
    pass,
    stop
};

BiquadSet band (BandKind kind, const AnalogPrototype& prototype, double sampleRate, double centre,
                double width) noexcept
{
    const auto edges = bandEdges (centre, width, sampleRate);
    const double lowEdge = prewarp (edges.low, sampleRate);
    const double highEdge = prewarp (edges.high, sampleRate);
    const double w0Squared = lowEdge * highEdge;
    const double bandwidth = highEdge - lowEdge;

    // The digital centre (the bilinear image of the analog centre sqrt(w0Squared)), where the
    // band-pass is normalised and the band-stop has its zeros.
    const NormalisingPoint centrePoint{(1.0 - w0Squared) / (1.0 + w0Squared),
                                       2.0 * std::sqrt (w0Squared) / (1.0 + w0Squared)};

    const double b0 = 1.0;
    const double b1 = kind == BandKind::pass ? 0.0 : -2.0 * centrePoint.cosine;
    const double b2 = kind == BandKind::pass ? -1.0 : 1.0;

    BiquadSet set;
    for (int slot = 0; slot < prototype.getNumPoleSlots(); ++slot)
    {
        const auto p = prototype.poles[(size_t) slot];

        // Band-pass: s -> (s^2 + w0^2) / (s B), so p gives the roots of s^2 - p B s + w0^2.
        // Band-stop: s -> s B / (s^2 + w0^2), so p gives the roots of s^2 - (B / p) s + w0^2.
        const auto half = kind == BandKind::pass ? p * (bandwidth * 0.5) : divide ({bandwidth * 0.5, 0.0}, p);

        Complex first, second;
        splitPole (half, w0Squared, first, second);

        if (prototype.isRealSlot (slot))
        {
            // A real pole gives a conjugate pair or two real poles: one section.
            const bool pair = first.imag() != 0.0;
            set.add (
                poleSection (pair ? (first.imag() > 0.0 ? first : second) : first, second.real(), pair, b0, b1, b2));
        }
        else
        {
            // A conjugate pair gives two pairs (each root with its conjugate from conj(p)).
            set.add (poleSection (first, 0.0, true, b0, b1, b2));
            set.add (poleSection (second, 0.0, true, b0, b1, b2));
        }
    }

    return finish (set, kind == BandKind::pass ? centrePoint : atDc, prototype.dcGain);
}
} // namespace

//==============================================================================
double maximumFrequency (double sampleRate) noexcept
{
    return 0.49 * sampleRate;
}

double clampFrequency (double frequency, double sampleRate) noexcept
{
    const double top = maximumFrequency (sampleRate);
    const double bottom = std::min (minimumFrequency, 0.5 * top);

    if (!(frequency > bottom)) // also not-a-number
        return bottom;
    return std::min (frequency, top);
}

BandEdges bandEdges (double centre, double width, double sampleRate) noexcept
{
    const double top = maximumFrequency (sampleRate);
    const double minWidth = std::min (minimumWidth, 0.5 * top);

    if (!(width > 0.0))
        width = minWidth;
    if (std::isnan (centre))
        centre = 0.0;

    BandEdges edges{clampFrequency (centre - 0.5 * width, sampleRate),
                    clampFrequency (centre + 0.5 * width, sampleRate)};

    if (edges.high - edges.low < minWidth)
    {
        if (edges.low + minWidth <= top)
        {
            edges.high = edges.low + minWidth;
        }
        else
        {
            edges.high = top;
            edges.low = top - minWidth;
        }
    }

    return edges;
}

//==============================================================================
BiquadSet lowPass (const AnalogPrototype& prototype, double sampleRate, double cutoff) noexcept
{
    const double edge = prewarp (clampFrequency (cutoff, sampleRate), sampleRate);

    BiquadSet set;
    for (int slot = 0; slot < prototype.getNumPoleSlots(); ++slot)
    {
        const auto p = prototype.poles[(size_t) slot] * edge;
        if (prototype.isRealSlot (slot))
            set.add (firstOrderSection (p.real(), 1.0, 1.0));
        else
            set.add (poleSection (p, 0.0, true, 1.0, 2.0, 1.0));
    }

    return finish (set, atDc, prototype.dcGain);
}

BiquadSet highPass (const AnalogPrototype& prototype, double sampleRate, double cutoff) noexcept
{
    const double edge = prewarp (clampFrequency (cutoff, sampleRate), sampleRate);

    BiquadSet set;
    for (int slot = 0; slot < prototype.getNumPoleSlots(); ++slot)
    {
        // s -> edge / s: the pole p moves to edge / p; the zeros at infinity move to DC.
        const auto p = divide ({edge, 0.0}, prototype.poles[(size_t) slot]);
        if (prototype.isRealSlot (slot))
            set.add (firstOrderSection (p.real(), 1.0, -1.0));
        else
            set.add (poleSection (p, 0.0, true, 1.0, -2.0, 1.0));
    }

    return finish (set, atNyquist, prototype.dcGain);
}

BiquadSet bandPass (const AnalogPrototype& prototype, double sampleRate, double centre, double width) noexcept
{
    return band (BandKind::pass, prototype, sampleRate, centre, width);
}

BiquadSet bandStop (const AnalogPrototype& prototype, double sampleRate, double centre, double width) noexcept
{
    return band (BandKind::stop, prototype, sampleRate, centre, width);
}

//==============================================================================
namespace
{
struct RbjTerms
{
    double cosine;
    double oneMinusCosine;
    double alpha;
};

RbjTerms rbjTerms (double sampleRate, double frequency, double q) noexcept
{
    const double omega = 2.0 * pi * clampFrequency (frequency, sampleRate) / sampleRate;
    const double halfSine = std::sin (0.5 * omega);

    if (!(q > minimumQ))
        q = minimumQ;
    q = std::min (q, maximumQ);

    return {std::cos (omega), 2.0 * halfSine * halfSine, std::sin (omega) / (2.0 * q)};
}

Biquad rbjSection (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
} // namespace

Biquad rbjLowPass (double sampleRate, double frequency, double q) noexcept
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    return rbjSection (0.5 * t.oneMinusCosine, t.oneMinusCosine, 0.5 * t.oneMinusCosine, 1.0 + t.alpha, -2.0 * t.cosine,
                       1.0 - t.alpha);
}

Biquad rbjHighPass (double sampleRate, double frequency, double q) noexcept
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    const double onePlusCosine = 1.0 + t.cosine;
    return rbjSection (0.5 * onePlusCosine, -onePlusCosine, 0.5 * onePlusCosine, 1.0 + t.alpha, -2.0 * t.cosine,
                       1.0 - t.alpha);
}

Biquad rbjAllPass (double sampleRate, double frequency, double q) noexcept
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    return rbjSection (1.0 - t.alpha, -2.0 * t.cosine, 1.0 + t.alpha, 1.0 + t.alpha, -2.0 * t.cosine, 1.0 - t.alpha);
}

} // namespace dsp::design
