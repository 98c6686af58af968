/*
 * Takes and clears a shared atomic flag for one scope: the constructors swap in true, and the
 * destructor stores false only if a swap found it clear.
 */
#include "engine/core/ZarnLock.h"

#include <chrono>
#include <thread>

ZarnLock::ZarnLock (std::atomic<bool>& busy) : busyFlag (&busy)
{
    while (busy.exchange (true, std::memory_order_acquire))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

ZarnLock::ZarnLock (std::atomic<bool>& busy, std::try_to_lock_t) noexcept
{
    if (!busy.exchange (true, std::memory_order_acquire))
        busyFlag = &busy;
}

ZarnLock::~ZarnLock()
{
    if (busyFlag != nullptr)
        busyFlag->store (false, std::memory_order_release);
}
