#include "video/media/FxVPX.h"

#include "platform/Locks.h"
#include "platform/Log.h"
#include "video/SpaceFx.h"
#include "video/media/FxMediaPath.h"
#include "video/media/FxText.h"

class FxVPX::DecoderThread : public juce::Thread
{
public:
    explicit DecoderThread (FxVPX& layerToPlay) : juce::Thread ("FxVXP"), layer (layerToPlay) {}

    void run() override { layer.run(); }

private:
    FxVPX& layer;
};

//==============================================================================
FxVPX::FxVPX() : FxVPX (nullptr) {}

FxVPX::FxVPX (const juce::XmlElement* element) : FxShape (vpxLayer, "FxVPX", "Video")
{
    currentPicture = juce::Image (juce::Image::ARGB, placeholderWidth, placeholderHeight, true);
    createProperties();
    loadXml (element);
    loadTypeProperties (element);
    publishProperties();

    const auto stored = element != nullptr ? element->getStringAttribute ("path") : juce::String();

    if (stored.isEmpty())
    {
        drawPlaceholder();
        return;
    }

    // A file missing now must not lose the path from the scene when it is saved again. When it
    // does not open, the layer shows nothing.
    tree.setProperty ("path", stored, nullptr);
    openVideo (stored);
}

FxVPX::~FxVPX()
{
    thread->signalThreadShouldExit();
    thread->notify();
    thread->stopThread (-1);
}

void FxVPX::createProperties()
{
    makeTypeProperty (width, "Video : Width", "width", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (height, "Video : Height", "height", 1.0f, 0.0f, 4.0f);
    makeTypeProperty (transparent, "Video : Transparent", "transparent", 0.0f, 0.0f, 1.0f);
    makeTypeProperty (loop, "Video : Loop", "loop", 1.0f, 0.0f, 1.0f);
    makeTypeProperty (speed, "Video : Speed", "speed", 1.0f, 0.5f, 2.0f);
    colour.setColours (juce::Colours::white, juce::Colours::white);
    publishProperties();

    if (thread == nullptr)
        thread = std::make_unique<DecoderThread> (*this);

    if (!thread->isThreadRunning())
        thread->startThread (juce::Thread::Priority::highest);
}

std::unique_ptr<FxShape> FxVPX::clone() const
{
    const auto xml = createXml();
    return std::make_unique<FxVPX> (xml.get());
}

void FxVPX::update (float elapsedMilliseconds)
{
    FxShape::update (elapsedMilliseconds);
    publishProperties();
}

void FxVPX::publishProperties() noexcept
{
    tint = colour.getColourA().getARGB();
    alphaFromLuma = transparent->getValue() != 0.0f;
    looping = loop->getValue() != 0.0f;
    speedValue = speed->getValue();
}

//==============================================================================
bool FxVPX::openVideo (const juce::String& path)
{
    playing = false;
    const auto resolved = fx::resolveMediaPath (path);

    if (resolved.file == juce::File())
    {
        platform::log ("Video layer: \"" + path + "\" is not in the media library; nothing is played");
        return false;
    }

    {
        // The render thread reads the layer's tree; the decoder thread never takes this lock.
        const juce::ScopedLock scene (platform::sceneLock());
        tree.setProperty ("path", resolved.storedPath(), nullptr);
    }

    const auto fullPath = resolved.file.getFullPathName();

    {
        const juce::ScopedLock sl (decodeLock);
        restartDecoding (fullPath);

        if (!decoder.open (fullPath))
        {
            platform::log ("Video layer: " + fullPath + " is no video Lumora can play");
            return false;
        }
    }

    resolvedPath = fullPath;

    {
        const juce::ScopedLock scene (platform::sceneLock());
        setName ("Video: " + resolved.file.getFileNameWithoutExtension());
    }

    playing = true;
    thread->notify();
    return true;
}

void FxVPX::closeVideo()
{
    playing = false;

    {
        const juce::ScopedLock sl (decodeLock);
        decoder.close();
        restartDecoding ({});
    }

    resolvedPath = {};
    drawPlaceholder();
}

void FxVPX::restartDecoding (const juce::String& path)
{
    frameQueue.clear();
    decoderPath = path;
    endReached = false;
    picturesSinceOpen = 0;
    lastTimestampMs = 0.0;
    // A frame of the old file that the thread is about to hand over is dropped (handOver()).
    ++openCount;
}

void FxVPX::drawPlaceholder()
{
    juce::Image placeholder (juce::Image::ARGB, placeholderWidth, placeholderHeight, true);
    fx::paintPlaceholder (placeholder, juce::Colour (placeholderColour), placeholderText);

    const juce::ScopedLock sl (pictureLock);
    pendingPicture = std::move (placeholder);
    pictureWaiting = true;
}

juce::Image FxVPX::getPicture() const
{
    const juce::ScopedLock sl (pictureLock);
    return pictureWaiting ? pendingPicture : currentPicture;
}

//==============================================================================
bool FxVPX::decodeAhead()
{
    const juce::ScopedLock sl (decodeLock);

    while (frameQueue.size() < 2 && decoder.isOpen())
    {
        if (endReached)
        {
            // Looping re-opens the file; a file that gave no picture at all is not tried again at
            // once, so a stream of nothing but broken frames cannot keep the thread busy.
            if (!looping.load() || picturesSinceOpen == 0 || !decoder.open (decoderPath))
                break;

            endReached = false;
            picturesSinceOpen = 0;
            lastTimestampMs = 0.0;
        }

        int scaleWidth = 0, scaleHeight = 0;

        if (auto* engine = SpaceFx::getExistingInstance())
        {
            const auto output = engine->getOutputSize();

            if (output[0] < 800)
            {
                scaleWidth = output[0];
                scaleHeight = output[1];
            }
        }

        double timestampMs = lastTimestampMs;
        bool end = false;
        auto picture =
            decoder.decodeNextFrame (scaleWidth, scaleHeight, alphaFromLuma.load(), tint.load(), &timestampMs, &end);

        if (timestampMs > lastTimestampMs)
            frameIntervalMs = timestampMs - lastTimestampMs;

        // The end shows once the last frame has had its time.
        if (end)
            timestampMs = lastTimestampMs + frameIntervalMs;
        else
            lastTimestampMs = timestampMs;

        if (picture.isValid())
            ++picturesSinceOpen;

        if (end)
        {
            endReached = true;

            if (looping.load())
                continue;
        }

        // At the end without loop the entry has no picture: the layer shows nothing from then on.
        frameQueue.push_back ({std::move (picture), timestampMs});

        if (end)
            break;
    }

    return !frameQueue.empty();
}

void FxVPX::handOver (juce::Image picture, int openedAs)
{
    const juce::ScopedLock sl (pictureLock);

    // Checked under the lock that drawPlaceholder() takes after a new opening or a close, so that
    // no frame of a file let go can follow what replaced it.
    if (openCount.load() != openedAs)
        return;

    // A picture still waiting was never drawn, so this thread may let it go.
    pendingPicture = std::move (picture);
    pictureWaiting = true;
    ++picturesHandedOver;
}

void FxVPX::run()
{
    auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    double start = now();
    double previousTimestamp = 1e10;
    float speedFactor = 1.0f;
    int playingOpen = -1;

    while (!thread->threadShouldExit())
    {
        if (!playing.load())
        {
            thread->wait (longestWaitMs);
            continue;
        }

        const int openedAs = openCount.load();

        // A file starts at the speed it is opened with; a later change restarts it.
        if (openedAs != playingOpen)
        {
            playingOpen = openedAs;
            speedFactor = 1.0f / speedValue.load();
        }

        if (!decodeAhead())
        {
            // The end of a stream without loop, or a file that gave nothing: wait for a change.
            thread->wait (longestWaitMs);
            continue;
        }

        QueuedFrame frame;

        {
            const juce::ScopedLock sl (decodeLock);

            if (frameQueue.empty() || openCount.load() != openedAs)
                continue;

            frame = std::move (frameQueue.front());
            frameQueue.pop_front();
        }

        if (frame.timestampMs < previousTimestamp)
            start = now();

        previousTimestamp = frame.timestampMs;

        const float factor = 1.0f / speedValue.load();

        if (factor != speedFactor)
        {
            // A new speed starts the file again from its first frame.
            const juce::ScopedLock sl (decodeLock);

            if (decoderPath.isNotEmpty())
                decoder.open (decoderPath);

            endReached = false;
            picturesSinceOpen = 0;
            lastTimestampMs = 0.0;
            speedFactor = factor;
        }

        // Wait until the frame is due, in steps of at most longestWaitMs; a new file drops it.
        for (;;)
        {
            const double delay = frame.timestampMs * speedFactor + start - now();

            if (delay < 1.0 || thread->threadShouldExit() || openCount.load() != openedAs)
                break;

            thread->wait (juce::jmin (longestWaitMs, (int) delay));
        }

        if (thread->threadShouldExit())
            break;

        handOver (std::move (frame.picture), openedAs);
    }
}

//==============================================================================
void FxVPX::render (juce::Graphics& g, bool isOutput)
{
    {
        // Never waits for the decoder thread: a picture it is handing over now shows next frame.
        const juce::ScopedTryLock tl (pictureLock);

        if (tl.isLocked() && pictureWaiting)
        {
            currentPicture = std::move (pendingPicture);
            pendingPicture = {};
            pictureWaiting = false;
        }
    }

    const float alpha = getEffectiveOpacity (isOutput);

    if (alpha == 0.0f || hidden || !currentPicture.isValid())
        return;

    const auto [px, py, pw, ph] = pixelBounds;
    const float rw = width->getValue() * (float) pw;
    const float rh = height->getValue() * (float) ph;

    g.setOpacity (alpha);
    g.drawImage (currentPicture,
                 {(float) px + (float) pw / 2.0f - rw / 2.0f, (float) py + (float) ph / 2.0f - rh / 2.0f, rw, rh},
                 juce::RectanglePlacement::stretchToFit);
}
