// The media window's grid of tiles under Xvfb: order, headings and the empty-folder messages, the
// layout of each tile size, selection by clicks in both modes, the red band of files the presets
// use, the "Creating thumbnails..." window of a rebuild with many thumbnails to make and a grid
// that goes while it runs, and pictures of the window for a person to look at.

#include "editor/look/GuiColours.h"

#include "../../video/MediaPresetFiles.h"
#include "MediaWindowTestSupport.h"

namespace lumora::test::mediawindow
{
namespace
{
using R = juce::Rectangle<int>;

/** Counts the change messages of a broadcaster. */
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** The open progress window of that title, if any. */
juce::AlertWindow* windowTitled (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == title && alert->isVisible())
                return alert;

    return nullptr;
}

class MediaGridTest : public MediaWindowTest
{
protected:
    /** A grid of 650 x 480 (the media window's), in that mode, built. */
    std::unique_ptr<MediaGrid> openGrid (bool pickMode, bool images, bool videos)
    {
        auto grid = std::make_unique<MediaGrid>();
        grid->setSize (650, 480);
        grid->getContent().setFlags (pickMode, images, videos);
        grid->getContent().rebuild();
        EXPECT_TRUE (settle (grid->getContent()));
        return grid;
    }

    static void writePictures (int count, const juce::String& prefix = "p", int size = 40)
    {
        for (int i = 0; i < count; ++i)
            writePicture (showMedia().getChildFile (prefix + juce::String (i).paddedLeft ('0', 2) + ".png"), size, size,
                          juce::Colour::fromHSV ((float) i / (float) juce::jmax (1, count), 0.8f, 0.9f, 1.0f));
    }

    static int countThumbnails() { return showMedia().findChildFiles (juce::File::findFiles, false, "*.thumb").size(); }
};

TEST_F (MediaGridTest, TilesAreInCodePointOrderUnderTheirHeadings)
{
    for (const auto* name : {"b.png", "A.png", "a.png"})
        writePicture (showMedia().getChildFile (name), 30, 20, juce::Colours::orange);

    makeClip (showMedia().getChildFile ("Clip.webm"), 64, 64, 10);
    writeMediaFile (showMedia().getChildFile ("notes.txt"));
    ASSERT_FALSE (HasFailure());

    auto grid = openGrid (false, true, true);
    auto& content = grid->getContent();
    EXPECT_EQ (tileNames (content), juce::StringArray ({"A.png", "Clip.webm", "a.png", "b.png"}));

    // Manage mode: "Images" on top, the three pictures in a row, then "Videos" and the clip.
    EXPECT_TRUE (content.getImagesHeading().isVisible());
    EXPECT_EQ (content.getImagesHeading().getText(), "Images");
    EXPECT_EQ (content.getImagesHeading().getBounds(), R (0, 15, 650, 30));
    EXPECT_EQ (tileOf (content, "A.png")->getBounds(), R (15, 60, 120, 120));
    EXPECT_EQ (tileOf (content, "a.png")->getBounds(), R (150, 60, 120, 120));
    EXPECT_EQ (tileOf (content, "b.png")->getBounds(), R (285, 60, 120, 120));
    EXPECT_EQ (content.getVideosHeading().getBounds(), R (0, 195, 650, 30));
    EXPECT_EQ (content.getVideosHeading().getText(), "Videos");
    EXPECT_EQ (tileOf (content, "Clip.webm")->getBounds(), R (15, 240, 120, 120));
    EXPECT_EQ (tileOf (content, "Clip.webm")->getKind(), fx::MediaKind::video);
    EXPECT_FALSE (content.getMessageLabel().isVisible());
    EXPECT_EQ (content.getHeight(), 375);
    EXPECT_EQ (content.getWidth(), 650);

    for (auto& tile : content.getTiles())
    {
        EXPECT_TRUE (tile->showsBand());
        bool clicks = true, childClicks = true;
        tile->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
        EXPECT_EQ (tile->getFullPath(), showMedia().getFullPathName() + "/" + tile->getFileName());
    }

    // Pick mode has no headings and only the kind it picks.
    auto pick = openGrid (true, true, false);
    EXPECT_EQ (tileNames (pick->getContent()), juce::StringArray ({"A.png", "a.png", "b.png"}));
    EXPECT_FALSE (pick->getContent().getImagesHeading().isVisible());
    EXPECT_FALSE (pick->getContent().getVideosHeading().isVisible());
    EXPECT_EQ (tileOf (pick->getContent(), "A.png")->getBounds(), R (15, 15, 120, 120));
    EXPECT_FALSE (tileOf (pick->getContent(), "A.png")->showsBand());
}

TEST_F (MediaGridTest, EmptyGridsSayWhatToDo)
{
    struct Case
    {
        bool pickMode, images, videos;
        bool withPicture;
        const char* message;
        R messageBounds;
    };

    const Case cases[] = {
        {false, true, true, false, "Click 'Add new...' to add some media files to this show.", R (0, 105, 650, 60)},
        {true, true, false, false, "No images available! Click 'Manage media...' to add some images to this show.",
         R (0, 15, 650, 60)},
        {true, false, true, true, "No videos available! Click 'Manage media...' to add some video to this show.",
         R (0, 15, 650, 60)},
    };

    for (const auto& c : cases)
    {
        if (c.withPicture)
            writePicture (showMedia().getChildFile ("photo.png"), 30, 20, juce::Colours::orange);

        auto grid = openGrid (c.pickMode, c.images, c.videos);
        auto& content = grid->getContent();
        EXPECT_TRUE (content.getTiles().empty()) << c.message;
        EXPECT_TRUE (content.getMessageLabel().isVisible()) << c.message;
        EXPECT_EQ (content.getMessageLabel().getText(), c.message);
        EXPECT_EQ (content.getMessageLabel().getBounds(), c.messageBounds) << c.message;
        EXPECT_EQ (content.getImagesHeading().isVisible(), !c.pickMode);
        EXPECT_EQ (content.getHeight(), c.messageBounds.getY() + 75);
    }

    // A grid that was never built shows nothing at all.
    MediaGrid fresh;
    fresh.setSize (650, 480);
    EXPECT_FALSE (fresh.getContent().getMessageLabel().isVisible());
    EXPECT_FALSE (fresh.getContent().getImagesHeading().isVisible());
    EXPECT_TRUE (fresh.getContent().getTiles().empty());
    EXPECT_EQ (fresh.getContent().getMessageLabel().getText(), "[message]");
}

TEST_F (MediaGridTest, ManageClicksToggleAndPickClicksSelect)
{
    for (const auto* name : {"a.png", "b.png", "c.png"})
        writePicture (showMedia().getChildFile (name), 30, 20, juce::Colours::orange);

    for (const bool pickMode : {false, true})
    {
        SCOPED_TRACE (pickMode ? "pick mode" : "manage mode");
        auto grid = openGrid (pickMode, true, false);
        auto& content = grid->getContent();
        ChangeCounter changes;
        grid->addChangeListener (&changes);

        clickTile (content, "b.png");
        EXPECT_EQ (grid->getSelectedName(), "b.png");
        EXPECT_EQ (grid->getSelectedPath(), showMedia().getChildFile ("b.png").getFullPathName());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return changes.count == 1; }));

        // A second click on the selected tile clears it in manage mode and keeps it in pick mode.
        clickTile (content, "b.png");
        EXPECT_EQ (grid->getSelectedName(), pickMode ? "b.png" : "");

        // Another tile takes the selection; only one is ever selected.
        clickTile (content, "c.png");
        EXPECT_EQ (grid->getSelectedName(), "c.png");
        int selected = 0;
        for (auto& tile : content.getTiles())
            selected += tile->isSelected() ? 1 : 0;
        EXPECT_EQ (selected, 1);

        // The gap between tiles and the space below them clear it.
        click (content, {140.0f, 100.0f});
        EXPECT_EQ (grid->getSelectedName(), "");
        clickTile (content, "a.png");
        click (content, {300.0f, 400.0f});
        EXPECT_EQ (grid->getSelectedName(), "");

        // A click is always broadcast (coalesced); a double click only in pick mode, and its flag
        // stays until a preselection.
        runMessageLoop (50);
        const int before = changes.count;
        EXPECT_GE (before, 1);
        clickTile (content, "a.png");
        runMessageLoop (50);
        changes.count = 0;
        content.mouseDoubleClick (makeMouseEvent (content, {75.0f, 75.0f}, {75.0f, 75.0f}, {}, 2));
        EXPECT_TRUE (content.wasDoubleClicked());
        runMessageLoop (100);
        EXPECT_EQ (changes.count, pickMode ? 1 : 0);
        clickTile (content, "b.png");
        EXPECT_TRUE (content.wasDoubleClicked());

        grid->selectByName ("a.png");
        EXPECT_FALSE (content.wasDoubleClicked());
        EXPECT_EQ (grid->getSelectedName(), "a.png");
        grid->selectByName ("A.png"); // exact: no tile
        EXPECT_EQ (grid->getSelectedName(), "");
        grid->removeChangeListener (&changes);
    }
}

TEST_F (MediaGridTest, TileSizesAndTheListAreSharedByEveryWindow)
{
    writePictures (5);
    ASSERT_FALSE (HasFailure());
    auto grid = openGrid (false, true, false);
    auto& content = grid->getContent();
    auto* first = content.getTiles().front().get();
    auto* second = content.getTiles()[1].get();

    struct Case
    {
        int size;
        R first, second;
        bool list;
    };

    // Manage mode: tiles start at y = 60 below the heading. In the list two 280-wide rows fit
    // across 650 pixels (15 + 280 + 15 + 280 + 15 + 15 > 650 ends the row after the second).
    const Case cases[] = {{0, R (15, 60, 80, 80), R (110, 60, 80, 80), false},
                          {1, R (15, 60, 120, 120), R (150, 60, 120, 120), false},
                          {2, R (15, 60, 160, 160), R (190, 60, 160, 160), false},
                          {3, R (15, 60, 280, 70), R (310, 60, 280, 70), true},
                          {7, R (15, 60, 120, 120), R (150, 60, 120, 120), false}};

    for (const auto& c : cases)
    {
        grid->setTileSize (c.size);
        EXPECT_EQ (first->getBounds(), c.first) << c.size;
        EXPECT_EQ (second->getBounds(), c.second) << c.size;
        EXPECT_EQ (first->isListMode(), c.list) << c.size;
        EXPECT_EQ (mediaGridSize(), c.size);
    }

    grid->setTileSize (3);
    EXPECT_EQ (content.getTiles()[2]->getBounds(), R (15, 145, 280, 70));

    // A new window starts with the last choice.
    auto other = openGrid (true, true, false);
    EXPECT_EQ (other->getContent().getTileSize(), 70);
    EXPECT_TRUE (other->getContent().isListMode());
    EXPECT_EQ (other->getContent().getTiles().front()->getBounds(), R (15, 15, 280, 70));
}

TEST_F (MediaGridTest, ManyMissingThumbnailsAreMadeBehindAProgressWindow)
{
    struct Case
    {
        int pictures;
        bool window;
    };

    for (const auto& c : {Case{10, false}, Case{11, true}, Case{12, true}})
    {
        SCOPED_TRACE (c.pictures);
        showMedia().deleteRecursively();
        ASSERT_TRUE (showMedia().createDirectory());
        writePictures (c.pictures);

        MediaGrid grid;
        grid.setSize (650, 480);
        grid.getContent().setFlags (false, true, true);
        grid.getContent().rebuild();

        if (c.window)
        {
            // The tiles come once the worker has made the thumbnails.
            EXPECT_EQ (gui::runningProgressJobs(), 1);
            EXPECT_NE (windowTitled ("Creating thumbnails..."), nullptr);
            EXPECT_TRUE (grid.getContent().isRebuilding());
            EXPECT_TRUE (grid.getContent().getTiles().empty());
            EXPECT_FALSE (grid.getContent().getMessageLabel().isVisible());
            ASSERT_TRUE (settle (grid.getContent()));
        }
        else
        {
            EXPECT_EQ (gui::runningProgressJobs(), 0);
            EXPECT_EQ (windowTitled ("Creating thumbnails..."), nullptr);
        }

        EXPECT_EQ ((int) grid.getContent().getTiles().size(), c.pictures);
        EXPECT_EQ (countThumbnails(), c.pictures);

        // With the thumbnails made, the next rebuild needs no window.
        grid.getContent().rebuild();
        EXPECT_EQ (gui::runningProgressJobs(), 0);
        EXPECT_EQ ((int) grid.getContent().getTiles().size(), c.pictures);
    }
}

TEST_F (MediaGridTest, AGridThatGoesWhileItsThumbnailsAreMadeStopsTheWork)
{
    writePictures (40, "big", 1200);
    ASSERT_FALSE (HasFailure());

    // Destroyed at once: the worker is stopped and waited for, and never hands over its tiles.
    {
        auto panel = std::make_unique<MediaPanel>();
        panel->setMode (true, true, false);
        ASSERT_TRUE (panel->getGrid().getContent().isRebuilding());
        ASSERT_NE (windowTitled ("Creating thumbnails..."), nullptr);
        panel.reset();
    }

    EXPECT_TRUE (runMessageLoopUntil ([] { return gui::runningProgressJobs() == 0; }));
    runMessageLoop (200);
    EXPECT_EQ (windowTitled ("Creating thumbnails..."), nullptr);
    EXPECT_LT (countThumbnails(), 40);
    EXPECT_TRUE (MediaPanel::getLivePanels().isEmpty());

    // A rebuild while one runs replaces it: one set of tiles, not two.
    MediaGrid grid;
    grid.setSize (650, 480);
    grid.getContent().setFlags (true, true, false);
    grid.getContent().rebuild();
    ASSERT_TRUE (grid.getContent().isRebuilding());
    grid.getContent().rebuild();
    ASSERT_TRUE (settle (grid.getContent()));
    runMessageLoop (200);
    EXPECT_EQ ((int) grid.getContent().getTiles().size(), 40);
    EXPECT_EQ (countThumbnails(), 40);
}

TEST_F (MediaGridTest, APreselectedTileIsScrolledIntoViewEvenWhenItComesLater)
{
    writePictures (30);
    ASSERT_FALSE (HasFailure());
    auto grid = openGrid (true, true, false);
    auto& content = grid->getContent();

    // Four tiles a row (15 + 4 * 135 + 135 > 650), eight rows.
    ASSERT_EQ ((int) content.getTiles().size(), 30);
    EXPECT_EQ (content.getHeight(), 15 + 8 * 135);
    grid->selectByName ("p13.png");
    EXPECT_EQ (tileOf (content, "p13.png")->getPosition(), juce::Point<int> (150, 420));
    EXPECT_EQ (grid->getViewport().getViewPosition(), juce::Point<int> (0, 420)); // only vertically
    EXPECT_EQ (grid->getSelectedName(), "p13.png");

    grid->selectByName ({});
    EXPECT_EQ (grid->getViewport().getViewPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (grid->getSelectedName(), "");

    // Behind the progress window the selection waits for its tile.
    for (auto& file : showMedia().findChildFiles (juce::File::findFiles, false, "*.thumb"))
        file.deleteFile();

    content.rebuild();
    ASSERT_TRUE (content.isRebuilding());
    grid->selectByName ("p17.png");
    ASSERT_TRUE (settle (content));
    EXPECT_EQ (grid->getSelectedName(), "p17.png");
    EXPECT_EQ (grid->getViewport().getViewPosition().getY(), tileOf (content, "p17.png")->getY());
}

TEST_F (MediaGridTest, TheRedBandMarksEveryTileWhoseNameAPresetPathHolds)
{
    for (const auto* name : {"photo.png", "myphoto.png", "other.png"})
        writePicture (showMedia().getChildFile (name), 30, 20, juce::Colours::orange);

    struct Case
    {
        juce::StringArray used;
        juce::StringArray marked;
    };

    const Case cases[] = {
        {{}, {}},
        {{"photo.png"}, {"photo.png"}},
        {{"C:/old/photo.png"}, {"photo.png"}},
        {{"myphoto.png"}, {"myphoto.png", "photo.png"}},
        {{"PHOTO.PNG"}, {}},
        {{"other.png", "clip.webm"}, {"other.png"}},
    };

    for (const auto& c : cases)
    {
        fx::usedMediaPaths() = c.used;
        auto grid = openGrid (false, true, true);
        juce::StringArray marked;

        for (auto& tile : grid->getContent().getTiles())
            if (tile->isInUse())
                marked.add (tile->getFileName());

        marked.sort (false);
        auto expected = c.marked;
        expected.sort (false);
        EXPECT_EQ (marked, expected) << c.used.joinIntoString (", ");
    }
}

TEST_F (MediaGridTest, TheWindowShowsThumbnailsBandsAndTheSelection)
{
    writePicture (showMedia().getChildFile ("used.png"), 300, 200, juce::Colour (0xff2080ff));
    writePicture (showMedia().getChildFile ("photo.png"), 200, 300, juce::Colour (0xff20c040));
    writePicture (showMedia().getChildFile ("a-rather-long-file-name-for-a-tile.png"), 64, 64, juce::Colours::orange);
    makeClip (showMedia().getChildFile ("clip.webm"), 256, 256, 40);
    ASSERT_FALSE (HasFailure());
    // An older preset names used.png by a full path: the tile is marked.
    ASSERT_TRUE (writePreset (showPresets().getChildFile ("Bank/p.prt"), {{"FxImage", "C:/old/used.png"}}));

    auto panel = openPanel (false);
    ASSERT_EQ (fx::usedMediaPaths(), juce::StringArray ({"C:/old/used.png"}));
    auto& content = panel->getGrid().getContent();
    clickTile (content, "photo.png");
    const auto picture = snapshot (*panel);
    savePng (picture, "media-window-manage");

    // Tile positions in the window: the grid sits at (10, 10).
    const auto at = [&] (const juce::String& name) { return tileOf (content, name)->getBounds().translated (10, 10); };
    const auto used = at ("used.png"), photo = at ("photo.png"), clip = at ("clip.webm");

    // The thumbnail fills the picture area; the band below it is red for the used file, with a
    // black outline, and the base's dark shade for the others.
    EXPECT_TRUE (pixelNear (picture, used.getX() + 60, used.getY() + 40, juce::Colour (0xff2080ff), 3));
    EXPECT_TRUE (pixelNear (picture, used.getX() + 10, used.getBottom() - 12, juce::Colour (MediaItem::inUseColour)));
    EXPECT_TRUE (pixelNear (picture, used.getX() + 10, used.getBottom() - 25, juce::Colours::black));
    EXPECT_TRUE (pixelNear (picture, clip.getX() + 3, clip.getBottom() - 12, guiDarkColour()));
    EXPECT_EQ (MediaItem::inUseColour, juce::Colour (0xffff4500).darker (0.4f).getARGB());

    // The selected tile: a yellow outer ring and a black inner ring.
    EXPECT_TRUE (pixelNear (picture, photo.getX(), photo.getCentreY(), juce::Colour (0xffffff00)));
    EXPECT_TRUE (pixelNear (picture, photo.getX() + 3, photo.getCentreY(), juce::Colours::black));
    EXPECT_TRUE (pixelNear (picture, photo.getX() + 30, photo.getY() + 30, juce::Colour (0xff20c040), 3));
    EXPECT_FALSE (pixelNear (picture, used.getX(), used.getCentreY(), juce::Colour (0xffffff00)));

    // The window's background.
    EXPECT_TRUE (pixelNear (picture, 790, 490, guiBaseColour()));

    panel->getGrid().setTileSize (3);
    savePng (snapshot (*panel), "media-window-manage-list");
    panel->getGrid().setTileSize (0);
    savePng (snapshot (*panel), "media-window-manage-small");
    panel->getGrid().setTileSize (1);

    // Pick mode: no bands, the hint and the confirm buttons.
    auto pick = openPanel (true, true, false);
    pick->preselect ("photo.png");
    savePng (snapshot (*pick), "media-window-pick");
    pick->getGrid().setTileSize (3);
    savePng (snapshot (*pick), "media-window-pick-list");
    mediaGridSize() = 1;
}
} // namespace
} // namespace lumora::test::mediawindow
