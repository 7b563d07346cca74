#pragma once

// The host's end of the page's command bridge: every page call is admitted
// through the capability tables, then routed to the named plugin's command
// or to the application's command table.

#include "platform/platform.h"
#include "plugin.h"
#include "task_runtime.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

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

}
