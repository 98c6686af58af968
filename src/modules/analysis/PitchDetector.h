#pragma once

#include "engine/graph/ADspModule.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ADspParam;
class DspModuleFactory;
class EnumParam;
class InputPinM;
class IntegerParam;
class OutputPinM;

//==============================================================================
/**
    The tuner's note zones: for each of 792 semitones from 55 Hz (A at 440 Hz three octaves down)
    eleven rows at 0, 4, 6, 10, 15 and 30 cents above the note ("TUNER 0 A" .. "TUNER 5 A") and 30,
    15, 10, 6 and 4 cents below the next ("TUNER -5 A#" .. "TUNER -1 A#"), ascending by frequency.
    Each row keeps its frequency, its text, the message "Flash:" + text and its note's entry in
    "C" .. "B". Built once; read-only after.
*/
class TunerTable
{
public:
    static constexpr int rowsPerNote = 11;
    static constexpr int numNotes = 792;

    /** The table for the given pitch of A (440 gives 55 Hz in the first row). */
    explicit TunerTable (float referenceA = 440.0f);

    int size() const noexcept { return (int) frequencies.size(); }
    float frequency (int row) const noexcept { return frequencies[(size_t) row]; }
    const juce::String& text (int row) const noexcept { return texts[(size_t) row]; }
    const juce::String& message (int row) const noexcept { return messages[(size_t) row]; }

    /** The note of the row as an entry of "C", "C#", .. "B" (0 .. 11). */
    int noteIndex (int row) const noexcept { return notes[(size_t) row]; }

    /** The first row whose frequency is above f; the last row when none is. */
    int rowAbove (float f) const noexcept;

    /** The "TUNER 0" row of the semitone nearest f, as the tuner snaps to it after a miss. */
    int snapRow (float f) const noexcept;

private:
    std::vector<float> frequencies;
    std::vector<juce::String> texts, messages;
    std::vector<std::int8_t> notes;
};

//==============================================================================
/**
    "Pitch Detect": a tuner. It estimates the pitch of its mono input once per 2048 samples from
    the autocorrelation of the Hann-windowed block, publishes the smoothed frequency on "Freq" (one
    block per input block) and in "Pitch", names the note in "Note" once it has held for four
    detections in a row, and shows tuner texts ("Flash:TUNER 3 A", "Flash:TUNER 999" for no pitch)
    in the root compound's message text.

    The analysis: the autocorrelation comes from two forward FFTs of the block zero-padded to 4096
    points (so it is the linear one, free of wrap-around), divided lag by lag by the window's own
    autocorrelation and scaled to 1 at lag 0. A pure tone then peaks at 1 at its period whatever the
    period's length, and the peak, refined by a parabola, gives the period. Peaks of 0.5 or less,
    and frequencies of 40 Hz or less, are no pitch; noise reads as none. A pitch found is read
    again with the autocorrelation of the block a quarter period earlier added, which cancels the
    part of a tone's autocorrelation that depends on its phase (see analyseHistory()).

    Threads: the pin callback, the analysis and the tuner run on the audio thread and allocate
    nothing: the FFT, its work vectors, the table and every message text are made at construction.
    The message text is set on the message thread (prepareBlock()): the audio thread only records
    which text is due. sampleRateChanged() may run on either thread; it records the rate.
*/
class PitchDetector : public ADspModule
{
public:
    static constexpr int blockSize = 2048;
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;

    /** The samples the detector keeps: a block and the end of the one before. */
    static constexpr int historySize = blockSize + 303;

    /** The normalised autocorrelation a peak must pass to count. */
    static constexpr float peakGate = 0.5f;

    /** Message thread. */
    PitchDetector (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~PitchDetector() override;

    /** Records the analyser's rate (the module's rate truncated to whole Hz). Any thread. */
    void sampleRateChanged() override;

    void paramClockTick (int) override {}

    /** Sends "Timeout:" when the input becomes active; passes nothing on. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** Sets the message text the audio thread asked for last, if any. Message thread. */
    void prepareBlock() override;

    /**
        The frequency of one block of 2048 windowed samples at the given rate, or -1 when it holds
        no pitch. Audio thread (the detector's own work vectors).
    */
    float analyse (const float* windowedBlock, float rate) noexcept;

    /**
        The frequency of the newest 2048 of the given samples (not windowed), or -1 when they hold
        no pitch or are fewer than 2048, as the detector reads its input. A pitch found there is read again from the sum
       of that block's autocorrelation and that of the block a quarter of its period earlier, which frees the reading
       from the tone's phase; the samples before the newest block (up to historySize − blockSize of them are used) give
       the earlier one. Audio thread.
    */
    float analyseHistory (const float* samples, int numSamples, float rate) noexcept;

    /** The Hann weight of sample i of a block: 0.5 × (1 − cos(i × 2π / 2047)). */
    static double windowWeight (int i) noexcept;

    float getSmoothedFrequency() const noexcept { return smoothed.load (std::memory_order_relaxed); }
    int getAnalyses() const noexcept { return analyses.load (std::memory_order_relaxed); }
    float getAnalyserRate() const noexcept { return analyserRate.load (std::memory_order_relaxed); }
    const TunerTable& getTable() const noexcept { return table; }

    /** The message text last asked for (for checks without a root compound). Message thread. */
    const juce::String& getLastMessage() const noexcept { return lastMessage; }

private:
    int processBlock (const float* samples, int numSamples, int latency, bool silent) noexcept;
    void tunerStep (float f) noexcept;
    void requestMessage (int which) noexcept;
    void takeRate() noexcept;
    void windowInto (const float* samples) noexcept;
    void autocorrelate (const float* block, bool addToLags) noexcept;
    float period() noexcept;

    /** Message requests besides a table row. */
    enum
    {
        noMessage = -1,
        missMessage = -2,
        timeoutMessage = -3
    };

    OutputPinM* freqOut = nullptr;
    ADspParam* pitchParam = nullptr;
    EnumParam* noteParam = nullptr;
    IntegerParam* centsParam = nullptr;

    InputPinM* inPin = nullptr;
    std::vector<double> weights;
    std::vector<float> collection, analysisBlock;
    int fillCount = historySize - blockSize;

    juce::dsp::FFT fft{fftOrder};
    std::vector<juce::dsp::Complex<float>> spectrumIn, spectrumOut;
    std::vector<float> lagScale, lags, normalised;
    std::vector<int> peaks;
    std::vector<float> refinedLag, refinedValue;
    std::vector<float> freqBlock;

    const TunerTable table;
    std::atomic<float> smoothed{0.0f};
    std::atomic<int> analyses{0};
    bool recovering = true;
    int lastNote = -1;
    int sameNoteCount = 0;
    int recoveryCount = 0;

    std::atomic<float> analyserRate{44100.0f};
    float takenRate = 0.0f;
    float smoothing = 0.0f;
    int maxLag = 0;

    std::atomic<int> pendingMessage{noMessage};
    juce::String missText{"Flash:TUNER 999"}, timeoutText{"Timeout:"};
    juce::String lastMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDetector)
};

/** Registers the pitch detector (id 189). Message thread. */
void registerPitchDetector (DspModuleFactory& factory);
