/*
 * Decides which main-frame navigations the window follows and what it shows after its page's
 * process has ended. guard_main_window() connects both to the platform: the navigation callback
 * keeps its own copy of the origin list, built once from the window's address, and the other
 * callback holds a PageRecoveryPolicy. That policy remembers the time of the last end, so the same
 * object has to answer every call.
 */
#include "window_guard.h"

#include "context/url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qv {

namespace {

// A dumped JSON string comes with its quotes and escapes and serves as a script literal as it is.
// The text must be valid UTF-8, or dump() throws.
std::string js_string(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump();
}

bool has_origin(Url const& url, std::vector<std::string> const& origins)
{
    return url.has_authority && std::find(origins.begin(), origins.end(), url.origin()) != origins.end();
}

std::string reload_notice_script()
{
    // The check for the id keeps a second run in the same page from stacking notices. The notice
    // goes away on a click or after ten seconds, and removing it twice does no harm.
    return "(function () {\n"
           "  if (document.getElementById("
        + js_string(kReloadNoticeId)
        + ")) return;\n"
          "  var notice = document.createElement(\"div\");\n"
          "  notice.id = "
        + js_string(kReloadNoticeId)
        + ";\n"
          "  notice.setAttribute(\"role\", \"status\");\n"
          "  notice.textContent = "
        + js_string(kPageReloadedNotice)
        + ";\n"
          "  notice.style.cssText = \"position:fixed;left:50%;bottom:24px;transform:translateX(-50%);"
          "z-index:2147483647;padding:10px 16px;border-radius:8px;background:#1f2937;color:#fff;"
          "font:14px/1.4 system-ui,sans-serif;box-shadow:0 4px 16px rgba(0,0,0,.25)\";\n"
          "  notice.addEventListener(\"click\", function () { notice.remove(); });\n"
          "  document.body.appendChild(notice);\n"
          "  setTimeout(function () { notice.remove(); }, 10000);\n"
          "})();";
}

std::string error_page(std::string const& reload_address)
{
    // The constants are inserted as raw HTML and must hold no markup characters; values used
    // inside the script go through js_string(). location.replace() keeps the error page out of the
    // history.
    return "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + std::string(kPageFailedTitle)
        + "</title>\n<style>\n"
          "  html, body { height: 100%; margin: 0; }\n"
          "  body { display: flex; align-items: center; justify-content: center; background: #f8fafc;"
          " color: #0f172a; font: 15px/1.5 system-ui, sans-serif; }\n"
          "  main { max-width: 420px; text-align: center; }\n"
          "  button { margin-top: 16px; padding: 8px 20px; border: 0; border-radius: 8px; background: #2563eb;"
          " color: #fff; font: inherit; cursor: pointer; }\n"
          "</style>\n</head>\n<body>\n<main>\n<h1>"
        + std::string(kPageFailedTitle) + "</h1>\n<p>" + std::string(kPageFailedText) + "</p>\n<button id=\""
        + std::string(kReloadButtonId) + "\" type=\"button\">" + std::string(kReloadButton)
        + "</button>\n</main>\n<script>\n  document.getElementById(" + js_string(kReloadButtonId)
        + ").addEventListener(\"click\", function () { location.replace(" + js_string(reload_address)
        + "); });\n</script>\n</body>\n</html>\n";
}

}

std::vector<std::string> app_origins(uint16_t port)
{
    std::vector<std::string> origins;
    for (char const* host : { "localhost", "127.0.0.1", "[::1]" }) {
        // Parsing each address and taking its origin() gives the same spelling that has_origin()
        // later compares as plain text. The three hosts are distinct origins even though all mean
        // this machine.
        auto url = Url::parse("http://" + std::string(host) + ":" + std::to_string(port) + "/");
        if (url.ok())
            origins.push_back(url->origin());
    }
    return origins;
}

bool is_app_address(std::string_view address, std::vector<std::string> const& origins)
{
    auto url = Url::parse(address);
    if (!url.ok())
        return false;
    // Other "about:" pages are not the application's.
    if (url->scheme == "about")
        return url->path == "blank" || url->path == "srcdoc";
    if (url->scheme == "data")
        return true;
    if (url->scheme == "blob") {
        // "blob:" followed by the address of the page that made it.
        auto inner = Url::parse(address.substr(address.find(':') + 1));
        return inner.ok() && has_origin(*inner, origins);
    }
    return has_origin(*url, origins);
}

platform::NavigationDecision judge_navigation(
    platform::Navigation const& navigation, std::vector<std::string> const& origins)
{
    if (is_app_address(navigation.target, origins))
        return platform::NavigationDecision::Follow;
    // A clicked link to another site goes to the outside opener, while a script's redirect to the
    // same site is dropped.
    return navigation.user_gesture ? platform::NavigationDecision::OpenOutside : platform::NavigationDecision::Refuse;
}

PageRecoveryPolicy::PageRecoveryPolicy(std::string reload_address, std::function<Clock::time_point()> now)
    : m_reload_address(std::move(reload_address))
    , m_now(std::move(now))
{
}

platform::PageRecovery PageRecoveryPolicy::page_ended()
{
    auto const now = m_now();
    // An end exactly 60 seconds after the last one no longer counts as a repeat. The time is
    // stored on every end, also when the error page is shown: ends at 0, 50, 100 and 160 seconds
    // give reload, error page, error page, reload.
    bool const again = m_last_end && now - *m_last_end < kRepeatWindow;
    m_last_end = now;
    if (again)
        return { platform::PageRecovery::Kind::ErrorPage, error_page(m_reload_address) };
    return { platform::PageRecovery::Kind::Reload, reload_notice_script() };
}

void guard_main_window(platform::Platform& platform, std::string const& window_address)
{
    auto url = Url::parse(window_address);
    // Without an explicit port the scheme's default is used, and zero if there is none or the
    // address does not parse.
    auto origins = app_origins(url.ok() ? url->port.value_or(default_port_for(url->scheme).value_or(0)) : 0);
    platform.set_navigation_policy(
        [origins](platform::Navigation const& navigation) { return judge_navigation(navigation, origins); });
    // Shared ownership keeps the policy alive after this function returns and lets copies of the
    // handler see the same last end.
    auto recovery = std::make_shared<PageRecoveryPolicy>(window_address);
    platform.set_page_ended_handler([recovery](std::string const&) { return recovery->page_ended(); });
}

}
