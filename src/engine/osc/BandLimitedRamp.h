#pragma once

#include <juce_core/juce_core.h>

#include <array>

/**
    The band-limited ramp of one table size, in nine bands: band t holds the harmonics k of the ramp
    with k / size below its limit (0.37 of the size for band 0 down to 0.0035 for band 8), so that an
    oscillator reading band t at frequencies from the t-th octave threshold on does not alias.

    The entries are those of a ramp of amplitude 1 on base 0; a reader scales and offsets them. A set
    is built once per table size, the first time it is prepared, and then shared read-only by every
    oscillator for the life of the process; it is never rebuilt.
*/
class BandLimitedRamp
{
public:
    static constexpr int numBands = 9;
    static constexpr int maxTableSize = 1024;

    /** The harmonic limit of a band, as a fraction of the table size. */
    static double getHarmonicLimit (int band) noexcept;

    /**
        The set for a table size (1 to 1024), built on first use; null for any other size. The build
        takes about a millisecond and logs one "Wavetable" line per band. Not for the audio thread
        (it allocates, logs and may wait for another thread that builds the same set).
    */
    static const BandLimitedRamp* prepare (int tableSize);

    /**
        The set for a table size when it has been prepared, otherwise null. Safe from any thread,
        the audio thread included: lock-free and allocation-free.
    */
    static const BandLimitedRamp* find (int tableSize) noexcept;

    /** The table size this set was built for. */
    int getTableSize() const noexcept { return tableSize; }

    /** The entries of one band (0 to 8): getTableSize() of them are the ramp, the rest 0. */
    const float* getBand (int band) const noexcept { return entries.data() + band * maxTableSize; }

private:
    explicit BandLimitedRamp (int tableSize);

    int tableSize;
    std::array<float, numBands * maxTableSize> entries{};

    JUCE_DECLARE_NON_COPYABLE (BandLimitedRamp)
};
