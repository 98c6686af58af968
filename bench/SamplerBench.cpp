// The pad sampler's tick with 64 voices spread over its 16 stereo outputs, at read step 1 (copied
// frames) and with "Pitch" at 50 cents (interpolated), and with every voice filtered. The target is
// under 100 µs per 64-sample slice.

#include "ModuleSliceBench.h"

#include "modules/sampler/KtSampler.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
namespace sampler_bench
{
/** A 10-second stereo 16-bit WAV of a pseudo-random signal. */
void writeFile (const juce::File& file)
{
    // 441,000 frames make 1,764,000 bytes of samples. At read step 1 and 64 frames per slice, a
    // voice takes about 6,890 slices to cross them.
    constexpr int rate = 44100;
    constexpr int frames = 10 * rate;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * 4);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (rate);
    out.writeInt (rate * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (frames * 4);
    juce::Random random (7);

    // Two channels per frame, interleaved. The values run from -10000 to 9999, which leaves
    // headroom below 16-bit full scale.
    for (int i = 0; i < frames * 2; ++i)
        out.writeShort ((short) (random.nextInt (20000) - 10000));

    file.replaceWithData (out.getData(), out.getDataSize());
}

void samplerSlice (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("sampler-bench");
    folder.createDirectory();
    ::setenv ("LUMORA_INSTALL_DIR", folder.getFullPathName().toRawUTF8(), 1);
    const auto file = folder.getChildFile ("noise.wav");
    writeFile (file);

    CompoundModule root (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
    auto* sampler = dynamic_cast<KtSampler*> (root.addModule (184, "KtSampler"));
    std::vector<std::unique_ptr<module_bench::Sink>> sinks;

    for (int k = 0; k < KtSampler::numOutputs; ++k)
    {
        sinks.push_back (std::make_unique<module_bench::Sink> (&root, 44100.0));
        sampler->getOutput (k)->connect (sinks.back()->getInputPinsS()[0]);
    }

    // Each pad gets its own index as its note, so note p reaches pad p and no other; the note-ons
    // below rely on this.
    for (int p = 0; p < KtSampler::numPads; ++p)
        sampler->getPad (p).note = p;

    // Only the first numOutputs pads get a sample, each routed to the output of the same index.
    for (int p = 0; p < KtSampler::numOutputs; ++p)
    {
        auto& pad = sampler->getPad (p);
        pad.loadSampleFile (file.getFullPathName());
        pad.attack = 0.0f;
        pad.release = 0.0f;
        pad.output = p;
        // Only argument 2 turns filters on, cycling modes 1, 2 and 3 over the pads: pad 4 gets 1 +
        // 4 % 3 = 2.
        pad.filterMode = state.range (0) == 2 ? 1 + p % 3 : 0;
        pad.filterFreq = 2000.0f;
        pad.filterQ = 1.0f;
    }

    sampler->findParam ("Pitch")->setValue (state.range (0) == 1 ? 50.0f : 0.0f, 2);
    sampler->tick (64);

    // The notes wrap over the loaded pads, so 64 voices on 16 outputs make four per pad. No
    // note-off is sent.
    for (int v = 0; v < KtSampler::numVoices; ++v)
        sampler->handleMidi (0x90, (std::uint8_t) (v % KtSampler::numOutputs), 100, 0, false);

    for (auto _ : state)
        sampler->tick (module_bench::slice);

    // Read after the last slice, so it tells how many voices were still sounding at the end of the
    // run.
    state.counters["voices"] = sampler->getActiveVoiceCount();
    folder.deleteRecursively();
}
} // namespace sampler_bench
} // namespace

BENCHMARK (sampler_bench::samplerSlice)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
