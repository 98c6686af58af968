/*
 * Turns an image name into a list of frames. getFrames answers from the map when it can; otherwise
 * load derives the resource name, decodes the embedded data and cuts the strip by the count that
 * frameCountOfName reads from the name. Failed names stay out of the map, so a list found there
 * has at least one frame.
 */
#include "surface/look/ImageStore.h"

#include "engine/files/EmbeddedResources.h"
#include "platform/Log.h"

JUCE_IMPLEMENT_SINGLETON (ImageStore)

ImageStore::ImageStore() = default;

ImageStore::~ImageStore()
{
    frameLists.clear();
    // JUCE's singleton pointer must be cleared here, or it would go on pointing at the deleted
    // object.
    clearSingletonInstance();
}

const ImageStore::FrameList& ImageStore::getFrames (const juce::String& name, PluginImage& target)
{
    auto found = frameLists.find (name);

    if (found == frameLists.end())
    {
        auto frames = load (name);

        if (frames.empty())
        {
            target.width = 0.0;
            target.height = 0.0;
            return noFrames;
        }

        // Later insertions do not move a std::map's entries, so references handed out earlier stay
        // good.
        found = frameLists.emplace (name, std::move (frames)).first;
    }

    const auto& first = found->second.front();
    target.width = (double) first.getWidth();
    target.height = (double) first.getHeight();
    return found->second;
}

ImageStore::FrameList ImageStore::load (const juce::String& name)
{
    const auto resourceName = resourceNameFromFileName (name);
    int size = 0;
    const auto* data = findEmbeddedResource (resourceName.toRawUTF8(), size);

    juce::Image strip;

    if (data != nullptr)
        strip = juce::ImageCache::getFromMemory (data, size);

    if (!strip.isValid())
    {
        // A view asks again each time it is made; say it once.
        if (reportedNames.insert (name).second)
            platform::log ("Control surface: no image \"" + resourceName + "\" for \"" + name + "\"" +
                           (data == nullptr ? juce::String (" (no such resource)") : juce::String (" (not an image)")));

        return {};
    }

    return cutFrames (strip, frameCountOfName (name));
}

// For "Knob-064.png" the tail is "064.png" and the count 64. For "Knob-64.png" the tail is
// "-64.png": the hyphen counts as a minus sign, so the result is 1.
int ImageStore::frameCountOfName (const juce::String& name)
{
    if (name.length() < 7)
        return 1;

    // The tail is kept in a local: the pointer walks its characters.
    const auto tail = name.substring (name.length() - 7);
    auto p = tail.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    if (!p.isDigit())
        return 1;

    // At most 7 digits: no overflow.
    int count = 0;

    for (; p.isDigit(); ++p)
        count = count * 10 + (int) (*p - '0');

    return (negative || count < 1) ? 1 : count;
}

ImageStore::FrameList ImageStore::cutFrames (const juce::Image& strip, int count)
{
    FrameList frames;

    if (!strip.isValid())
        return frames;

    if (count < 1 || count > strip.getWidth())
        count = 1;

    // The division drops a remainder: a strip 100 pixels wide cut in 3 gives frames of 33, and the
    // last column is left out.
    const auto frameWidth = strip.getWidth() / count;
    const auto frameHeight = strip.getHeight();
    frames.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        // getClippedImage shares the strip's pixels; drawing the slice gives the frame pixels of
        // its own.
        juce::Image frame (juce::Image::ARGB, frameWidth, frameHeight, true);

        {
            juce::Graphics g (frame);
            g.drawImageAt (strip.getClippedImage ({i * frameWidth, 0, frameWidth, frameHeight}), 0, 0);
        }

        frames.push_back (frame);
    }

    return frames;
}
