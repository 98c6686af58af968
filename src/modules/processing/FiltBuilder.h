#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace dsp
{
class FilterDesign;
}

//==============================================================================
/**
    One filter design, chosen once by family, kind, order and channel count, that filters blocks of
    float samples in place. It is the only road from the modules, the DMX universe, the dither module
    and the sampler voices to the filter-design layer (dsp::FilterDesign).

    The designs, by family and kind:

    | family          | kind                       | glide | largest order |
    |-----------------|----------------------------|-------|---------------|
    | 0 Bessel        | 0 LP, 1 HP, 2 BP, 3 BS     | 512   | 2             |
    | 1 Butterworth   | 0 LP                       | 512   | 4             |
    | 1 Butterworth   | 1 HP, 2 BP, 3 BS           | 512   | 1             |
    | 2 Chebyshev I   | 0 LP, 1 HP                 | none  | 2             |
    | 2 Chebyshev I   | 2 BP, 3 BS                 | 512   | 2             |
    | 3 RBJ biquad    | 0 LP, 1 HP, 4 AP           | 512   | (one section) |

    Every other combination gives a builder without a design: tuning it changes nothing and
    processing it leaves the samples as they are.

    A design starts at 4000 Hz (band designs: centre 4000 Hz, width 1000 Hz), 0.1 dB ripple and
    Q 0.5; owners tune it after creation. A glide design reaches a new frequency, width, ripple or Q
    gradually over the next 512 processed samples; a design without glide, and any design that has
    not processed a sample yet, takes new values at once. Sample rate and order always change at once.
    Frequencies are kept between 1 Hz and 0.49 times the sample rate and band widths above 0, so no
    tuning makes a filter unstable.

    Threads: no lock. Tuning and processing allocate nothing and may run on the audio thread; the
    owner keeps tuning and processing of one builder from overlapping. Creation and destruction
    allocate and free, so they happen off the audio thread.
*/
class FiltBuilder
{
public:
    /** The family codes of the constructor. */
    enum Family
    {
        bessel = 0,
        butterworth = 1,
        chebyshevI = 2,
        rbj = 3
    };

    /** The kind codes of the constructor. */
    enum Kind
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        bandStop = 3,
        allPass = 4
    };

    /** The identifiers of design parameters that setParam() takes. */
    enum ParamId
    {
        paramSampleRate = 0,
        paramFrequency = 1, ///< cut-off or band centre, in Hz
        paramQ = 2,
        paramBandwidthHz = 4,
        paramOrder = 7,
        paramRippleDb = 8 ///< Chebyshev pass-band ripple, in dB (positive)
    };

    /** The overflow guard's bound: a processed sample beyond either sign of it trips the guard. */
    static constexpr float overflowLimit = 65536.0f;

    /** How an owner keeps its builder; replacing the builder means creating a new one into it. */
    using Holder = std::unique_ptr<FiltBuilder>;

    //==============================================================================
    /**
        Builds the design of the table for a family, kind and channel count (1 or 2; other counts are
        taken as the nearest) at a sample rate. The order is kept between 1 and the design's largest
        order; RBJ designs ignore it. Message thread (allocates).
    */
    FiltBuilder (float sampleRate, int order, int family, int kind, int channels);

    /** Deletes the design. */
    virtual ~FiltBuilder();

    /**
        Creates a builder into the holder (deleting any builder it held) and returns the holder.
        Note the order of the arguments, which differs from the constructor's. Message thread.
    */
    static Holder& create (Holder& holder, int family, int kind, int order, float sampleRate, int channels);

    //==============================================================================
    /**
        Tunes a band from its low to its high edge: the design's frequency becomes the middle and,
        where the design has a bandwidth, the bandwidth becomes high - low. Nothing when both edges
        equal the stored ones. Both edges are stored. On a low-pass or high-pass design this sets the
        cut-off to the middle of the two.
    */
    void setBand (float low, float high) noexcept;

    /**
        Sets the design's frequency (cut-off, or a band's centre; a band keeps its width) when it
        differs from the stored low edge, and stores it as both edges.
    */
    void setFrequency (float frequency) noexcept;

    /**
        Sets the Chebyshev ripple from a negative value: -1 gives 1 dB. Zero, positive and unchanged
        values are ignored and not stored.
    */
    void setRippleDb (float negativeRippleDb) noexcept;

    /** Sets the design's sample rate when it differs from the stored one, and stores it. */
    void setSampleRate (float newSampleRate) noexcept;

    /** Sets the design's Q when it differs from the stored one, and stores it. */
    void setQ (float newQ) noexcept;

    /**
        Sets one design parameter by identifier (see ParamId), such as the order (paramOrder) of a
        low-pass. A design without that parameter ignores the call. The stored fields are not touched.
    */
    void setParam (int paramId, double value) noexcept;

    /** True when the design has a parameter with this identifier. */
    bool hasParam (int paramId) const noexcept;

    //==============================================================================
    /**
        Filters one channel of n samples in place, then applies the overflow guard. For one-channel
        builders. Audio thread; allocates nothing.
    */
    void processMono (float* samples, int n) noexcept;

    /**
        Filters two channels of n samples in place, then applies the overflow guard to both. For
        two-channel builders. Audio thread; allocates nothing.
    */
    void processStereo (float* left, float* right, int n) noexcept;

    /** processMono() without the overflow guard. */
    void filterMono (float* samples, int n) noexcept;

    /** processStereo() without the overflow guard. */
    void filterStereo (float* left, float* right, int n) noexcept;

    /** Clears the filter's state (its memory of past samples); the tuning is kept. */
    void reset() noexcept;

    /**
        Starts over as a newly created builder would, keeping the tuning: the state is cleared, a
        glide on its way ends at once, and new tuning is taken at once until the next sample is
        processed.
    */
    void restart() noexcept;

    /**
        The overflow guard on its own, for a block filtered with filterMono() or filterStereo() and
        then scaled by the owner: when a sample of either channel (right may be null) is beyond
        +-overflowLimit or not a number, sets the overflow flag, silences the block and clears the
        filter's state. Returns true when it tripped.
    */
    bool applyGuard (float* left, float* right, int n) noexcept;

    //==============================================================================
    /**
        True once the overflow guard has tripped: some processed sample was beyond +-overflowLimit or
        not a number. The guard then silenced that whole block (every channel) and cleared the
        filter's state, so the next block is filtered from a clean start. The builder never clears
        the flag; owners may.
    */
    bool hasOverflowed() const noexcept { return overflowed; }

    /** Clears the overflow flag. */
    void clearOverflowed() noexcept { overflowed = false; }

    /** The rate last applied with setSampleRate(); 0 until then. */
    float getSampleRate() const noexcept { return sampleRate; }

    /** The Q last applied with setQ(); 0 until then. */
    float getQ() const noexcept { return q; }

    /** The low edge last applied with setBand(), or the frequency of setFrequency(); 0 until then. */
    float getBandLow() const noexcept { return bandLow; }

    /** The high edge last applied with setBand(), or the frequency of setFrequency(); 0 until then. */
    float getBandHigh() const noexcept { return bandHigh; }

    /** The last value accepted by setRippleDb(), as given (negative); 0 until then. */
    float getRippleDb() const noexcept { return rippleDb; }

    /** The number of channels the builder filters (1 or 2). */
    int getNumChannels() const noexcept { return numChannels; }

    /** False when the family and kind have no design. */
    bool hasDesign() const noexcept { return design != nullptr; }

    /** The design (for inspection: its parameters, sections and state); null without one. */
    const dsp::FilterDesign* getDesign() const noexcept { return design.get(); }

private:
    float sampleRate = 0.0f;
    float q = 0.0f;
    bool overflowed = false;
    float bandLow = 0.0f;
    float bandHigh = 0.0f;
    float rippleDb = 0.0f;
    int numChannels = 1;
    std::unique_ptr<dsp::FilterDesign> design;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltBuilder)
};
