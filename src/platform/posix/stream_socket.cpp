#include "stream_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qv::platform {

namespace {

// The system doubles it for its own bookkeeping.
constexpr int kSendBufferSize = 256 * 1024;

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
    if (getnameinfo(address, length, buffer, sizeof buffer, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return buffer;
}

void order_ipv6_first(std::vector<ListenAddress>& addresses)
{
    std::stable_sort(addresses.begin(), addresses.end(),
        [](ListenAddress const& a, ListenAddress const& b) { return a.family == AF_INET6 && b.family != AF_INET6; });
}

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

bool peer_went_away(int error)
{
    return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == ECONNREFUSED || error == ENOTCONN
        || error == ETIMEDOUT;
}

// Waits until the socket has room to write, at most until the deadline.
IoStatus wait_writable(int handle, Clock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return IoStatus::TimedOut;
        pollfd entry { handle, POLLOUT, 0 };
        int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return IoStatus::Failed;
        if (ready == 0)
            continue;
        if (entry.revents & (POLLERR | POLLHUP))
            return IoStatus::PeerGone;
        return IoStatus::Complete;
    }
}

}

Result<std::vector<ListenAddress>> resolve_loopback_addresses(std::string_view host_name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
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
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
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
    m_handle = -1;
}

Result<StreamSocket> listen_on(ListenAddress const& address, uint16_t port)
{
    auto target = socket_address(address, port);
    if (!target.ok())
        return Error { target.error() };

    StreamSocket socket(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid())
        return Error { "cannot open a socket for " + address.numeric + ": " + std::strerror(errno) };

    // SO_REUSEADDR only lets us bind again while old connections linger in
    // TIME_WAIT; without SO_REUSEPORT nobody can bind beside us.
    int yes = 1;
    ::setsockopt(socket.handle(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (address.family == AF_INET6)
        ::setsockopt(socket.handle(), IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);

    if (::bind(socket.handle(), reinterpret_cast<sockaddr const*>(&target->storage), target->length) != 0)
        return Error { "cannot bind " + address.numeric + " port " + std::to_string(port) + ": "
            + std::strerror(errno) };
    if (::listen(socket.handle(), SOMAXCONN) != 0)
        return Error { "cannot listen on " + address.numeric + ": " + std::strerror(errno) };
    return socket;
}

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

StreamSocket accept_connection(StreamSocket const& listener)
{
    for (;;) {
        int handle = ::accept4(listener.handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle < 0 && errno == EINTR)
            continue;
        // A connection reset while it waited is simply gone; the next one
        // is taken on the next round.
        if (handle < 0)
            return StreamSocket();
        int yes = 1;
        ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // The system's own tuning grows it to megabytes at once on loopback.
        int send_buffer = kSendBufferSize;
        ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        return StreamSocket(handle);
    }
}

ReadOutcome read_available(StreamSocket const& socket, std::span<char> buffer)
{
    for (;;) {
        auto got = ::recv(socket.handle(), buffer.data(), buffer.size(), 0);
        if (got > 0)
            return { IoStatus::Complete, static_cast<size_t>(got) };
        if (got == 0)
            return { IoStatus::PeerClosed, 0 };
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return { IoStatus::WouldBlock, 0 };
        return { peer_went_away(errno) ? IoStatus::PeerGone : IoStatus::Failed, 0 };
    }
}

IoStatus write_all(StreamSocket const& socket, std::span<std::string_view const> parts, Clock::time_point deadline)
{
    constexpr size_t max_parts = 8;
    std::array<iovec, max_parts> vectors {};
    size_t count = 0;
    for (auto part : parts) {
        if (part.empty())
            continue;
        if (count == max_parts)
            return IoStatus::Failed;
        vectors[count++] = { const_cast<char*>(part.data()), part.size() };
    }

    size_t first = 0;
    while (first < count) {
        msghdr message {};
        message.msg_iov = vectors.data() + first;
        message.msg_iovlen = count - first;
        auto sent = ::sendmsg(socket.handle(), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto waited = wait_writable(socket.handle(), deadline); waited != IoStatus::Complete)
                    return waited;
                continue;
            }
            return peer_went_away(errno) ? IoStatus::PeerGone : IoStatus::Failed;
        }
        auto left = static_cast<size_t>(sent);
        while (first < count && left >= vectors[first].iov_len) {
            left -= vectors[first].iov_len;
            ++first;
        }
        if (first < count) {
            vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + left;
            vectors[first].iov_len -= left;
        }
    }
    return IoStatus::Complete;
}

WriteOutcome write_available(StreamSocket const& socket, std::span<std::string_view const> parts, size_t skip)
{
    constexpr size_t max_parts = 8;
    std::array<iovec, max_parts> vectors {};
    size_t count = 0;
    for (auto part : parts) {
        if (skip >= part.size()) {
            skip -= part.size();
            continue;
        }
        part.remove_prefix(skip);
        skip = 0;
        if (count == max_parts)
            return { IoStatus::Failed, 0 };
        vectors[count++] = { const_cast<char*>(part.data()), part.size() };
    }
    if (count == 0)
        return { IoStatus::Complete, 0 };
    for (;;) {
        msghdr message {};
        message.msg_iov = vectors.data();
        message.msg_iovlen = count;
        auto sent = ::sendmsg(socket.handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return { IoStatus::Complete, static_cast<size_t>(sent) };
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return { IoStatus::WouldBlock, 0 };
        return { peer_went_away(errno) ? IoStatus::PeerGone : IoStatus::Failed, 0 };
    }
}

void shutdown_write(StreamSocket const& socket)
{
    ::shutdown(socket.handle(), SHUT_WR);
}

Wakeup::Wakeup()
    : m_handle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

Wakeup::~Wakeup()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

void Wakeup::signal()
{
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_handle, &one, sizeof one);
}

void Wakeup::drain()
{
    uint64_t count = 0;
    [[maybe_unused]] auto got = ::read(m_handle, &count, sizeof count);
}

std::vector<bool> wait_readable(std::span<int const> handles, std::chrono::milliseconds timeout)
{
    std::vector<Readiness> entries;
    entries.reserve(handles.size());
    for (int handle : handles)
        entries.push_back({ handle, Awaited::Reading });
    return wait_ready(entries, timeout);
}

}

namespace qv::platform {

std::vector<bool> wait_ready(std::span<Readiness const> handles, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> entries;
    entries.reserve(handles.size());
    for (auto const& entry : handles)
        entries.push_back(
            { entry.handle, static_cast<short>(entry.awaited == Awaited::Writing ? POLLOUT : POLLIN), 0 });
    auto wait = std::clamp<long long>(timeout.count(), 0, INT_MAX);
    int ready = ::poll(entries.data(), entries.size(), static_cast<int>(wait));
    std::vector<bool> result(handles.size(), false);
    if (ready <= 0)
        return result;
    for (size_t i = 0; i < entries.size(); ++i)
        result[i] = (entries[i].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
    return result;
}

}
