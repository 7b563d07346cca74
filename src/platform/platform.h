#pragma once

// What the host needs of the desktop platform: an event loop on the main
// thread, windows with one web view each, page scripts injected at document
// start, the page-to-host message channel, and the capture of the host's own
// windows. Each back end (WebKitGTK, the headless test double) implements
// this in one place; nothing outside src/platform/ knows which one runs.
// Beside them, the platform hands out the desktop's launcher and the
// folders of the user's session.

#include "context/app_context.h"
#include "context/result.h"
#include "known_folders.h"
#include "launcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qv::platform {

using Done = std::monostate;

enum class Resizable {
    No,
    Yes,
};

struct WindowSpec {
    std::string label;
    std::string title;
    // The client area in logical pixels, without the frame.
    uint32_t inner_width { 0 };
    uint32_t inner_height { 0 };
    Resizable resizable { Resizable::Yes };
    WindowIcon icon;
    // The address the web view loads at once.
    std::string url;
};

// One call from a page. Back ends deliver only messages that the main frame
// of a web view sent; a frame inside the page has no voice of its own.
struct BridgeMessage {
    std::string window_label;
    std::string webview_label;
    // The web view's address at the moment the message arrived, so that
    // admission judges the page that actually sent it.
    std::string page_url;
    uint64_t call_id { 0 };
    std::string command;
    // The arguments as the page sent them: JSON text, normally an object.
    std::string args_json;
};

using BridgeHandler = std::function<void(BridgeMessage)>;

// A navigation of a window's main frame, asked before it goes ahead (and
// again for the answer of each redirect). Frames inside the page navigate
// as they like; only the main frame is judged.
struct Navigation {
    std::string window_label;
    std::string target;
    // Started by the user's own click or key press, not by a script or a
    // redirect.
    bool user_gesture { false };
};

enum class NavigationDecision {
    Follow,
    // The window stays on its page.
    Refuse,
    // The window stays on its page; the target goes to the link opener as
    // a call of the page's own would.
    OpenOutside,
};

using NavigationPolicy = std::function<NavigationDecision(Navigation const&)>;

// What becomes of a window whose page's web process has ended.
struct PageRecovery {
    enum class Kind {
        // Load the window's page again; once it stands, run `content` (a
        // script) in it.
        Reload,
        // Show `content` (an HTML document) in place of the page.
        ErrorPage,
    };
    Kind kind { Kind::Reload };
    std::string content;
};

using PageEndedHandler = std::function<PageRecovery(std::string const& window_label)>;

// A top-level window of this process as the capture service sees it.
struct OwnWindow {
    uint32_t id { 0 };
    std::string title;
    std::string app_name;
    bool minimized { false };
};

struct Monitor {
    uint32_t id { 0 };
    std::string name;
};

// Capture of the host's own windows. The service calls these from its task
// threads; a back end whose toolkit lives on the main thread hops there
// itself and waits for the result.
class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    // This process's top-level windows, minimized ones included (marked).
    virtual Result<std::vector<OwnWindow>> list_windows() = 0;
    // The window's content as a PNG file covering the page's viewport.
    virtual Result<std::vector<uint8_t>> capture_window_png(uint32_t id) = 0;
    virtual Result<std::vector<Monitor>> list_monitors() = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Adds a script that every page of every web view runs before its own
    // scripts, in the order added. Only before the first window is created.
    virtual void add_document_start_script(std::string script) = 0;

    // The receiver of every page call; called on the main thread.
    virtual void set_bridge_handler(BridgeHandler handler) = 0;

    // Who judges main-frame navigations; without one, every navigation is
    // followed. Called on the main thread.
    virtual void set_navigation_policy(NavigationPolicy policy) = 0;

    // Who decides what a window shows after its page's process ended;
    // without one, the window is left as it is. Called on the main thread.
    virtual void set_page_ended_handler(PageEndedHandler handler) = 0;

    // Runs the event loop on the calling thread, which becomes the main
    // thread. `on_ready` runs once, on that thread, as soon as the loop
    // runs. Returns when the last window has closed; an error means that
    // the loop could not start.
    virtual Result<Done> run_event_loop(std::function<void()> on_ready) = 0;

    // Creates a window with its web view and starts loading its address.
    // Main thread only.
    virtual Result<Done> create_window(WindowSpec const& spec) = 0;

    // Settle the page's pending call `call_id` in the window: resolve with a
    // JSON text, or reject with a plain error text. Main thread only; an
    // answer for a window that has gone is dropped.
    virtual void resolve(std::string const& window_label, uint64_t call_id, std::string json) = 0;
    virtual void reject(std::string const& window_label, uint64_t call_id, std::string error) = 0;

    // Runs `task` on the main thread inside the loop. Safe from any thread.
    virtual void post_to_main_thread(std::function<void()> task) = 0;

    virtual CaptureBackend& capture() = 0;

    // The desktop's handler for URLs and folders. Safe from any thread.
    virtual Launcher& launcher() = 0;

    // Where the host keeps its files. Safe from any thread.
    KnownFolders const& folders() const { return m_folders; }

private:
    KnownFolders m_folders;
};

// The platform of the back end the program is linked with.
std::unique_ptr<Platform> create_platform();

}
