#pragma once

// The running application and the builder that wires the plugins, the
// application's command table and its set-up step to a platform, then runs
// the platform's event loop.

#include "asset_server.h"
#include "command_bridge.h"
#include "context/app_context.h"
#include "platform/platform.h"
#include "plugin.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The running application: its context, its platform, and the state that
// the services share. Lives from the build until the event loop has ended.
class App {
public:
    App(AppContext context, platform::Platform& platform);

    AppContext const& context() const { return m_context; }
    platform::Platform& platform() { return m_platform; }

    // The local asset server records here whether it serves. The command
    // bridge admits calls only while it does: until then, or after it failed
    // to bind, whatever answers on its address is not this application.
    ServerStatus& asset_server_status() { return m_asset_server_status; }

private:
    AppContext m_context;
    platform::Platform& m_platform;
    ServerStatus m_asset_server_status;
};

using SetupStep = std::function<Result<Done>(App&)>;

class AppBuilder {
public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupStep step);

    // Builds the application on the platform (the plugins' set-up hooks in
    // order, their page scripts, the command bridge), runs the event loop
    // and, once it is ready, the set-up step. Returns when the loop ends.
    // A set-up step that fails is fatal: "Failed to setup app: " and its
    // text, then the process ends.
    Result<Done> run(AppContext context, platform::Platform& platform);

    // The added plugins' names, in the order of addition.
    std::vector<std::string> plugin_names() const;

private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    InvokeHandler m_invoke_handler { [](Invocation&) { return Handled::No; } };
    SetupStep m_setup { [](App&) { return Result<Done>(Done {}); } };
};

// Writes the fatal message as one line on standard error and ends the
// process with status 101.
[[noreturn]] void fatal(std::string_view message);

inline constexpr int kFatalExitStatus = 101;

}
