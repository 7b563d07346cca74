#pragma once

#include "context/asset_catalogue.h"
#include "context/result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace qv {

using Done = std::monostate;

// One numeric address to listen on, as the resolver produced it.
struct ListenAddress {
    int family { 0 };
    std::string numeric;

    bool operator==(ListenAddress const&) const = default;
};

// Resolves a host name to every distinct loopback address it names, IPv6
// first. Addresses outside the loopback range are left out, so a name that
// resolves only to such addresses yields an error, not a public socket.
Result<std::vector<ListenAddress>> resolve_loopback_addresses(std::string_view host_name);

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
    std::vector<ListenAddress> addresses;
    // 0 lets the system choose a free port for the first address; the
    // others then bind the same port.
    uint16_t port { 0 };
    // Each open connection holds a worker for as long as it is kept alive,
    // and a web view opens several per host; the pool is sized so that a
    // page's idle connections never leave a new one waiting.
    size_t workers_per_address { 16 };
};

// The local asset server: answers every request, whatever its method, from
// the catalogue. Each listening address gets its own embedded HTTP server
// with its own accept loop and worker pool; one lock shared by all of them
// makes sure that exactly one answer is looked up, decompressed and written
// at a time.
class AssetServer {
public:
    AssetServer(AssetCatalogue const& catalogue, AssetServerOptions options);
    ~AssetServer();

    AssetServer(AssetServer const&) = delete;
    AssetServer& operator=(AssetServer const&) = delete;

    // Binds every address, all or nothing: when one of them cannot be bound
    // the ones already bound are released again.
    Result<Done> bind();

    // Starts the accept loops on threads of their own; returns at once.
    void start();

    // Blocks until every accept loop has ended.
    void wait();

    // Ends the accept loops and waits for them; safe to call twice.
    void stop();

    uint16_t port() const { return m_port; }
    std::vector<ListenAddress> const& addresses() const { return m_options.addresses; }

private:
    class Listener;

    AssetCatalogue const& m_catalogue;
    AssetServerOptions m_options;
    uint16_t m_port { 0 };
    std::mutex m_answer_lock;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::vector<std::thread> m_threads;
};

inline constexpr std::string_view kUnableToSpawnServer = "Unable to spawn server";

}
