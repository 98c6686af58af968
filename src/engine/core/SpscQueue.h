#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/**
    A fixed queue from one producer thread to one consumer thread (the audio thread to the message
    thread, say). Neither side waits, locks or allocates; the storage lives in the object.

    push() belongs to the producer, pop() to the consumer: one thread each at a time. An element
    pushed is visible to the consumer with everything the producer wrote before pushing it.
*/
template <typename T, std::size_t Capacity> class SpscQueue
{
    static_assert (Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

public:
    static constexpr std::size_t capacity = Capacity;

    /** Appends a copy of the element; false, changing nothing, when the queue is full. Producer. */
    bool push (const T& element) noexcept
    {
        const auto tail = writeCount.load (std::memory_order_relaxed);

        if (tail - readCount.load (std::memory_order_acquire) == Capacity)
            return false;

        slots[tail & (Capacity - 1)] = element;
        writeCount.store (tail + 1, std::memory_order_release);
        return true;
    }

    /** Takes the oldest element; false when the queue is empty. Consumer. */
    bool pop (T& element) noexcept
    {
        const auto head = readCount.load (std::memory_order_relaxed);

        if (head == writeCount.load (std::memory_order_acquire))
            return false;

        element = slots[head & (Capacity - 1)];
        readCount.store (head + 1, std::memory_order_release);
        return true;
    }

    /** The number of elements waiting; exact only on either side's own thread. */
    std::size_t size() const noexcept
    {
        return writeCount.load (std::memory_order_acquire) - readCount.load (std::memory_order_acquire);
    }

private:
    std::array<T, Capacity> slots{};
    std::atomic<std::size_t> writeCount{0};
    std::atomic<std::size_t> readCount{0};
};
