// The Art-Net sender: the ArtDmx packet, target creation, and the packets a target really sends
// to a receiver on loopback (this binary runs inside a private network namespace).

#include "dmx/artnet/ArtNet.h"

#include "DmxTestDevices.h"
#include "RunCommand.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace lumora::test;

namespace
{
// Checks the Art-Net sender first as bytes in a buffer, then as datagrams that a target puts on
// loopback. The sending tests share one patterned table, bind a Receiver before the target sends,
// and compare what arrives with slices of that table. The last test wraps received datagrams in a
// capture file and lets tshark decode them, a check that does not depend on the sender's own idea
// of the layout.
constexpr int universeCount = 16;

/** A work buffer of 16 universes in which every universe has its own pattern. */
std::vector<std::uint8_t> makeTable()
{
    std::vector<std::uint8_t> table ((size_t) universeCount * artNetUniverseSize);

    // The value is universe * 37 + channel * 3 + 1, cut to a byte: universe 0 starts 1, 4, 7 and
    // universe 4 starts at 149. Data taken from the wrong universe therefore fails the later
    // memcmp.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (std::uint8_t) ((i / artNetUniverseSize) * 37 + (i % artNetUniverseSize) * 3 + 1);

    return table;
}

int portAddressOf (const std::vector<std::uint8_t>& packet)
{
    // Low byte first: 0x34 and 0x02 give 0x234. The bytes are promoted to int before the shift, so
    // no bits are lost.
    return packet[14] | (packet[15] << 8);
}

std::unique_ptr<ArtNetTarget> makeTarget (int mask, int net, int subNet, int universe)
{
    juce::String error;
    auto target = ArtNetTarget::create ("127.0.0.1", mask, net, subNet, universe, error);
    // This check does not end the test, so callers still assert that the pointer is not null.
    EXPECT_TRUE (error.isEmpty()) << error;
    return target;
}

//==============================================================================
struct PacketCase
{
    std::uint8_t sequence;
    std::uint8_t physical;
    int net, subNet, universe;
    // The expected bytes are written out by hand: SubNet and Universe share the low byte as two
    // nibbles, and Net is the high byte. SubNet 3 with Universe 5 gives 0x35.
    std::uint8_t portLow, portHigh;
};

TEST (ArtDmxPacket, HeaderAndDataFollowTheArtDmxLayout)
{
    const PacketCase cases[] = {
        {1, 0, 0, 0, 0, 0x00, 0x00},      {7, 0, 0, 0, 4, 0x04, 0x00},    {255, 3, 0, 3, 5, 0x35, 0x00},
        {128, 15, 7, 15, 15, 0xFF, 0x07}, {42, 9, 127, 9, 1, 0x91, 0x7F},
    };

    const auto table = makeTable();
    // Starting at the third universe means the data does not begin where the table begins; its
    // first byte is 75.
    const std::uint8_t* data = table.data() + 2 * artNetUniverseSize;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "net " << c.net << " subnet " << c.subNet << " universe " << c.universe);

        ArtDmxPacket packet;
        // A filler other than zero exposes header bytes the builder does not write; the expected
        // zeros at 8, 10 and 17 could otherwise pass by luck.
        packet.fill (0xEE);
        buildArtDmxPacket (packet, c.sequence, c.physical, artNetPortAddress (c.net, c.subNet, c.universe), data);

        // 18 header bytes plus 512 channel values.
        ASSERT_EQ (packet.size(), 530u);
        EXPECT_EQ (0, std::memcmp (packet.data(), "Art-Net\0", 8));
        EXPECT_EQ (packet[8], 0x00); // OpCode 0x5000, low byte first
        EXPECT_EQ (packet[9], 0x50);
        EXPECT_EQ (packet[10], 0x00); // version 14, high byte first
        EXPECT_EQ (packet[11], 0x0E);
        EXPECT_EQ (packet[12], c.sequence);
        EXPECT_EQ (packet[13], c.physical);
        EXPECT_EQ (packet[14], c.portLow);
        EXPECT_EQ (packet[15], c.portHigh);
        EXPECT_EQ (packet[16], 0x02); // length 512, high byte first
        EXPECT_EQ (packet[17], 0x00);
        EXPECT_EQ (0, std::memcmp (packet.data() + 18, data, 512));
    }
}

//==============================================================================
TEST (ArtNetTarget, CreationTakesTheRecordsArtNetSettings)
{
    juce::String error;
    auto target = ArtNetTarget::create ("192.168.0.100", 0b10011, 2, 3, 4, error);

    ASSERT_NE (target, nullptr) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (target->getAddress(), "192.168.0.100");
    EXPECT_EQ (target->getPort(), 6454);
    // Numbering starts at 1 because Art-Net uses 0 to say that the sequence is not in use.
    EXPECT_EQ (target->getSequence(), 1);
    EXPECT_EQ (target->getUniverseMask(), 0b10011);
    // The physical field carries the SubNet, 3 here; the capture test sees 10 for SubNet 10 in the
    // same way.
    EXPECT_EQ (target->getPhysical(), 3);
    // Net 2, SubNet 3 and Universe 4 combine as 2 * 256 + 3 * 16 + 4.
    EXPECT_EQ (target->getFirstPortAddress(), 0x234);
    EXPECT_TRUE (target->hasSocket());
    EXPECT_FALSE (target->isBroadcasting());

    auto broadcast = ArtNetTarget::create ("255.255.255.255", 1, 0, 0, 0, error);
    ASSERT_NE (broadcast, nullptr) << error;
    EXPECT_EQ (broadcast->getPort(), 6454);
    EXPECT_TRUE (broadcast->isBroadcasting());
}

TEST (ArtNetTarget, RefusesAnythingButADottedQuadAndOutOfRangeSettings)
{
    // Several of these pass looser parsers: inet_aton takes "192.168.0" as a short form,
    // "0x7f.0.0.1" as hexadecimal and a leading zero as octal.
    const char* badAddresses[] = {"",         "localhost", "node.local", "192.168.0",  "192.168.0.256", "1.2.3.4.5",
                                  " 1.2.3.4", "1.2.3.4 ",  "::1",        "0x7f.0.0.1", "01.2.3.4",      "1..3.4"};

    for (const auto* address : badAddresses)
    {
        juce::String error;
        EXPECT_EQ (ArtNetTarget::create (address, 1, 0, 0, 0, error), nullptr) << address;
        EXPECT_TRUE (error.contains ("dotted quad")) << address << ": " << error;
        // The address is expected inside quotes, which makes a leading or trailing blank visible
        // in the message.
        EXPECT_TRUE (error.contains (juce::String ("\"") + address + "\"")) << error;
    }

    struct Range
    {
        int net, subNet, universe;
        const char* word;
    };

    // Each row moves one value just past an end of its range, 0 to 127 for Net and 0 to 15 for the
    // other two, and the error must name that value.
    const Range badRanges[] = {{-1, 0, 0, "Net"},    {128, 0, 0, "Net"},     {0, 16, 0, "SubNet"},
                               {0, -1, 0, "SubNet"}, {0, 0, 16, "Universe"}, {0, 0, -1, "Universe"}};

    for (const auto& r : badRanges)
    {
        juce::String error;
        EXPECT_EQ (ArtNetTarget::create ("10.0.0.1", 1, r.net, r.subNet, r.universe, error), nullptr);
        EXPECT_TRUE (error.contains (r.word)) << error;
    }
}

//==============================================================================
TEST (ArtNetTarget, SendsOnePacketPerSelectedUniverseWithConsecutivePortAddresses)
{
    Receiver node;
    ASSERT_TRUE (node.isBound());

    // Universes 1, 2 and 5; Net 2, SubNet 3, Universe 4.
    auto target = makeTarget (0b10011, 2, 3, 4);
    ASSERT_NE (target, nullptr);

    const auto table = makeTable();
    // Zero-based table positions of the bits set in the mask 0b10011.
    const int universes[] = {0, 1, 4};

    // The sequence advances by the number of packets sent, while the packets of one frame share a
    // number. Three packets per frame give 1, then 4, and leave 7 for the next frame.
    for (const int expectedSequence : {1, 4})
    {
        target->sendFrame (table);
        const auto packets = node.receiveAll();
        ASSERT_EQ (packets.size(), 3u);

        for (size_t i = 0; i < packets.size(); ++i)
        {
            const auto& p = packets[i].bytes;
            ASSERT_EQ (p.size(), 530u);
            EXPECT_EQ (0, std::memcmp (p.data(), "Art-Net\0", 8));
            EXPECT_EQ (p[12], expectedSequence);
            EXPECT_EQ (p[13], 3);
            // Addresses count the packets sent, not the mask bits: the fifth universe goes out as
            // 0x236, not 0x238, though its data still comes from table position 4.
            EXPECT_EQ (portAddressOf (p), 0x234 + (int) i);
            EXPECT_EQ (0, std::memcmp (p.data() + 18, table.data() + universes[i] * artNetUniverseSize, 512));
        }
    }

    EXPECT_EQ (target->getSequence(), 7);
}

TEST (ArtNetTarget, SequenceSkipsZeroWhenItWraps)
{
    Receiver node;
    ASSERT_TRUE (node.isBound());
    const auto table = makeTable();

    // One universe: the passes carry 1 .. 255, then 1 and 2.
    {
        auto target = makeTarget (0b1, 0, 0, 0);
        ASSERT_NE (target, nullptr);
        std::vector<int> seen;

        for (int pass = 0; pass < 257; ++pass)
        {
            target->sendFrame (table);
            // Each packet is read before the next is sent, so the 257 datagrams never pile up in
            // the receive buffer.
            Datagram d;
            ASSERT_TRUE (node.receive (d)) << "pass " << pass;
            seen.push_back (d.bytes[12]);
        }

        for (int pass = 0; pass < 255; ++pass)
            EXPECT_EQ (seen[(size_t) pass], pass + 1);

        // The number after 255 is 1, as a 0 would tell a node to ignore the order.
        EXPECT_EQ (seen[255], 1);
        EXPECT_EQ (seen[256], 2);
    }

    // Two universes: both packets of a pass share its number; 255 is followed by 2.
    {
        // A new target begins at 1 again, whatever the one before it had reached.
        auto target = makeTarget (0b101, 0, 0, 0);
        ASSERT_NE (target, nullptr);

        for (int pass = 0; pass < 128; ++pass)
        {
            target->sendFrame (table);
            Datagram a, b;
            ASSERT_TRUE (node.receive (a));
            ASSERT_TRUE (node.receive (b));
            EXPECT_EQ (a.bytes[12], 1 + 2 * pass);
            EXPECT_EQ (b.bytes[12], 1 + 2 * pass);
        }

        // Pass 127 carries 255; its two packets then step the number from 255 to 1 and on to 2.
        EXPECT_EQ (target->getSequence(), 2);
        target->sendFrame (table);
        const auto packets = node.receiveAll();
        ASSERT_EQ (packets.size(), 2u);
        EXPECT_EQ (packets[0].bytes[12], 2);
        EXPECT_EQ (packets[1].bytes[12], 2);
    }
}

TEST (ArtNetTarget, SendsNothingForAnEmptyMaskOrAShortTable)
{
    Receiver node;
    ASSERT_TRUE (node.isBound());
    const auto table = makeTable();

    auto empty = makeTarget (0, 0, 0, 0);
    ASSERT_NE (empty, nullptr);
    empty->sendFrame (table);
    // Only packets really sent move the sequence.
    EXPECT_EQ (empty->getSequence(), 1);

    // Universe 3 selected, but the table holds only two and a half universes.
    auto beyond = makeTarget (0b100, 0, 0, 0);
    ASSERT_NE (beyond, nullptr);
    // That is 1280 bytes, while the third universe covers 1024 to 1535. The half that is there
    // must be neither sent nor padded.
    beyond->sendFrame (std::span<const std::uint8_t> (table.data(), (size_t) artNetUniverseSize * 5 / 2));
    EXPECT_EQ (beyond->getSequence(), 1);

    EXPECT_TRUE (node.receiveAll().empty());
}

//==============================================================================
/** Writes datagrams received on loopback as a pcap file of Ethernet/IPv4/UDP frames. */
bool writePcap (const juce::File& file, const std::vector<Datagram>& datagrams, int destinationPort)
{
    juce::MemoryOutputStream out;
    auto put32 = [&] (std::uint32_t v) { out.write (&v, 4); }; // host order; the magic tells readers which
    auto put16 = [&] (std::uint16_t v) { out.write (&v, 2); };
    auto be16 = [] (std::uint8_t* p, std::uint16_t v)
    {
        p[0] = (std::uint8_t) (v >> 8);
        p[1] = (std::uint8_t) v;
    };

    // These writes form the 24-byte pcap header: magic, version 2.4, two zero fields, the longest
    // record and the link type. Their order and widths are fixed by the format.
    put32 (0xA1B2C3D4);
    put16 (2);
    put16 (4);
    put32 (0);
    put32 (0);
    put32 (65535);
    put32 (1); // Ethernet

    std::uint32_t seconds = 1700000000;

    for (const auto& d : datagrams)
    {
        const size_t udpSize = 8 + d.bytes.size();
        const size_t ipSize = 20 + udpSize;
        // The vector starts zeroed, so fields not set below stay 0. For the UDP checksum, 0 means
        // none was computed. A 530-byte packet makes a frame of 572 bytes.
        std::vector<std::uint8_t> frame (14 + ipSize);
        std::uint8_t* eth = frame.data();
        const std::uint8_t mac[12] = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1};
        std::memcpy (eth, mac, 12);
        be16 (eth + 12, 0x0800);

        std::uint8_t* ip = eth + 14;
        ip[0] = 0x45;
        be16 (ip + 2, (std::uint16_t) ipSize);
        ip[8] = 64;
        ip[9] = 17; // UDP
        const std::uint8_t addresses[8] = {127, 0, 0, 1, 127, 0, 0, 1};
        std::memcpy (ip + 12, addresses, 8);
        // The header checksum is summed while its own field is still 0 and after the other fields
        // are set, so a header field changed later would make it wrong.
        std::uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += (std::uint32_t) ((ip[i] << 8) | ip[i + 1]);
        // Carries above 16 bits are folded back in until none is left, then the complement is
        // stored.
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        be16 (ip + 10, (std::uint16_t) ~sum);

        std::uint8_t* udp = ip + 20;
        be16 (udp, d.sourcePort);
        be16 (udp + 2, (std::uint16_t) destinationPort);
        be16 (udp + 4, (std::uint16_t) udpSize);
        std::memcpy (udp + 8, d.bytes.data(), d.bytes.size());

        // Each record starts with seconds, microseconds, stored length and original length; the
        // lengths agree because nothing is cut.
        put32 (seconds++);
        put32 (0);
        put32 ((std::uint32_t) frame.size());
        put32 ((std::uint32_t) frame.size());
        out.write (frame.data(), frame.size());
    }

    return file.replaceWithData (out.getData(), out.getDataSize());
}

using lumora::test::runCommand;

class ArtNetCaptureTest : public lumora::test::TempFolderTest
{
};

TEST_F (ArtNetCaptureTest, TsharkDecodesTheSentPacketsWithNothingMalformed)
{
    if (runCommand ("command -v tshark").empty())
        GTEST_SKIP() << "tshark is not installed";

    Receiver node;
    ASSERT_TRUE (node.isBound());

    // Universes 1, 3 and 16; Net 5, SubNet 10, Universe 14: Port-Addresses 0x5AE, 0x5AF, 0x5B0.
    auto target = makeTarget (0b1000000000000101, 5, 10, 14);
    // Universe 14 plus two passes 15, so the third address carries into the SubNet nibble: 0x5AF
    // is followed by 0x5B0.
    ASSERT_NE (target, nullptr);

    const auto table = makeTable();
    target->sendFrame (table);
    target->sendFrame (table);
    const auto packets = node.receiveAll();
    ASSERT_EQ (packets.size(), 6u);

    const auto capture = folders.root().getChildFile ("artnet.pcap");
    ASSERT_TRUE (writePcap (capture, packets, artNetPort));

    const auto path = capture.getFullPathName().toStdString();
    const auto verbose = runCommand ("tshark -n -r '" + path + "' -V 2>&1");
    EXPECT_NE (verbose.find ("Art-Net"), std::string::npos) << verbose;
    EXPECT_EQ (verbose.find ("Malformed"), std::string::npos) << verbose;
    EXPECT_EQ (verbose.find ("Expert Info (Error"), std::string::npos) << verbose;

    // Error output is dropped here because the text is compared exactly, while the verbose run
    // above keeps it for the search.
    const auto fields = runCommand ("tshark -n -r '" + path +
                                    "' -d udp.port==6454,artnet -T fields -E separator=, -e artnet.header.opcode "
                                    "-e artnet.header.protver -e artnet.output.sequence -e artnet.output.physical "
                                    "-e artnet.output.universe -e artnet.output.length 2>/dev/null");

    // One line per packet: 1454 is 0x5AE, and the second frame has sequence 4 after the three
    // packets of the first.
    const std::string expected = "0x5000,14,1,10,1454,512\n"
                                 "0x5000,14,1,10,1455,512\n"
                                 "0x5000,14,1,10,1456,512\n"
                                 "0x5000,14,4,10,1454,512\n"
                                 "0x5000,14,4,10,1455,512\n"
                                 "0x5000,14,4,10,1456,512\n";
    EXPECT_EQ (fields, expected);
}
} // namespace
