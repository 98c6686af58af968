#pragma once

#include "engine/osc/OscillatorSync.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class WaveTableOsc;

//==============================================================================
/**
    One cycle of a channel oscillator's waveform, 500 points, built once for a waveform, amount and
    shape and shared by every oscillator with the same three settings. Immutable once made.
*/
struct DmxOscTable
{
    static constexpr int numPoints = 500;

    std::array<float, numPoints> points{};
    int waveform = 0;
    float amplitude = 0.0f;
    float duty = 0.5f;
};

/**
    The universe's table oscillator: the table oscillator core of the engine (position, increment,
    phase offset, clock sync and frequency, as WaveTableOsc's) at 500 points per cycle, reading a
    shared table instead of owning 8000 points, so that 16384 of them stay small.

    Threads: the universe changes the table only on the message thread while it holds its channel
    state lock; the audio thread reads and advances the oscillator only while it holds the same lock.
*/
class DmxOscillator : public TableOscCore
{
public:
    static constexpr int tableSize = DmxOscTable::numPoints;

    /** An oscillator on the given table (never null) at 44100 Hz, 2 Hz, position 0. */
    explicit DmxOscillator (std::shared_ptr<const DmxOscTable> initialTable);

    /** The table entry at the current position. */
    float getSample() const noexcept { return table->points[(size_t) (int) getPosition()]; }

    /** Replaces the table (message thread, under the universe's channel state lock). */
    void setTable (std::shared_ptr<const DmxOscTable> newTable) noexcept { table = std::move (newTable); }

    const DmxOscTable& getTable() const noexcept { return *table; }
    int getWaveform() const noexcept { return table->waveform; }
    float getAmplitude() const noexcept { return table->amplitude; }
    float getDuty() const noexcept { return table->duty; }

private:
    std::shared_ptr<const DmxOscTable> table;
};

/**
    What a computation pass reads once for all its oscillators: the clock sync flag, the clock's
    sample position and the master speed, and the clock's samples within each cycle met in the pass
    (an fmod each, which channels running at the same speed share). Lives on the audio thread's
    stack for one pass.
*/
class DmxOscPassClock
{
public:
    /** Reads the sync flag, the GlobalClock and the master speed factor. */
    DmxOscPassClock() noexcept;

    bool isSynced() const noexcept { return synced; }
    double getSpeed() const noexcept { return speed; }

    /**
        trunc (fmod (clock samples, cycle)) for the cycle of an oscillator with these samples per
        cycle at the pass's speed, 0 without a finite cycle: what clockSyncedPosition() computes on
        the way.
    */
    double samplesIntoCycle (float samplesPerCycle) noexcept;

private:
    struct Entry
    {
        std::uint64_t cycleBits = 0;
        double samplesIntoCycle = 0.0;
        bool used = false;
    };

    bool synced;
    double samples;
    double speed;
    std::array<Entry, 16> cycles{};
};

/** The two oscillators of one channel: the current one and the one faded out after a preset change. */
struct DmxOscPair
{
    explicit DmxOscPair (const std::shared_ptr<const DmxOscTable>& initialTable);

    /** A bank makes one pair per channel, 8192 at once: they come from bulk storage (see BulkStorage). */
    static void* operator new (std::size_t size);
    static void operator delete (void* block, std::size_t size) noexcept;

    /** Swaps the two oscillators and starts a crossfade of the given seconds from the old one to the new one. */
    void beginCrossfade (float seconds) noexcept;

    /**
        Syncs the current oscillator to the clock (when the pass's clock is synced), advances both
        oscillators by step samples at the pass's speed factor, and the crossfade with them; returns
        the output sample mapped to -1 .. 1. Audio thread, under the channel state lock.
    */
    float advance (DmxOscPassClock& clock, int step) noexcept;

    DmxOscillator oscA;
    DmxOscillator oscB;
    DmxOscillator* current = &oscA;
    DmxOscillator* outgoing = &oscB;
    bool crossfading = false;
    float rate = 44100.0f;
    float crossfadeLength = 0.0f;
    float crossfadeFraction = 0.0f;
    int crossfadeElapsed = 0;

    DmxOscPair (const DmxOscPair&) = delete;
    DmxOscPair& operator= (const DmxOscPair&) = delete;
};

//==============================================================================
/**
    The universe's channel oscillators: a pair per channel and the cache of their shared tables.

    Threads: every change (tables, frequencies, phases, the pairs themselves) happens on the message
    thread under the universe's channel state lock; the computation reads and advances the pairs on
    the audio thread under the same lock. Nothing here locks by itself.
*/
class DmxOscillatorBank
{
public:
    /** One pair per channel, all on the table of waveform 0, amount 0, shape 0.5. Message thread. */
    explicit DmxOscillatorBank (int numChannels);
    ~DmxOscillatorBank();

    DmxOscPair& getPair (int channel) noexcept { return *pairs[(size_t) channel]; }
    const DmxOscPair& getPair (int channel) const noexcept { return *pairs[(size_t) channel]; }

    /** The oscillator a channel currently plays. */
    DmxOscillator& getCurrent (int channel) noexcept { return *pairs[(size_t) channel]->current; }

    /**
        Gives the oscillator the shared table of these settings, unless it has it already; a waveform
        outside 0..4 leaves its table as it is. Message thread.
    */
    void setTable (DmxOscillator& osc, int waveform, float amplitude, float duty);

    /** Forgets the tables that no oscillator uses any more. */
    void pruneTables();

    /** The number of distinct tables alive (memory check). */
    int getNumTables() const noexcept { return (int) tables.size(); }

    /** Gives every oscillator the sample rate, keeping its frequency. */
    void setSampleRate (float newSampleRate) noexcept;

    /** Restarts the current oscillator of every channel for which isRunning (channel) holds at its phase offset. */
    template <typename Predicate> void resync (Predicate&& isRunning) noexcept
    {
        for (size_t i = 0; i < pairs.size(); ++i)
            if (isRunning ((int) i))
                pairs[i]->current->resetPhase();
    }

    /** Drops every pair (the universe's destructor, under the lock). */
    void clear() noexcept { pairs.clear(); }

private:
    /** The table of these settings, made when missing; null for a waveform outside 0..4. */
    std::shared_ptr<const DmxOscTable> getTable (int waveform, float amplitude, float duty);

    struct Key
    {
        int waveform;
        std::uint32_t amplitudeBits;
        std::uint32_t dutyBits;
        bool operator<(const Key& other) const noexcept;
    };

    std::map<Key, std::shared_ptr<const DmxOscTable>> tables;
    std::unique_ptr<WaveTableOsc> scratch;
    std::vector<std::unique_ptr<DmxOscPair>> pairs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxOscillatorBank)
};
