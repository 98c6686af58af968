/*
 * Supplies channel oscillators with shared, read-only wave tables and mixes each channel's pair
 * into one sample stream. The bank renders a table once per combination of waveform, amplitude and
 * duty, and hands out shared pointers to it. A pair plays its current oscillator and fades from
 * the outgoing one after beginCrossfade(). DmxOscPassClock holds the song position and speed fixed
 * for one pass, so pairs advanced with the same clock agree on their place in the cycle.
 */
#include "dmx/universe/DmxOscillatorBank.h"

#include "engine/clock/GlobalClock.h"
#include "engine/osc/WaveTableOsc.h"
#include "engine/params/BulkStorage.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// Keys compare bits rather than values, so even a NaN equals itself and the map's ordering stays
// consistent; 0.0 and -0.0 count as different keys.
std::uint32_t floatBits (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** The storage of every oscillator pair in the process, for as long as the code is loaded. */
BulkStorage& oscPairStorage()
{
    static BulkStorage storage (sizeof (DmxOscPair));
    return storage;
}
} // namespace

//==============================================================================
DmxOscillator::DmxOscillator (std::shared_ptr<const DmxOscTable> initialTable)
    : TableOscCore (tableSize), table (std::move (initialTable))
{
    jassert (table != nullptr);
    // As a new table oscillator: 2 Hz at 44100 Hz.
    setFrequency (2.0f);
}

//==============================================================================
DmxOscPair::DmxOscPair (const std::shared_ptr<const DmxOscTable>& initialTable)
    : oscA (initialTable), oscB (initialTable)
{
}

void* DmxOscPair::operator new (std::size_t size)
{
    return oscPairStorage().allocateObject (size);
}

void DmxOscPair::operator delete (void* block, std::size_t size) noexcept
{
    oscPairStorage().releaseObject (block, size);
}

void DmxOscPair::beginCrossfade (float seconds) noexcept
{
    // The oscillator heard until now becomes the outgoing one, and the other takes over with
    // whatever table and phase it holds.
    std::swap (current, outgoing);
    crossfading = true;
    crossfadeLength = seconds * rate;
    crossfadeFraction = 0.0f;
    crossfadeElapsed = 0;
}

//==============================================================================
DmxOscPassClock::DmxOscPassClock() noexcept
    : synced (clockSync.load (std::memory_order_relaxed)),
      samples ((double) GlobalClock::instance().getSamplePosition()),
      speed ((double) masterSpeedFactor.load (std::memory_order_relaxed))
{
}

double DmxOscPassClock::samplesIntoCycle (float samplesPerCycle) noexcept
{
    // A higher speed shortens the cycle: 22050 samples at speed 2 become 11025, and position
    // 100000 then lies 775 samples into it. Speed 0 gives no usable cycle and returns 0.
    const double cycle = speed != 0.0 ? (double) samplesPerCycle / speed : 0.0;

    if (!(cycle != 0.0 && std::isfinite (cycle)))
        return 0.0;

    const auto bits = std::bit_cast<std::uint64_t> (cycle);
    // Cycles often differ by powers of two (note lengths): the slot comes from all the bits.
    static_assert (std::tuple_size_v<decltype (cycles)> == 16);
    // The product wraps at 64 bits and the shift keeps its top four, giving a slot from 0 to 15.
    auto& entry = cycles[(size_t) ((bits * 0x9E3779B97F4A7C15ull) >> 60)];

    // Two cycles sharing a slot overwrite each other, which costs a recalculation but never gives
    // a wrong position, as the full bits are compared.
    if (!entry.used || entry.cycleBits != bits)
        entry = {bits, std::trunc (std::fmod (samples, cycle)), true};

    return entry.samplesIntoCycle;
}

//==============================================================================
float DmxOscPair::advance (DmxOscPassClock& clock, int step) noexcept
{
    const double speed = clock.getSpeed();

    // Only the current oscillator is locked to the clock; the outgoing one runs on from its own
    // phase, so the fade has no jump from a resync.
    if (clock.isSynced())
        current->syncToCyclePosition (clock.samplesIntoCycle (current->getSamplesPerCycle()), speed);

    current->advance (speed * (double) current->getIncrement() * (double) step);
    outgoing->advance (speed * (double) outgoing->getIncrement() * (double) step);

    if (crossfading)
    {
        crossfadeElapsed += step;
        crossfadeFraction = (float) crossfadeElapsed / crossfadeLength;

        // Tested before the mix, so a crossfade of zero length ends at once and its unusable
        // fraction is never applied.
        if ((float) crossfadeElapsed >= crossfadeLength)
            crossfading = false;
    }

    const float v = crossfading
                        ? outgoing->getSample() * (1.0f - crossfadeFraction) + current->getSample() * crossfadeFraction
                        : current->getSample();
    // Stretches 0 to 1 into -1 to 1: 0.75 becomes 0.5.
    return 2.0f * v - 1.0f;
}

//==============================================================================
bool DmxOscillatorBank::Key::operator<(const Key& other) const noexcept
{
    if (waveform != other.waveform)
        return waveform < other.waveform;

    if (amplitudeBits != other.amplitudeBits)
        return amplitudeBits < other.amplitudeBits;

    return dutyBits < other.dutyBits;
}

DmxOscillatorBank::DmxOscillatorBank (int numChannels) : scratch (std::make_unique<WaveTableOsc> (1, 0.0f))
{
    // The size must be set before the first getTable(), which reads numPoints entries from this
    // oscillator.
    scratch->setTableSize (DmxOscTable::numPoints);

    const auto initialTable = getTable (0, 0.0f, 0.5f);
    pairs.reserve ((size_t) numChannels);

    for (int i = 0; i < numChannels; ++i)
        pairs.push_back (std::make_unique<DmxOscPair> (initialTable));
}

DmxOscillatorBank::~DmxOscillatorBank() = default;

void DmxOscillatorBank::setTable (DmxOscillator& osc, int waveform, float amplitude, float duty)
{
    // Spares the map lookup when nothing changed. For an unknown waveform getTable() returns null
    // and the oscillator keeps its table.
    if (waveform == osc.getWaveform() && amplitude == osc.getAmplitude() && duty == osc.getDuty())
        return;

    if (auto table = getTable (waveform, amplitude, duty))
        osc.setTable (std::move (table));
}

std::shared_ptr<const DmxOscTable> DmxOscillatorBank::getTable (int waveform, float amplitude, float duty)
{
    // The table oscillator leaves its table as it is for an unknown shape; the caller keeps its table.
    if (waveform < 0 || waveform > 4)
        return nullptr;

    const Key key{waveform, floatBits (amplitude), floatBits (duty)};

    if (auto found = tables.find (key); found != tables.end())
        return found->second;

    // Pruning happens only when a new table is needed. If every table is still in use none is
    // removed, and the map grows past 256.
    if (tables.size() >= 256)
        pruneTables();

    scratch->setOffsetMode (1);
    scratch->setShape (waveform);
    scratch->setAmplitude (amplitude);
    scratch->setDuty (duty);
    scratch->buildTables();

    auto table = std::make_shared<DmxOscTable>();
    table->waveform = waveform;
    table->amplitude = amplitude;
    table->duty = duty;

    // The points are copied because the scratch oscillator is overwritten for the next table.
    for (int i = 0; i < DmxOscTable::numPoints; ++i)
        table->points[(size_t) i] = scratch->getMainTableEntry (i);

    tables.emplace (key, table);
    return table;
}

void DmxOscillatorBank::pruneTables()
{
    for (auto it = tables.begin(); it != tables.end();)
    {
        // A count of 1 means that only the map holds the table; one still used by an oscillator
        // stays.
        if (it->second.use_count() == 1)
            it = tables.erase (it);
        else
            ++it;
    }
}

void DmxOscillatorBank::setSampleRate (float newSampleRate) noexcept
{
    for (auto& pair : pairs)
    {
        // Both oscillators take the rate, since either may be the current one.
        pair->oscA.setSampleRate (newSampleRate);
        pair->oscB.setSampleRate (newSampleRate);
    }
}
