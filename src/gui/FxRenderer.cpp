/*
 * Draws the video scene twice per frame, as a small preview and a full-size output, into images
 * the whole process shares, and turns the preview's pixels into DMX values. The software renderer
 * does all of this in one timer callback. The OpenGL one splits it over three threads: a pacer
 * stores a due time and asks for a repaint, the context's thread draws and publishes at that time,
 * and a message-thread timer maps the preview. The shared images are replaced, written and mapped
 * under platform::fxImageLock(), and a pass raises its frame counter after its pixels are in
 * place.
 */
#include "gui/FxRenderer.h"

#include "dmx/universe/DmxUniverse.h"
#include "gui/EditorGL.h"
#include "gui/Fonts.h"
#include "platform/Locks.h"
#include "platform/Settings.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"
#include "video/media/FxFrames.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace gui
{
namespace
{
void readRendererSettings()
{
    // A setting that is not stored leaves the value already in place. For the two switches below,
    // only a stored 1 means on.
    if (hasSetting (Setting::fxEngineRefresh))
        fx::renderRate.store (getSettingInt (Setting::fxEngineRefresh));

    if (hasSetting (Setting::vis3D))
        fx::beams3D.store (getSettingInt (Setting::vis3D) == 1);

    if (hasSetting (Setting::visSmIcons))
        fx::smallIcons.store (getSettingInt (Setting::visSmIcons) == 1);
}

/** The preview image's pixels as the mapping reads them; call under the FX-image lock. */
void mapImage (PixelMapping& mapping, DmxUniverse& universe, const juce::Image& image)
{
    // The frame points straight into the image's memory, so it is valid only while this object
    // lives. Rows are lineStride bytes apart, which may be more than the width needs.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const PixelMapping::Frame frame{data.data, data.width, data.height, data.lineStride};
    mapping.map (universe, frame, SpaceFx::previewWidth, SpaceFx::previewHeight);
}
} // namespace

//==============================================================================
FxRenderer::FxRenderer (DmxUniverse* universeToMap) : universe (universeToMap)
{
    // Done in the base constructor, so the stored rate is in place before a derived constructor
    // starts its timer or pacer from it.
    readRendererSettings();
    installSceneTypefaceMapping();
}

void FxRenderer::mapPreview()
{
    if (universe == nullptr)
        return;

    // Held for the whole mapping, because the OpenGL thread may write or replace the preview image
    // at any moment.
    const juce::ScopedLock sl (platform::fxImageLock());
    const auto& preview = fx::renderedFrames().previewImage;

    if (preview.isValid() && preview.getFormat() == juce::Image::ARGB)
        mapImage (mapping, *universe, preview);
}

void FxRenderer::clearMapping()
{
    if (universe != nullptr)
        mapping.clear (*universe);
}

//==============================================================================
PixelMapper::PixelMapper (DmxUniverse* universeToMap) : FxRenderer (universeToMap)
{
    restartTimer();
}

PixelMapper::~PixelMapper()
{
    // The timer goes first: a tick after the clearing would set the channels again.
    stopTimer();
    clearMapping();
}

void PixelMapper::restartTimer()
{
    currentRate = fx::renderRate.load();

    // Whole milliseconds, rounded down: a rate of 60 gives 16 ms. A rate above 1000 would divide
    // to 0, so 1 ms is the floor.
    if (currentRate > 0)
        startTimer (juce::jmax (1, 1000 / currentRate));
    else
        stopTimer();
}

void PixelMapper::timerCallback()
{
    if (fx::renderRate.load() != currentRate)
        restartTimer();

    renderFrame();
    mapPreview();
}

void PixelMapper::renderFrame()
{
    auto& frames = fx::renderedFrames();
    const int previewW = SpaceFx::previewWidth, previewH = SpaceFx::previewHeight;
    auto* engine = SpaceFx::getExistingInstance();
    // Without an engine both passes still run and leave cleared images, the output at 800 x 600.
    const auto outputSize = engine != nullptr ? engine->getOutputSize() : std::array<int, 2>{800, 600};

    auto pass = [&] (juce::Image& image, int width, int height, std::atomic<int>& counter, bool isOutput)
    {
        // Covers the drawing as well, so another thread taking the lock never finds a half-drawn
        // image.
        const juce::ScopedLock sl (platform::fxImageLock());

        if (!image.isValid() || image.getWidth() != width || image.getHeight() != height)
            image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

        // The image is reused from frame to frame and is created uncleared, so without this old or
        // undefined pixels would show wherever the scene draws nothing.
        image.clear (image.getBounds());

        if (engine != nullptr)
        {
            juce::Graphics g (image);
            engine->render (g, isOutput);
        }

        if (!isOutput)
            frames.previewFrameTime.store (juce::Time::getMillisecondCounterHiRes());

        ++counter;
    };

    pass (frames.previewImage, previewW, previewH, frames.previewFrameCount, false);
    pass (frames.outputImage, outputSize[0], outputSize[1], frames.outputFrameCount, true);
}

//==============================================================================
/**
    Asks the context for a frame at fixed times, one period apart. Each due time is the last one plus
    a period, not the wake-up plus a period, so the wake-ups' own lateness never adds up (a timer
    restarted from each wake-up ran about 0.15 ms late per frame). After a stall of more than two
    periods the schedule starts again from now instead of catching up frame by frame. The render
    callback draws only a frame asked for here; repaints the context makes by itself draw nothing.
*/
class PixelMapperOGL::Pacer
{
public:
    using Clock = std::chrono::steady_clock;

    Pacer (juce::OpenGLContext& c, std::atomic<Clock::rep>& due) : context (c), frameDueAt (due)
    {
        // Started in the body, when the mutex, the condition variable and the flag that run() uses
        // have been constructed.
        thread = std::thread ([this] { run(); });
    }

    ~Pacer()
    {
        {
            // Set under the mutex, so the change cannot fall between run()'s check of the flag and
            // its going to sleep, where the notification would be lost.
            const std::scoped_lock lock (mutex);
            stopping = true;
        }

        wake.notify_one();
        thread.join();
    }

private:
    void run()
    {
        juce::Thread::setCurrentThreadName ("FX pacer");
        std::unique_lock lock (mutex);
        auto next = Clock::now();
        // No rate seen yet. As it is not above 0, the first pass keeps next at the starting time
        // and the first frame is due at once.
        int currentRate = -1;

        while (!stopping)
        {
            const int rate = fx::renderRate.load();

            if (rate <= 0)
            {
                // Only watches for the rate to come back; the first frame then comes at once.
                currentRate = rate;
                wake.wait_for (lock, std::chrono::milliseconds (250), [this] { return stopping; });
                next = Clock::now();
                continue;
            }

            const auto period =
                std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (1.0 / rate));

            if (rate != currentRate)
            {
                // A change between two running rates starts a new schedule one new period from
                // now. Coming from a stopped state, next already holds the current time.
                if (currentRate > 0)
                    next = Clock::now() + period;

                currentRate = rate;
            }

            // Wakes a tenth of a period before the frame is due (or to stop), then looks at the
            // rate again.
            const auto lead = period / 10;

            // True only when stopping; reaching the wake-up time returns false. The mutex is free
            // only during the waits, which is when the destructor can set the flag.
            if (wake.wait_until (lock, next - lead, [this] { return stopping; }))
                break;

            const auto now = Clock::now();

            if (now < next - lead)
                continue;

            const auto due = next;
            next += period;

            // With a 25 ms period and a frame due at 100, next is 125. Waking at 170 keeps 125, as
            // 45 is not over 50; waking at 180 moves next to 205.
            if (now - next > 2 * period)
                next = now + period;

            // Stored before the repaint is asked for, so the render callback finds it. A late
            // wake-up makes the frame due now rather than in the past. A request not yet drawn is
            // overwritten, not queued.
            frameDueAt.store (std::max (due, now).time_since_epoch().count());
            context.triggerRepaint();
        }
    }

    juce::OpenGLContext& context;
    std::atomic<Clock::rep>& frameDueAt;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

PixelMapperOGL::PixelMapperOGL (DmxUniverse* universeToMap) : FxRenderer (universeToMap)
{
    carrier = std::make_unique<juce::Label> ("FX renderer", juce::String());
    carrier->setBounds (-200, -200, 1, 1);
    carrier->setVisible (true);
    carrier->addToDesktop (juce::ComponentPeer::windowIsSemiTransparent);

    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);
    // JUCE wants the renderer and these options set before the context is attached. The pacer
    // comes after that, since its thread starts calling the context at once.
    context.setRenderer (this);
    context.attachTo (*carrier);

    pacer = std::make_unique<Pacer> (context, frameDueAt);
    startTimer (40);
}

PixelMapperOGL::~PixelMapperOGL()
{
    stopTimer();
    // The pacer's thread uses the context, so it is joined before the detach. Detaching ends the
    // rendering while the carrier still exists, and the channels are zeroed once nothing can map
    // them again.
    pacer.reset();
    context.detach();
    carrier.reset();
    clearMapping();
}

void PixelMapperOGL::newOpenGLContextCreated()
{
    releaseNewOpenGLContext();
}

void PixelMapperOGL::openGLContextClosing()
{
    // The frame buffers belong to the context that is going.
    previewFrameBuffer = {};
    // An invalid preview buffer makes renderOpenGL() build both buffers again in a new context,
    // even when the sizes are unchanged.
    outputFrameBuffer = {};
}

void PixelMapperOGL::timerCallback()
{
    mapPreview();
}

void PixelMapperOGL::renderOpenGL()
{
    renderedOnce = true;

    // Takes the request and clears it in one step: each request draws at most one frame, and one
    // stored after this waits for the next repaint.
    const auto due = frameDueAt.exchange (0);

    if (due == 0)
        return;

    auto* engine = SpaceFx::getExistingInstance();
    const auto outputSize = engine != nullptr ? engine->getOutputSize() : std::array<int, 2>{800, 600};
    auto& frames = fx::renderedFrames();

    // A change in either size rebuilds both passes' buffers and shared images together, so they
    // stay matched.
    if (!previewFrameBuffer.isValid() || previewWidth != SpaceFx::previewWidth ||
        previewHeight != SpaceFx::previewHeight || outputWidth != outputSize[0] || outputHeight != outputSize[1])
    {
        previewWidth = SpaceFx::previewWidth;
        previewHeight = SpaceFx::previewHeight;
        outputWidth = outputSize[0];
        outputHeight = outputSize[1];

        const juce::OpenGLImageType glImages;
        previewFrameBuffer = juce::Image (glImages.create (juce::Image::ARGB, previewWidth, previewHeight, true));
        outputFrameBuffer = juce::Image (glImages.create (juce::Image::ARGB, outputWidth, outputHeight, true));
        // Four bytes per pixel, tightly packed: an 800 x 600 pass takes 1,920,000 bytes.
        // drawPass() reads into these without checking their size.
        previewBuffer.assign ((size_t) previewWidth * (size_t) previewHeight * 4, 0);
        outputBuffer.assign ((size_t) outputWidth * (size_t) outputHeight * 4, 0);

        const juce::ScopedLock sl (platform::fxImageLock());
        frames.previewImage =
            juce::Image (juce::Image::ARGB, previewWidth, previewHeight, true, juce::SoftwareImageType());
        frames.outputImage =
            juce::Image (juce::Image::ARGB, outputWidth, outputHeight, true, juce::SoftwareImageType());
    }

    // Both passes are drawn ahead of their time and handed over at it, so the cost of drawing
    // and the wake-ups before it do not move the frame.
    const auto preview = drawPass (previewFrameBuffer, previewBuffer, false);
    const auto output = drawPass (outputFrameBuffer, outputBuffer, true);
    // Sleeps without the image lock, so readers are not held up; a due time already past returns
    // at once.
    std::this_thread::sleep_until (std::chrono::steady_clock::time_point (std::chrono::steady_clock::duration (due)));

    publishPass (preview, previewFrameBuffer, previewBuffer, frames.previewImage, frames.previewFrameCount, false);
    publishPass (output, outputFrameBuffer, outputBuffer, frames.outputImage, frames.outputFrameCount, true);
}

PixelMapperOGL::Pass PixelMapperOGL::drawPass (juce::Image& frameBuffer, std::vector<juce::uint8>& readBack,
                                               bool isOutput)
{
    auto* fbo = juce::OpenGLImageType::getFrameBufferFrom (frameBuffer);

    if (fbo == nullptr)
        return Pass::none;

    if (fbo->makeCurrentRenderingTarget())
    {
        juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT | juce::gl::GL_DEPTH_BUFFER_BIT |
                           juce::gl::GL_STENCIL_BUFFER_BIT);
        fbo->releaseAsRenderingTarget();
    }

    if (auto* engine = SpaceFx::getExistingInstance())
    {
        // The block ends the Graphics object before the read-back below, so its queued drawing has
        // reached the frame buffer.
        juce::Graphics g (frameBuffer);
        engine->render (g, isOutput);
    }

    const int width = frameBuffer.getWidth(), height = frameBuffer.getHeight();

    if (juce::OpenGLContext::getCurrentContext() != nullptr &&
        fbo->readPixels (reinterpret_cast<juce::PixelARGB*> (readBack.data()), {width, height}))
        return Pass::readBack;

    // The scene was drawn but its pixels could not be fetched; publishPass() then counts the frame
    // and leaves the shared image as it was.
    return Pass::drawn;
}

void PixelMapperOGL::publishPass (Pass pass, const juce::Image& frameBuffer, const std::vector<juce::uint8>& readBack,
                                  juce::Image& target, std::atomic<int>& counter, bool isOutput)
{
    if (pass == Pass::none)
        return;

    if (pass == Pass::readBack)
    {
        // OpenGL's rows run bottom-up; the image's top-down.
        const juce::ScopedLock sl (platform::fxImageLock());
        const int width = frameBuffer.getWidth(), height = frameBuffer.getHeight();

        // The copy assumes equal sizes; an image of another size is left untouched rather than
        // overrun.
        if (target.getWidth() == width && target.getHeight() == height)
        {
            juce::Image::BitmapData data (target, juce::Image::BitmapData::writeOnly);

            // With 600 rows, row 0 comes from row 599 of the read-back. Copying by row also allows
            // for padding in the target's lines.
            for (int row = 0; row < height; ++row)
                std::memcpy (data.getLinePointer (row),
                             readBack.data() + (size_t) (height - 1 - row) * (size_t) width * 4, (size_t) width * 4);
        }
    }

    if (!isOutput)
        fx::renderedFrames().previewFrameTime.store (juce::Time::getMillisecondCounterHiRes());

    ++counter;
}

//==============================================================================
void releaseNewOpenGLContext()
{
    juce::OpenGLContext::deactivateCurrentContext();
}

bool fxRendererCanUseOpenGL()
{
    return editorUsesOpenGL();
}

std::unique_ptr<FxRenderer> createFxRenderer (DmxUniverse* universe)
{
    // Chosen once, at creation. Either variant starts rendering from its constructor, and with a
    // null universe it renders without mapping.
    if (fxRendererCanUseOpenGL())
        return std::make_unique<PixelMapperOGL> (universe);

    return std::make_unique<PixelMapper> (universe);
}

} // namespace gui
