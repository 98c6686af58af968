#pragma once

#include "dmx/usb/SerialDevice.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

/**
    The USB DMX box: finds it, opens and sets it up, and writes DMX frames to it. Two kinds are
    supported, both behind the USB-serial device layer:

    - a Pro widget, which has its own firmware and speaks the Pro widget message protocol
      (0x7E, label, length low, length high, data, 0xE7);
    - an Open DMX box, a bare USB-serial port on which this class makes the DMX signal itself:
      a line break of at least 92 us, a mark of at least 12 us, then 513 bytes at 250000 baud,
      8 data bits, 2 stop bits, no parity, no flow control.

    Every device call is made while holding platform::usbLock(), and the device is tested before
    each. The calls block (opening sleeps for about a second, replies are awaited), so they belong
    on the USB worker thread, never on the audio thread; killDriver() may also be called from the
    message thread.
*/
class UsbDmxInterface
{
public:
    /** What initDriver() reports for an Open DMX box. */
    static constexpr unsigned openDmxDetected = 1234;

    /** The size of a Pro widget frame: header, start code, 512 channels, end byte. */
    static constexpr std::size_t proFrameSize = 518;

    /** The size of an Open DMX frame: start code and 512 channels. */
    static constexpr std::size_t openDmxFrameSize = 513;

    /** The shortest break and mark-after-break before an Open DMX frame, in microseconds. */
    static constexpr int breakMicroseconds = 92;
    static constexpr int markMicroseconds = 12;

    UsbDmxInterface();

    /** Closes the device when one is open. */
    ~UsbDmxInterface();

    /**
        Sends one Pro widget message with that label and data (length + 5 bytes). Returns 1 when
        every byte was written, else -1.
    */
    int sendData (const void* data, std::uint16_t length, std::uint8_t label);

    /**
        Reads the waiting bytes into the receive queue and takes from it a complete message with
        that label and exactly count data bytes, copying its data to out. Returns count, or -1
        when there is none yet (the bytes stay queued, so a reply that arrives in pieces is found
        by a later call) or the front message is another one (it is discarded up to the next 0x7E).
    */
    int receiveData (int label, void* out, std::uint16_t count);

    /**
        Opens the device with that index of the device list and sets it up. For a Pro widget it
        asks for the firmware version and reports it through firmwareHigh and firmwareLow (either
        may be null). Returns 1, or -1 when the device could not be opened or did not answer.
    */
    int openDevice (bool openDmx, int index, int* firmwareHigh, int* firmwareLow);

    /**
        Detects and opens the box, unless one is open already (then the last result is returned).

        Pro widget: the devices are tried in list order until one answers with an accepted serial;
        configured is the serial printed on the box ("" accepts any). Returns the widget's serial
        (its printed digits read as hexadecimal), or 0.

        Open DMX box: only the device whose serial number or path equals configured is opened,
        never another serial adapter; "" opens nothing. Returns openDmxDetected when it was opened,
        else 0.

        The result is also kept for getLastDetected().
    */
    unsigned initDriver (bool openDmx, const juce::String& configured);

    /** Closes the device when one is open and forgets it. Any thread. */
    void killDriver();

    /** Closes the device but keeps its handle; the layer then answers it as a stale handle. */
    void closeUsbDevice();

    /**
        n >= 0 removes n bytes from the front of the receive queue (all when it holds fewer);
        n = -1 removes the front byte and every following byte up to the next 0x7E.
    */
    void dropReceivedBytes (int n);

    /** The byte at that position of the receive queue (0 past its end). */
    std::uint8_t peekReceivedByte (std::size_t index) const;

    /** The number of bytes in the receive queue. */
    std::size_t getNumReceivedBytes() const noexcept { return receiveQueue.size(); }

    /** The last result of initDriver(): a serial, openDmxDetected, or 0. */
    unsigned getLastDetected() const noexcept { return lastDetected.load(); }

    /** True while a device handle is held. */
    bool isDeviceOpen() const;

    /** Writes one Pro widget frame of the 512 channel values. True when all 518 bytes were written. */
    bool writeProFrame (const std::uint8_t* channels);

    /**
        Writes one Open DMX frame of the 512 channel values: waits until the previous frame has
        left, holds the break, then the mark, then writes the start code and channels. True when
        every step succeeded and all 513 bytes were written.
    */
    bool writeOpenDmxFrame (const std::uint8_t* channels);

    /** writeOpenDmxFrame() or writeProFrame(). */
    bool writeFrame (bool openDmx, const std::uint8_t* channels);

    /** Builds the Pro widget frame of the 512 channel values into out (proFrameSize bytes). */
    static void buildProFrame (const std::uint8_t* channels, std::uint8_t* out) noexcept;

private:
    bool receiveWaitingBytes();

    UsbSerialDevice* usbDevice = nullptr;
    std::atomic<unsigned> lastDetected{0};
    std::deque<std::uint8_t> receiveQueue;
    std::vector<std::uint8_t> readBuffer;
    std::vector<std::uint8_t> messageBuffer;
    std::uint8_t frameBuffer[proFrameSize]{};

    JUCE_DECLARE_NON_COPYABLE (UsbDmxInterface)
};
