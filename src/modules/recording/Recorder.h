#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DspModuleFactory;
class IntegerParam;

/**
    A time in seconds shown as minutes, seconds and tenths ("2 : 5 . 7" for 125.76): the tenths are
    cut off, not rounded, and minutes are not folded into hours. Range 0..maximum, default 0, smoothed.
*/
class TkTimeParam : public ADspParam
{
public:
    /** Not exposed. Message thread. */
    TkTimeParam (ADspModule* owner, const juce::String& name, float maximumSeconds);

    /** "%d : %d . %d" of minutes, seconds and tenths; the raw flag makes no difference. */
    juce::String format (float value, bool raw) override;
};

//==============================================================================
/**
    One take of audio in memory, mono (id 12000) or stereo (12006). It records its input into a
    buffer of "Seconds" and plays the buffer through its output, forwards ("Direction" 1) or
    backwards (0), at "Speed" 0.5..2 with linear interpolation away from speed 1. "Play", "Record"
    and "Arm" choose between idle, recording (all three set) and playing; "Stop" and "Rewind" act
    when set to 1; "Position" reports the time reached, and setting it moves nothing.

    Threads: the parameters change on any thread; their observer keeps copies in atomics, which
    the audio thread reads. The position belongs to the audio thread: a rewind is recorded and the
    next slice or recorded block takes it. A new buffer is made on the message thread (a change of
    "Seconds" made on another thread waits for prepareBlock()) and swapped in while the engine's
    busy flag keeps the audio thread out; when the flag cannot be had at once, prepareBlock() swaps
    it in. A buffer that cannot be made leaves the recorder without one, with a log line. The
    output's silent flag is worked out where the parameters change and handed to the output pin by
    the next slice on the audio thread.

    No sample outside the buffer is ever read or written: away from speed 1 the end test counts
    the slice's samples times the speed, and backward playback starts at the last sample at most.
*/
class Recorder : public ADspModule, public Observer
{
public:
    /** The highest "Seconds". */
    static constexpr int maxSeconds = 3600;

    Recorder (int typeId, const juce::String& name, double sampleRate, ADspModule* parent, bool stereo);

    /** Leaves its parameters and frees the buffers. Message thread. */
    ~Recorder() override;

    /** Marks the output silent while the input is silent, the recorder does not play, or "Record" is 1. */
    void setInputActive (ADspConnectable* input, bool silent) override;

    /** The play step of one slice. Audio thread. */
    void tick (int numSamples) override;

    bool needsTick() const override { return true; }

    /** Makes a buffer asked for on another thread, and swaps in one that is waiting. Message thread. */
    void prepareBlock() override;

    /** Back to position 0; the output's flag is handed on twice, so that everything downstream hears it. */
    void sampleRateChanged() override;

    void paramClockTick (int) override {}

    /** Runs the case of the parameter that changed, whatever the code. Any thread. */
    void update (Observable* source, int code) override;

    //==============================================================================
    bool isStereo() const noexcept { return stereo; }

    /** True while a buffer exists. Not during a block. */
    bool hasBuffer() const noexcept { return take != nullptr; }

    /** Samples per channel of the buffer (0 without one). Not during a block. */
    std::uint32_t getLength() const noexcept { return take != nullptr ? take->length : 0; }

    /** The buffer of a channel (0 left, 1 right), or null. Not during a block. */
    const float* getBuffer (int channel) const noexcept;

    /** The play or record position in samples. Not during a block. */
    double getPosition() const noexcept { return position; }

    /** The last silent flag handed to the output (meaningful once one was handed). */
    bool isOutputInactive() const noexcept { return outputInactive; }

    IntegerParam* getSecondsParam() const noexcept { return secondsParam; }
    IntegerParam* getPlayParam() const noexcept { return playParam; }
    TkTimeParam* getPositionParam() const noexcept { return positionParam; }
    ADspParam* getSpeedParam() const noexcept { return speedParam; }
    IntegerParam* getDirectionParam() const noexcept { return directionParam; }
    IntegerParam* getArmParam() const noexcept { return armParam; }
    IntegerParam* getRecordParam() const noexcept { return recordParam; }
    IntegerParam* getStopParam() const noexcept { return stopParam; }
    IntegerParam* getRewindParam() const noexcept { return rewindParam; }

private:
    /** The buffers of one take and their length in samples per channel. */
    struct Take
    {
        std::unique_ptr<float[]> left, right;
        std::uint32_t length = 0;
    };

    int recordMono (const float* samples, int numSamples, int latency, bool silent) noexcept;
    int recordStereo (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;
    void record (const float* left, const float* right, int numSamples) noexcept;
    void takeRewind() noexcept;
    void play (int numSamples) noexcept;

    /** Works out the output's flag; the next slice hands it on. Any thread. */
    void requestOutputInactive (bool inactive) noexcept;

    /** Hands the flag to the output pin unless it was the last one handed. Audio thread, or no audio running. */
    void setOutputInactive (bool inactive);

    /** A new silent take of the seconds, or null (logged) when it cannot be made. Message thread. */
    std::unique_ptr<Take> makeTake (int seconds) const;

    /** Frees the buffer and makes one of the seconds. Message thread. */
    void replaceTake (int seconds, bool mayWait);

    /**
        Swaps the take with the current one and rewinds, under the engine's busy flag: waiting for
        it, or trying once. False (nothing swapped) when the single try failed. Message thread.
    */
    bool installTake (std::unique_ptr<Take>& other, bool mayWait);

    const bool stereo;

    InputPinM* inputM = nullptr;
    InputPinS* inputS = nullptr;
    OutputPinM* outputM = nullptr;
    OutputPinS* outputS = nullptr;

    IntegerParam* secondsParam = nullptr;
    IntegerParam* playParam = nullptr;
    TkTimeParam* positionParam = nullptr;
    ADspParam* speedParam = nullptr;
    IntegerParam* directionParam = nullptr;
    IntegerParam* armParam = nullptr;
    IntegerParam* recordParam = nullptr;
    IntegerParam* stopParam = nullptr;
    IntegerParam* rewindParam = nullptr;

    // Copies of the parameters, written by update() on any thread.
    std::atomic<int> playing{0};
    std::atomic<int> direction{0};
    std::atomic<int> recording{0};
    std::atomic<int> armed{0};
    std::atomic<int> seconds{0};

    // Requests for the audio thread: a rewind, and the output's flag (-1 none yet, 0 live, 1 silent).
    std::atomic<bool> rewindRequested{false};
    std::atomic<int> wantedInactive{-1};

    // The seconds of the buffer made or asked for (-1: none), and a "Seconds" change made off the
    // message thread, for prepareBlock().
    std::atomic<int> secondsMade{-1};
    std::atomic<bool> takeRequested{false};

    // The audio thread's own (the swap writes them while the busy flag keeps it out).
    std::unique_ptr<Take> take;
    double position = 0.0;
    bool outputInactive = true;
    bool outputFlagSent = false;

    // A take made on the message thread that waits for the busy flag.
    std::unique_ptr<Take> waitingTake;
    bool takeWaiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recorder)
};

/** Registers the mono and stereo recorders (ids 12000 and 12006). Message thread. */
void registerRecorderModules (DspModuleFactory& factory);
