/*
 * Looks up a name's frames in the shared ImageStore and picks one by value, falling back to one
 * empty list so that the frame pointer is never null.
 */
#include "surface/PluginImage.h"

#include "surface/look/ImageStore.h"

#include <cmath>

namespace
{
const PluginImage::FrameList& noFrames()
{
    static const PluginImage::FrameList none;
    return none;
}
} // namespace

PluginImage::PluginImage (const juce::String& nameToUse) : frames (&noFrames()), name (nameToUse)
{
    if (auto* store = ImageStore::getInstance())
        frames = &store->getFrames (name, *this);

    loaded = !frames->empty();
}

PluginImage::~PluginImage() = default;

juce::Image PluginImage::getFirstImage() const
{
    return frames->empty() ? juce::Image() : frames->front();
}

juce::Image PluginImage::getImageForValue (float v) const
{
    if (frames->empty())
        return {};

    if (!std::isfinite (v))
        return frames->front();

    const auto count = (int) frames->size();
    // With 4 frames, 0.5 gives index 2; 1.0 gives 4, which falls to the last frame.
    const auto index = std::floor ((double) count * (double) v);

    if (index < 0.0 || index >= (double) count)
        return frames->back();

    return (*frames)[(size_t) index];
}
