// The video output path: the software renderer's frame for an idle (empty) scene, as a share of a
// core at 20 frames per second (target: at most 10 %); the pixel mapping of 500 RGB heads per tick
// (target: under 1 ms); decoding and converting one 720p VP8 frame (target: under 8 ms); and, where
// an X display with GLX exists, the OpenGL renderer's frame intervals over 5 s (target: 50 ± 2 ms;
// reported: the mean, the worst deviation from 50 ms and the share of intervals within 2 ms of it;
// alone, and beside a window painted through OpenGL as the editor is).

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "dmx/universe/PixelMapping.h"
#include "engine/graph/CompoundModule.h"
#include "gui/FxRenderer.h"
#include "video/FxEnvironment.h"
#include "video/media/FxFrames.h"
#include "video/SpaceFx.h"
#include "video/media/VpxDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step, declared by JUCE's own plug-in client code in the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void BM_IdleSceneSoftwareFrame (benchmark::State& state)
{
    fx::renderRate.store (20);
    SpaceFx::getInstance();
    const juce::ScopedJuceInitialiser_GUI gui;

    {
        gui::PixelMapper renderer (nullptr);

        for (auto _ : state)
            renderer.renderFrame();

        // The share of one core at 20 frames per second is 20 x the time per frame (per second).
    }

    SpaceFx::deleteInstance();
}
BENCHMARK (BM_IdleSceneSoftwareFrame)->Unit (benchmark::kMillisecond);

void BM_PixelMappingOf500Heads (benchmark::State& state)
{
    CompoundModule root (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
    DmxUniverse universe (DmxUniverse::typeId, "DMX Univ", 44100.0, &root);

    for (int i = 0; i < 500; ++i)
    {
        const int first = i * 3 + 1;
        DmxFixtureMapping fixture (&universe, first, first + 2, "", "Head");
        DmxFixtureHead head (first);
        head.xpos = (float) (i % 25) / 26.0f;
        head.ypos = (float) (i / 25) / 21.0f;
        head.setChannels (nullptr, nullptr, nullptr, universe.getChannelParamByNumber (first),
                          universe.getChannelParamByNumber (first + 1), universe.getChannelParamByNumber (first + 2),
                          nullptr, nullptr, nullptr);
        fixture.heads.push_back (head);
        universe.getConfig().addFixture (fixture);
    }

    std::vector<std::uint8_t> pixels ((size_t) SpaceFx::previewWidth * SpaceFx::previewHeight * 4);

    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (std::uint8_t) ((i * 7) % 251);

    const PixelMapping::Frame frame{pixels.data(), SpaceFx::previewWidth, SpaceFx::previewHeight, SpaceFx::previewWidth * 4};
    PixelMapping mapping;

    for (auto _ : state)
        mapping.map (universe, frame, SpaceFx::previewWidth, SpaceFx::previewHeight);

    mapping.clear (universe);
    SpaceFx::deleteInstance();
}
BENCHMARK (BM_PixelMappingOf500Heads)->Unit (benchmark::kMicrosecond);

/** A 720p VP8 clip of 30 frames made by vpxenc from a generated pattern, once. */
juce::File clip720p()
{
    static const juce::File file = []
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumora-bench-video");
        folder.createDirectory();
        auto clip = folder.getChildFile ("720p.ivf");

        if (! clip.existsAsFile())
        {
            auto y4m = folder.getChildFile ("720p.y4m");
            juce::FileOutputStream out (y4m);
            out.setPosition (0);
            out.truncate();
            out << "YUV4MPEG2 W1280 H720 F30:1 Ip A1:1 C420jpeg\n";
            std::vector<std::uint8_t> plane (1280 * 720 * 3 / 2);

            for (int f = 0; f < 30; ++f)
            {
                out << "FRAME\n";

                for (size_t i = 0; i < plane.size(); ++i)
                    plane[i] = (std::uint8_t) ((i % 1280 + i / 1280 * 3 + (size_t) f * 5) % 220 + 16);

                out.write (plane.data(), plane.size());
            }

            out.flush();
            const auto command = "vpxenc --codec=vp8 --ivf --good --cpu-used=8 --lag-in-frames=0 -o '"
                                 + clip.getFullPathName() + "' '" + y4m.getFullPathName() + "' 2>/dev/null";
            std::system (command.toRawUTF8());
        }

        return clip;
    }();

    return file;
}

void BM_Decode720pVp8Frame (benchmark::State& state)
{
    VpxDecoder decoder;

    if (! decoder.open (clip720p().getFullPathName()))
    {
        state.SkipWithError ("vpxenc made no clip");
        return;
    }

    for (auto _ : state)
    {
        bool end = false;
        auto image = decoder.decodeNextFrame (0, 0, false, 0xFFFFFFFF, nullptr, &end);
        benchmark::DoNotOptimize (image);

        if (end)
        {
            state.PauseTiming();
            decoder.open (clip720p().getFullPathName());
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_Decode720pVp8Frame)->Unit (benchmark::kMillisecond);

/** A window whose components JUCE paints through an OpenGL context of its own, repainted 60 times
    a second, as the editor is: its context shares JUCE's one render thread with the renderer's, and
    each of its frames waits there for the message thread's lock. */
class video_bench_PaintedWindow : public juce::Component, private juce::Timer
{
public:
    video_bench_PaintedWindow()
    {
        setBounds (40, 40, 640, 400);
        addToDesktop (0);
        setVisible (true);
        context.setComponentPaintingEnabled (true);
        context.attachTo (*this);
        startTimerHz (60);
    }

    ~video_bench_PaintedWindow() override
    {
        stopTimer();
        context.detach();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        g.setColour (juce::Colours::white);

        for (int row = 0; row < 20; ++row)
            g.drawText (juce::String (count + row), 10, row * 20, 200, 20, juce::Justification::centredLeft);
    }

private:
    void timerCallback() override
    {
        ++count;
        repaint();
    }

    juce::OpenGLContext context;
    int count = 0;
};

void BM_OpenGLRendererFrameIntervals (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    if (! gui::fxRendererCanUseOpenGL())
    {
        state.SkipWithError ("no X display with GLX");
        return;
    }

    fx::renderRate.store (20);
    SpaceFx::getInstance();
    // 5 s by default; the smoke run shortens it with LUMORA_BENCH_GL_SECONDS.
    const char* setting = std::getenv ("LUMORA_BENCH_GL_SECONDS");
    const double seconds = setting != nullptr ? std::atof (setting) : 5.0;

    for (auto _ : state)
    {
        std::unique_ptr<video_bench_PaintedWindow> window;

        if (state.range (0) != 0)
            window = std::make_unique<video_bench_PaintedWindow>();

        gui::PixelMapperOGL renderer (nullptr);
        auto& frames = fx::renderedFrames();
        std::vector<double> times;
        int last = frames.previewFrameCount.load();
        const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0 + 500.0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }

            juce::Thread::sleep (1);
            const int now = frames.previewFrameCount.load();

            // The frame's time is taken by the render thread as it finishes the frame, so how
            // often this loop looks does not enter the intervals.
            if (now != last)
            {
                last = now;
                times.push_back (frames.previewFrameTime.load());
            }
        }

        // The first half second settles; the rest are the intervals.
        double worst = 0.0, sum = 0.0;
        int n = 0, within = 0;

        for (size_t i = 1; i < times.size(); ++i)
            if (times[i - 1] > times.front() + 500.0)
            {
                const double interval = times[i] - times[i - 1];
                const double deviation = std::abs (interval - 50.0);
                worst = std::max (worst, deviation);
                within += deviation <= 2.0 ? 1 : 0;
                sum += interval;
                ++n;
            }

        state.counters["mean_interval_ms"] = n > 0 ? sum / n : 0.0;
        state.counters["worst_deviation_ms"] = worst;
        state.counters["within_2ms"] = n > 0 ? (double) within / n : 0.0;
        state.counters["frames"] = n;
    }

    SpaceFx::deleteInstance();
}
// Argument 1: with a window painted through OpenGL open beside the renderer, as the editor is.
BENCHMARK (BM_OpenGLRendererFrameIntervals)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
