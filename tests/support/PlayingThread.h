#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace lumora::test
{
/**
    Plays a processor on a thread of its own, as a host's audio thread does: stereo blocks of a
    440 Hz sine at a quarter of full scale, one after another, each with the MIDI that the block
    filler puts in (called on the playing thread with the block's number, before the block is
    processed). Counts the blocks played and keeps the loudest output sample. Stops and joins in
    stop() or the destructor.
*/
class PlayingThread
{
public:
    using BlockFiller = std::function<void (int blockNumber, juce::MidiBuffer& midi)>;

    /** Starts playing at once; pause is the rest between blocks (none: back to back). */
    PlayingThread (juce::AudioProcessor& processorToPlay, int blockSize, double sampleRate, BlockFiller fillerToUse,
                   std::chrono::microseconds pause = {})
        : processor (processorToPlay), block (blockSize), rate (sampleRate), filler (std::move (fillerToUse)),
          rest (pause), thread ([this] { play(); })
    {
    }

    ~PlayingThread() { stop(); }

    void stop()
    {
        stopping = true;

        if (thread.joinable())
            thread.join();
    }

    int getBlocks() const noexcept { return blocks.load(); }
    float getLoudest() const noexcept { return loudest.load(); }

    PlayingThread (const PlayingThread&) = delete;
    PlayingThread& operator= (const PlayingThread&) = delete;

private:
    void play()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double phase = 0.0;

        for (int k = 0; !stopping.load(); ++k)
        {
            for (int i = 0; i < block; ++i, phase += 440.0 / rate)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * phase));

            midi.clear();

            if (filler)
                filler (k, midi);

            processor.processBlock (buffer, midi);

            float peak = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, block));

            if (peak > loudest.load())
                loudest = peak;

            blocks.fetch_add (1);

            if (rest.count() > 0)
                std::this_thread::sleep_for (rest);
        }
    }

    juce::AudioProcessor& processor;
    const int block;
    const double rate;
    const BlockFiller filler;
    const std::chrono::microseconds rest;
    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    std::atomic<float> loudest{0.0f};
    std::thread thread; // last: it starts playing once everything above is made
};
} // namespace lumora::test
