#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

/**
    Storage for objects that are made by the thousand, such as a lighting universe's channel
    parameters: blocks of one size carved from regions of 2 MB that the kernel is asked to back with
    huge pages. Building thousands of objects then faults in a few large pages instead of thousands
    of small ones, which is most of what building them costs on a fresh heap.

    Freed blocks are reused; a region is given back only when the storage goes with every block
    free. Thread-safe (a lock); never for the audio thread. Under AddressSanitizer every block comes
    from the ordinary heap, so that the sanitiser keeps watching the objects.
*/
class BulkStorage
{
public:
    /** Blocks of at least blockSize bytes, aligned for any ordinary type. */
    explicit BulkStorage (std::size_t blockSize);

    ~BulkStorage();

    /** A block; throws std::bad_alloc when no memory is left. */
    void* allocate();

    /** Gives back a block that allocate() returned. */
    void release (void* block) noexcept;

    /**
        For a class's operator new: a block when the object is of the size this storage was made
        for, else (a derived class of another size) the ordinary heap.
    */
    void* allocateObject (std::size_t size) { return size == objectSize ? allocate() : ::operator new (size); }

    /** For the same class's sized operator delete: gives back what allocateObject() returned. */
    void releaseObject (void* block, std::size_t size) noexcept
    {
        if (size == objectSize)
            release (block);
        else
            ::operator delete (block);
    }

    /** The size of a block. */
    std::size_t getBlockSize() const noexcept { return blockSize; }

    /** False under AddressSanitizer, where the blocks come from the ordinary heap. */
    static bool usesOwnRegions() noexcept;

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    void* carveLocked();

    const std::size_t objectSize;
    const std::size_t blockSize;
    std::mutex lock;
    std::vector<void*> regions;
    FreeBlock* freeBlocks = nullptr;
    char* unused = nullptr;
    char* unusedEnd = nullptr;
    std::size_t blocksInUse = 0;

    BulkStorage (const BulkStorage&) = delete;
    BulkStorage& operator= (const BulkStorage&) = delete;
};
