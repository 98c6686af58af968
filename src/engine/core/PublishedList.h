#pragma once

#include "engine/core/RetiredList.h"
#include "engine/core/WalkCounter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

/**
    A list that one thread walks (the audio thread) while others change it: each change publishes a
    new immutable copy through an atomic pointer, and a replaced copy is freed only once no walk
    runs.

    A walk (Walk) takes no lock and allocates nothing. add() and removeFirst() take a writer lock
    and allocate; removeFirst() then waits for the walks of other threads that began before it, so
    that once it returns no thread still holds the removed item (its owner may delete it). Never
    change the list on the audio thread.
*/
template <typename T> class PublishedList
{
public:
    PublishedList() : current (new Node()) {}

    ~PublishedList()
    {
        retired.freeAll();
        delete current.load (std::memory_order_relaxed);
    }

    /** The published items for as long as the walk exists. Any thread; never blocks, never allocates. */
    class Walk
    {
    public:
        explicit Walk (const PublishedList& list) noexcept
            : walk (list.walks), items (list.current.load (std::memory_order_seq_cst)->items)
        {
        }

        const std::vector<T>& get() const noexcept { return items; }

    private:
        const WalkCounter::Walk walk;
        const std::vector<T>& items;

        JUCE_DECLARE_NON_COPYABLE (Walk)
    };

    /** A copy of the items. Not for the audio thread. */
    std::vector<T> copy() const
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        return current.load (std::memory_order_relaxed)->items;
    }

    /** Appends an item (no duplicate check). */
    void add (T item)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        auto* node = new Node{current.load (std::memory_order_relaxed)->items};
        node->items.push_back (item);
        publishLocked (node);
    }

    /** Removes the first occurrence of the item; true when there was one. Waits as described above. */
    bool removeFirst (T item)
    {
        {
            const std::lock_guard<std::mutex> lock (writerLock);
            const auto& items = current.load (std::memory_order_relaxed)->items;
            const auto found = std::find (items.begin(), items.end(), item);

            if (found == items.end())
                return false;

            auto* node = new Node{items};
            node->items.erase (node->items.begin() + (found - items.begin()));
            publishLocked (node);
        }

        walks.waitForOtherWalks();
        return true;
    }

private:
    struct Node
    {
        std::vector<T> items;
        Node* nextRetired = nullptr;
    };

    void publishLocked (Node* node) { retired.retire (current.exchange (node, std::memory_order_seq_cst), walks); }

    std::atomic<Node*> current;
    RetiredList<Node> retired; // writerLock
    mutable std::mutex writerLock;
    mutable WalkCounter walks;

    JUCE_DECLARE_NON_COPYABLE (PublishedList)
};
