/*
 * Supplies the process-wide locks, each through an accessor that owns one static lock and returns
 * a reference to it. The initialiser at the end calls the accessors while the library loads, so
 * later calls find their lock already built. The locks are independent: holding one does not keep
 * other threads from taking another.
 */
#include "platform/Locks.h"

namespace platform
{

juce::CriticalSection& hostCallLock() noexcept
{
    // Built by whichever call comes first; the language makes other threads wait until that is
    // done, so two first calls cannot build two locks. An initialiser in another file may
    // therefore use the lock before locksMadeAtLoad runs. The accessors below work the same way.
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& midiHandoverLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& presetQueueLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& universeQueueLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& channelTableLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& networkOutputLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& usbLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& fxLevelLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& fxImageLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& sceneLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

// Separate from fxImageLock(), so holding this one through a picture's load does not block threads
// that want the rendered images.
juce::CriticalSection& fxImageFileLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& performanceGridLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& mainViewLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& surfaceLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& remoteDisplayLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& channelControllerLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& imageStoreLock() noexcept
{
    static juce::CriticalSection lock;
    return lock;
}

} // namespace platform

namespace
{
// Every lock is made while the library loads. Made on first use instead, the first use could be on
// the audio thread, where registering its destructor for the process's exit may allocate.
[[maybe_unused]] const bool locksMadeAtLoad = []
{
    // The returned references are dropped; the call itself is what builds the lock. A new accessor
    // needs a line here too, or its lock is built on first use.
    platform::hostCallLock();
    platform::midiHandoverLock();
    platform::presetQueueLock();
    platform::universeQueueLock();
    platform::channelTableLock();
    platform::networkOutputLock();
    platform::usbLock();
    platform::fxLevelLock();
    platform::fxImageLock();
    platform::sceneLock();
    platform::fxImageFileLock();
    platform::performanceGridLock();
    platform::mainViewLock();
    platform::surfaceLock();
    platform::remoteDisplayLock();
    platform::channelControllerLock();
    platform::imageStoreLock();
    // The value carries no result; it gives the constant an initialiser, which is what runs the
    // lambda at load.
    return true;
}();
} // namespace
