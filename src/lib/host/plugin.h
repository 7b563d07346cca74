#pragma once

// What a plugin of the host's small application framework is: a named set
// of page commands, a set-up hook and an optional page script; and the
// typed access to a command's arguments that plugins and the application's
// command table share.

#include "context/capability_table.h"
#include "context/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

// Answers keep their keys in the order the code wrote them: the page sees
// listing records as {id, name, title, appName}.
using Json = nlohmann::ordered_json;

using Done = std::monostate;

class App;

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

// Text of the argument errors the bridge and the commands answer with.
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason);

// Typed access to one argument of a call; failures carry the argument
// error text.
Result<std::string> string_argument(Json const& args, std::string_view command, std::string_view key);
Result<std::optional<std::string>> optional_string_argument(
    Json const& args, std::string_view command, std::string_view key);
Result<uint32_t> u32_argument(Json const& args, std::string_view command, std::string_view key);

}
