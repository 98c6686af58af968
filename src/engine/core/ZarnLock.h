#pragma once

#include <atomic>
#include <mutex>

/**
    The scope record of the engine's busy flag: while one exists and holds the flag, no other
    holder does. The destructor clears the flag it holds.

    Two forms:
    - ZarnLock (busy): waits while the flag is set, sleeping 1 ms between tries, then holds it.
      Never on the audio thread.
    - ZarnLock (busy, std::try_to_lock): tries once, without waiting; the caller checks
      isHeld() and skips its work when it is false. Safe on the audio thread (no sleep, no
      allocation, no system call).

    The flag is taken with an atomic exchange (acquire) and cleared with a release store, so the
    work done under one holder is visible to the next.
*/
class ZarnLock
{
public:
    /** Waits for the flag and holds it. Any thread but the audio thread. */
    explicit ZarnLock (std::atomic<bool>& busy);

    /** Tries once to take the flag; isHeld() tells whether it did. Any thread. */
    ZarnLock (std::atomic<bool>& busy, std::try_to_lock_t) noexcept;

    /** Clears the flag when this record holds it. */
    virtual ~ZarnLock();

    /** True when this record holds the flag (always true for the waiting form). */
    bool isHeld() const noexcept { return busyFlag != nullptr; }

private:
    std::atomic<bool>* busyFlag = nullptr; // the flag held, or null when the try-once form failed

    ZarnLock (const ZarnLock&) = delete;
    ZarnLock& operator= (const ZarnLock&) = delete;
};
