/*
 * Turns a frequency and the waveform settings into one stored cycle of doubles. setFrequency()
 * picks the number of points and how many samples each lasts, then calls build(), which writes the
 * chosen shape in order through an EntryWriter and applies the gain last. The waveform setters
 * only store values, so a changed amplitude, duty or shape needs a build() to reach the table.
 */
#include "engine/osc/LfoTable.h"

#include <cmath>

namespace
{
/** Writes entries in order, dropping any beyond the cycle's end. */
struct EntryWriter
{
    double* table;
    int size;
    int next = 0;

    void write (double value) noexcept
    {
        // Long edges can make the segments add up to more than the cycle; the surplus must not run
        // past the table.
        if (next < size)
            table[next] = value;
        ++next;
    }
};
} // namespace

LfoTable::LfoTable()
{
    setFrequency (2.0);
}

void LfoTable::setFrequency (double newFrequency) noexcept
{
    if (newFrequency == (double) frequency)
        return;

    frequency = (float) newFrequency;
    const double pointsPerCycle = sampleRate / newFrequency;

    if (pointsPerCycle >= maxTableSize)
    {
        tableSize = maxTableSize;
        // 0.000125 is 1 / maxTableSize and must change with it. 2 Hz at 44100 Hz gives 22050 /
        // 8000 = 2.75625.
        pointLength = 0.000125 * sampleRate / newFrequency;
    }
    else
    {
        // A cycle shorter than one sample (or a negative frequency) still keeps one point.
        tableSize = pointsPerCycle >= 1.0 ? (int) pointsPerCycle : 1;
        pointLength = 1.0;
    }

    build();
}

void LfoTable::retune() noexcept
{
    const auto current = (double) frequency;
    // Clearing the stored frequency gets past the equality check in setFrequency(), which would
    // otherwise return without resizing.
    frequency = 0.0f;

    // A stored frequency of 0 (none set) is taken as the 2 Hz the table starts with.
    setFrequency (current != 0.0 ? current : 2.0);
}

void LfoTable::build() noexcept
{
    const int n = tableSize;
    const double a = amplitude;
    const double d = duty;
    const int edge = edgeLength;
    // With amplitude 0.6, mode 0 spans 0 to 0.6, mode 1 spans 0.2 to 0.8 and mode 2 spans 0.4 to
    // 1.
    const double base = offsetMode == 1 ? 0.5 - 0.5 * a : (offsetMode == 2 ? 1.0 - a : 0.0);
    const double top = a + base;
    EntryWriter out{table.data(), n};

    switch (shape)
    {
        case 0:
        {
            const double pi = juce::MathConstants<double>::pi;
            const int falling = juce::jlimit (0, n, (int) (n * d));

            for (int i = 0; i < falling; ++i)
                out.write ((std::sin (i * pi / (n * d) + pi * 0.5) + 1.0) * 0.5 * a + base);

            for (int i = 0; i < n - falling; ++i)
                out.write ((std::sin (i * pi / ((1.0 - d) * n) + pi * 1.5) + 1.0) * 0.5 * a + base);
            break;
        }

        case 1:
        {
            // The falling edge ends at the duty point: 100 points, duty 0.5 and edge 10 give 40
            // high, 10 falling, 40 low and 10 rising. Edge 0 skips both edge loops and their
            // division.
            const int high = (int) (n * d) - edge;

            for (int i = 0; i < high; ++i)
                out.write (top);
            for (int j = 0; j < edge; ++j)
                out.write (top - a / edge * j);
            for (int i = 0; i < n - 2 * edge - high; ++i)
                out.write (base);
            for (int j = 0; j < edge; ++j)
                out.write (a / edge * j + base);
            break;
        }

        case 2:
        {
            // With an odd size the last entry keeps what it held.
            const int half = n / 2;

            for (int i = 0; i < half; ++i)
                out.write (top - i * a / half);
            for (int j = 0; j < half; ++j)
                out.write (j * a / half + base);
            break;
        }

        case 3:
        {
            const int rising = n - edge;

            for (int i = 0; i < rising; ++i)
                out.write (i * a / rising + base);
            for (int j = 0; j < edge; ++j)
                out.write (top - j * a / edge);
            break;
        }

        case 4:
        {
            const int falling = n - edge;

            for (int i = 0; i < falling; ++i)
                out.write (top - i * a / falling);
            for (int j = 0; j < edge; ++j)
                out.write (j * a / edge + base);
            break;
        }

        default:
            return; // an unknown shape leaves the table as it is
    }

    if (gain != 1.0)
        for (int i = 0; i < n; ++i)
            table[(size_t) i] *= gain;
}
