#pragma once

#include "video/FxShape.h"
#include "video/media/VpxDecoder.h"

#include <atomic>
#include <deque>

/**
    A video from the show's media library (WebM with VP8 or VP9, IVF or a raw stream), stretched into
    a box: "width" and "height" (fractions of the layer) size it around the layer's centre;
    "transparent" takes each pixel's alpha from its brightness, "loop" restarts the file at its end,
    "speed" (0.5 to 2) sets the playback speed. Colour A of the colour modifier tints the pictures.
    Type 6, default name "Video" ("Video: " + the file's name once one is opened).

    Each layer owns a decoder thread ("FxVXP") that decodes two frames ahead (scaled to the output
    when it is narrower than 800 pixels), waits until each frame is due by its timestamp and the
    speed, and hands it over through a pending slot. The render thread takes a pending picture when
    it can get the slot's lock without waiting, and is the only thread that replaces (and so frees)
    a picture it has drawn.

    Threads: construction, openVideo() and destruction on the message thread; render() and update()
    on the render thread under the scene lock. The decoder thread reads the properties only through
    the values update() publishes.
*/
class FxVPX : public FxShape
{
public:
    FxVPX();
    explicit FxVPX (const juce::XmlElement* element);

    /** Stops the decoder thread, waiting for it as long as it takes. */
    ~FxVPX() override;

    std::unique_ptr<FxShape> clone() const override;
    void render (juce::Graphics& g, bool isOutput) override;

    /** Advances the properties, then publishes what the decoder thread reads. */
    void update (float elapsedMilliseconds) override;

    void createProperties();

    /**
        Opens a file of the media library (resolved as image layers resolve theirs) and starts
        playing it from its first frame. A path that resolves to nothing changes nothing; a file
        the decoder refuses stops playback and keeps the last picture. The tree's "path" is set once
        the path resolves, before the file is tried. Message thread.
    */
    bool openVideo (const juce::String& path);

    /** Stops playback and forgets the file: the placeholder shows again, no frame of the file
        follows it, and getResolvedPath() is empty. The tree's "path" and the name stay as they
        are. Message thread. */
    void closeVideo();

    /** Paints the "SELECT A VIDEO!" placeholder and shows it. */
    void drawPlaceholder();

    /** True while a file is open and playing. Any thread. */
    bool isPlaying() const noexcept { return playing.load(); }

    /** The full path of the opened file. Message thread. */
    const juce::String& getResolvedPath() const noexcept { return resolvedPath; }

    /** The number of pictures the decoder thread has handed over since construction. Any thread. */
    int getPicturesHandedOver() const noexcept { return picturesHandedOver.load(); }

    /** The picture the next draw shows (a null image when none). Any thread. */
    juce::Image getPicture() const;

    static constexpr int placeholderWidth = 600, placeholderHeight = 400;
    static constexpr juce::uint32 placeholderColour = 0xFFFF8C00;
    static constexpr const char* placeholderText = "SELECT A VIDEO!";

    /** The longest the decoder thread waits at once when nothing is due. */
    static constexpr int longestWaitMs = 250;

    std::unique_ptr<FxProperty> width, height, transparent, loop, speed;

private:
    struct QueuedFrame
    {
        juce::Image picture;
        double timestampMs = 0.0;
    };

    class DecoderThread;

    void run();
    bool decodeAhead();
    void handOver (juce::Image picture, int openedAs);
    void publishProperties() noexcept;

    /** Drops the queued frames and starts counting afresh for the file at path (empty for none);
        a frame of the previous file still on its way is then dropped too. Under decodeLock. */
    void restartDecoding (const juce::String& path);

    // The decoder, the queue and the file path: under decodeLock.
    juce::CriticalSection decodeLock;
    VpxDecoder decoder;
    std::deque<QueuedFrame> frameQueue;
    juce::String decoderPath;
    bool endReached = false;
    int picturesSinceOpen = 0;
    double lastTimestampMs = 0.0, frameIntervalMs = 1000.0 / 30.0;

    // The hand-over slot: under pictureLock. currentPicture is the render thread's own once the
    // layer has been drawn.
    juce::CriticalSection pictureLock;
    juce::Image pendingPicture;
    bool pictureWaiting = false;
    juce::Image currentPicture;

    // Published by update() for the decoder thread.
    std::atomic<juce::uint32> tint{0xFFFFFFFF};
    std::atomic<bool> alphaFromLuma{false}, looping{true};
    std::atomic<float> speedValue{1.0f};

    std::atomic<bool> playing{false};
    std::atomic<int> openCount{0};
    std::atomic<int> picturesHandedOver{0};
    juce::String resolvedPath;

    std::unique_ptr<DecoderThread> thread;

    JUCE_DECLARE_NON_COPYABLE (FxVPX)
};
