// The desktop program as a WebDriver drives it: the client's test build in
// the program's own window, with automation allowed. For end-to-end tests
// only; the shipped program never allows automation.

#include "platform/gtk/automation/gtk_automation.h"

#include "generated/app_constants.h"
#include "host/setup.h"
#include "host/startup.h"
#include "qv_web_e2e_catalogue.h"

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
    qv::run(qv::StartupInputs { qv::generated::e2e::web_catalogue(), qv::context_thread_body,
        [options = std::move(*options)] { return qv::platform::create_automation_platform(options); },
        std::move(server) });
    return EXIT_SUCCESS;
}
