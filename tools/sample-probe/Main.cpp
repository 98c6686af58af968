// sample-probe [--write <folder>] <file>...
//
// Opens each file with the sampler's reader and prints one line per file:
//   <path>: format=WAV|AIFF bits=<n> rate=<Hz> channels=<n> frames=<n> supported=yes
//   <path>: format=... supported=no message=<refusal text>
//   <path>: refused message=<text>
// With --write, the decoded frames go to <folder>/<file name>.f32: left and right interleaved as
// little-endian 32-bit floats. Exits with 0 when every file was read, 1 otherwise, 2 on bad usage.

#include "engine/files/FenwoldFileWrapper.h"
#include "platform/Log.h"
#include "sampler/files/AudioFileHandle.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
bool writeFrames (const juce::File& target, const float* left, const float* right, std::int64_t frames)
{
    std::vector<float> interleaved ((size_t) frames * 2);

    for (std::int64_t k = 0; k < frames; ++k)
    {
        interleaved[(size_t) (2 * k)] = left[k];
        interleaved[(size_t) (2 * k + 1)] = right[k];
    }

    target.deleteFile();
    juce::FileOutputStream out (target);
    return out.openedOk() && out.write (interleaved.data(), interleaved.size() * sizeof (float)) && (out.flush(), true);
}

bool probe (const juce::String& path, const juce::File& writeFolder)
{
    AudioFileHandle handle;
    std::cout << path << ": ";

    if (!handle.load (path))
    {
        std::cout << "refused message=" << handle.getMessage() << std::endl;
        return false;
    }

    const auto& info = handle.getInformation();
    const bool supported = handle.checkSupported();
    std::cout << "format=" << (handle.isWav() ? "WAV" : "AIFF") << " bits=" << info.bitsPerSample
              << " rate=" << info.sampleRate << " channels=" << info.channels << " frames=" << info.frames
              << " supported=" << (supported ? "yes" : "no");

    if (!supported)
        std::cout << " message=" << handle.getMessage();

    std::cout << std::endl;

    if (writeFolder != juce::File())
    {
        std::unique_ptr<float[]> left, right;
        const auto frames = handle.readAll (left, right, -1, -1);

        if (!writeFrames (writeFolder.getChildFile (juce::File (path).getFileName() + ".f32"), left.get(), right.get(),
                          frames))
        {
            std::cerr << "cannot write the frames of " << path << std::endl;
            return false;
        }
    }

    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::File writeFolder;
    juce::StringArray files;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--write" && i + 1 < argc)
            writeFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (argument.startsWith ("--"))
            files.clear(), i = argc;
        else
            files.add (argument);
    }

    if (files.isEmpty())
    {
        std::cerr << "usage: sample-probe [--write <folder>] <file>..." << std::endl;
        return 2;
    }

    bool allRead = true;

    for (const auto& path : files)
        allRead = probe (juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName(), writeFolder) &&
                  allRead;

    return allRead ? 0 : 1;
}
