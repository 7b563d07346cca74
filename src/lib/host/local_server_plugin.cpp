/*
 * Brings up the asset server on a thread of its own, so setup() returns before any address has
 * been resolved. serve() works out the addresses, binds them and puts the started server into
 * m_server; its outcome reaches the program through the ServerStatus, not through setup()'s
 * result. The destructor reads m_server only after the join, when serve() can no longer write it.
 */
#include "local_server_plugin.h"

#include <cstdio>

namespace qv {

namespace {

void report_unable_to_spawn()
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kUnableToSpawnServer.size()), kUnableToSpawnServer.data());
}

}

LocalServerPlugin::LocalServerPlugin(LocalServerSettings settings)
    : m_settings(std::move(settings))
{
}

LocalServerPlugin::~LocalServerPlugin()
{
    // The server thread only resolves and binds; once it has finished, the
    // server's own accept loops are all there is to stop.
    if (m_thread.joinable())
        m_thread.join();
    if (m_server)
        m_server->stop();
}

Result<Done> LocalServerPlugin::setup(App& app)
{
    // The thread works on references into app, so app must live until the destructor has joined.
    m_thread = std::thread([this, &app] {
        serve(app.context().assets, app.context().config.content_security_policy, app.asset_server_status());
    });
    return Done {};
}

void LocalServerPlugin::serve(
    AssetCatalogue const& catalogue, std::optional<std::string> const& policy, ServerStatus& status)
{
    auto addresses = m_settings.addresses;
    if (addresses.empty()) {
        auto resolved = resolve_loopback_addresses(m_settings.host_name);
        if (!resolved.ok()) {
            report_unable_to_spawn();
            status.set(ServerState::Failed);
            return;
        }
        addresses = std::move(resolved.value());
    }
    addresses = with_machine_loopbacks(std::move(addresses));

    AssetServerOptions options { std::move(addresses), m_settings.port };
    options.content_security_policy = policy;
    // Held locally until it is bound and started: after a failure m_server stays null and the
    // destructor has nothing to stop.
    auto server = std::make_unique<AssetServer>(catalogue, std::move(options));
    if (!server->bind().ok()) {
        report_unable_to_spawn();
        status.set(ServerState::Failed);
        return;
    }
    server->start();
    m_server = std::move(server);
    status.set(ServerState::Serving);
}

}
