/*
 * Hands out equal blocks cut from 2 MB anonymous mappings. allocate() takes the most recently
 * released block if there is one, else the next piece of the current region, mapping another
 * region when the rest is too short. release() puts a block back on the free list. The list, the
 * carving pointers and the count of blocks in use are shared under one lock. When blocks come from
 * operator new instead, none of that state is touched.
 */
#include "engine/params/BulkStorage.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace
{
constexpr std::size_t regionSize = 2 * 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool useOrdinaryHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool useOrdinaryHeap = true;
#else
constexpr bool useOrdinaryHeap = false;
#endif
#else
constexpr bool useOrdinaryHeap = false;
#endif

std::size_t roundUp (std::size_t size, std::size_t multiple) noexcept
{
    return (size + multiple - 1) / multiple * multiple;
}

/** A region of regionSize bytes on a regionSize boundary (where a huge page fits), or null. */
void* mapRegion() noexcept
{
    // Twice the size, then the unaligned head and tail go back.
    const std::size_t mappedSize = 2 * regionSize;
    void* mapped = mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapped == MAP_FAILED)
        return nullptr;

    const auto start = reinterpret_cast<std::uintptr_t> (mapped);
    // With a mapping from 3 MB to 7 MB, aligned is 4 MB: the head 3 to 4 and the tail 6 to 7 are
    // unmapped, and 4 to 6 stays.
    const auto aligned = roundUp (start, regionSize);
    const auto end = start + mappedSize;

    if (aligned > start)
        munmap (mapped, aligned - start);

    if (end > aligned + regionSize)
        munmap (reinterpret_cast<void*> (aligned + regionSize), end - aligned - regionSize);

    auto* region = reinterpret_cast<void*> (aligned);
    // Only advice, so its result is ignored: the region works with small pages too.
    madvise (region, regionSize, MADV_HUGEPAGE);
    return region;
}
} // namespace

BulkStorage::BulkStorage (std::size_t size)
    : objectSize (size),
      blockSize (roundUp (size < sizeof (FreeBlock) ? sizeof (FreeBlock) : size, alignof (std::max_align_t)))
{
}

bool BulkStorage::usesOwnRegions() noexcept
{
    return !useOrdinaryHeap;
}

BulkStorage::~BulkStorage()
{
    // Blocks still in use keep their regions: the memory is left to them rather than pulled away.
    if (blocksInUse != 0)
        return;

    for (auto* region : regions)
        munmap (region, regionSize);
}

void* BulkStorage::allocate()
{
    if (useOrdinaryHeap || blockSize > regionSize)
        return ::operator new (blockSize);

    const std::lock_guard<std::mutex> guard (lock);
    void* block = nullptr;

    if (freeBlocks != nullptr)
    {
        block = freeBlocks;
        freeBlocks = freeBlocks->next;
    }
    else
    {
        block = carveLocked();
    }

    if (block == nullptr)
        throw std::bad_alloc();

    ++blocksInUse;
    return block;
}

void BulkStorage::release (void* block) noexcept
{
    if (block == nullptr)
        return;

    // Must be the same test as in allocate(), or a heap block would land on the free list.
    if (useOrdinaryHeap || blockSize > regionSize)
    {
        ::operator delete (block);
        return;
    }

    const std::lock_guard<std::mutex> guard (lock);
    auto* freed = static_cast<FreeBlock*> (block);
    freed->next = freeBlocks;
    freeBlocks = freed;
    --blocksInUse;
}

// The caller holds the lock. Null means that no region could be mapped, which allocate() turns
// into std::bad_alloc.
void* BulkStorage::carveLocked()
{
    if (unused == nullptr || (std::size_t) (unusedEnd - unused) < blockSize)
    {
        auto* region = static_cast<char*> (mapRegion());

        if (region == nullptr)
            return nullptr;

        regions.push_back (region);
        unused = region;
        unusedEnd = region + regionSize;
    }

    void* block = unused;
    unused += blockSize;
    return block;
}
