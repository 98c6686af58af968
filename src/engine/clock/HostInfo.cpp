/*
 * Keeps the host's quarter-note position and the engine's sample clock in step. Each
 * setPpqPosition() fixes the step that advanceSlice() then adds, so tempo and sample rate should
 * be stored before it; a later tempo change reaches the step only at the next call.
 */
#include "engine/clock/HostInfo.h"

#include "engine/clock/GlobalClock.h"
#include "engine/core/ChangeCodes.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
/** Samples per slice, the unit in which the compound advances the position. */
constexpr double samplesPerSlice = 64.0;
} // namespace

HostInfo::HostInfo (CompoundModule* engineToUse) : engine (engineToUse)
{
    setClassName ("HostInfo");
}

HostInfo::~HostInfo() = default;

void HostInfo::setTempo (double bpm)
{
    if (bpm == 0.0 || bpm == getTempo())
        return;

    // Stored before notifying, so an observer that reads getTempo() sees the new value.
    tempo.store (bpm, std::memory_order_relaxed);
    notify (ChangeCode::nameChanged);
}

void HostInfo::setPpqPosition (double ppq) noexcept
{
    const double rate = getSampleRate();
    const double beatsPerSecond = getTempo() / 60.0;

    ppqPosition.store (ppq, std::memory_order_relaxed);
    // At 120 bpm and 44100 Hz this is 2 * 64 / 44100, about 0.0029.
    ppqPerSlice.store (beatsPerSecond * samplesPerSlice / rate, std::memory_order_relaxed);

    // The negated test also returns for NaN, which a plain comparison with -1 would let through.
    if (!(ppq > -1.0))
        return;

    const double samples = rate / beatsPerSecond * ppq;

    // A position at or before the start leaves the clock alone; so does one too large to count.
    constexpr auto largest = (double) std::numeric_limits<std::int64_t>::max();
    if (samples > 0.0 && samples < largest)
        GlobalClock::instance().setSamplePosition ((std::int64_t) samples);
}

double HostInfo::getPpqPosition() const noexcept
{
    const double ppq = getHostPpqPosition();

    if (ppq > -1.0)
    {
        const double bar = getBarStart();
        if (bar == -1.0)
            return ppq;

        const double barLength = getBeatsPerBar();
        // The bar's start is rounded down to a multiple of its length: ppq 10.5 with bar 9 and
        // length 4 gives 1.5 + 8 = 9.5.
        return std::fmod (ppq - bar, barLength) + std::trunc (bar / barLength) * barLength;
    }

    const double samplesPerBeat = 60.0 / getTempo() * (double) getSampleRate();
    return (double) GlobalClock::instance().getSamplePosition() / samplesPerBeat;
}

void HostInfo::advanceSlice() noexcept
{
    double ppq = getHostPpqPosition();

    if (ppq > -1.0)
    {
        ppq += getPpqPerSlice();
        ppqPosition.store (ppq, std::memory_order_relaxed);
    }

    const double bar = getBarStart();
    const double barLength = getBeatsPerBar();

    // Strictly greater: with bar 4 and length 4, position 8 changes nothing, while 8.01 moves the
    // start to 8.
    if (bar != -1.0 && ppq - bar > barLength)
        barStart.store (bar + barLength, std::memory_order_relaxed);
}

void HostInfo::setTimeSignature (int numerator, int denominator) noexcept
{
    timeSigNumerator.store (numerator, std::memory_order_relaxed);
    timeSigDenominator.store (denominator, std::memory_order_relaxed);
}
