// Fuzz target: the sampler's WAV and AIFF reader on any bytes, from a memory copy as from a file.

#include "engine/files/FenwoldFileWrapper.h"
#include "platform/Log.h"
#include "sampler/files/AudioFileHandle.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto quiet = platform::setLogSink ([] (const juce::String&) {});

    auto* wrapper = new FenwoldFileWrapper ("fuzz", data, (std::int64_t) size);
    AudioFileHandle handle;

    if (handle.openFile (wrapper))
    {
        const auto& info = handle.getInformation();
        const auto frameBytes = handle.getLayout().frameBytes();

        // Never more frames than the bytes hold.
        if (info.frames < 0 || frameBytes <= 0 || info.frames * frameBytes > (std::int64_t) size)
            std::abort();

        (void) handle.checkSupported();

        std::unique_ptr<float[]> left, right;
        const auto frames = handle.readAll (left, right, -1, -1);

        if (frames != info.frames)
            std::abort();

        // A middle range, and one running past the end.
        (void) handle.readAll (left, right, frames / 3, frames / 2);
        (void) handle.readAll (left, right, frames / 2, frames + 1000);
    }

    wrapper->release();
    return 0;
}
