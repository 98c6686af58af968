// Copying audio blocks between prepared buffers, the basic move of every audio path. The engine's
// own benchmarks join this file's neighbours as the engine lands.

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

namespace
{
void fillWithRamp (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, static_cast<float> (i) / static_cast<float> (buffer.getNumSamples()));
}

/** A stereo block copied into an already-sized buffer, as an audio callback does. */
void copyStereoBlock (benchmark::State& state)
{
    const int samples = static_cast<int> (state.range (0));
    juce::AudioBuffer<float> source (2, samples);
    juce::AudioBuffer<float> target (2, samples);
    fillWithRamp (source);

    for (auto _ : state)
    {
        target.makeCopyOf (source, true);
        benchmark::DoNotOptimize (target.getReadPointer (1));
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed (state.iterations() * 2 * samples * static_cast<int64_t> (sizeof (float)));
}
BENCHMARK (copyStereoBlock)->Arg (64)->Arg (512);

/** A stereo block mixed into another with a gain, the inner loop of a mixer. */
void addStereoBlockWithGain (benchmark::State& state)
{
    const int samples = static_cast<int> (state.range (0));
    juce::AudioBuffer<float> source (2, samples);
    juce::AudioBuffer<float> target (2, samples);
    fillWithRamp (source);
    target.clear();

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            target.addFrom (channel, 0, source, channel, 0, samples, 0.5f);

        benchmark::DoNotOptimize (target.getReadPointer (1));
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed (state.iterations() * 2 * samples * static_cast<int64_t> (sizeof (float)));
}
BENCHMARK (addStereoBlockWithGain)->Arg (64)->Arg (512);
} // namespace
