#pragma once

// The desktop back end: GTK 3 windows, each holding one WebKitGTK 4.1 web
// view, on the GLib main loop of the thread that runs the event loop.

#include "platform/bridge_script.h"
#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace qv::platform {

class GtkPlatform;
struct GtkSignals;

// Captures the host's own windows: the visible part of a window's web view,
// which is exactly the page's viewport.
class GtkCapture final : public CaptureBackend {
public:
    explicit GtkCapture(GtkPlatform& platform)
        : m_platform(platform)
    {
    }

    Result<std::vector<OwnWindow>> list_windows() override;
    Result<std::vector<uint8_t>> capture_window_png(uint32_t id) override;
    Result<std::vector<Monitor>> list_monitors() override;

private:
    GtkPlatform& m_platform;
};

// Whether a WebDriver may take over the web view. Only a test build of the
// program allows it; the shipped program refuses.
enum class Automation { Refused, Allowed };

// What a test build changes in the web view; the defaults are the shipped
// program's.
struct WebViewSetup {
    Automation automation { Automation::Refused };
    // Runs once, when the web context has been made and before any view.
    std::function<void(WebKitWebContext*)> on_context;
};

class GtkPlatform final : public Platform {
public:
    explicit GtkPlatform(WebViewSetup setup = {});
    ~GtkPlatform() override;

    GtkPlatform(GtkPlatform const&) = delete;
    GtkPlatform& operator=(GtkPlatform const&) = delete;

    void add_document_start_script(std::string script) override;
    void set_bridge_handler(BridgeHandler handler) override;
    void set_navigation_policy(NavigationPolicy policy) override;
    void set_page_ended_handler(PageEndedHandler handler) override;
    Result<Done> run_event_loop(std::function<void()> on_ready) override;
    Result<Done> create_window(WindowSpec const& spec) override;
    void resolve(std::string const& window_label, uint64_t call_id, std::string json) override;
    void reject(std::string const& window_label, uint64_t call_id, std::string error) override;
    void post_to_main_thread(std::function<void()> task) override;
    CaptureBackend& capture() override { return m_capture; }
    Launcher& launcher() override { return m_launcher; }

    // Native handles, for the capture and for tests that drive a page.
    // Main thread only; null when no window has the label.
    WebKitWebView* web_view(std::string_view label) const;
    GtkWidget* native_window(std::string_view label) const;

    bool on_main_thread() const;

    // Runs `start` on the main thread and waits until it has called its
    // completion with the result. Fails when the event loop has ended, or
    // did not answer within the bound, instead of waiting for ever.
    template <typename T> Result<T> call_on_main_thread(std::function<void(std::function<void(Result<T>)>)> start);

    // One window and its web view; the back end's signal handlers hold a
    // pointer to it for as long as the window lives.
    struct Window {
        GtkPlatform* owner { nullptr };
        std::string label;
        uint32_t id { 0 };
        // "scheme://host[:port]" of the window's own address: the only
        // origin whose pages get the bridge and whose calls get answers.
        std::string origin;
        // The address the window was opened on.
        std::string address;
        GtkWidget* window { nullptr };
        WebKitWebView* view { nullptr };
        // The addresses the window's page announced it is about to open,
        // and when.
        std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> claims;
        // Navigations to addresses outside the application, as they were
        // asked for: whether the user started each, and when.
        struct OutsideNavigation {
            std::string target;
            bool user_gesture { false };
            std::chrono::steady_clock::time_point asked;
        };
        std::vector<OutsideNavigation> outside_navigations;
        // A script to run once the reloaded page has loaded.
        std::string after_reload;
    };

private:
    friend class GtkCapture;
    friend struct GtkSignals;

    struct PendingCall {
        std::string window_label;
        // The page's own number for the call, and the document that made
        // it: a page that has been replaced meanwhile gets no answer.
        uint64_t page_call_id { 0 };
        std::string document;
        // Calls that the back end made on the page's behalf (a request for
        // a new window) have nobody to answer.
        bool internal { false };
    };

    Result<WebKitWebContext*> web_context();
    void settle(std::string const& window_label, uint64_t call_id, Settlement settlement, std::string const& payload);
    void window_destroyed(Window* window);
    void message_received(Window& window, std::string_view text);
    // Whether the window's own page announced the address of a request for
    // a new window just before it came; the announcement is used up.
    bool claimed_by_page(Window& window, std::string const& uri);
    void new_window_requested(Window& window, std::string const& uri);
    // A navigation of the window's main frame or of one of its frames is
    // about to start. Answers whether it goes on, for now.
    bool navigation_asked(Window& window, std::string const& uri, bool user_gesture);
    // A main-frame load of an address outside the application got as far
    // as an answer or a failure: the navigation policy stops it there.
    bool outside_load_reached(Window& window, std::string const& uri);
    void open_outside(Window& window, std::string const& uri);
    void page_process_ended(Window& window);
    void page_loaded(Window& window);
    void deliver(BridgeMessage message);
    void loop_ended();

    GtkCapture m_capture;
    WebViewSetup m_setup;
    SystemLauncher m_launcher;
    std::vector<std::string> m_scripts;
    BridgeHandler m_handler;
    NavigationPolicy m_navigation_policy;
    PageEndedHandler m_page_ended_handler;
    std::thread::id m_main_thread;
    bool m_loop_running { false };

    // Secrets of this run, known only to the bridge's own page code: the
    // token that every genuine message starts with, and the names under
    // which the page keeps its document's identity.
    std::string m_token;
    std::string m_document_property;

    WebKitWebContext* m_web_context { nullptr };
    std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
    uint32_t m_next_window_id { 1 };
    uint64_t m_next_call_id { 1 };
    std::map<uint64_t, PendingCall> m_pending;

    // Guards the waits of call_on_main_thread.
    std::mutex m_wait_mutex;
    std::condition_variable m_wait_changed;
    bool m_loop_ended { false };
};

// Runs one iteration of the main thread's GLib context, blocking until
// something is ready.
void iterate_main_context();

// The WebKitGTK platform of the desktop program.
std::unique_ptr<Platform> create_desktop_platform();

// The channel name under which the page's messages arrive.
inline constexpr std::string_view kBridgeChannel = "quorvandelleBridge";

template <typename T>
Result<T> GtkPlatform::call_on_main_thread(std::function<void(std::function<void(Result<T>)>)> start)
{
    struct State {
        std::optional<Result<T>> result;
    };
    auto state = std::make_shared<State>();
    auto complete = [this, state](Result<T> result) {
        {
            std::lock_guard lock(m_wait_mutex);
            if (!state->result)
                state->result.emplace(std::move(result));
        }
        m_wait_changed.notify_all();
    };

    if (on_main_thread()) {
        // A caller on the main thread would block the very loop that has to
        // deliver the answer, so it keeps the loop turning while it waits.
        start(complete);
        for (;;) {
            {
                std::lock_guard lock(m_wait_mutex);
                if (state->result || m_loop_ended)
                    break;
            }
            iterate_main_context();
        }
    } else {
        post_to_main_thread([start = std::move(start), complete] { start(complete); });
        std::unique_lock lock(m_wait_mutex);
        // A snapshot takes a few frames at most; the bound only keeps a
        // task thread from hanging if the loop stops turning.
        m_wait_changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->result || m_loop_ended; });
    }

    std::lock_guard lock(m_wait_mutex);
    if (state->result)
        return std::move(*state->result);
    if (m_loop_ended)
        return make_error("the window has closed");
    return make_error("the window did not answer in time");
}

}
