#pragma once

#include "surface/PluginImage.h"

#include <juce_events/juce_events.h>

#include <map>
#include <set>

/**
    The process-wide store of the control surface's image frames.

    An image name ("knobs/Knob-064.png") names an embedded PNG resource (the file name after the
    last "\" or "/", with "-" left out and "." turned into "_": Knob064_png). The image is a
    filmstrip whose frame count is the three digits before ".png"; it is cut into that many frames
    of equal width, laid side by side. A name's frames are cut once and kept until shutdown. A
    name whose resource is missing or is no image gets a shared empty list, is not stored, and is
    looked up again at its next request (its failure is logged once).

    Created on the first request (the creation is locked, and guarded against a request from
    inside its own construction) and deleted at shutdown with JUCE's other such objects.

    Message thread only, apart from the creation of the store.
*/
class ImageStore : public juce::DeletedAtShutdown
{
public:
    using FrameList = PluginImage::FrameList;

    /** Releases every frame. */
    ~ImageStore() override;

    /**
        The frames of the name, cut on its first request. Writes the size of the first frame into
        the target's width and height (0 when there are no frames). The list stays valid until
        the store is deleted.
    */
    const FrameList& getFrames (const juce::String& name, PluginImage& target);

    /**
        The frame count a name gives: the decimal number that starts 7 characters before its end
        (blanks and a sign allowed in front, as a C library reads it); 1 when the name is shorter,
        holds no number there, or the number is below 1.
    */
    static int frameCountOfName (const juce::String& name);

    /**
        The frames of an image: count frames of width image width / count, each a cleared ARGB
        image with its slice of the strip drawn in. A count below 1, or above the image's width
        (frames narrower than a pixel), gives one frame of the whole image.
    */
    static FrameList cutFrames (const juce::Image& strip, int count);

    /** The number of names whose frames are kept. */
    int getNumNames() const noexcept { return (int) frameLists.size(); }

    JUCE_DECLARE_SINGLETON (ImageStore, false)

private:
    ImageStore();

    /** The frames of the name's resource; empty when it is missing or no image. */
    FrameList load (const juce::String& name);

    // The key is the full name given; juce::String's operator< compares plainly, character by character.
    std::map<juce::String, FrameList> frameLists;
    const FrameList noFrames{};
    std::set<juce::String> reportedNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageStore)
};
