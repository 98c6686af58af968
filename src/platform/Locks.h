#pragma once

#include <juce_core/juce_core.h>

/*
    The process-wide locks, one per hand-over between threads. Each lives in a function-local
    static, so it exists from its first use until the library unloads and no static initialisation
    order matters; every accessor is safe from any thread and returns the same lock on each call.

    The locks are juce::CriticalSection, which a thread may take again while it holds it. The
    audio thread never blocks on them: it takes them only with juce::ScopedTryLock and skips its
    work when that fails.
*/
namespace platform
{

/** Guards the processor's host calls (name, tail, reset, parameters, programs) against each other. */
juce::CriticalSection& hostCallLock() noexcept;

/** Guards the processor's MIDI hook and its active flag. */
juce::CriticalSection& midiHandoverLock() noexcept;

/** Guards the compound module's queue of requested presets. */
juce::CriticalSection& presetQueueLock() noexcept;

/** Guards the DMX universe's queued MIDI events and changed channel parameters. */
juce::CriticalSection& universeQueueLock() noexcept;

/** Guards the DMX channel table, flags, overrides, curves, patch, channel modifiers and status text. */
juce::CriticalSection& channelTableLock() noexcept;

/** Guards the Art-Net target list. */
juce::CriticalSection& networkOutputLock() noexcept;

/** Guards every call on the USB DMX device. */
juce::CriticalSection& usbLock() noexcept;

/** Guards the audio-band levels handed from the DMX universe to the video engine. */
juce::CriticalSection& fxLevelLock() noexcept;

/** Guards the rendered video images. */
juce::CriticalSection& fxImageLock() noexcept;

/** Guards the video scene. */
juce::CriticalSection& sceneLock() noexcept;

/** Guards the loading of an image shape's picture. */
juce::CriticalSection& fxImageFileLock() noexcept;

/** Guards the performance panel's state. */
juce::CriticalSection& performanceGridLock() noexcept;

/** Guards the main view's state. */
juce::CriticalSection& mainViewLock() noexcept;

/** Guards the control-surface container's state. */
juce::CriticalSection& surfaceLock() noexcept;

/** Guards the remote display's state. */
juce::CriticalSection& remoteDisplayLock() noexcept;

/** Guards the DMX channel controllers' state. */
juce::CriticalSection& channelControllerLock() noexcept;

/** Guards the control surface's shared image store. */
juce::CriticalSection& imageStoreLock() noexcept;

} // namespace platform
