#pragma once

// The host's small application framework: plugins, the application's own
// command table, the set-up step and the builder that wires them to a
// platform and runs its event loop.

#include "asset_server.h"
#include "context/app_context.h"
#include "context/capability_table.h"
#include "context/result.h"
#include "platform/platform.h"
#include "task_runtime.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Answers keep their keys in the order the code wrote them: the page sees
// listing records as {id, name, title, appName}.
using Json = nlohmann::ordered_json;

class App;

// The means to settle one page call, exactly once.
class Responder {
public:
    using Sink = std::function<void(Result<Json>)>;

    explicit Responder(Sink sink)
        : m_sink(std::move(sink))
    {
    }

    void resolve(Json value) { settle(Result<Json>(std::move(value))); }
    void reject(std::string error) { settle(Result<Json>(make_error(std::move(error)))); }
    void settle(Result<Json> answer);
    bool settled() const { return m_settled; }

private:
    Sink m_sink;
    bool m_settled { false };
};

// One call of an application command, as the command table receives it.
struct Invocation {
    App& app;
    std::string command;
    Json const& args;
    Responder& responder;
};

enum class Handled {
    No,
    Yes,
};

// The application's command table: answers the call through its responder
// and says whether it knew the command.
using InvokeHandler = std::function<Handled(Invocation&)>;

using SetupStep = std::function<Result<Done>(App&)>;

enum class Execution {
    // Runs inside the event loop, so the window waits for it.
    MainThread,
    // Runs on the task runtime; the answer goes back through the main thread.
    TaskRuntime,
};

struct PluginCommand {
    Execution execution { Execution::TaskRuntime };
    std::function<Result<Json>(Json const& args, AdmittedCall const& call)> run;
};

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;

    // Runs while the application is built, before the event loop, in the
    // order the plugins were added.
    virtual Result<Done> setup(App&) { return Done {}; }

    // A script for every page, run at document start.
    virtual std::optional<std::string> page_script() const { return std::nullopt; }

    // The handler of "plugin:<name>|<command>", or nothing when the plugin
    // has no such command.
    virtual PluginCommand const* command(std::string_view command) const = 0;
};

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

// Routes page calls: admission through the capability tables, then the
// named plugin's command or the application's command table.
class CommandBridge {
public:
    CommandBridge(App& app, std::vector<std::unique_ptr<Plugin>> const& plugins, InvokeHandler invoke_handler,
                  TaskRuntime& tasks);

    // Main thread only.
    void dispatch(platform::BridgeMessage const& message);

private:
    Plugin const* find_plugin(std::string_view name) const;

    App& m_app;
    std::vector<std::unique_ptr<Plugin>> const& m_plugins;
    InvokeHandler m_invoke_handler;
    TaskRuntime& m_tasks;
};

// Text of the argument errors the bridge and the commands answer with.
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason);

// Typed access to one argument of a call; failures carry the argument
// error text.
Result<std::string> string_argument(Json const& args, std::string_view command, std::string_view key);
Result<std::optional<std::string>> optional_string_argument(Json const& args, std::string_view command,
                                                            std::string_view key);
Result<uint32_t> u32_argument(Json const& args, std::string_view command, std::string_view key);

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
