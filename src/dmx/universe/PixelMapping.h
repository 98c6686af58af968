#pragma once

#include <cstdint>
#include <vector>

class DmxUniverse;

/**
    Samples the effects preview at every fixture head of a universe and writes what it finds into
    the universe's pixel-map levels (which the universe adds to its channels).

    A head with red, green and blue channels gets each colour times the pixel's alpha; a head with
    only a dimmer gets alpha times the brightest colour; other heads get nothing. Channels that were
    mapped by the last call and are not now (a head unpatched, moved onto other channels or left
    with neither) are set back to 0, and clear() zeroes every channel it has mapped.

    Message thread (the fixture records are the message thread's); the level writes are single
    atomics that the audio thread reads. Allocates only when the universe's channel count is first
    seen.
*/
class PixelMapping
{
public:
    /** The preview's pixels: premultiplied ARGB words in memory order B, G, R, A. */
    struct Frame
    {
        const std::uint8_t* pixels = nullptr;
        int width = 0, height = 0, lineStride = 0;
    };

    /**
        Maps the frame onto the universe. Sample points are computed on a preview of
        previewWidth x previewHeight (the size the scene renders it at); a point outside the frame
        reads transparent black.
    */
    void map (DmxUniverse& universe, const Frame& frame, int previewWidth, int previewHeight);

    /** Sets every channel mapped by the last call to 0 and forgets them. */
    void clear (DmxUniverse& universe);

    /** The 0-based channels the last call wrote. */
    const std::vector<int>& getMappedChannels() const noexcept { return mapped; }

private:
    std::vector<int> mapped, previous;
    std::vector<std::uint8_t> isMapped;
};
