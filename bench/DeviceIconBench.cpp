// The device panel's lights: 512 heads of a universe on a 1200 × 700 plan, in the flat and the
// perspective view, drawn through juce::Graphics (DeviceIcon::drawLight) and the way the panel
// draws them (BeamRaster). A third of the heads are static colour fixtures, a third moving heads
// with colour, a third plain dimmers; every channel is half up and every beam is at its default
// length (0.4 of the panel width).

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/devices/BeamRaster.h"
#include "editor/devices/DeviceIcon.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
namespace device_icon_bench
{
constexpr int headCount = 512;

struct LightsFixture
{
    LightsFixture()
    {
        const auto folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumora-bench-config");
        folder.createDirectory();
        setenv ("LUMORA_CONFIG_DIR", folder.getFullPathName().toRawUTF8(), 1);

        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 48000, nullptr, true);
        universe = std::make_unique<DmxUniverse> (DmxUniverse::typeId, "DMX Univ", 48000.0, root.get());
        panel.setSize (1200, 700);

        heads.reserve (headCount);

        for (int i = 0; i < headCount; ++i)
        {
            // Sixteen channels per head: dimmer, red, green, blue, pan, tilt.
            auto channel = [&] (int offset)
            {
                auto* param = universe->getChannelParam (16 * i + offset);
                param->setValue (0.5f, ChangeCode::valueChanged);
                return param;
            };

            auto& head = heads.emplace_back (16 * i + 1);
            head.xpos = 0.02f + 0.9f * (float) (i % 32) / 32.0f;
            head.ypos = 0.02f + 0.9f * (float) (i / 32) / 16.0f;

            switch (i % 3)
            {
                case 0:
                    head.setChannels (channel (0), nullptr, nullptr, channel (1), channel (2), channel (3), nullptr,
                                      nullptr, nullptr);
                    break;
                case 1:
                    head.setChannels (channel (0), channel (4), channel (5), channel (1), channel (2), channel (3),
                                      nullptr, nullptr, nullptr);
                    break;
                default:
                    head.setChannels (channel (0), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
                    break;
            }
        }

        for (auto& head : heads)
            icons.push_back (std::make_unique<DeviceIcon> (&head, &panel, "Head", head.index, 2));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<CompoundModule> root;
    std::unique_ptr<DmxUniverse> universe;
    juce::Component panel;
    std::vector<DmxFixtureHead> heads;
    std::vector<std::unique_ptr<DeviceIcon>> icons;
};
} // namespace device_icon_bench

/*
    The lights drawn straight onto the panel's picture (reduction 1), or onto a layer of a half or a
    quarter of its width and height that is then stretched over it (reduction 2 or 4): the beams
    are soft gradients, and a layer of fewer pixels is what a panel can do when the full-size
    drawing costs too much.
*/
void BM_DeviceIconDrawLight (benchmark::State& state)
{
    device_icon_bench::LightsFixture f;
    const bool threeD = state.range (0) != 0;
    const int reduction = (int) state.range (1);
    juce::Image image (juce::Image::ARGB, 1200, 700, true);
    juce::Image layer (juce::Image::ARGB, 1200 / reduction, 700 / reduction, true);

    for (auto _ : state)
    {
        image.clear (image.getBounds(), juce::Colours::black);
        juce::Graphics g (image);

        if (reduction == 1)
        {
            for (auto& icon : f.icons)
                icon->drawLight (g, false, threeD);
        }
        else
        {
            layer.clear (layer.getBounds());
            {
                juce::Graphics lg (layer);
                lg.addTransform (juce::AffineTransform::scale (1.0f / (float) reduction));

                for (auto& icon : f.icons)
                    icon->drawLight (lg, false, threeD);
            }

            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImage (layer, image.getBounds().toFloat());
        }

        benchmark::DoNotOptimize (image.getPixelAt (600, 350));
    }

    state.counters["heads"] = (double) f.icons.size();
}
BENCHMARK (BM_DeviceIconDrawLight)
    ->ArgNames ({"threeD", "reduction"})
    ->ArgsProduct ({{0, 1}, {1, 2, 4}})
    ->Unit (benchmark::kMillisecond);

/*
    The lights as the device panel draws them: every head's light record made from its channels,
    then BeamRaster with a layer of half the width and height. With "all" set every light is
    rasterised each time (as after an edit of the plan); without, one head's dimmer changes per
    frame and only what its beam reaches is rasterised again. Both composite the whole layer and
    every body over the picture.
*/
void BM_DeviceIconLightRaster (benchmark::State& state)
{
    device_icon_bench::LightsFixture f;
    const bool threeD = state.range (0) != 0;
    const bool everything = state.range (1) != 0;
    juce::Image image (juce::Image::ARGB, 1200, 700, true);
    BeamRaster raster ((int) state.range (2));
    std::vector<DeviceLight> lights;
    lights.reserve (f.icons.size());
    int frame = 0;
    int tiles = 0;

    // The first draw also allocates the layer and renders the body shapes.
    for (auto& icon : f.icons)
        lights.push_back (icon->describeLight (false, threeD));

    raster.draw (image, lights);

    for (auto _ : state)
    {
        image.clear (image.getBounds(), juce::Colours::black);

        if (everything)
            raster.invalidate();
        else
            f.universe->getChannelParam (16 * (frame % device_icon_bench::headCount))
                ->setValue ((frame / device_icon_bench::headCount) % 2 == 0 ? 0.6f : 0.5f, ChangeCode::valueChanged);

        ++frame;
        lights.clear();

        for (auto& icon : f.icons)
            lights.push_back (icon->describeLight (false, threeD));

        raster.draw (image, lights);
        tiles += raster.getTilesRasterised();
        benchmark::DoNotOptimize (image.getPixelAt (600, 350));
    }

    state.counters["heads"] = (double) f.icons.size();
    state.counters["tiles"] = benchmark::Counter ((double) tiles, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_DeviceIconLightRaster)
    ->ArgNames ({"threeD", "all", "reduction"})
    ->ArgsProduct ({{0, 1}, {1, 0}, {2, 3}})
    ->Unit (benchmark::kMillisecond);
} // namespace
