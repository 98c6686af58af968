#pragma once

#include "dsp/AnalogPrototype.h"
#include "dsp/Biquad.h"

#include <array>

namespace dsp
{
/** The design families. */
enum class Family
{
    bessel,
    butterworth,
    chebyshevI,
    rbj
};

/** The filter kinds. */
enum class Kind
{
    lowPass,
    highPass,
    bandPass,
    bandStop,
    allPass
};

/** The identifiers of design parameters. */
enum class ParamId
{
    sampleRate = 0,
    frequency = 1, ///< cut-off or band centre, Hz
    q = 2,
    bandwidthHz = 4,
    order = 7,
    rippleDb = 8 ///< Chebyshev pass-band ripple, dB (positive)
};

/** The values of every design parameter; each design reads those it has. */
struct DesignSettings
{
    double sampleRate = 44100.0;
    int order = 2;
    double frequency = 1000.0;
    double bandwidthHz = 100.0;
    double rippleDb = 1.0;
    double q = 0.7071067811865476;
};

//==============================================================================
/**
    One running filter design: a family and kind, a parameter set by identifier, and the cascade of
    sections that filters one or two channels with it.

    The parameters of each design, in their order:
    - Bessel, Butterworth, Chebyshev I low-pass and high-pass: sample rate, order, frequency, and for
      Chebyshev I the ripple;
    - their band-pass and band-stop: sample rate, order, frequency (centre), bandwidth in Hz, and for
      Chebyshev I the ripple;
    - RBJ low-pass, high-pass and all-pass: sample rate, frequency, Q.

    A design made with a glide length moves its frequency, bandwidth, ripple and Q from their values
    in use to newly set ones over that many processed samples, designing the sections anew every
    redesignInterval samples on the way. A new value set before the first processed sample, or in a
    design without glide, is used at once; so are sample rate and order in every design.

    Setting and processing allocate nothing and may run on the audio thread; one thread at a time.
*/
class FilterDesign
{
public:
    /** The glide length of gliding designs, in samples. */
    static constexpr int defaultGlideLength = 512;

    /** How often a glide designs new sections, in samples. */
    static constexpr int redesignInterval = 16;

    static constexpr int maxParams = 5;

    /** True when the family has a design of that kind (RBJ: low-pass, high-pass and all-pass; the
        others: low-pass, high-pass, band-pass and band-stop). */
    static bool exists (Family family, Kind kind) noexcept;

    /** The sections of a design for fixed settings (no glide, no state). An absent design gives an
        empty set. */
    static BiquadSet design (Family family, Kind kind, const DesignSettings& settings) noexcept;

    //==============================================================================
    /**
        A design of an existing family and kind for 1 or 2 channels, whose order stays between 1 and
        maxOrder (at most AnalogPrototype::maxOrder), starting from the settings given (a sample rate
        that is not positive is taken as 44100 Hz). glideLength 0 makes a design without glide.
        Allocates nothing itself; whoever makes one on the heap does that off the audio thread.
    */
    FilterDesign (Family family, Kind kind, int numChannels, int maxOrder, int glideLength,
                  const DesignSettings& initial);

    Family getFamily() const noexcept { return family; }
    Kind getKind() const noexcept { return kind; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaxOrder() const noexcept { return maxOrder; }
    int getGlideLength() const noexcept { return glideLength; }

    //==============================================================================
    /** The number of parameters of the design. */
    int getNumParams() const noexcept { return numParams; }

    /** The identifier of parameter index (0 .. getNumParams() - 1). */
    ParamId getParamId (int index) const noexcept { return paramIds[(size_t) index]; }

    /** True when the design has a parameter with this identifier. */
    bool hasParam (ParamId id) const noexcept { return indexOf (id) >= 0; }

    /** The value last set for a parameter (the target of a glide); 0 for a parameter it lacks. */
    double getParam (ParamId id) const noexcept;

    /** The value the sections in use were designed from; 0 for a parameter it lacks. */
    double getCurrentParam (ParamId id) const noexcept;

    /**
        Sets a parameter; ignored when the design lacks it or the value is not finite. The order is
        rounded and kept between 1 and the largest order; a sample rate that is not positive is
        ignored. Frequencies, widths, ripple and Q are stored as given and kept in their design
        ranges only when the sections are designed.
    */
    void setParam (ParamId id, double value) noexcept;

    /** True while the sections in use are not yet those of the values last set. */
    bool isGliding() const noexcept { return glideRemaining > 0; }

    //==============================================================================
    /** Filters numChannels (the design's count) blocks of numSamples samples in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Clears the filter state; tuning and any glide on its way are kept. */
    void reset() noexcept { cascade.reset(); }

    /**
        Starts over as a design that has processed nothing: the state is cleared, a glide on its way
        ends at its target at once, and parameter changes are taken at once until the next sample
        is processed.
    */
    void restart() noexcept;

    /** The sections in use. */
    const BiquadSet& getSections() const noexcept { return cascade.getCoefficients(); }

    /** The cascade with its state, for inspection. */
    const BiquadCascade& getCascade() const noexcept { return cascade; }

private:
    int indexOf (ParamId id) const noexcept;
    bool glides (ParamId id) const noexcept;
    DesignSettings settingsFrom (const std::array<double, maxParams>& values) const noexcept;
    void redesign() noexcept;
    void startSpan() noexcept;

    const Family family;
    const Kind kind;
    const int numChannels;
    const int maxOrder;
    const int glideLength;

    int numParams = 0;
    std::array<ParamId, maxParams> paramIds{};
    std::array<double, maxParams> target{};  ///< the values last set
    std::array<double, maxParams> current{}; ///< the values the sections in use come from
    std::array<double, maxParams> from{};    ///< where the glide on its way started

    int glideRemaining = 0;    ///< glide samples not yet covered by a span
    int samplesToRedesign = 0; ///< samples left in the current span
    bool started = false;      ///< a sample has been processed

    AnalogPrototype prototype;
    int prototypeOrder = 0;
    double prototypeRipple = 0.0;

    BiquadCascade cascade;
};

} // namespace dsp
