#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace fx
{
/**
    The renderer's last frames, shared with their readers (the pixel mapper, the projector window
    and the device panel's effects view).

    The two images are replaced, and their pixels written, only by the thread that renders them,
    under platform::fxImageLock(); readers copy or reference them only inside that lock. The
    counters grow after every pass, so a reader sees a new frame without taking the lock.
    previewFrameTime is when the preview counter last grew (juce::Time::getMillisecondCounterHiRes()),
    set just before it grows.
*/
struct RenderedFrames
{
    juce::Image previewImage, outputImage;
    std::atomic<int> previewFrameCount{0}, outputFrameCount{0};
    std::atomic<double> previewFrameTime{0.0};
};

/** The process-wide frames, made on first use. */
RenderedFrames& renderedFrames();

/** The fixture icons' 3D beams (setting "vis3D") and the device panel's small icons
    ("visSmIcons"), read by the renderer's constructor. */
inline std::atomic<bool> beams3D{true};
inline std::atomic<bool> smallIcons{false};
} // namespace fx
