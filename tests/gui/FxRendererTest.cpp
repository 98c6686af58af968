// The FX renderer under Xvfb (Mesa's OpenGL) and in software: frames arrive at the render rate, the
// read-back is upright, a red layer lights a patched RGB head and unpatching it darkens it; and the
// projector window shows the projected area of the output image, toggles full screen and closes
// itself after its close button's callback, and closing it while its OpenGL context makes its first
// frame leaves the renderer drawing.

#include "gui/FxRenderer.h"
#include "gui/ProjectorWindow.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/graph/CompoundModule.h"
#include "platform/Locks.h"
#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"
#include "video/media/FxFrames.h"

#include "gui/GuiTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace
{
using lumora::test::GuiTest;

/** A scene whose only layer is a red rectangle over the top half of the frame. */
void loadTopHalfRed()
{
    const auto xml =
        juce::XmlDocument::parse (R"(<SpaceFx fxEnabled="1"><FxRect x="0" y="0" w="1" h="0.5"/></SpaceFx>)");
    SpaceFx::getInstance()->setCrossfadeTime (0.0f);
    SpaceFx::getInstance()->loadXml (xml.get());
}

/** A copy of a rendered image, taken under the lock its renderer writes it under. */
juce::Image copyOf (const juce::Image& image)
{
    const juce::ScopedLock sl (platform::fxImageLock());
    return image.isValid() ? image.createCopy() : juce::Image();
}

/** The colour of a screen pixel, from the X server (what the window really shows). */
juce::Colour screenPixel (int x, int y)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);
    juce::Colour colour;

    if (image != nullptr)
    {
        const auto pixel = XGetPixel (image, 0, 0);
        colour = juce::Colour ((juce::uint8) ((pixel >> 16) & 0xFF), (juce::uint8) ((pixel >> 8) & 0xFF),
                               (juce::uint8) (pixel & 0xFF));
        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return colour;
}

/** What the X server shows in a screen rectangle (the OpenGL-drawn panel as a person sees it). */
juce::Image screenGrab (juce::Rectangle<int> area)
{
    juce::Image grab (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return grab;

    if (XImage* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                   (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                grab.setPixelAt (x, y,
                                 juce::Colour ((juce::uint8) ((pixel >> 16) & 0xFF),
                                               (juce::uint8) ((pixel >> 8) & 0xFF), (juce::uint8) (pixel & 0xFF)));
            }

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return grab;
}

std::array<float, 4> testArea{};

bool readTestArea (std::array<float, 4>& area)
{
    area = testArea;
    return true;
}

class FxRendererTest : public GuiTest
{
protected:
    FxRendererTest()
    {
        fx::renderRate.store (20);
        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
        universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 44100.0, root.get());
        DmxHandler::getInstance();
        previousReader = fx::projectedAreaReader.exchange (&readTestArea);
    }

    ~FxRendererTest() override
    {
        VideoOutput::close();
        fx::projectedAreaReader.store (previousReader);
        universe.reset();
        root.reset();
        DmxHandler::release();
        SpaceFx::deleteInstance();

        const juce::ScopedLock sl (platform::fxImageLock());
        fx::renderedFrames().previewImage = {};
        fx::renderedFrames().outputImage = {};
    }

    /** An RGB head on channels 1..3 at the centre of the upper half of the plan. */
    void patchRgbHead()
    {
        DmxFixtureMapping fixture (universe.get(), 1, 3, "", "Par");
        DmxFixtureHead head (1);
        head.xpos = 0.485f;
        head.ypos = 0.2f;
        head.setChannels (nullptr, nullptr, nullptr, universe->getChannelParamByNumber (1),
                          universe->getChannelParamByNumber (2), universe->getChannelParamByNumber (3), nullptr,
                          nullptr, nullptr);
        fixture.heads.push_back (head);
        universe->getConfig().addFixture (fixture);
    }

    std::unique_ptr<CompoundModule> root;
    std::unique_ptr<DmxUniverse> universe;
    fx::ProjectedAreaReader previousReader = nullptr;
};
} // namespace

TEST_F (FxRendererTest, TheOpenGLRendererDrawsUprightFramesAtTheRenderRateAndLightsAPatchedHead)
{
    if (const char* setting = std::getenv ("LUMORA_EDITOR_GL"); setting != nullptr && std::strcmp (setting, "0") == 0)
        GTEST_SKIP() << "OpenGL is switched off (LUMORA_EDITOR_GL=0)";

    ASSERT_TRUE (gui::fxRendererCanUseOpenGL()) << "the test's Xvfb has no GLX";
    loadTopHalfRed();
    patchRgbHead();

    auto& frames = fx::renderedFrames();
    auto renderer = std::make_unique<gui::PixelMapperOGL> (universe.get());
    const int startCount = frames.outputFrameCount.load();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return frames.outputFrameCount.load() >= startCount + 3; }, 20000));

    // The frame intervals over one second, printed for a person (the benchmark checks them).
    const int first = frames.previewFrameCount.load();
    const double started = juce::Time::getMillisecondCounterHiRes();
    runMessageLoop (1000);
    const int counted = frames.previewFrameCount.load() - first;
    std::printf ("OpenGL renderer: %d frames in %.0f ms\n", counted,
                 juce::Time::getMillisecondCounterHiRes() - started);
    EXPECT_GT (counted, 0);

    // Upright: the red half is the top half of both images.
    const auto output = copyOf (frames.outputImage);
    ASSERT_TRUE (output.isValid());
    savePng (output, "fx-renderer-output");
    EXPECT_TRUE (lumora::test::pixelNear (output, 400, 50, juce::Colours::red, 2));
    EXPECT_EQ (output.getPixelAt (400, 550).getAlpha(), 0);
    EXPECT_TRUE (lumora::test::pixelNear (copyOf (frames.previewImage), 160, 20, juce::Colours::red, 2));

    // The head samples the red: levels 1, 0, 0.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return universe->getPixelLevel (0) > 0.99f; }, 5000));
    EXPECT_NEAR (universe->getPixelLevel (1), 0.0f, 0.01f);
    EXPECT_NEAR (universe->getPixelLevel (2), 0.0f, 0.01f);

    // Unpatched, its channels go dark.
    universe->getConfig().clearFixtures();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return universe->getPixelLevel (0) == 0.0f; }, 5000));

    // The renderer zeroes what it mapped when it goes.
    patchRgbHead();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return universe->getPixelLevel (0) > 0.99f; }, 5000));
    renderer.reset();
    EXPECT_EQ (universe->getPixelLevel (0), 0.0f);
}

TEST_F (FxRendererTest, TheProjectorWindowClosedDuringItsFirstOpenGLFrameLeavesTheRendererDrawing)
{
    if (const char* setting = std::getenv ("LUMORA_EDITOR_GL"); setting != nullptr && std::strcmp (setting, "0") == 0)
        GTEST_SKIP() << "OpenGL is switched off (LUMORA_EDITOR_GL=0)";

    ASSERT_TRUE (gui::fxRendererCanUseOpenGL()) << "the test's Xvfb has no GLX";
    loadTopHalfRed();

    auto& frames = fx::renderedFrames();
    const int startCount = frames.outputFrameCount.load();
    auto renderer = std::make_unique<gui::PixelMapperOGL> (universe.get());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return frames.outputFrameCount.load() >= startCount + 2; }, 20000));

    // As when a host closes the plug-in just after start-up: the panel's OpenGL context has been
    // made on the render thread, whose first frame then waits for this (the message) thread, and
    // the window goes. Both contexts draw on JUCE's one render thread, so the renderer's next
    // frames show whether the panel's context was left current there once it was deleted.
    for (int round = 0; round < 3; ++round)
    {
        auto& window = VideoOutput::open();
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        juce::OpenGLContext* panelContext = nullptr;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            panelContext = juce::OpenGLContext::getContextAttachedTo (window.getPanel());

            if (panelContext != nullptr && panelContext->getRawContext() != nullptr)
                break;

            juce::Thread::sleep (1);
        }

        ASSERT_NE (panelContext, nullptr) << "round " << round;
        ASSERT_NE (panelContext->getRawContext(), nullptr) << "round " << round;
        VideoOutput::close();

        const int drawn = frames.outputFrameCount.load();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return frames.outputFrameCount.load() >= drawn + 3; }, 20000))
            << "round " << round;
    }

    renderer.reset();
}

TEST_F (FxRendererTest, TheSoftwareRendererDrawsTheSameFramesOnTheMessageThread)
{
    loadTopHalfRed();
    patchRgbHead();
    auto& frames = fx::renderedFrames();
    const int startCount = frames.outputFrameCount.load();

    {
        gui::PixelMapper renderer (universe.get());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return frames.outputFrameCount.load() >= startCount + 2; }, 5000));
        const auto output = copyOf (frames.outputImage);
        EXPECT_TRUE (lumora::test::pixelNear (output, 400, 50, juce::Colours::red, 2));
        EXPECT_EQ (output.getPixelAt (400, 550).getAlpha(), 0);
        EXPECT_NEAR (universe->getPixelLevel (0), 1.0f, 0.01f);

        // A rate of 0 stops the frames.
        fx::renderRate.store (0);
        runMessageLoop (120);
        const int stopped = frames.outputFrameCount.load();
        runMessageLoop (200);
        EXPECT_EQ (frames.outputFrameCount.load(), stopped);
        fx::renderRate.store (20);
    }

    EXPECT_EQ (universe->getPixelLevel (0), 0.0f);
}

TEST_F (FxRendererTest, TheProjectorWindowShowsTheProjectedAreaAndTogglesFullScreen)
{
    loadTopHalfRed();

    // The output's left half red over its top half, blue below: the projected area is the
    // top-left quarter, so the whole window shows red.
    {
        const juce::ScopedLock sl (platform::fxImageLock());
        auto& output = fx::renderedFrames().outputImage;
        output = juce::Image (juce::Image::ARGB, 800, 600, true, juce::SoftwareImageType());
        juce::Graphics g (output);
        g.fillAll (juce::Colours::blue);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 400, 300);
    }

    testArea = {0.0f, 0.0f, 0.5f, 0.5f};
    EXPECT_EQ (VideoPanel::sourceRectangle ({0.25f, 0.25f, 0.5f, 0.5f}, 800, 600),
               juce::Rectangle<int> (200, 150, 400, 300));
    EXPECT_EQ (VideoPanel::sourceRectangle ({0.75f, -0.5f, 1.0f, 1.0f}, 800, 600),
               juce::Rectangle<int> (600, 0, 200, 300));
    EXPECT_TRUE (VideoPanel::sourceRectangle ({1.5f, 0.0f, 0.5f, 0.5f}, 800, 600).isEmpty());

    DmxHandler::grandMaster().store (1.0f);
    auto& window = VideoOutput::open();
    EXPECT_EQ (VideoOutput::getOpen(), &window);
    EXPECT_EQ (window.getName(), VideoOutput::title);
    EXPECT_EQ (window.getWidth(), 600);
    ASSERT_TRUE (waitUntilShown (window, false));
    ++fx::renderedFrames().outputFrameCount;
    runMessageLoop (300);

    const auto panelBounds = window.getPanel().getScreenBounds();
    savePng (screenGrab (window.getScreenBounds()), "projector-window");

    for (auto [fx_, fy] : {std::pair{0.2f, 0.2f}, {0.8f, 0.8f}, {0.5f, 0.5f}})
    {
        const auto colour = screenPixel (panelBounds.getX() + (int) (fx_ * panelBounds.getWidth()),
                                         panelBounds.getY() + (int) (fy * panelBounds.getHeight()));
        EXPECT_GT (colour.getRed(), 240) << fx_ << ", " << fy;
        EXPECT_LT (colour.getBlue(), 15) << fx_ << ", " << fy;
    }

    // The lower half of the output: blue, at half the grand master over black.
    testArea = {0.0f, 0.5f, 1.0f, 0.5f};
    DmxHandler::grandMaster().store (0.5f);
    ++fx::renderedFrames().outputFrameCount;
    runMessageLoop (300);
    const auto dimmed = screenPixel (panelBounds.getCentreX(), panelBounds.getCentreY());
    EXPECT_NEAR (dimmed.getBlue(), 128, 6);
    EXPECT_LT (dimmed.getRed(), 10);
    DmxHandler::grandMaster().store (1.0f);

    // Two clicks: full screen and back.
    const auto before = window.getBounds();
    mouseDown (window.getPanel(), {10.0f, 10.0f});
    EXPECT_TRUE (window.isFullScreenShown());
    EXPECT_EQ (window.getTitleBarHeight(), 0);
    EXPECT_EQ (window.getBounds(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea);
    mouseDown (window.getPanel(), {10.0f, 10.0f});
    EXPECT_FALSE (window.isFullScreenShown());
    EXPECT_EQ (window.getTitleBarHeight(), 26);
    EXPECT_EQ (window.getBounds(), before);

    // The close button deletes the window after its callback.
    bool told = false;
    VideoOutput::onClosedByUser = [&] { told = true; };
    window.closeButtonPressed();
    EXPECT_EQ (VideoOutput::getOpen(), nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return told; }));
    VideoOutput::onClosedByUser = nullptr;
}
