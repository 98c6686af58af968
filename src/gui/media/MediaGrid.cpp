/*
 * Shows the current show's media files as tiles in a scrolling grid and tracks which tile is
 * selected. A rebuild lists the folder and reads the files into records, at once or in a job
 * behind a progress window; showRecords() then makes sorted tiles and layOut() places them. Layout
 * sets the content's own height from the rows it needs, and the viewport scrolls over that. Clicks
 * land on the content, which changes the selection and broadcasts; MediaGrid passes that on for
 * listeners to ask for the name or path. The flags must be set before rebuild(), because they
 * decide which files are read.
 */
#include "gui/media/MediaGrid.h"

#include "editor/look/GuiColours.h"
#include "engine/presets/ShowManager.h"
#include "gui/media/ProgressJob.h"
#include "video/media/MediaLibrary.h"

#include <algorithm>

namespace media_grid_detail
{
/** The gap around and between tiles. */
constexpr int gap = 15;

/** The selection frame's outer (yellow) and inner (black) rings. */
constexpr juce::uint32 selectionColour = 0xffffff00;

/** The picture area of a tile without a thumbnail, and the text of the empty-folder message. */
constexpr juce::uint32 lightYellow = 0xffffffe0;

void styleLabel (juce::Label& label)
{
    label.setFont (juce::Font (18.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::backgroundColourId, guiLightColour());
    // Clicks pass through to the content, so a press on a heading counts as a press beside the
    // tiles.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace media_grid_detail

int& mediaGridSize() noexcept
{
    // Callers read and assign this one value through the reference: a new content starts with it
    // and setTileSize() writes it. Grids that exist already keep their own size.
    static int size = 1;
    return size;
}

//==============================================================================
MediaItem::MediaItem (const fx::MediaRecord& record, const juce::String& show, bool band)
    : fileName (record.fileName), showName (show), fullPath (fx::showMediaFolderPath (show) + "/" + record.fileName),
      sizeText (record.sizeText), thumbnail (record.thumbnail), hasThumbnail (record.hasThumbnail), kind (record.kind),
      showBand (band)
{
    // Any preset path that holds the name counts, so "C:/old/photo.png" marks photo.png too.
    for (const auto& used : fx::usedMediaPaths())
        if (used.contains (fileName))
            inUse = true;

    // Clicks must reach MediaGridContent::mouseDown(), which alone knows the other tiles that have
    // to be deselected.
    setInterceptsMouseClicks (false, false);
}

void MediaItem::setSelected (bool shouldBeSelected)
{
    // Selection is set on every tile at each click, so only a real change repaints.
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}

void MediaItem::setListMode (bool shouldBeListMode)
{
    if (listMode != shouldBeListMode)
    {
        listMode = shouldBeListMode;
        repaint();
    }
}

void MediaItem::paint (juce::Graphics& g)
{
    using namespace media_grid_detail;
    const int w = getWidth(), h = getHeight();
    juce::Rectangle<int> picture (0, 0, w, h), band;
    int m = 0;

    // The layout follows from the tile's own size. A 280 x 70 list row gets a 70 x 70 picture and
    // a 210-pixel band beside it; tiles of 120 and 160 keep 25 pixels below the picture for the
    // name, band or not; tiles of 80 have a 15-pixel band without text, and without a band the
    // picture fills them.
    if (listMode)
    {
        m = juce::jmin (w, h);
        picture = {0, 0, m, h};
        band = {m, 0, w - m, h};
    }
    else if (h > 100)
    {
        picture = {0, 0, w, h - 25};
        band = {0, h - 25, w, 25};
    }
    else if (showBand)
    {
        picture = {0, 0, w, h - 15};
        band = {0, h - 15, w, 15};
    }

    if (hasThumbnail)
    {
        // A record may claim a thumbnail whose image is not valid; the picture area then stays
        // unpainted.
        if (thumbnail.isValid())
            g.drawImage (thumbnail, picture.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.setColour (juce::Colour (lightYellow));
        g.fillRect (picture);
    }

    if (showBand && !band.isEmpty())
    {
        g.setColour (inUse ? juce::Colour (inUseColour) : guiDarkColour());
        g.fillRect (band);

        if (inUse)
        {
            g.setColour (juce::Colours::black);
            g.drawRect (band, 2);
        }
    }

    g.setColour (juce::Colours::white);

    // The text does not depend on showBand, so names also appear in pick mode. In a 280 x 70 row
    // it starts at 75 and is 200 wide; the lower limit of 0 keeps a very narrow tile from giving a
    // negative width.
    if (listMode)
        g.drawFittedText (fileName + "\n" + sizeText, {m + 5, 0, juce::jmax (0, w - m - 10), juce::jmax (0, h)},
                          juce::Justification::centredLeft, 2, 0.8f);
    else if (h > 100)
        g.drawText (fileName, 5, h - 25, w - 10, 25, juce::Justification::centred, true);

    if (selected)
    {
        // The order makes the two rings: black fills the outer four pixels, then yellow covers the
        // outer two of them, leaving two black ones inside.
        g.setColour (juce::Colours::black);
        g.drawRect (getLocalBounds(), 4);
        g.setColour (juce::Colour (selectionColour));
        g.drawRect (getLocalBounds(), 2);
    }
}

//==============================================================================
PopulateGrid::PopulateGrid (juce::Array<juce::File> filesToRead, bool showImages, bool showVideos)
    : files (std::move (filesToRead)), images (showImages), videos (showVideos)
{
}

void PopulateGrid::run (fx::MediaJobProgress* progress)
{
    // Without a progress object the read cannot be stopped and reports nothing, as in the direct
    // call from rebuild().
    records = fx::readMediaFiles (files, images, videos, progress);
}

//==============================================================================
MediaGridContent::MediaGridContent()
{
    using namespace media_grid_detail;
    imagesHeading.setText ("Images", juce::dontSendNotification);
    videosHeading.setText ("Videos", juce::dontSendNotification);
    messageLabel.setText ("[message]", juce::dontSendNotification);
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (lightYellow));

    // The labels are added hidden, and layOut() decides when each one shows.
    for (auto* label : {&imagesHeading, &videosHeading, &messageLabel})
    {
        styleLabel (*label);
        addChildComponent (*label);
    }

    setTileSize (mediaGridSize());
}

MediaGridContent::~MediaGridContent()
{
    // A running thumbnail job is stopped and waited for before the tiles and labels go.
    jobs.closeAll();
}

void MediaGridContent::setFlags (bool pick, bool images, bool videos)
{
    pickMode = pick;
    showImages = images;
    showVideos = videos;
}

void MediaGridContent::setTileSize (int size)
{
    // These defaults stand for size 1 and for any number not handled below.
    tileSize = 120;
    listMode = false;

    if (size == 0)
        tileSize = 80;
    else if (size == 2)
        tileSize = 160;
    else if (size == 3)
    {
        tileSize = 70;
        listMode = true;
    }

    // The number is kept as given, not the pixel size, so that the next content can pass it back
    // in here.
    mediaGridSize() = size;
    layOut();
}

void MediaGridContent::rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A job of an earlier rebuild is stopped: its tiles would be out of date.
    jobs.closeAll();
    // The closed job will not clear this flag itself, and while it is set selectByName() postpones
    // its work.
    rebuilding = false;
    built = true;

    for (auto& tile : tiles)
        removeChildComponent (tile.get());

    tiles.clear();

    const auto showName = ShowManager::instance().getCurrentShowName();
    auto listing = fx::listMediaFolder (fx::showMediaFolderPath (showName));

    // Ten missing thumbnails are still made right here, blocking the message thread; the eleventh
    // moves the work to the job.
    if (listing.numMissingThumbnails <= PopulateGrid::maxMissingWithoutWindow)
    {
        PopulateGrid work (std::move (listing.mediaFiles), showImages, showVideos);
        work.run();
        showRecords (showName, work.getRecords());
        return;
    }

    // The worker has only its own copies of what it reads; the tiles are made here once it is done,
    // unless the content went first (then the job is stopped and never answers).
    rebuilding = true;
    // With rebuilding set and no tiles left, this shows the bare headings without claiming that
    // the folder is empty.
    layOut();
    auto work = std::make_shared<PopulateGrid> (std::move (listing.mediaFiles), showImages, showVideos);

    // Both callbacks share ownership of the work, so it outlives this call and the worker never
    // touches the content. The show name is captured too, because another show may be current by
    // the time the tiles are made.
    gui::launchProgressJob (
        PopulateGrid::title, [work] (gui::ProgressSink& sink) { work->run (&sink); },
        [safe = juce::WeakReference<MediaGridContent> (this), work, showName]
        {
            if (auto* content = safe.get())
            {
                // Cleared before showRecords(), otherwise a pending selection would be postponed
                // again and an empty result would show no message.
                content->rebuilding = false;
                content->showRecords (showName, work->getRecords());
            }
        },
        &jobs, isShowing() ? this : nullptr);
}

void MediaGridContent::showRecords (const juce::String& showName, const std::vector<fx::MediaRecord>& records)
{
    // Manage mode shows the in-use band; pick mode leaves it out.
    for (const auto& record : records)
        tiles.push_back (std::make_unique<MediaItem> (record, showName, !pickMode));

    // The comparison is case-sensitive, so "B.png" comes before "a.png". Images and videos are
    // mixed here and separated by layOut().
    std::stable_sort (tiles.begin(), tiles.end(),
                      [] (const auto& a, const auto& b) { return a->getFileName().compare (b->getFileName()) < 0; });

    for (auto& tile : tiles)
        addAndMakeVisible (*tile);

    layOut();

    // Runs after layOut() because scrolling needs the tiles' final positions. The exchange empties
    // the pending name, so it is applied once.
    if (pendingSelection.has_value())
        selectByName (*std::exchange (pendingSelection, std::nullopt));

    repaint();
}

void MediaGridContent::selectByName (const juce::String& name)
{
    doubleClicked = false;

    // Tiles still being made are selected when they come.
    if (rebuilding)
        pendingSelection = name;

    for (auto& tile : tiles)
        tile->setSelected (tile->getFileName() == name);

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // Only up and down: the grid has no horizontal scroll bar.
        const auto* first = getFirstSelected();
        // A name that matches no tile scrolls back to the top. A content outside a viewport skips
        // this step.
        viewport->setViewPosition (0, first != nullptr ? first->getY() : 0);
    }
}

MediaItem* MediaGridContent::getFirstSelected() const noexcept
{
    for (const auto& tile : tiles)
        if (tile->isSelected())
            return tile.get();

    return nullptr;
}

void MediaGridContent::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();

    for (auto& tile : tiles)
    {
        const bool inside = tile->getBounds().contains (point);

        // Both modes deselect every other tile. They differ on a tile already selected: a second
        // press keeps it in pick mode and deselects it in manage mode.
        if (pickMode)
            tile->setSelected (inside);
        else
            tile->setSelected (!tile->isSelected() && inside);
    }

    repaint();
    sendChangeMessage();
}

void MediaGridContent::mouseDoubleClick (const juce::MouseEvent&)
{
    // The presses of the double click have already gone through mouseDown(), so the selection is
    // up to date when listeners see this flag.
    doubleClicked = true;

    if (pickMode)
        sendChangeMessage();
}

void MediaGridContent::resized()
{
    layOut();
}

void MediaGridContent::layOut()
{
    using namespace media_grid_detail;

    // Setting the height below calls resized() again.
    if (std::exchange (layingOut, true))
        return;

    // List rows are four times as wide as high: 280 for a tile size of 70.
    const int width = getWidth(), s = tileSize, t = listMode ? 4 * s : s;
    const bool headings = built && !pickMode;
    int x = gap, y = gap;

    auto placeTiles = [&] (fx::MediaKind kind, bool shown)
    {
        for (auto& tile : tiles)
        {
            if (tile->getKind() != kind)
                continue;

            // A hidden kind takes no space, as x and y stay where they are.
            tile->setVisible (shown);

            if (!shown)
                continue;

            tile->setListMode (listMode);
            tile->setBounds (x, y, t, s);
            x += t + gap;

            // Wraps when the next tile and its right gap would not fit. At width 620 with tiles of
            // 120, x runs 15, 150, 285, 420; the next would be 555, and 555 + 120 + 15 = 690 is
            // too wide, so four fit in a row. The test comes after placing, so even a very narrow
            // grid gets one tile per row.
            if (x + t + gap > width)
            {
                x = gap;
                y += s + gap;
            }
        }

        // Closes a row that is only partly filled. After a full row x is back at the gap, and a
        // second step down would leave an empty row.
        if (x > gap)
        {
            x = gap;
            y += s + gap;
        }
    };

    imagesHeading.setVisible (headings);
    videosHeading.setVisible (headings);

    if (headings)
    {
        imagesHeading.setBounds (0, gap, width, 30);
        y = 60;
    }

    placeTiles (fx::MediaKind::image, showImages);

    if (headings)
    {
        // The next row starts below the 30-pixel heading and a gap of 15.
        videosHeading.setBounds (0, y, width, 30);
        y += 45;
    }

    placeTiles (fx::MediaKind::video, showVideos);

    // Nothing is called empty before the first rebuild or while a job still makes tiles.
    const bool empty = built && !rebuilding && tiles.empty();
    messageLabel.setVisible (empty);

    if (empty)
    {
        if (!pickMode)
            messageLabel.setText ("Click 'Add new...' to add some media files to this show.",
                                  juce::dontSendNotification);
        else if (showImages)
            messageLabel.setText ("No images available! Click 'Manage media...' to add some images to this show.",
                                  juce::dontSendNotification);
        else
            messageLabel.setText ("No videos available! Click 'Manage media...' to add some video to this show.",
                                  juce::dontSendNotification);

        messageLabel.setBounds (0, y, width, 60);
        y += 75;
    }

    // Only the height is decided here; the width belongs to whoever holds the content. The guard
    // is released after this call, so the nested resized() returns at once.
    setSize (width, y);
    layingOut = false;
}

//==============================================================================
MediaGrid::MediaGrid()
{
    // The viewport must not delete the content, which is a member of this grid.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);
    content.addChangeListener (this);
}

MediaGrid::~MediaGrid()
{
    content.removeChangeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

void MediaGrid::setTileSize (int size)
{
    content.setTileSize (size);
}

void MediaGrid::selectByName (const juce::String& name)
{
    content.selectByName (name);
}

juce::String MediaGrid::getSelectedName() const
{
    const auto* tile = content.getFirstSelected();
    return tile != nullptr ? tile->getFileName() : juce::String();
}

juce::String MediaGrid::getSelectedPath() const
{
    const auto* tile = content.getFirstSelected();
    return tile != nullptr ? tile->getFullPath() : juce::String();
}

void MediaGrid::resized()
{
    viewport.setBounds (getLocalBounds());
    // Position and height are kept, so the scroll position survives. A changed width makes the
    // content lay itself out again and set the height that fits.
    content.setBounds (content.getX(), content.getY(), getWidth(), content.getHeight());
}

void MediaGrid::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Change messages are delivered later on the message thread, so listeners should read the
    // current selection rather than expect one call per click.
    sendChangeMessage();
}
