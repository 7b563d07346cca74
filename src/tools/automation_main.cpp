// The desktop program as a WebDriver drives it: the client's test build in
// the program's own window, with automation allowed. For end-to-end tests
// only; the shipped program never allows automation. Built with
// QV_AUTOMATION_SHIPPED_CLIENT it serves the client's own build instead, as
// the shipped program does, for the benches.

#include "platform/gtk/automation/gtk_automation.h"

#include "generated/app_constants.h"
#include "host/setup.h"
#include "host/startup.h"
#if defined(QV_AUTOMATION_SHIPPED_CLIENT)
#include "qv_web_catalogue.h"
#else
#include "qv_web_e2e_catalogue.h"
#endif

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    auto options = qv::platform::parse_automation_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.ok()) {
        std::fprintf(stderr, "%s\n", options.error().c_str());
        return EXIT_FAILURE;
    }

    options->window_label = std::string(qv::kMainWindowLabel);

    qv::LocalServerSettings server;
    server.port = qv::generated::kAssetServerPort;
#if defined(QV_AUTOMATION_SHIPPED_CLIENT)
    auto catalogue = qv::generated::web_catalogue();
#else
    auto catalogue = qv::generated::e2e::web_catalogue();
#endif
    qv::run(qv::StartupInputs { std::move(catalogue), qv::context_thread_body,
        [options = std::move(*options)] { return qv::platform::create_automation_platform(options); },
        std::move(server) });
    return EXIT_SUCCESS;
}
