#include "gui/FxRenderer.h"

#include "dmx/universe/DmxUniverse.h"
#include "gui/EditorGL.h"
#include "gui/Fonts.h"
#include "platform/Locks.h"
#include "platform/Settings.h"
#include "video/FxEnvironment.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"

#include <cstring>

namespace gui
{
namespace
{
void readRendererSettings()
{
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
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const PixelMapping::Frame frame{data.data, data.width, data.height, data.lineStride};
    mapping.map (universe, frame, SpaceFx::previewWidth, SpaceFx::previewHeight);
}
} // namespace

//==============================================================================
FxRenderer::FxRenderer (DmxUniverse* universeToMap) : universe (universeToMap)
{
    readRendererSettings();
    installSceneTypefaceMapping();
}

void FxRenderer::mapPreview()
{
    if (universe == nullptr)
        return;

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
    stopTimer();
    clearMapping();
}

void PixelMapper::restartTimer()
{
    currentRate = fx::renderRate.load();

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
    const auto outputSize = engine != nullptr ? engine->getOutputSize() : std::array<int, 2>{800, 600};

    auto pass = [&] (juce::Image& image, int width, int height, std::atomic<int>& counter, bool isOutput)
    {
        const juce::ScopedLock sl (platform::fxImageLock());

        if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
            image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

        image.clear (image.getBounds());

        if (engine != nullptr)
        {
            juce::Graphics g (image);
            engine->render (g, isOutput);
        }

        if (! isOutput)
            frames.previewFrameTime.store (juce::Time::getMillisecondCounterHiRes());

        ++counter;
    };

    pass (frames.previewImage, previewW, previewH, frames.previewFrameCount, false);
    pass (frames.outputImage, outputSize[0], outputSize[1], frames.outputFrameCount, true);
}

//==============================================================================
class PixelMapperOGL::Pacer : public juce::HighResolutionTimer
{
public:
    explicit Pacer (juce::OpenGLContext& c) : context (c) {}
    ~Pacer() override { stopTimer(); }

    void hiResTimerCallback() override
    {
        const int rate = fx::renderRate.load();

        if (rate != currentRate)
        {
            currentRate = rate;

            if (rate > 0)
                startTimer (juce::jmax (1, 1000 / rate));
            else
                startTimer (250); // only watches for the rate to come back

            return;
        }

        if (rate > 0)
            context.triggerRepaint();
    }

    int currentRate = -1;

private:
    juce::OpenGLContext& context;
};

PixelMapperOGL::PixelMapperOGL (DmxUniverse* universeToMap) : FxRenderer (universeToMap)
{
    carrier = std::make_unique<juce::Label> ("FX renderer", juce::String());
    carrier->setBounds (-200, -200, 1, 1);
    carrier->setVisible (true);
    carrier->addToDesktop (juce::ComponentPeer::windowIsSemiTransparent);

    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);
    context.setRenderer (this);
    context.attachTo (*carrier);

    pacer = std::make_unique<Pacer> (context);
    pacer->startTimer (1);
    startTimer (40);
}

PixelMapperOGL::~PixelMapperOGL()
{
    stopTimer();
    pacer.reset();
    context.detach();
    carrier.reset();
    clearMapping();
}

void PixelMapperOGL::openGLContextClosing()
{
    // The frame buffers belong to the context that is going.
    previewFrameBuffer = {};
    outputFrameBuffer = {};
}

void PixelMapperOGL::timerCallback()
{
    mapPreview();
}

bool PixelMapperOGL::frameIsDue()
{
    const int rate = fx::renderRate.load();

    if (rate <= 0)
        return false;

    const double period = 1000.0 / rate;
    const double now = juce::Time::getMillisecondCounterHiRes();

    if (! started)
    {
        started = true;
        nextFrameTime = now;
    }

    // A repaint that comes early (the context's own, or timer jitter) draws nothing.
    if (now < nextFrameTime - period * 0.25)
        return false;

    nextFrameTime += period;

    // After a stall the schedule starts again from now rather than drawing the missed frames.
    if (now - nextFrameTime > 2.0 * period)
        nextFrameTime = now + period;

    return true;
}

void PixelMapperOGL::renderOpenGL()
{
    renderedOnce = true;

    if (! frameIsDue())
        return;

    auto* engine = SpaceFx::getExistingInstance();
    const auto outputSize = engine != nullptr ? engine->getOutputSize() : std::array<int, 2>{800, 600};
    auto& frames = fx::renderedFrames();

    if (! previewFrameBuffer.isValid() || previewWidth != SpaceFx::previewWidth || previewHeight != SpaceFx::previewHeight
        || outputWidth != outputSize[0] || outputHeight != outputSize[1])
    {
        previewWidth = SpaceFx::previewWidth;
        previewHeight = SpaceFx::previewHeight;
        outputWidth = outputSize[0];
        outputHeight = outputSize[1];

        const juce::OpenGLImageType glImages;
        previewFrameBuffer = juce::Image (glImages.create (juce::Image::ARGB, previewWidth, previewHeight, true));
        outputFrameBuffer = juce::Image (glImages.create (juce::Image::ARGB, outputWidth, outputHeight, true));
        previewBuffer.assign ((size_t) previewWidth * (size_t) previewHeight * 4, 0);
        outputBuffer.assign ((size_t) outputWidth * (size_t) outputHeight * 4, 0);

        const juce::ScopedLock sl (platform::fxImageLock());
        frames.previewImage = juce::Image (juce::Image::ARGB, previewWidth, previewHeight, true, juce::SoftwareImageType());
        frames.outputImage = juce::Image (juce::Image::ARGB, outputWidth, outputHeight, true, juce::SoftwareImageType());
    }

    renderPass (previewFrameBuffer, previewBuffer, frames.previewImage, frames.previewFrameCount, false);
    renderPass (outputFrameBuffer, outputBuffer, frames.outputImage, frames.outputFrameCount, true);
}

void PixelMapperOGL::renderPass (juce::Image& frameBuffer, std::vector<juce::uint8>& readBack, juce::Image& target,
                                 std::atomic<int>& counter, bool isOutput)
{
    auto* fbo = juce::OpenGLImageType::getFrameBufferFrom (frameBuffer);

    if (fbo == nullptr)
        return;

    if (fbo->makeCurrentRenderingTarget())
    {
        juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT | juce::gl::GL_DEPTH_BUFFER_BIT | juce::gl::GL_STENCIL_BUFFER_BIT);
        fbo->releaseAsRenderingTarget();
    }

    if (auto* engine = SpaceFx::getExistingInstance())
    {
        juce::Graphics g (frameBuffer);
        engine->render (g, isOutput);
    }

    const int width = frameBuffer.getWidth(), height = frameBuffer.getHeight();

    if (juce::OpenGLContext::getCurrentContext() != nullptr
        && fbo->readPixels (reinterpret_cast<juce::PixelARGB*> (readBack.data()), {width, height}))
    {
        // OpenGL's rows run bottom-up; the image's top-down.
        const juce::ScopedLock sl (platform::fxImageLock());

        if (target.getWidth() == width && target.getHeight() == height)
        {
            juce::Image::BitmapData data (target, juce::Image::BitmapData::writeOnly);

            for (int row = 0; row < height; ++row)
                std::memcpy (data.getLinePointer (row), readBack.data() + (size_t) (height - 1 - row) * (size_t) width * 4,
                             (size_t) width * 4);
        }
    }

    if (! isOutput)
        fx::renderedFrames().previewFrameTime.store (juce::Time::getMillisecondCounterHiRes());

    ++counter;
}

//==============================================================================
bool fxRendererCanUseOpenGL()
{
    return editorUsesOpenGL();
}

std::unique_ptr<FxRenderer> createFxRenderer (DmxUniverse* universe)
{
    if (fxRendererCanUseOpenGL())
        return std::make_unique<PixelMapperOGL> (universe);

    return std::make_unique<PixelMapper> (universe);
}

} // namespace gui
