#pragma once

#include <juce_core/juce_core.h>

#include <array>

/**
    A double-precision table of one cycle of a waveform for the LFO modules. The user keeps its own
    read position, phase offset and sample counter here and steps through the table one point per
    getPointLength() samples.

    Shapes: 0 sine-like (as WaveTableOsc's), 1 square with sloped edges, 2 triangle, 3 ramp up and
    4 ramp down with a sloped return; the edges take getEdgeLength() points. The waveform spans the
    amplitude, placed by the offset mode (0 from 0 up, 1 centred on 0.5, 2 ending at 1).

    Threads: build() and setFrequency() fill the table in place and allocate nothing, so they may run
    on the audio thread; nothing is locked.
*/
class LfoTable
{
public:
    static constexpr int maxTableSize = 8000;

    /** A 2 Hz sine-like table at 44100 Hz: 8000 points, each 2.75625 samples long. */
    LfoTable();

    /**
        Sets the frequency in Hz, unless it equals the current one: a cycle longer than 8000 samples
        is spread over 8000 points, a shorter one gets one point per sample (at least one point).
        Then rebuilds the table.
    */
    void setFrequency (double newFrequency) noexcept;

    /**
        Sizes the table for the current frequency at the current sample rate, as setFrequency() does
        for a new frequency, and rebuilds it: for a user whose sample rate changed.
    */
    void retune() noexcept;

    /** Fills the first getTableSize() entries for the current settings. */
    void build() noexcept;

    //==============================================================================
    /** Entry i (0 to 7999). */
    double getEntry (int i) const noexcept { return table[(size_t) i]; }

    /** The number of points of one cycle, 1 to 8000 (clamped). Takes effect at the next build(). */
    void setTableSize (int numPoints) noexcept { tableSize = juce::jlimit (1, maxTableSize, numPoints); }
    int getTableSize() const noexcept { return tableSize; }

    /** Samples per table point. */
    void setPointLength (double samples) noexcept { pointLength = samples; }
    double getPointLength() const noexcept { return pointLength; }

    /** The settings of the waveform; they take effect at the next build(). */
    void setAmplitude (double newAmplitude) noexcept { amplitude = newAmplitude; }
    double getAmplitude() const noexcept { return amplitude; }
    void setDuty (double newDuty) noexcept { duty = newDuty; }
    double getDuty() const noexcept { return duty; }
    void setGain (double newGain) noexcept { gain = newGain; }
    double getGain() const noexcept { return gain; }
    void setShape (int newShape) noexcept { shape = newShape; }
    int getShape() const noexcept { return shape; }
    void setOffsetMode (int newMode) noexcept { offsetMode = newMode; }
    int getOffsetMode() const noexcept { return offsetMode; }
    void setEdgeLength (int numPoints) noexcept { edgeLength = numPoints; }
    int getEdgeLength() const noexcept { return edgeLength; }

    /** The sample rate; takes effect at the next setFrequency() with a new frequency. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    double getSampleRate() const noexcept { return sampleRate; }

    float getFrequency() const noexcept { return frequency; }

    /** The user's read state: position, phase offset and sample counter. */
    void setReadPosition (double newPosition) noexcept { readPosition = newPosition; }
    double getReadPosition() const noexcept { return readPosition; }
    void setPhaseOffset (double newOffset) noexcept { phaseOffset = newOffset; }
    double getPhaseOffset() const noexcept { return phaseOffset; }
    void setSampleCounter (int count) noexcept { sampleCounter = count; }
    int getSampleCounter() const noexcept { return sampleCounter; }

private:
    std::array<double, maxTableSize> table{};
    double amplitude = 1.0;
    double readPosition = 0.0;
    double pointLength = 1.0;
    double duty = 0.5;
    double gain = 1.0;
    double phaseOffset = 0.0;
    float frequency = 0.0f;
    int sampleCounter = 0;
    double sampleRate = 44100.0;
    int tableSize = maxTableSize;
    int offsetMode = 2;
    int shape = 0;
    int edgeLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoTable)
};
