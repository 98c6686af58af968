// The media window's grid: rebuilding it over a show folder of 200 pictures whose thumbnails are
// all there already (reading the folder, loading 200 thumbnails of 256 x 256, making and laying out
// the tiles), as opening a media window or importing a file does, and the file work of it alone.
// Target for the rebuild: under 300 ms.

#include "engine/presets/ShowManager.h"
#include "gui/media/MediaGrid.h"
#include "platform/GlobalStatics.h"
#include "platform/Settings.h"
#include "video/media/MediaLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
namespace media_grid_bench
{
constexpr int fileCount = 200;

/** A fresh settings folder and media library with one show of 200 pictures and their thumbnails. */
struct LibraryFixture
{
    LibraryFixture()
    {
        root.createDirectory();
        setenv ("LUMORA_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_CONFIG_DIR", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("LUMORA_APP_DATA_DIR", root.getChildFile ("app-data").getFullPathName().toRawUTF8(), 1);

        createSettings();
        setSetting (Setting::mediaFolder, root.getChildFile ("Media Library").getFullPathName());
        setSetting (Setting::mediaWinTip, 1);
        initMediaFolder();
        ShowManager::instance().setCurrentShowName ("Bench");

        const juce::File show (fx::showMediaFolderPath ("Bench"));
        show.createDirectory();

        // Each picture with a pattern of its own. Their size does not matter to a rebuild, which
        // reads only the thumbnails; small ones keep the set-up short.
        for (int i = 0; i < fileCount; ++i)
        {
            juce::Image image (juce::Image::RGB, 320, 240, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour::fromHSV ((float) i / fileCount, 0.7f, 0.8f, 1.0f));
            g.setColour (juce::Colours::white);
            g.fillEllipse ((float) (i % 20) * 15.0f, (float) (i / 20) * 20.0f, 60.0f, 45.0f);

            juce::FileOutputStream stream (show.getChildFile ("picture-" + juce::String (i) + ".png"));
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }

        // The first rebuild makes the thumbnails (more than ten at once run behind a progress
        // window and return at once): make them here instead, without one.
        const auto listing = fx::listMediaFolder (show.getFullPathName());
        fx::readMediaFiles (listing.mediaFiles, true, true);

        grid.setSize (650, 480);
        grid.getContent().setFlags (false, true, true);
    }

    ~LibraryFixture()
    {
        ShowManager::instance().setCurrentShowName ({});
        releaseSettings();
        root.deleteRecursively();
    }

    juce::File root{
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumora-media-bench", "")};
    juce::ScopedJuceInitialiser_GUI juce;
    MediaGrid grid;
};
} // namespace media_grid_bench

void BM_MediaGridRebuild (benchmark::State& state)
{
    media_grid_bench::LibraryFixture f;
    auto& content = f.grid.getContent();

    for (auto _ : state)
    {
        content.rebuild();
        benchmark::DoNotOptimize (content.getTiles().data());
    }

    state.counters["tiles"] = (double) content.getTiles().size();
    state.counters["background"] = content.isRebuilding() ? 1.0 : 0.0;
}
BENCHMARK (BM_MediaGridRebuild)->Unit (benchmark::kMillisecond);

/** The rebuild's file work alone: listing the folder and reading the 200 thumbnails into records. */
void BM_MediaFolderRead (benchmark::State& state)
{
    media_grid_bench::LibraryFixture f;
    const auto folder = fx::showMediaFolderPath ("Bench");

    for (auto _ : state)
    {
        const auto listing = fx::listMediaFolder (folder);
        auto records = fx::readMediaFiles (listing.mediaFiles, true, true);
        benchmark::DoNotOptimize (records.data());
    }
}
BENCHMARK (BM_MediaFolderRead)->Unit (benchmark::kMillisecond);
} // namespace
