// Runs through run-netns.sh: proves that network tests get a private namespace in which
// loopback works and nothing else exists.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
/** A socket descriptor closed on destruction. */
struct Socket
{
    // Takes ownership of the descriptor. A negative one from a failed socket() is accepted, so the
    // caller can test fd afterwards; the destructor then skips close.
    explicit Socket (int descriptor) : fd (descriptor) {}
    ~Socket()
    {
        if (fd >= 0)
            ::close (fd);
    }
    // A copy would close the same descriptor twice, possibly hitting an unrelated one that reused
    // the number.
    Socket (const Socket&) = delete;
    Socket& operator= (const Socket&) = delete;

    int fd;
};

// The port is given in host byte order and stored in network order; port 0 lets bind choose a free
// one.
sockaddr_in ipv4Address (const char* dottedQuad, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    ::inet_pton (AF_INET, dottedQuad, &address.sin_addr);
    return address;
}

struct Interfaces
{
    // getifaddrs lists an interface once per address, so lo can turn up several times; the set
    // folds these into one name.
    std::set<std::string> names;
    bool loopbackUp = false;
};

Interfaces listInterfaces()
{
    Interfaces result;
    ifaddrs* list = nullptr;

    if (::getifaddrs (&list) != 0)
    {
        ADD_FAILURE() << "getifaddrs: " << std::strerror (errno);
        // The empty result also fails any comparison with {"lo"}, so a failed listing cannot pass
        // as a private namespace.
        return result;
    }

    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        result.names.insert (entry->ifa_name);

        if ((entry->ifa_flags & IFF_LOOPBACK) != 0 && (entry->ifa_flags & IFF_UP) != 0)
            result.loopbackUp = true;
    }

    ::freeifaddrs (list);
    return result;
}

TEST (NetworkNamespace, OnlyLoopbackExistsAndItIsUp)
{
    const Interfaces interfaces = listInterfaces();

    EXPECT_EQ (interfaces.names, std::set<std::string>{"lo"});
    EXPECT_TRUE (interfaces.loopbackUp);
}

TEST (NetworkNamespace, UdpDatagramToItselfOnLoopbackArrives)
{
    const Socket socket (::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_GE (socket.fd, 0) << std::strerror (errno);

    sockaddr_in address = ipv4Address ("127.0.0.1", 0);
    ASSERT_EQ (::bind (socket.fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0)
        << std::strerror (errno);

    // Passed in as the buffer size and overwritten with the real one. The call replaces port 0 in
    // address with the port bind chose, which makes address the socket's own destination below.
    socklen_t length = sizeof (address);
    ASSERT_EQ (::getsockname (socket.fd, reinterpret_cast<sockaddr*> (&address), &length), 0);
    ASSERT_NE (address.sin_port, 0);

    // The inner null makes this 21 bytes with the terminator; a string comparison would stop after
    // "loopback", hence sizeof and memcmp.
    const char message[] = "loopback\0\x01\xff datagram";
    ASSERT_EQ (
        ::sendto (socket.fd, message, sizeof (message), 0, reinterpret_cast<sockaddr*> (&address), sizeof (address)),
        static_cast<ssize_t> (sizeof (message)))
        << std::strerror (errno);

    // The wait only guards against a hang; loopback delivers at once.
    pollfd readable{socket.fd, POLLIN, 0};
    ASSERT_EQ (::poll (&readable, 1, 10000), 1) << "no datagram arrived";

    // Larger than the 21 bytes sent, since recvfrom cuts off whatever part of a datagram does not
    // fit.
    char received[64] = {};
    sockaddr_in sender{};
    socklen_t senderLength = sizeof (sender);
    const ssize_t size =
        ::recvfrom (socket.fd, received, sizeof (received), 0, reinterpret_cast<sockaddr*> (&sender), &senderLength);

    ASSERT_EQ (size, static_cast<ssize_t> (sizeof (message)));
    EXPECT_EQ (std::memcmp (received, message, sizeof (message)), 0);
    EXPECT_EQ (sender.sin_addr.s_addr, htonl (INADDR_LOOPBACK));
    // Both ports are in network byte order, so they compare without conversion.
    EXPECT_EQ (sender.sin_port, address.sin_port);
}

// Connecting a UDP socket only looks the route up; no packet is sent. Without any interface
// but loopback there is no route to anywhere else, broadcasts included.
TEST (NetworkNamespace, NoRouteLeadsOffTheMachine)
{
    // Fatal, so that no destination is tried when other interfaces exist.
    ASSERT_EQ (listInterfaces().names, std::set<std::string>{"lo"}) << "not in a private namespace";

    for (const char* destination : {"192.0.2.1", "10.0.0.1", "255.255.255.255"})
    {
        SCOPED_TRACE (destination);
        const Socket socket (::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ASSERT_GE (socket.fd, 0);

        // Without this option Linux can refuse a broadcast destination with EACCES, which says
        // nothing about the route.
        const int on = 1;
        ASSERT_EQ (::setsockopt (socket.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof (on)), 0);

        const sockaddr_in address = ipv4Address (destination, 6454);
        // Cleared so that an error left by an earlier call cannot be taken for the result of
        // connect.
        errno = 0;
        EXPECT_EQ (::connect (socket.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), -1);
        EXPECT_EQ (errno, ENETUNREACH) << std::strerror (errno);
    }
}

} // namespace
