/*
 * Connects stream sockets to a port on the IPv4 or IPv6 loopback address and hands the descriptor
 * to the caller, who must close it.
 */
#pragma once

// Client connections to a server on the loopback address, for the asset
// server's benches.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qv::bench {

inline sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline int open_connection(uint16_t port, bool blocking, int family = AF_INET)
{
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    if (blocking) {
        // Ends a blocking read after 60 s without data, so a silent server cannot hang the bench.
        timeval safety_net { 60, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    }
    int connected = -1;
    if (family == AF_INET6) {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        auto address = loopback(port);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // A non-blocking connect usually reports EINPROGRESS while the handshake goes on. That counts
    // as success here, so the caller must wait until the socket is writable before relying on it.
    if (connected != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}
