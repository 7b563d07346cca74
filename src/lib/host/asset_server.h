#pragma once

#include "context/asset_catalogue.h"
#include "context/result.h"
#include "platform/posix/http_server.h"
#include "platform/posix/stream_socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
    // Connections on each address, the memory of each, and how long one may
    // wait for a request, take to send one, or stand still in one (see
    // platform::HttpServerLimits). Connections that wait for a request make
    // room for newcomers, the longest waiting first, so clients that open
    // connections and never ask, or keep them after an answer, keep no
    // page's own requests out however many they are.
    platform::HttpServerLimits limits {};
};

// The local asset server: answers every request, whatever its method, from
// the catalogue. The embedded server's threads accept connections and read
// requests on all of them at once; one thread of ours takes the complete
// requests in the order they came, looks each one's file up, and hands its
// connection the answer, which the embedded server then writes as fast as
// its client takes it, decompressing the file piece by piece on the way.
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
    // The answering thread: one request at a time, in arrival order.
    void answer_in_turn();

    AssetCatalogue const& m_catalogue;
    AssetServerOptions m_options;
    uint16_t m_port { 0 };
    std::vector<platform::StreamSocket> m_listeners;
    std::unique_ptr<platform::HttpServer> m_http;
    std::thread m_answering;

    std::mutex m_lock;
    std::condition_variable m_stopped_changed;
    bool m_stopped { false };
};

inline constexpr std::string_view kUnableToSetupResponse = "unable to setup response";
inline constexpr std::string_view kUnableToSpawnServer = "Unable to spawn server";

}
