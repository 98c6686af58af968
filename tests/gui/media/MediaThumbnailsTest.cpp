// The media folder as the media window reads it, without a window: which files are pictures,
// videos and thumbnails (by their names' extensions, never by their folders'), the listing, and
// the 256 x 256 thumbnails of pictures and VP8 clips, judged by ImageMagick and vpxdec.

#include "video/media/MediaThumbnails.h"
#include "video/media/FxImageFile.h"

#include "../../video/MediaPresetFiles.h"
#include "MediaWindowTestSupport.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

namespace lumora::test::mediawindow
{
namespace
{
class MediaThumbnailsTest : public TempFolderTest
{
protected:
    juce::File folder (const juce::String& path) const { return folders.root().getChildFile (path); }
};

TEST_F (MediaThumbnailsTest, FileKindsComeFromTheNamesExtension)
{
    struct Case
    {
        const char* name;
        bool thumbnail, image;
    };

    const Case cases[] = {
        {"photo.png", false, true},
        {"photo.PNG", false, true},
        {"shot.JpEg", false, true},
        {"shot.jpg", false, true},
        {"old.bmp", false, true},
        {"clip.webm", false, false},
        {"photo.png.thumb", true, false},
        {"clip.webm.vthumb", true, false},
        {"a.vthumb", true, false},
        // Names that merely hold the words are neither.
        {"png", false, false},
        {"mypng", false, false},
        {"photo.png.bak", false, false},
        {"photo.thumbnail", false, false},
        {"photo.thumb.png", false, true},
        {"photo.THUMB", false, false},
        {"bmp-notes.txt", false, false},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (fx::isThumbnailFileName (c.name), c.thumbnail) << c.name;
        EXPECT_EQ (fx::isImageFileName (c.name), c.image) << c.name;
    }

    EXPECT_EQ (fx::thumbnailPathFor ("/lib/Gig/photo.png", fx::MediaKind::image), "/lib/Gig/photo.png.thumb");
    EXPECT_EQ (fx::thumbnailPathFor ("/lib/Gig/clip.webm", fx::MediaKind::video), "/lib/Gig/clip.webm.vthumb");
}

TEST_F (MediaThumbnailsTest, TheListingLooksAtTheFolderItselfWhateverItIsCalled)
{
    // Folders whose names hold ".thumb" or "png" hide nothing and make nothing a picture.
    for (const auto* name : {"my.thumbs", "png-art", "shots.vthumb"})
    {
        const auto show = folder (name);
        writePicture (show.getChildFile ("a.png"), 20, 10, juce::Colours::red);
        writePicture (show.getChildFile ("b.png"), 20, 10, juce::Colours::red);
        writePicture (show.getChildFile ("b.png.thumb"), 256, 256, juce::Colours::red);
        writeMediaFile (show.getChildFile ("notes.txt"));
        writeMediaFile (show.getChildFile ("orphan.png.vthumb"));
        writePicture (show.getChildFile ("sub/inner.png"), 20, 10, juce::Colours::red);

        const auto listing = fx::listMediaFolder (show.getFullPathName());
        juce::StringArray names;

        for (auto& file : listing.mediaFiles)
            names.add (file.getFileName());

        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({"a.png", "b.png", "notes.txt"})) << name;
        EXPECT_EQ (listing.numThumbnails, 2) << name;
        EXPECT_EQ (listing.numMissingThumbnails, 2) << name; // a.png and notes.txt

        auto record = fx::readMediaFile (show.getChildFile ("a.png"), true, true, false);
        ASSERT_TRUE (record.has_value()) << name;
        EXPECT_EQ (record->kind, fx::MediaKind::image);
        EXPECT_FALSE (fx::readMediaFile (show.getChildFile ("notes.txt"), true, true, false).has_value());
    }

    // A folder that is missing, or named by a relative path, lists nothing.
    EXPECT_TRUE (fx::listMediaFolder (folder ("missing").getFullPathName()).mediaFiles.isEmpty());
    EXPECT_TRUE (fx::listMediaFolder ("png-art").mediaFiles.isEmpty());
    EXPECT_TRUE (fx::listMediaFolder ({}).mediaFiles.isEmpty());
}

TEST_F (MediaThumbnailsTest, APicturesThumbnailIsItScaledTo256Square)
{
    // A 400 x 100 picture, red on the left half and blue on the right; and a JPEG.
    const auto show = folder ("show");
    const auto photo = show.getChildFile ("photo.png");
    {
        juce::Image image (juce::Image::RGB, 400, 100, false);
        image.clear ({0, 0, 200, 100}, juce::Colours::red);
        image.clear ({200, 0, 200, 100}, juce::Colours::blue);
        ASSERT_TRUE (show.createDirectory());
        juce::FileOutputStream stream (photo);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    writePicture (show.getChildFile ("shot.jpg"), 90, 300, juce::Colours::green);

    auto record = fx::readMediaFile (photo, true, true);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->fileName, "photo.png");
    EXPECT_EQ (record->kind, fx::MediaKind::image);
    EXPECT_TRUE (record->hasThumbnail);
    EXPECT_EQ (record->sizeText, juce::File::descriptionOfSizeInBytes (photo.getSize()));
    ASSERT_TRUE (record->thumbnail.isValid());
    EXPECT_EQ (record->thumbnail.getBounds(), juce::Rectangle<int> (0, 0, 256, 256));

    // Written next to it as a PNG of 256 x 256, the shape not kept: ImageMagick agrees, and its
    // own resize of the picture gives the same pixels.
    const auto thumb = show.getChildFile ("photo.png.thumb");
    ASSERT_TRUE (thumb.existsAsFile());
    EXPECT_EQ (identify (thumb), "PNG 256x256");
    EXPECT_EQ (pixelOf (thumb, 40, 128), "srgb(255,0,0)");
    EXPECT_EQ (pixelOf (thumb, 215, 128), "srgb(0,0,255)");
    const auto reference = folder ("reference.png");
    runCommand ("convert " + quoted (photo) + " -resize '256x256!' " + quoted (reference));
    EXPECT_LT (rmse (thumb, reference), 0.05);

    ASSERT_TRUE (fx::readMediaFile (show.getChildFile ("shot.jpg"), true, false).has_value());
    EXPECT_EQ (identify (show.getChildFile ("shot.jpg.thumb")), "PNG 256x256");

    // The next reading takes the thumbnail and never decodes the picture: a broken picture with a
    // thumbnail still has its tile, with the thumbnail's picture.
    ASSERT_TRUE (photo.replaceWithText ("no longer a picture"));
    record = fx::readMediaFile (photo, true, true);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->kind, fx::MediaKind::image);
    EXPECT_EQ (record->thumbnail.getPixelAt (40, 128).getRed(), 255);

    // A deleted thumbnail is made again; without it the broken file is no tile at all.
    ASSERT_TRUE (thumb.deleteFile());
    EXPECT_FALSE (fx::readMediaFile (photo, true, true).has_value());
    EXPECT_FALSE (thumb.exists());
}

TEST_F (MediaThumbnailsTest, AVideosThumbnailIsItsFrameAtThreeSecondsOrItsLast)
{
    // 256 x 256 at 10 frames a second: 5 s, whose frame at 3 s is frame 30; and 2 s, whose last
    // frame is 19. vpxdec decodes the same frames for comparison.
    const auto show = folder ("show");
    const auto longClip = makeClip (show.getChildFile ("long.webm"), 256, 256, 50);
    const auto shortClip = makeClip (show.getChildFile ("short.webm"), 256, 256, 20);
    ASSERT_FALSE (HasFailure());

    struct Case
    {
        juce::File clip;
        int expected;
        std::vector<int> others;
    };

    for (const auto& c : {Case{longClip, 30, {20, 29, 31, 40}}, Case{shortClip, 19, {10, 18}}})
    {
        auto record = fx::readMediaFile (c.clip, true, true);
        ASSERT_TRUE (record.has_value()) << c.clip.getFileName();
        EXPECT_EQ (record->kind, fx::MediaKind::video);
        EXPECT_TRUE (record->hasThumbnail);

        const juce::File thumb (c.clip.getFullPathName() + ".vthumb");
        ASSERT_TRUE (thumb.existsAsFile());
        EXPECT_EQ (identify (thumb), "PNG 256x256");

        const auto expected = vpxdecFrame (c.clip, c.expected, 256, 256, folder ("expected.png"));
        ASSERT_TRUE (expected.existsAsFile());
        const auto match = rmse (thumb, expected);
        EXPECT_GE (match, 0.0);
        EXPECT_LT (match, 0.03) << c.clip.getFileName();

        // The neighbours differ clearly: the bar has moved.
        for (int other : c.others)
        {
            const auto frame = vpxdecFrame (c.clip, other, 256, 256, folder ("other.png"));
            ASSERT_TRUE (frame.existsAsFile());
            EXPECT_GT (rmse (thumb, frame), 4 * match + 0.05) << c.clip.getFileName() << " frame " << other;
        }
    }
}

TEST_F (MediaThumbnailsTest, AWideVideoGetsASquareThumbnailAndEachKindAppearsOnlyWhereShown)
{
    const auto show = folder ("show");
    const auto clip = makeClip (show.getChildFile ("wide.webm"), 320, 180, 40);
    const auto photo = writePicture (show.getChildFile ("photo.png"), 30, 20, juce::Colours::yellow);
    ASSERT_FALSE (HasFailure());

    // Pictures only: the clip is no tile, and nothing is written for it.
    EXPECT_FALSE (fx::readMediaFile (clip, true, false).has_value());
    EXPECT_FALSE (juce::File (clip.getFullPathName() + ".vthumb").exists());
    // Videos only: the picture is no tile.
    EXPECT_FALSE (fx::readMediaFile (photo, false, true).has_value());
    EXPECT_FALSE (juce::File (photo.getFullPathName() + ".thumb").exists());

    auto record = fx::readMediaFile (clip, false, true);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (identify (juce::File (clip.getFullPathName() + ".vthumb")), "PNG 256x256");
    const auto expected = vpxdecFrame (clip, 30, 320, 180, folder ("expected.png"));
    ASSERT_TRUE (expected.existsAsFile());
    EXPECT_LT (rmse (juce::File (clip.getFullPathName() + ".vthumb"), expected), 0.06);

    // A clip named like a picture is not tried as a video.
    const auto disguised = show.getChildFile ("clip.png");
    ASSERT_TRUE (clip.copyFileTo (disguised));
    EXPECT_FALSE (fx::readMediaFile (disguised, true, true).has_value());

    // With both kinds shown, a file with a picture's thumbnail is a picture, one with only a video's
    // thumbnail a video.
    record = fx::readMediaFile (clip, true, true);
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->kind, fx::MediaKind::video);
}

TEST_F (MediaThumbnailsTest, BadFilesGiveNoTileAndNoThumbnail)
{
    const auto show = folder ("show");
    ASSERT_TRUE (show.createDirectory());

    // A PNG whose header claims 100000 x 100000 pixels is refused before anything is decoded.
    juce::MemoryOutputStream huge;
    const juce::uint8 signature[]{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    huge.write (signature, sizeof (signature));
    huge.writeIntBigEndian (100000);
    huge.writeIntBigEndian (100000);
    huge.write ("\x08\x06\x00\x00\x00", 5);
    const auto hugeFile = show.getChildFile ("huge.png");
    ASSERT_TRUE (hugeFile.replaceWithData (huge.getData(), huge.getDataSize()));
    EXPECT_FALSE (fx::hasLoadablePictureHeader (hugeFile));

    // A WebM cut short after its header, text, an empty file and a truncated PNG.
    const auto clip = makeClip (folder ("clips/clip.webm"), 64, 64, 10);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (clip.loadFileAsData (bytes));
    const auto cut = show.getChildFile ("cut.webm");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), 200));
    writeMediaFile (show.getChildFile ("notes.txt"));
    ASSERT_TRUE (show.getChildFile ("empty.bin").create());
    const auto photo = writePicture (folder ("photo.png"), 200, 200, juce::Colours::red);
    ASSERT_TRUE (photo.loadFileAsData (bytes));
    ASSERT_TRUE (show.getChildFile ("broken.png").replaceWithData (bytes.getData(), bytes.getSize() / 2));

    for (const auto* name : {"huge.png", "cut.webm", "notes.txt", "empty.bin", "broken.png"})
    {
        const auto file = show.getChildFile (name);

        if (auto record = fx::readMediaFile (file, true, true))
        {
            // A clip that opens but whose frames do not decode keeps its tile without a picture,
            // and no thumbnail is written for it.
            EXPECT_EQ (juce::String (name), "cut.webm");
            EXPECT_FALSE (record->hasThumbnail);
        }

        EXPECT_FALSE (juce::File (file.getFullPathName() + ".thumb").exists()) << name;
        EXPECT_FALSE (juce::File (file.getFullPathName() + ".vthumb").exists()) << name;
    }

    // A thumbnail that does not decode leaves the tile without a picture, but the tile is there.
    writePicture (show.getChildFile ("ok.png"), 20, 20, juce::Colours::red);
    ASSERT_TRUE (show.getChildFile ("ok.png.thumb").replaceWithText ("garbage"));
    auto record = fx::readMediaFile (show.getChildFile ("ok.png"), true, true);
    ASSERT_TRUE (record.has_value());
    EXPECT_TRUE (record->hasThumbnail);
    EXPECT_FALSE (record->thumbnail.isValid());

    // A thumbnail that cannot be written (a folder of files holds its name) is no failure of the
    // tile.
    writePicture (show.getChildFile ("a.png"), 20, 20, juce::Colours::red);
    writeMediaFile (show.getChildFile ("a.png.thumb/inside.txt"));
    record = fx::readMediaFile (show.getChildFile ("a.png"), true, true);
    ASSERT_TRUE (record.has_value());
    EXPECT_TRUE (record->thumbnail.isValid());
    EXPECT_TRUE (show.getChildFile ("a.png.thumb").isDirectory());
}

TEST_F (MediaThumbnailsTest, ReadingManyFilesReportsProgressAndStopsWhenAsked)
{
    const auto show = folder ("show");

    for (int i = 0; i < 5; ++i)
        writePicture (show.getChildFile ("p" + juce::String (i) + ".png"), 10, 10, juce::Colours::red);

    writeMediaFile (show.getChildFile ("notes.txt"));
    const auto listing = fx::listMediaFolder (show.getFullPathName());
    ASSERT_EQ (listing.mediaFiles.size(), 6);

    RecordingProgress progress;
    const auto records = fx::readMediaFiles (listing.mediaFiles, true, true, &progress);
    EXPECT_EQ (records.size(), 5u);
    ASSERT_EQ (progress.values.size(), 7u);
    EXPECT_DOUBLE_EQ (progress.values.front(), 0.0);
    EXPECT_DOUBLE_EQ (progress.values[3], 0.5);
    EXPECT_DOUBLE_EQ (progress.values.back(), 1.0);

    RecordingProgress stopping;
    stopping.stopAfter = 2;
    EXPECT_LE (fx::readMediaFiles (listing.mediaFiles, true, true, &stopping).size(), 2u);
}
} // namespace
} // namespace lumora::test::mediawindow
