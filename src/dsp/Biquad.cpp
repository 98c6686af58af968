#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
//==============================================================================
std::complex<double> Biquad::response (double omega) const noexcept
{
    const auto z1 = std::polar (1.0, -omega); // z^-1
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

bool Biquad::isStable() const noexcept
{
    // The stability triangle of z^2 + a1 z + a2.
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

//==============================================================================
void BiquadSet::add (const Biquad& section) noexcept
{
    if (numSections < maxSections)
        sections[(size_t) numSections++] = section;
}

std::complex<double> BiquadSet::response (double omega) const noexcept
{
    std::complex<double> result (1.0, 0.0);
    for (int i = 0; i < numSections; ++i)
        result *= sections[(size_t) i].response (omega);
    return result;
}

bool BiquadSet::isStable() const noexcept
{
    for (int i = 0; i < numSections; ++i)
        if (!sections[(size_t) i].isStable())
            return false;
    return true;
}

//==============================================================================
namespace
{
constexpr int chunkSize = 64;

void runMono (const Biquad& c, BiquadCascade::State& s, double* samples, int n) noexcept
{
    double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;

    for (int i = 0; i < n; ++i)
    {
        const double x = samples[i];
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a2 * y2 - c.a1 * y1 + BiquadCascade::antiDenormal;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = y;
    }

    s = {x1, x2, y1, y2};
}

void runStereo (const Biquad& c, BiquadCascade::State& sl, BiquadCascade::State& sr, double* left, double* right,
                int n) noexcept
{
    double lx1 = sl.x1, lx2 = sl.x2, ly1 = sl.y1, ly2 = sl.y2;
    double rx1 = sr.x1, rx2 = sr.x2, ry1 = sr.y1, ry2 = sr.y2;

    for (int i = 0; i < n; ++i)
    {
        const double xl = left[i];
        const double xr = right[i];
        const double yl = c.b0 * xl + c.b1 * lx1 + c.b2 * lx2 - c.a2 * ly2 - c.a1 * ly1 + BiquadCascade::antiDenormal;
        const double yr = c.b0 * xr + c.b1 * rx1 + c.b2 * rx2 - c.a2 * ry2 - c.a1 * ry1 + BiquadCascade::antiDenormal;
        lx2 = lx1;
        lx1 = xl;
        ly2 = ly1;
        ly1 = yl;
        rx2 = rx1;
        rx1 = xr;
        ry2 = ry1;
        ry1 = yr;
        left[i] = yl;
        right[i] = yr;
    }

    sl = {lx1, lx2, ly1, ly2};
    sr = {rx1, rx2, ry1, ry2};
}
} // namespace

void BiquadCascade::setCoefficients (const BiquadSet& newCoefficients) noexcept
{
    for (int section = newCoefficients.numSections; section < coefficients.numSections; ++section)
        for (auto& channel : states)
            channel[(size_t) section] = {};

    coefficients = newCoefficients;
}

void BiquadCascade::reset() noexcept
{
    for (auto& channel : states)
        channel.fill ({});
}

void BiquadCascade::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::clamp (numChannels, 0, maxChannels);
    if (coefficients.numSections == 0 || numChannels == 0)
        return;

    double buffer[maxChannels][chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer[c][i] = channels[c][start + i];

        for (int section = 0; section < coefficients.numSections; ++section)
        {
            const auto& coeffs = coefficients.sections[(size_t) section];
            if (numChannels == 2)
                runStereo (coeffs, states[0][(size_t) section], states[1][(size_t) section], buffer[0], buffer[1], n);
            else
                runMono (coeffs, states[0][(size_t) section], buffer[0], n);
        }

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][start + i] = (float) buffer[c][i];
    }
}

} // namespace dsp
