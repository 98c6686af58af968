/*
 * Evaluates biquad coefficients and filters audio through cascades of them. The response and
 * stability functions read coefficients only, while BiquadCascade also owns the filter memory that
 * links one block to the next. Its process function turns the run-time section count into a
 * template argument and hands the block to a mono or a two-lane stereo kernel. Each kernel loads
 * the memory into locals, filters in place and stores it back, so a signal cut into several calls
 * gives the same output as in one call.
 */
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
    // At omega = 0, z1 is 1 and this is (b0 + b1 + b2) / (1 + a1 + a2); at omega = pi, z1 is -1
    // and the b1 and a1 terms change sign.
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

// A double pole at 0.9 has a1 = -1.8 and a2 = 0.81, and passes with 0.81 < 1 and 1.8 < 1.81. The
// comparisons are strict, so a pole on the circle fails, as does a not-a-number a1 or a2.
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
/** Both channels' values of one sample, side by side: each lane takes the same operations in the same order. */
using Pair = double __attribute__ ((vector_size (2 * sizeof (double))));

/**
    Runs numSections sections over the block, one sample at a time through the whole cascade, so that
    the sections' recurrences overlap instead of following each other. Every section computes exactly
    what it would on the whole block in turn: the same operations in the same order, in double.
*/
template <int numSections>
void runMono (const Biquad* c, BiquadCascade::State* s, float* samples, int n) noexcept
{
    double x1[numSections], x2[numSections], y1[numSections], y2[numSections];

    for (int k = 0; k < numSections; ++k)
    {
        x1[k] = s[k].x1;
        x2[k] = s[k].x2;
        y1[k] = s[k].y1;
        y2[k] = s[k].y2;
    }

    for (int i = 0; i < n; ++i)
    {
        double x = samples[i];

        for (int k = 0; k < numSections; ++k)
        {
            // Keep the order of the terms as in runStereo: floating-point sums depend on it, and a
            // channel could otherwise round differently in mono and stereo. With silent input, a
            // stable first section settles at antiDenormal / (1 + a1 + a2).
            const double y = c[k].b0 * x + c[k].b1 * x1[k] + c[k].b2 * x2[k] - c[k].a2 * y2[k] - c[k].a1 * y1[k]
                             + BiquadCascade::antiDenormal;
            // The older values move first; storing x or y before the shift would lose the previous
            // one. The output then becomes the next section's input, still in double.
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }

        samples[i] = (float) x;
    }

    for (int k = 0; k < numSections; ++k)
        s[k] = {x1[k], x2[k], y1[k], y2[k]};
}

template <int numSections>
void runStereo (const Biquad* c, BiquadCascade::State* sl, BiquadCascade::State* sr, float* left, float* right,
                int n) noexcept
{
    // Lane 0 is left and lane 1 is right. Vector arithmetic works lane by lane, so each
    // coefficient is stored twice while the memories differ per lane.
    Pair b0[numSections], b1[numSections], b2[numSections], a1[numSections], a2[numSections];
    Pair x1[numSections], x2[numSections], y1[numSections], y2[numSections];
    const Pair antiDenormal = {BiquadCascade::antiDenormal, BiquadCascade::antiDenormal};

    for (int k = 0; k < numSections; ++k)
    {
        b0[k] = Pair{c[k].b0, c[k].b0};
        b1[k] = Pair{c[k].b1, c[k].b1};
        b2[k] = Pair{c[k].b2, c[k].b2};
        a1[k] = Pair{c[k].a1, c[k].a1};
        a2[k] = Pair{c[k].a2, c[k].a2};
        x1[k] = Pair{sl[k].x1, sr[k].x1};
        x2[k] = Pair{sl[k].x2, sr[k].x2};
        y1[k] = Pair{sl[k].y1, sr[k].y1};
        y2[k] = Pair{sl[k].y2, sr[k].y2};
    }

    for (int i = 0; i < n; ++i)
    {
        Pair x = {(double) left[i], (double) right[i]};

        for (int k = 0; k < numSections; ++k)
        {
            const Pair y = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a2[k] * y2[k] - a1[k] * y1[k] + antiDenormal;
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }

        left[i] = (float) x[0];
        right[i] = (float) x[1];
    }

    for (int k = 0; k < numSections; ++k)
    {
        sl[k] = {x1[k][0], x2[k][0], y1[k][0], y2[k][0]};
        sr[k] = {x1[k][1], x2[k][1], y1[k][1], y2[k][1]};
    }
}

template <int numSections>
void runSections (const BiquadSet& set, std::array<std::array<BiquadCascade::State, BiquadSet::maxSections>,
                                                   BiquadCascade::maxChannels>& states,
                  float* const* channels, int numChannels, int numSamples) noexcept
{
    // Any count other than 2 takes the mono path, so the caller must have ruled out 0 channels
    // first; process does.
    if (numChannels == 2)
        runStereo<numSections> (set.sections.data(), states[0].data(), states[1].data(), channels[0], channels[1],
                                numSamples);
    else
        runMono<numSections> (set.sections.data(), states[0].data(), channels[0], numSamples);
}
} // namespace

void BiquadCascade::setCoefficients (const BiquadSet& newCoefficients) noexcept
{
    // Has to run before the assignment below, because it needs the old section count. Going from 4
    // sections to 2 clears sections 2 and 3 on both channels; growing clears nothing.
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
    // An empty set leaves the samples untouched, which agrees with its response of 1. Channels
    // beyond maxChannels are left unfiltered.
    if (coefficients.numSections == 0 || numChannels == 0 || numSamples <= 0)
        return;

    // The switch below lists each count up to maxSections by hand, so raising that limit must fail
    // here until cases are added; otherwise the default would run only 4 sections.
    static_assert (BiquadSet::maxSections == 4);

    switch (coefficients.numSections)
    {
        case 1:
            runSections<1> (coefficients, states, channels, numChannels, numSamples);
            break;
        case 2:
            runSections<2> (coefficients, states, channels, numChannels, numSamples);
            break;
        case 3:
            runSections<3> (coefficients, states, channels, numChannels, numSamples);
            break;
        default:
            runSections<4> (coefficients, states, channels, numChannels, numSamples);
            break;
    }
}

} // namespace dsp
