/*
 * Lights fixture channels from preview pixels: map() reads one pixel per head, writes it as
 * channel levels and darkens the channels that dropped out since the last call. The mapped list
 * and the isMapped marks must agree between calls. A mark is 0 for an unmapped channel, 1 for one
 * mapped by the last call and 2 for one written during the running call.
 */
#include "dmx/universe/PixelMapping.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"

#include <algorithm>

namespace
{
struct Sample
{
    int r = 0, g = 0, b = 0, a = 0;
};

/** The un-premultiplied colour of a pixel, rounded as juce::PixelARGB::unpremultiply does. */
Sample readPixel (const PixelMapping::Frame& frame, int x, int y) noexcept
{
    if (frame.pixels == nullptr || x < 0 || y < 0 || x >= frame.width || y >= frame.height)
        return {};

    const auto* p = frame.pixels + (size_t) y * (size_t) frame.lineStride + (size_t) x * 4;
    Sample s{p[2], p[1], p[0], p[3]};

    // Returning here also keeps the divisions below from dividing by 0.
    if (s.a == 0)
        return {};

    if (s.a < 255)
    {
        // A stored 64 at alpha 128 becomes 127. The limit catches a colour larger than its alpha,
        // which would pass 255.
        s.r = std::min (255, s.r * 255 / s.a);
        s.g = std::min (255, s.g * 255 / s.a);
        s.b = std::min (255, s.b * 255 / s.a);
    }

    return s;
}
} // namespace

void PixelMapping::map (DmxUniverse& universe, const Frame& frame, int previewWidth, int previewHeight)
{
    if (isMapped.size() != (size_t) DmxUniverse::numChannels)
        isMapped.assign ((size_t) DmxUniverse::numChannels, 0);

    // Swapping keeps the storage of both lists for reuse; previous now holds the last call's
    // channels.
    std::swap (mapped, previous);
    mapped.clear();

    auto write = [&] (const DmxChannelParam* param, float level)
    {
        if (param == nullptr)
            return;

        const int channel = param->channel - 1;

        if (channel < 0 || channel >= DmxUniverse::numChannels)
            return;

        universe.setPixelLevel (channel, level);

        // A channel shared by two heads is written twice but listed once.
        if (isMapped[(size_t) channel] != 2)
        {
            isMapped[(size_t) channel] = 2;
            mapped.push_back (channel);
        }
    };

    for (const auto& fixture : universe.getConfig().getFixtures())
        for (const auto& head : fixture.heads)
        {
            // The centre of the head's square on the preview.
            const int x = (int) ((float) (previewWidth - 1) * (head.sz / 2.0f + head.xpos));
            // With a height of 101, ypos 0.4 and sz 0.2 the row is 100 * 0.5 = 50.
            const int y = (int) ((float) (previewHeight - 1) * (head.sz / 2.0f + head.ypos));
            const auto s = readPixel (frame, x, y);

            if (head.red != nullptr && head.green != nullptr && head.blue != nullptr)
            {
                // 65025 is 255 * 255, so colour 255 at alpha 128 gives about 0.502.
                write (head.red, (float) (s.r * s.a) / 65025.0f);
                write (head.green, (float) (s.g * s.a) / 65025.0f);
                write (head.blue, (float) (s.b * s.a) / 65025.0f);
            }
            else if (head.dimmer != nullptr)
            {
                write (head.dimmer, (float) s.a / 255.0f * (float) std::max ({s.r, s.g, s.b}) / 255.0f);
            }
        }

    // Channels mapped last time and not now go dark; the marks are reset for the next call.
    for (const int channel : previous)
        if (isMapped[(size_t) channel] == 1)
        {
            universe.setPixelLevel (channel, 0.0f);
            isMapped[(size_t) channel] = 0;
        }

    // Lowering the marks from 2 to 1 lets the next call tell its own writes from these.
    for (const int channel : mapped)
        isMapped[(size_t) channel] = 1;

    previous.clear();
}

void PixelMapping::clear (DmxUniverse& universe)
{
    for (const int channel : mapped)
    {
        universe.setPixelLevel (channel, 0.0f);
        isMapped[(size_t) channel] = 0;
    }

    mapped.clear();
}
