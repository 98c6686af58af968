#pragma once

#include "dmx/universe/PixelMapping.h"
#include "gui/OpenGLRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <memory>
#include <vector>

class DmxUniverse;

namespace gui
{
/**
    The FX renderer: draws the video scene at the render rate ("fxEngineRefresh" frames per second)
    into the process-wide preview and output images (fx::renderedFrames()) and maps the preview
    onto the fixture heads of a universe (PixelMapping). Two variants: PixelMapperOGL renders
    through OpenGL on a thread of its own; PixelMapper renders in software on the message thread.

    Both read "fxEngineRefresh", "vis3D" and "visSmIcons" from the settings when constructed. On
    destruction every channel they mapped goes back to 0. Create and delete on the message thread;
    the universe (when given) must outlive the renderer, and SpaceFx must outlive its render
    passes (it is drawn only while SpaceFx::getExistingInstance() returns it).
*/
class FxRenderer
{
public:
    virtual ~FxRenderer() = default;

    /** The universe the preview is mapped onto, or null. */
    DmxUniverse* getUniverse() const noexcept { return universe; }

protected:
    explicit FxRenderer (DmxUniverse* universeToMap);

    /** Maps the current preview image onto the universe (message thread). */
    void mapPreview();

    /** Zeroes every channel mapped so far. */
    void clearMapping();

    DmxUniverse* universe;
    PixelMapping mapping;
};

//==============================================================================
/** The software renderer: a timer at the render rate renders both passes and maps the preview. */
class PixelMapper : public FxRenderer, private juce::Timer
{
public:
    explicit PixelMapper (DmxUniverse* universeToMap);
    ~PixelMapper() override;

    /** Renders the preview and output passes into the process-wide images. */
    void renderFrame();

private:
    void timerCallback() override;
    void restartTimer();

    int currentRate = 0;
};

//==============================================================================
/**
    The OpenGL renderer. An off-screen carrier window ("FX renderer", 1 x 1 at -200, -200) holds
    the OpenGL context whose thread renders the frames. Frames are paced by a thread of their own
    on a fixed schedule, one period apart: it asks the context for a repaint a tenth of a period
    before a frame is due, and the render callback draws that frame at once and hands it over to
    the shared images at its due time, so neither the wake-ups nor the drawing move it. Repaints
    the context makes by itself draw nothing; after a stall of more than two periods the schedule
    resumes from now instead of catching up. The preview is mapped onto the universe every 40 ms
    on the message thread.
*/
class PixelMapperOGL : public FxRenderer, private juce::OpenGLRenderer, private juce::Timer
{
public:
    explicit PixelMapperOGL (DmxUniverse* universeToMap);
    ~PixelMapperOGL() override;

    /** Whether the context has been attached and has rendered at least once. Any thread. */
    bool hasRendered() const noexcept { return renderedOnce.load(); }

private:
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void timerCallback() override;

    /** How far a pass got: nothing (no frame buffer), drawn, or drawn and read back. */
    enum class Pass
    {
        none,
        drawn,
        readBack
    };

    Pass drawPass (juce::Image& frameBuffer, std::vector<juce::uint8>& readBack, bool isOutput);
    void publishPass (Pass pass, const juce::Image& frameBuffer, const std::vector<juce::uint8>& readBack,
                      juce::Image& target, std::atomic<int>& counter, bool isOutput);

    class Pacer;

    int previewWidth = 0, previewHeight = 0, outputWidth = 0, outputHeight = 0;
    std::vector<juce::uint8> previewBuffer, outputBuffer;
    juce::Image previewFrameBuffer, outputFrameBuffer;
    std::unique_ptr<juce::Label> carrier;
    juce::OpenGLContext context;
    std::unique_ptr<Pacer> pacer;

    // When the frame the pacer asked for is due (steady clock ticks), 0 when none is asked for.
    std::atomic<std::chrono::steady_clock::rep> frameDueAt{0};
    std::atomic<bool> renderedOnce{false};
};

/** Whether the FX renderer (and the projector window) can use OpenGL: when the editor does (an X
    display with the GLX extension, and LUMORA_EDITOR_GL not "0"). */
bool fxRendererCanUseOpenGL();

/** The renderer for this machine: PixelMapperOGL where OpenGL can be used, else PixelMapper. */
std::unique_ptr<FxRenderer> createFxRenderer (DmxUniverse* universe);

} // namespace gui
