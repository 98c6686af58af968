// The media window under Xvfb with the scripted dialog services: its layout in both modes, the
// import of pictures and VP8 clips into the show's library (thumbnails judged by ImageMagick and
// vpxdec), name clashes, files it cannot load, deletion and what refuses it, the pick-mode answers
// its listeners read, the tip, and the list of live windows.

#include "video/FxCompoundShape.h"
#include "video/SpaceFx.h"
#include "video/media/FxImage.h"

#include "../../video/MediaPresetFiles.h"
#include "MediaWindowTestSupport.h"

namespace lumora::test::mediawindow
{
namespace
{
using R = juce::Rectangle<int>;

// Compared whole with the message of each "Could not load" box, so a change of wording in the
// window has to be made here too.
const char* const notLoadedText =
    "You can import image files (png, jpg, or bmp formats) and WebM video files (encoded with VP8/VP9 codec)";
// Message of the name clash question. Its three buttons are answered by index: 0 is "Cancel", 1
// "Overwrite", 2 "Keep both".
const char* const existingText =
    "Select 'Cancel' to keep the existing file, or 'Overwrite' to replace it with the new file.\n\n"
    "Alternatively, select 'Keep both' to add the new file to the library under a different name.";
// Message of the second question, asked after "Overwrite"; there 0 is "Yes" and 1 is "No".
const char* const overwriteText = "Overwriting the existing media file will change any existing presets which use "
                                  "it. Do you really want to continue?";

/** What the window's listener saw at each change message. */
struct Answers final : juce::ChangeListener
{
    // A copy of the panel's answer at the time of one message. Later clicks and preselections
    // change the panel's own state, so the tests judge these copies.
    struct Seen
    {
        bool cancelled, provisional;
        juce::String chosen;
    };

    // Reads the three answers when the message arrives, as a real listener has to: the message
    // itself carries nothing but its source.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        // Attach this listener to a MediaPanel and nothing else, since the result of the cast is
        // used without a null check.
        auto* panel = dynamic_cast<MediaPanel*> (source);
        seen.push_back ({panel->isCancelled(), panel->isProvisional(), panel->getChosenName()});
    }

    std::vector<Seen> seen;
};

// Fixture that works the panel from outside: buttons are found by component name, while choosers
// and questions are answered through the scripted services of the base class.
class MediaPanelTest : public MediaWindowTest
{
protected:
    // Searches the panel's direct children by component name, not by the text shown, so "?" is
    // reached as "listBtn".
    static juce::Button& button (MediaPanel& panel, const juce::String& name)
    {
        for (auto* child : panel.getChildren())
            if (child->getName() == name)
                if (auto* b = dynamic_cast<juce::Button*> (child))
                    return *b;

        // ADD_FAILURE marks the test as failed but does not leave the function, and a reference
        // still has to be returned. The static button outlives the call, so the caller can go on
        // with it harmlessly.
        ADD_FAILURE() << "no button " << name;
        static juce::TextButton none;
        return none;
    }

    /** Presses a button of the window as a click does, and waits until its listeners (the window
        first) have heard of it. */
    static void press (MediaPanel& panel, const juce::String& name)
    {
        // Lives on the stack of press() and just notes that the click was delivered.
        struct Probe : juce::Button::Listener
        {
            bool clicked = false;
            void buttonClicked (juce::Button*) override { clicked = true; }
        } probe;

        auto& b = button (panel, name);
        b.addListener (&probe);
        // triggerClick() posts the click as a message, so nothing has happened when it returns;
        // the message loop has to run before the result can be judged.
        b.triggerClick();
        // EXPECT and not ASSERT: after a timeout the function still goes on to take the probe off
        // the button, which outlives it.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return probe.clicked; }, 5000)) << name;
        b.removeListener (&probe);
    }

    /** Imports the files through "Add new...", the questions answered as queued; waits for the grid. */
    void import (MediaPanel& panel, const juce::Array<juce::File>& files)
    {
        // Queued before the press, because the click opens the chooser and the chooser takes its
        // answer from this queue.
        services.windows->queueFiles (files);
        press (panel, "importBtn");
        EXPECT_TRUE (settle (panel.getGrid().getContent()));
    }

    // Lists the files directly in the show's media folder, thumbnails included, so a test sees
    // leftovers as well as what was imported.
    static juce::StringArray libraryNames()
    {
        juce::StringArray names;

        for (auto& file : showMedia().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());

        // findChildFiles() promises no order, so the names are sorted before they are compared.
        // The argument makes the sort case sensitive.
        names.sort (false);
        return names;
    }

    // False as well when either file cannot be read, so a missing copy fails the check and does
    // not pass as two equal empty blocks.
    static bool sameBytes (const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock x, y;
        return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
    }
};

//==============================================================================
TEST_F (MediaPanelTest, EachModeShowsItsButtonsBesideTheGrid)
{
    // Built directly and without setMode(): the size comes from the constructor, and the grid has
    // no tiles yet.
    MediaPanel panel;
    EXPECT_EQ (panel.getBounds(), R (0, 0, 800, 500));
    EXPECT_TRUE (panel.getGrid().getContent().getTiles().empty());

    // One row for each button; manage and pick say in which of the two modes it is visible.
    struct Expected
    {
        const char* name;
        const char* text;
        R bounds;
        bool manage, pick;
    };

    // The size buttons are 25 wide and start 32 apart: 670, 702, 734, 766, which leaves gaps of 7.
    // Import and use, and delete and cancel, are never visible together.
    const Expected buttons[] = {
        {"importBtn", "Add new...", R (670, 80, 120, 28), true, false},
        {"deleteBtn", "Delete...", R (670, 120, 120, 28), true, false},
        {"useBtn", "Use selected", R (670, 415, 120, 28), false, true},
        {"cancelBtn", "Cancel", R (670, 455, 120, 28), false, true},
        {"smallBtn", "S", R (670, 20, 25, 28), true, true},
        {"medBtn", "M", R (702, 20, 25, 28), true, true},
        {"largeBtn", "L", R (734, 20, 25, 28), true, true},
        {"listBtn", "?", R (766, 20, 25, 28), true, true},
    };

    // Both modes run on the same panel, manage mode first, so the second pass also proves that
    // switching hides what the first pass showed.
    for (const bool pickMode : {false, true})
    {
        panel.setMode (pickMode, true, true);
        EXPECT_TRUE (settle (panel.getGrid().getContent()));

        for (const auto& b : buttons)
        {
            EXPECT_EQ (button (panel, b.name).getButtonText(), b.text);
            EXPECT_EQ (button (panel, b.name).getBounds(), b.bounds) << b.name;
            EXPECT_EQ (button (panel, b.name).isVisible(), pickMode ? b.pick : b.manage) << b.name;
        }

        // The grid ends at x = 10 + 650 = 660, which leaves 10 pixels before the button column at
        // 670.
        EXPECT_EQ (panel.getGrid().getBounds(), R (10, 10, 650, 480));
        juce::Label* hint = nullptr;

        // button() cannot find the label, since it accepts nothing but juce::Button children.
        for (auto* child : panel.getChildren())
            if (child->getName() == "hintLbl")
                hint = dynamic_cast<juce::Label*> (child);

        ASSERT_NE (hint, nullptr);
        EXPECT_EQ (hint->getText(), "Click 'Manage media...' button to add more media files.");
        EXPECT_EQ (hint->getBounds(), R (670, 80, 120, 380));
        // The label starts at y = 80, where manage mode has importBtn, and covers deleteBtn's
        // place as well, so it may be visible in pick mode alone.
        EXPECT_EQ (hint->isVisible(), pickMode);
    }

    // The size buttons set the grid's tile size.
    press (panel, "smallBtn");
    EXPECT_EQ (panel.getGrid().getContent().getTileSize(), 80);
    press (panel, "listBtn");
    EXPECT_TRUE (panel.getGrid().getContent().isListMode());
    press (panel, "largeBtn");
    EXPECT_EQ (panel.getGrid().getContent().getTileSize(), 160);
    press (panel, "medBtn");
    EXPECT_EQ (panel.getGrid().getContent().getTileSize(), 120);
}

// Follows one import from the chooser through the copies and thumbnails to the tiles and the
// remembered folder. The sources are wide, tall and square, yet their thumbnails must have the
// same size.
TEST_F (MediaPanelTest, ImportedPicturesAndClipsGetTheirThumbnails)
{
    const auto photo = writePicture (outside ("photo.png"), 400, 300, juce::Colour (0xff3060d0));
    const auto shot = writePicture (outside ("shot.jpg"), 120, 480, juce::Colours::orange);
    const auto clip = makeClip (outside ("clip.webm"), 256, 256, 50);
    // The helpers that write the sources report trouble as test failures, so the test stops here
    // before it judges an import of broken input.
    ASSERT_FALSE (HasFailure());

    auto panel = openPanel (false);
    import (*panel, {photo, shot, clip});

    // The chooser: every file offered, several at a time, starting in the documents folder.
    ASSERT_EQ (services.windows->getChoosers().size(), 1u);
    // The size is asserted first because front() of an empty list is undefined.
    const auto& chooser = services.windows->getChoosers().front();
    EXPECT_EQ (chooser.title, "Choose one or more media files");
    EXPECT_TRUE (chooser.multipleSelection);
    // With no filter, a file of another kind can be chosen too; whether it loads is judged after
    // the choice.
    EXPECT_TRUE (chooser.patterns.isEmpty());
    EXPECT_EQ (chooser.startFolder, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_NE (chooser.owner, nullptr);
    // No name clashes and each file loads, so the import has nothing to ask or report.
    EXPECT_TRUE (services.titles().isEmpty()) << services.titles().joinIntoString (" | ");

    // The copies, each with a 256 x 256 thumbnail made by the rebuilt grid.
    EXPECT_EQ (libraryNames(), juce::StringArray ({"clip.webm", "clip.webm.vthumb", "photo.png", "photo.png.thumb",
                                                   "shot.jpg", "shot.jpg.thumb"}));
    // The library gets an exact copy; the picture is not decoded and written again.
    EXPECT_TRUE (sameBytes (photo, showMedia().getChildFile ("photo.png")));
    EXPECT_TRUE (sameBytes (clip, showMedia().getChildFile ("clip.webm")));

    for (const auto* thumb : {"photo.png.thumb", "shot.jpg.thumb", "clip.webm.vthumb"})
        EXPECT_EQ (identify (showMedia().getChildFile (thumb)), "PNG 256x256") << thumb;

    // A picture of a single colour keeps it when scaled: 0xff3060d0 is red 0x30 = 48, green 0x60 =
    // 96 and blue 0xd0 = 208.
    EXPECT_EQ (pixelOf (showMedia().getChildFile ("photo.png.thumb"), 128, 128), "srgb(48,96,208)");
    // The clip has 50 frames, so frame 30 exists; vpxdec decodes it independently of the code
    // under test.
    const auto expected = vpxdecFrame (clip, 30, 256, 256, work ("frame30.png"));
    ASSERT_TRUE (expected.existsAsFile());
    // A small difference is allowed because two separate decoding and colour conversion paths need
    // not agree to the last bit.
    EXPECT_LT (rmse (showMedia().getChildFile ("clip.webm.vthumb"), expected), 0.03);

    // The folder holds six files but the grid shows three tiles: thumbnails are not media of their
    // own.
    EXPECT_EQ (tileNames (panel->getGrid().getContent()), juce::StringArray ({"clip.webm", "photo.png", "shot.jpg"}));
    EXPECT_EQ (getSettingText (Setting::mediaImportDir), outside ({}).getFullPathName());

    // The next chooser starts where the last import came from.
    services.windows->queueFiles ({});
    press (*panel, "importBtn");
    // back() is the chooser just opened. An empty file list stands for a cancelled one, so this
    // visit imports nothing.
    EXPECT_EQ (services.windows->getChoosers().back().startFolder, outside ({}));
}

// Takes one clash through each answer in turn. The library's red picture and the new blue one
// differ in size and colour, so it can be told which of them a file or thumbnail came from.
TEST_F (MediaPanelTest, AFileOfAnExistingNameIsKeptBesideItOrOverwritten)
{
    const auto existing = writePicture (showMedia().getChildFile ("photo.png"), 64, 64, juce::Colours::red);
    // A juce::File is a path and not its contents. Without this second copy there would be nothing
    // to compare photo.png with later.
    const auto original = work ("original.png");
    ASSERT_TRUE (existing.copyFileTo (original));
    const auto newer = writePicture (outside ("photo.png"), 80, 80, juce::Colours::blue);
    ASSERT_FALSE (HasFailure());
    auto panel = openPanel (false);
    // Opening the window made this thumbnail of the red picture; the overwrite below has to
    // replace it.
    ASSERT_TRUE (showMedia().getChildFile ("photo.png.thumb").existsAsFile());

    // "Keep both" twice: photo-1.png, then photo-2.png; the library's photo.png stays as it was.
    services.dialogs->queueAnswer (2);
    import (*panel, {newer});
    const auto& question = services.dialogs->getRecords().back();
    EXPECT_TRUE (question.isQuestion);
    EXPECT_EQ (question.request.title, "'photo.png' is already in the library.");
    EXPECT_EQ (question.request.message, existingText);
    // The order matters to the whole test, as queued answers are indices into this list.
    EXPECT_EQ (question.request.buttons, juce::StringArray ({"Cancel", "Overwrite", "Keep both"}));

    // Escape answers a question with its last button: "Keep both" again.
    services.windows->queueFiles ({newer});
    press (*panel, "importBtn");
    ASSERT_EQ (services.dialogs->getNumPending(), 1);
    // With three buttons the index is 3 - 1 = 2, "Keep both".
    ASSERT_TRUE (
        services.dialogs->answerPending ((int) services.dialogs->getRecords().back().request.buttons.size() - 1));
    ASSERT_TRUE (settle (panel->getGrid().getContent()));

    EXPECT_TRUE (sameBytes (showMedia().getChildFile ("photo-1.png"), newer));
    // photo-1.png was taken by the first round, so the numbering went on to the next free name.
    EXPECT_TRUE (sameBytes (showMedia().getChildFile ("photo-2.png"), newer));
    EXPECT_TRUE (sameBytes (existing, original));
    // In character order '-' comes before '.', which puts the numbered names ahead of photo.png.
    EXPECT_EQ (tileNames (panel->getGrid().getContent()),
               juce::StringArray ({"photo-1.png", "photo-2.png", "photo.png"}));

    // "Cancel", and "Overwrite" then "No", change nothing.
    services.dialogs->queueAnswer (0);
    import (*panel, {newer});
    // Two questions follow each other here: the first 1 is "Overwrite", the second 1 is "No".
    services.dialogs->queueAnswer (1);
    services.dialogs->queueAnswer (1);
    import (*panel, {newer});
    const auto& confirm = services.dialogs->getRecords().back();
    EXPECT_EQ (confirm.request.title, "");
    EXPECT_EQ (confirm.request.message, overwriteText);
    EXPECT_EQ (confirm.request.buttons, juce::StringArray ({"Yes", "No"}));
    EXPECT_EQ (confirm.request.icon, platform::DialogIcon::question);
    EXPECT_TRUE (sameBytes (existing, original));
    // Three pictures and a .thumb for each of them: 3 + 3 = 6, so the two refused imports left
    // nothing behind.
    EXPECT_EQ (libraryNames().size(), 6);

    // "Overwrite" then "Yes": the new file, its old thumbnails gone and made again from it.
    ASSERT_TRUE (showMedia().getChildFile ("photo.png.vthumb").replaceWithText ("stale"));
    // "Overwrite", then 0 for "Yes".
    services.dialogs->queueAnswer (1);
    services.dialogs->queueAnswer (0);
    services.windows->queueFiles ({newer});
    press (*panel, "importBtn");
    // Checked before settle(), so the stale file went with the overwrite itself and not with the
    // later work of the grid.
    EXPECT_FALSE (showMedia().getChildFile ("photo.png.vthumb").exists());
    ASSERT_TRUE (settle (panel->getGrid().getContent()));
    EXPECT_TRUE (sameBytes (showMedia().getChildFile ("photo.png"), newer));
    EXPECT_EQ (identify (showMedia().getChildFile ("photo.png.thumb")), "PNG 256x256");
    // Size alone would not tell the old thumbnail from the new one; blue shows that it was made
    // from the new file.
    EXPECT_EQ (pixelOf (showMedia().getChildFile ("photo.png.thumb"), 128, 128), "srgb(0,0,255)");
    // The tile must hold the new picture as well, not an image kept from before the overwrite.
    auto* tile = tileOf (panel->getGrid().getContent(), "photo.png");
    ASSERT_NE (tile, nullptr);
    EXPECT_EQ (tile->getThumbnail().getPixelAt (128, 128).getBlue(), 255);

    // Names without an extension are numbered at their end.
    writeMediaFile (showMedia().getChildFile ("README"));
    // A clip without an extension still imports, so its name is not what makes it loadable.
    const auto readme = makeClip (outside ("README"), 64, 64, 5);
    services.dialogs->queueAnswer (2);
    import (*panel, {readme});
    EXPECT_TRUE (sameBytes (showMedia().getChildFile ("README-1"), readme));
}

// The two good files stand first and last in the list, with the four bad ones between them, so a
// failure must neither undo what came before nor stop what follows.
TEST_F (MediaPanelTest, FilesThatDoNotLoadAreReportedAndTheOthersImported)
{
    const auto photo = writePicture (outside ("photo.png"), 40, 40, juce::Colours::green);
    const auto notes = writeMediaFile (outside ("notes.txt"));
    const auto clip = makeClip (outside ("clip.webm"), 64, 64, 10);
    // A folder with a picture's extension: the name alone must not get it into the library.
    ASSERT_TRUE (outside ("folder.png").createDirectory());

    // A PNG whose header claims 100000 x 100000 pixels, refused before it is decoded.
    juce::MemoryOutputStream huge;
    const juce::uint8 signature[]{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    huge.write (signature, sizeof (signature));
    // PNG stores width and height as big-endian 32-bit numbers. The data ends right after them, so
    // there are no pixels to decode.
    huge.writeIntBigEndian (100000);
    huge.writeIntBigEndian (100000);
    ASSERT_TRUE (outside ("huge.png").replaceWithData (huge.getData(), huge.getDataSize()));
    ASSERT_FALSE (HasFailure());

    auto panel = openPanel (false);
    import (*panel, {photo, notes, outside ("folder.png"), outside ("huge.png"), outside ("gone.png"), clip});

    // One box for each bad file, in the order of the list. gone.png was never created and stands
    // for a file that vanished after it was chosen.
    EXPECT_EQ (services.titles(), juce::StringArray ({"Could not load 'notes.txt'", "Could not load 'folder.png'",
                                                      "Could not load 'huge.png'", "Could not load 'gone.png'"}));

    for (auto& record : services.dialogs->getRecords())
    {
        EXPECT_FALSE (record.isQuestion);
        EXPECT_EQ (record.request.icon, platform::DialogIcon::warning);
        EXPECT_EQ (record.request.message, notLoadedText);
    }

    EXPECT_EQ (tileNames (panel->getGrid().getContent()), juce::StringArray ({"clip.webm", "photo.png"}));
    // A file that does not load is not copied either.
    EXPECT_FALSE (showMedia().getChildFile ("notes.txt").exists());

    // A show whose media folder went meanwhile: the copy fails without a box and nothing appears.
    ASSERT_TRUE (showMedia().deleteRecursively());
    import (*panel, {writePicture (outside ("late.png"), 20, 20, juce::Colours::red)});
    // Still the four boxes from before: the failed copy adds none.
    EXPECT_EQ (services.titles().size(), 4);
    // The import must not bring the deleted folder back.
    EXPECT_FALSE (showMedia().exists());
    EXPECT_TRUE (panel->getGrid().getContent().getTiles().empty());
}

// Covers the empty answer of the chooser: nothing is copied and no setting changes, yet the grid
// reads the folder again.
TEST_F (MediaPanelTest, ACancelledChooserOnlyRebuildsTheGrid)
{
    // Set beforehand, so the check at the end can tell a setting left alone from one that was
    // cleared.
    setSetting (Setting::mediaImportDir, outside ({}).getFullPathName());
    auto panel = openPanel (false);
    EXPECT_TRUE (panel->getGrid().getContent().getTiles().empty());

    // A file that came meanwhile shows after the chooser was cancelled.
    writePicture (showMedia().getChildFile ("new.png"), 20, 20, juce::Colours::red);
    import (*panel, {});
    EXPECT_EQ (tileNames (panel->getGrid().getContent()), juce::StringArray ({"new.png"}));
    EXPECT_EQ (getSettingText (Setting::mediaImportDir), outside ({}).getFullPathName());
    EXPECT_TRUE (services.titles().isEmpty());
}

// Covers the end of the numbering: the search stops at 10000, the clashing file is given up and
// the rest of the list still goes in.
TEST_F (MediaPanelTest, WhenEveryNumberedNameIsTakenTheFileIsSkippedWithAWarning)
{
    writePicture (showMedia().getChildFile ("photo.png"), 20, 20, juce::Colours::red);

    // Empty files are enough, since it is the taken name that counts and not the contents.
    for (int n = 1; n <= 10000; ++n)
        ASSERT_TRUE (showMedia().getChildFile ("photo-" + juce::String (n) + ".png").create());

    const auto photo = writePicture (outside ("photo.png"), 30, 30, juce::Colours::blue);
    const auto other = writePicture (outside ("other.png"), 30, 30, juce::Colours::blue);
    auto panel = openPanel (false);

    // One answer serves the whole import, because other.png clashes with nothing.
    services.dialogs->queueAnswer (2);
    import (*panel, {photo, other});
    EXPECT_EQ (services.titles(),
               juce::StringArray ({"'photo.png' is already in the library.", "Could not add 'photo.png'"}));
    EXPECT_EQ (services.last().icon, platform::DialogIcon::warning);
    // The warning names the last number that was tried.
    EXPECT_TRUE (services.last().message.contains ("photo-10000.png")) << services.last().message;
    EXPECT_FALSE (showMedia().getChildFile ("photo-10001.png").exists());
    // Comes after photo.png in the list, so skipping one file does not end the import.
    EXPECT_TRUE (sameBytes (showMedia().getChildFile ("other.png"), other));
}

// Goes through the cases in turn: nothing selected, named by a preset, refused by the user,
// confirmed, matched only in part, and shown by the scene. Each file plays one part, so its fate
// can be checked by name.
TEST_F (MediaPanelTest, DeletionAsksAndRefusesFilesInUse)
{
    for (const auto* name : {"a.png", "b.png", "used.png", "old.png", "shown.png"})
        writePicture (showMedia().getChildFile (name), 20, 20, juce::Colours::red);

    // The presets name used.png as it is, and old.png only inside an older full path.
    ASSERT_TRUE (writePreset (showPresets().getChildFile ("Bank/p.prt"),
                              {{"FxImage", "used.png"}, {"FxImage", "C:/old/old.png"}}));
    auto panel = openPanel (false);
    // Opening the manage window filled this list by scanning the presets. The paths stay as the
    // presets hold them, so the old full path is not shortened.
    EXPECT_EQ (fx::usedMediaPaths(), juce::StringArray ({"used.png", "C:/old/old.png"}));
    // Kept through the deletions below, while tiles are looked up by name again each time.
    auto& content = panel->getGrid().getContent();
    EXPECT_TRUE (tileOf (content, "used.png")->isInUse());
    // The preset's path is C:/old/old.png; that it ends in this file's name is enough to mark the
    // tile.
    EXPECT_TRUE (tileOf (content, "old.png")->isInUse());
    EXPECT_FALSE (tileOf (content, "a.png")->isInUse());

    press (*panel, "deleteBtn");
    EXPECT_EQ (services.titles(), juce::StringArray ({"Nothing selected!"}));
    EXPECT_EQ (services.last().message, "Please select a media file to delete.");
    EXPECT_EQ (services.last().icon, platform::DialogIcon::warning);

    clickTile (content, "used.png");
    press (*panel, "deleteBtn");
    // Refused without a question, so no answer is queued here.
    EXPECT_EQ (services.last().title, "Media file in use");
    EXPECT_EQ (services.last().message, "'used.png' is used in at least one preset, it cannot be safely deleted.");
    EXPECT_TRUE (showMedia().getChildFile ("used.png").existsAsFile());

    // "No" keeps the file; "Yes" deletes the one asked about, whatever is selected by then, with its
    // thumbnails, and the grid follows.
    clickTile (content, "used.png");
    clickTile (content, "a.png");
    press (*panel, "deleteBtn");
    // The box is left open on purpose, to let the test act between the question and its answer.
    ASSERT_EQ (services.dialogs->getNumPending(), 1);
    EXPECT_EQ (services.last().title, "Really delete selected media file?");
    EXPECT_EQ (services.last().message, "Do you really want to delete 'a.png'?");
    EXPECT_EQ (services.last().icon, platform::DialogIcon::question);
    EXPECT_TRUE (services.dialogs->answerPending (1));
    EXPECT_TRUE (showMedia().getChildFile ("a.png").existsAsFile());

    // Asks about a.png. The selection moves to b.png while the box is open, and the answer must
    // still apply to a.png.
    press (*panel, "deleteBtn");
    clickTile (content, "a.png");
    clickTile (content, "b.png");
    // Put there by hand, so that both kinds of thumbnail have to be removed with the file.
    ASSERT_TRUE (showMedia().getChildFile ("a.png.vthumb").replaceWithText ("stale"));
    EXPECT_TRUE (services.dialogs->answerPending (0));
    EXPECT_FALSE (showMedia().getChildFile ("a.png").exists());
    EXPECT_FALSE (showMedia().getChildFile ("a.png.thumb").exists());
    EXPECT_FALSE (showMedia().getChildFile ("a.png.vthumb").exists());
    EXPECT_TRUE (showMedia().getChildFile ("b.png").existsAsFile());
    EXPECT_EQ (tileNames (content), juce::StringArray ({"b.png", "old.png", "shown.png", "used.png"}));

    // A partial match marks the tile but does not stop the deletion.
    clickTile (content, "old.png");
    services.dialogs->queueAnswer (0);
    press (*panel, "deleteBtn");
    // used.png, which a preset names exactly, was refused; this one has a marked tile but goes
    // after a plain "Yes".
    EXPECT_FALSE (showMedia().getChildFile ("old.png").exists());

    // A file that a picture layer of the scene shows is not pulled from under it.
    auto* spaceFx = SpaceFx::getInstance();
    {
        auto layer = std::make_unique<FxImage>();
        layer->setPath ("shown.png");
        // Makes sure the layer really points at the library's file; otherwise the refusal below
        // would prove nothing.
        ASSERT_EQ (juce::File (layer->getResolvedPath()), showMedia().getChildFile ("shown.png"));
        // The edit ends with this block, so the layer is in the scene and the edit is over before
        // the deletion is tried.
        SpaceFx::ScopedSceneEdit edit (*spaceFx, false);
        edit.displayed().addShape (std::move (layer));
    }

    clickTile (content, "shown.png");
    // Unlike a file named by a preset, this one is asked about first; the refusal comes after
    // "Yes".
    services.dialogs->queueAnswer (0);
    press (*panel, "deleteBtn");
    EXPECT_EQ (services.last().title, "Delete failed");
    EXPECT_EQ (services.last().message, "'shown.png' is in use and cannot be deleted.");
    EXPECT_TRUE (showMedia().getChildFile ("shown.png").existsAsFile());
    // The thumbnail has to survive too: a refused deletion leaves file, thumbnail and tile
    // together.
    EXPECT_TRUE (showMedia().getChildFile ("shown.png.thumb").existsAsFile());
    EXPECT_NE (tileOf (content, "shown.png"), nullptr);

    // The window goes before the scene's singleton, so it never outlives it. The content reference
    // is dead from here on.
    panel.reset();
    SpaceFx::deleteInstance();
}

// Follows the answer through its states: provisional after a click, confirmed by a double click or
// "Use selected", cancelled, and reset by a preselection. The listener is told in each case but
// the last.
TEST_F (MediaPanelTest, PickModeHandsItsListenerTheChoice)
{
    for (const auto* name : {"a.png", "b.png"})
        writePicture (showMedia().getChildFile (name), 20, 20, juce::Colours::red);

    auto panel = openPanel (true, true, false);
    auto& content = panel->getGrid().getContent();
    Answers answers;
    panel->addChangeListener (&answers);

    // A click is a provisional choice; a double click confirms it.
    clickTile (content, "a.png");
    // Asserted, since the lines below call back() on the list.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.seen.size() == 1; }));
    EXPECT_TRUE (answers.seen.back().provisional);
    EXPECT_FALSE (answers.seen.back().cancelled);
    EXPECT_EQ (answers.seen.back().chosen, "a.png");

    doubleClickTile (content, "b.png");
    // Waits for a confirmed answer and not for a count, so provisional messages sent on the way by
    // the double click do no harm.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !answers.seen.back().provisional; }));
    EXPECT_EQ (answers.seen.back().chosen, "b.png");

    // A preselection clears the answer and says nothing; "Use selected" with nothing selected
    // hands back an empty name.
    answers.seen.clear();
    panel->preselect ("a.png");
    // Silence can only be judged after the loop has run for a while; a message sent by preselect()
    // would have arrived by then.
    runMessageLoop (100);
    EXPECT_TRUE (answers.seen.empty());
    EXPECT_EQ (panel->getGrid().getSelectedName(), "a.png");
    // The selection in the grid and the answer are separate: a.png is selected, but nothing has
    // been chosen yet.
    EXPECT_EQ (panel->getChosenName(), "");
    EXPECT_FALSE (panel->isProvisional());

    panel->preselect ({});
    press (*panel, "useBtn");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.seen.size() == 1; }));
    EXPECT_EQ (answers.seen.back().chosen, "");
    // A confirmed answer can thus carry an empty name, and a listener has to be ready for it.
    EXPECT_FALSE (answers.seen.back().provisional);

    press (*panel, "cancelBtn");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.seen.size() == 2; }));
    EXPECT_TRUE (answers.seen.back().cancelled);

    panel->preselect ("b.png");
    // Without this reset, a window used again would still read as cancelled from its last visit.
    EXPECT_FALSE (panel->isCancelled());
    press (*panel, "useBtn");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answers.seen.size() == 3; }));
    EXPECT_EQ (answers.seen.back().chosen, "b.png");
    EXPECT_FALSE (answers.seen.back().cancelled);

    // Real input on the desktop: a click on a tile.
    panel->preselect ({});
    // Cleared so that the condition of the click below, a list that is not empty, can be met by
    // the new message alone.
    answers.seen.clear();
    ASSERT_TRUE (showOnDesktop (*panel, {100, 100, 800, 500}));
    auto* tile = tileOf (content, "b.png");
    ASSERT_TRUE (realClick (*tile, tile->getLocalBounds().getCentre(), [&] { return !answers.seen.empty(); }));
    EXPECT_EQ (answers.seen.back().chosen, "b.png");
    EXPECT_TRUE (answers.seen.back().provisional);
    panel->removeFromDesktop();
    // answers was declared after panel and is therefore destroyed before it; taken off here, it
    // leaves no dangling listener behind.
    panel->removeChangeListener (&answers);
}

TEST_F (MediaPanelTest, TheTipIsShownOncePerProcessUntilItIsTurnedOff)
{
    // A stored value turns the tip off, as the end of this test shows, so the test has to start
    // without one.
    getUserSettings().removeValue ("mediaWinTip");

    struct Case
    {
        int answer;
        bool stored;
    };

    // The order matters: "Don't show tip again" stores the setting, after which no further case
    // would see a tip.
    for (const auto& c : {Case{0, false}, Case{1, true}})
    {
        // Clears the process's memory of the tip, which stands for a new start of the program.
        MediaPanel::forgetTipShown();
        // The records pile up over both cases, so each case counts from where it began.
        const auto before = services.dialogs->getRecords().size();
        services.dialogs->queueAnswer (c.answer);
        {
            // The constructor is enough to show the tip, which is why its answer was queued
            // before. The record outlasts the window.
            MediaPanel first;
        }

        ASSERT_EQ (services.dialogs->getRecords().size(), before + 1);
        const auto& tip = services.dialogs->getRecords().back().request;
        EXPECT_EQ (tip.title, "Lumora Tip");
        EXPECT_EQ (tip.icon, platform::DialogIcon::info);
        EXPECT_EQ (tip.buttons, juce::StringArray ({"OK", "Don't show tip again"}));
        EXPECT_TRUE (tip.message.startsWith ("The media window is where you manage the images and videos available "
                                             "to your presets. Each show has its own private collection of media "
                                             "files.\n\nVideos must be in WebM format, encoded as VP8 or VP9."));
        EXPECT_TRUE (tip.message.endsWith ("Files marked with red bars are in use by at least one preset and cannot "
                                           "be deleted."));
        EXPECT_EQ (hasSetting (Setting::mediaWinTip), c.stored);

        // A second window of the same process shows none.
        MediaPanel second;
        // Holds after "OK" as well, which stores nothing: within a process the tip is remembered
        // without the setting.
        EXPECT_EQ (services.dialogs->getRecords().size(), before + 1);
    }

    // Turned off, it stays off in a new process too.
    MediaPanel::forgetTipShown();
    // Forgetting the process's memory leaves the stored setting alone, and it is the setting that
    // keeps the tip away.
    EXPECT_EQ (getSettingInt (Setting::mediaWinTip), 1);
    const auto before = services.dialogs->getRecords().size();
    MediaPanel third;
    EXPECT_EQ (services.dialogs->getRecords().size(), before);
}

// The list of live windows is shared by the whole process. Constructors add to it and destructors
// take away, so the test checks it while windows come and go.
TEST_F (MediaPanelTest, LiveWindowsAreListedAndRebuiltTogether)
{
    auto manage = openPanel (false);
    auto pickImages = openPanel (true, true, false);
    {
        MediaPanel passing;
        // Listed in the order in which they were made, which the comparison depends on.
        EXPECT_EQ (MediaPanel::getLivePanels(), juce::Array<MediaPanel*> (manage.get(), pickImages.get(), &passing));
    }
    EXPECT_EQ (MediaPanel::getLivePanels(), juce::Array<MediaPanel*> (manage.get(), pickImages.get()));

    // A picture imported in the manage window shows in the others once they are rebuilt; the
    // scan of a manage window leaves pick windows' list alone.
    import (*manage, {writePicture (outside ("new.png"), 20, 20, juce::Colours::red)});
    // An import does not reach the other windows by itself; they show it after
    // rebuildLivePanels().
    EXPECT_TRUE (pickImages->getGrid().getContent().getTiles().empty());
    MediaPanel::rebuildLivePanels (manage.get());
    // The rebuilt grid needs the message loop to finish, so its tiles are read after it has
    // settled.
    EXPECT_TRUE (settle (pickImages->getGrid().getContent()));
    EXPECT_EQ (tileNames (pickImages->getGrid().getContent()), juce::StringArray ({"new.png"}));

    // A made-up entry that no preset scan would produce here: if opening the pick window scanned
    // again, it would be gone.
    fx::usedMediaPaths() = {"kept"};
    auto pickVideos = openPanel (true, false, true);
    EXPECT_EQ (fx::usedMediaPaths(), juce::StringArray ({"kept"}));
    // The library holds a single picture and this window shows videos, so a message takes the
    // place of the tiles.
    EXPECT_TRUE (pickVideos->getGrid().getContent().getMessageLabel().isVisible());

    manage.reset();
    // Removing the first window leaves the order of the others as it was.
    EXPECT_EQ (MediaPanel::getLivePanels(), juce::Array<MediaPanel*> (pickImages.get(), pickVideos.get()));
}
} // namespace
} // namespace lumora::test::mediawindow
