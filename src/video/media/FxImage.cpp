/*
 * Draws a picture file, or a placeholder, stretched into a rectangle centred on the layer's
 * bounds. setPath resolves, decodes and if necessary shrinks the file on the caller's thread, then
 * leaves the result as pendingPicture. The next render call adopts it under the image-layer lock,
 * so slow file work stays out of the drawing. The path also lives in the layer's tree, which is
 * written under the scene lock instead.
 */
#include "video/media/FxImage.h"

#include "platform/Locks.h"
#include "platform/Log.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"
#include "video/media/FxImageFile.h"
#include "video/media/FxMediaPath.h"
#include "video/media/FxText.h"

namespace fx
{
juce::CriticalSection& imageLayerLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace fx

juce::Image FxImage::makePlaceholder()
{
    juce::Image placeholder (juce::Image::ARGB, placeholderWidth, placeholderHeight, true);
    fx::paintPlaceholder (placeholder, juce::Colour (placeholderColour), placeholderText);
    return placeholder;
}

FxImage::FxImage() : FxShape (imageLayer, "FxImage", "Image")
{
    createProperties();

    picture = makePlaceholder();
}

// Delegating first creates the width and height properties and the placeholder before any XML is
// loaded.
FxImage::FxImage (const juce::XmlElement* element) : FxImage()
{
    loadXml (element);
    loadTypeProperties (element);

    if (element == nullptr)
        return;

    if (const auto stored = element->getStringAttribute ("path"); stored.isNotEmpty())
    {
        // A file missing now (another machine, a library not yet copied) must not lose the path
        // from the scene when it is saved again.
        tree.setProperty ("path", stored, nullptr);
        // If the file loads, this replaces the stored text with the resolved form of the path.
        setPath (stored);
    }
}

void FxImage::createProperties()
{
    makeTypeProperty (width, "Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (height, "Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
}

std::unique_ptr<FxShape> FxImage::clone() const
{
    const auto xml = createXml();
    // The copy is rebuilt from XML, so a stored path is resolved and its file decoded again.
    return std::make_unique<FxImage> (xml.get());
}

void FxImage::setPath (const juce::String& path)
{
    const auto resolved = fx::resolveMediaPath (path);

    if (resolved.file == juce::File())
    {
        platform::log ("Image layer: \"" + path + "\" is not in the media library; the layer is unchanged");
        return;
    }

    auto loaded = fx::loadPictureFile (resolved.file);

    if (loaded.isValid())
    {
        auto* engine = SpaceFx::getExistingInstance();
        // Without an engine, its initial size of 800 by 600 is used. One side being too large
        // rescales both: 1600 by 300 then becomes 800 by 600.
        const auto output = engine != nullptr ? engine->getOutputSize() : std::array<int, 2>{800, 600};

        // Drawn stretched anyway: a larger picture is scaled to the output once, here.
        if (loaded.getWidth() > output[0] || loaded.getHeight() > output[1])
            loaded = loaded.rescaled (output[0], output[1], juce::Graphics::highResamplingQuality);

        // The render thread reads the layer's tree: written under the scene lock, after the file
        // has been read and decoded without it.
        const juce::ScopedLock scene (platform::sceneLock());
        tree.setProperty ("path", resolved.storedPath(), nullptr);
        setName ("Image: " + resolved.file.getFileNameWithoutExtension());
    }

    // The scene lock's scope has ended, so setPath does not itself hold both locks.
    const juce::ScopedLock sl (fx::imageLayerLock());

    if (loaded.isValid())
        resolvedPath = resolved.file.getFullPathName();

    pendingPicture = std::move (loaded);
    pictureChanged = true;
}

void FxImage::showPlaceholder()
{
    auto placeholder = makePlaceholder();

    const juce::ScopedLock sl (fx::imageLayerLock());
    // The tree's path is left alone; only the record of a loaded file is cleared.
    resolvedPath = {};
    pendingPicture = std::move (placeholder);
    pictureChanged = true;
}

bool FxImage::hasLoadedFile() const
{
    const juce::ScopedLock sl (fx::imageLayerLock());
    return resolvedPath.isNotEmpty();
}

juce::String FxImage::getResolvedPath() const
{
    const juce::ScopedLock sl (fx::imageLayerLock());
    return resolvedPath;
}

juce::Image FxImage::getPicture() const
{
    const juce::ScopedLock sl (fx::imageLayerLock());
    // Until a render call adopts the pending picture, that one is the layer's current picture.
    return pictureChanged ? pendingPicture : picture;
}

void FxImage::adoptPendingPicture()
{
    // The caller must hold the image-layer lock.
    if (pictureChanged)
    {
        picture = std::move (pendingPicture);
        pendingPicture = {};
        pictureChanged = false;
    }
}

void FxImage::render (juce::Graphics& g, bool isOutput)
{
    const juce::ScopedLock sl (fx::imageLayerLock());
    // Done before the early return, so a hidden or transparent layer still takes over its new
    // picture.
    adoptPendingPicture();

    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden || !picture.isValid())
        return;

    const auto [px, py, pw, ph] = pixelBounds;
    // Scaling is about the centre: with px 100, pw 200 and a width of 2, rw is 400 and the left
    // edge is 100 + 100 - 200 = 0.
    const float rw = width->getValue() * (float) pw;
    const float rh = height->getValue() * (float) ph;

    g.setOpacity (alpha);
    g.drawImage (picture,
                 {(float) px + (float) pw / 2.0f - rw / 2.0f, (float) py + (float) ph / 2.0f - rh / 2.0f, rw, rh},
                 juce::RectanglePlacement::stretchToFit);
}
