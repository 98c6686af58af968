#include "engine/params/BulkStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace
{
TEST (BulkStorage, BlocksAreAlignedDistinctWholeAndReusedAcrossRegions)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{928}, std::size_t{4096}})
    {
        SCOPED_TRACE (size);
        BulkStorage storage (size);
        EXPECT_GE (storage.getBlockSize(), size);

        // More than one 2 MB region's worth.
        const std::size_t count = 3 * 2 * 1024 * 1024 / storage.getBlockSize() + 7;
        std::vector<unsigned char*> blocks;

        for (std::size_t i = 0; i < count; ++i)
        {
            auto* block = static_cast<unsigned char*> (storage.allocate());
            ASSERT_NE (block, nullptr);
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % alignof (std::max_align_t), 0u);
            std::memset (block, (int) (i & 0xff), size);
            blocks.push_back (block);
        }

        // No block overlaps another: each still holds its own pattern, and no address repeats.
        const std::set<unsigned char*> distinct (blocks.begin(), blocks.end());
        EXPECT_EQ (distinct.size(), blocks.size());

        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ (blocks[i][size - 1], (unsigned char) (i & 0xff)) << "block " << i;

        // Freed blocks come back before anything new is taken (the ordinary heap, under the
        // address sanitiser, promises nothing of the kind).
        const std::set<unsigned char*> freed{blocks[5], blocks[count - 1]};
        storage.release (blocks[5]);
        storage.release (blocks[count - 1]);
        blocks[5] = static_cast<unsigned char*> (storage.allocate());
        blocks[count - 1] = static_cast<unsigned char*> (storage.allocate());

        if (BulkStorage::usesOwnRegions())
        {
            EXPECT_EQ ((std::set<unsigned char*>{blocks[5], blocks[count - 1]}), freed);
        }

        for (auto* block : blocks)
            storage.release (block);
    }
}
} // namespace
