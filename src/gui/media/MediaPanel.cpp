/*
 * Runs the media window: it shows the grid of a show's media files, copies files into the show's
 * folder and deletes them, and reports a choice to its listener. Grid clicks and buttons update
 * the chosen name and the flags, then broadcast, and the listener reads them back. An import is a
 * chain of callbacks sharing one Import record: importNext copies until a file needs a question,
 * and the answer calls it again until finishImport. The busy flag keeps imports and deletions from
 * overlapping. The list of live windows and the used media paths are shared between windows, so
 * all of this belongs on the message thread.
 */
#include "gui/media/MediaPanel.h"

#include "editor/look/GuiColours.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"
#include "gui/media/MediaJobs.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "video/FxCompoundShape.h"
#include "video/SpaceFx.h"
#include "video/media/FxImage.h"
#include "video/media/FxMediaPath.h"
#include "video/media/FxVPX.h"
#include "video/media/MediaLibrary.h"
#include "video/media/ShowMediaUpgrade.h"

namespace media_panel_detail
{
// Has full alpha, so paint() can lay it down first as a solid ground for the base colour.
constexpr juce::uint32 underColour = 0xff626a95;

/** The most numbered names "Keep both" tries (photo-1.png to photo-10000.png). */
constexpr int maxKeepBothNumber = 10000;

// Appears in pick mode, where the import button is hidden.
const char* const hintText = "Click 'Manage media...' button to add more media files.";

const char* const tipTitle = "Lumora Tip";
const char* const tipText =
    "The media window is where you manage the images and videos available to your presets. Each show has its own "
    "private collection of media files.\n\n"
    "Videos must be in WebM format, encoded as VP8 or VP9. However, VP8 encoding is preferred as it is more CPU "
    "efficient.\n\n"
    "You can add new media files by clicking 'Add new...' or delete files using 'Delete...'. Files marked with red "
    "bars are in use by at least one preset and cannot be deleted.";

const char* const notLoadedText =
    "You can import image files (png, jpg, or bmp formats) and WebM video files (encoded with VP8/VP9 codec)";
const char* const existingText = "Select 'Cancel' to keep the existing file, or 'Overwrite' to replace it with the new "
                                 "file.\n\n"
                                 "Alternatively, select 'Keep both' to add the new file to the library under a "
                                 "different name.";
// The second question after "Overwrite"; the file is replaced after a yes here.
const char* const overwriteText =
    "Overwriting the existing media file will change any existing presets which use it. Do you really want to "
    "continue?";

// Filled by the constructor and emptied by the destructor, so a pointer found in it belongs to a
// window that still exists.
juce::Array<MediaPanel*>& livePanels()
{
    static juce::Array<MediaPanel*> panels;
    return panels;
}

// Lasts as long as the process, unlike Setting::mediaWinTip, which holds the user's choice to turn
// the tip off. Both must allow the tip before it is shown.
bool& tipShown() noexcept
{
    static bool shown = false;
    return shown;
}

/** The file of that name in the show's media folder; none for a name that would lead out of it. */
juce::File libraryFile (const juce::String& folder, const juce::String& fileName)
{
    // The folder must be absolute before a juce::File is made from it, as that class expects full
    // paths. A name with a slash or backslash is refused outright: "cat.png" passes, "sub/cat.png"
    // and "../cat.png" do not.
    if (folder.isEmpty() || !juce::File::isAbsolutePath (folder) || fileName.isEmpty() || fileName == "." ||
        fileName == ".." || fileName.containsAnyOf ("/\\"))
        return {};

    const juce::File file (fx::normaliseMediaPath (folder + "/" + fileName));
    // Checks the parent again after normalising, so a path that ended up in another folder gives
    // an empty File. Callers must test for that before using the result.
    return file.getParentDirectory() == juce::File (folder) ? file : juce::File();
}

/** Whether the import takes the file: it loads as a picture or opens as a video. */
bool canImport (const juce::File& file)
{
    // The picture test comes first, and the file is opened as a video only when that fails. The
    // extension is not looked at here.
    return file.existsAsFile() && (fx::loadMediaPicture (file).isValid() || fx::opensAsVideo (file));
}

/** Deletes the media file's thumbnails; false when one that exists could not be deleted. */
bool deleteThumbnails (const juce::String& path)
{
    // Covers both kinds because the caller passes just a path. deleteFile() also returns true when
    // there is nothing to delete, so a file without thumbnails counts as success.
    return juce::File (fx::thumbnailPathFor (path, fx::MediaKind::image)).deleteFile() &&
           juce::File (fx::thumbnailPathFor (path, fx::MediaKind::video)).deleteFile();
}

/** Whether a picture or video layer of a scene being shown draws the file (deleting it would
    pull it from under the layer). */
bool isShownByLiveLayer (const juce::File& file)
{
    // Asks for an existing instance rather than creating one; with none there is no scene to check
    // and the answer is false.
    auto* spaceFx = SpaceFx::getExistingInstance();

    if (spaceFx == nullptr)
        return false;

    // Both sides of the comparison are normalised, so two spellings of one path still match.
    const auto wanted = fx::normaliseMediaPath (file.getFullPathName());
    // Must stay in scope until the return, because the lambda below walks the layers of the scenes
    // while it is held.
    const SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
    const auto showsFile = [&wanted] (const std::shared_ptr<FxCompoundShape>& scene)
    {
        if (scene == nullptr)
            return false;

        for (int i = 0; i < scene->getNumLayers(); ++i)
        {
            auto* layer = scene->getLayer (i);
            // Stays empty for layers that are neither image nor video, and the test below then
            // skips them.
            juce::String path;

            if (auto* image = dynamic_cast<FxImage*> (layer))
                path = image->getResolvedPath();
            else if (auto* video = dynamic_cast<FxVPX*> (layer))
                path = video->getResolvedPath();

            if (path.isNotEmpty() && fx::normaliseMediaPath (path) == wanted)
                return true;
        }

        return false;
    };

    // Checks the outgoing scene as well as the displayed and edited ones, since its layers may
    // still use the file. Each of the three may be null, which counts as not showing it.
    return showsFile (spaceFx->getDisplayedScene()) || showsFile (spaceFx->getEditedScene()) ||
           showsFile (spaceFx->getOutgoingScene());
}

// Failure is logged and returned, not shown to the user. An empty target, which is what
// libraryFile gives for a refused name, is a failure too and nothing is copied. An existing target
// is replaced, so callers ask first.
bool copyInto (const juce::File& source, const juce::File& target)
{
    if (target == juce::File() || !source.copyFileTo (target))
    {
        platform::log ("Media import: " + source.getFullPathName() + " could not be copied to " +
                       (target == juce::File() ? juce::String ("the show's media folder") : target.getFullPathName()));
        return false;
    }

    return true;
}
} // namespace media_panel_detail

/** One import: the files chosen and where they go. */
struct MediaPanel::Import
{
    juce::Array<juce::File> files;
    // Index of the first file not yet taken. It is advanced before a file is handled, so resuming
    // continues with the following one.
    int next = 0;
    juce::String folder;
};

//==============================================================================
MediaPanel::MediaPanel()
{
    using namespace media_panel_detail;

    hintLabel.setName ("hintLbl");
    hintLabel.setText (hintText, juce::dontSendNotification);
    hintLabel.setFont (gui::editorFont ("Arial", 14.0f, "Regular").withExtraKerningFactor (0.079f));
    hintLabel.setJustificationType (juce::Justification::topLeft);
    hintLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    hintLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    hintLabel.setEditable (false);
    addAndMakeVisible (hintLabel);

    addAndMakeVisible (grid);

    // Gives the eight buttons their component names and this one listener; buttonClicked tells
    // them apart by address, so the names play no part there.
    const std::pair<juce::TextButton*, const char*> buttons[]{
        {&importButton, "importBtn"}, {&deleteButton, "deleteBtn"}, {&useButton, "useBtn"},
        {&cancelButton, "cancelBtn"}, {&smallButton, "smallBtn"},   {&mediumButton, "medBtn"},
        {&largeButton, "largeBtn"},   {&listButton, "listBtn"}};

    for (const auto& [button, name] : buttons)
    {
        button->setName (name);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Triggers resized(), which places the children added above.
    setSize (800, 500);
    livePanels().add (this);
    grid.addChangeListener (this);

    if (getSettingInt (Setting::mediaWinTip) == 0 && !tipShown())
    {
        // Set before the question is asked, so a second window opened while the tip is still up
        // does not ask again.
        tipShown() = true;

        // The tip belongs to no window: its answer only touches the settings, and it stays up
        // while layer editors come and go.
        platform::DialogRequest tip;
        tip.icon = platform::DialogIcon::info;
        tip.title = tipTitle;
        tip.message = tipText;
        tip.buttons = {"OK", "Don't show tip again"};
        platform::getDialogService().askQuestion (tip,
                                                  [] (int button)
                                                  {
                                                      if (button != 0)
                                                          setSetting (Setting::mediaWinTip, 1);
                                                  });
    }
}

MediaPanel::~MediaPanel()
{
    // Stops grid messages first, then leaves the live list so that rebuildLivePanels passes this
    // window over, then closes the open questions, whose callbacks hold a plain this.
    grid.removeChangeListener (this);
    media_panel_detail::livePanels().removeFirstMatchingValue (this);
    dialogs.closeAll();
}

const juce::Array<MediaPanel*>& MediaPanel::getLivePanels()
{
    return media_panel_detail::livePanels();
}

void MediaPanel::rebuildLivePanels (MediaPanel* except)
{
    // A rebuild shows no window of its own here, but copy the list: nothing may change it under us.
    const auto panels = media_panel_detail::livePanels();

    // Membership is looked up again in the real list before the pointer is used, so a window that
    // went during the loop is skipped.
    for (auto* panel : panels)
        if (panel != except && media_panel_detail::livePanels().contains (panel))
            panel->grid.getContent().rebuild();
}

void MediaPanel::forgetTipShown() noexcept
{
    media_panel_detail::tipShown() = false;
}

void MediaPanel::setMode (bool pick, bool showImages, bool showVideos)
{
    pickMode = pick;
    // The flags go in before either rebuild below, so the tiles are made for the new mode and
    // kinds.
    grid.getContent().setFlags (pick, showImages, showVideos);

    // The two modes swap their controls. The hint and "Add new..." have the same top left corner,
    // so they must not be visible together.
    useButton.setVisible (pick);
    cancelButton.setVisible (pick);
    hintLabel.setVisible (pick);
    importButton.setVisible (!pick);
    deleteButton.setVisible (!pick);

    if (pick)
    {
        grid.getContent().rebuild();
        return;
    }

    // The red bands and the delete check follow what the show's presets use now.
    const auto presetFolder = fx::showPresetFolderPath (ShowManager::instance().getCurrentShowName());
    // The grid is rebuilt in the callback rather than here, because the tiles need the fresh list
    // of used paths. The call returns at once, and passing dialogs as owner drops the answer if
    // the window goes first.
    gui::scanPresetsForMedia (
        presetFolder,
        [this] (const juce::StringArray& usedPaths)
        {
            // Answered only while the window exists.
            fx::usedMediaPaths() = usedPaths;
            grid.getContent().rebuild();
        },
        &dialogs);
}

void MediaPanel::preselect (const juce::String& fileName)
{
    // Needed when a window is used again: "Cancel" sets this flag and nothing else in the class
    // clears it.
    cancelled = false;
    provisional = false;
    chosenName.clear();
    grid.selectByName (fileName);
}

//==============================================================================
void MediaPanel::paint (juce::Graphics& g)
{
    // The order matters if the base colour is translucent: it then blends with this solid fill
    // instead of whatever lay behind.
    g.fillAll (juce::Colour (media_panel_detail::underColour));
    g.fillAll (guiBaseColour());
}

void MediaPanel::resized()
{
    // At 800 x 500 the grid is 650 x 480 at (10, 10) and the button column starts at x = 670. The
    // size buttons sit at x = 670, 702, 734 and 766, each 25 wide, so the last ends at 791.
    const int w = getWidth(), h = getHeight();
    grid.setBounds (10, 10, w - 150, h - 20);

    juce::TextButton* sizeButtons[]{&smallButton, &mediumButton, &largeButton, &listButton};

    for (int i = 0; i < 4; ++i)
        sizeButtons[i]->setBounds (w - 130 + 32 * i, 20, 25, 28);

    importButton.setBounds (w - 130, 80, 120, 28);
    deleteButton.setBounds (w - 130, 120, 120, 28);
    hintLabel.setBounds (w - 130, 80, 120, h - 120);
    useButton.setBounds (w - 130, h - 85, 120, 28);
    cancelButton.setBounds (w - 130, h - 45, 120, 28);
}

void MediaPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A double click counts as a final choice, just like "Use selected"; a single click stays
    // provisional. The grid is the one broadcaster this panel listens to, so the source is not
    // checked.
    provisional = !grid.getContent().wasDoubleClicked();
    chosenName = grid.getSelectedName();
    sendChangeMessage();
}

void MediaPanel::buttonClicked (juce::Button* button)
{
    if (button == &importButton)
        importFiles();
    else if (button == &deleteButton)
        deleteSelected();
    else if (button == &useButton)
    {
        // The fields are set before the broadcast. sendChangeMessage() delivers later and may
        // merge several calls, so the listener sees the latest state, not one message for each
        // change.
        provisional = false;
        chosenName = grid.getSelectedName();
        sendChangeMessage();
    }
    else if (button == &cancelButton)
    {
        // chosenName keeps its last value, so a listener has to check isCancelled() before using
        // the name.
        cancelled = true;
        sendChangeMessage();
    }
    else if (button == &smallButton)
        grid.setTileSize (0);
    else if (button == &mediumButton)
        grid.setTileSize (1);
    else if (button == &largeButton)
        grid.setTileSize (2);
    else if (button == &listButton)
        grid.setTileSize (3);
}

//==============================================================================
void MediaPanel::importFiles()
{
    // One import or deletion at a time: its questions come one after another.
    if (busy)
        return;

    // Stays set through the chooser and all questions until finishImport clears it.
    busy = true;
    const auto importFolder = getSettingText (Setting::mediaImportDir);

    gui::FileChooserRequest request;
    request.title = chooserTitle;
    // A remembered folder is used only when it is an absolute path; otherwise the chooser starts
    // in the user's documents.
    request.startFolder = importFolder.isNotEmpty() && juce::File::isAbsolutePath (importFolder)
                              ? juce::File (importFolder)
                              : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    request.multipleSelection = true;
    request.owner = &dialogs;

    // The files go to the folder of the show the window shows now, whatever happens meanwhile.
    auto import = std::make_shared<Import>();
    import->folder = fx::showMediaFolderPath (ShowManager::instance().getCurrentShowName());

    gui::getGuiDialogService().chooseFilesToOpen (
        request,
        [this, import] (const juce::Array<juce::File>& files)
        {
            // Answered only while the window exists.
            if (!files.isEmpty())
                setSetting (Setting::mediaImportDir, files.getFirst().getParentDirectory().getFullPathName());

            import->files = files;
            // Also runs for an empty choice: the loop then has nothing to do and finishImport
            // releases busy.
            importNext (import);
        });
}

void MediaPanel::importNext (std::shared_ptr<Import> import)
{
    using namespace media_panel_detail;

    // Files that need no question are copied within this loop; one that does ends the call, and
    // its answer calls importNext again. With three files where the second is already in the
    // library, the first is copied, next becomes 2 and the question is asked; the answer resumes
    // with the third.
    while (import->next < import->files.size())
    {
        const auto source = import->files[import->next++];
        const auto fileName = source.getFileName();

        if (!canImport (source))
        {
            // A file that cannot be loaded does not end the import: closing the message goes on to
            // the next one.
            platform::showMessageBox (
                platform::DialogIcon::warning, "Could not load '" + fileName + "'", notLoadedText,
                [this, import] { importNext (import); }, &dialogs);
            return;
        }

        const auto target = libraryFile (import->folder, fileName);

        // An empty target goes this way as well, so copyInto logs the failure and the import
        // carries on without a question.
        if (target == juce::File() || !target.exists())
        {
            copyInto (source, target);
            continue;
        }

        askAboutExisting (import, source, target);
        return;
    }

    finishImport();
}

// Each answer must lead back to importNext, directly or through keepBoth, or busy would stay set
// and block further imports and deletions. The callbacks copy source and target, because the
// references end with the caller's loop pass.
void MediaPanel::askAboutExisting (std::shared_ptr<Import> import, const juce::File& source, const juce::File& target)
{
    using namespace media_panel_detail;
    const auto fileName = source.getFileName();

    platform::DialogRequest question;
    question.icon = platform::DialogIcon::question;
    question.title = "'" + fileName + "' is already in the library.";
    question.message = existingText;
    // The order fixes the answer numbers used below: 0 skips this file, 2 keeps both, and what
    // remains is "Overwrite".
    question.buttons = {"Cancel", "Overwrite", "Keep both"};
    question.owner = &dialogs;

    // Escape answers with the last button, "Keep both".
    platform::getDialogService().askQuestion (question,
                                              [this, import, source, target] (int button)
                                              {
                                                  if (button == 0)
                                                  {
                                                      // "Cancel" leaves out this one file; the rest of the
                                                      // import continues.
                                                      importNext (import);
                                                      return;
                                                  }

                                                  if (button == 2)
                                                  {
                                                      keepBoth (import, source);
                                                      return;
                                                  }

                                                  platform::askYesNo (
                                                      platform::DialogIcon::question, {}, overwriteText,
                                                      [this, import, source, target] (bool yes)
                                                      {
                                                          if (yes)
                                                          {
                                                              copyInto (source, target);

                                                              // The grid makes them again from the new file.
                                                              deleteThumbnails (target.getFullPathName());
                                                          }

                                                          // Reached after yes and no alike; a no leaves the
                                                          // existing file as it was.
                                                          importNext (import);
                                                      },
                                                      &dialogs);
                                              });
}

void MediaPanel::keepBoth (std::shared_ptr<Import> import, const juce::File& source)
{
    using namespace media_panel_detail;
    const auto fileName = source.getFileName();

    // Takes the lowest free number. If the library holds photo.png and photo-1.png, n = 1 is taken
    // and the new file becomes photo-2.png.
    for (int n = 1; n <= maxKeepBothNumber; ++n)
    {
        const auto candidate = libraryFile (import->folder, fx::numberedMediaFileName (fileName, n));

        if (candidate == juce::File())
            break;

        if (!candidate.exists())
        {
            copyInto (source, candidate);
            // Continues even if the copy failed, which copyInto has logged by then.
            importNext (import);
            return;
        }
    }

    platform::showMessageBox (
        platform::DialogIcon::warning, "Could not add '" + fileName + "'",
        "The library already holds '" + fx::numberedMediaFileName (fileName, 1) + "' to '" +
            fx::numberedMediaFileName (fileName, maxKeepBothNumber) +
            "'. Rename the file, or delete some of these, and add it again.",
        [this, import] { importNext (import); }, &dialogs);
}

void MediaPanel::finishImport()
{
    // The common end of an import, whether files were added or not. The grid is rebuilt once here
    // rather than after each copy.
    busy = false;
    grid.getContent().rebuild();
}

//==============================================================================
void MediaPanel::deleteSelected()
{
    if (busy)
        return;

    // Name and path are read before the question and carried in its callback, so a later click on
    // another tile does not change what is deleted.
    const auto fileName = grid.getSelectedName();
    const auto fullPath = grid.getSelectedPath();

    if (fileName.isEmpty())
    {
        platform::showMessageBox (platform::DialogIcon::warning, "Nothing selected!",
                                  "Please select a media file to delete.", {}, &dialogs);
        return;
    }

    // Relies on the list filled by the latest manage mode scan; presets are not read again here.
    if (fx::usedMediaPaths().contains (fileName))
    {
        platform::showMessageBox (platform::DialogIcon::warning, "Media file in use",
                                  "'" + fileName + "' is used in at least one preset, it cannot be safely deleted.", {},
                                  &dialogs);
        return;
    }

    // Set after the early returns above, which would otherwise have to clear it.
    busy = true;
    platform::askYesNo (
        platform::DialogIcon::question, "Really delete selected media file?",
        "Do you really want to delete '" + fileName + "'?",
        [this, fileName, fullPath] (bool yes)
        {
            // Cleared for both answers, before the deletion, which runs straight through without
            // asking anything more.
            busy = false;

            if (yes)
                deleteFile (fileName, fullPath);
        },
        &dialogs);
}

void MediaPanel::deleteFile (const juce::String& fileName, const juce::String& fullPath)
{
    using namespace media_panel_detail;

    // The file asked about, by its path: whatever is selected by now.
    const juce::File file (fullPath);
    // The order matters: the path must be absolute and no live layer may show the file before
    // anything is removed, and the thumbnails go only once the file itself is gone.
    const bool deleted = juce::File::isAbsolutePath (fullPath) && !isShownByLiveLayer (file) && file.deleteFile() &&
                         deleteThumbnails (fullPath);

    if (!deleted)
        platform::showMessageBox (platform::DialogIcon::warning, "Delete failed",
                                  "'" + fileName + "' is in use and cannot be deleted.", {}, &dialogs);

    // Runs after a failure too, and does not wait for the message box to be closed.
    grid.getContent().rebuild();
}
