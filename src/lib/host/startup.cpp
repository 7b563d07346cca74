/*
 * Puts the program together and runs it: the builder is assembled first, then the context is built
 * on a separate thread, and only then is the platform made and the event loop entered. The context
 * thread and its caller share a ContextJob, which the caller reads after the join, so it needs no
 * lock. A failure at any of these stages ends the process instead of returning to the caller.
 */
#include "startup.h"

#include "app_commands.h"
#include "capture_service.h"
#include "opener_service.h"
#include "setup.h"

#include "context/context_error.h"
#include "generated/app_constants.h"
#include "qv_web_catalogue.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

namespace qv {

namespace {

// Lives on the caller's stack and points at the caller's body, which is sound because the caller
// waits in the join. An empty context after the join means failure, with the reason in failure.
struct ContextJob {
    CatalogueDescription catalogue;
    std::function<AppContext(CatalogueDescription)> const* body;
    std::optional<AppContext> context;
    std::string failure;
};

void* context_thread_entry(void* argument)
{
    auto& job = *static_cast<ContextJob*>(argument);
    pthread_setname_np(pthread_self(), std::string(kContextThreadShortName).c_str());
    // An exception leaving a thread's entry function would terminate the program before the
    // failure line could be written, so everything is caught and carried over as text.
    try {
        job.context.emplace((*job.body)(job.catalogue));
    } catch (std::exception const& error) {
        job.failure = error.what();
    } catch (...) {
        job.failure = "unknown error";
    }
    return nullptr;
}

}

AppContext build_context_on_thread(
    CatalogueDescription catalogue, std::function<AppContext(CatalogueDescription)> const& body)
{
    ContextJob job { catalogue, &body, std::nullopt, {} };

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, kContextThreadStackSize);
    pthread_t thread {};
    // The pthread calls return their error number instead of setting errno, so one variable
    // carries the first failure to the check below.
    if (error == 0)
        error = pthread_create(&thread, &attributes, context_thread_entry, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));

    pthread_join(thread, nullptr);
    if (!job.context) {
        std::string line = std::string(kContextFailedText) + ": " + job.failure + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        // Ends the process without running destructors or exit handlers, hence the explicit flush
        // before it.
        std::_Exit(kFatalExitStatus);
    }
    return std::move(*job.context);
}

AppBuilder make_app_builder(LocalServerSettings server)
{
    AppBuilder builder;
    builder.plugin(std::make_unique<LocalServerPlugin>(std::move(server)))
        .plugin(std::make_unique<OpenerService>(ClickScript::On))
        .plugin(std::make_unique<CaptureService>())
        .invoke_handler(invoke_handler)
        .setup(setup);
    return builder;
}

void run(StartupInputs inputs)
{
    // Moves only the server settings out of inputs; the other members are still needed below.
    auto builder = make_app_builder(std::move(inputs.server));

    auto context = build_context_on_thread(inputs.catalogue, inputs.context_body);

    auto platform = inputs.make_platform();
    if (auto ran = builder.run(std::move(context), *platform); !ran.ok())
        fatal("error while running the application: " + ran.error());
}

void run()
{
    LocalServerSettings server;
    server.port = generated::kAssetServerPort;
    run(StartupInputs {
        generated::web_catalogue(), context_thread_body, platform::create_platform, std::move(server) });
}

}
