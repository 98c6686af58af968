#pragma once

#include "modules/processing/FiltBuilder.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

class LayeredSample;
class Sample;

/**
    One sounding voice of the pad sampler: one struck pad, bound to one Sample of the pad's
    layered sample. It reads the Sample's frames block by block, interpolates them when the read
    step is not 1, applies a linear attack or release, optionally filters, and adds the result into
    one stereo output pair.

    Voices are made once, on the message thread, with their work buffers and filters, and then
    reused from the sampler's pool: start(), render(), release() and finish() run on the audio
    thread and neither allocate nor wait.
*/
class KtPlayingNote
{
public:
    /** The states of a voice. */
    enum State
    {
        sustain = 0,
        releasing = 1,
        finished = 3,
        attacking = 4
    };

    /** What a voice takes from its pad when it starts. */
    struct Settings
    {
        int channel = 1;
        int pad = 0;
        int startDelay = 0;
        float pitchFactor = 1.0f;
        float sampleRate = 44100.0f; ///< the engine's rate
        int libraryRate = 44100;
        int filterMode = 0;
        float filterFrequency = 0.0f;
        float filterQ = 0.0f;
        float filterVelocity = 0.0f;
        int outputPair = 0;
        float gain = 1.0f;
        float attackMs = 0.0f;
        float releaseMs = 0.0f;
        float ampMod = 1.0f;
    };

    /** The most frames a block reads (per channel). */
    static constexpr int workFrames = 2048;

    /** A free voice with its buffers and its low-pass, high-pass and band-pass filters at the rate. Message thread. */
    explicit KtPlayingNote (float sampleRate);

    virtual ~KtPlayingNote();

    /** Gives the filters a new rate. Message thread, while the voice is free. */
    void setFilterRate (float sampleRate);

    /**
        Starts the voice on the layered sample (taking a holder of it). False, leaving the voice
        free, when there is no layered sample. Audio thread.
    */
    bool start (LayeredSample* layered, const Settings& settings) noexcept;

    /**
        Adds up to n samples (at most 64) into the buffers; returns n when the whole block fell
        inside the start delay, else 0. Audio thread.
    */
    int render (int n, float* left, float* right) noexcept;

    /** Tunes the filter of the voice's filter mode (none for mode 0). Audio thread. */
    void setFilter (float frequency, float q) noexcept;

    /** Starts the release over the given milliseconds (at least one sample). Audio thread. */
    void release (float milliseconds) noexcept;

    /** Lets go of the layered sample; the voice is free again. Audio thread. */
    void finish() noexcept;

    bool isFree() const noexcept { return layeredSample == nullptr; }

    //==============================================================================
    float gain = 1.0f;
    float savedGain = 1.0f;
    std::int32_t startDelay = 0;
    float releaseStep = 0.0f;
    std::int32_t padNumber = 0;
    std::int32_t channel = 1;
    std::int32_t velocity = 96;
    std::int32_t state = sustain;
    LayeredSample* layeredSample = nullptr;
    double position = 0.0; ///< frames after the Sample's play start
    float amplitude = 0.0f;
    std::int32_t samplesPerMs = 44;
    std::int32_t libraryRate = 44100;
    float pitchStep = 1.0f;
    std::int32_t filterMode = 0;
    float filterVelocityAmount = 0.0f;
    float sampleRate = 44100.0f;
    Sample* sample = nullptr;
    float readStep = 1.0f;
    bool playing = false;
    FiltBuilder* filter = nullptr; ///< one of the voice's own filters, or none
    bool bandPass = false;
    std::int32_t outputPair = 0;
    float filterFrequency = 0.0f;
    float filterQ = 0.0f;
    bool filterPending = false;
    float attackLevel = 1.0f;
    float attackStep = 0.0f;
    float releaseLevel = 1.0f;
    float lastRipple = 0.0f;

private:
    std::unique_ptr<float[]> workLeft;
    std::unique_ptr<float[]> workRight;
    std::array<FiltBuilder::Holder, 3> filters; // low-pass, high-pass, band-pass

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KtPlayingNote)
};
