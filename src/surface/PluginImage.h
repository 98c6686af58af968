#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/**
    The frames of one image name: a filmstrip cut into frames by the ImageStore, which owns them
    and shares them between every PluginImage of the same name. A name without a loadable image
    has no frames, and every lookup then gives a null image.

    Message thread only.
*/
class PluginImage
{
public:
    using FrameList = std::vector<juce::Image>;

    /** The frames of the name, loaded by the process-wide ImageStore on first use. */
    explicit PluginImage (const juce::String& name);
    virtual ~PluginImage();

    /** The first frame, or a null image when there is none. */
    juce::Image getFirstImage() const;

    /**
        The frame at index floor(count × v). An index outside the frames (v ≥ 1 or v < 0) gives the
        last frame; a value that is not a finite number gives the first. A null image when there
        are no frames.
    */
    juce::Image getImageForValue (float v) const;

    /** The frames, shared with every PluginImage of the same name. */
    const FrameList& getFrames() const noexcept { return *frames; }

    int getNumFrames() const noexcept { return (int) frames->size(); }
    bool hasImages() const noexcept { return loaded; }

    /** The size of one frame (0 when there is none). */
    double getWidth() const noexcept { return width; }
    double getHeight() const noexcept { return height; }

    /** The name the frames were made from. */
    const juce::String& getName() const noexcept { return name; }

private:
    friend class ImageStore;

    const FrameList* frames;
    double height = 0.0;
    double width = 0.0;
    bool loaded = false;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginImage)
};

/** The frames a view makes for its image path (PluginObjectView::createImages). */
class PluginImages : public PluginImage
{
public:
    using PluginImage::PluginImage;
};
