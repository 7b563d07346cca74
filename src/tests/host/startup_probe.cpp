// Runs the host's real start-up on the headless platform and prints what
// the platform saw, so that tests can check the order of events, the
// window and the fatal paths from outside the process.
//
//   qv-startup-probe <mode>
//     normal          the program's own start, with the loop ending as soon
//                     as it is idle
//     context-fails   the context construction throws
//     window-fails    the web view cannot be created
//     context-thread  reports the context thread's stack size and name

#include "context/context_error.h"
#include "host/startup.h"
#include "platform/headless/headless_platform.h"
#include "qv_host_site_catalogue.h"

#include "generated/app_constants.h"

#include <pthread.h>

#include <cstdio>
#include <string>

namespace {

// Forwards to the headless platform and prints each event as it happens.
class PrintingPlatform final : public qv::platform::Platform {
public:
    explicit PrintingPlatform(bool fail_window)
        : m_inner(qv::platform::AfterReady::CloseWindows)
    {
        if (fail_window)
            m_inner.fail_next_window("no web view");
    }

    void add_document_start_script(std::string script) override
    {
        std::printf("script %zu bytes\n", script.size());
        m_inner.add_document_start_script(std::move(script));
    }
    void set_bridge_handler(qv::platform::BridgeHandler handler) override
    {
        m_inner.set_bridge_handler(std::move(handler));
    }
    void set_navigation_policy(qv::platform::NavigationPolicy policy) override
    {
        m_inner.set_navigation_policy(std::move(policy));
    }
    void set_page_ended_handler(qv::platform::PageEndedHandler handler) override
    {
        m_inner.set_page_ended_handler(std::move(handler));
    }
    qv::Result<qv::platform::Done> run_event_loop(std::function<void()> on_ready) override
    {
        std::printf("loop starts\n");
        auto ran = m_inner.run_event_loop([on_ready = std::move(on_ready)] {
            std::printf("loop ready\n");
            on_ready();
        });
        std::printf("loop ended\n");
        std::fflush(stdout);
        return ran;
    }
    qv::Result<qv::platform::Done> create_window(qv::platform::WindowSpec const& spec) override
    {
        std::printf("window label=%s title=%s size=%ux%u resizable=%s url=%s icon=%ux%u\n", spec.label.c_str(),
            spec.title.c_str(), spec.inner_width, spec.inner_height,
            spec.resizable == qv::platform::Resizable::Yes ? "yes" : "no", spec.url.c_str(), spec.icon.width,
            spec.icon.height);
        std::fflush(stdout);
        return m_inner.create_window(spec);
    }
    void resolve(std::string const& window, uint64_t id, std::string json) override
    {
        m_inner.resolve(window, id, std::move(json));
    }
    void reject(std::string const& window, uint64_t id, std::string error) override
    {
        m_inner.reject(window, id, std::move(error));
    }
    void post_to_main_thread(std::function<void()> task) override { m_inner.post_to_main_thread(std::move(task)); }
    qv::platform::CaptureBackend& capture() override { return m_inner.capture(); }
    qv::platform::Launcher& launcher() override { return m_inner.launcher(); }

private:
    qv::platform::HeadlessPlatform m_inner;
};

}

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "normal";

    qv::StartupInputs inputs;
    inputs.catalogue = qv::host_fixture::site::catalogue_description();
    inputs.context_body = qv::context_thread_body;
    inputs.server.port = qv::generated::kAssetServerPort;
    inputs.make_platform = [fail = mode == "window-fails"] {
        std::printf("platform created\n");
        return std::make_unique<PrintingPlatform>(fail);
    };

    if (mode == "context-fails") {
        inputs.context_body = [](qv::CatalogueDescription) -> qv::AppContext {
            throw qv::ContextError("pattern \"http://[\" does not compile");
        };
    }
    if (mode == "context-thread") {
        inputs.context_body = [](qv::CatalogueDescription catalogue) {
            pthread_attr_t attributes;
            pthread_getattr_np(pthread_self(), &attributes);
            size_t stack = 0;
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::printf("context thread stack=%zu name=%s\n", stack, name);
            return qv::context_thread_body(catalogue);
        };
    }

    std::printf("start\n");
    std::fflush(stdout);
    qv::run(std::move(inputs));
    std::printf("run returned\n");
    return 0;
}
