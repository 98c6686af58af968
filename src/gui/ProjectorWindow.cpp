/*
 * Shows part of a rendered image in a single desktop window. A timer compares the renderer's frame
 * counter with the last one seen and repaints the panel on a change; the panel copies the image
 * under the shared image lock, then draws the chosen part from its copy. A static safe pointer
 * names the open window, and opening, closing and the close button all keep it in step with the
 * window's lifetime.
 */
#include "gui/ProjectorWindow.h"

#include "dmx/output/DmxHandler.h"
#include "editor/look/GuiColours.h"
#include "gui/FxRenderer.h"
#include "platform/Locks.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"
#include "video/media/FxFrames.h"

namespace
{
juce::Component::SafePointer<VideoOutput>& openWindow()
{
    static juce::Component::SafePointer<VideoOutput> window;
    return window;
}
} // namespace

//==============================================================================
VideoPanel::VideoPanel (VideoOutput& ownerWindow) : owner (ownerWindow)
{
    setOpaque (true);

    if (gui::fxRendererCanUseOpenGL())
    {
        context.setRenderer (&contextRenderer);
        context.attachTo (*this);
    }
}

VideoPanel::~VideoPanel()
{
    // Detaches while the renderer and the panel are still whole, since the context uses both until
    // then.
    context.detach();
}

// The fractions scale with the image: {0.25, 0.5, 0.5, 0.75} of 800 x 600 gives x 200, y 300 and
// 400 x 450, and the intersection cuts the height to 300.
juce::Rectangle<int> VideoPanel::sourceRectangle (const std::array<float, 4>& area, int outputWidth, int outputHeight)
{
    const juce::Rectangle<int> wanted (
        fx::truncateToInt (area[0] * (double) outputWidth), fx::truncateToInt (area[1] * (double) outputHeight),
        fx::truncateToInt (area[2] * (double) outputWidth), fx::truncateToInt (area[3] * (double) outputHeight));
    return wanted.getIntersection ({outputWidth, outputHeight});
}

void VideoPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    std::array<float, 4> area{};

    // Without a reader, or when it fails, the area is zero in size: the source comes out empty and
    // the panel stays black.
    if (auto reader = fx::projectedAreaReader.load(); reader == nullptr || !reader (area))
        area = {};

    {
        const juce::ScopedLock sl (platform::fxImageLock());
        const auto& output = fx::renderedFrames().outputImage;

        if (!output.isValid())
            return;

        // A private copy, kept between paints, so that the lock is not held while drawing.
        if (!copy.isValid() || copy.getBounds() != output.getBounds())
            copy = juce::Image (juce::Image::ARGB, output.getWidth(), output.getHeight(), false,
                                juce::SoftwareImageType());

        const juce::Image::BitmapData from (output, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

        // Copied row by row, because the two images may have different line strides.
        for (int row = 0; row < from.height; ++row)
            std::memcpy (to.getLinePointer (row), from.getLinePointer (row), (size_t) from.width * 4);
    }

    const auto source = sourceRectangle (area, copy.getWidth(), copy.getHeight());

    if (source.isEmpty())
        return;

    // The image is blended over the black fill, so 0.5 shows it at half brightness and values
    // above 1 draw as 1.
    g.setOpacity (juce::jlimit (0.0f, 1.0f, DmxHandler::grandMaster().load()));
    g.drawImage (copy, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight());
}

void VideoPanel::mouseDown (const juce::MouseEvent&)
{
    owner.toggleFullScreen();
}

//==============================================================================
VideoOutput& VideoOutput::open()
{
    auto& window = openWindow();

    if (window == nullptr)
        window = new VideoOutput();

    window->setVisible (true);
    window->toFront (true);
    return *window;
}

void VideoOutput::close()
{
    auto& window = openWindow();
    delete window.getComponent();
    window = nullptr;
}

VideoOutput* VideoOutput::getOpen() noexcept
{
    return openWindow().getComponent();
}

VideoOutput::VideoOutput() : juce::DocumentWindow (title, juce::Colours::white, juce::DocumentWindow::closeButton, true)
{
    panel = new VideoPanel (*this);
    setContentOwned (panel, false);
    setUsingNativeTitleBar (false);
    setResizable (true, false);
    centreWithSize (600, 450);
    savedBounds = getBounds();
    setBackgroundColour (guiLighterColour());
    setVisible (true);
    startTimer (16);
}

VideoOutput::~VideoOutput()
{
    stopTimer();

    // After the close button the pointer is already null or names a newer window, which must stay
    // registered.
    if (openWindow().getComponent() == this)
        openWindow() = nullptr;
}

void VideoOutput::timerCallback()
{
    const int frame = fx::renderedFrames().outputFrameCount.load();

    // Tests for a change, not for order: if the count went from 7 to 10 between ticks, one repaint
    // shows the newest frame.
    if (frame != lastOutputFrame)
    {
        lastOutputFrame = frame;
        panel->repaint();
    }
}

juce::BorderSize<int> VideoOutput::getBorderThickness()
{
    return juce::BorderSize<int> (fullScreen ? 1 : 3);
}

void VideoOutput::toggleFullScreen()
{
    if (!fullScreen)
        savedBounds = getBounds();

    fullScreen = !fullScreen;
    setTitleBarHeight (fullScreen ? 0 : 26);
    // The border thickness depends on the flag, so the layout is redone even if the bounds stay
    // the same.
    resized();
    repaint();

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getPosition());

    if (display == nullptr)
        return;

    if (fullScreen)
    {
        setBackgroundColour (juce::Colours::black);
        setBounds (display->totalArea);
    }
    else
    {
        setBackgroundColour (guiLighterColour());
        setBounds (savedBounds);
    }
}

void VideoOutput::closeButtonPressed()
{
    // Deleted after this callback has returned, never inside it.
    openWindow() = nullptr;
    // With the pointer already cleared, an open() before the deletion makes a new window instead
    // of reviving this one.
    setVisible (false);
    juce::Component::SafePointer<VideoOutput> self (this);

    juce::MessageManager::callAsync (
        [self]
        {
            delete self.getComponent();

            if (VideoOutput::onClosedByUser)
                VideoOutput::onClosedByUser();
        });
}
