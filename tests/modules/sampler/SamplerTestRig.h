#pragma once

// The pad sampler under a real compound root (which owns the sample-file pool), with its sixteen
// outputs recorded and its kit and sample files written into fresh temp folders.

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/pins/OutputPinS.h"
#include "modules/sampler/KtSampler.h"

#include "../processing/ProcessingTestModules.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumora::test
{
/** Writes a 16-bit PCM WAV file: frames per channel from the function (channel, frame) → -1..1. */
inline void writeWav16 (const juce::File& file, int frames, int channels, int rate,
                        const std::function<float (int channel, int frame)>& value)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryOutputStream out;
    const auto dataBytes = (std::uint32_t) (frames * channels * 2);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * 2);
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeShort ((short) juce::jlimit (-32768, 32767, (int) std::lround (value (c, i) * 32767.0f)));

    file.replaceWithData (out.getData(), out.getDataSize());
}

/** The sample value a 16-bit file gives back for a written value. */
inline float sixteenBit (float x)
{
    return (float) juce::jlimit (-32768, 32767, (int) std::lround (x * 32767.0f)) / 32768.0f;
}

struct SamplerRig
{
    /** A sampler whose kit folder is the given install folder (nothing there: no kit). */
    explicit SamplerRig (bool withKit = false, int rate = 44100)
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", installFolder().getFullPathName().toStdString());

        if (withKit)
            writeKit();

        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", rate, nullptr, true);
        sampler = dynamic_cast<KtSampler*> (root->addModule (184, "KtSampler"));

        if (sampler == nullptr)
            return;

        // Without a kit every pad keeps note 0 from the kit's note layout: here pad i plays note i.
        if (!withKit)
            for (int p = 0; p < KtSampler::numPads; ++p)
                sampler->getPad (p).note = p;

        for (int k = 0; k < KtSampler::numOutputs; ++k)
        {
            sinks.push_back (std::make_unique<RecordingSink> (root.get(), 0, 1 << 16));
            sampler->getOutput (k)->connect (sinks.back()->inS);
        }
    }

    juce::File installFolder() const { return folders.root().getChildFile ("install"); }
    juce::File samplesFolder() const { return folders.root().getChildFile ("files"); }

    /** A short kit: every file of the built-in layout, each 100 frames of its own constant level. */
    void writeKit()
    {
        const auto kit = installFolder().getChildFile ("Samples");
        const char* const instruments[] = {"Bell", "Pluck", "Glass", "Marimba"};

        for (int k = 0; k < 4; ++k)
        {
            writeWav16 (kit.getChildFile ("Drones/Drone " + juce::String (k + 1) + ".wav"), 100, 1, 44100,
                        [] (int, int) { return 0.5f; });

            for (const char* tuning : {"Just", "Equal"})
                for (int j = 1; j <= 11; ++j)
                    writeWav16 (kit.getChildFile (juce::String (tuning) + "/Group " + juce::String (k + 1) + "/" +
                                                  instruments[k] + " " + juce::String (j) + ".wav"),
                                100, 1, 44100, [] (int, int) { return 0.25f; });
        }
    }

    /** A mono file of `frames` frames whose frame i holds (i % 1000) / 2000, under the files folder. */
    juce::String rampFile (const juce::String& name, int frames, int rate = 44100)
    {
        const auto file = samplesFolder().getChildFile (name);
        writeWav16 (file, frames, 1, rate, [] (int, int i) { return (float) (i % 1000) / 2000.0f; });
        return file.getFullPathName();
    }

    void noteOn (int note, int velocity = 100, int offset = 0)
    {
        sampler->handleMidi ((std::uint8_t) 0x90, (std::uint8_t) note, (std::uint8_t) velocity, offset, false);
    }

    void noteOff (int note) { sampler->handleMidi ((std::uint8_t) 0x80, (std::uint8_t) note, 0, 0, false); }

    /** Runs slices, recording every output. */
    void run (int slices)
    {
        for (int s = 0; s < slices; ++s)
            sampler->tick (64);
    }

    RecordingSink& out (int pair) { return *sinks[(size_t) pair]; }

    void clearSinks()
    {
        for (auto& sink : sinks)
            sink->clear();
    }

    TempFolders folders;
    std::unique_ptr<CompoundModule> root;
    KtSampler* sampler = nullptr;
    std::vector<std::unique_ptr<RecordingSink>> sinks;
};
} // namespace lumora::test
