#pragma once

#include "dmx/usb/UsbDmx.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

/**
    Runs the USB DMX box on its own thread ("UsbDmx"), so that a box that is slow or gone never
    delays the caller: submitFrame() only copies the universe and returns. The worker detects the
    box, re-detects it every 3000 ms while it is offline, and writes the newest submitted universe
    once per submission. Nothing is probed while no box is configured.
*/
class UsbDmxWorker : private juce::Thread
{
public:
    UsbDmxWorker();

    /** Stops the thread and closes the box. */
    ~UsbDmxWorker() override;

    /**
        Sets what to drive: enabled false (no USB output) closes the box and stops all probing.
        openDmx chooses the box kind; configured is the serial (Pro widget: "" for any) or, for an
        Open DMX box, its serial number or device path. Any thread other than the worker.
    */
    void configure (bool enabled, bool openDmx, const juce::String& configured);

    /** Hands over the 512 rendered channel values of the next frame. Never blocks on the box. */
    void submitFrame (const std::uint8_t* channels) noexcept;

    /** Called on the worker when detection ends (the serial, 1234, or 0) and when a write fails. Set before
     * configure(). */
    std::function<void (unsigned)> onDetected;
    std::function<void()> onWriteFailed;

    /** True after a failed write or detection, until the box is found again. */
    bool isOffline() const noexcept { return offline.load(); }

    /** The number of frames written successfully. */
    std::uint64_t getNumFramesWritten() const noexcept { return framesWritten.load(); }

private:
    void run() override;

    UsbDmxInterface usb;
    std::mutex settingsMutex;
    bool enabled = false;
    bool openDmx = false;
    juce::String configured;
    std::atomic<bool> settingsChanged{false};

    std::mutex frameMutex;
    std::array<std::uint8_t, 512> pendingFrame{};
    bool framePending = false;
    std::array<std::uint8_t, 512> writeFrame{};

    std::atomic<bool> offline{true};
    std::atomic<std::uint64_t> framesWritten{0};
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (UsbDmxWorker)
};
