/*
 * Tests one wrapper class that reads either from a memory block or from a file on disk, and pins
 * down where the two differ. In memory, read() works without open(), returns a byte count and
 * hands over a partial item; on disk it works only between open() and close() and counts whole
 * items, as fread does. On disk, 0 means no complete item was left, while all bits set means the
 * file is not open. Size and existence can be asked before open().
 */
#include "engine/files/FenwoldFileWrapper.h"

#include "platform/Log.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <unistd.h>

namespace
{
using lumora::test::TempFolderTest;

constexpr auto allOnes = std::numeric_limits<std::uint64_t>::max();

TEST (FenwoldFileWrapperMemory, ReadsWhatIsLeftAndRewindsOnOpenAndClose)
{
    const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    std::array<std::uint8_t, 10> buffer{};

    FenwoldFileWrapper wrapper ("Kit/Snare.wav", bytes.data(), (std::int64_t) bytes.size());
    EXPECT_EQ (wrapper.getClassName(), "FenwoldFileWrapper");
    EXPECT_TRUE (wrapper.isMemory());
    // False although there are bytes to read: isMemory() is what tells this case from a missing
    // file.
    EXPECT_FALSE (wrapper.exists());
    EXPECT_EQ (wrapper.getSize(), 4);
    EXPECT_EQ (wrapper.getPath(), "Kit/Snare.wav");

    // Each step: the read's item size and count, the bytes expected back, the position after it.
    struct Step
    {
        const char* action;
        std::size_t itemSize, itemCount;
        std::vector<std::uint8_t> expected;
        std::int64_t positionAfter;
    };

    // The steps share one wrapper, so each starts where the last one stopped. After the 3 x 1 read
    // the position is 3; 2 x 2 then asks for 4 bytes and gets the single one left.
    const std::vector<Step> steps{
        {"read", 1, 10, {1, 2, 3, 4}, 4},
        {"read", 1, 10, {}, 4},
        {"open", 0, 0, {}, 0},
        {"read", 3, 1, {1, 2, 3}, 3}, // bytes copied, not items
        {"read", 2, 2, {4}, 4},       // what is left, even mid-item
        {"close", 0, 0, {}, 0},
        {"read", 2, 1, {1, 2}, 2},
        {"read", std::numeric_limits<std::size_t>::max(), 2, {3, 4}, 4}, // a product beyond size_t
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.action) + " " + juce::String (step.itemSize) + " x " +
                      juce::String (step.itemCount));

        if (juce::String (step.action) == "open")
            wrapper.open();
        else if (juce::String (step.action) == "close")
            wrapper.close();
        else
        {
            // The marker does not occur in the data, so bytes left from an earlier step cannot
            // pass for new ones. At most 4 of the 10 bytes are filled, which keeps buffer[got] in
            // range.
            buffer.fill (0xee);
            const auto got = wrapper.read (buffer.data(), step.itemSize, step.itemCount);
            ASSERT_EQ (got, step.expected.size());
            EXPECT_EQ (std::vector<std::uint8_t> (buffer.begin(), buffer.begin() + (std::ptrdiff_t) got),
                       step.expected);
            EXPECT_EQ (buffer[got], 0xee) << "wrote past the bytes it reported";
        }

        EXPECT_EQ (wrapper.getPosition(), step.positionAfter);
    }
}

TEST (FenwoldFileWrapperMemory, CopiesTheBytesItIsGiven)
{
    std::array<std::uint8_t, 3> bytes{7, 8, 9};
    FenwoldFileWrapper wrapper ("x", bytes.data(), 3);
    // A wrapper that kept only the pointer would now read zeros.
    bytes.fill (0);

    std::array<std::uint8_t, 3> buffer{};
    ASSERT_EQ (wrapper.read (buffer.data(), 1, 3), 3u);
    EXPECT_EQ (buffer, (std::array<std::uint8_t, 3>{7, 8, 9}));
}

//==============================================================================
using FenwoldFileWrapperFile = TempFolderTest;

TEST_F (FenwoldFileWrapperFile, ReadsItemsOnlyBetweenOpenAndClose)
{
    const auto file = folders.root().getChildFile ("Kit/Snare.WAV");
    // Creates the missing Kit folder as well as the file.
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    FenwoldFileWrapper wrapper (file.getFullPathName());
    EXPECT_EQ (wrapper.getClassName(), "FenwoldFileWrapper");
    EXPECT_FALSE (wrapper.isMemory());
    EXPECT_TRUE (wrapper.exists());
    EXPECT_EQ (wrapper.getSize(), 10);
    EXPECT_FALSE (wrapper.isOpen()) << "the probe closes the file again";

    std::array<char, 16> buffer{};
    EXPECT_EQ (wrapper.read (buffer.data(), 1, 4), allOnes) << "before open";

    wrapper.open();
    ASSERT_TRUE (wrapper.isOpen());
    EXPECT_EQ (wrapper.read (buffer.data(), 4, 2), 2u);
    EXPECT_EQ (juce::String (buffer.data(), 8), "01234567");
    wrapper.open(); // already open: keeps its place
    // The 2 remaining bytes still reach the buffer and the position moves to the end, though the
    // count is 0 because no 4-byte item was filled. The next read therefore finds nothing.
    EXPECT_EQ (wrapper.read (buffer.data(), 4, 3), 0u) << "whole items, like fread: 2 bytes are left";
    EXPECT_EQ (juce::String (buffer.data(), 2), "89");
    EXPECT_EQ (wrapper.read (buffer.data(), 1, 16), 0u);

    wrapper.close();
    EXPECT_EQ (wrapper.read (buffer.data(), 1, 4), allOnes) << "after close";

    wrapper.open();
    EXPECT_EQ (wrapper.read (buffer.data(), 1, 3), 3u);
    EXPECT_EQ (juce::String (buffer.data(), 3), "012") << "a new open starts at the first byte";
}

TEST_F (FenwoldFileWrapperFile, ReportsWhatCannotBeRead)
{
    const auto folder = folders.root().getChildFile ("Samples");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A file whose name holds an archive reference exists on disk, yet it is never probed.
    const auto archived = folder.getChildFile ("pack.vstsound:kick.wav");
    ASSERT_TRUE (archived.replaceWithText ("data"));
    const auto framed = folder.getChildFile ("soundframe:snare.wav");
    ASSERT_TRUE (framed.replaceWithText ("data"));

    // The name differs from the file on disk only in case: Linux names are case-sensitive.
    ASSERT_TRUE (folder.getChildFile ("Hat.wav").replaceWithText ("data"));

    const std::vector<juce::String> paths{
        archived.getFullPathName(),
        framed.getFullPathName(),
        folder.getChildFile ("missing.wav").getFullPathName(),
        folder.getChildFile ("hat.wav").getFullPathName(),
        folder.getFullPathName(), // a folder is not a file
        {},
    };

    const platform::ScopedLogCapture log;

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        FenwoldFileWrapper wrapper (path);
        EXPECT_FALSE (wrapper.exists());
        EXPECT_EQ (wrapper.getSize(), 0);

        if (path.contains ("vstsound:") || path.contains ("soundframe:"))
            continue; // open() would reach the file system with the literal name

        wrapper.open();
        // After a failed open() the wrapper stays closed, and read() gives the not-open value
        // rather than the 0 of an exhausted file.
        EXPECT_FALSE (wrapper.isOpen());
        char byte = 0;
        EXPECT_EQ (wrapper.read (&byte, 1, 1), allOnes);
    }
}

TEST_F (FenwoldFileWrapperFile, MeasuresFilesBeyondFourGigabytes)
{
    const auto file = folders.root().getChildFile ("large.bin");
    // 5368709123 bytes; a size cut to 32 bits would come out as 1073741827. The 5 is widened
    // before the shift because 5 << 30 does not fit in a 32-bit int.
    const std::int64_t length = (std::int64_t (5) << 30) + 3;
    ASSERT_TRUE (file.create().wasOk());

    // Extends the empty file without writing data; the added range reads as zeros and takes hardly
    // any space where sparse files are supported.
    if (truncate (file.getFullPathName().toRawUTF8(), (off_t) length) != 0)
        GTEST_SKIP() << "this file system holds no sparse file of 5 GiB";

    FenwoldFileWrapper wrapper (file.getFullPathName());
    EXPECT_TRUE (wrapper.exists());
    EXPECT_EQ (wrapper.getSize(), length);

    wrapper.open();
    // Starts as ones, so the zeros expected below can only come from the read.
    std::array<std::uint8_t, 4> buffer{1, 1, 1, 1};
    EXPECT_EQ (wrapper.read (buffer.data(), 1, 4), 4u);
    EXPECT_EQ (buffer, (std::array<std::uint8_t, 4>{}));
}

} // namespace
