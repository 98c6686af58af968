/*
 * Drives the USB DMX output against a pseudo-terminal, whose slave path plays the serial port
 * while the test holds the other end. The tests climb from the plain serial calls to
 * UsbDmxInterface, which assembles replies, detects a box and writes frames, and then to
 * UsbDmxWorker, which does the same in the background. Frames are compared byte for byte at the
 * far end. Both output forms are covered: framed messages answered by a ProWidget, and raw frames
 * whose break timing RecordingLine logs. The pseudo-terminal is made first in each test, because
 * listing and opening look for it.
 */
#include "dmx/usb/UsbDmx.h"
#include "dmx/usb/SerialDevice.h"
#include "dmx/usb/UsbDmxWorker.h"

#include "DmxTestDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumora::test;

TEST (SerialDevice, ListFollowsTheVariableAndFindsByPath)
{
    PseudoTerminal pty;
    ASSERT_FALSE (pty.slavePath.empty());

    const auto devices = listSerialDevices();
    ASSERT_EQ (devices.size(), 1u);
    EXPECT_EQ (devices[0].path, juce::String (pty.slavePath));

    // Starts at a value no listing here gives, so the check fails if the call reports success
    // without writing the count.
    std::uint32_t count = 99;
    EXPECT_EQ (FtListDevices (&count, nullptr, FtListNumberOnly), FtOk);
    EXPECT_EQ (count, 1u);
    EXPECT_EQ (FtListDevices (nullptr, nullptr, FtListNumberOnly), FtInvalidParameter);

    // The result is an index into the list, which is also what FtOpen takes; -1 means no match.
    EXPECT_EQ (findSerialDevice (juce::String (pty.slavePath)), 0);
    EXPECT_EQ (findSerialDevice ("/dev/no-such-tty"), -1);
    EXPECT_EQ (findSerialDevice (""), -1);

    // The variable is read anew on each listing, so the count drops from 1 to 0 without any
    // restart.
    setenv ("LUMORA_SERIAL_DEVICES", "", 1);
    EXPECT_EQ (FtListDevices (&count, nullptr, FtListNumberOnly), FtOk);
    EXPECT_EQ (count, 0u);

    UsbSerialDevice* dev = nullptr;
    EXPECT_EQ (FtOpen (0, &dev), FtDeviceNotFound);
    EXPECT_EQ (dev, nullptr);

    // An entry may give the serial number its device stands for; a device is then found by either.
    struct Case
    {
        const char* variable;
        std::vector<std::pair<const char*, const char*>> devices; // path, serial
    };
    // Colons part the entries and an equals sign parts path from serial. The second row splits
    // into "/dev/a=", "=FT02", an empty entry and "/dev/c=FT03"; the two without a path are
    // dropped, which leaves two devices.
    const Case cases[] = {
        {"/dev/a=FT01:/dev/b", {{"/dev/a", "FT01"}, {"/dev/b", ""}}},
        {"/dev/a=:=FT02::/dev/c=FT03", {{"/dev/a", ""}, {"/dev/c", "FT03"}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.variable);
        setenv ("LUMORA_SERIAL_DEVICES", c.variable, 1);
        const auto listed = listSerialDevices();
        ASSERT_EQ (listed.size(), c.devices.size());

        for (size_t i = 0; i < listed.size(); ++i)
        {
            EXPECT_EQ (listed[i].path, c.devices[i].first);
            EXPECT_EQ (listed[i].serialNumber, c.devices[i].second);
            // The index counts listed devices, not entries of the variable: /dev/c is the fourth
            // entry of the second row but has index 1.
            EXPECT_EQ (findSerialDevice (c.devices[i].first), (int) i);

            if (*c.devices[i].second != 0)
            {
                // The leading space must not matter, so a serial number typed with one still finds
                // its device.
                EXPECT_EQ (findSerialDevice (juce::String (" ") + c.devices[i].second), (int) i);
            }
        }
    }

    // The variable still holds the second row, where FT02 stands in an entry without a path, so
    // its serial number leads to no device.
    EXPECT_EQ (findSerialDevice ("FT02"), -1);
}

TEST (SerialDevice, AllByteValuesPassUnchangedBothWaysAndStaleHandlesAreRefused)
{
    PseudoTerminal pty;
    UsbSerialDevice* dev = nullptr;
    ASSERT_EQ (FtOpen (0, &dev), FtOk);
    ASSERT_NE (dev, nullptr);

    // DMX512 runs at 250000 baud with 8 data bits, 2 stop bits and no parity. The word length of 9
    // further down is refused as a bad parameter.
    EXPECT_EQ (FtSetBaudRate (dev, 250000), FtOk);
    EXPECT_EQ (FtSetLineFormat (dev, 8, 2, 0), FtOk);
    EXPECT_EQ (FtSetFlowControl (dev, 0, 0, 0), FtOk);
    EXPECT_EQ (FtSetLineFormat (dev, 9, 2, 0), FtInvalidParameter);
    EXPECT_EQ (FtSetTimeouts (dev, 500, 500), FtOk);

    // A terminal in its usual line mode would translate or act on some values, such as carriage
    // return (13) or the interrupt character (3). Sending all 256 both ways shows that the port is
    // opened raw.
    Bytes all (256);

    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (i);

    std::uint32_t written = 0;
    ASSERT_EQ (FtWrite (dev, all.data(), 256, &written), FtOk);
    EXPECT_EQ (written, 256u);
    EXPECT_EQ (pty.readFromDevice (256), all);

    pty.writeToDevice (all);
    Bytes back (256);
    std::uint32_t read = 0;
    ASSERT_EQ (FtRead (dev, back.data(), 256, &read), FtOk);
    EXPECT_EQ (read, 256u);
    EXPECT_EQ (back, all);

    std::uint32_t waiting = 99;
    EXPECT_EQ (FtGetRxQueueLength (dev, &waiting), FtOk);
    EXPECT_EQ (waiting, 0u);

    pty.writeToDevice ({1, 2, 3});
    // Gives the three bytes time to reach the receive queue. If the purge ran before they arrived,
    // they would be counted afterwards.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (FtPurge (dev, FtPurgeReceive | FtPurgeTransmit), FtOk);
    EXPECT_EQ (FtGetRxQueueLength (dev, &waiting), FtOk);
    EXPECT_EQ (waiting, 0u);

    // A second opener is refused while the device is held exclusively (root is exempt).
    if (geteuid() != 0)
    {
        EXPECT_LT (::open (pty.slavePath.c_str(), O_RDWR | O_NOCTTY), 0);
    }

    ASSERT_EQ (FtClose (dev), FtOk);

    // The closed handle is answered, never used.
    written = 7;
    // The count was set to 7 beforehand, so the zero shows that even a refused write resets it.
    EXPECT_EQ (FtWrite (dev, all.data(), 256, &written), FtInvalidHandle);
    EXPECT_EQ (written, 0u);
    EXPECT_EQ (FtClose (dev), FtInvalidHandle);
    EXPECT_EQ (FtSetBreakOn (dev), FtInvalidHandle);

    // It can be opened again after a close.
    ASSERT_EQ (FtOpen (0, &dev), FtOk);
    EXPECT_EQ (FtClose (dev), FtOk);
}

TEST (UsbDmxInterface, ReceiveDataAssemblesPiecesAndSkipsJunkAndOtherReplies)
{
    PseudoTerminal pty;
    UsbDmxInterface usb;
    // Opened as an Open DMX box: set up without any request, so nothing is awaited.
    ASSERT_EQ (usb.openDevice (true, 0, nullptr, nullptr), 1);

    // A message is the start byte 0x7E, a label, the payload length low byte first, the payload
    // and the end byte 0xE7. The label is 3 here, and receiveData must be asked for the same one.
    const auto reply = message (3, {0x44, 0x01, 0x09, 0x01, 0x28});
    std::uint8_t data[5]{};

    // Junk, then the first 3 bytes of the reply: nothing yet, bytes kept.
    pty.writeToDevice ({0x00, 0x12, reply[0], reply[1], reply[2]});
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // The call moves waiting bytes into the buffer and drops the two before the start byte, so
    // three of the five sent remain and the start byte is at index 0.
    EXPECT_EQ (usb.receiveData (3, data, 5), -1);
    EXPECT_EQ (usb.getNumReceivedBytes(), 3u);
    EXPECT_EQ (usb.peekReceivedByte (0), 0x7E);

    pty.writeToDevice (Bytes (reply.begin() + 3, reply.end()));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // The new bytes join the three kept earlier, so a reply split between two reads comes out
    // whole and leaves the buffer empty.
    EXPECT_EQ (usb.receiveData (3, data, 5), 5);
    EXPECT_EQ (Bytes (data, data + 5), (Bytes{0x44, 0x01, 0x09, 0x01, 0x28}));
    EXPECT_EQ (usb.getNumReceivedBytes(), 0u);

    // A serial reply while parameters are awaited is discarded up to the next start byte.
    auto mixed = message (10, {0x21, 0x03, 0x00, 0x00});
    mixed.push_back (0x55);
    const auto next = message (3, {1, 2, 3, 4, 5});
    mixed.insert (mixed.end(), next.begin(), next.end());
    pty.writeToDevice (mixed);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // The awaited reply is already in the buffer, yet this call still answers -1: it uses itself
    // up on discarding the label 10 message and the stray 0x55. A caller has to ask again to get
    // the reply.
    EXPECT_EQ (usb.receiveData (3, data, 5), -1);
    EXPECT_EQ (usb.peekReceivedByte (0), 0x7E);
    EXPECT_EQ (usb.peekReceivedByte (1), 3);
    EXPECT_EQ (usb.receiveData (3, data, 5), 5);
    EXPECT_EQ (Bytes (data, data + 5), (Bytes{1, 2, 3, 4, 5}));

    // A message without its end byte is discarded too.
    auto unterminated = message (3, {9, 9, 9, 9, 9});
    unterminated.back() = 0x00;
    pty.writeToDevice (unterminated);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // The length and label fit, so it is the end byte that decides. No other start byte follows,
    // so the discard empties the buffer.
    EXPECT_EQ (usb.receiveData (3, data, 5), -1);
    EXPECT_EQ (usb.getNumReceivedBytes(), 0u);

    usb.killDriver();
    EXPECT_FALSE (usb.isDeviceOpen());
}

TEST (UsbDmxInterface, DropReceivedBytes)
{
    PseudoTerminal pty;
    UsbDmxInterface usb;
    ASSERT_EQ (usb.openDevice (true, 0, nullptr, nullptr), 1);

    pty.writeToDevice ({0x7E, 1, 2, 0x7E, 3, 4});
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    std::uint8_t out[100]{};
    EXPECT_EQ (usb.receiveData (1, out, 100), -1); // too short: kept
    ASSERT_EQ (usb.getNumReceivedBytes(), 6u);

    // -1 drops up to the next start byte and does not stop at the one at index 0: 0x7E, 1, 2 go,
    // and 0x7E, 3, 4 stay.
    usb.dropReceivedBytes (-1);
    EXPECT_EQ (usb.getNumReceivedBytes(), 3u);
    EXPECT_EQ (usb.peekReceivedByte (1), 3);
    usb.dropReceivedBytes (1);
    EXPECT_EQ (usb.peekReceivedByte (0), 3);
    // Two bytes are left; asking for more than the buffer holds empties it.
    usb.dropReceivedBytes (50);
    EXPECT_EQ (usb.getNumReceivedBytes(), 0u);
    usb.dropReceivedBytes (-1);
    EXPECT_EQ (usb.getNumReceivedBytes(), 0u);
}

// One detection: the serial number asked for, a switch handed to ProWidget, and the result. An
// expected zero means that the box is refused.
struct SerialCase
{
    const char* configured;
    bool awkwardWidget;
    unsigned expected;
};

class UsbDmxInitDriver : public ::testing::TestWithParam<SerialCase>
{
};

TEST_P (UsbDmxInitDriver, ReportsTheWidgetSerialWhenAccepted)
{
    const auto& c = GetParam();
    PseudoTerminal pty;
    // The serial number arrives low byte first, so these bytes read 0x00000321, and the configured
    // text "321" is taken as hexadecimal digits.
    ProWidget widget (pty, {0x21, 0x03, 0x00, 0x00}, c.awkwardWidget);
    UsbDmxInterface usb;

    EXPECT_EQ (usb.initDriver (false, c.configured), c.expected);
    EXPECT_EQ (usb.getLastDetected(), c.expected);
    // A refused box must not stay open: with "322" configured, the result is zero and the port is
    // closed at both ends.
    EXPECT_EQ (usb.isDeviceOpen(), c.expected != 0);
    EXPECT_EQ (pty.slaveIsOpen(), c.expected != 0);
}

INSTANTIATE_TEST_SUITE_P (Serials, UsbDmxInitDriver,
                          ::testing::Values (SerialCase{"", false, 0x321u}, SerialCase{"321", false, 0x321u},
                                             SerialCase{"322", false, 0u}, SerialCase{"", true, 0x321u}));

TEST (UsbDmxInterface, ProFramesCarryTheRenderedUniverse)
{
    PseudoTerminal pty;
    ProWidget widget (pty, {0x78, 0x56, 0x34, 0x12});
    UsbDmxInterface usb;

    ASSERT_EQ (usb.initDriver (false, "12345678"), 0x12345678u);

    // Once open, detection answers at once with the box already found.
    EXPECT_EQ (usb.initDriver (false, "12345678"), 0x12345678u);

    std::vector<std::array<std::uint8_t, 512>> sent;

    for (int pass = 0; pass < 3; ++pass)
    {
        // The arguments 0, 85 and 170 give the passes different contents, so a lost, repeated or
        // swapped frame shows up in the comparison below.
        sent.push_back (rampUniverse (pass * 85));
        ASSERT_TRUE (usb.writeFrame (false, sent.back().data()));
    }

    const auto deadline = Clock::now() + std::chrono::seconds (2);

    // The widget collects frames in its own time. The loop merely gives up at the deadline; the
    // size check after it reports the failure.
    while (widget.frames().size() < sent.size() && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto frames = widget.frames();
    ASSERT_EQ (frames.size(), sent.size());

    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        ASSERT_EQ (frames[i].size(), UsbDmxInterface::proFrameSize);
        // Label 6 carries 0x0201 = 513 payload bytes, length low byte first: the zero start code,
        // which is the fifth byte here, and 512 channels.
        EXPECT_EQ (Bytes (frames[i].begin(), frames[i].begin() + 5), (Bytes{0x7E, 0x06, 0x01, 0x02, 0x00}));
        EXPECT_EQ (Bytes (frames[i].begin() + 5, frames[i].end() - 1), Bytes (sent[i].begin(), sent[i].end()));
        EXPECT_EQ (frames[i].back(), 0xE7);
    }

    usb.killDriver();
    EXPECT_FALSE (usb.writeFrame (false, sent[0].data()));
}

namespace
{
/** Records the line calls with their times; writes still reach the pseudo-terminal. */
class RecordingLine : public SerialLineCalls
{
public:
    struct Call
    {
        std::string what;
        Clock::time_point start, end;
        std::size_t bytes = 0;
    };

    // Installs itself for the whole process, so one recorder can be active at a time. Tests
    // declare it before the interface, which is therefore destroyed first, while the recorder is
    // still in place.
    RecordingLine() { setSerialLineCalls (this); }
    ~RecordingLine() override { setSerialLineCalls (nullptr); }

    int drain (int fd) override
    {
        const auto start = Clock::now();
        const int result = SerialLineCalls::drain (fd);
        calls.push_back ({"drain", start, Clock::now(), 0});
        return result;
    }

    // Logs the call without passing it on and reports success, so the frame code carries on to its
    // next step.
    int setBreak (int, bool on) override
    {
        const auto now = Clock::now();
        calls.push_back ({on ? "break on" : "break off", now, now, 0});
        return 0;
    }

    long write (int fd, const void* data, std::size_t count) override
    {
        const auto start = Clock::now();
        const auto result = SerialLineCalls::write (fd, data, count);

        if (result > 0)
        {
            // A frame may go out in several partial writes. Successive ones are merged into one
            // entry, which keeps the start time of the first and the sum of the bytes; writes that
            // move nothing are not logged.
            if (!calls.empty() && calls.back().what == "write")
                calls.back().bytes += static_cast<std::size_t> (result);
            else
                calls.push_back ({"write", start, Clock::now(), static_cast<std::size_t> (result)});
        }

        return result;
    }

    std::vector<Call> calls;
};
} // namespace

TEST (UsbDmxInterface, OpenDmxFrameKeepsBreakAndMarkTiming)
{
    PseudoTerminal pty;
    RecordingLine line;
    UsbDmxInterface usb;

    ASSERT_EQ (usb.initDriver (true, juce::String (pty.slavePath)), UsbDmxInterface::openDmxDetected);
    // Opening may have logged line calls of its own; the counts below are for frames alone.
    line.calls.clear();

    const auto universe = rampUniverse (3);

    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE (usb.writeFrame (true, universe.data()));

        const auto& log = line.calls;
        ASSERT_EQ (log.size(), 4u * static_cast<std::size_t> (pass + 1));
        // Points at the four newest entries. It is taken afresh in each pass, since a growing log
        // may move its entries.
        const auto* frame = &log[log.size() - 4];

        EXPECT_EQ (frame[0].what, "drain");
        EXPECT_EQ (frame[1].what, "break on");
        EXPECT_EQ (frame[2].what, "break off");
        EXPECT_EQ (frame[3].what, "write");
        EXPECT_EQ (frame[3].bytes, UsbDmxInterface::openDmxFrameSize);
        // The DMX512 sender minimums: a break of at least 92 microseconds, then a mark of at least
        // 12 before the first byte.
        EXPECT_GE (frame[2].start - frame[1].end, std::chrono::microseconds (92));
        EXPECT_GE (frame[3].start - frame[2].end, std::chrono::microseconds (12));

        const auto received = pty.readFromDevice (UsbDmxInterface::openDmxFrameSize);
        // This form has no message header or end byte: a zero start code and the 512 channels make
        // 513 bytes.
        Bytes expected{0x00};
        expected.insert (expected.end(), universe.begin(), universe.end());
        EXPECT_EQ (received, expected);
    }
}

TEST (UsbDmxInterface, OpenDmxOpensOnlyTheConfiguredDevice)
{
    PseudoTerminal pty;
    RecordingLine line;
    UsbDmxInterface usb;

    for (const char* configured : {"", "   ", "/dev/no-such-tty", "A1B2C3"})
    {
        SCOPED_TRACE (configured);
        EXPECT_EQ (usb.initDriver (true, configured), 0u);
        EXPECT_EQ (usb.getLastDetected(), 0u);
        EXPECT_FALSE (usb.isDeviceOpen());
        EXPECT_FALSE (pty.slaveIsOpen());

        const auto universe = rampUniverse (0);
        EXPECT_FALSE (usb.writeFrame (true, universe.data()));
    }

    // Neither a drain, a break nor a write reached any port during the failed openings.
    EXPECT_TRUE (line.calls.empty());
}

TEST (UsbDmxWorker, DetectsInTheBackgroundAndWritesSubmittedFrames)
{
    PseudoTerminal pty;
    ProWidget widget (pty, {0x21, 0x03, 0x00, 0x00});
    // Atomic because the callback may run on the worker's thread while the test reads it. It is
    // declared before the worker, so it outlives it.
    std::atomic<unsigned> detected{99};

    UsbDmxWorker worker;
    worker.onDetected = [&] (unsigned serial) { detected = serial; };

    // Not configured: submitting frames probes nothing.
    const auto universe = rampUniverse (11);
    worker.submitFrame (universe.data());
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_FALSE (pty.slaveIsOpen());
    EXPECT_EQ (detected.load(), 99u);

    worker.configure (true, false, "321");
    const auto deadline = Clock::now() + std::chrono::seconds (5);

    // Submits again and again, because a frame handed over before the box is detected need not be
    // sent.
    while (widget.frames().empty() && Clock::now() < deadline)
    {
        worker.submitFrame (universe.data());
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
    }

    EXPECT_EQ (detected.load(), 0x321u);
    EXPECT_FALSE (worker.isOffline());
    const auto frames = widget.frames();
    ASSERT_FALSE (frames.empty());
    EXPECT_EQ (Bytes (frames[0].begin() + 5, frames[0].end() - 1), Bytes (universe.begin(), universe.end()));

    // Turning USB output off closes the box.
    worker.configure (false, false, "");
    const auto closeDeadline = Clock::now() + std::chrono::seconds (2);

    while (pty.slaveIsOpen() && Clock::now() < closeDeadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_FALSE (pty.slaveIsOpen());
}
