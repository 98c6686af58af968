/*
 * Finds USB serial ports, opens them as raw, exclusive, non-blocking descriptors and offers
 * transfers and line control that answer with status codes. FtOpen() picks a port by its place in
 * a freshly built list and records it among the open devices; calls on a device look the pointer
 * up there first, and FtClose() unlinks and deletes the record. Reads and writes make their own
 * time-outs with poll(). The lookup does not hold its lock during the work that follows, so
 * callers must not close a device while another call is using it.
 */
#include "dmx/usb/SerialDevice.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// Serialises opening and closing. It is taken before listMutex, which the list helpers lock inside
// it, so code holding listMutex must not take this one.
std::mutex openCloseMutex;
// Guards openDevices and the next links, and is held only while the list is walked or relinked.
std::mutex listMutex;
UsbSerialDevice* openDevices = nullptr;

SerialLineCalls kernelLineCalls;
// Null selects kernelLineCalls.
std::atomic<SerialLineCalls*> lineCalls{nullptr};

// The acquire load pairs with the release store in setSerialLineCalls(), so a replacement is seen
// fully set up.
SerialLineCalls& currentLineCalls() noexcept
{
    auto* calls = lineCalls.load (std::memory_order_acquire);
    return calls != nullptr ? *calls : kernelLineCalls;
}

// Compares addresses without dereferencing dev, so null or a pointer not in the list simply gives
// false.
bool isOpen (const UsbSerialDevice* dev)
{
    const std::lock_guard<std::mutex> lock (listMutex);

    for (auto* d = openDevices; d != nullptr; d = d->next)
        if (d == dev)
            return true;

    return false;
}

// Puts the new record at the head of the list, or returns null when memory runs out, which
// FtOpen() answers by closing its descriptor.
UsbSerialDevice* allocUsbSerialDevice()
{
    auto* dev = new (std::nothrow) UsbSerialDevice();

    if (dev != nullptr)
    {
        const std::lock_guard<std::mutex> lock (listMutex);
        dev->next = openDevices;
        openDevices = dev;
    }

    return dev;
}

int freeUsbSerialDevice (UsbSerialDevice* dev)
{
    {
        const std::lock_guard<std::mutex> lock (listMutex);

        // link points at the pointer leading to the current record, either the list head or a next
        // field, so removing the first record needs no special case.
        auto** link = &openDevices;

        while (*link != nullptr && *link != dev)
            link = &(*link)->next;

        if (*link == nullptr)
            return FtDeviceNotFound;

        *link = dev->next;
    }

    // The record is already unlinked, so no walk of the list can reach it any more.
    delete dev;
    return FtOk;
}

// A missing attribute gives empty text. Trimming removes the newline that sysfs puts at the end.
juce::String readAttribute (const juce::File& folder, const char* name)
{
    const auto file = folder.getChildFile (name);
    return file.existsAsFile() ? file.loadFileAsString().trim() : juce::String();
}

// A path that cannot be resolved gives an empty File, which is how listSerialDevices() recognises
// a tty without a device link.
juce::File canonicalPath (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::File (juce::CharPointer_UTF8 (resolved));
}

void copyText (char* out, std::size_t size, const juce::String& text)
{
    // Text too long for the buffer is cut so that it fits with its terminating zero.
    text.copyToUTF8 (out, size);
}

/** Waits for the descriptor to become ready; false on time-out or error. */
bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};

    for (;;)
    {
        const int result = ::poll (&p, 1, timeoutMs);

        // A descriptor that reports only a hang-up or an error counts as not ready.
        if (result > 0)
            return (p.revents & events) != 0;

        if (result == 0 || errno != EINTR)
            return false;
    }
}

// Starts from the current settings, so whatever the change function leaves alone is kept. TCSANOW
// applies the result without waiting for pending output.
int changeTermios (UsbSerialDevice* dev, const std::function<void (termios&)>& change)
{
    termios settings{};

    if (tcgetattr (dev->fd, &settings) != 0)
        return FtIoError;

    change (settings);
    return tcsetattr (dev->fd, TCSANOW, &settings) == 0 ? FtOk : FtIoError;
}
} // namespace

int SerialLineCalls::drain (int fd)
{
    return tcdrain (fd);
}

int SerialLineCalls::setBreak (int fd, bool on)
{
    return ioctl (fd, on ? TIOCSBRK : TIOCCBRK);
}

// FtWrite() relies on the system call's convention: the count may be short, and a failure is
// negative with errno set. A replacement has to follow it too.
long SerialLineCalls::write (int fd, const void* data, std::size_t count)
{
    return static_cast<long> (::write (fd, data, count));
}

// The object is neither copied nor owned here. It must outlive its use by running calls, and null
// goes back to the kernel's calls.
void setSerialLineCalls (SerialLineCalls* calls) noexcept
{
    lineCalls.store (calls, std::memory_order_release);
}

// Rebuilds the list on each call, so an index into it holds only while the set of ports stays the
// same.
std::vector<SerialDeviceInfo> listSerialDevices()
{
    std::vector<SerialDeviceInfo> devices;

    // A variable that is set but empty still replaces the scan and gives an empty list.
    if (const char* override = std::getenv ("LUMORA_SERIAL_DEVICES"); override != nullptr)
    {
        // "PATH" or "PATH=SERIAL": a stand-in such as a pseudo-terminal has no USB serial of its own.
        for (const auto& entry : juce::StringArray::fromTokens (override, ":", ""))
        {
            const auto path = entry.upToFirstOccurrenceOf ("=", false, false);

            if (path.isNotEmpty())
                devices.push_back ({path, entry.fromFirstOccurrenceOf ("=", false, false), {}});
        }

        return devices;
    }

    const juce::File ttys ("/sys/class/tty");

    for (const auto& tty : ttys.findChildFiles (juce::File::findDirectories | juce::File::findFiles, false))
    {
        // The links are relative to where sysfs really keeps them, so they are resolved by the kernel.
        const auto port = canonicalPath (tty.getChildFile ("device"));

        // The driver link resolves to the driver's own folder, so its last path component is the
        // driver's name.
        if (port == juce::File() || canonicalPath (port.getChildFile ("driver")).getFileName() != "ftdi_sio")
            continue;

        // The port sits below its USB interface, which sits below the USB device that has the
        // serial number and product text.
        auto usbDevice = port.getParentDirectory();

        // Climbs at most three levels, stopping at the folder that has idVendor.
        for (int level = 0; level < 3 && !usbDevice.getChildFile ("idVendor").existsAsFile(); ++level)
            usbDevice = usbDevice.getParentDirectory();

        devices.push_back (
            {"/dev/" + tty.getFileName(), readAttribute (usbDevice, "serial"), readAttribute (usbDevice, "product")});
    }

    // Natural order puts ttyUSB2 before ttyUSB10, so the indexes do not depend on the order in
    // which the folder is read.
    std::sort (devices.begin(), devices.end(),
               [] (const auto& a, const auto& b) { return a.path.compareNatural (b.path) < 0; });

    return devices;
}

// Accepts a device path or a serial number and returns an index for FtOpen(), or -1. With
// duplicate serial numbers the first in list order wins.
int findSerialDevice (const juce::String& serialOrPath)
{
    const auto wanted = serialOrPath.trim();

    if (wanted.isEmpty())
        return -1;

    const auto devices = listSerialDevices();

    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].path == wanted || (devices[i].serialNumber.isNotEmpty() && devices[i].serialNumber == wanted))
            return static_cast<int> (i);

    return -1;
}

bool initUsbSerialLayer()
{
    return true;
}

int FtOpen (int index, UsbSerialDevice** dev)
{
    if (dev == nullptr)
        return FtInvalidParameter;

    *dev = nullptr;

    if (!initUsbSerialLayer())
        return FtInsufficientResources;

    // Taken before listing, so no other open or close gets between the lookup and the new record.
    const std::lock_guard<std::mutex> lock (openCloseMutex);
    const auto devices = listSerialDevices();

    if (index < 0 || index >= static_cast<int> (devices.size()))
        return FtDeviceNotFound;

    const auto& info = devices[static_cast<std::size_t> (index)];
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
    // at once. O_NOCTTY stops the port from becoming the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs started later.
    const int fd = ::open (info.path.toRawUTF8(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return FtDeviceNotOpened;

    termios settings{};

    // Exclusive mode makes further ordinary opens of the port fail, so opening the same device
    // twice ends in FtDeviceNotOpened.
    if (ioctl (fd, TIOCEXCL) != 0 || tcgetattr (fd, &settings) != 0)
    {
        ::close (fd);
        return FtDeviceNotOpened;
    }

    cfmakeraw (&settings);
    // CLOCAL ignores the modem status lines and CREAD turns the receiver on.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t> (CRTSCTS);
    // With software flow control on, the bytes 0x11 and 0x13 would be taken as start and stop
    // signals instead of data.
    settings.c_iflag &= ~static_cast<tcflag_t> (IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once, giving 0 when nothing has arrived; FtRead() treats
    // that 0 as a reason to wait, not as the end of the data.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;

    if (tcsetattr (fd, TCSANOW, &settings) != 0)
    {
        ::close (fd);
        return FtDeviceNotOpened;
    }

    auto* record = allocUsbSerialDevice();

    if (record == nullptr)
    {
        ::close (fd);
        return FtInsufficientResources;
    }

    record->fd = fd;
    record->path = info.path;
    copyText (record->serialNumber, sizeof (record->serialNumber), info.serialNumber);
    copyText (record->description, sizeof (record->description), info.description);
    *dev = record;
    return FtOk;
}

int FtClose (UsbSerialDevice* dev)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    const std::lock_guard<std::mutex> lock (openCloseMutex);

    // Checked again under the lock, because another thread may have closed the device since the
    // first test.
    if (!isOpen (dev))
        return FtInvalidHandle;

    // A pseudo-terminal keeps its exclusive flag after the last close; give it back.
    ioctl (dev->fd, TIOCNXCL);
    ::close (dev->fd);
    return freeUsbSerialDevice (dev);
}

// The meaning of first depends on the flags: for FtListNumberOnly it points to the count to fill
// in, for FtListByIndex it is the index itself, carried in the pointer's value.
int FtListDevices (void* first, void* second, std::uint32_t flags)
{
    const auto devices = listSerialDevices();

    if (flags == FtListNumberOnly)
    {
        if (first == nullptr)
            return FtInvalidParameter;

        *static_cast<std::uint32_t*> (first) = static_cast<std::uint32_t> (devices.size());
        return FtOk;
    }

    // The second test refuses any flag besides these three.
    if ((flags & FtListByIndex) != 0 && (flags & ~(FtListByIndex | FtOpenBySerialNumber | FtOpenByDescription)) == 0)
    {
        const auto index = reinterpret_cast<std::uintptr_t> (first);

        if (second == nullptr)
            return FtInvalidParameter;

        if (devices.empty() || index >= devices.size())
            return FtDeviceNotFound;

        const auto& info = devices[index];
        // The caller's buffer must hold 64 bytes. The description wins when both text flags are
        // set, and the serial number is used when neither is.
        copyText (static_cast<char*> (second), 64,
                  (flags & FtOpenByDescription) != 0 ? info.description : info.serialNumber);
        return FtOk;
    }

    if ((flags & FtListAll) != 0)
        return FtNotSupported;

    return FtInvalidParameter;
}

// Collects up to n bytes until the time is up. A time-out also returns FtOk, so the caller has to
// compare *read with n.
int FtRead (UsbSerialDevice* dev, void* buffer, std::uint32_t n, std::uint32_t* read)
{
    if (read != nullptr)
        *read = 0;

    if (!isOpen (dev))
        return FtInvalidHandle;

    if (buffer == nullptr || read == nullptr)
        return FtInvalidParameter;

    // One deadline covers the whole call, however many pieces the data arrives in. A time-out of 0
    // takes just what is already waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (dev->readTimeoutMs);
    auto* bytes = static_cast<std::uint8_t*> (buffer);

    while (*read < n)
    {
        const auto got = ::read (dev->fd, bytes + *read, n - *read);

        if (got > 0)
        {
            *read += static_cast<std::uint32_t> (got);
            continue;
        }

        if (got < 0 && errno == EINTR)
            continue;

        // An error after some bytes have arrived is reported as FtOk, so the caller still learns
        // of those bytes. A result of 0 or EAGAIN goes on to the wait below.
        if (got < 0 && errno != EAGAIN)
            return *read == 0 ? FtIoError : FtOk;

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0 || !waitFor (dev->fd, POLLIN, static_cast<int> (left)))
            break;
    }

    return FtOk;
}

// Sends the buffer in as many pieces as the line takes. As in FtRead(), running out of time
// returns FtOk with a short count.
int FtWrite (UsbSerialDevice* dev, const void* buffer, std::uint32_t n, std::uint32_t* written)
{
    if (written != nullptr)
        *written = 0;

    if (!isOpen (dev))
        return FtInvalidHandle;

    if (buffer == nullptr || written == nullptr)
        return FtInvalidParameter;

    // A write time-out of 0 means no limit, whereas a read time-out of 0 means no waiting.
    const bool waitForever = dev->writeTimeoutMs == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (dev->writeTimeoutMs);
    const auto* bytes = static_cast<const std::uint8_t*> (buffer);

    while (*written < n)
    {
        const auto put = currentLineCalls().write (dev->fd, bytes + *written, n - *written);

        if (put > 0)
        {
            *written += static_cast<std::uint32_t> (put);
            continue;
        }

        if (put < 0 && errno == EINTR)
            continue;

        if (put < 0 && errno != EAGAIN)
            return *written == 0 ? FtIoError : FtOk;

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (!waitForever && left <= 0)
            break;

        // Without a limit a failed wait just leads back to the write, which then reports a real
        // error itself.
        if (!waitFor (dev->fd, POLLOUT, waitForever ? -1 : static_cast<int> (left)) && !waitForever)
            break;
    }

    return FtOk;
}

int FtSetBaudRate (UsbSerialDevice* dev, std::uint32_t baud)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    // Any failure to set the speed, and a rate of 0, comes back as FtInvalidBaudRate.
    return baud != 0 && setSerialLineSpeed (dev->fd, baud) == 0 ? FtOk : FtInvalidBaudRate;
}

int FtSetLineFormat (UsbSerialDevice* dev, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    // stopBits is a code, not a count: 0 is one stop bit and 2 is two. Parity is 0 for none, 1 for
    // odd and 2 for even.
    if (wordLength < 5 || wordLength > 8 || (stopBits != 0 && stopBits != 2) || parity > 2)
        return FtInvalidParameter;

    return changeTermios (dev,
                          [&] (termios& t)
                          {
                              static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
                              // The old format is cleared first, so going from odd to even parity
                              // leaves no PARODD behind. Length 8 then picks sizes[3], CS8.
                              t.c_cflag &= ~static_cast<tcflag_t> (CSIZE | CSTOPB | PARENB | PARODD);
                              t.c_cflag |= sizes[wordLength - 5];

                              if (stopBits == 2)
                                  t.c_cflag |= CSTOPB;

                              if (parity != 0)
                                  t.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
                          });
}

int FtSetFlowControl (UsbSerialDevice* dev, std::uint16_t mode, std::uint8_t, std::uint8_t)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    // Only mode 0, no flow control, is supported; the last two arguments are ignored.
    if (mode != 0)
        return FtNotSupported;

    return changeTermios (dev,
                          [] (termios& t)
                          {
                              t.c_cflag &= ~static_cast<tcflag_t> (CRTSCTS);
                              t.c_iflag &= ~static_cast<tcflag_t> (IXON | IXOFF | IXANY);
                          });
}

// The line stays in break until FtSetBreakOff(), so the caller times its length.
int FtSetBreakOn (UsbSerialDevice* dev)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    return currentLineCalls().setBreak (dev->fd, true) == 0 ? FtOk : FtIoError;
}

int FtSetBreakOff (UsbSerialDevice* dev)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    return currentLineCalls().setBreak (dev->fd, false) == 0 ? FtOk : FtIoError;
}

// Blocks until the output has been sent; the write time-out does not apply here.
int FtDrain (UsbSerialDevice* dev)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    return currentLineCalls().drain (dev->fd) == 0 ? FtOk : FtIoError;
}

int FtSetTimeouts (UsbSerialDevice* dev, std::uint32_t readMs, std::uint32_t writeMs)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    dev->readTimeoutMs = readMs;
    dev->writeTimeoutMs = writeMs;
    return FtOk;
}

int FtPurge (UsbSerialDevice* dev, std::uint32_t mask)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    // Other bits in the mask are ignored, and a mask with neither of these succeeds without
    // touching the queues.
    const bool receive = (mask & FtPurgeReceive) != 0;
    const bool transmit = (mask & FtPurgeTransmit) != 0;

    if (!receive && !transmit)
        return FtOk;

    const int queue = receive && transmit ? TCIOFLUSH : (receive ? TCIFLUSH : TCOFLUSH);
    return tcflush (dev->fd, queue) == 0 ? FtOk : FtIoError;
}

int FtGetRxQueueLength (UsbSerialDevice* dev, std::uint32_t* count)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    if (count == nullptr)
        return FtInvalidParameter;

    int waiting = 0;

    if (ioctl (dev->fd, FIONREAD, &waiting) != 0)
        return FtIoError;

    *count = static_cast<std::uint32_t> (std::max (waiting, 0));
    return FtOk;
}

int FtSetLatencyTimer (UsbSerialDevice* dev, std::uint8_t ms)
{
    if (!isOpen (dev))
        return FtInvalidHandle;

    if (ms == 0)
        return FtInvalidParameter;

    // Stored before the attribute is tried, so the record keeps the value even when the write
    // below fails.
    dev->latencyMs = ms;

    // ftdi_sio offers the timer as an attribute of the tty's USB interface; a device without
    // one (a pseudo-terminal) has nothing to set.
    const auto attribute = juce::File ("/sys/class/tty")
                               .getChildFile (juce::File (dev->path).getFileName())
                               .getChildFile ("device/latency_timer");

    if (!attribute.existsAsFile())
        return FtOk;

    // Written in place: sysfs attributes cannot be replaced through a temporary file.
    auto* file = std::fopen (attribute.getFullPathName().toRawUTF8(), "w");

    if (file == nullptr)
        return FtIoError;

    // The text may sit in the stream's buffer until fclose(), so a refusal by the driver can show
    // up only there. Testing fclose() first also closes the file when printing failed.
    const bool written = std::fprintf (file, "%d", static_cast<int> (ms)) > 0;
    return (std::fclose (file) == 0 && written) ? FtOk : FtIoError;
}

// Reads go straight to the descriptor, with no receive task to stop, so this and FtRestartInTask()
// only check the handle.
int FtStopInTask (UsbSerialDevice* dev)
{
    return isOpen (dev) ? FtOk : FtInvalidHandle;
}

int FtRestartInTask (UsbSerialDevice* dev)
{
    return isOpen (dev) ? FtOk : FtInvalidHandle;
}
