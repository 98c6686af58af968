#pragma once

#include "gui/OpenGLRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

class VideoOutput;

/**
    The projector window's content: the projected area of the rendered output image, stretched over
    the whole panel and dimmed by the grand master. It draws through an OpenGL context of its own
    where OpenGL can be used. A click toggles the window's full screen.
*/
class VideoPanel : public juce::Component
{
public:
    explicit VideoPanel (VideoOutput& owner);
    ~VideoPanel() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The source rectangle of an output image of the given size for the projected area
        (fractions), limited to the image; empty when nothing of it is inside. */
    static juce::Rectangle<int> sourceRectangle (const std::array<float, 4>& area, int outputWidth, int outputHeight);

private:
    VideoOutput& owner;
    // JUCE paints the panel through the context.
    gui::ComponentPaintingRenderer contextRenderer;
    juce::OpenGLContext context;
    juce::Image copy;
};

/**
    The projector window: a document window titled "Lumora Projector Output (click anywhere to
    activate fullscreen)" showing the projected area of the output image, to be dragged onto a
    projector's display and switched to full screen there. It repaints when the renderer has drawn
    a new output frame (checked every 16 ms).

    At most one exists, reachable through VideoOutput::getOpen(). open() creates it, close() and the
    close button delete it; the close button deletes it asynchronously, after its own callback has
    returned. Message thread.
*/
class VideoOutput : public juce::DocumentWindow, private juce::Timer
{
public:
    /** Creates the window when none is open, shows it and brings it to the front. */
    static VideoOutput& open();

    /** Deletes the open window, if any, at once (not from inside the window's own callbacks). */
    static void close();

    /** The open window, or null. */
    static VideoOutput* getOpen() noexcept;

    /** Called on the message thread after the window has been closed by its close button (the
        device panel rebuilds its icons and monitor button). */
    static inline std::function<void()> onClosedByUser;

    ~VideoOutput() override;

    void toggleFullScreen();
    bool isFullScreenShown() const noexcept { return fullScreen; }
    juce::Rectangle<int> getSavedBounds() const noexcept { return savedBounds; }

    VideoPanel& getPanel() noexcept { return *panel; }

    void closeButtonPressed() override;
    void maximiseButtonPressed() override { toggleFullScreen(); }
    juce::BorderSize<int> getBorderThickness() override;

    static constexpr const char* title = "Lumora Projector Output (click anywhere to activate fullscreen)";

private:
    VideoOutput();
    void timerCallback() override;

    int lastOutputFrame = 0;
    VideoPanel* panel = nullptr;
    bool fullScreen = false;
    juce::Rectangle<int> savedBounds;

    JUCE_DECLARE_NON_COPYABLE (VideoOutput)
};
