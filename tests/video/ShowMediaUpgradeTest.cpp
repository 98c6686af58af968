// The upgrade of an older show to a media library of its own: what is copied, under which names,
// how the presets are rewritten (read back with Python's xml.etree), and what is refused or left
// alone when files are missing, hostile or cannot be written.

#include "video/media/ShowMediaUpgrade.h"

#include "platform/GlobalStatics.h"
#include "platform/Settings.h"
#include "video/media/FxMediaPath.h"
#include "video/media/MediaLibrary.h"

#include "FileSizeLimit.h"
#include "MediaPresetFiles.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lumora::test::MediaLayer;
using lumora::test::pathsReadByPython;
using lumora::test::RecordingProgress;
using lumora::test::writeMediaFile;
using lumora::test::writePreset;

// Months count from zero here, so this is noon on 1 January 2020. A time this far back cannot be
// mistaken for that of a write made during the test, and whole seconds survive file systems that
// store coarse times.
const juce::Time longAgo (2020, 0, 1, 12, 0, 0);

// Every test works below one temporary root: the media library, the files to be brought in and a
// data folder are kept apart there. Presets are written first, upgrade() runs once they are in
// place, and the results are read back from disk as well as from the report.
class ShowMediaUpgradeTest : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because library() is a path below the folders it prepares.
        // The media folder setting is stored before initMediaFolder() runs, so that it points at
        // the temporary library and not at a folder of the user.
        TempFolderTest::SetUp();
        createSettings();
        setSetting (Setting::mediaFolder, library().getFullPathName());
        initMediaFolder();
    }

    void TearDown() override { releaseSettings(); }

    juce::File library() const { return folders.root().getChildFile ("Media Library"); }
    // These files lie beside the library and not in it, so a preset that names one by its full
    // path has something to bring in. Subfolders in the path allow two files of the same name,
    // such as x/a.png and y/a.png.
    juce::File outside (const juce::String& path) const { return folders.root().getChildFile ("outside/" + path); }
    static juce::File showFolder (const juce::String& show = "Old") { return fx::showPresetFolderPath (show); }
    static juce::File showMedia (const juce::String& show = "Old") { return fx::showMediaFolderPath (show); }

    // Both folders are derived from the show's name, as for a real show. Tests that need an
    // unusual media folder call fx::upgradeShowMedia() themselves.
    static fx::ShowMediaUpgradeReport upgrade (const juce::String& show = "Old",
                                               fx::MediaJobProgress* progress = nullptr)
    {
        return fx::upgradeShowMedia (show, fx::showPresetFolderPath (show), fx::showMediaFolderPath (show), progress);
    }

    /** Writes a preset of the show "Old" at the path below its folder. */
    static juce::File preset (const juce::String& path, const std::vector<MediaLayer>& layers)
    {
        const auto file = showFolder().getChildFile (path);
        // A failed write is recorded with EXPECT and not ASSERT, because ASSERT returns without a
        // value and cannot be used in a function that returns one.
        EXPECT_TRUE (writePreset (file, layers)) << path;
        return file;
    }

    /** The paths of the preset's picture and video layers, in document order (read by Python). */
    juce::StringArray pathsIn (const juce::File& file) const { return pathsReadByPython (file, folders.root()); }

    /** The names of the files in the show's media folder, sorted. */
    static juce::StringArray libraryFiles (const juce::String& show = "Old")
    {
        juce::StringArray names;

        // Folders are listed too, so a stray subfolder would make a comparison fail. The search
        // does not descend into them.
        for (auto& file : showMedia (show).findChildFiles (juce::File::findFilesAndDirectories, false, "*", {}))
            names.add (file.getFileName());

        // The sort is by character code. A hyphen comes before a full stop, so "a-1.png" stands
        // before "a.png", while "notes" stands before the longer "notes-1". Expected lists have to
        // follow this order.
        names.sort (false);
        return names;
    }

    static juce::File writeText (const juce::File& file, const juce::String& text)
    {
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    static bool sameContent (const juce::File& a, const juce::File& b)
    {
        // A missing file reads as an empty string, so without the existence check a missing copy
        // would equal an empty original. Just the first argument is checked: pass the copy first
        // and the original second.
        return a.existsAsFile() && a.loadFileAsString() == b.loadFileAsString();
    }

    /** A file's bytes and modification time, to show that it was not touched. */
    struct Snapshot
    {
        // The text is read and the time set back at construction, so take the snapshot after the
        // file has its final content. Any later write by the test itself would also count as a
        // touch.
        explicit Snapshot (const juce::File& f) : file (f), text (f.loadFileAsString())
        {
            EXPECT_TRUE (f.setLastModificationTime (longAgo));
        }

        ::testing::AssertionResult untouched() const
        {
            if (file.loadFileAsString() != text)
                return ::testing::AssertionFailure() << file.getFullPathName() << " was rewritten";

            // This catches a rewrite that produced the same text: the upgrade must not save a
            // preset again when none of its references changed.
            if (file.getLastModificationTime() != longAgo)
                return ::testing::AssertionFailure() << file.getFullPathName() << " has a new modification time";

            return ::testing::AssertionSuccess();
        }

        juce::File file;
        juce::String text;
    };
};

//==============================================================================
TEST_F (ShowMediaUpgradeTest, BringsFilesFromOutsideIntoTheShowAndLeavesOtherPresetsAlone)
{
    const auto a = writeMediaFile (outside ("pics/a.png"));
    const auto b = writeMediaFile (outside ("pics/b.png"));
    const auto clip = writeMediaFile (outside ("clips/c.webm"));

    const auto withMedia =
        preset ("Bank 1/with media.prt",
                {{"FxImage", a.getFullPathName()}, {"FxText", std::nullopt}, {"FxVPX", clip.getFullPathName()}});
    const auto mixed = preset ("Bank 2/mixed.prt", {{"FxImage", b.getFullPathName()}, {"FxImage", "C:/pics/gone.png"}});
    const Snapshot noMedia (preset ("Bank 1/no media.prt", {{"FxText", std::nullopt}}));
    const Snapshot bareName (preset ("Bank 2/bare name.prt", {{"FxImage", "already.png"}}));
    // This lies among the presets but does not end in .prt. It must be neither counted nor
    // changed, which is why four presets are expected below and not five.
    const Snapshot notAPreset (writeMediaFile (showFolder().getChildFile ("Bank 1/bank.xml")));
    // The preset is parsed before the upgrade, since the file on disk is about to be replaced and
    // the comparison at the end needs its old form.
    const auto originalMixed = juce::XmlDocument::parse (mixed);

    const auto report = upgrade();

    EXPECT_TRUE (report.succeeded()) << report.describeFailures();
    EXPECT_EQ (report.presetsFound, 4);
    // "with media" and "mixed" each gain at least one library name. The other two have no
    // reference that can be brought in, so they are found but not rewritten.
    EXPECT_EQ (report.rewrittenPresets.size(), 2);
    EXPECT_EQ (libraryFiles(), juce::StringArray ({"a.png", "b.png", "c.webm"}));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("a.png"), a));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("b.png"), b));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("c.webm"), clip));

    EXPECT_EQ (pathsIn (withMedia), juce::StringArray ({"a.png", "c.webm"}));
    // One preset can be upgraded in part: the picture that exists gets its library name, and the
    // one that does not keeps its path to the letter.
    EXPECT_EQ (pathsIn (mixed), juce::StringArray ({"b.png", "C:/pics/gone.png"}));
    EXPECT_TRUE (noMedia.untouched());
    EXPECT_TRUE (bareName.untouched());
    EXPECT_TRUE (notAPreset.untouched());
    EXPECT_TRUE (a.existsAsFile() && b.existsAsFile() && clip.existsAsFile()) << "the originals stay where they were";

    // Only the references changed: the rest of the preset reads back as it was.
    ASSERT_NE (originalMixed, nullptr);
    // The same single change is made by hand to the old document. The lookup returns the first
    // FxImage, the one that named b.png, so the second one with the missing picture stays as it
    // was.
    originalMixed->getChildByName ("DmxUniverse")
        ->getChildByName ("SpaceFx")
        ->getChildByName ("FxImage")
        ->setAttribute ("path", "b.png");
    const auto rewritten = juce::XmlDocument::parse (mixed);
    ASSERT_NE (rewritten, nullptr);
    // Passing false means that the order of attributes counts too, so a rewrite that merely
    // shuffled them would fail here.
    EXPECT_TRUE (rewritten->isEquivalentTo (originalMixed.get(), false));
    EXPECT_EQ (pathsIn (mixed).size(), 2) << "python reads the rewritten file as XML";
}

TEST_F (ShowMediaUpgradeTest, AFileUsedManyTimesIsCopiedOnce)
{
    const auto a = writeMediaFile (outside ("pics/a.png"));
    const auto first = preset ("1.prt", {{"FxImage", a.getFullPathName()}});
    const auto second = preset ("Bank/2.prt", {{"FxImage", a.getFullPathName()}, {"FxImage", a.getFullPathName()}});

    const auto report = upgrade();

    // Three references in two presets lead to one entry: the name given to a source file is
    // remembered for the whole upgrade, not just within a preset. Without that, later references
    // would end up as a-1.png and a-2.png.
    EXPECT_EQ (report.copiedFiles, juce::StringArray ({"a.png"}));
    EXPECT_EQ (libraryFiles(), juce::StringArray ({"a.png"}));
    EXPECT_EQ (pathsIn (first), juce::StringArray ({"a.png"}));
    EXPECT_EQ (pathsIn (second), juce::StringArray ({"a.png", "a.png"}));
}

TEST_F (ShowMediaUpgradeTest, FilesOfTheSameNameGetNumberedNamesAndEachPresetItsOwnCopy)
{
    const auto xa = writeMediaFile (outside ("x/a.png"));
    const auto ya = writeMediaFile (outside ("y/a.png"));
    // Names without an extension are covered as well: the number then goes at the very end, giving
    // "notes-1", where "a.png" becomes "a-1.png".
    const auto xn = writeMediaFile (outside ("x/notes"));
    const auto yn = writeMediaFile (outside ("y/notes"));

    // Presets are taken in path order: 1, 2, 3.
    const auto one = preset ("1.prt", {{"FxImage", xa.getFullPathName()}, {"FxVPX", xn.getFullPathName()}});
    // y/a.png comes first and finds a.png taken by preset 1, so it becomes a-1.png. x/a.png is
    // already known and keeps a.png, although it is met after the other file here.
    const auto two = preset (
        "2.prt",
        {{"FxImage", ya.getFullPathName()}, {"FxImage", xa.getFullPathName()}, {"FxVPX", yn.getFullPathName()}});
    // y/a.png was named while preset 2 was handled, so this preset must reuse a-1.png and not
    // start an a-2.png.
    const auto three = preset ("3.prt", {{"FxImage", ya.getFullPathName()}});

    const auto report = upgrade();

    EXPECT_TRUE (report.succeeded()) << report.describeFailures();
    EXPECT_EQ (libraryFiles(), juce::StringArray ({"a-1.png", "a.png", "notes", "notes-1"}));
    EXPECT_EQ (pathsIn (one), juce::StringArray ({"a.png", "notes"}));
    EXPECT_EQ (pathsIn (two), juce::StringArray ({"a-1.png", "a.png", "notes-1"}));
    EXPECT_EQ (pathsIn (three), juce::StringArray ({"a-1.png"}));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("a.png"), xa));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("a-1.png"), ya));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("notes-1"), yn));
}

TEST_F (ShowMediaUpgradeTest, LegacyRelativePathsComeFromTheDataFoldersMediaFolder)
{
    // The reference "../clips/intro.webm" is found at Media/clips/intro.webm in the data folder,
    // so its leading "../" does not lead out of the Media folder.
    const auto intro = writeMediaFile (folders.dataFolder().getChildFile ("Media/clips/intro.webm"));
    const auto file = preset ("p.prt", {{"FxVPX", "../clips/intro.webm"}, {"FxImage", "../clips/none.png"}});

    const auto report = upgrade();

    EXPECT_EQ (pathsIn (file), juce::StringArray ({"intro.webm", "../clips/none.png"}));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("intro.webm"), intro));
    // A missing file is reported with the text that the preset holds, not with the path at which
    // it was looked for.
    EXPECT_EQ (report.missingFiles, juce::StringArray ({"../clips/none.png"}));
}

TEST_F (ShowMediaUpgradeTest, TheNameIsTakenAfterTheLastSlashOrBackslash)
{
    // On this system a backslash is part of a file name: the file exists under its literal name,
    // and its library name is what follows the backslash.
    const auto literal = writeMediaFile (outside ("pics\\b.jpg"));
    // After the last slash alone the name would be "pics\b.jpg", which is no plain name and would
    // be refused. Cutting at the backslash as well leaves "b.jpg".
    const auto file = preset ("p.prt", {{"FxImage", literal.getFullPathName()}});

    upgrade();

    EXPECT_EQ (pathsIn (file), juce::StringArray ({"b.jpg"}));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("b.jpg"), literal));
}

TEST_F (ShowMediaUpgradeTest, WindowsAndRelativePathsAreMissingFilesNeverTakenFromTheWorkingFolder)
{
    // The working folder holds files at every one of those paths; none may be picked up.
    const auto cwd = folders.root().getChildFile ("cwd");
    // On this system "C:/pics/a.png" is a file in a folder called "C:", while "C:\pics\b.jpg" and
    // "D:x.png" are single file names. Each path would therefore resolve if it were taken relative
    // to the working folder.
    for (auto* path : {"C:/pics/a.png", "C:\\pics\\b.jpg", "pics/c.png", "c.png", "D:x.png"})
        writeMediaFile (cwd.getChildFile (path));

    const Snapshot file (preset ("p.prt", {{"FxImage", "C:/pics/a.png"},
                                           {"FxImage", "C:\\pics\\b.jpg"},
                                           {"FxImage", "pics/c.png"},
                                           {"FxImage", "c.png"},
                                           {"FxVPX", "D:x.png"}}));

    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (cwd.setAsCurrentWorkingDirectory());
    const auto report = upgrade();
    // The working folder belongs to the whole process. It is put back before any expectation is
    // checked, so that the temporary folder does not stay current for later tests.
    previous.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (file.untouched());
    EXPECT_TRUE (report.mediaFolderReady);
    EXPECT_TRUE (libraryFiles().isEmpty());
    EXPECT_EQ (report.missingFiles.size(), 5);
    EXPECT_TRUE (report.succeeded()) << "a missing file is not a failure of the upgrade";
}

TEST_F (ShowMediaUpgradeTest, PresetsWithoutSceneMediaOrExistingFilesStayUntouched)
{
    // This file exists and is named by the malformed preset and by the one without a scene. They
    // stay untouched because of their structure, then, and not because the picture is missing.
    const auto good = writeMediaFile (outside ("ok.png"));
    const Snapshot missing (preset ("missing.prt", {{"FxImage", outside ("gone.png").getFullPathName()}}));
    // Two forms of having no picture are tried: a layer given no path at all and a layer whose
    // path is empty.
    const Snapshot noPath (preset ("no path.prt", {{"FxImage", std::nullopt}, {"FxVPX", juce::String()}}));
    // The path leads to the folder that holds ok.png. It exists, yet it is not a file, so
    // existence alone must not be enough for a copy.
    const Snapshot folderPath (preset ("folder.prt", {{"FxImage", outside ({}).getFullPathName()}}));
    // None of the four elements is closed, so the text does not parse. A file that cannot be read
    // as XML is left as it is, even though a usable path can be seen in it.
    const Snapshot malformed (
        writeText (showFolder().getChildFile ("malformed.prt"),
                   "<FenwoldPreset><DmxUniverse><SpaceFx><FxImage path=\"" + good.getFullPathName() + "\">"));
    // The picture stands beside an empty DmxUniverse and not inside a SpaceFx element, so it is
    // not one of the scene's layers and its path is not followed.
    const Snapshot noScene (
        writeText (showFolder().getChildFile ("no scene.prt"),
                   "<FenwoldPreset><DmxUniverse/><FxImage path=\"" + good.getFullPathName() + "\"/></FenwoldPreset>"));

    const auto report = upgrade();

    EXPECT_TRUE (report.rewrittenPresets.isEmpty());
    EXPECT_TRUE (missing.untouched());
    EXPECT_TRUE (noPath.untouched());
    EXPECT_TRUE (folderPath.untouched());
    EXPECT_TRUE (malformed.untouched());
    EXPECT_TRUE (noScene.untouched());
    EXPECT_TRUE (libraryFiles().isEmpty());
}

TEST_F (ShowMediaUpgradeTest, TheRootElementsNameIsNotChecked)
{
    const auto a = writeMediaFile (outside ("a.png"));
    const auto file =
        writeText (showFolder().getChildFile ("old root.prt"),
                   lumora::test::presetText ({{"FxImage", a.getFullPathName()}}).replace ("FenwoldPreset", "CmPreset"));

    upgrade();

    EXPECT_EQ (pathsIn (file), juce::StringArray ({"a.png"}));
}

TEST_F (ShowMediaUpgradeTest, TheDefaultShowIsReadFromTheDataFoldersPresetsFolder)
{
    const auto a = writeMediaFile (outside ("a.png"));
    // This show's presets lie in the data folder, unlike those of other shows, but its media still
    // goes to a folder of its own in the library, named after the show.
    const auto file = folders.dataFolder().getChildFile ("Presets/Bank/p.prt");
    ASSERT_TRUE (writePreset (file, {{"FxImage", a.getFullPathName()}}));

    const auto report = upgrade ("Default Show");

    EXPECT_EQ (report.rewrittenPresets, juce::StringArray ({file.getFullPathName()}));
    EXPECT_EQ (pathsIn (file), juce::StringArray ({"a.png"}));
    EXPECT_TRUE (sameContent (library().getChildFile ("Default Show/a.png"), a));
}

TEST_F (ShowMediaUpgradeTest, AShowWithoutPresetsGetsAnEmptyMediaFolder)
{
    ASSERT_TRUE (showFolder().createDirectory());

    const auto report = upgrade();

    EXPECT_TRUE (report.succeeded());
    EXPECT_EQ (report.presetsFound, 0);
    // The media folder is made even when there is nothing to copy, so that it can be relied on
    // once the upgrade has succeeded.
    EXPECT_TRUE (showMedia().isDirectory());
}

//==============================================================================
TEST (MediaFileNameTest, OnlyPlainNamesCanBeLibraryFiles)
{
    // Two dots are refused as the whole name but allowed within one, as in "..a.png". Both kinds
    // of slash are refused on every system, and so are a line break and a tab.
    const std::pair<const char*, bool> cases[] = {
        {"a.png", true},    {"my clip.webm", true}, {"..a.png", true}, {"a..png", true},
        {"", false},        {".", false},           {"..", false},     {"../a.png", false},
        {"x/a.png", false}, {"x\\a.png", false},    {"a\nb", false},   {"a\tb.png", false},
    };

    for (auto& [name, expected] : cases)
        EXPECT_EQ (fx::isPlainMediaFileName (name), expected) << juce::String (name).quoted();
}

TEST_F (ShowMediaUpgradeTest, ANameThatIsNotAPlainFileNameIsRefusedAndNothingIsWrittenElsewhere)
{
    // A file whose name holds a line break exists on this system, but cannot be a library name.
    const auto odd = writeMediaFile (outside ("x/line\nbreak.png"));
    // The last three paths lead to folders and are passed over as such. The first is the one
    // existing file, so refusedNames below must hold it alone.
    const Snapshot file (preset ("p.prt", {{"FxImage", odd.getFullPathName()},
                                           {"FxImage", outside ("x").getFullPathName() + "/.."},
                                           {"FxImage", outside ("x").getFullPathName() + "/."},
                                           {"FxImage", outside ("x").getFullPathName() + "/"}}));

    const auto report = upgrade();

    EXPECT_TRUE (file.untouched());
    EXPECT_EQ (report.refusedNames, juce::StringArray ({odd.getFullPathName()}));
    // A refused name counts as a failure because the file is there but was not brought in. A
    // missing file, by contrast, leaves the upgrade successful.
    EXPECT_FALSE (report.succeeded());
    EXPECT_TRUE (libraryFiles().isEmpty());
    // The search goes through subfolders too, so the single entry is the show's own folder and
    // nothing lies in it or beside it.
    EXPECT_EQ (library().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1) << "only Old";
}

TEST_F (ShowMediaUpgradeTest, CopyIntoTheLibraryTakesOnlyPlainNames)
{
    const auto a = writeMediaFile (outside ("a.png"));

    // If it were let through, "../evil.png" would land in the library beside the show's folder,
    // and "sub/evil.png" would need a new subfolder. Both places are checked after the loop.
    for (auto* name : {"../evil.png", "sub/evil.png", "..", ".", "", "\\evil.png"})
        EXPECT_FALSE (fx::copyIntoShowMediaLibrary ("Old", a.getFullPathName(), name)) << name;

    // Here the names are fine and the sources are not: the first path is not absolute on this
    // system, and the second names a file that does not exist.
    EXPECT_FALSE (fx::copyIntoShowMediaLibrary ("Old", "C:/pics/a.png", "a.png"));
    EXPECT_FALSE (fx::copyIntoShowMediaLibrary ("Old", outside ("none.png").getFullPathName(), "none.png"));
    EXPECT_FALSE (library().getChildFile ("evil.png").exists());
    EXPECT_FALSE (showMedia().getChildFile ("sub").exists());

    EXPECT_TRUE (fx::copyIntoShowMediaLibrary ("Old", a.getFullPathName(), "copy.png"));
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("copy.png"), a));
}

TEST_F (ShowMediaUpgradeTest, AFileOfTheLibraryIsKeptButOneOfALookAlikeFolderIsCopied)
{
    const auto own = writeMediaFile (showMedia().getChildFile ("own.png"));
    const auto other = writeMediaFile (library().getChildFile ("Old Two/other.png"));

    // The source already is the target, so the call succeeds without copying. It must neither fail
    // nor add a numbered second file.
    EXPECT_TRUE (fx::copyIntoShowMediaLibrary ("Old", own.getFullPathName(), "own.png"));
    EXPECT_EQ (libraryFiles(), juce::StringArray ({"own.png"}));

    // "Old Two/other.png" contains the text of the show's folder, yet lies outside it.
    EXPECT_TRUE (fx::copyIntoShowMediaLibrary ("Old", other.getFullPathName(), "other.png"));
    EXPECT_EQ (libraryFiles(), juce::StringArray ({"other.png", "own.png"}));
}

TEST_F (ShowMediaUpgradeTest, FilesAlreadyInTheLibraryAreKeptAndNeverReplaced)
{
    const auto own = writeMediaFile (showMedia().getChildFile ("own.png"));
    const auto sameName = writeMediaFile (outside ("own.png"));
    // The first path is a full path into the show's own media folder. It is shortened to "own.png"
    // with no copy made, whereas the outside file of the same name has to move on to "own-1.png".
    const auto file = preset ("p.prt", {{"FxImage", own.getFullPathName()}, {"FxImage", sameName.getFullPathName()}});
    const Snapshot bare (preset ("q.prt", {{"FxImage", "own.png"}}));
    const auto ownText = own.loadFileAsString();

    const auto report = upgrade();

    EXPECT_TRUE (report.succeeded()) << report.describeFailures();
    EXPECT_EQ (pathsIn (file), juce::StringArray ("own.png", "own-1.png"));
    EXPECT_EQ (own.loadFileAsString(), ownText);
    EXPECT_TRUE (sameContent (showMedia().getChildFile ("own-1.png"), sameName));
    // The list holds files that were really copied. own.png was there already, so it does not
    // appear although its reference was rewritten.
    EXPECT_EQ (report.copiedFiles, juce::StringArray ({"own-1.png"}));
    EXPECT_TRUE (bare.untouched());
}

TEST_F (ShowMediaUpgradeTest, WhenEveryNumberedNameIsTakenTheReferenceStaysAndTheReportSaysSo)
{
    ASSERT_TRUE (showMedia().createDirectory());
    // The placeholders are empty, which the size check at the end relies on: a library file that
    // had been overwritten would no longer have zero bytes.
    ASSERT_TRUE (showMedia().getChildFile ("a.png").create().wasOk());
    // With a.png this makes 10001 files and takes all names from a-1.png to a-10000.png. The
    // search for a free name has to give up by then and not run on.
    for (int n = 1; n <= 10000; ++n)
        ASSERT_TRUE (showMedia().getChildFile ("a-" + juce::String (n) + ".png").create().wasOk());

    const auto a = writeMediaFile (outside ("a.png"));
    const Snapshot file (preset ("p.prt", {{"FxImage", a.getFullPathName()}}));
    // A second preset names the same picture. The failure is remembered for that file, so the
    // report lists it once and not once per preset.
    const Snapshot again (preset ("q.prt", {{"FxImage", a.getFullPathName()}}));

    const auto report = upgrade();

    EXPECT_TRUE (file.untouched());
    EXPECT_TRUE (again.untouched());
    EXPECT_EQ (report.unnamedFiles, juce::StringArray ({a.getFullPathName()}));
    EXPECT_FALSE (report.succeeded());
    EXPECT_TRUE (report.describeFailures().contains (a.getFullPathName()));
    EXPECT_EQ (showMedia().getChildFile ("a.png").getSize(), 0) << "no library file was replaced";
}

TEST_F (ShowMediaUpgradeTest, AFileThatCannotBeCopiedKeepsItsReferenceAndIsReported)
{
    const auto big = outside ("big.png");
    ASSERT_TRUE (big.getParentDirectory().createDirectory());
    // 20000 bytes is well above the limit of 4096 set below, so the copy breaks off. The small
    // picture and the presets have to stay under that limit, since the third preset must still be
    // written.
    ASSERT_TRUE (big.replaceWithText (juce::String::repeatedString ("x", 20000)));
    const auto small = writeMediaFile (outside ("small.png"));
    const Snapshot first (preset ("1.prt", {{"FxImage", big.getFullPathName()}}));
    const Snapshot second (preset ("2.prt", {{"FxVPX", big.getFullPathName()}}));
    const auto third = preset ("3.prt", {{"FxImage", small.getFullPathName()}, {"FxImage", big.getFullPathName()}});

    fx::ShowMediaUpgradeReport report;
    {
        // The limit lives in a block of its own around the upgrade, so that the checks afterwards
        // run without it. The report is declared outside to outlive the block.
        const lumora::test::FileSizeLimit limit (4096);
        report = upgrade();
    }

    EXPECT_TRUE (first.untouched());
    EXPECT_TRUE (second.untouched());
    // One failed copy does not hold back the rest of its preset: the small picture gets its
    // library name and the big one keeps its full path.
    EXPECT_EQ (pathsIn (third), juce::StringArray ("small.png", big.getFullPathName()));
    EXPECT_EQ (report.failedCopies, juce::StringArray ({big.getFullPathName()}));
    EXPECT_EQ (libraryFiles(), juce::StringArray ({"small.png"})) << "no part of a failed copy is left";
    EXPECT_FALSE (report.succeeded());
    EXPECT_TRUE (report.describeFailures().contains (big.getFullPathName()));
}

TEST_F (ShowMediaUpgradeTest, APresetThatCannotBeWrittenIsKeptAsItWas)
{
    const auto a = writeMediaFile (outside ("a.png"));
    const auto file =
        writeText (showFolder().getChildFile ("big.prt"),
                   lumora::test::presetText ({{"FxImage", a.getFullPathName()}})
                       .replace ("<Params/>", "<Params note=\"" + juce::String::repeatedString ("n", 8000) + "\"/>"));
    const Snapshot before (file);

    fx::ShowMediaUpgradeReport report;
    {
        const lumora::test::FileSizeLimit limit (4096);
        report = upgrade();
    }

    EXPECT_TRUE (before.untouched());
    EXPECT_EQ (report.unwritablePresets, juce::StringArray ({file.getFullPathName()}));
    EXPECT_FALSE (report.succeeded());
    // The search covers subfolders, and the one file it finds is the preset itself. A half-written
    // file left beside it would make two.
    EXPECT_EQ (showFolder().findChildFiles (juce::File::findFiles, true).size(), 1) << "no temporary file is left";
}

TEST_F (ShowMediaUpgradeTest, AMediaFolderThatCannotBeMadeStopsTheUpgrade)
{
    const auto a = writeMediaFile (outside ("a.png"));
    const Snapshot file (preset ("p.prt", {{"FxImage", a.getFullPathName()}}));
    const auto blocker = writeMediaFile (folders.root().getChildFile ("a file"));

    // Three folders that cannot be used: one below a regular file, where no directory can be made,
    // a relative path and an empty one. Each run must stop before it changes the preset, or its
    // references would name files that were never copied.
    for (auto& mediaFolder : {blocker.getFullPathName() + "/Old", juce::String ("Relative/Old"), juce::String()})
    {
        const auto report = fx::upgradeShowMedia ("Old", showFolder().getFullPathName(), mediaFolder, nullptr);

        EXPECT_FALSE (report.mediaFolderReady) << mediaFolder;
        EXPECT_FALSE (report.succeeded());
        EXPECT_TRUE (report.describeFailures().contains ("media folder could not be created"));
        EXPECT_TRUE (file.untouched());
    }

    // A relative path must be turned down and not resolved against the working folder, which would
    // leave a folder wherever the program was started.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("Relative").exists());
}

TEST_F (ShowMediaUpgradeTest, ReportsItsStatusAndProgressAndStopsWhenAsked)
{
    const auto a = writeMediaFile (outside ("a.png"));
    const auto b = writeMediaFile (outside ("b.png"));
    const auto first = preset ("1.prt", {{"FxImage", a.getFullPathName()}});
    const Snapshot second (preset ("2.prt", {{"FxImage", b.getFullPathName()}}));
    // Presets without layers count towards the progress as well: with four presets each step is a
    // quarter, so the first value reported is 1 / 4 = 0.25.
    preset ("3.prt", {});
    preset ("4.prt", {});

    RecordingProgress stopping;
    // The request to stop comes with the first reported value. The preset in hand is finished and
    // saved by then, and the second one is not begun.
    stopping.stopAfter = 1;
    const auto report = upgrade ("Old", &stopping);

    EXPECT_EQ (stopping.statuses, juce::StringArray ({"Processing show Old"}));
    EXPECT_EQ (stopping.values, (std::vector<double>{0.25}));
    EXPECT_TRUE (report.stopped);
    EXPECT_FALSE (report.succeeded());
    EXPECT_EQ (pathsIn (first), juce::StringArray ({"a.png"}));
    EXPECT_TRUE (second.untouched());

    RecordingProgress progress;
    // The same presets are run again with another media folder. 1.prt now holds a bare name, and
    // 2.prt still names its outside picture. A stopped upgrade can thus be followed by a complete
    // one. Quarters are exact in binary, so the values may be compared directly.
    const auto rest = fx::upgradeShowMedia ("Old", fx::showPresetFolderPath ("Old"),
                                            showMedia().getFullPathName() + "-again", &progress);
    EXPECT_EQ (progress.values, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_TRUE (rest.succeeded());
}
} // namespace
