#include "modules/analysis/FftRoutines.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
namespace fft_detail
{
/**
    The twiddles of spans 2 .. 1024, each span's m/2 pairs one after the other from offset m/2 − 1,
    computed once in extended precision when the library loads, so a transform never evaluates a
    trigonometric function for them. Index 0 is exactly (1, 0), index m/4 exactly (0, −1).
*/
struct TwiddleTable
{
    std::array<double, fftTableSpan - 1> re{};
    std::array<double, fftTableSpan - 1> im{};

    TwiddleTable()
    {
        const long double pi = 3.141592653589793238462643383279502884L;

        for (int m = 2; m <= fftTableSpan; m *= 2)
        {
            for (int j = 0; j < m / 2; ++j)
            {
                const auto at = (size_t) (m / 2 - 1 + j);

                if (j == 0)
                {
                    re[at] = 1.0;
                    im[at] = 0.0;
                }
                else if (4 * j == m)
                {
                    re[at] = 0.0;
                    im[at] = -1.0;
                }
                else
                {
                    const long double angle = 2.0L * pi * (long double) j / (long double) m;
                    re[at] = (double) std::cos (angle);
                    im[at] = (double) -std::sin (angle);
                }
            }
        }
    }
};

const TwiddleTable twiddles;

inline void butterfly (double* re, double* im, int a, int c, double wr, double wi) noexcept
{
    const double tr = re[c] * wr - im[c] * wi;
    const double ti = im[c] * wr + re[c] * wi;
    re[c] = re[a] - tr;
    im[c] = im[a] - ti;
    re[a] += tr;
    im[a] += ti;
}

void transform (double* re, double* im, int n) noexcept
{
    fftBitReverse (re, im, n);

    for (int half = 1; half < n; half *= 2)
    {
        const int m = half * 2;

        if (m <= fftTableSpan)
        {
            // The span's row of the table: the pairs for j = 0 .. half - 1.
            const double* rowRe = twiddles.re.data() + (half - 1);
            const double* rowIm = twiddles.im.data() + (half - 1);

            for (int g = 0; g < n; g += m)
                for (int j = 0; j < half; ++j)
                    butterfly (re, im, g + j, g + j + half, rowRe[j], rowIm[j]);

            continue;
        }

        // Larger spans turn the twiddle by theta per index. Each index's twiddle serves every group
        // of the span; the butterflies of one span are independent, so the order changes no result.
        const double theta = fftTwoPi / (double) m;
        const double cosTheta = std::cos (theta);
        const double sinTheta = std::sin (theta);
        double wr = 1.0, wi = 0.0;

        for (int j = 0; j < half; ++j)
        {
            if (j > 0)
            {
                const double turnedRe = cosTheta * wr + sinTheta * wi;
                wi = cosTheta * wi - sinTheta * wr;
                wr = turnedRe;
            }

            for (int g = 0; g < n; g += m)
                butterfly (re, im, g + j, g + j + half, wr, wi);
        }
    }
}
} // namespace fft_detail
} // namespace

bool fftIsTransformLength (int n) noexcept
{
    return n >= 2 && (n & (n - 1)) == 0;
}

void fftBitReverse (double* re, double* im, int n) noexcept
{
    if (!fftIsTransformLength (n))
        return;

    // Swapping each pair once reorders in place: no scratch space is needed. r runs through the
    // reversed indices by adding 1 from the top bit down.
    for (int k = 0, r = 0; k < n; ++k)
    {
        if (r > k)
        {
            std::swap (re[k], re[r]);
            std::swap (im[k], im[r]);
        }

        int bit = n >> 1;

        while (bit > 0 && (r & bit) != 0)
        {
            r ^= bit;
            bit >>= 1;
        }

        r |= bit;
    }
}

void fftForward (double* re, double* im, int n) noexcept
{
    if (fftIsTransformLength (n))
        fft_detail::transform (re, im, n);
}

void fftInverse (double* re, double* im, int n) noexcept
{
    if (!fftIsTransformLength (n))
        return;

    for (int t = 0; t < n; ++t)
        im[t] = -im[t];

    fft_detail::transform (re, im, n);

    for (int t = 0; t < n; ++t)
    {
        re[t] /= (double) n;
        im[t] /= (double) n;
    }
}

double fftMagnitude (const double* re, const double* im, int n, float* out) noexcept
{
    if (n < 1)
        return 0.0;

    double strongest = re[0] * re[0] + im[0] * im[0];

    for (int k = 0; k < n; ++k)
    {
        const double power = re[k] * re[k] + im[k] * im[k];
        out[k] = (float) std::sqrt (power);

        if (power > strongest)
            strongest = power;
    }

    return strongest;
}

void hannWindow (double* w, int n) noexcept
{
    if (n < 2)
        return;

    for (int i = 0; i < n; ++i)
        w[i] = 0.5 * (1.0 - std::cos (fftTwoPi * (double) i / (double) (n - 1)));
}

void fftTwiddle (double* wr, double* wi, int j, int m) noexcept
{
    if (m == 2)
    {
        *wr = 1.0;
        *wi = 0.0;
        return;
    }

    if (m < 4 || m > fftTableSpan || (m & (m - 1)) != 0 || (unsigned int) j >= (unsigned int) (m / 2))
        return;

    const auto at = (size_t) (m / 2 - 1 + j);
    *wr = fft_detail::twiddles.re[at];
    *wi = fft_detail::twiddles.im[at];
}
