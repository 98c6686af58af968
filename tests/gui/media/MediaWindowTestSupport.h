#pragma once

// What the media window's tests share: a show "Gig" with a media folder of its own under a fresh
// library, the scripted dialog services, pictures and VP8 clips made at test time, and the outside
// judges of thumbnails: ImageMagick's identify and compare, and vpxdec's frames.

#include "engine/presets/ShowManager.h"
#include "gui/ScriptedGuiDialogService.h"
#include "gui/media/MediaGrid.h"
#include "gui/media/MediaPanel.h"
#include "gui/media/ProgressJob.h"
#include "platform/DialogService.h"
#include "platform/GlobalStatics.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "video/media/MediaLibrary.h"

#include "RunCommand.h"
#include "gui/GuiTest.h"

#include <string>
#include <vector>

namespace lumora::test::mediawindow
{
/** A path quoted for the shell. */
inline std::string quoted (const juce::File& file)
{
    return file.getFullPathName().replace ("'", "'\\''").quoted ('\'').toStdString();
}

/** Writes a picture of one colour (PNG, or JPEG for a ".jpg" name); the file. */
inline juce::File writePicture (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (stream.openedOk()) << file.getFullPathName();

    if (file.hasFileExtension ("jpg;jpeg"))
        juce::JPEGImageFormat().writeImageToStream (image, stream);
    else
        juce::PNGImageFormat().writeImageToStream (image, stream);

    return file;
}

/** What ImageMagick's identify says of a picture file: its format and size ("PNG 256x256"). */
inline juce::String identify (const juce::File& file)
{
    return juce::String (runCommand ("identify -format '%m %wx%h' " + quoted (file) + " 2>/dev/null")).trim();
}

/** The colour ImageMagick reads at a pixel of a picture file, as "srgb(r,g,b)" (alpha left out). */
inline juce::String pixelOf (const juce::File& file, int x, int y)
{
    return juce::String (runCommand ("convert " + quoted (file) + " -alpha off -format '%[pixel:p{" +
                                     std::to_string (x) + "," + std::to_string (y) + "}]' info: 2>/dev/null"))
        .trim();
}

/** The root mean square difference of two pictures as ImageMagick's compare gives it, 0 (equal)
    to 1; -1 when compare could not tell. */
inline double rmse (const juce::File& a, const juce::File& b)
{
    // compare writes "absolute (normalised)" on its error output.
    const juce::String text (runCommand ("compare -metric RMSE " + quoted (a) + " " + quoted (b) + " null: 2>&1"));

    if (!text.contains ("("))
        return -1.0;

    return text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false).getDoubleValue();
}

/** The frame of the grey clips: black with a white bar 24 pixels wide at x = 5 * frame (wrapping). */
inline int barLeft (int frame, int width)
{
    return (frame * 5) % width;
}

/**
    Makes a VP8 WebM clip with vpxenc: frames of grey (no colour) with a white bar that moves 5
    pixels a frame, so that every frame differs from its neighbours; fps frames a second. The file.
*/
inline juce::File makeClip (const juce::File& file, int width, int height, int frames, int fps = 10)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    const auto y4m = file.getSiblingFile (file.getFileNameWithoutExtension() + "-source.y4m");
    juce::MemoryBlock data;
    const juce::String header = "YUV4MPEG2 W" + juce::String (width) + " H" + juce::String (height) + " F" +
                                juce::String (fps) + ":1 Ip A1:1 C420jpeg\n";
    data.append (header.toRawUTF8(), header.getNumBytesAsUTF8());
    std::vector<juce::uint8> luma ((size_t) (width * height)), chroma ((size_t) (width * height / 2), 128);

    for (int f = 0; f < frames; ++f)
    {
        const int left = barLeft (f, width);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                luma[(size_t) (y * width + x)] = (juce::uint8) (x >= left && x < left + 24 ? 235 : 16);

        data.append ("FRAME\n", 6);
        data.append (luma.data(), luma.size());
        data.append (chroma.data(), chroma.size());
    }

    EXPECT_TRUE (y4m.replaceWithData (data.getData(), data.getSize()));
    runCommand ("vpxenc --codec=vp8 --webm --good --cpu-used=4 --lag-in-frames=0 --auto-alt-ref=0 --end-usage=q"
                " --cq-level=4 --min-q=2 --max-q=10 -o " +
                quoted (file) + " " + quoted (y4m) + " 2>/dev/null");
    y4m.deleteFile();
    EXPECT_TRUE (file.existsAsFile()) << "vpxenc made no " << file.getFullPathName();
    return file;
}

/**
    The frame vpxdec decodes at that index from a clip of that size, as a PNG of 256 x 256 made by
    ImageMagick (the limited range of the video's grey levels stretched to the full range, as a
    player shows it, then resized without keeping the shape). The PNG, or none when a tool failed.
*/
inline juce::File vpxdecFrame (const juce::File& clip, int index, int width, int height, const juce::File& png)
{
    EXPECT_TRUE (png.getParentDirectory().createDirectory());
    const auto all = png.getSiblingFile (png.getFileNameWithoutExtension() + "-all.yuv");
    const auto one = png.getSiblingFile (png.getFileNameWithoutExtension() + "-one.yuv");
    runCommand ("vpxdec --i420 --limit=" + std::to_string (index + 1) + " -o " + quoted (all) + " " + quoted (clip) +
                " 2>/dev/null");

    const auto frameBytes = (size_t) (width * height * 3 / 2);
    juce::MemoryBlock frames;

    if (!all.loadFileAsData (frames) || frames.getSize() != frameBytes * (size_t) (index + 1))
        return {};

    EXPECT_TRUE (
        one.replaceWithData (static_cast<const char*> (frames.getData()) + frameBytes * (size_t) index, frameBytes));
    runCommand ("convert -size " + std::to_string (width) + "x" + std::to_string (height) +
                " -depth 8 -sampling-factor 4:2:0 yuv:" + quoted (one) +
                " -level 6.2745%,92.1569% -resize '256x256!' " + quoted (png) + " 2>/dev/null");
    all.deleteFile();
    one.deleteFile();
    return png.existsAsFile() ? png : juce::File();
}

/** The file names of the grid's tiles, in order. */
inline juce::StringArray tileNames (MediaGridContent& content)
{
    juce::StringArray names;

    for (auto& tile : content.getTiles())
        names.add (tile->getFileName());

    return names;
}

/** The tile of that file name, or null. */
inline MediaItem* tileOf (MediaGridContent& content, const juce::String& name)
{
    for (auto& tile : content.getTiles())
        if (tile->getFileName() == name)
            return tile.get();

    return nullptr;
}

/** The scripted dialog services installed for one test, and put back after it. */
class ScriptedServices
{
public:
    ScriptedServices()
    {
        previousDialogs = platform::setDialogService (std::unique_ptr<platform::DialogService> (dialogs));
        previousWindows = gui::setGuiDialogService (std::unique_ptr<gui::GuiDialogService> (windows));
    }

    ~ScriptedServices()
    {
        gui::setGuiDialogService (std::move (previousWindows));
        platform::setDialogService (std::move (previousDialogs));
    }

    /** The titles of the boxes shown, in order. */
    juce::StringArray titles() const
    {
        juce::StringArray result;

        for (auto& record : dialogs->getRecords())
            result.add (record.request.title);

        return result;
    }

    /** The last box shown. */
    const platform::DialogRequest& last() const { return dialogs->getRecords().back().request; }

    platform::ScriptedDialogService* dialogs = new platform::ScriptedDialogService();
    gui::ScriptedGuiDialogService* windows = new gui::ScriptedGuiDialogService();

private:
    std::unique_ptr<platform::DialogService> previousDialogs;
    std::unique_ptr<gui::GuiDialogService> previousWindows;
};

/** The fixture: the show "Gig" with an empty media folder, and the scripted services. */
class MediaWindowTest : public GuiTest
{
protected:
    MediaWindowTest()
    {
        createSettings();
        setSetting (Setting::mediaFolder, library().getFullPathName());
        setSetting (Setting::mediaWinTip, 1);
        initMediaFolder();
        ShowManager::instance().listShows();
        ShowManager::instance().setCurrentShowName ("Gig");
        EXPECT_TRUE (showMedia().createDirectory());
        fx::usedMediaPaths().clear();
        mediaGridSize() = 1;
        MediaPanel::forgetTipShown();
    }

    ~MediaWindowTest() override
    {
        EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }, 30000));
        runMessageLoop (50);
        fx::usedMediaPaths().clear();
        mediaGridSize() = 1;
        ShowManager::instance().setCurrentShowName ({});
        ShowManager::instance().listShows();
        releaseSettings();
    }

    juce::File library() const { return folders.root().getChildFile ("Media Library"); }
    static juce::File showMedia() { return juce::File (fx::showMediaFolderPath ("Gig")); }
    static juce::File showPresets() { return juce::File (fx::showPresetFolderPath ("Gig")); }
    juce::File outside (const juce::String& path) const { return folders.root().getChildFile ("outside/" + path); }
    /** A file of the test's own work folder (which is made). */
    juce::File work (const juce::String& name) const
    {
        const auto folder = folders.root().getChildFile ("work");
        EXPECT_TRUE (folder.createDirectory());
        return folder.getChildFile (name);
    }

    /** Waits until no progress window is open and the grid has its tiles. */
    static bool settle (MediaGridContent& content, int timeoutMs = 60000)
    {
        return runMessageLoopUntil ([&] { return gui::runningProgressJobs() == 0 && !content.isRebuilding(); },
                                    timeoutMs);
    }

    /** A media window in that mode, its grid built (after the presets' scan in manage mode). */
    std::unique_ptr<MediaPanel> openPanel (bool pickMode, bool images = true, bool videos = true)
    {
        auto panel = std::make_unique<MediaPanel>();
        panel->setMode (pickMode, images, videos);
        EXPECT_TRUE (settle (panel->getGrid().getContent()));
        panel->getGrid().resized();
        return panel;
    }

    /** A click at the centre of the tile. */
    static void clickTile (MediaGridContent& content, const juce::String& name)
    {
        auto* tile = tileOf (content, name);
        ASSERT_NE (tile, nullptr) << name;
        click (content, tile->getBounds().getCentre().toFloat());
    }

    /** A double click at the centre of the tile, as JUCE delivers one: press, release, press of
        two clicks, release, then the double click. */
    static void doubleClickTile (MediaGridContent& content, const juce::String& name)
    {
        auto* tile = tileOf (content, name);
        ASSERT_NE (tile, nullptr) << name;
        const auto at = tile->getBounds().getCentre().toFloat();
        click (content, at);
        content.mouseDown (makeMouseEvent (content, at, at, {}, 2));
        content.mouseUp (makeMouseEvent (content, at, at, {}, 2));
        content.mouseDoubleClick (makeMouseEvent (content, at, at, {}, 2));
    }

    ScriptedServices services;
};
} // namespace lumora::test::mediawindow
