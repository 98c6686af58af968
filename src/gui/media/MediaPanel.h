#pragma once

#include "gui/GuiDialogService.h"
#include "gui/media/MediaGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The media window: the current show's media library as a grid of thumbnails, with the size
    buttons "S", "M", "L" and "?" beside it.

    Manage mode ("Add new...", "Delete..."): imports files into the show's media folder and deletes
    them; tiles of files that the show's presets use carry a red band, and such a file cannot be
    deleted. Entering it looks at the show's presets again (behind the "Scanning media library"
    progress window) before the grid is built.

    Pick mode ("Use selected", "Cancel"): chooses one picture or one video for a layer. A click or
    double click on a tile, "Use selected" and "Cancel" broadcast a change; the listener reads
    isCancelled(), isProvisional() (a single click, not yet confirmed) and getChosenName() (a file
    name of the show's media folder, empty for none).

    Every question, message and file chooser is asynchronous and belongs to the window: when the
    window goes they close unanswered.

    Message thread.
*/
class MediaPanel : public juce::Component,
                   public juce::ChangeBroadcaster,
                   public juce::ChangeListener,
                   public juce::Button::Listener
{
public:
    /** The title of the import's file chooser. */
    static constexpr const char* chooserTitle = "Choose one or more media files";

    /** The window at 800 x 500, with an empty grid until setMode(); shows the tip once per process
        unless the user has turned it off. */
    MediaPanel();
    ~MediaPanel() override;

    /** Chooses the mode and the kinds of file shown, and rebuilds the grid (in manage mode after
        the show's presets were looked at). */
    void setMode (bool pickMode, bool showImages, bool showVideos);

    /** Clears the cancelled and provisional flags and the chosen name, then selects the tile of
        that file name and scrolls it into view. No broadcast. */
    void preselect (const juce::String& fileName);

    bool isCancelled() const noexcept { return cancelled; }
    bool isProvisional() const noexcept { return provisional; }
    const juce::String& getChosenName() const noexcept { return chosenName; }
    bool isPickMode() const noexcept { return pickMode; }

    MediaGrid& getGrid() noexcept { return grid; }

    /** Every media window that exists, in order of creation. Message thread. */
    static const juce::Array<MediaPanel*>& getLivePanels();

    /** Rebuilds the grid of every media window but the one given (which may be null). */
    static void rebuildLivePanels (MediaPanel* except = nullptr);

    /** Lets the next window show the tip again, as in a new process (for tests). */
    static void forgetTipShown() noexcept;

    //==============================================================================
    /** "Add new...": asks for files and imports them. */
    void importFiles();

    /** "Delete...": deletes the selected file after asking. */
    void deleteSelected();

    /** True while an import or a deletion is asking its questions. */
    bool isBusy() const noexcept { return busy; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

private:
    struct Import;

    void importNext (std::shared_ptr<Import> import);
    void finishImport();
    void askAboutExisting (std::shared_ptr<Import> import, const juce::File& source, const juce::File& target);
    void keepBoth (std::shared_ptr<Import> import, const juce::File& source);
    void deleteFile (const juce::String& fileName, const juce::String& fullPath);

    bool cancelled = false;
    bool provisional = false;
    juce::String chosenName;
    juce::Label hintLabel;
    MediaGrid grid;
    juce::TextButton importButton{"Add new..."}, deleteButton{"Delete..."}, useButton{"Use selected"},
        cancelButton{"Cancel"}, smallButton{"S"}, mediumButton{"M"}, largeButton{"L"}, listButton{"?"};

    bool pickMode = false;
    bool busy = false;
    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (MediaPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaPanel)
};
