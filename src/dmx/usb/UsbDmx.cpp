/*
 * Finds a DMX box among the USB-serial adapters, opens it and writes DMX frames to it.
 * initDriver() picks a device and calls openDevice(), which sets the port up step by step and, for
 * a Pro widget, proves that the box answers by an exchange through sendData() and receiveData().
 * After that writeFrame() either wraps the channels in a message or times the break and mark
 * itself. The lock guards the device handle but not the receive queue or the message and frame
 * buffers, so the calls that use those must stay on one thread.
 */
#include "dmx/usb/UsbDmx.h"

#include "platform/Locks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
constexpr std::uint8_t startOfMessage = 0x7E;
constexpr std::uint8_t endOfMessage = 0xE7;
constexpr std::uint8_t labelGetWidgetParams = 3;
constexpr std::uint8_t labelSendDmx = 6;
constexpr std::uint8_t labelGetSerial = 10;
// Limits a single read; bytes beyond 10000 stay with the device until the next call fetches them.
constexpr std::size_t readBufferSize = 10000;

void sleepMs (int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

/** Waits at least that long after start, measured, not just requested. */
void waitUntilElapsed (std::chrono::steady_clock::time_point start, int microseconds)
{
    const auto end = start + std::chrono::microseconds (microseconds);

    // Reads the clock again after each sleep and sleeps off what is left, so the time has really
    // passed when this returns. A sleep that runs over merely lengthens the wait, which a minimum
    // allows.
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for (end - now);
}

/**
    Whether a widget serial is the one the user typed. The box shows its serial's hexadecimal
    digits, so a text of decimal digits is compared as a number with those digits read as decimal
    (0x321 matches "321" and "0321"); any other text must equal the hexadecimal text.
*/
bool serialMatches (unsigned detected, const juce::String& configured)
{
    const auto wanted = configured.trim();

    if (wanted.isEmpty())
        return true;

    const auto shown = juce::String::toHexString (static_cast<juce::int64> (detected));

    if (wanted.containsOnly ("0123456789"))
        return std::atoi (shown.toRawUTF8()) == std::atoi (wanted.toRawUTF8());

    // Reached when the text holds something other than a digit: "32A" matches a widget that
    // reports 0x32a, in either letter case.
    return shown.equalsIgnoreCase (wanted);
}
} // namespace

UsbDmxInterface::UsbDmxInterface() : readBuffer (readBufferSize) {}

UsbDmxInterface::~UsbDmxInterface()
{
    killDriver();
}

bool UsbDmxInterface::isDeviceOpen() const
{
    const juce::ScopedLock lock (platform::usbLock());
    return usbDevice != nullptr;
}

int UsbDmxInterface::sendData (const void* data, std::uint16_t length, std::uint8_t label)
{
    // Four header bytes and the end byte surround the data, and the length goes low byte first. A
    // request of two zero bytes with label 3 becomes 7E 03 02 00 00 00 E7, seven bytes.
    messageBuffer.resize (static_cast<std::size_t> (length) + 5);
    messageBuffer[0] = startOfMessage;
    messageBuffer[1] = label;
    messageBuffer[2] = static_cast<std::uint8_t> (length & 0xFF);
    messageBuffer[3] = static_cast<std::uint8_t> (length >> 8);

    if (length > 0)
        std::memcpy (messageBuffer.data() + 4, data, length);

    messageBuffer[4 + static_cast<std::size_t> (length)] = endOfMessage;

    const juce::ScopedLock lock (platform::usbLock());

    if (usbDevice == nullptr)
        return -1;

    std::uint32_t written = 0;
    const int status =
        FtWrite (usbDevice, messageBuffer.data(), static_cast<std::uint32_t> (messageBuffer.size()), &written);
    return status == FtOk && written == messageBuffer.size() ? 1 : -1;
}

// Moves what has already arrived into the queue without waiting for more. The result tells whether
// a handle is held, not whether bytes came: an empty or failed read also gives true.
bool UsbDmxInterface::receiveWaitingBytes()
{
    const juce::ScopedLock lock (platform::usbLock());

    if (usbDevice == nullptr)
        return false;

    std::uint32_t waiting = 0;

    if (FtGetRxQueueLength (usbDevice, &waiting) != FtOk || waiting == 0)
        return true;

    std::uint32_t read = 0;
    // Asking for no more than is waiting keeps FtRead() from sitting out its time-out while the
    // lock is held.
    const auto wanted = std::min<std::uint32_t> (waiting, static_cast<std::uint32_t> (readBuffer.size()));

    if (FtRead (usbDevice, readBuffer.data(), wanted, &read) == FtOk)
        receiveQueue.insert (receiveQueue.end(), readBuffer.begin(), readBuffer.begin() + read);

    return true;
}

int UsbDmxInterface::receiveData (int label, void* out, std::uint16_t count)
{
    receiveWaitingBytes();

    while (!receiveQueue.empty() && receiveQueue.front() != startOfMessage)
        receiveQueue.pop_front();

    const std::size_t total = static_cast<std::size_t> (count) + 5;

    // A serial reply has a count of 4, so nine bytes are needed: four of header, four of data and
    // the end byte at index 8. With fewer, the queue is left as it is for the next call.
    if (receiveQueue.size() < total)
        return -1;

    const int length = receiveQueue[3] * 256 + receiveQueue[2];

    // 0x7E can also occur as a data byte, so a start byte alone proves nothing; label, length and
    // end byte must all agree before the data is taken.
    if (receiveQueue[1] == label && length == count && receiveQueue[total - 1] == endOfMessage)
    {
        if (out != nullptr)
            std::copy (receiveQueue.begin() + 4, receiveQueue.begin() + 4 + count, static_cast<std::uint8_t*> (out));

        dropReceivedBytes (static_cast<int> (total));
        return count;
    }

    // This removes at least the front byte, so repeated calls get past a foreign message. One
    // candidate is examined per call.
    dropReceivedBytes (-1);
    return -1;
}

void UsbDmxInterface::dropReceivedBytes (int n)
{
    if (n >= 0)
    {
        const auto drop = std::min (static_cast<std::size_t> (n), receiveQueue.size());
        receiveQueue.erase (receiveQueue.begin(), receiveQueue.begin() + static_cast<std::ptrdiff_t> (drop));
        return;
    }

    if (n != -1 || receiveQueue.empty())
        return;

    // The front byte goes first, whatever it is, because a 0x7E there would end the search at
    // once. A queue of 7E 03 01 7E 0A becomes 7E 0A.
    receiveQueue.pop_front();

    while (!receiveQueue.empty() && receiveQueue.front() != startOfMessage)
        receiveQueue.pop_front();
}

std::uint8_t UsbDmxInterface::peekReceivedByte (std::size_t index) const
{
    return index < receiveQueue.size() ? receiveQueue[index] : 0;
}

// The caller must have closed any earlier device, since FtOpen() receives the handle member itself
// to fill in. The lock is taken for each step and released during the sleeps, so killDriver() on
// another thread need not wait for the whole opening; that is why the handle is tested again after
// each pause.
int UsbDmxInterface::openDevice (bool openDmx, int index, int* firmwareHigh, int* firmwareLow)
{
    {
        const juce::ScopedLock lock (platform::usbLock());

        if (FtOpen (index, &usbDevice) != FtOk)
        {
            usbDevice = nullptr;
            return -1;
        }
    }

    // Bytes left over from a previously opened device must not pass for an answer from this one.
    receiveQueue.clear();

    sleepMs (100);
    {
        const juce::ScopedLock lock (platform::usbLock());

        if (usbDevice != nullptr)
            FtSetTimeouts (usbDevice, 500, 500); // a failure does not stop the opening
    }

    sleepMs (100);
    {
        const juce::ScopedLock lock (platform::usbLock());

        if (usbDevice != nullptr)
            FtSetLatencyTimer (usbDevice, 16); // nor does this one
    }

    sleepMs (100);

    bool ready = false;
    int delay = 0;

    // Runs up to ten rounds of stop, purge and restart, with pauses of 5 ms in the first round
    // growing to 50 ms in the tenth. When a step fails, its continue also leaves the inner block,
    // which frees the lock before the next round.
    for (int attempt = 0; attempt < 10 && !ready; ++attempt)
    {
        delay += 5;

        {
            const juce::ScopedLock lock (platform::usbLock());

            if (usbDevice == nullptr || FtStopInTask (usbDevice) != FtOk)
                continue;
        }

        sleepMs (delay);
        {
            const juce::ScopedLock lock (platform::usbLock());

            if (usbDevice == nullptr || FtPurge (usbDevice, FtPurgeReceive | FtPurgeTransmit) != FtOk)
                continue;
        }

        sleepMs (delay);
        {
            const juce::ScopedLock lock (platform::usbLock());

            if (usbDevice == nullptr || FtRestartInTask (usbDevice) != FtOk)
                continue;
        }

        sleepMs (delay);

        if (openDmx)
        {
            const juce::ScopedLock lock (platform::usbLock());

            if (usbDevice == nullptr)
                continue;

            FtSetBaudRate (usbDevice, 250000);
            FtSetLineFormat (usbDevice, 8, 2, 0);
            FtSetFlowControl (usbDevice, 0, 0, 0);
            ready = true;
        }
        else
        {
            if (!isDeviceOpen())
                continue;

            const std::uint8_t request[2]{};

            if (sendData (request, sizeof (request), labelGetWidgetParams) == 1)
                ready = true;
            else
                sleepMs (delay);
        }
    }

    if (!ready)
    {
        const juce::ScopedLock lock (platform::usbLock());
        FtClose (usbDevice);
        usbDevice = nullptr;
        return -1;
    }

    sleepMs (500);

    if (openDmx)
        return 1;

    // Looks for the answer up to six times, 500 ms apart, so the last look comes about three
    // seconds after the request was sent.
    for (int attempt = 0; attempt < 6 && isDeviceOpen(); ++attempt)
    {
        std::uint8_t reply[5]{};

        if (receiveData (labelGetWidgetParams, reply, sizeof (reply)) == static_cast<int> (sizeof (reply)))
        {
            if (firmwareHigh != nullptr)
                *firmwareHigh = reply[1];

            if (firmwareLow != nullptr)
                *firmwareLow = reply[0];

            return 1;
        }

        sleepMs (500);
    }

    // The closed handle stays in place here, so isDeviceOpen() still gives true; initDriver()
    // follows a failed opening with killDriver(), which clears it.
    closeUsbDevice();
    return -1;
}

unsigned UsbDmxInterface::initDriver (bool openDmx, const juce::String& configured)
{
    // A held handle ends the call here even when its box has stopped answering, so a caller that
    // wants a fresh detection must run killDriver() first.
    if (isDeviceOpen())
        return lastDetected.load();

    if (openDmx)
    {
        // Only the box the user named: breaks and 250 kbaud frames must never reach another adapter.
        const int index = findSerialDevice (configured);
        unsigned detected = 0;

        if (index >= 0)
        {
            killDriver();

            if (openDevice (true, index, nullptr, nullptr) == 1)
                detected = openDmxDetected;
            else
                killDriver();
        }

        lastDetected = detected;
        return detected;
    }

    std::uint32_t count = 0;

    {
        const juce::ScopedLock lock (platform::usbLock());

        if (FtListDevices (&count, nullptr, FtListNumberOnly) != FtOk || count == 0)
            return 0;
    }

    for (std::uint32_t index = 0; index < count; ++index)
    {
        killDriver();

        if (openDevice (false, static_cast<int> (index), nullptr, nullptr) != 1)
        {
            killDriver();
            continue;
        }

        unsigned detected = 0;
        const std::uint8_t request[2]{};

        if (isDeviceOpen() && sendData (request, sizeof (request), labelGetSerial) == 1)
        {
            for (int attempt = 0; attempt < 5 && isDeviceOpen(); ++attempt)
            {
                std::uint8_t reply[4]{};

                if (receiveData (labelGetSerial, reply, sizeof (reply)) == static_cast<int> (sizeof (reply)))
                {
                    // The least significant byte comes first: a reply of 21 03 00 00 gives 0x321,
                    // which the user knows as 321.
                    detected = static_cast<unsigned> (reply[0]) | static_cast<unsigned> (reply[1]) << 8 |
                               static_cast<unsigned> (reply[2]) << 16 | static_cast<unsigned> (reply[3]) << 24;
                    break;
                }

                sleepMs (500);
            }
        }

        lastDetected = detected;

        // Zero means "no box" to the callers, so a widget with a missing or zero serial is passed
        // over even when the setting accepts any. An accepted widget is left open for the frames
        // that follow.
        if (detected != 0 && serialMatches (detected, configured))
            return detected;

        killDriver();
    }

    // Nothing accepted: the last detected value would name a box that is not in use.
    lastDetected = 0;
    return 0;
}

void UsbDmxInterface::killDriver()
{
    const juce::ScopedLock lock (platform::usbLock());

    if (usbDevice != nullptr)
    {
        FtClose (usbDevice);
        usbDevice = nullptr;
    }
}

void UsbDmxInterface::closeUsbDevice()
{
    const juce::ScopedLock lock (platform::usbLock());
    FtClose (usbDevice);
}

// The length 513 is 0x0201, so its two bytes are 1 and 2. The zero start code sits at index 4, the
// channels fill 5 to 516 and the end byte is at 517.
void UsbDmxInterface::buildProFrame (const std::uint8_t* channels, std::uint8_t* out) noexcept
{
    out[0] = startOfMessage;
    out[1] = labelSendDmx;
    out[2] = static_cast<std::uint8_t> (openDmxFrameSize & 0xFF);
    out[3] = static_cast<std::uint8_t> (openDmxFrameSize >> 8);
    out[4] = 0;
    std::memcpy (out + 5, channels, 512);
    out[proFrameSize - 1] = endOfMessage;
}

bool UsbDmxInterface::writeProFrame (const std::uint8_t* channels)
{
    buildProFrame (channels, frameBuffer);

    const juce::ScopedLock lock (platform::usbLock());

    if (usbDevice == nullptr)
        return false;

    std::uint32_t written = 0;
    return FtWrite (usbDevice, frameBuffer, proFrameSize, &written) == FtOk && written == proFrameSize;
}

bool UsbDmxInterface::writeOpenDmxFrame (const std::uint8_t* channels)
{
    frameBuffer[0] = 0;
    std::memcpy (frameBuffer + 1, channels, 512);

    // Held for the whole frame, so that no close or other call falls between break and data.
    const juce::ScopedLock lock (platform::usbLock());

    if (usbDevice == nullptr)
        return false;

    // The break must not cut into the end of the previous frame.
    if (FtDrain (usbDevice) != FtOk)
        return false;

    if (FtSetBreakOn (usbDevice) != FtOk)
    {
        // Clears the break even though setting it reported a failure, so that the line is not left
        // in a state where no data gets through.
        FtSetBreakOff (usbDevice);
        return false;
    }

    // The time counts from the return of the call that set the break, so a delay inside that call
    // adds to the 92 us instead of using them up.
    waitUntilElapsed (std::chrono::steady_clock::now(), breakMicroseconds);

    if (FtSetBreakOff (usbDevice) != FtOk)
        return false;

    waitUntilElapsed (std::chrono::steady_clock::now(), markMicroseconds);

    std::uint32_t written = 0;
    return FtWrite (usbDevice, frameBuffer, openDmxFrameSize, &written) == FtOk && written == openDmxFrameSize;
}

bool UsbDmxInterface::writeFrame (bool openDmx, const std::uint8_t* channels)
{
    return openDmx ? writeOpenDmxFrame (channels) : writeProFrame (channels);
}
