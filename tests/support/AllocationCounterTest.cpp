/*
 * Checks the per-thread heap counter against work whose allocation and release counts are known in
 * advance. A table pairs small functions with expected counts, and one parameterised test runs
 * each on a fresh Workspace, opening the scope only after that state is built. Separate tests
 * cover a second thread, calls into the C and C++ runtime libraries, overlapping scopes and the
 * two no-allocation macros. Counts are copied into locals before they are compared, so the heap
 * use of an assertion stays out of them.
 */
#include "AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>
#include <thread>
#include <vector>

namespace lumora::test
{
namespace
{
// Makes a pointer observable, so that the compiler cannot drop the allocation behind it.
void escape (const void* pointer)
{
    // The empty instruction takes the pointer as input and clobbers memory, so the compiler must
    // assume the block is read and written here.
    asm volatile("" : : "g"(pointer) : "memory");
}

// State prepared before a counting scope opens, so that only the case's own work is counted.
struct Workspace
{
    Workspace()
    {
        // Room for 16 ints lets VectorPushWithinCapacity go from size 0 to 1 without growing.
        reservedVector.reserve (16);
        // A sized AudioBuffer starts with undefined samples, so both buffers are zeroed before a
        // case reads them.
        source.clear();
        target.clear();
    }

    std::vector<int> emptyVector;
    std::vector<int> reservedVector;
    juce::String text{"a text long enough to need its own heap block"};
    juce::AudioBuffer<float> unsizedBuffer;
    juce::AudioBuffer<float> source{2, 64};
    juce::AudioBuffer<float> target{2, 64};
};

// 64 exceeds the usual default alignment of operator new, so make_unique goes through the aligned
// overload.
struct alignas (64) CacheLine
{
    float values[16];
};

struct HeapCase
{
    const char* name;
    // A plain function pointer: the lambdas capture nothing and reach prepared state only through
    // the Workspace.
    void (*work) (Workspace&);
    std::size_t allocations;
    std::size_t deallocations;
};

const HeapCase heapCases[] = {
    // Allocating code.
    {"VectorPushBeyondCapacity",
     [] (Workspace& w)
     {
         // The vector has no old block to release, and the new one belongs to the workspace, which
         // outlives the reading of the counts: 1 and 0.
         w.emptyVector.push_back (1);
         escape (w.emptyVector.data());
     },
     1, 0},
    {"JuceStringFromText",
     [] (Workspace&)
     {
         // The string dies when the lambda returns, still inside the scope, so its release is
         // counted too.
         const juce::String s ("a fresh text that does not fit any small buffer");
         escape (s.toRawUTF8());
     },
     1, 1},
    {"MakeUnique", [] (Workspace&) { escape (std::make_unique<int> (42).get()); }, 1, 1},
    {"AlignedNew", [] (Workspace&) { escape (std::make_unique<CacheLine>().get()); }, 1, 1},
    {"ArrayNew", [] (Workspace&) { escape (std::make_unique<float[]> (256).get()); }, 1, 1},
    {"NothrowNew",
     [] (Workspace&)
     {
         auto* value = new (std::nothrow) int (7);
         escape (value);
         delete value;
     },
     1, 1},
    {"MallocAndFree",
     [] (Workspace&)
     {
         void* block = std::malloc (48);
         escape (block);
         std::free (block);
     },
     1, 1},
    {"AudioBufferFirstSetSize", [] (Workspace& w) { w.unsizedBuffer.setSize (2, 4096); }, 1, 0},

    // Allocation-free code, as the audio thread runs it.
    {"Arithmetic",
     [] (Workspace&)
     {
         std::array<float, 64> samples{};
         for (size_t i = 0; i < samples.size(); ++i)
             samples[i] = static_cast<float> (i) * 0.5f;
         escape (samples.data());
     },
     0, 0},
    {"VectorPushWithinCapacity",
     [] (Workspace& w)
     {
         w.reservedVector.push_back (1);
         escape (w.reservedVector.data());
     },
     0, 0},
    {"JuceStringCopySharesText",
     [] (Workspace& w)
     {
         // Copying a juce::String only raises the reference count of the shared text.
         const juce::String copy (w.text);
         escape (copy.toRawUTF8());
     },
     0, 0},
    {"AudioBufferCopyIntoSameSize",
     [] (Workspace& w)
     {
         // Passing true asks for the existing storage to be kept; it suffices because both buffers
         // are 2 channels of 64 samples.
         w.target.makeCopyOf (w.source, true);
         w.target.applyGain (0.5f);
     },
     0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeapCase.
void PrintTo (const HeapCase& heapCase, std::ostream* out)
{
    *out << heapCase.name;
}

class AllocationCounterCases : public ::testing::TestWithParam<HeapCase>
{
};

TEST_P (AllocationCounterCases, CountsExactlyTheHeapActivityOfTheScope)
{
    const HeapCase& heapCase = GetParam();
    // Declared before the scope, so its own allocations come too early to count and its destructor
    // runs after both counts are read.
    Workspace workspace;

    AllocationCounter scope;
    heapCase.work (workspace);
    const std::size_t allocations = scope.count();
    const std::size_t deallocations = scope.deallocations();

    EXPECT_EQ (allocations, heapCase.allocations);
    EXPECT_EQ (deallocations, heapCase.deallocations);
}

// CTest names each case after what PrintTo prints.
INSTANTIATE_TEST_SUITE_P (Table, AllocationCounterCases, ::testing::ValuesIn (heapCases));

//==============================================================================
TEST (AllocationCounter, IgnoresAllocationsOfOtherThreads)
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::size_t countedByWorker = 0;

    // Created before the scope: starting a thread allocates on the starting thread.
    std::thread worker (
        [&]
        {
            // Holds the worker back until the main thread's scope is open; otherwise its
            // allocations could fall before that scope and prove nothing.
            while (!go.load())
                std::this_thread::yield();

            // Must be constructed on the worker, because the counter takes its starting values
            // from the constructing thread.
            AllocationCounter workerScope;
            for (int i = 0; i < 100; ++i)
                escape (std::make_unique<int> (i).get());
            countedByWorker = workerScope.count();
            done.store (true);
        });

    std::size_t countedHere = 0;
    {
        AllocationCounter scope;
        go.store (true);

        // Waiting inside the scope puts all 100 worker allocations within its span.
        while (!done.load())
            std::this_thread::yield();

        // Both terms are unsigned, and the sum is read before join() so that only the handshake
        // lies in the scope.
        countedHere = scope.count() + scope.deallocations();
    }

    worker.join();
    EXPECT_EQ (countedHere, 0u);
    EXPECT_EQ (countedByWorker, 100u);
}

// A plug-in loaded by the host allocates through the shared C and C++ runtimes; those
// allocations must be seen as well.
TEST (AllocationCounter, CountsAllocationsMadeInsideSharedLibraries)
{
    const char* const text = "a text for the C library to copy";

    AllocationCounter scope;
    char* copy = ::strdup (text); // glibc allocates with malloc
    escape (copy);
    std::free (copy);
    const std::size_t byC = scope.count();

    scope.reset();
    // How many blocks a path needs is up to the C++ library, so the expectation below is only a
    // lower bound.
    const std::filesystem::path parent =
        std::filesystem::path ("/some/deep/folder/for/the/library/file.txt").parent_path();
    escape (parent.c_str());
    const std::size_t byCxx = scope.count();

    EXPECT_EQ (byC, 1u);
    EXPECT_GE (byCxx, 1u);
}

// Scopes only remember starting values, so they may overlap: outer sees both allocations (2),
// inner just the second (1), and resetting inner leaves outer's start untouched.
TEST (AllocationCounter, NestedScopesEachCountTheirOwnSpan)
{
    AllocationCounter outer;
    escape (std::make_unique<int> (1).get());

    AllocationCounter inner;
    escape (std::make_unique<int> (2).get());
    const std::size_t innerCount = inner.count();
    const std::size_t outerCount = outer.count();

    inner.reset();
    const std::size_t innerAfterReset = inner.count();

    EXPECT_EQ (innerCount, 1u);
    EXPECT_EQ (outerCount, 2u);
    EXPECT_EQ (innerAfterReset, 0u);
}

TEST (AllocationCounter, ExpectMacroFailsOnAllocationAndPassesWithout)
{
    // The temporary is freed at the end of the statement, inside the measured lambda, hence one of
    // each in the message.
    EXPECT_NONFATAL_FAILURE (LUMORA_EXPECT_NO_ALLOCATIONS (escape (std::make_unique<int> (3).get())),
                             "1 allocation(s), 1 deallocation(s)");

    std::array<int, 4> values{};
    // The macro is variadic, so the comma reaches the lambda as a comma operator and both calls
    // run.
    LUMORA_EXPECT_NO_ALLOCATIONS (values.fill (5), escape (values.data()));
    EXPECT_EQ (values[3], 5);
}

TEST (AllocationCounter, AssertMacroFailsOnADeallocationAlone)
{
    // Static because EXPECT_FATAL_FAILURE runs its statement in a static member function of a
    // local class, which cannot use the test's automatic variables.
    static std::unique_ptr<int> made;
    // Allocated ahead of the macro, so that only the release by reset() is measured.
    made = std::make_unique<int> (4);

    EXPECT_FATAL_FAILURE (LUMORA_ASSERT_NO_ALLOCATIONS (made.reset()), "0 allocation(s), 1 deallocation(s)");
}

} // namespace
} // namespace lumora::test
