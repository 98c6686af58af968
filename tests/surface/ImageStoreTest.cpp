// The image store and the frames views take from it, over the fixture images of
// fixtures/images (made by tools/images/make-surface-images.py): each frame of a fixture strip
// is filled with the colour (index, 255 - index, 128).

#include "surface/look/ImageStore.h"
#include "gui/GuiTest.h"
#include "platform/Log.h"
#include "surface/PluginImage.h"
#include "surface/PluginObjectView.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace lumora::test
{
namespace
{
// Adds nothing to the base fixture; it gives the tests their suite name. One test expects the
// store to hold zero names before anything has loaded, so the store must be empty when a test
// begins.
class ImageStoreTest : public GuiTest
{
};

juce::Colour frameColour (int index)
{
    // Index 100 gives (100, 155, 128). The casts wrap above 255, so a strip of up to 256 frames
    // has a distinct colour per frame.
    return juce::Colour ((juce::uint8) index, (juce::uint8) (255 - index), (juce::uint8) 128);
}

TEST_F (ImageStoreTest, AFilmstripIsCutIntoTheFramesItsNameCounts)
{
    const PluginImage image ("ORVIX\\Knob-101.png");

    ASSERT_TRUE (image.hasImages());
    ASSERT_EQ (image.getNumFrames(), 101);
    EXPECT_EQ (image.getWidth(), 10.0);
    EXPECT_EQ (image.getHeight(), 50.0);

    for (int i = 0; i < 101; ++i)
    {
        const auto& frame = image.getFrames()[(size_t) i];
        ASSERT_EQ (frame.getWidth(), 10);
        ASSERT_EQ (frame.getHeight(), 50);
        EXPECT_TRUE (frame.isARGB());
        // Every pixel of frame i comes from slice i of the strip: probe both edges.
        EXPECT_TRUE (pixelNear (frame, 0, 0, frameColour (i), 0)) << "frame " << i;
        // Neighbouring frames differ by one step in red and green, so the tolerance of 0 is what
        // makes a cut that is one pixel off fail here.
        EXPECT_TRUE (pixelNear (frame, 9, 49, frameColour (i), 0)) << "frame " << i;
    }

    // juce::Image compares the pixel data it refers to, not the pixels, so this also proves that
    // no copy was made.
    EXPECT_EQ (image.getFirstImage(), image.getFrames().front());
}

TEST_F (ImageStoreTest, ViewsOfOneNameShareOneFrameList)
{
    auto* store = ImageStore::getInstance();
    const PluginImage first ("Knob-101.png");
    // Counted after the first load, so that the view's request below has to find the stored name
    // instead of adding one.
    const auto namesAfterFirst = store->getNumNames();

    PluginObjectView view;
    const auto second = view.createImages ("Knob-101.png");

    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getName(), "Knob-101.png");
    // Compares addresses: both objects must hand out a reference to one and the same list.
    EXPECT_EQ (&second->getFrames(), &first.getFrames());
    EXPECT_EQ (second->getFrames()[3], first.getFrames()[3]); // the same pixels, not a copy
    EXPECT_EQ (second->getWidth(), 10.0);
    EXPECT_EQ (store->getNumNames(), namesAfterFirst);
}

TEST_F (ImageStoreTest, NamesWithoutAnImageHaveNoFramesAndAreAskedForAgain)
{
    struct Case
    {
        const char* name;
        const char* logged;
    };

    // The first name carries a valid count of 101 but has no resource behind it; the second is
    // found but does not decode. The log text tells the two failures apart.
    const Case cases[] = {
        {"knobs/Missing-101.png", "(no such resource)"},
        {"Broken-002.png", "(not an image)"},
        {"", "(no such resource)"},
    };

    auto* store = ImageStore::getInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new capture per case, so the line counts below cover this name alone, over both
        // requests.
        platform::ScopedLogCapture log;
        const PluginImage image (c.name);

        EXPECT_FALSE (image.hasImages());
        EXPECT_EQ (image.getNumFrames(), 0);
        EXPECT_EQ (image.getWidth(), 0.0);
        EXPECT_EQ (image.getHeight(), 0.0);
        EXPECT_FALSE (image.getFirstImage().isValid());
        // With an empty frame list there is no index to pick, so the result has to be an invalid
        // image.
        EXPECT_FALSE (image.getImageForValue (0.5f).isValid());
        EXPECT_EQ (store->getNumNames(), 0);
        EXPECT_EQ (log.getLines().size(), 1);
        EXPECT_TRUE (log.contains (c.logged)) << log.getLines().joinIntoString ("\n");

        // Asked again: still nothing stored, and the failure is not repeated in the log.
        const PluginImage again (c.name);
        EXPECT_FALSE (again.hasImages());
        EXPECT_EQ (store->getNumNames(), 0);
        EXPECT_EQ (log.getLines().size(), 1);
    }
}

TEST_F (ImageStoreTest, NamesThatGiveNoUsableCountGiveOneFrameOfTheWholeImage)
{
    struct Case
    {
        const char* name;
        int width, height;
    };

    // For Narrow-999.png, 999 frames over 5 columns would each be less than a pixel wide, so the
    // count is dropped and the image stays whole.
    const Case cases[] = {
        {"ab.png", 6, 2},         // shorter than 7 characters
        {"Plain-xy.png", 6, 2},   // no number in the last 7
        {"Zero-000.png", 6, 2},   // a count below 1
        {"Narrow-999.png", 5, 4}, // more frames than the image has pixel columns
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const PluginImage image (c.name);

        ASSERT_EQ (image.getNumFrames(), 1);
        EXPECT_EQ (image.getWidth(), (double) c.width);
        EXPECT_EQ (image.getHeight(), (double) c.height);
        EXPECT_TRUE (pixelNear (image.getFirstImage(), c.width - 1, c.height - 1, frameColour (0), 0));
    }
}

TEST_F (ImageStoreTest, TheFrameCountIsTheNumberSevenCharactersFromTheEnd)
{
    struct Case
    {
        const char* name;
        int count;
    };

    // Knob-101.png ends in the seven characters "101.png", which read as 101. "-05.png" reads as
    // -5 and is raised to 1, " 12.png" skips its leading space, and seven digits without an
    // extension are taken whole.
    const Case cases[] = {
        {"Knob-101.png", 101},
        {"knobs/Knob-064.png", 64},
        {"ORVIX\\slider-091.png", 91},
        {"x-002.png", 2},
        {"a.png", 1},
        {"Plain-xy.png", 1},
        {"Zero-000.png", 1},
        {"Neg--05.png", 1},
        {"Blank- 12.png", 12},
        {"Long-1234567", 1234567},
        {"", 1},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ImageStore::frameCountOfName (c.name), c.count) << c.name;
}

TEST_F (ImageStoreTest, AValuePicksItsFrame)
{
    const PluginImage image ("Strip-010.png");
    ASSERT_EQ (image.getNumFrames(), 10);

    struct Case
    {
        float value;
        int frame;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    // The frame is the value times 10, cut to an integer: 0.55 gives 5.5 and so frame 5. 1.0 gives
    // 10, one past the end, and takes frame 9, as do the finite values -0.2 and 7.0; the values
    // that are not finite take frame 0.
    const Case cases[] = {
        {0.0f, 0}, {0.55f, 5}, {0.999f, 9}, {1.0f, 9}, {-0.2f, 9}, {7.0f, 9}, {nan, 0}, {infinity, 0}, {-infinity, 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (image.getImageForValue (c.value), image.getFrames()[(size_t) c.frame]) << c.value;
}

TEST_F (ImageStoreTest, ThreadsAskingAtOnceShareOneStore)
{
    // Removes any existing store, so that the threads below race to create it and not just to read
    // it.
    ImageStore::deleteInstance();

    // Sized before the threads start: each thread writes a slot of its own and the vector does not
    // reallocate, so no lock is needed.
    std::vector<ImageStore*> seen (4, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = ImageStore::getInstance(); });

    // Joining comes before the reads of seen, and a std::thread destroyed while still joinable
    // would end the program.
    for (auto& thread : threads)
        thread.join();

    ASSERT_NE (seen[0], nullptr);

    for (auto* store : seen)
        EXPECT_EQ (store, seen[0]);

    EXPECT_EQ (ImageStore::getInstance(), seen[0]);
}

} // namespace
} // namespace lumora::test
