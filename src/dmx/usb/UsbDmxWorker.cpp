/*
 * Drives the DMX box from a background thread that sleeps until there is work. configure() and
 * submitFrame() store their data under a mutex and signal the event; run() takes new settings
 * first, then a detection that is due, then the newest frame.
 */
#include "dmx/usb/UsbDmxWorker.h"

#include <cstring>

namespace
{
constexpr int redetectIntervalMs = 3000;
}

UsbDmxWorker::UsbDmxWorker() : juce::Thread ("UsbDmx")
{
    startThread();
}

UsbDmxWorker::~UsbDmxWorker()
{
    signalThreadShouldExit();
    // The thread may be waiting on this event without a limit, where it would not notice the exit
    // flag.
    wake.signal();
    stopThread (10000);
    usb.killDriver();
}

void UsbDmxWorker::configure (bool shouldBeEnabled, bool useOpenDmx, const juce::String& device)
{
    {
        const std::lock_guard<std::mutex> lock (settingsMutex);
        enabled = shouldBeEnabled;
        openDmx = useOpenDmx;
        configured = device;
    }

    settingsChanged = true;
    wake.signal();
}

void UsbDmxWorker::submitFrame (const std::uint8_t* channels) noexcept
{
    {
        const std::lock_guard<std::mutex> lock (frameMutex);
        std::memcpy (pendingFrame.data(), channels, pendingFrame.size());
        framePending = true;
    }

    wake.signal();
}

void UsbDmxWorker::run()
{
    bool isEnabled = false;
    bool isOpenDmx = false;
    juce::String device;
    juce::int64 nextDetection = 0;

    while (!threadShouldExit())
    {
        // The flag is cleared before the values are copied, so a configure() that comes in between
        // raises it again and is picked up on the next turn.
        if (settingsChanged.exchange (false))
        {
            const std::lock_guard<std::mutex> lock (settingsMutex);
            isEnabled = enabled;
            isOpenDmx = openDmx;
            device = configured;
            usb.killDriver();
            offline = true;
            nextDetection = 0;
        }

        if (!isEnabled)
        {
            wake.wait (-1);
            continue;
        }

        const auto now = juce::Time::currentTimeMillis();

        if (offline && now >= nextDetection)
        {
            // After a failed write the handle is still held, and initDriver() would just return
            // its old result.
            usb.killDriver();
            const auto detected = usb.initDriver (isOpenDmx, device);
            offline = detected == 0;
            nextDetection = juce::Time::currentTimeMillis() + redetectIntervalMs;

            if (onDetected != nullptr)
                onDetected (detected);

            continue;
        }

        bool haveFrame = false;
        {
            const std::lock_guard<std::mutex> lock (frameMutex);

            if (framePending)
            {
                // Copying lets the mutex go before the slow write. A frame taken while offline is
                // dropped, not kept for later.
                writeFrame = pendingFrame;
                framePending = false;
                haveFrame = true;
            }
        }

        if (haveFrame && !offline)
        {
            if (usb.writeFrame (isOpenDmx, writeFrame.data()))
            {
                ++framesWritten;
            }
            else
            {
                offline = true;

                if (onWriteFailed != nullptr)
                    onWriteFailed();
            }

            continue;
        }

        // While offline, sleeps just until the next detection is due: with 1200 ms left it waits
        // 1200 ms, unless a signal comes first.
        const auto waitMs =
            offline ? static_cast<int> (juce::jlimit<juce::int64> (1, redetectIntervalMs, nextDetection - now)) : -1;
        wake.wait (waitMs);
    }
}
