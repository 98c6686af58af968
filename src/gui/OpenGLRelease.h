#pragma once

#include <juce_opengl/juce_opengl.h>

namespace gui
{
/**
    Makes no OpenGL context current on the calling thread. Every OpenGLRenderer of ours calls it
    at the end of newOpenGLContextCreated(), on JUCE's render thread.

    JUCE draws all the OpenGL contexts of the process on one render thread, and the frame that
    creates a context leaves it current there when that frame ends early (a component-painting
    context whose first frame cannot get the message thread, or a frame with nothing to draw).
    Deleting such a context on the message thread destroys it while the render thread still has
    it current; the next context made current there (the FX renderer's, at its next frame) then
    unbinds the destroyed one and crashes. Released at once, a context is current on the render
    thread only while one of its frames draws.
*/
void releaseNewOpenGLContext();

/**
    The renderer of a context that only paints its component (the editor's, the projector
    window's): it draws nothing of its own and releases each new context from the render thread
    (releaseNewOpenGLContext()). Set it before attaching the context; it must outlive the context's
    attachment.
*/
class ComponentPaintingRenderer final : public juce::OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override { releaseNewOpenGLContext(); }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}
};
} // namespace gui
