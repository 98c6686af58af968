#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

namespace lumora::test
{
namespace detail
{
/** Heap allocations made so far on the calling thread (any form of operator new, and the
    malloc family). Safe from any thread; each thread sees only its own count. */
std::size_t threadAllocationCount() noexcept;

/** Heap blocks released so far on the calling thread (operator delete, free; null pointers
    are not counted). Safe from any thread; each thread sees only its own count. */
std::size_t threadDeallocationCount() noexcept;

/** Defined beside the operator new replacements; the test main reads it so that the linker
    always takes them into the test binary. */
extern const int allocationCountingAnchor;
} // namespace detail

//==============================================================================
/**
    Counts the heap allocations and deallocations made on the current thread from its
    construction on. Other threads' allocations are never counted.

    Every form of the global operator new and delete is counted (plain, array, aligned,
    nothrow, sized), and so are malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign
    and free, which is what juce::HeapBlock and therefore juce::AudioBuffer use. A realloc of
    an existing block counts as one allocation and one deallocation.

    @code
        lumora::test::AllocationCounter scope;
        engine.process (buffer);
        EXPECT_EQ (scope.count(), 0u);
    @endcode

    Counting is a thread-local increment, so it is cheap enough to leave on everywhere. It works
    in plain builds (the test support library replaces operator new/delete and the malloc
    family) and in AddressSanitizer and ThreadSanitizer builds (the sanitizer's allocator
    reports every allocation through its hooks; its own operator new stays in place, so
    new/free mismatches are still found).

    Construct, read and reset it on one thread only.
*/
class AllocationCounter
{
public:
    /** Starts counting on the calling thread. */
    AllocationCounter() noexcept { reset(); }

    /** Heap allocations made on this thread since construction or the last reset(). */
    std::size_t count() const noexcept { return detail::threadAllocationCount() - allocationsAtStart; }

    /** Heap blocks released on this thread since construction or the last reset(). */
    std::size_t deallocations() const noexcept { return detail::threadDeallocationCount() - deallocationsAtStart; }

    /** Starts counting again from zero. */
    void reset() noexcept
    {
        allocationsAtStart = detail::threadAllocationCount();
        deallocationsAtStart = detail::threadDeallocationCount();
    }

private:
    std::size_t allocationsAtStart = 0;
    std::size_t deallocationsAtStart = 0;
};

//==============================================================================
/** What some code did with the heap on its own thread. */
struct HeapActivity
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;

    /** True when the code neither allocated nor released anything. */
    bool isNone() const noexcept { return allocations == 0 && deallocations == 0; }
};

/** Runs fn() on the calling thread and returns the heap activity it caused there. */
template <typename Fn> HeapActivity countHeapActivity (Fn&& fn)
{
    const AllocationCounter counter;
    std::forward<Fn> (fn)();
    return {counter.count(), counter.deallocations()};
}

} // namespace lumora::test

/** @internal */
#define LUMORA_CHECK_NO_HEAP_ACTIVITY_(check, ...)                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const ::lumora::test::HeapActivity lumoraHeapActivity_ =                                                       \
            ::lumora::test::countHeapActivity ([&] { __VA_ARGS__; });                                                  \
        check (lumoraHeapActivity_.isNone())                                                                           \
            << "heap activity on the calling thread in `" #__VA_ARGS__ "`: " << lumoraHeapActivity_.allocations        \
            << " allocation(s), " << lumoraHeapActivity_.deallocations << " deallocation(s)";                          \
    } while (false)

/** Runs the statements and adds a non-fatal failure if they allocated or freed heap memory on
    the calling thread, as code on the audio thread must never do.
    @code
        LUMORA_EXPECT_NO_ALLOCATIONS (processor.processBlock (buffer, midi));
    @endcode */
#define LUMORA_EXPECT_NO_ALLOCATIONS(...) LUMORA_CHECK_NO_HEAP_ACTIVITY_ (EXPECT_TRUE, __VA_ARGS__)

/** Like LUMORA_EXPECT_NO_ALLOCATIONS, but a fatal failure that returns from the test. */
#define LUMORA_ASSERT_NO_ALLOCATIONS(...) LUMORA_CHECK_NO_HEAP_ACTIVITY_ (ASSERT_TRUE, __VA_ARGS__)
