#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    Tempo from taps: the counting behind the Tap button, the learned tap key and the MIDI tap.

    A tap closer than 150 ms to the last one is ignored. The first tap, and any tap after a pause
    of more than 1500 ms, starts a new sequence: the owner re-syncs its oscillators and the tempo
    stays as it is. Every other tap averages its tempo (60000 / interval) into the sequence's
    tempo, which is held within 60 to 360 bpm.

    Times are readings of a 32-bit millisecond counter, compared by unsigned subtraction, so the
    counter may wrap between two taps. Not thread-safe: one owner thread.
*/
class TapTempo
{
public:
    static constexpr std::uint32_t ignoreMs = 150;
    static constexpr std::uint32_t sequenceGapMs = 1500;
    static constexpr double minimumTempo = 60.0;
    static constexpr double maximumTempo = 360.0;

    /** What a tap did. */
    enum class Result
    {
        ignored,
        sequenceStarted,
        tempoChanged
    };

    /** One tap at the given time. */
    Result tap (std::uint32_t nowMs) noexcept
    {
        const std::uint32_t interval = nowMs - lastMs;

        if (tapped && interval < ignoreMs)
            return Result::ignored;

        const bool newSequence = !tapped || interval > sequenceGapMs;
        tapped = true;
        lastMs = nowMs;

        if (newSequence)
        {
            count = 0.0;
            return Result::sequenceStarted;
        }

        const double bpm = 60000.0 / (double) interval;

        if (count == 0.0)
        {
            count = 1.0;
            tempo = bpm;
        }
        else
        {
            tempo = (count * tempo + bpm) / (count + 1.0);
            count += 1.0;
        }

        tempo = juce::jlimit (minimumTempo, maximumTempo, tempo);
        return Result::tempoChanged;
    }

    /** The tempo of the taps so far, bpm (120 before any). */
    double getTempo() const noexcept { return tempo; }

    /** The intervals averaged into the tempo in this sequence. */
    double getCount() const noexcept { return count; }

    /** The time of the last tap that counted (0 before any). */
    std::uint32_t getLastMs() const noexcept { return lastMs; }

private:
    bool tapped = false;
    std::uint32_t lastMs = 0;
    double tempo = 120.0;
    double count = 0.0;
};
