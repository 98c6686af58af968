/*
    The counting behind lumora::test::AllocationCounter.

    Plain builds replace every form of the global operator new/delete and the malloc family.
    The replacements count on the calling thread and hand the work to glibc's allocator through
    its __libc_* entry points, so every block, whichever function made or frees it, belongs to
    the one glibc heap.

    Sanitizer builds keep the sanitizer's allocator (which replaces malloc and operator new
    itself) and count through its allocation hooks instead, which see every allocation,
    operator new included.

    This file is one object with the test main's anchor (see TestMain.cpp), so the linker never
    leaves the replacements out of a test binary.
*/

#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMORA_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMORA_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

#ifndef LUMORA_COUNT_WITH_SANITIZER_HOOKS
#define LUMORA_COUNT_WITH_SANITIZER_HOOKS 0
#endif

#define LUMORA_EXPORTED __attribute__ ((visibility ("default")))

namespace
{
struct ThreadTally
{
    std::size_t allocations;
    std::size_t deallocations;
};

// Trivial and constant-initialised, in the static TLS block: usable from the first allocation
// of every thread, never destroyed, no allocation of its own.
constinit thread_local ThreadTally tally [[gnu::tls_model ("initial-exec")]]{0, 0};

inline void noteAllocation() noexcept
{
    ++tally.allocations;
}

inline void noteDeallocation (const volatile void* block) noexcept
{
    if (block != nullptr)
        ++tally.deallocations;
}
} // namespace

namespace lumora::test
{
namespace detail
{
std::size_t threadAllocationCount() noexcept
{
    return tally.allocations;
}
std::size_t threadDeallocationCount() noexcept
{
    return tally.deallocations;
}

const int allocationCountingAnchor = 1;
} // namespace detail
} // namespace lumora::test

#if LUMORA_COUNT_WITH_SANITIZER_HOOKS
//==============================================================================
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t)
{
    noteAllocation();
}
void onSanitizerFree (const volatile void* block)
{
    noteDeallocation (block);
}

[[maybe_unused]] const bool sanitizerHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree) != 0;
} // namespace

#else
//==============================================================================
extern "C"
{
    void* __libc_malloc (std::size_t size) noexcept;
    void* __libc_calloc (std::size_t count, std::size_t size) noexcept;
    void* __libc_realloc (void* block, std::size_t size) noexcept;
    void* __libc_memalign (std::size_t alignment, std::size_t size) noexcept;
    void __libc_free (void* block) noexcept;
}

namespace
{
void* countedMalloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* countedMemalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void countedFree (void* block) noexcept
{
    noteDeallocation (block);
    __libc_free (block);
}

bool isPowerOfTwo (std::size_t n) noexcept
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The standard's operator new: retry through the new-handler, throw std::bad_alloc without one.
void* newOrThrow (std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;

    for (;;)
    {
        void* block =
            alignment <= alignof (std::max_align_t) ? countedMalloc (size) : countedMemalign (alignment, size);
        if (block != nullptr)
            return block;

        auto* handler = std::get_new_handler();

        if (handler == nullptr)
            throw std::bad_alloc();

        handler();
    }
}

void* newOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return newOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

constexpr std::size_t plainAlignment = alignof (std::max_align_t);

std::size_t toSize (std::align_val_t alignment) noexcept
{
    return static_cast<std::size_t> (alignment);
}
} // namespace

//==============================================================================
extern "C"
{
    LUMORA_EXPORTED void* malloc (std::size_t size) noexcept
    {
        return countedMalloc (size);
    }

    LUMORA_EXPORTED void free (void* block) noexcept
    {
        countedFree (block);
    }

    LUMORA_EXPORTED void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    LUMORA_EXPORTED void* realloc (void* block, std::size_t size) noexcept
    {
        // glibc frees the block for a size of 0 and allocates for a null block; anything else is
        // counted as a new block replacing the old one, whether or not it moved.
        if (block != nullptr)
            noteDeallocation (block);

        if (block == nullptr || size != 0)
            noteAllocation();

        return __libc_realloc (block, size);
    }

    LUMORA_EXPORTED void* reallocarray (void* block, std::size_t count, std::size_t size) noexcept
    {
        std::size_t total = 0;

        if (__builtin_mul_overflow (count, size, &total))
        {
            errno = ENOMEM;
            return nullptr;
        }

        return realloc (block, total);
    }

    // As glibc 2.36 does: memalign, which rounds the alignment up to a power of two.
    LUMORA_EXPORTED void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        return countedMemalign (alignment, size);
    }

    LUMORA_EXPORTED void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        return countedMemalign (alignment, size);
    }

    LUMORA_EXPORTED int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        if (!isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;

        void* block = countedMemalign (alignment, size);

        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }
}

//==============================================================================
LUMORA_EXPORTED void* operator new (std::size_t size)
{
    return newOrThrow (size, plainAlignment);
}
LUMORA_EXPORTED void* operator new[] (std::size_t size)
{
    return newOrThrow (size, plainAlignment);
}
LUMORA_EXPORTED void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return newOrNull (size, plainAlignment);
}
LUMORA_EXPORTED void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return newOrNull (size, plainAlignment);
}

LUMORA_EXPORTED void* operator new (std::size_t size, std::align_val_t alignment)
{
    return newOrThrow (size, toSize (alignment));
}
LUMORA_EXPORTED void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return newOrThrow (size, toSize (alignment));
}

LUMORA_EXPORTED void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return newOrNull (size, toSize (alignment));
}

LUMORA_EXPORTED void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return newOrNull (size, toSize (alignment));
}

LUMORA_EXPORTED void operator delete (void* block) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete[] (void* block) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete (void* block, const std::nothrow_t&) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete[] (void* block, const std::nothrow_t&) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete (void* block, std::size_t) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete[] (void* block, std::size_t) noexcept
{
    countedFree (block);
}

LUMORA_EXPORTED void operator delete (void* block, std::align_val_t) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete[] (void* block, std::align_val_t) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete (void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete[] (void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete (void* block, std::size_t, std::align_val_t) noexcept
{
    countedFree (block);
}
LUMORA_EXPORTED void operator delete[] (void* block, std::size_t, std::align_val_t) noexcept
{
    countedFree (block);
}

#endif
