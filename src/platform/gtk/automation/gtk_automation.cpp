#include "gtk_automation.h"

#include "context/url.h"
#include "generated/app_constants.h"

#include <webkit2/webkit2.h>

namespace qv::platform {

namespace {

constexpr std::string_view kProxyArgument = "--outside-proxy=";

bool is_loopback_host(std::string const& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

struct Session {
    GtkPlatform* platform { nullptr };
    AutomationOptions options;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data)
{
    // The driver's browsing context is the program's window; there is only
    // ever the one.
    auto& session = *static_cast<Session*>(data);
    return session.platform->web_view(session.options.window_label);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* automation, gpointer data)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(generated::kIdentifier).c_str());
    webkit_automation_session_set_application_info(automation, info);
    webkit_application_info_unref(info);
    g_signal_connect(automation, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void route_outside_requests(WebKitWebContext* context, std::string const& proxy)
{
    // Loopback in every spelling goes direct; libsoup matches these as
    // host names and address ranges.
    char const* direct[] = { "localhost", "127.0.0.0/8", "::1", nullptr };
    auto* settings = webkit_network_proxy_settings_new(proxy.c_str(), direct);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

}

Result<AutomationOptions> parse_automation_arguments(std::vector<std::string> const& arguments)
{
    AutomationOptions options;
    for (auto const& argument : arguments) {
        if (argument == "--automation")
            continue;
        if (argument.starts_with(kProxyArgument)) {
            options.outside_proxy = argument.substr(kProxyArgument.size());
            continue;
        }
        return make_error("unknown argument " + argument);
    }
    if (options.outside_proxy.empty())
        return make_error("the outside proxy is not given (" + std::string(kProxyArgument) + "http://127.0.0.1:PORT)");
    // The proxy itself must be on this machine, or it would be the very
    // way out that it is there to close.
    auto url = Url::parse(options.outside_proxy);
    if (!url.ok() || url->scheme != "http" || !is_loopback_host(url->host))
        return make_error("the outside proxy must be an http address on loopback: " + options.outside_proxy);
    return options;
}

std::unique_ptr<Platform> create_automation_platform(AutomationOptions options)
{
    // The session state lives as long as the program; the web context that
    // calls back into it is never torn down before exit.
    auto* session = new Session { nullptr, std::move(options) };
    WebViewSetup setup;
    setup.automation = Automation::Allowed;
    setup.on_context = [session](WebKitWebContext* context) {
        route_outside_requests(context, session->options.outside_proxy);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), session);
    };
    auto platform = std::make_unique<GtkPlatform>(std::move(setup));
    session->platform = platform.get();
    return platform;
}

}
