/*
 * Sums sine harmonics into ramp tables, one set of nine bands per table size, and hands out shared
 * pointers to them. prepare() builds a missing set under a lock and publishes it through an atomic
 * slot. find() just reads that slot, so it returns null until a set of that size has been built.
 * Both work on one process-wide registry that owns the sets.
 */
#include "engine/osc/BandLimitedRamp.h"

#include "platform/Log.h"
#include "platform/NumberText.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr std::array<double, BandLimitedRamp::numBands> harmonicLimits{0.37, 0.23,  0.17,  0.09,  0.06,
                                                                       0.03, 0.015, 0.008, 0.0035};

/** The weight of each harmonic and the overall scale of the ramp. */
constexpr double rampScale = 0.571;

struct Registry
{
    std::mutex buildLock;
    // Indexed directly by table size, hence the extra element; slot 0 stays empty because sizes
    // start at 1.
    std::array<std::unique_ptr<const BandLimitedRamp>, BandLimitedRamp::maxTableSize + 1> owned;
    std::array<std::atomic<const BandLimitedRamp*>, BandLimitedRamp::maxTableSize + 1> published{};
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

bool isValidSize (int tableSize) noexcept
{
    return tableSize >= 1 && tableSize <= BandLimitedRamp::maxTableSize;
}
} // namespace

double BandLimitedRamp::getHarmonicLimit (int band) noexcept
{
    return harmonicLimits[(size_t) juce::jlimit (0, numBands - 1, band)];
}

const BandLimitedRamp* BandLimitedRamp::prepare (int tableSize)
{
    if (!isValidSize (tableSize))
    {
        platform::log ("Wavetable: no band-limited tables for a table of " + juce::String (tableSize) + " points");
        return nullptr;
    }

    if (auto* ready = find (tableSize))
        return ready;

    auto& reg = registry();
    const std::lock_guard<std::mutex> lock (reg.buildLock);

    auto& slot = reg.published[(size_t) tableSize];
    // Another thread may have finished this size between find() and the lock. Building again would
    // make reset() delete a set whose pointer is already handed out.
    if (auto* ready = slot.load (std::memory_order_acquire))
        return ready;

    reg.owned[(size_t) tableSize].reset (new BandLimitedRamp (tableSize));
    const auto* built = reg.owned[(size_t) tableSize].get();
    // Published only once the constructor has filled the entries; the release store pairs with the
    // acquire loads, so a reader that sees the pointer sees finished tables.
    slot.store (built, std::memory_order_release);
    return built;
}

const BandLimitedRamp* BandLimitedRamp::find (int tableSize) noexcept
{
    if (!isValidSize (tableSize))
        return nullptr;

    return registry().published[(size_t) tableSize].load (std::memory_order_acquire);
}

BandLimitedRamp::BandLimitedRamp (int size) : tableSize (size)
{
    const int n = tableSize;
    const double twoPi = juce::MathConstants<double>::twoPi;

    // sin (2 pi k j / n) only depends on (k j) mod n, so one period of sines serves every harmonic.
    std::vector<double> sines ((size_t) n);
    for (int m = 0; m < n; ++m)
        sines[(size_t) m] = std::sin (twoPi * m / n);

    for (int band = 0; band < numBands; ++band)
    {
        std::vector<double> weights;
        // For 1024 points band 0 takes k up to 378 (0.37 * 1024 = 378.88) and band 8 up to 3. At
        // 285 points or fewer band 8 gets no harmonic and stays 0.
        for (int k = 1; (double) k / n < harmonicLimits[(size_t) band]; ++k)
            weights.push_back (rampScale / k * std::cos (twoPi * k / n));

        float* out = entries.data() + band * maxTableSize;
        float lowest = 0.0f;
        float highest = 0.0f;

        for (int j = 0; j < n; ++j)
        {
            double sum = 0.0;
            for (size_t h = 0; h < weights.size(); ++h)
            {
                const auto k = (std::int64_t) h + 1;
                sum += weights[h] * sines[(size_t) ((k * j) % n)];
            }

            out[j] = (float) (sum * rampScale);
            lowest = juce::jmin (lowest, out[j]);
            highest = juce::jmax (highest, out[j]);
        }

        platform::log ("Wavetable " + juce::String (band) + " : " + platform::formatSignificant (lowest, 6) + " --> " +
                       platform::formatSignificant (highest, 6));
    }
}
