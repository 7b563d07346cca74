#pragma once

#include "app_builder.h"
#include "asset_server.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qv {

inline constexpr std::string_view kLocalServerPluginName = "localhost";

struct LocalServerSettings {
    uint16_t port { 0 };
    // Resolved when the server starts; "localhost" when none is given.
    std::string host_name { "localhost" };
    // Tests name their addresses directly instead of resolving a name; the
    // machine's loopback addresses are bound beside them all the same.
    std::vector<ListenAddress> addresses;
};

// The "localhost" plugin: its set-up hook starts the server thread, which
// resolves the host name, binds every loopback address it names together
// with the loopback address of every family the machine has, and then
// serves the context's catalogue. A failure to resolve or bind is reported
// as "Unable to spawn server" and leaves the rest of the program running;
// the status tells the command bridge to admit nothing.
class LocalServerPlugin final : public Plugin {
public:
    explicit LocalServerPlugin(LocalServerSettings settings);
    ~LocalServerPlugin() override;

    std::string_view name() const override { return kLocalServerPluginName; }
    Result<Done> setup(App& app) override;
    PluginCommand const* command(std::string_view) const override { return nullptr; }

private:
    void serve(AssetCatalogue const& catalogue, std::optional<std::string> const& policy, ServerStatus& status);

    LocalServerSettings m_settings;
    std::thread m_thread;
    std::unique_ptr<AssetServer> m_server;
};

}
