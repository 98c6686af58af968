// A whole output pass reaching the rig: the handler's thread drives a Pro widget played by a
// pseudo-terminal and an Art-Net node played by a receiver on loopback (this binary runs inside a
// private network namespace).

#include "dmx/output/DmxOutputSinks.h"

#include "DmxTestDevices.h"

#include "platform/Locks.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace lumora::test;

namespace
{
constexpr int nodePort = 16454;

DmxOut usbRecord (const juce::String& serial, int mask)
{
    DmxOut out;
    out.isArtnet = false;
    out.hwSerial = serial;
    out.universeMask = mask;
    return out;
}

DmxOut artNetRecord (const juce::String& address, int mask, int net, int subNet, int universe)
{
    DmxOut out;
    out.isArtnet = true;
    out.broadcast = false;
    out.ipAddress = address;
    out.universeMask = mask;
    out.net = net;
    out.subnet = subNet;
    out.universe = universe;
    return out;
}

/** Fills universe u (0-based) with its own ramp, all channels dimmable. */
void fillTable()
{
    const juce::ScopedLock lock (platform::channelTableLock());
    auto& table = DmxHandler::table();

    for (int i = 0; i < DmxSizes::channelCount; ++i)
        table.channelValues[(size_t) i] = (std::uint8_t) ((i / 512) * 29 + (i % 512) * 5 + 3);

    table.invertTable.fill (0);
    table.dimmableTable.fill (1);
    table.zeroMasterTable.fill (-1);
    DmxHandler::grandMaster() = 1.0f;
}

Bytes universeBytes (int universeIndex)
{
    const juce::ScopedLock lock (platform::channelTableLock());
    const auto* first = DmxHandler::table().channelValues.data() + universeIndex * 512;
    return Bytes (first, first + 512);
}

template <typename Condition> bool waitFor (Condition condition, int timeoutMs = 8000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}
} // namespace

TEST (DmxOutputSinks, RunningPassesReachTheUsbBoxAndTheArtNetNode)
{
    PseudoTerminal pty;
    ProWidget widget (pty, {0x21, 0x03, 0x00, 0x00});
    Receiver node (nodePort);
    ASSERT_TRUE (node.isBound());

    fillTable();
    DmxHandler handler{0};
    DmxOutputSinks sinks (handler, nodePort);
    platform::ScopedLogCapture log;

    // The USB record sends universe 2; the node gets universes 1 and 3 at Net 1, SubNet 2,
    // Universe 3 and the next Port-Address. A record with a host name is left out.
    handler.configureOutputs ({usbRecord ("321", 0b10), artNetRecord ("rig.example", 1, 0, 0, 0),
                               artNetRecord ("127.0.0.1", 0b101, 1, 2, 3)});
    EXPECT_EQ (sinks.getArtNet().getNumTargets(), 1);
    EXPECT_TRUE (log.contains ("rig.example"));

    handler.startThread();

    ASSERT_TRUE (waitFor ([&] { return widget.frames().size() >= 2; }));
    EXPECT_EQ (handler.detectedSerial.load(), 0x321);
    EXPECT_FALSE (handler.usbOffline.load());
    EXPECT_EQ (handler.getStatusText(), "Timeout:USB connected!");

    const auto frame = widget.frames().back();
    ASSERT_EQ (frame.size(), 518u);
    EXPECT_EQ (Bytes (frame.begin() + 5, frame.end() - 1), universeBytes (1));

    // Two consecutive packets of one pass: universes 1 and 3 with consecutive Port-Addresses.
    Datagram first, second;
    ASSERT_TRUE (node.receive (first));
    ASSERT_TRUE (node.receive (second));

    if (first.bytes[14] != 0x23)
        std::swap (first, second);

    ASSERT_EQ (first.bytes.size(), (size_t) artDmxPacketSize);
    EXPECT_EQ (first.bytes[14] | (first.bytes[15] << 8), (1 << 8) | (2 << 4) | 3);
    EXPECT_EQ (second.bytes[14] | (second.bytes[15] << 8), ((1 << 8) | (2 << 4) | 3) + 1);
    EXPECT_EQ (Bytes (first.bytes.begin() + 18, first.bytes.end()), universeBytes (0));
    EXPECT_EQ (Bytes (second.bytes.begin() + 18, second.bytes.end()), universeBytes (2));

    // Dropping both outputs closes the box and silences the node while the passes go on.
    handler.configureOutputs ({});
    EXPECT_EQ (sinks.getArtNet().getNumTargets(), 0);
    EXPECT_TRUE (waitFor ([&] { return !pty.slaveIsOpen(); }));
    EXPECT_EQ (handler.detectedSerial.load(), 0);

    node.receiveAll();
    const auto passes = handler.getPassCount();
    ASSERT_TRUE (waitFor ([&] { return handler.getPassCount() >= passes + 3; }));
    Datagram late;
    EXPECT_FALSE (node.receive (late, 100));

    handler.stopThread (4000);
}

TEST (DmxOutputSinks, AMissingBoxIsReportedOfflineAndTheNodeStillGetsEveryPass)
{
    // No serial device at all: the USB worker finds nothing, the Art-Net sends go on.
    const char* previous = std::getenv ("LUMORA_SERIAL_DEVICES");
    const std::string saved = previous != nullptr ? previous : "";
    setenv ("LUMORA_SERIAL_DEVICES", "/nonexistent/tty", 1);

    Receiver node (nodePort);
    ASSERT_TRUE (node.isBound());
    fillTable();

    {
        DmxHandler handler{0};
        DmxOutputSinks sinks (handler, nodePort);
        handler.configureOutputs ({usbRecord ({}, 1), artNetRecord ("127.0.0.1", 1, 0, 0, 0)});

        for (int pass = 0; pass < 3; ++pass)
            handler.runPass();

        EXPECT_TRUE (waitFor ([&] { return handler.usbOffline.load(); }));
        EXPECT_EQ (handler.detectedSerial.load(), 0);

        int received = 0;
        Datagram datagram;

        while (node.receive (datagram, 300))
            ++received;

        EXPECT_EQ (received, 3);
    }

    if (previous != nullptr)
        setenv ("LUMORA_SERIAL_DEVICES", saved.c_str(), 1);
    else
        unsetenv ("LUMORA_SERIAL_DEVICES");
}
