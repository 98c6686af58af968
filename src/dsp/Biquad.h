#pragma once

#include <array>
#include <complex>

namespace dsp
{
//==============================================================================
/**
    One second-order section, normalised so that a0 = 1:

        H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)

    A first-order section has b2 = a2 = 0. The default section passes the signal unchanged.
*/
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    /** The response at the normalised angular frequency omega (radians per sample). */
    std::complex<double> response (double omega) const noexcept;

    /** True when both poles lie strictly inside the unit circle. */
    bool isStable() const noexcept;
};

//==============================================================================
/** A cascade's coefficients: up to maxSections sections run one after the other. */
struct BiquadSet
{
    static constexpr int maxSections = 4;

    int numSections = 0;
    std::array<Biquad, maxSections> sections{};

    /** Appends a section; ignored when the set is full. */
    void add (const Biquad& section) noexcept;

    /** The response of the whole cascade at omega (radians per sample); 1 for an empty set. */
    std::complex<double> response (double omega) const noexcept;

    /** True when every section is stable. */
    bool isStable() const noexcept;
};

//==============================================================================
/**
    A cascade of second-order sections for one or two channels, run in double precision (direct
    form I) on float blocks in place.

    Against denormal numbers, every section adds 1e-20 to each output it computes, so a silent input
    settles every state value on a small normal constant instead of decaying through the subnormal
    range.

    Processing allocates nothing; it is meant for the audio thread.
*/
class BiquadCascade
{
public:
    static constexpr int maxChannels = 2;

    /** The offset each section adds to its output against denormal numbers. */
    static constexpr double antiDenormal = 1.0e-20;

    /** The memory of one section on one channel: the last two inputs and outputs. */
    struct State
    {
        double x1 = 0.0;
        double x2 = 0.0;
        double y1 = 0.0;
        double y2 = 0.0;
    };

    /**
        Uses new coefficients from the next sample on. The state of sections still in use is kept;
        that of sections no longer in use is cleared, so that they start clean when they return.
    */
    void setCoefficients (const BiquadSet& newCoefficients) noexcept;

    /** The coefficients in use. */
    const BiquadSet& getCoefficients() const noexcept { return coefficients; }

    /** Clears the state of every section and channel. */
    void reset() noexcept;

    /**
        Filters numChannels (1 or 2) blocks of numSamples samples in place; channel c uses state c.
    */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The state of one section (0 .. maxSections - 1) on one channel (0 .. maxChannels - 1). */
    const State& getState (int channel, int section) const noexcept
    {
        return states[(size_t) channel][(size_t) section];
    }

private:
    BiquadSet coefficients;
    std::array<std::array<State, BiquadSet::maxSections>, maxChannels> states{};
};

} // namespace dsp
