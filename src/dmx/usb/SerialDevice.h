#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/*
    The USB-serial device layer: the USB DMX box sits behind the kernel's FTDI USB-serial driver,
    which gives each adapter a tty. The functions keep the names, argument order and status numbers
    of the vendor's programming interface, restricted to what the USB DMX interface needs.

    Devices are the ttys whose driver is ftdi_sio, in the order of their names; the serial number
    and product text come from the parent USB device. $LUMORA_SERIAL_DEVICES (paths separated by
    ':', each optionally followed by "=SERIAL", the serial number it stands for) replaces that list,
    so a pseudo-terminal can stand in for a box.

    A device handle is the address of a UsbSerialDevice. Every operation first looks the handle up
    in the list of open devices and answers a closed (stale) handle with FtInvalidHandle, without
    touching it. FtOpen and FtClose serialise on their own mutex; the other operations expect their
    caller to hold platform::usbLock(), so that one thread at a time uses a device.
*/

/** The status numbers every operation returns. */
enum FtStatus : int
{
    FtOk = 0,
    FtInvalidHandle = 1,
    FtDeviceNotFound = 2,
    FtDeviceNotOpened = 3,
    FtIoError = 4,
    FtInsufficientResources = 5,
    FtInvalidParameter = 6,
    FtInvalidBaudRate = 7,
    FtNotSupported = 17
};

/** FtListDevices flags. */
enum : std::uint32_t
{
    FtListNumberOnly = 0x80000000u,
    FtListByIndex = 0x40000000u,
    FtListAll = 0x20000000u,
    FtOpenBySerialNumber = 1u,
    FtOpenByDescription = 2u,
    FtOpenByLocation = 4u
};

/** FtPurge mask bits. */
enum : std::uint32_t
{
    FtPurgeReceive = 1u,
    FtPurgeTransmit = 2u
};

/** One device of the list: the tty path and what its USB device reports (empty when unknown). */
struct SerialDeviceInfo
{
    juce::String path;
    juce::String serialNumber;
    juce::String description;
};

/**
    The devices present now: $LUMORA_SERIAL_DEVICES when it is set, else the ftdi_sio ttys.
    Any thread; reads the file system.
*/
std::vector<SerialDeviceInfo> listSerialDevices();

/**
    The index in listSerialDevices() of the device whose serial number or path equals the text
    (leading and trailing spaces ignored), or -1 when none does or the text is empty.
*/
int findSerialDevice (const juce::String& serialOrPath);

/** One open device. Callers treat it as opaque. */
struct UsbSerialDevice
{
    UsbSerialDevice* next = nullptr;
    int fd = -1;
    juce::String path;
    char serialNumber[16]{};
    char description[64]{};
    std::uint32_t readTimeoutMs = 0;  // 0: a read waits for nothing
    std::uint32_t writeTimeoutMs = 0; // 0: a write waits until done
    std::uint8_t latencyMs = 16;
};

/**
    The calls a device makes on its line that a test may want to watch: drain the transmitter,
    set or clear the line break, and write. The default passes them to the kernel; a test installs
    its own with setSerialLineCalls() to record them (a pseudo-terminal cannot show a break).
*/
class SerialLineCalls
{
public:
    virtual ~SerialLineCalls() = default;

    /** Waits until every byte written has left. Returns 0 or -1 (errno set). */
    virtual int drain (int fd);

    /** Sets (true) or clears the line break. Returns 0 or -1 (errno set). */
    virtual int setBreak (int fd, bool on);

    /** write(2). */
    virtual long write (int fd, const void* data, std::size_t count);
};

/**
    Routes the line calls of every device through calls (nullptr: back to the kernel). The
    object must outlive its use; install it before devices are used.
*/
void setSerialLineCalls (SerialLineCalls* calls) noexcept;

/** Prepares the layer; runs once. Always true on this platform. */
bool initUsbSerialLayer();

/**
    Opens the device with that index of listSerialDevices(): exclusive, raw (no line processing),
    no flow control. FtDeviceNotFound when there is no such device, FtDeviceNotOpened when it
    cannot be opened, FtInsufficientResources when memory runs out.
*/
int FtOpen (int index, UsbSerialDevice** dev);

/** Closes the device and forgets its handle. FtInvalidHandle when it is not open. */
int FtClose (UsbSerialDevice* dev);

/**
    Lists devices. FtListNumberOnly: first points to the std::uint32_t that receives the count.
    FtListByIndex: first is the index (as an integer cast to a pointer), second a char buffer of
    at least 64 bytes that receives the serial number (or with FtOpenByDescription the product
    text). Other forms give FtInvalidParameter (FtListAll: FtNotSupported).
*/
int FtListDevices (void* first, void* second, std::uint32_t flags);

/** Reads up to n bytes, waiting at most the read time-out for them all. */
int FtRead (UsbSerialDevice* dev, void* buffer, std::uint32_t n, std::uint32_t* read);

/** Writes n bytes, waiting at most the write time-out. On failure FtIoError when no byte moved. */
int FtWrite (UsbSerialDevice* dev, const void* buffer, std::uint32_t n, std::uint32_t* written);

/** Sets the line speed, any rate the driver takes (250000 for DMX). FtInvalidBaudRate on failure. */
int FtSetBaudRate (UsbSerialDevice* dev, std::uint32_t baud);

/** wordLength 5..8, stopBits 0 (one) or 2 (two), parity 0 none, 1 odd, 2 even. */
int FtSetLineFormat (UsbSerialDevice* dev, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity);

/** mode 0 turns all flow control off; any other mode gives FtNotSupported. */
int FtSetFlowControl (UsbSerialDevice* dev, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff);

int FtSetBreakOn (UsbSerialDevice* dev);
int FtSetBreakOff (UsbSerialDevice* dev);

/** Waits until every byte written has left the device. */
int FtDrain (UsbSerialDevice* dev);

int FtSetTimeouts (UsbSerialDevice* dev, std::uint32_t readMs, std::uint32_t writeMs);

/** Discards the receive (1) and/or transmit (2) buffers. */
int FtPurge (UsbSerialDevice* dev, std::uint32_t mask);

/** The number of bytes waiting to be read. */
int FtGetRxQueueLength (UsbSerialDevice* dev, std::uint32_t* count);

/** Sets the driver's latency timer where it has one (1..255 ms). */
int FtSetLatencyTimer (UsbSerialDevice* dev, std::uint8_t ms);

/** The kernel driver has no reader task to stop; these check the handle only. */
int FtStopInTask (UsbSerialDevice* dev);
int FtRestartInTask (UsbSerialDevice* dev);

/** Sets any line speed through termios2 (BOTHER). Returns 0, or errno on failure. */
int setSerialLineSpeed (int fd, std::uint32_t baud);
