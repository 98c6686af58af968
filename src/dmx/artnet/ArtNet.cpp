/*
 * Turns a table of DMX values into ArtDmx datagrams and sends them through a UDP socket owned by
 * the target. create() checks the settings and resolves the destination once, so that sendFrame()
 * has no text to parse and nothing to validate on the output thread. sendFrame() walks the table
 * universe by universe, refills the packet buffer held in the target and hands it to the socket.
 * That buffer and the sequence counter change with a frame, which is why two calls must not
 * overlap.
 */
#include "ArtNet.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

void buildArtDmxPacket (ArtDmxPacket& packet, std::uint8_t sequence, std::uint8_t physical, int portAddress,
                        const std::uint8_t* universeData) noexcept
{
    // Eight bytes go on the wire: the seven letters and the terminating zero.
    static constexpr std::uint8_t id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    std::memcpy (packet.data(), id, sizeof (id));

    packet[8] = 0x00; // OpCode 0x5000 (OpDmx), low byte first
    packet[9] = 0x50;
    packet[10] = 0x00; // protocol version 14, high byte first
    packet[11] = 14;
    packet[12] = sequence;
    packet[13] = physical;
    packet[14] = (std::uint8_t) (portAddress & 0xFF);        // SubNet and Universe
    // Port-Address 0x1234 puts 0x34 in byte 14 and 0x12 here; the mask keeps the Net within
    // 0..127.
    packet[15] = (std::uint8_t) ((portAddress >> 8) & 0x7F); // Net
    packet[16] = (std::uint8_t) (artNetUniverseSize >> 8);   // length, high byte first
    packet[17] = (std::uint8_t) (artNetUniverseSize & 0xFF);

    std::memcpy (packet.data() + 18, universeData, (size_t) artNetUniverseSize);
}

std::unique_ptr<ArtNetTarget> ArtNetTarget::create (const juce::String& address, int universeMask, int net, int subNet,
                                                    int universe, juce::String& errorText, int port)
{
    errorText.clear();

    // Only numeric addresses: the output thread must never wait for a name lookup.
    in_addr parsed{};
    // The longest dotted quad has 15 characters; inet_pton then checks the form and fills parsed,
    // which becomes the destination below.
    if (address.isEmpty() || address.length() > 15 || !address.containsOnly ("0123456789.") ||
        inet_pton (AF_INET, address.toRawUTF8(), &parsed) != 1)
    {
        errorText = "Art-Net node address \"" + address + "\" is not a dotted quad such as 192.168.0.100";
        return nullptr;
    }

    if (net < 0 || net > 127)
    {
        errorText = "Art-Net Net " + juce::String (net) + " is outside 0..127";
        return nullptr;
    }

    if (subNet < 0 || subNet > 15)
    {
        errorText = "Art-Net SubNet " + juce::String (subNet) + " is outside 0..15";
        return nullptr;
    }

    if (universe < 0 || universe > 15)
    {
        errorText = "Art-Net Universe " + juce::String (universe) + " is outside 0..15";
        return nullptr;
    }

    if (port <= 0 || port > 65535)
    {
        errorText = "UDP port " + juce::String (port) + " is outside 1..65535";
        return nullptr;
    }

    std::unique_ptr<ArtNetTarget> target (new ArtNetTarget());
    target->address = address;
    target->port = port;
    target->sequence = 1;
    target->universeMask = universeMask;
    target->physical = subNet;
    target->firstPortAddress = artNetPortAddress (net, subNet, universe);

    target->destination.sin_family = AF_INET;
    target->destination.sin_port = htons ((std::uint16_t) port);
    target->destination.sin_addr = parsed;

    target->socketHandle = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    if (target->socketHandle >= 0)
    {
        const int broadcast = address == broadcastAddress ? 1 : 0;
        ::setsockopt (target->socketHandle, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof (broadcast));
    }

    return target;
}

ArtNetTarget::~ArtNetTarget()
{
    if (socketHandle >= 0)
        ::close (socketHandle);
}

bool ArtNetTarget::isBroadcasting() const noexcept
{
    if (socketHandle < 0)
        return false;

    // Asks the socket itself, so the answer is what setsockopt achieved and not what create()
    // requested.
    int value = 0;
    socklen_t size = sizeof (value);
    return ::getsockopt (socketHandle, SOL_SOCKET, SO_BROADCAST, &value, &size) == 0 && value != 0;
}

void ArtNetTarget::sendFrame (std::span<const std::uint8_t> table) noexcept
{
    if (socketHandle < 0)
        return;

    // The division drops a partial universe at the end: 1300 values give 2 universes, and the last
    // 276 are not sent.
    const int universeCount = std::min ((int) (table.size() / (size_t) artNetUniverseSize), 16);
    // Starting at 254 with three universes selected, all three packets carry 254 and the counter
    // ends at 2, having stepped through 255 and 1.
    const auto callSequence = sequence;
    int portAddress = firstPortAddress;

    for (int u = 0; u < universeCount; ++u)
    {
        if ((universeMask & 0xFFFF & (1 << u)) == 0)
            continue;

        buildArtDmxPacket (packet, callSequence, (std::uint8_t) (physical & 0xFF), portAddress & 0x7FFF,
                           table.data() + (size_t) u * (size_t) artNetUniverseSize);
        // Advances for selected universes alone: with mask 5 and first Port-Address 16, table
        // universe 0 goes to 16 and universe 2 to 17.
        ++portAddress;

        // Errors are ignored: a node that is away must not stop the other outputs.
        ::sendto (socketHandle, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*> (&destination), sizeof (destination));

        // In Art-Net a sequence of 0 tells the node that sequencing is off, so the wrap goes from
        // 255 to 1.
        if (++sequence == 0)
            sequence = 1;
    }
}
