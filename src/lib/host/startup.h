#pragma once

#include "app_builder.h"
#include "local_server_plugin.h"
#include "platform/platform.h"

#include <functional>
#include <memory>

namespace qv {

inline constexpr size_t kContextThreadStackSize = 8 * 1024 * 1024;
// Linux keeps 15 characters of a thread's name; the full name is the
// generated constant kContextThreadName.
inline constexpr std::string_view kContextThreadShortName = "gen-app-context";

inline constexpr std::string_view kContextFailedText
    = "the generated application context failed fatally during its creation";

// What the start-up needs from outside; the defaults are the program's own.
// Tests replace the parts they watch.
struct StartupInputs {
    CatalogueDescription catalogue;
    std::function<AppContext(CatalogueDescription)> context_body;
    std::function<std::unique_ptr<platform::Platform>()> make_platform;
    LocalServerSettings server;
};

// Builds the context on a thread of its own with an 8 MiB stack and hands
// it back through the join. A failure inside is fatal: one line on standard
// error and exit status 101.
AppContext build_context_on_thread(
    CatalogueDescription catalogue, std::function<AppContext(CatalogueDescription)> const& body);

// Steps one to six of the start: the builder with the asset server, the
// opener (with its click script) and the capture service added in this
// order, the command table and the set-up step.
AppBuilder make_app_builder(LocalServerSettings server);

// The whole start: registers the asset server, the opener and the capture
// service, the command table and the set-up step, builds the context, then
// runs the event loop until the last window has closed.
void run(StartupInputs inputs);
void run();

}
