// The look at which media files a show's presets use: which files count as presets, and what is
// collected from their scenes.

#include "video/media/MediaLibrary.h"

#include "MediaPresetFiles.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lumora::test::MediaLayer;
using lumora::test::RecordingProgress;
using lumora::test::writePreset;

// Writes preset files into a temporary show folder and checks the two steps that turn them into
// media paths. listPresetFiles walks the folder and returns a sorted list; collectPresetMediaPaths
// reads those files in that order, so the sorting also decides the order of the paths. Tests that
// need just the final result use scan, which joins both steps. The others call the steps
// themselves, to look at the file list, choose a show's folder, or pass in a progress object that
// records reports and can ask for a stop.
class PresetMediaScanTest : public lumora::test::TempFolderTest
{
protected:
    // Only names the folder and does not create it, so a test that has written nothing yet can use
    // it as a missing one.
    juce::File shows() const { return folders.root().getChildFile ("show"); }

    juce::StringArray scan() const
    {
        return fx::collectPresetMediaPaths (fx::listPresetFiles (shows().getFullPathName()));
    }
};

TEST (PresetFileNameTest, OnlyTheExactExtensionOfTheNameCounts)
{
    const std::pair<const char*, bool> cases[] = {
        {"Intro.prt", true},    {".prt", true},    {"x.PRT", false}, {"x.Prt", false},
        {"x.prt.bak", false},   {"x.prtx", false}, {"prt", false},   {"x.", false},
        {"two.dots.prt", true}, {"x prt", false},  {"", false},
    };

    for (auto& [name, expected] : cases)
        EXPECT_EQ (fx::isPresetFileName (name), expected) << name;
}

// Sorting is case-sensitive: "Bank 1" comes before "b.prt" because capitals precede small letters.
// Ignoring case would put "b.prt" first, since a dot sorts before "a".
TEST_F (PresetMediaScanTest, ListsPresetsAtAnyDepthSortedAndNothingElse)
{
    for (auto* name : {"b.prt", "Bank 1/a.prt", "Bank 1/deeper/c.prt", "x.PRT", "notes.txt", "Bank.v2/readme",
                       "folder.prt/inside.prt", "Bank 1/bank.xml"})
        ASSERT_TRUE (shows().getChildFile (name).create().wasOk()) << name;

    // A link back up the tree is not walked round and round.
    ASSERT_TRUE (shows().createSymbolicLink (shows().getChildFile ("Bank 1/deeper/loop"), true));

    juce::StringArray found;

    // The added slash gives the path the same ending as showPresetFolderPath returns.
    for (auto& file : fx::listPresetFiles (shows().getFullPathName() + "/"))
        found.add (file.getRelativePathFrom (shows()));

    // A folder named like a preset is not one itself; what it holds is looked at.
    EXPECT_EQ (found, juce::StringArray ({"Bank 1/a.prt", "Bank 1/deeper/c.prt", "b.prt", "folder.prt/inside.prt"}));
}

TEST_F (PresetMediaScanTest, AFolderThatIsMissingOrRelativeGivesNothing)
{
    // Nothing has been written yet, so the show folder does not exist at this point.
    EXPECT_TRUE (fx::listPresetFiles (shows().getFullPathName()).isEmpty());
    EXPECT_TRUE (fx::listPresetFiles ({}).isEmpty());

    // A relative text must not be read from the working folder, even where one would match.
    ASSERT_TRUE (writePreset (shows().getChildFile ("Presets/p.prt"), {{"FxImage", "a.png"}}));
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (shows().setAsCurrentWorkingDirectory());
    const auto relative = fx::listPresetFiles ("Presets");
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (relative.isEmpty());
}

TEST_F (PresetMediaScanTest, CollectsEachPathOnceVideosBeforeImagesInTheOrderMet)
{
    // This file is read second. Its photo.png and clip.webm are already known from b.prt and the
    // FxText path is ignored, so it adds only C:/old/Photo.png. That one stays because whole path
    // texts are compared, not file names.
    ASSERT_TRUE (writePreset (shows().getChildFile ("a.prt"), {{"FxImage", "photo.png"},
                                                               {"FxVPX", "clip.webm"},
                                                               {"FxImage", "photo.png"},
                                                               {"FxText", "text.png"},
                                                               {"FxImage", "C:/old/Photo.png"}}));
    ASSERT_TRUE (writePreset (shows().getChildFile ("Bank/b.prt"),
                              {{"FxImage", "photo.png"}, {"FxVPX", "second.webm"}, {"FxVPX", "clip.webm"}}));

    // "Bank/b.prt" sorts before "a.prt".
    EXPECT_EQ (scan(), juce::StringArray ({"second.webm", "clip.webm", "photo.png", "C:/old/Photo.png"}));
}

TEST_F (PresetMediaScanTest, EmptyOrMissingPathsAddNothing)
{
    // A nullopt leaves the path attribute out, while an empty string writes path="", so both forms
    // are covered for both tags.
    ASSERT_TRUE (writePreset (
        shows().getChildFile ("a.prt"),
        {{"FxImage", juce::String()}, {"FxVPX", std::nullopt}, {"FxImage", std::nullopt}, {"FxVPX", juce::String()}}));
    EXPECT_TRUE (scan().isEmpty());
}

TEST_F (PresetMediaScanTest, PresetsThatCannotBeReadContributeNothingAndStopNothing)
{
    // The variants below rename one element of this text, in its opening and closing tags alike.
    // They stay well-formed and still hold the image, so only the wrong level can keep it out of
    // the result.
    const auto good = lumora::test::presetText ({{"FxImage", "kept.png"}});
    // The leading digits make the good preset sort last, so it is reached only if none of the
    // files before it stops the scan.
    const std::pair<const char*, juce::String> files[] = {
        {"1 malformed.prt", "<FenwoldPreset><DmxUniverse><SpaceFx><FxImage path=\"bad.png\">"},
        {"2 other root.prt", good.replace ("FenwoldPreset", "OtherPreset")},
        {"3 no universe.prt", good.replace ("DmxUniverse", "Universe")},
        {"4 no scene.prt", good.replace ("SpaceFx", "Scene")},
        {"5 empty.prt", {}},
        {"6 binary.prt", juce::String::charToString (0xfffd) + "\x01\x02"},
        {"7 good.prt", good},
    };

    ASSERT_TRUE (shows().createDirectory());

    for (auto& [name, text] : files)
        ASSERT_TRUE (shows().getChildFile (name).replaceWithText (text)) << name;

    EXPECT_EQ (scan(), juce::StringArray ({"kept.png"}));
}

TEST_F (PresetMediaScanTest, TheDefaultShowIsReadFromThePresetsFolder)
{
    EXPECT_EQ (fx::showPresetFolderPath ("Default Show"), folders.dataFolder().getFullPathName() + "/Presets/");
    EXPECT_EQ (fx::showPresetFolderPath ("Live"), folders.dataFolder().getFullPathName() + "/Shows/Live/");

    // Both presets have the same relative name but different images, so the path found tells which
    // folder was read.
    ASSERT_TRUE (writePreset (folders.dataFolder().getChildFile ("Presets/Bank/a.prt"), {{"FxImage", "default.png"}}));
    ASSERT_TRUE (writePreset (folders.dataFolder().getChildFile ("Shows/Live/Bank/a.prt"), {{"FxImage", "live.png"}}));

    EXPECT_EQ (fx::collectPresetMediaPaths (fx::listPresetFiles (fx::showPresetFolderPath ("Default Show"))),
               juce::StringArray ({"default.png"}));
    EXPECT_EQ (fx::collectPresetMediaPaths (fx::listPresetFiles (fx::showPresetFolderPath ("Live"))),
               juce::StringArray ({"live.png"}));
}

TEST_F (PresetMediaScanTest, ReportsProgressBeforeEachPresetAndStopsWhenAsked)
{
    for (auto* name : {"a.prt", "b.prt", "c.prt", "d.prt"})
        ASSERT_TRUE (writePreset (shows().getChildFile (name), {{"FxImage", juce::String (name) + ".png"}}));

    const auto presets = fx::listPresetFiles (shows().getFullPathName());

    RecordingProgress progress;
    EXPECT_EQ (fx::collectPresetMediaPaths (presets, &progress).size(), 4);
    // Four presets give five reports: 0/4 to 3/4, each made before its preset is read, and 1 at
    // the end.
    EXPECT_EQ (progress.values, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));

    RecordingProgress stopping;
    // The second report, 0.25, is what turns shouldStop true. The preset it announces is still
    // read, the third is not, and the paths collected so far are returned.
    stopping.stopAfter = 2;
    EXPECT_EQ (fx::collectPresetMediaPaths (presets, &stopping), juce::StringArray ({"a.prt.png", "b.prt.png"}));
}
} // namespace
