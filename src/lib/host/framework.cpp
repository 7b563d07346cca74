/*
 * Builds an application from its plugins, command table and set-up step, and carries page calls to
 * them while the event loop runs. AppBuilder collects the parts, and run moves them into local
 * variables, so the App, plugins, task runtime and bridge all live exactly as long as that call.
 * The bridge admits each message, parses its arguments and picks a handler. Handlers can read
 * their arguments through the typed helpers, whose failures are error texts in one common form.
 */
#include "framework.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

// The first answer wins and later ones are dropped silently. The flag is set before the sink runs,
// so a nested call has no effect.
void Responder::settle(Result<Json> answer)
{
    if (m_settled)
        return;
    m_settled = true;
    m_sink(std::move(answer));
}

App::App(AppContext context, platform::Platform& platform)
    : m_context(std::move(context))
    , m_platform(platform)
{
}

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason)
{
    // For key "id" and command "show" the text starts "invalid args `id` for command `show`: ".
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<std::string> string_argument(Json const& args, std::string_view command, std::string_view key)
{
    auto found = args.find(key);
    // An explicit null counts as a missing key, not as a value of the wrong type.
    if (found == args.end() || found->is_null())
        return make_error(invalid_argument_text(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
    if (!found->is_string())
        return make_error(invalid_argument_text(command, key, "expected a string, got " + std::string(found->type_name())));
    return found->get<std::string>();
}

Result<std::optional<std::string>> optional_string_argument(Json const& args, std::string_view command,
                                                            std::string_view key)
{
    auto found = args.find(key);
    // Absent and null both give an empty optional, which is a success. Any other value that is not
    // a string is still an error.
    if (found == args.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return make_error(invalid_argument_text(command, key, "expected a string, got " + std::string(found->type_name())));
    return std::optional<std::string>(found->get<std::string>());
}

Result<uint32_t> u32_argument(Json const& args, std::string_view command, std::string_view key)
{
    auto found = args.find(key);
    if (found == args.end() || found->is_null())
        return make_error(invalid_argument_text(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
    // The unsigned test comes first because is_number_integer is also true for unsigned values.
    // Parsed text gives unsigned for 7 and signed for -1; the signed branch still accepts
    // non-negative values, which code can build. 4294967295 passes, while 4294967296, -1 and 1.0
    // fall through to the error.
    if (found->is_number_unsigned()) {
        auto value = found->get<uint64_t>();
        if (value <= UINT32_MAX)
            return static_cast<uint32_t>(value);
    } else if (found->is_number_integer()) {
        auto value = found->get<int64_t>();
        if (value >= 0 && value <= int64_t(UINT32_MAX))
            return static_cast<uint32_t>(value);
    }
    return make_error(invalid_argument_text(command, key, "expected an unsigned 32-bit integer, got " + found->dump()));
}

CommandBridge::CommandBridge(App& app, std::vector<std::unique_ptr<Plugin>> const& plugins,
                             InvokeHandler invoke_handler, TaskRuntime& tasks)
    : m_app(app)
    , m_plugins(plugins)
    , m_invoke_handler(std::move(invoke_handler))
    , m_tasks(tasks)
{
}

Plugin const* CommandBridge::find_plugin(std::string_view name) const
{
    for (auto const& plugin : m_plugins) {
        if (plugin->name() == name)
            return plugin.get();
    }
    return nullptr;
}

void CommandBridge::dispatch(platform::BridgeMessage const& message)
{
    auto& platform = m_app.platform();
    // Holds copies of the label and id, since a task's answer comes after dispatch has returned.
    // The replace handler puts a substitution character in place of invalid UTF-8, where dump
    // would otherwise throw.
    auto answer = [&platform, window = message.window_label, id = message.call_id](Result<Json> result) {
        if (result.ok())
            platform.resolve(window, id, result->dump(-1, ' ', false, Json::error_handler_t::replace));
        else
            platform.reject(window, id, result.error());
    };

    if (m_app.asset_server_status().state() != ServerState::Serving) {
        answer(make_error(command_not_allowed_text(message.command)));
        return;
    }

    auto admitted = admit_call(m_app.context().authority, message.command, message.window_label,
                               message.webview_label, message.page_url);
    if (!admitted.ok()) {
        answer(make_error(admitted.error()));
        return;
    }

    Json args = Json::object();
    // An empty argument text is a call without arguments and keeps the empty object.
    if (!message.args_json.empty()) {
        args = Json::parse(message.args_json, nullptr, false);
        if (args.is_discarded() || !args.is_object()) {
            answer(make_error("invalid args for command `" + admitted->command + "`: expected a JSON object"));
            return;
        }
    }

    if (!admitted->plugin) {
        Responder responder(answer);
        // The arguments and the responder are locals passed by reference, so a handler must not
        // keep them after it returns.
        Invocation invocation { m_app, admitted->command, args, responder };
        if (m_invoke_handler(invocation) == Handled::No)
            answer(make_error(command_not_found_text(message.command)));
        return;
    }

    auto const* plugin = find_plugin(*admitted->plugin);
    // An unknown plugin and an unknown command of a known plugin end in the same not-found answer.
    auto const* command = plugin ? plugin->command(admitted->command) : nullptr;
    if (!command) {
        answer(make_error(command_not_found_text(message.command)));
        return;
    }

    if (command->execution == Execution::MainThread) {
        answer(command->run(args, *admitted));
        return;
    }

    // The command runs on a worker thread, but its result is posted so that the platform is
    // answered on the main thread. The inner lambda is mutable so that it can move the result out.
    m_tasks.spawn([&platform, command, args = std::move(args), call = std::move(admitted.value()), answer] {
        auto result = command->run(args, call);
        platform.post_to_main_thread([answer, result = std::move(result)]() mutable { answer(std::move(result)); });
    });
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin)
{
    m_plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler)
{
    m_invoke_handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step)
{
    m_setup = std::move(step);
    return *this;
}

std::vector<std::string> AppBuilder::plugin_names() const
{
    std::vector<std::string> names;
    for (auto const& plugin : m_plugins)
        names.emplace_back(plugin->name());
    return names;
}

Result<Done> AppBuilder::run(AppContext context, platform::Platform& platform)
{
    // The task runtime is declared before the plugins' owner so that its
    // threads, which may still be running a plugin's command, end first.
    App app(std::move(context), platform);
    // Leaves the builder without plugins, so plugin_names returns an empty list from here on.
    auto plugins = std::move(m_plugins);
    // Locals are destroyed in reverse order, so tasks goes before plugins and app. Spawned tasks
    // hold raw pointers to the plugins' commands and need that order.
    TaskRuntime tasks(4);

    for (auto& plugin : plugins) {
        // The first failure ends the build before the event loop starts, and the plugins after it
        // are not set up.
        if (auto done = plugin->setup(app); !done.ok())
            return make_error("plugin " + std::string(plugin->name()) + ": " + done.error());
        if (auto script = plugin->page_script())
            platform.add_document_start_script(std::move(*script));
    }

    CommandBridge bridge(app, plugins, std::move(m_invoke_handler), tasks);
    platform.set_bridge_handler([&bridge](platform::BridgeMessage message) { bridge.dispatch(message); });

    // The context's assets are set up before the application's own step.
    auto ran = platform.run_event_loop([&app, setup = std::move(m_setup)] {
        app.context().assets.setup();
        if (auto done = setup(app); !done.ok())
            fatal("Failed to setup app: " + done.error());
    });
    // The handler refers to the local bridge, so it is removed before the bridge is destroyed.
    platform.set_bridge_handler(nullptr);
    return ran;
}

void fatal(std::string_view message)
{
    // A string_view need not end in NUL, so the length is passed explicitly.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // Ends the process without running destructors or exit handlers, so worker threads are not
    // waited for.
    std::_Exit(kFatalExitStatus);
}

}
