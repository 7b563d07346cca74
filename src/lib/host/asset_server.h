#pragma once

#include "context/asset_catalogue.h"
#include "context/result.h"
#include "platform/posix/stream_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

using Done = std::monostate;

using platform::ListenAddress;
using platform::machine_loopback_addresses;
using platform::resolve_loopback_addresses;

// Adds the loopback address of every family the machine has to the
// addresses a page server listens on. The web view takes "localhost" for
// both loopback addresses whatever the resolver says, so both must be ours:
// otherwise any local program could listen on the other one and serve the
// window its page.
std::vector<ListenAddress> with_machine_loopbacks(std::vector<ListenAddress> addresses);

// The path to look up for a request target: the path of the target when it
// parses as a URI (origin form or absolute form), else the raw text.
std::string request_path_for_target(std::string_view target);

enum class ServerState {
    Binding,
    Serving,
    Failed,
    Stopped,
};

// Observers of the server's state, such as the command bridge, read this
// from any thread.
class ServerStatus {
public:
    ServerState state() const { return m_state.load(std::memory_order_acquire); }
    void set(ServerState state) { m_state.store(state, std::memory_order_release); }

private:
    std::atomic<ServerState> m_state { ServerState::Binding };
};

struct AssetServerOptions {
    AssetServerOptions(std::vector<ListenAddress> listen_addresses, uint16_t listen_port = 0)
        : addresses(std::move(listen_addresses))
        , port(listen_port)
    {
    }

    std::vector<ListenAddress> addresses;
    // 0 lets the system choose a free port for the first address; the
    // others then bind the same port.
    uint16_t port { 0 };
    // Sent with every page when set.
    std::optional<std::string> content_security_policy;
    // A request, head and body, must have arrived within this time from
    // the moment its connection was ready for it; a connection that sends
    // nothing for as long is closed.
    std::chrono::milliseconds request_deadline { std::chrono::seconds(10) };
    // A client whose answer waits for room must take some of it within this
    // time of the last bytes it took (or of the answer's start); time spent
    // waiting for a turn with the answering thread is not held against it.
    std::chrono::milliseconds answer_deadline { std::chrono::seconds(10) };
    // Connections held open at once. Beyond it one is closed for the new
    // one (see connection_to_close); when none may be, the new one waits.
    size_t max_connections { 256 };
};

// Where a connection stands when a full table looks for one to close.
enum class ConnectionStanding {
    // Our side is closed; it only lingers.
    Closing,
    // Open, and no whole request has come yet.
    AwaitingFirstRequest,
    // Part of an answer is out, the client's buffers are full, and it has
    // taken nothing of this answer since they filled.
    AnswerStalled,
    // Part of an answer is out, and the client has taken some of it since
    // its buffers first filled (its window opened again, or reached well
    // past what it first offered), or its bytes are still on their way:
    // it reads, however slowly.
    AnswerBeingRead,
    // Answered, and kept alive for the next request.
    BetweenRequests,
    // Its request waits for, or has, the answering thread.
    Queued,
};

struct RoomCandidate {
    ConnectionStanding standing;
    // Since when nothing has happened on it: since it opened, since it was
    // answered, or since the client last took bytes of its answer. Only
    // orders candidates of the same rank; no age makes one closable or not.
    std::chrono::steady_clock::duration quiet;
};

// The connection that a full table closes to make room for a new one, or
// none: the new one waits. One closing anyway goes first; then, of the
// stalled answers and the connections that have not sent a whole request,
// the one idle longest (a stalled answer holds the most and its client does
// nothing with it; a browser may open a connection a moment before it has a
// request for it); then a kept-alive one, the longest waiting first. Never
// closed: a queued request, nor an answer its client has taken bytes of
// since its buffers filled, however long ago (a browser does not ask again
// for an answer cut short, and a busy machine may leave a real reader
// unscheduled for seconds); such an answer ends only by its own deadline.
// Ages only order the candidates: none makes a connection closable, so
// clients that only open connections, or ask for answers and never read
// them, make room for a page load at once, and never by cutting what it
// reads.
//
// A newcomer that has not sent a whole request yet may take the place only
// of one closing anyway; otherwise it waits for its request beyond the
// limit, in a headroom of 64 connections where the longest waiting goes
// first, so that clients that only open connections churn among themselves
// while the connections already open keep their places (a stalled answer
// gives way only to a request), and a request that comes a moment after
// its connection is taken.
enum class Newcomer {
    Asking,
    Silent,
};
std::optional<size_t> connection_to_close(
    std::span<RoomCandidate const> connections, Newcomer newcomer = Newcomer::Asking);

// The local asset server: answers every request, whatever its method, from
// the catalogue. One thread watches every listening address and every open
// connection, reads requests as they come in and waits for room on the
// connections whose answers are under way; one other thread answers the
// complete requests in arrival order, decompressing each file straight into
// the buffer that is written out. It writes an answer only as far as the
// client takes it without waiting, so a client that reads slowly, or not at
// all, holds up nobody but itself; each connection's answers go out whole
// and in the order of its requests.
class AssetServer {
public:
    AssetServer(AssetCatalogue const& catalogue, AssetServerOptions options);
    ~AssetServer();

    AssetServer(AssetServer const&) = delete;
    AssetServer& operator=(AssetServer const&) = delete;

    // Binds every address, all or nothing: when one of them cannot be bound
    // the ones already bound are released again.
    Result<Done> bind();

    // Starts serving on threads of their own; returns at once.
    void start();

    // Blocks until the server has been stopped.
    void wait();

    // Ends serving and waits for the threads; safe to call twice.
    void stop();

    uint16_t port() const { return m_port; }
    std::vector<ListenAddress> const& addresses() const { return m_options.addresses; }

private:
    class Engine;

    AssetCatalogue const& m_catalogue;
    AssetServerOptions m_options;
    uint16_t m_port { 0 };
    std::vector<platform::StreamSocket> m_listeners;
    std::unique_ptr<Engine> m_engine;
};

inline constexpr std::string_view kUnableToSetupResponse = "unable to setup response";
inline constexpr std::string_view kUnableToSpawnServer = "Unable to spawn server";

}
