// The video file readers (IVF, WebM through libwebm's parser, raw size-prefixed frames) on arbitrary
// bytes: probing and reading every frame must never crash, hang, read out of bounds or allocate
// more than the file could hold; every frame handed out lies inside the input.

#include "video/media/VideoContainer.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <cstdint>
#include <cstdlib>

namespace
{
bool peek (const uint8_t* data, size_t size, video::StreamInfo& info)
{
    for (auto* interface : {vpx_codec_vp8_dx(), vpx_codec_vp9_dx()})
    {
        vpx_codec_stream_info_t stream{};
        stream.sz = sizeof (stream);

        if (vpx_codec_peek_stream_info (interface, data, static_cast<unsigned int> (size), &stream) == VPX_CODEC_OK)
        {
            info.width = static_cast<int> (stream.w);
            info.height = static_cast<int> (stream.h);
            return true;
        }
    }

    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    video::MemoryByteSource source (data, size);
    auto reader = video::openContainer (source, &peek);

    if (reader == nullptr)
        return 0;

    video::CompressedFrame frame;
    uint64_t total = 0;

    while (reader->readFrame (frame))
    {
        total += frame.size;

        // Frames are distinct bytes of the input.
        if (frame.size > size || total > size)
            std::abort();

        if (frame.size > 0 && frame.data == nullptr)
            std::abort();

        volatile uint8_t sum = 0;

        for (size_t i = 0; i < frame.size; i += 64)
            sum = static_cast<uint8_t> (sum + frame.data[i]);
    }

    return 0;
}
