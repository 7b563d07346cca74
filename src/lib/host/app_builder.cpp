/*
 * Collects plugins, an invoke handler and a setup step, then runs the application with them.
 * AppBuilder::run sets up the plugins, connects the command bridge to the platform and stays in
 * the event loop until it returns. The collected parts are moved out on the way, so a builder
 * serves one run.
 */
#include "app_builder.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

App::App(AppContext context, platform::Platform& platform)
    : m_context(std::move(context))
    , m_platform(platform)
{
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
    auto plugins = std::move(m_plugins);
    TaskRuntime tasks(4);

    for (auto& plugin : plugins) {
        // The first plugin that fails ends the run before the event loop starts; a plugin's page
        // script is requested only after its own setup succeeded.
        if (auto done = plugin->setup(app); !done.ok())
            return make_error("plugin " + std::string(plugin->name()) + ": " + done.error());
        if (auto script = plugin->page_script())
            platform.add_document_start_script(std::move(*script));
    }

    CommandBridge bridge(app, plugins, std::move(m_invoke_handler), tasks);
    platform.set_bridge_handler([&bridge](platform::BridgeMessage message) { bridge.dispatch(message); });

    // Assets are set up before the caller's step runs. A failing step ends the process through
    // fatal instead of reaching run's result.
    auto ran = platform.run_event_loop([&app, setup = std::move(m_setup)] {
        app.context().assets.setup();
        if (auto done = setup(app); !done.ok())
            fatal("Failed to setup app: " + done.error());
    });
    // The handler refers to the local bridge, so it is detached before that goes out of scope.
    platform.set_bridge_handler(nullptr);
    return ran;
}

void fatal(std::string_view message)
{
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    // std::_Exit skips destructors and exit handlers and may not flush streams, so the message is
    // flushed first.
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

}
