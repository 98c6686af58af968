/*
 * Tests how a store finds named byte ranges inside image files and hands them out as in-memory
 * file wrappers. A DiskImage gets a path and a base offset, then its entries, and is moved into
 * the store; openFile() then searches the images in the order they were added and returns null
 * when none can serve the name. A missing installation folder is reported through the error
 * string, but the store can still be asked for files.
 */
#include "engine/files/DiskImageStore.h"

#include "engine/files/FenwoldFileWrapper.h"
#include "engine/files/Files.h"
#include "platform/Log.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lumora::test::TempFolderTest;

const juce::String unavailable = "The installation directory is not available.";

/** Sets the installation folder for one test and puts the previous one back. */
struct ScopedBaseFolder
{
    explicit ScopedBaseFolder (const juce::String& path) { setBaseFolderPath (path); }
    ~ScopedBaseFolder() { setBaseFolderPath (previous); }
    // Read by the default initializer before the constructor's body sets the new path, so it holds
    // the old one.
    juce::String previous = baseFolderPath();
};

juce::String readAll (FenwoldFileWrapper& wrapper)
{
    // One byte more than the reported size, so a read that returns too much shows in the text, and
    // data() points to real storage even for an empty entry.
    std::vector<char> buffer ((std::size_t) wrapper.getSize() + 1);
    wrapper.open();
    const auto got = wrapper.read (buffer.data(), 1, buffer.size());
    return juce::String (buffer.data(), (std::size_t) got);
}

using DiskImageStoreTest = TempFolderTest;

TEST_F (DiskImageStoreTest, ReportsAMissingInstallationFolder)
{
    const auto installed = folders.root().getChildFile ("Lumora.vst3/Contents/Resources");
    ASSERT_TRUE (installed.createDirectory().wasOk());

    const std::vector<std::pair<juce::String, juce::String>> cases{
        {installed.getFullPathName(), {}},
        {folders.root().getChildFile ("gone").getFullPathName(), unavailable},
        {{}, unavailable},
    };

    for (const auto& [folder, expected] : cases)
    {
        SCOPED_TRACE (folder);
        const ScopedBaseFolder base (folder);
        juce::String error;
        DiskImageStore store (error);
        EXPECT_EQ (error, expected);
        EXPECT_EQ (store.openFile ("anything.xml"), nullptr);
    }
}

TEST_F (DiskImageStoreTest, OnlyTheFirstInstanceCallReports)
{
    const ScopedBaseFolder base (folders.root().getChildFile ("gone").getFullPathName());
    // The instance outlives a single call; one left by earlier code would already have given its
    // report, and first would stay empty.
    destroyDiskImageStore();

    juce::String first, second;
    auto* store = DiskImageStore::instance (first);
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (first, unavailable);
    EXPECT_EQ (DiskImageStore::instance (second), store);
    EXPECT_EQ (second, juce::String());
    EXPECT_EQ (store->openFile ("Designs/Main.xml"), nullptr) << "nothing adds images";

    destroyDiskImageStore();
}

TEST_F (DiskImageStoreTest, FindsEntriesByTheirNormalisedNameInListOrder)
{
    // Two images; entries start after a header of base-offset bytes.
    const auto firstPath = folders.root().getChildFile ("first.img");
    ASSERT_TRUE (firstPath.replaceWithText ("HEADERsnarehat"));
    const auto secondPath = folders.root().getChildFile ("second.img");
    ASSERT_TRUE (secondPath.replaceWithText ("HDkickSNARE"));

    auto first = std::make_unique<DiskImage> (firstPath.getFullPathName(), 6);
    ASSERT_TRUE (first->isOpen());
    // Offsets count from the base: Hat starts at 6 + 5 = 11 and takes the last 3 of the 14 bytes,
    // while Broken would end at 51.
    first->addEntry ("Kit\\Snare.WAV", 0, 5);
    first->addEntry ("Kit/Hat.wav", 5, 3);
    first->addEntry ("Kit/Broken.wav", 5, 40); // runs past the end of the image

    auto second = std::make_unique<DiskImage> (secondPath.getFullPathName(), 2);
    // Names the same entry as the first image's snare once case and slashes are levelled; the
    // capital bytes would give it away if this image won.
    second->addEntry ("kit/snare.wav", 4, 5);
    second->addEntry ("kit/kick.wav", 0, 4);

    const platform::ScopedLogCapture log;
    auto closed = std::make_unique<DiskImage> (folders.root().getChildFile ("missing.img").getFullPathName(), 0);
    EXPECT_FALSE (closed->isOpen());
    closed->addEntry ("kit/ride.wav", 0, 1);

    juce::String error;
    DiskImageStore store (error);
    // Added first, so the searches below must get past an image that failed to open.
    store.addImage (std::move (closed));
    store.addImage (std::move (first));
    store.addImage (std::move (second));

    // name asked, bytes expected, or null when no wrapper is expected
    const std::vector<std::pair<juce::String, const char*>> cases{
        {"C:\\Data\\..\\KIT\\snare.wav", nullptr}, // normalising does not resolve ".."
        {"KIT\\SNARE.wav", "snare"},               // the first image wins
        {"kit/hat.WAV", "hat"},
        {"kit/kick.wav", "kick"},
        {"kit/ride.wav", nullptr},   // only in the image that did not open
        {"kit/broken.wav", nullptr}, // its bytes are not all there
        {"kit", nullptr},
    };

    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        auto wrapper = store.openFile (name);

        if (expected == nullptr)
        {
            EXPECT_EQ (wrapper, nullptr);
            continue;
        }

        ASSERT_NE (wrapper, nullptr);
        EXPECT_TRUE (wrapper->isMemory());
        // The wrapper keeps the name as it was asked for, not the normalised form.
        EXPECT_EQ (wrapper->getPath(), name);
        EXPECT_EQ (readAll (*wrapper), expected);
    }
}

} // namespace
