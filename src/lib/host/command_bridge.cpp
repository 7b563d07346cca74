/*
 * Routes one page call at a time to the code that answers it. dispatch checks the server state
 * first, then admission, then the arguments, and only then looks for a handler, so a refused call
 * never has its arguments parsed. Application commands and MainThread plugin commands run inside
 * dispatch, while other plugin commands run on the task runtime and send their result back through
 * the main thread.
 */
#include "command_bridge.h"

#include "app_builder.h"

namespace qv {

void Responder::settle(Result<Json> answer)
{
    if (m_settled)
        return;
    // Set before the sink runs, so a sink that calls back into settle finds the call already
    // settled.
    m_settled = true;
    m_sink(std::move(answer));
}

CommandBridge::CommandBridge(
    App& app, std::vector<std::unique_ptr<Plugin>> const& plugins, InvokeHandler invoke_handler, TaskRuntime& tasks)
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
    // Copies the window label and call id, because a task may use this after the message is gone.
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

    auto admitted = admit_call(
        m_app.context().authority, message.command, message.window_label, message.webview_label, message.page_url);
    if (!admitted.ok()) {
        answer(make_error(admitted.error()));
        return;
    }

    Json args = Json::object();
    if (!message.args_json.empty()) {
        // With exceptions turned off, bad JSON gives a discarded value. Valid JSON of another
        // kind, such as "[1]" or "null", is refused as well.
        args = Json::parse(message.args_json, nullptr, false);
        if (args.is_discarded() || !args.is_object()) {
            answer(make_error("invalid args for command `" + admitted->command + "`: expected a JSON object"));
            return;
        }
    }

    if (!admitted->plugin) {
        Responder responder(answer);
        Invocation invocation { m_app, admitted->command, args, responder };
        if (m_invoke_handler(invocation) == Handled::No)
            answer(make_error(command_not_found_text(message.command)));
        return;
    }

    auto const* plugin = find_plugin(*admitted->plugin);
    auto const* command = plugin ? plugin->command(admitted->command) : nullptr;
    if (!command) {
        answer(make_error(command_not_found_text(message.command)));
        return;
    }

    if (command->execution == Execution::MainThread) {
        answer(command->run(args, *admitted));
        return;
    }

    // The task owns its arguments and admitted call but holds only a raw pointer to the command,
    // so the plugin has to outlive it.
    m_tasks.spawn([&platform, command, args = std::move(args), call = std::move(admitted.value()), answer] {
        auto result = command->run(args, call);
        platform.post_to_main_thread([answer, result = std::move(result)]() mutable { answer(std::move(result)); });
    });
}

}
