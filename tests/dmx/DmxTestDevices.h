#pragma once

// Stand-ins for DMX hardware: a pseudo-terminal that plays the only serial device, a Pro widget
// on its master side, and a UDP receiver on loopback that plays an Art-Net node.

#include "dmx/artnet/ArtNet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

namespace lumora::test
{
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

/** A pseudo-terminal whose slave stands in as the only serial device. */
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        master = posix_openpt (O_RDWR | O_NOCTTY);

        if (master >= 0 && grantpt (master) == 0 && unlockpt (master) == 0)
            slavePath = ptsname (master);

        const char* previous = std::getenv ("LUMORA_SERIAL_DEVICES");
        hadPrevious = previous != nullptr;

        if (hadPrevious)
            previousValue = previous;

        setenv ("LUMORA_SERIAL_DEVICES", slavePath.c_str(), 1);
    }

    ~PseudoTerminal()
    {
        if (hadPrevious)
            setenv ("LUMORA_SERIAL_DEVICES", previousValue.c_str(), 1);
        else
            unsetenv ("LUMORA_SERIAL_DEVICES");

        if (master >= 0)
            ::close (master);
    }

    /** Reads what the device side wrote, up to count bytes or until the time-out. */
    Bytes readFromDevice (std::size_t count, int timeoutMs = 2000) const
    {
        Bytes bytes;
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        while (bytes.size() < count && Clock::now() < deadline)
        {
            pollfd p{master, POLLIN, 0};

            if (::poll (&p, 1, 20) > 0 && (p.revents & POLLIN) != 0)
            {
                std::uint8_t chunk[1024];
                const auto got = ::read (master, chunk, std::min (sizeof (chunk), count - bytes.size()));

                if (got > 0)
                    bytes.insert (bytes.end(), chunk, chunk + got);
            }
        }

        return bytes;
    }

    void writeToDevice (const Bytes& bytes) const
    {
        ASSERT_EQ (::write (master, bytes.data(), bytes.size()), static_cast<ssize_t> (bytes.size()));
    }

    /** Whether this process holds the slave open. */
    bool slaveIsOpen() const
    {
        const juce::File fds ("/proc/self/fd");

        for (const auto& fd : fds.findChildFiles (juce::File::findFiles, false))
            if (fd.getLinkedTarget().getFullPathName() == juce::String (slavePath))
                return true;

        return false;
    }

    int master = -1;
    std::string slavePath;

private:
    bool hadPrevious = false;
    std::string previousValue;
};

inline Bytes message (std::uint8_t label, const Bytes& data)
{
    Bytes m{0x7E, label, static_cast<std::uint8_t> (data.size() & 0xFF), static_cast<std::uint8_t> (data.size() >> 8)};
    m.insert (m.end(), data.begin(), data.end());
    m.push_back (0xE7);
    return m;
}

/**
    Plays a Pro widget on the master side: answers the parameter and serial requests and keeps
    every DMX frame it receives. Replies can be split in two writes and led by junk bytes.
*/
class ProWidget
{
public:
    ProWidget (const PseudoTerminal& terminal, std::array<std::uint8_t, 4> serialBytes, bool awkward = false)
        : pty (terminal), serial (serialBytes), splitAndJunk (awkward), thread ([this] { run(); })
    {
    }

    ~ProWidget()
    {
        stop = true;
        thread.join();
    }

    std::vector<Bytes> frames() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return receivedFrames;
    }

private:
    void reply (Bytes bytes)
    {
        if (splitAndJunk)
        {
            bytes.insert (bytes.begin(), {0x00, 0x12});
            const Bytes head (bytes.begin(), bytes.begin() + 5);
            const Bytes tail (bytes.begin() + 5, bytes.end());
            pty.writeToDevice (head);
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            pty.writeToDevice (tail);
        }
        else
        {
            pty.writeToDevice (bytes);
        }
    }

    void run()
    {
        Bytes pending;

        while (!stop)
        {
            pollfd p{pty.master, POLLIN, 0};
            const int ready = ::poll (&p, 1, 10);

            if (ready <= 0 || (p.revents & POLLIN) == 0)
            {
                // No slave open yet (or any more): the master reports a hang-up until one is.
                if (ready > 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));

                continue;
            }

            std::uint8_t chunk[2048];
            const auto got = ::read (pty.master, chunk, sizeof (chunk));

            if (got <= 0)
                continue;

            pending.insert (pending.end(), chunk, chunk + got);

            for (;;)
            {
                while (!pending.empty() && pending.front() != 0x7E)
                    pending.erase (pending.begin());

                if (pending.size() < 5)
                    break;

                const std::size_t length = pending[2] | (pending[3] << 8);

                if (pending.size() < length + 5)
                    break;

                const Bytes whole (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (length + 5));
                pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (length + 5));

                if (whole[1] == 3)
                    reply (message (3, {0x44, 0x01, 0x09, 0x01, 0x28}));
                else if (whole[1] == 10)
                    reply (message (10, {serial[0], serial[1], serial[2], serial[3]}));
                else if (whole[1] == 6)
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    receivedFrames.push_back (whole);
                }
            }
        }
    }

    const PseudoTerminal& pty;
    std::array<std::uint8_t, 4> serial;
    bool splitAndJunk;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    std::vector<Bytes> receivedFrames;
    std::thread thread;
};

inline std::array<std::uint8_t, 512> rampUniverse (int offset)
{
    std::array<std::uint8_t, 512> universe{};

    for (std::size_t i = 0; i < universe.size(); ++i)
        universe[i] = static_cast<std::uint8_t> (i * 7 + static_cast<std::size_t> (offset));

    return universe;
}

/** One datagram as it arrived, with the port it came from. */
struct Datagram
{
    std::vector<std::uint8_t> bytes;
    std::uint16_t sourcePort = 0;
};

/** A UDP socket bound to 127.0.0.1 that plays an Art-Net node. */
class Receiver
{
public:
    explicit Receiver (int port = artNetPort)
    {
        fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons ((std::uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~Receiver()
    {
        if (fd >= 0)
            ::close (fd);
    }

    Receiver (const Receiver&) = delete;
    Receiver& operator= (const Receiver&) = delete;

    bool isBound() const noexcept { return bound; }

    /** Waits up to waitMs for one datagram; false when none came. */
    bool receive (Datagram& datagram, int waitMs = 2000)
    {
        pollfd request{fd, POLLIN, 0};

        if (::poll (&request, 1, waitMs) != 1)
            return false;

        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t fromSize = sizeof (from);
        const auto size = ::recvfrom (fd, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&from), &fromSize);

        if (size < 0)
            return false;

        datagram.bytes.assign (buffer, buffer + size);
        datagram.sourcePort = ntohs (from.sin_port);
        return true;
    }

    /** Everything that arrives within a short wait. */
    std::vector<Datagram> receiveAll()
    {
        std::vector<Datagram> all;
        Datagram datagram;

        while (receive (datagram, all.empty() ? 1000 : 200))
            all.push_back (datagram);

        return all;
    }

private:
    int fd = -1;
    bool bound = false;
};
} // namespace lumora::test
