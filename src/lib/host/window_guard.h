#pragma once

// What keeps the main window on the application: which main-frame
// navigations it follows, and how it comes back when its page's web
// process ends.

#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The origins of the application's own pages: the asset server's port on
// every loopback name the window may use for it.
std::vector<std::string> app_origins(uint16_t port);

// Whether a main frame at this address still shows the application: a page
// of one of the origins, a blank page, a script-made blob of one of them,
// or a data URL (the web view itself never shows one in the main frame; it
// only saves it when a link asks for a download).
bool is_app_address(std::string_view address, std::vector<std::string> const& origins);

// Follows the application's own addresses; anything else is refused, and
// handed to the link opener when the user asked for it.
platform::NavigationDecision judge_navigation(
    platform::Navigation const& navigation, std::vector<std::string> const& origins);

// Decides how the window comes back each time its page's process ends:
// the page is loaded again and tells the user once; when it ends again
// within a minute, the window shows an error page with a reload button
// instead, so that a page that keeps failing is not loaded in a loop.
class PageRecoveryPolicy {
public:
    using Clock = std::chrono::steady_clock;

    explicit PageRecoveryPolicy(std::string reload_address, std::function<Clock::time_point()> now = Clock::now);

    platform::PageRecovery page_ended();

    static constexpr std::chrono::seconds kRepeatWindow { 60 };

private:
    std::string m_reload_address;
    std::function<Clock::time_point()> m_now;
    std::optional<Clock::time_point> m_last_end;
};

inline constexpr std::string_view kPageEndedLog = "the page's web process ended";
inline constexpr std::string_view kPageReloadedNotice = "The page stopped unexpectedly and has been reloaded.";
inline constexpr std::string_view kPageFailedTitle = "The page stopped unexpectedly";
inline constexpr std::string_view kPageFailedText
    = "The page stopped again shortly after it was reloaded. Reload it when you are ready.";
inline constexpr std::string_view kReloadButton = "Reload";

// The notice element's id in the reloaded page, and the error page's
// reload button's.
inline constexpr std::string_view kReloadNoticeId = "quorvandelle-reload-notice";
inline constexpr std::string_view kReloadButtonId = "quorvandelle-reload";

// Installs both on the platform for the main window.
void guard_main_window(platform::Platform& platform, std::string const& window_address);

}
