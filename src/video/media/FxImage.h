#pragma once

#include "video/FxShape.h"

/**
    A still picture from the show's media library, stretched into a box: "width" and "height"
    (fractions of the layer) size it around the layer's centre. The colour modifier does not apply.
    Type 5, default name "Image" ("Image: " + the file's name once one is loaded).

    Until a file is loaded the picture is a 600 x 400 placeholder asking for one. Pictures larger
    than the output are scaled down to the output size when loaded.

    Threads: setPath() runs on the message thread and reads and decodes the file without any lock
    (it writes the tree's "path" and the name under the scene lock); the new picture is handed to
    the render thread through a pending slot under the image-layer lock, and only the render thread
    replaces (and so frees) a picture it may have drawn.
*/
class FxImage : public FxShape
{
public:
    FxImage();
    explicit FxImage (const juce::XmlElement* element);

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;
    void createProperties();

    /**
        Loads a picture: the path is resolved in the media library (fx::resolveMediaPath). A path
        that resolves to nothing changes nothing. A file that is refused or does not decode leaves
        the layer without a picture, its path and name unchanged. After a load the tree's "path" is
        the full path when the path as given existed, else the bare file name. Logs every failure.
    */
    void setPath (const juce::String& path);

    /** Forgets the loaded file: the next draw shows the placeholder again and hasLoadedFile() is
        false. The tree's "path" and the name stay as they are. Message thread. */
    void showPlaceholder();

    /** True once a file has been loaded (the editor offers a pick until then). */
    bool hasLoadedFile() const;

    /** The full path of the loaded file; empty until one is loaded. */
    juce::String getResolvedPath() const;

    /** The picture the next draw shows (a null image when there is none). Any thread. */
    juce::Image getPicture() const;

    static constexpr int placeholderWidth = 600, placeholderHeight = 400;
    static constexpr juce::uint32 placeholderColour = 0xFFB22222;
    static constexpr const char* placeholderText = "SELECT AN IMAGE!";

    std::unique_ptr<FxProperty> width, height;

private:
    /** A new picture of the placeholder asking for a file. */
    static juce::Image makePlaceholder();

    void adoptPendingPicture();

    // Guarded by the image-layer lock; picture is replaced only by the render thread (or before the
    // layer is first drawn).
    juce::Image picture, pendingPicture;
    bool pictureChanged = false;
    juce::String resolvedPath;
};

namespace fx
{
/** The lock all image layers share around their pictures. */
juce::CriticalSection& imageLayerLock();
} // namespace fx
