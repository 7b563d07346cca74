#pragma once

// The loopback listeners of the local asset server, over the system's
// stream sockets. Nothing above this layer sees a system header.

#include "context/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::platform {

using Clock = std::chrono::steady_clock;

// One numeric address to listen on.
struct ListenAddress {
    int family { 0 };
    std::string numeric;

    bool operator==(ListenAddress const&) const = default;
};

// Resolves a host name to every distinct loopback address it names, IPv6
// first. Addresses outside the loopback range are left out, so a name that
// resolves only to such addresses yields an error, not a public socket.
Result<std::vector<ListenAddress>> resolve_loopback_addresses(std::string_view host_name);

// The loopback address of each family this machine can listen on, IPv6
// first: "::1" only where IPv6 is present, "127.0.0.1" always.
std::vector<ListenAddress> machine_loopback_addresses();

// A socket owned by one object and closed when it goes.
class StreamSocket {
public:
    StreamSocket() = default;
    explicit StreamSocket(int handle)
        : m_handle(handle)
    {
    }
    ~StreamSocket() { close(); }
    StreamSocket(StreamSocket&& other) noexcept
        : m_handle(std::exchange(other.m_handle, -1))
    {
    }
    StreamSocket& operator=(StreamSocket&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, -1);
        }
        return *this;
    }
    StreamSocket(StreamSocket const&) = delete;
    StreamSocket& operator=(StreamSocket const&) = delete;

    bool valid() const { return m_handle >= 0; }
    int handle() const { return m_handle; }
    void close();
    // Gives the socket up to a new owner, which closes it.
    int release() { return std::exchange(m_handle, -1); }

private:
    int m_handle { -1 };
};

// A non-blocking listening socket on the address and port (0: the system
// chooses). It is never shared with another socket (no SO_REUSEPORT), an
// IPv6 socket takes IPv6 only, and it stays out of started programs.
Result<StreamSocket> listen_on(ListenAddress const& address, uint16_t port);
uint16_t local_port(StreamSocket const& socket);

}
