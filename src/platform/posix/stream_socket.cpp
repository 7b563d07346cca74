/*
 * Finds loopback addresses and opens listening TCP sockets on them. Addresses come either from
 * resolving a host name, keeping only loopback results, or from probing the machine itself; both
 * ways put IPv6 first. Each address travels as a family and numeric text, which is turned back
 * into a socket address just before binding. A caller that binds port 0 lets the system choose,
 * and reads the chosen port back from the socket afterwards.
 */
#include "stream_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv::platform {

namespace {

bool is_loopback(sockaddr const* address)
{
    if (address->sa_family == AF_INET) {
        auto const* v4 = reinterpret_cast<sockaddr_in const*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        auto const* v6 = reinterpret_cast<sockaddr_in6 const*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

std::string numeric_host(sockaddr const* address, socklen_t length)
{
    char buffer[NI_MAXHOST] = {};
    // NI_NUMERICHOST formats the address without a reverse name lookup. An empty result means
    // failure, and the resolver below skips such an entry.
    if (getnameinfo(address, length, buffer, sizeof buffer, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return buffer;
}

void order_ipv6_first(std::vector<ListenAddress>& addresses)
{
    std::stable_sort(addresses.begin(), addresses.end(),
        [](ListenAddress const& a, ListenAddress const& b) { return a.family == AF_INET6 && b.family != AF_INET6; });
}

// The storage is large and aligned enough for either family; `length` is the size of the one
// actually filled in, as bind needs it.
struct SocketAddress {
    sockaddr_storage storage {};
    socklen_t length { 0 };
};

Result<SocketAddress> socket_address(ListenAddress const& address, uint16_t port)
{
    SocketAddress result;
    if (address.family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        // inet_pton takes numeric text only, so a host name ends here as an error; it must be
        // resolved first.
        if (inet_pton(AF_INET, address.numeric.c_str(), &v4->sin_addr) != 1)
            return Error { "not an IPv4 address: " + address.numeric };
        result.length = sizeof(sockaddr_in);
        return result;
    }
    if (address.family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, address.numeric.c_str(), &v6->sin6_addr) != 1)
            return Error { "not an IPv6 address: " + address.numeric };
        result.length = sizeof(sockaddr_in6);
        return result;
    }
    return Error { "unknown address family for " + address.numeric };
}

}

Result<std::vector<ListenAddress>> resolve_loopback_addresses(std::string_view host_name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string name(host_name);
    if (int error = getaddrinfo(name.c_str(), nullptr, &hints, &found); error != 0)
        return Error { std::string("cannot resolve ") + name + ": " + gai_strerror(error) };

    std::vector<ListenAddress> addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (!is_loopback(entry->ai_addr))
            continue;
        ListenAddress address { entry->ai_family, numeric_host(entry->ai_addr, entry->ai_addrlen) };
        if (address.numeric.empty())
            continue;
        // A name can still be listed twice for one address, and binding the second copy to the
        // same port would fail.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
    // The entries kept hold their own text, so the resolver's list can go before they are used.
    freeaddrinfo(found);

    order_ipv6_first(addresses);
    if (addresses.empty())
        return Error { name + " resolves to no loopback address" };
    return addresses;
}

std::vector<ListenAddress> machine_loopback_addresses()
{
    std::vector<ListenAddress> addresses;
    // IPv6 counts as present when a socket can be bound to its loopback
    // address; a kernel without IPv6, or with it switched off, refuses.
    if (listen_on({ AF_INET6, "::1" }, 0).ok())
        addresses.push_back({ AF_INET6, "::1" });
    addresses.push_back({ AF_INET, "127.0.0.1" });
    return addresses;
}

void StreamSocket::close()
{
    if (m_handle >= 0)
        ::close(m_handle);
    // Makes a second call do nothing; otherwise it could close a descriptor the system has since
    // given to something else.
    m_handle = -1;
}

Result<StreamSocket> listen_on(ListenAddress const& address, uint16_t port)
{
    auto target = socket_address(address, port);
    if (!target.ok())
        return Error { target.error() };

    // Non-blocking, so an accept finding no connection returns at once; close-on-exec, so a
    // program started from this process does not inherit the port.
    StreamSocket socket(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return Error { "cannot open a socket for " + address.numeric + ": " + std::strerror(errno) };

    // SO_REUSEADDR only lets us bind again while old connections linger in
    // TIME_WAIT; without SO_REUSEPORT nobody can bind beside us.
    int yes = 1;
    ::setsockopt(socket.handle(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Keeps this socket to IPv6 whatever the system's default, leaving IPv4 to a listener of its
    // own. It has to be set before bind.
    if (address.family == AF_INET6)
        ::setsockopt(socket.handle(), IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);

    if (::bind(socket.handle(), reinterpret_cast<sockaddr const*>(&target->storage), target->length) != 0)
        return Error { "cannot bind " + address.numeric + " port " + std::to_string(port) + ": "
            + std::strerror(errno) };
    if (::listen(socket.handle(), SOMAXCONN) != 0)
        return Error { "cannot listen on " + address.numeric + ": " + std::strerror(errno) };
    return socket;
}

// Gives the port in host order, which is how the number is learned after binding port 0. A result
// of 0 means it could not be read or the family is neither IPv4 nor IPv6.
uint16_t local_port(StreamSocket const& socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in const*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 const*>(&address)->sin6_port);
    return 0;
}

}
