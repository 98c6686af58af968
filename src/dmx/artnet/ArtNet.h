#pragma once

#include <juce_core/juce_core.h>

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

/** The UDP port Art-Net nodes listen on. */
inline constexpr int artNetPort = 6454;

/** The number of channel values in one DMX universe. */
inline constexpr int artNetUniverseSize = 512;

/** The size in bytes of one ArtDmx packet carrying a full universe. */
inline constexpr int artDmxPacketSize = 18 + artNetUniverseSize;

/** One ArtDmx packet as it goes on the wire. */
using ArtDmxPacket = std::array<std::uint8_t, artDmxPacketSize>;

/**
    Fills packet with one ArtDmx packet: the "Art-Net" identifier, OpCode 0x5000, protocol
    version 14, the sequence and physical bytes, the 15-bit Port-Address (low byte first),
    length 512 and the 512 channel values of universeData.

    A pure function; safe from any thread.
*/
void buildArtDmxPacket (ArtDmxPacket& packet, std::uint8_t sequence, std::uint8_t physical, int portAddress,
                        const std::uint8_t* universeData) noexcept;

/**
    The Art-Net Port-Address of Net, SubNet and Universe: (net << 8) | (subNet << 4) | universe.
*/
constexpr int artNetPortAddress (int net, int subNet, int universe) noexcept
{
    return ((net & 0x7F) << 8) | ((subNet & 0x0F) << 4) | (universe & 0x0F);
}

/**
    One Art-Net output: a node address, a selection of universes and a UDP socket. Every call of
    sendFrame() sends one ArtDmx packet per selected universe to the node.

    Created and deleted on the message thread; sendFrame() runs on the DMX output thread. The two
    never overlap: the owner serialises them with its network-output lock. Only ArtDmx is sent;
    nothing is received.
*/
class ArtNetTarget
{
public:
    /** The address that makes a target broadcast. */
    static constexpr const char* broadcastAddress = "255.255.255.255";

    /**
        Makes a target for the node at address, a dotted quad such as "192.168.0.100" (or
        "255.255.255.255" to broadcast). Bit u of universeMask selects universe u + 1. The first
        selected universe goes to the Port-Address of net (0..127), subNet (0..15) and universe
        (0..15), each further selected universe to the next Port-Address; subNet is also sent as
        the Physical byte.

        Returns null and sets errorText when the address is not a dotted quad or a setting is
        out of range; nothing is looked up by name. A target whose socket could not be opened is
        still made: it sends nothing (hasSocket() tells).
    */
    static std::unique_ptr<ArtNetTarget> create (const juce::String& address, int universeMask, int net, int subNet,
                                                 int universe, juce::String& errorText, int port = artNetPort);

    /** Closes the socket. */
    ~ArtNetTarget();

    /**
        Sends the selected universes of table, the output pass's work buffer (universe u at
        offset u × 512; only whole universes, at most 16, are used), one packet per selected
        universe in ascending order. Every packet of one call carries the sequence number the
        call began with; the sequence then advances by one per selected universe, skipping 0.
        Send errors are ignored; the call never blocks on the network and allocates nothing.

        DMX output thread only, under the owner's network-output lock.
    */
    void sendFrame (std::span<const std::uint8_t> table) noexcept;

    /** The node address as configured. */
    const juce::String& getAddress() const noexcept { return address; }

    /** The UDP port the packets go to. */
    int getPort() const noexcept { return port; }

    /** The sequence number the next call of sendFrame() sends; never 0. */
    std::uint8_t getSequence() const noexcept { return sequence; }

    /** The universe selection: bit u selects universe u + 1. */
    int getUniverseMask() const noexcept { return universeMask; }

    /** The Physical byte sent (the SubNet). */
    int getPhysical() const noexcept { return physical; }

    /** The Port-Address of the first universe sent. */
    int getFirstPortAddress() const noexcept { return firstPortAddress; }

    /** True when the UDP socket is open. */
    bool hasSocket() const noexcept { return socketHandle >= 0; }

    /** True when the socket has broadcasting enabled (it does exactly for the broadcast address). */
    bool isBroadcasting() const noexcept;

private:
    ArtNetTarget() = default;

    juce::String address;
    int port = artNetPort;
    std::uint8_t sequence = 1;
    int universeMask = 0;
    int physical = 0;
    int firstPortAddress = 0;
    int socketHandle = -1;

    /** The destination, parsed once when the target is made. */
    sockaddr_in destination{};
    ArtDmxPacket packet{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtNetTarget)
};
