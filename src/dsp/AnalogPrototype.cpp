#include "dsp/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

using Complex = std::complex<double>;

int clampOrder (int order) noexcept
{
    return std::clamp (order, 1, AnalogPrototype::maxOrder);
}

/**
    Fills the pole slots from poles given as -f(theta) for theta = pi m / (2N), m = -N+1, -N+3, ...
    below 0 (the members of the pairs with a positive imaginary part), then m = 0 for an odd order.
*/
template <typename PoleOfTheta> AnalogPrototype fromAngles (int order, PoleOfTheta&& poleOfTheta) noexcept
{
    AnalogPrototype proto;
    proto.order = order;

    int slot = 0;
    for (int m = -order + 1; m < 0; m += 2)
        proto.poles[(size_t) slot++] = poleOfTheta (pi * m / (2.0 * order));

    if ((order & 1) != 0)
        proto.poles[(size_t) slot] = Complex (poleOfTheta (0.0).real(), 0.0);

    return proto;
}

//==============================================================================
/** The coefficients a0..aN of the reverse Bessel polynomial of order N, lowest power first. */
std::array<double, AnalogPrototype::maxOrder + 1> reverseBesselCoefficients (int order) noexcept
{
    std::array<double, AnalogPrototype::maxOrder + 1> a{};

    // a_k = (2N - k)! / (2^(N - k) k! (N - k)!), built from a_N = 1 downwards:
    // a_(k-1) / a_k = (2N - k + 1) k / (2 (N - k + 1))
    a[(size_t) order] = 1.0;
    for (int k = order; k >= 1; --k)
        a[(size_t) k - 1] = a[(size_t) k] * (2.0 * order - k + 1.0) * k / (2.0 * (order - k + 1.0));

    return a;
}

Complex evaluate (const std::array<double, AnalogPrototype::maxOrder + 1>& a, int order, Complex s) noexcept
{
    Complex result = a[(size_t) order];
    for (int k = order - 1; k >= 0; --k)
        result = result * s + a[(size_t) k];
    return result;
}

/** All roots of a monic polynomial of degree <= maxOrder (Durand-Kerner iteration). */
std::array<Complex, AnalogPrototype::maxOrder>
polynomialRoots (const std::array<double, AnalogPrototype::maxOrder + 1>& a, int order) noexcept
{
    std::array<Complex, AnalogPrototype::maxOrder> roots{};

    const Complex seed (0.4, 0.9);
    Complex power (1.0, 0.0);
    for (int i = 0; i < order; ++i)
    {
        roots[(size_t) i] = power;
        power *= seed;
    }

    for (int iteration = 0; iteration < 500; ++iteration)
    {
        double largestStep = 0.0;

        for (int i = 0; i < order; ++i)
        {
            Complex denominator (1.0, 0.0);
            for (int j = 0; j < order; ++j)
                if (j != i)
                    denominator *= roots[(size_t) i] - roots[(size_t) j];

            const auto step = evaluate (a, order, roots[(size_t) i]) / denominator;
            roots[(size_t) i] -= step;
            largestStep = std::max (largestStep, std::abs (step));
        }

        if (largestStep < 1.0e-17)
            break;
    }

    return roots;
}

/** The frequency w at which |a(jw)| = sqrt(2) |a(0)|, the -3 dB point of 1 / a(s) (bisection). */
double halfPowerFrequency (const std::array<double, AnalogPrototype::maxOrder + 1>& a, int order) noexcept
{
    const double target = 2.0 * a[0] * a[0];
    double low = 0.0;
    double high = 1.0;

    while (std::norm (evaluate (a, order, Complex (0.0, high))) < target)
        high *= 2.0;

    for (int iteration = 0; iteration < 200 && high - low > 1.0e-16 * high; ++iteration)
    {
        const double middle = 0.5 * (low + high);
        if (std::norm (evaluate (a, order, Complex (0.0, middle))) < target)
            low = middle;
        else
            high = middle;
    }

    return 0.5 * (low + high);
}
} // namespace

//==============================================================================
AnalogPrototype AnalogPrototype::butterworth (int order) noexcept
{
    return fromAngles (clampOrder (order), [] (double theta) { return -std::exp (Complex (0.0, theta)); });
}

AnalogPrototype AnalogPrototype::chebyshevI (int order, double rippleDb) noexcept
{
    order = clampOrder (order);

    if (!(rippleDb > minimumRippleDb)) // also not-a-number
        rippleDb = minimumRippleDb;
    rippleDb = std::min (rippleDb, maximumRippleDb);

    const double epsilon = std::sqrt (std::pow (10.0, 0.1 * rippleDb) - 1.0);
    const double mu = std::asinh (1.0 / epsilon) / order;

    auto proto = fromAngles (order, [mu] (double theta) { return -std::sinh (Complex (mu, theta)); });

    if ((order & 1) == 0)
        proto.dcGain = 1.0 / std::sqrt (1.0 + epsilon * epsilon);

    return proto;
}

AnalogPrototype AnalogPrototype::bessel (int order) noexcept
{
    order = clampOrder (order);

    const auto a = reverseBesselCoefficients (order);
    const auto roots = polynomialRoots (a, order);
    const double scale = 1.0 / halfPowerFrequency (a, order);

    AnalogPrototype proto;
    proto.order = order;

    int slot = 0;
    for (int i = 0; i < order; ++i)
    {
        const auto root = roots[(size_t) i] * scale;

        // The real root of an odd order (which comes last) and the upper member of each pair.
        if (std::abs (root.imag()) <= 1.0e-9 * std::abs (root))
            proto.poles[(size_t) proto.getNumPoleSlots() - 1] = Complex (root.real(), 0.0);
        else if (root.imag() > 0.0)
            proto.poles[(size_t) slot++] = root;
    }

    return proto;
}

} // namespace dsp
