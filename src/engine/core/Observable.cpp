#include "engine/core/Observable.h"

#include <memory>

namespace
{
constexpr int firstCapacity = 4;
} // namespace

/**
    One published array of observer slots. Walks read the size and the slots without a lock; only
    the holder of the writer lock stores into them. Slots are appended at the end, emptied in place
    (set to null) and never otherwise moved while a walk may run.

    An array of the first capacity keeps its slots inside itself: most objects have one or two
    observers, and thousands of them get their first at start-up.
*/
struct Observable::Slots
{
    explicit Slots (int numSlots)
        : capacity (numSlots),
          ownSlots (numSlots > firstCapacity ? new std::atomic<Observer*>[(size_t) numSlots] : nullptr),
          slots (ownSlots != nullptr ? ownSlots.get() : inlineSlots)
    {
        for (int i = 0; i < capacity; ++i)
            slots[(size_t) i].store (nullptr, std::memory_order_relaxed);
    }

    /** The first slot holding the observer, or -1. */
    int find (Observer* observer) const noexcept
    {
        const int n = size.load (std::memory_order_relaxed);

        for (int i = 0; i < n; ++i)
            if (slots[(size_t) i].load (std::memory_order_relaxed) == observer)
                return i;

        return -1;
    }

    int countLive() const noexcept
    {
        const int n = size.load (std::memory_order_relaxed);
        int live = 0;

        for (int i = 0; i < n; ++i)
            if (slots[(size_t) i].load (std::memory_order_relaxed) != nullptr)
                ++live;

        return live;
    }

    const int capacity;
    std::atomic<int> size{0};

    /** The array that replaced this one with the same indices (growth), for walks still on this one. */
    std::atomic<Slots*> next{nullptr};

    /** The next array in the owner's retired list. */
    Slots* nextRetired = nullptr;

    std::atomic<Observer*> inlineSlots[firstCapacity];
    std::unique_ptr<std::atomic<Observer*>[]> ownSlots;
    std::atomic<Observer*>* const slots;
};

Observable::Observable() = default;

Observable::~Observable()
{
    retired.freeAll();
    delete current.load (std::memory_order_relaxed);
}

//==============================================================================
void Observable::addObserver (Observer* observer)
{
    const std::lock_guard<std::mutex> lock (writerLock);
    retired.freeIfIdle (walks);

    auto* slots = current.load (std::memory_order_relaxed);

    if (slots == nullptr)
    {
        slots = new Slots (firstCapacity);
        current.store (slots, std::memory_order_seq_cst);
    }
    else if (slots->size.load (std::memory_order_relaxed) == slots->capacity)
    {
        compactIfIdleLocked();
        slots = current.load (std::memory_order_relaxed);

        if (slots->size.load (std::memory_order_relaxed) == slots->capacity)
        {
            // Same indices in a bigger array: a walk that reaches the end of the old one goes on in
            // the new one at the same index and so still sees what is appended from now on.
            auto* bigger = new Slots (slots->capacity * 2);
            const int n = slots->size.load (std::memory_order_relaxed);

            for (int i = 0; i < n; ++i)
                bigger->slots[(size_t) i].store (slots->slots[(size_t) i].load (std::memory_order_relaxed),
                                                 std::memory_order_relaxed);

            bigger->size.store (n, std::memory_order_relaxed);
            slots->next.store (bigger, std::memory_order_seq_cst);
            current.store (bigger, std::memory_order_seq_cst);
            retired.retire (slots, walks);
            slots = bigger;
        }
    }

    const int n = slots->size.load (std::memory_order_relaxed);
    slots->slots[(size_t) n].store (observer, std::memory_order_seq_cst);
    slots->size.store (n + 1, std::memory_order_seq_cst);
}

void Observable::removeObserver (Observer* observer) noexcept
{
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        auto* slots = current.load (std::memory_order_relaxed);
        const int index = slots != nullptr ? slots->find (observer) : -1;

        if (index < 0)
            return;

        slots->slots[(size_t) index].store (nullptr, std::memory_order_seq_cst);

        // A walk may still be on a replaced array: its first occurrence goes too. (A grown array
        // shares the indices; one replaced by compaction holds the same occurrences in the same order.)
        retired.forEach (
            [observer] (Slots& old)
            {
                if (const int oldIndex = old.find (observer); oldIndex >= 0)
                    old.slots[(size_t) oldIndex].store (nullptr, std::memory_order_seq_cst);
            });

        retired.freeIfIdle (walks);

        auto* now = current.load (std::memory_order_relaxed);

        if (now->countLive() * 2 < now->size.load (std::memory_order_relaxed))
            compactIfIdleLocked();
    }

    // Without the lock: an observer called by a walk we wait for may add or remove observers here.
    walks.waitForOtherWalks();
}

void Observable::notify (int code)
{
    if (held.load (std::memory_order_relaxed))
    {
        pendingCode.store (code, std::memory_order_relaxed);
        pending.store (true, std::memory_order_relaxed);
        return;
    }

    const WalkCounter::Walk walk (walks);

    // By index, with the size read anew each time: an observer appended by an update() is called
    // in this same loop, and a grown array is followed at the same index.
    auto* slots = current.load (std::memory_order_seq_cst);
    int i = 0;

    while (slots != nullptr)
    {
        if (i < slots->size.load (std::memory_order_seq_cst))
        {
            if (auto* observer = slots->slots[(size_t) i].load (std::memory_order_seq_cst))
                observer->update (this, code);

            ++i;
            continue;
        }

        slots = slots->next.load (std::memory_order_seq_cst);
    }

    pending.store (false, std::memory_order_relaxed);
}

void Observable::endHold()
{
    held.store (false, std::memory_order_relaxed);

    if (pending.load (std::memory_order_relaxed))
        notify (pendingCode.load (std::memory_order_relaxed));
}

int Observable::getNumObservers() const noexcept
{
    const std::lock_guard<std::mutex> lock (writerLock);
    const auto* slots = current.load (std::memory_order_relaxed);
    return slots != nullptr ? slots->countLive() : 0;
}

//==============================================================================
void Observable::compactIfIdleLocked()
{
    auto* slots = current.load (std::memory_order_relaxed);

    // A running walk holds indices into the array: emptied slots stay until none runs.
    if (slots == nullptr || !walks.isIdle())
        return;

    const int live = slots->countLive();

    if (live == slots->size.load (std::memory_order_relaxed))
        return;

    auto* compacted = new Slots (juce::jmax (firstCapacity, live * 2));
    const int n = slots->size.load (std::memory_order_relaxed);
    int kept = 0;

    for (int i = 0; i < n; ++i)
        if (auto* observer = slots->slots[(size_t) i].load (std::memory_order_relaxed))
            compacted->slots[(size_t) kept++].store (observer, std::memory_order_relaxed);

    compacted->size.store (kept, std::memory_order_relaxed);
    current.store (compacted, std::memory_order_seq_cst);
    retired.retire (slots, walks);
}
