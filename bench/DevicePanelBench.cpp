// The device panel with 512 fixture heads at 1200 × 700: a full redraw (the icon layer drawn
// again and the panel's picture with every head's light), as after any edit of the plan, with
// every head's light changed since the last redraw.

#include "dmx/fixtures/DmxFixtures.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/OrvixV2View.h"
#include "editor/devices/DeviceIcon.h"
#include "editor/devices/panel/DevicePanel.h"
#include "engine/core/ChangeCodes.h"
#include "plugin/PluginProcessor.h"
#include "video/media/FxFrames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
/** Points the data, settings and installation folders at a fresh temporary folder holding an RGB
    + dimmer fixture in the library. */
class DevicePanelBenchFolders
{
public:
    DevicePanelBenchFolders()
    {
        root.createDirectory();
        setenv ("LUMORA_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_CONFIG_DIR", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_APP_DATA_DIR", root.getChildFile ("app-data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR, 1);
        const auto par = root.getChildFile ("data/DmxLibrary/Bench/Par.dmx");
        par.create();
        par.replaceWithText ("Red\nV,0,255,\nGreen\nV,0,255,\nBlue\nV,0,255,\nDimmer\nD,0,255,\n");
    }

    ~DevicePanelBenchFolders() { root.deleteRecursively(); }

private:
    juce::File root{juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("lumora-device-panel-bench", "")};
};

/** A processor whose universe holds 512 lit RGB heads, and a device panel showing them. */
struct PlanFixture
{
    PlanFixture()
    {
        auto* universe = DmxUniverse::getFirstUniverse();

        for (int i = 0; i < 512; ++i)
        {
            const int first = 1 + 4 * i;
            loadFixtureFromLibrary (universe, "Par", "DmxLibrary/Bench/Par.dmx", first, true, false, false);

            for (int c = 0; c < 4; ++c)
                if (auto* param = universe->getChannelParamByNumber (first + c))
                    param->setValue ((float) ((i * 37 + c * 91) % 256) / 255.0f, ChangeCode::valueChanged);
        }

        panel = std::make_unique<DevicePanel> (nullptr, nullptr);
        panel->setSize (1200, 700);
        panel->rebuildIcons();

        // A 32 × 16 grid over the plan.
        for (size_t i = 0; i < panel->getIcons().size(); ++i)
            panel->getIcons()[i]->setPosition (0.02f + 0.03f * (float) (i % 32), 0.03f + 0.06f * (float) (i / 32));
    }

    DevicePanelBenchFolders folders;
    juce::ScopedJuceInitialiser_GUI juce;
    PluginAudioProcessor processor;
    std::unique_ptr<DevicePanel> panel;
};

/** Sets every head's dimmer (the fourth channel of each fixture) a step up or down from frame to
    frame, so that every light differs from the last redraw's. */
void changeEveryDimmer (int frame)
{
    auto* universe = DmxUniverse::getFirstUniverse();

    for (int i = 0; i < 512; ++i)
        if (auto* dimmer = universe->getChannelParamByNumber (4 + 4 * i))
            dimmer->setValue ((float) ((i * 37 + 3 * 91 + (frame % 2) * 8) % 256) / 255.0f, ChangeCode::valueChanged);
}

void BM_DevicePanelFullRedraw (benchmark::State& state)
{
    PlanFixture f;
    fx::beams3D = state.range (0) != 0;
    beamsVisible = state.range (1) != 0;
    juce::Image screen (juce::Image::ARGB, 1200, 700, true);
    int frame = 0;

    for (auto _ : state)
    {
        changeEveryDimmer (++frame);
        f.panel->renderIconImage();
        juce::Graphics g (screen);
        f.panel->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (screen.getPixelAt (600, 350));
    }

    fx::beams3D = true;
    beamsVisible = true;
    state.counters["heads"] = (double) f.panel->getIcons().size();
}
BENCHMARK (BM_DevicePanelFullRedraw)
    ->Args ({0, 1})
    ->Args ({1, 1})
    ->Args ({0, 0})
    ->ArgNames ({"perspective", "beams"})
    ->Unit (benchmark::kMillisecond);
} // namespace
