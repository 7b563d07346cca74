#pragma once

// The few socket operations the local asset server needs, over the system's
// stream sockets: loopback listeners, non-blocking reads, writes with a
// deadline, and waiting on many sockets at once. Nothing above this layer
// sees a system header.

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

private:
    int m_handle { -1 };
};

// A non-blocking listening socket on the address and port (0: the system
// chooses). It is never shared with another socket (no SO_REUSEPORT), an
// IPv6 socket takes IPv6 only, and it stays out of started programs.
Result<StreamSocket> listen_on(ListenAddress const& address, uint16_t port);
uint16_t local_port(StreamSocket const& socket);

// A connection waiting on a listener, non-blocking, with Nagle's delay
// turned off and a bounded send buffer, so that a peer that does not read
// takes little of what is written for it; an invalid socket when none is
// waiting.
StreamSocket accept_connection(StreamSocket const& listener);

enum class IoStatus {
    Complete,
    // Nothing to read now (reads only).
    WouldBlock,
    // The peer ended its side: shut its writing half (reads only) or went
    // away (reset, aborted, broken pipe).
    PeerClosed,
    PeerGone,
    TimedOut,
    Failed,
    // Not done, and handing the turn to someone else (the caller's own).
    Yielded,
};

struct ReadOutcome {
    IoStatus status { IoStatus::Complete };
    size_t count { 0 };
};

// Reads what is there without waiting.
ReadOutcome read_available(StreamSocket const& socket, std::span<char> buffer);

// Writes every byte of every part, in as few system calls as the socket
// allows, waiting for room at most until the deadline.
IoStatus write_all(StreamSocket const& socket, std::span<std::string_view const> parts, Clock::time_point deadline);

struct WriteOutcome {
    IoStatus status { IoStatus::Complete };
    size_t count { 0 };
};

// Writes as much of the parts, after the first `skip` bytes, as the socket
// takes now without waiting: Complete with the bytes written (some or
// all), WouldBlock when it took none.
WriteOutcome write_available(StreamSocket const& socket, std::span<std::string_view const> parts, size_t skip = 0);

// How far the peer of a TCP connection has taken what we send.
struct PeerProgress {
    // Room it last advertised; 0 once what came fills its buffers.
    uint32_t window { 0 };
    // Bytes queued on our side that its window does not admit yet.
    uint32_t unsent { 0 };
    // Bytes it has received so far, read or not.
    uint64_t received { 0 };
};

// Nothing when the system cannot tell.
std::optional<PeerProgress> peer_progress(StreamSocket const& socket);

// Ends our sending half; the peer reads the end of the stream.
void shutdown_write(StreamSocket const& socket);

// Wakes a thread that waits in wait_readable from any other thread.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(Wakeup const&) = delete;
    Wakeup& operator=(Wakeup const&) = delete;

    int handle() const { return m_handle; }
    void signal();
    void drain();

private:
    int m_handle { -1 };
};

// Waits until one of the handles can be read (or has ended or failed), or
// the timeout passes; answers, for each handle, whether it is ready.
std::vector<bool> wait_readable(std::span<int const> handles, std::chrono::milliseconds timeout);

// One handle to wait on, for reading or for room to write.
// What a handle is waited on for.
enum class Awaited { Reading, Writing };

struct Readiness {
    int handle { -1 };
    Awaited awaited { Awaited::Reading };
};

// As wait_readable, each handle for what it is waited on for.
std::vector<bool> wait_ready(std::span<Readiness const> handles, std::chrono::milliseconds timeout);

}
