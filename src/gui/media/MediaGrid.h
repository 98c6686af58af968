#pragma once

#include "gui/GuiDialogService.h"
#include "video/media/MediaThumbnails.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

/** The tile size every media window of the process starts with and shares (0 small, 1 medium,
    2 large, 3 list). Message thread. */
int& mediaGridSize() noexcept;

//==============================================================================
/**
    One tile of the media grid: a file's thumbnail with a band below it (its name, red when the
    show's presets use the file), or in list mode a square picture with the name and size beside
    it. The tile takes no clicks; its grid does.

    Message thread.
*/
class MediaItem : public juce::Component
{
public:
    /** The in-use colour: orange-red darkened by 0.4. */
    static constexpr juce::uint32 inUseColour = 0xffb63100;

    /** A tile of the record's file in the show's media folder; showBand draws the name band. */
    MediaItem (const fx::MediaRecord& record, const juce::String& showName, bool showBand);

    const juce::String& getFileName() const noexcept { return fileName; }
    const juce::String& getShowName() const noexcept { return showName; }
    const juce::String& getFullPath() const noexcept { return fullPath; }
    const juce::String& getSizeText() const noexcept { return sizeText; }
    const juce::Image& getThumbnail() const noexcept { return thumbnail; }
    bool hasThumbnailPicture() const noexcept { return hasThumbnail; }
    fx::MediaKind getKind() const noexcept { return kind; }
    bool isInUse() const noexcept { return inUse; }
    bool showsBand() const noexcept { return showBand; }

    bool isSelected() const noexcept { return selected; }
    void setSelected (bool shouldBeSelected);

    bool isListMode() const noexcept { return listMode; }
    void setListMode (bool shouldBeListMode);

    void paint (juce::Graphics& g) override;

private:
    juce::String fileName, showName, fullPath, sizeText;
    juce::Image thumbnail;
    bool hasThumbnail = false;
    bool selected = false;
    fx::MediaKind kind = fx::MediaKind::image;
    bool inUse = false;
    bool showBand = true;
    bool listMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaItem)
};

//==============================================================================
/**
    The work of one rebuild of the grid: reads the listed files into tile records, making the
    thumbnails they lack. It holds only plain values, so that it can run on a worker thread while
    the grid it works for goes away.
*/
class PopulateGrid
{
public:
    /** The title of the progress window it runs behind when it has many thumbnails to make. */
    static constexpr const char* title = "Creating thumbnails...";

    /** More missing thumbnails than this run behind the progress window. */
    static constexpr int maxMissingWithoutWindow = 10;

    PopulateGrid (juce::Array<juce::File> filesToRead, bool showImages, bool showVideos);

    /** Reads the files (any thread); progress, when given, is told how far it got and can stop it. */
    void run (fx::MediaJobProgress* progress = nullptr);

    /** The records of the files that give a tile, in listing order, once run() has returned. */
    const std::vector<fx::MediaRecord>& getRecords() const noexcept { return records; }

private:
    juce::Array<juce::File> files;
    bool images = false, videos = false;
    std::vector<fx::MediaRecord> records;

    JUCE_DECLARE_NON_COPYABLE (PopulateGrid)
};

//==============================================================================
/**
    The inside of the media grid: the "Images" and "Videos" headings (in manage mode), the tiles in
    rows, and a message when there is no tile. A click selects a tile: in pick mode the tile under
    the pointer (or none), in manage mode the clicked tile, or none when it was selected already.
    Every click and, in pick mode, every double click is broadcast.

    rebuild() reads the show's media folder again. When more than ten thumbnails have to be made it
    runs behind the "Creating thumbnails..." progress window and the tiles come when it has
    finished; when the content goes first, the work is stopped and no tile is made.

    Message thread.
*/
class MediaGridContent : public juce::Component, public juce::ChangeBroadcaster
{
public:
    MediaGridContent();
    ~MediaGridContent() override;

    /** Which files appear and how (the media window's mode). Takes effect at the next rebuild. */
    void setFlags (bool pickMode, bool showImages, bool showVideos);

    bool isPickMode() const noexcept { return pickMode; }

    /** 0: 80-pixel tiles, 1: 120, 2: 160, 3: a list of 280 x 70 rows; anything else: 120. The
        choice is kept for every media window of the process. */
    void setTileSize (int size);

    int getTileSize() const noexcept { return tileSize; }
    bool isListMode() const noexcept { return listMode; }

    /** Deletes every tile and reads the current show's media folder again. */
    void rebuild();

    /** True while a rebuild's thumbnail job runs. */
    bool isRebuilding() const noexcept { return rebuilding; }

    /** Selects the tiles of that file name (exact), deselects the others, clears the double-click
        flag and scrolls the viewport it is in to the first selected tile's row. While a rebuild's
        tiles are still being made, the name is selected once they come. No broadcast. */
    void selectByName (const juce::String& name);

    /** The first selected tile in tile order, or null. */
    MediaItem* getFirstSelected() const noexcept;

    /** Set by a double click; cleared only by selectByName(). */
    bool wasDoubleClicked() const noexcept { return doubleClicked; }

    const std::vector<std::unique_ptr<MediaItem>>& getTiles() const noexcept { return tiles; }
    juce::Label& getImagesHeading() noexcept { return imagesHeading; }
    juce::Label& getVideosHeading() noexcept { return videosHeading; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

private:
    void showRecords (const juce::String& showName, const std::vector<fx::MediaRecord>& records);
    void layOut();

    int tileSize = 120;
    std::vector<std::unique_ptr<MediaItem>> tiles;
    juce::Label imagesHeading, videosHeading, messageLabel;
    bool pickMode = false, showImages = false, showVideos = false;
    bool doubleClicked = false;
    bool listMode = false;
    bool rebuilding = false;
    bool built = false;
    bool layingOut = false;
    std::optional<juce::String> pendingSelection;

    // The thumbnail job of a rebuild: closed (the work stopped and waited for) when the content
    // goes or the next rebuild starts.
    gui::ComponentDialogOwner jobs{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (MediaGridContent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaGridContent)
};

//==============================================================================
/**
    The scrolling grid of a media window: the content in a viewport with a vertical scroll bar.
    Every change of the content is broadcast again.

    Message thread.
*/
class MediaGrid : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    static constexpr int scrollBarThickness = 16;

    MediaGrid();
    ~MediaGrid() override;

    /** MediaGridContent::setTileSize(). */
    void setTileSize (int size);

    /** Selects the tiles of that file name (exact), deselects the others, clears the double-click
        flag and scrolls the first selected tile's row to the top (or the view to the top). No
        broadcast. */
    void selectByName (const juce::String& name);

    /** The file name / full path of the first selected tile, or an empty text. */
    juce::String getSelectedName() const;
    juce::String getSelectedPath() const;

    MediaGridContent& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    MediaGridContent content;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaGrid)
};
