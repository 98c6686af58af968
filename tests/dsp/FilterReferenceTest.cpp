// The designs the system runs against SciPy's, from the tables that filter_reference.py writes.

#include "FilterReferenceTables.h"

#include "dsp/FilterDesign.h"
#include "modules/processing/FiltBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using std::numbers::pi;
// Table points at or below this level are not compared; so far down, a tiny absolute error becomes
// a large one in decibels and phase.
constexpr double floorDb = -60.0;
constexpr double dbTolerance = 0.01;
// In radians, about 0.06 degrees.
constexpr double phaseTolerance = 1.0e-3;

double pointHz (const filter_reference::Entry& entry, int index)
{
    using filter_reference::lowestHz, filter_reference::numPoints;
    return lowestHz * std::pow (0.49 * entry.sampleRate / lowestHz, (double) index / (numPoints - 1));
}

// Brings a phase difference into -pi to pi. Phases of 3.1 and -3.1 differ by 6.2, which becomes
// about -0.083, so two nearly equal angles on either side of the jump count as close.
double wrapped (double phase)
{
    return std::remainder (phase, 2.0 * pi);
}

std::string describe (const filter_reference::Entry& entry)
{
    return std::string (entry.name) + " at " + std::to_string ((int) entry.sampleRate) + " Hz";
}

/** A builder made and tuned the way its users make and tune it. */
FiltBuilder::Holder builderFor (const filter_reference::Entry& entry)
{
    FiltBuilder::Holder holder;
    FiltBuilder::create (holder, entry.family, entry.kind, entry.order, (float) entry.sampleRate, 1);

    // The builder takes band edges, while the table holds centre and width: 1000 and 200 would
    // become 900 and 1100.
    if (entry.kind == FiltBuilder::bandPass || entry.kind == FiltBuilder::bandStop)
        holder->setBand ((float) (entry.frequency - 0.5 * entry.width), (float) (entry.frequency + 0.5 * entry.width));
    else
        holder->setFrequency ((float) entry.frequency);

    // The builder expects the ripple as a negative level, so the table's positive depth changes
    // sign here; the layer test below passes it unchanged.
    holder->setRippleDb ((float) -entry.rippleDb);
    holder->setQ ((float) entry.q);
    return holder;
}

/** Counts the points above the floor that differ from the table, and reports the first few. */
int countMismatches (const filter_reference::Entry& entry, const dsp::BiquadSet& sections)
{
    int mismatches = 0;
    for (int i = 0; i < filter_reference::numPoints; ++i)
    {
        // Written as a negated comparison so that a NaN in the table is skipped too.
        if (!(entry.db[i] > floorDb))
            continue;

        const double hz = pointHz (entry, i);
        const auto h = sections.response (2.0 * pi * hz / entry.sampleRate);
        const double db = 20.0 * std::log10 (std::abs (h));
        const double phaseError = std::abs (wrapped (std::arg (h) - entry.phase[i]));

        if (std::abs (db - entry.db[i]) > dbTolerance || phaseError > phaseTolerance)
        {
            // Counts each mismatch but prints the first three only, so a wrong design does not
            // flood the log.
            if (++mismatches <= 3)
                ADD_FAILURE() << describe (entry) << ", " << hz << " Hz: " << db << " dB, phase " << std::arg (h)
                              << "; SciPy " << entry.db[i] << " dB, phase " << entry.phase[i];
        }
    }
    return mismatches;
}
} // namespace

TEST (FilterReference, TablesCoverEveryDesignTheSystemRunsAtEachRate)
{
    // family, kind, order of every design the system runs
    const int designs[][3] = {{2, 0, 1}, {2, 0, 2}, {2, 1, 1}, {2, 1, 2}, {2, 2, 1}, {2, 2, 2}, {2, 3, 1}, {2, 3, 2},
                              {0, 2, 2}, {3, 0, 1}, {3, 1, 1}, {3, 4, 1}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 0, 4}};

    // The other tests walk the table's own entries and would not notice a missing one. This one
    // looks up 16 designs at three rates, 48 entries in all.
    for (const auto& d : designs)
        for (const double rate : {44100.0, 48000.0, 96000.0})
        {
            bool found = false;
            for (const auto& entry : filter_reference::entries)
                found = found ||
                        (entry.family == d[0] && entry.kind == d[1] && entry.order == d[2] && entry.sampleRate == rate);
            EXPECT_TRUE (found) << "family " << d[0] << " kind " << d[1] << " order " << d[2] << " at " << rate;
        }
}

TEST (FilterReference, BuilderDesignsMatchScipyWithinAHundredthOfADecibel)
{
    for (const auto& entry : filter_reference::entries)
    {
        const auto builder = builderFor (entry);
        // Has to come before the next line, which dereferences the design.
        ASSERT_TRUE (builder->hasDesign()) << describe (entry);
        EXPECT_EQ (countMismatches (entry, builder->getDesign()->getSections()), 0) << describe (entry);
    }
}

TEST (FilterReference, LayerDesignsMatchScipyWithinAHundredthOfADecibel)
{
    for (const auto& entry : filter_reference::entries)
    {
        dsp::DesignSettings settings;
        settings.sampleRate = entry.sampleRate;
        settings.order = entry.order;
        settings.frequency = entry.frequency;
        settings.bandwidthHz = entry.width;
        settings.rippleDb = entry.rippleDb;
        settings.q = entry.q;

        // The casts rely on the table numbering families and kinds as the enums do.
        const auto sections = dsp::FilterDesign::design (static_cast<dsp::Family> (entry.family),
                                                         static_cast<dsp::Kind> (entry.kind), settings);
        ASSERT_GT (sections.numSections, 0) << describe (entry);
        EXPECT_EQ (countMismatches (entry, sections), 0) << describe (entry);
    }
}

TEST (FilterReference, ProcessedSineLevelsMatchTheTables)
{
    // The running filter, not only its coefficients: a steady sine at a few table frequencies of
    // each design comes out at the table's level (float samples, so within 0.05 dB).
    for (const auto& entry : filter_reference::entries)
    {
        for (const int index : {20, 36, 44, 52})
        {
            // Faint points are left out, as the 0.05 dB tolerance is too tight for them in float
            // samples.
            if (!(entry.db[index] > -40.0))
                continue;

            // A new builder for each frequency, so no ringing from the previous sine reaches the
            // measurement.
            const auto builder = builderFor (entry);
            const double hz = pointHz (entry, index);
            const double step = 2.0 * pi * hz / entry.sampleRate;
            const int settle = (int) entry.sampleRate;      // one second
            const int measure = (int) entry.sampleRate / 2; // then half a second

            std::vector<float> block (64);
            double sinePower = 0.0, sumOfSquares = 0.0;
            for (int start = 0; start < settle + measure; start += 64)
            {
                // The phase comes from the absolute sample index, so the sine runs on without a
                // jump between blocks.
                for (int i = 0; i < 64; ++i)
                    block[(size_t) i] = (float) std::sin (step * (start + i));

                builder->processMono (block.data(), 64);

                // Only blocks that start after the settling time count. At 44100 Hz that is from
                // sample 44160 on, as 64 does not divide the rate; adding up the reference power
                // per sample keeps the ratio right whatever the number of samples.
                if (start >= settle)
                    for (int i = 0; i < 64; ++i)
                    {
                        sumOfSquares += (double) block[(size_t) i] * block[(size_t) i];
                        sinePower += 0.5; // a unit sine's power
                    }
            }

            // A ratio of powers, hence 10 and not 20: a gain of one half gives 0.25, or about
            // -6.02 dB.
            const double db = 10.0 * std::log10 (sumOfSquares / sinePower);
            EXPECT_NEAR (db, entry.db[index], 0.05) << describe (entry) << ", " << hz << " Hz";
        }
    }
}
