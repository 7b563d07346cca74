#pragma once

// Runs the host as the program does (asset server on 9527, opener, capture,
// command table, the main window) on the WebKitGTK back end, with a fixture
// catalogue and a launcher that records instead of starting a browser. The
// test's main thread runs the event loop; the scenario runs on a thread of
// its own and talks to the page through the web view.

#include "context/asset_catalogue.h"
#include "host/opener_service.h"
#include "platform/gtk/gtk_platform.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qv::gtk_test {

using Json = nlohmann::json;

// HOME and the XDG base directories pointed at a fresh folder for the rest
// of the process, so that nothing touches the user's own storage.
class TemporaryHome {
public:
    enum class Cleanup {
        Remove,
        Keep,
    };

    explicit TemporaryHome(Cleanup cleanup = Cleanup::Remove);
    // Reuses a folder that an earlier run of the host left behind.
    explicit TemporaryHome(std::filesystem::path existing, Cleanup cleanup);
    ~TemporaryHome();

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path data() const { return m_path / "data"; }
    std::filesystem::path capture_folder() const { return data() / "ai.quorvandelle.app" / "screenshots"; }

private:
    void point_environment_here() const;

    std::filesystem::path m_path;
    Cleanup m_cleanup;
};

// Writes down what it is asked to open. A target can be held, so that its
// call stays unanswered until the test lets it go, and can be made to fail.
class RecordingLauncher final : public platform::Launcher {
public:
    Result<Done> open(std::string const& target) override;
    std::vector<std::string> opened() const;
    bool wait_for_opened(size_t count, std::chrono::seconds bound = std::chrono::seconds(30)) const;

    void hold(std::string target);
    void release(std::string const& target);
    void fail(std::string target, std::string error);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_held;
    std::map<std::string, std::string> m_failures;
};

class DesktopHost {
public:
    explicit DesktopHost(CatalogueDescription catalogue);

    // Builds and runs the host; `scenario` runs once the main window
    // exists. The window is closed when the scenario returns, which ends
    // the loop. Answers what the event loop answered.
    Result<Done> run(std::function<void(DesktopHost&)> scenario);

    // For the scenario thread. Runs `body` as an async function in the
    // main frame of the main window and answers its value as JSON.
    Result<Json> evaluate(std::string const& body);
    // Polls the expression until it is true; false when the bound passed.
    bool wait_until(std::string const& expression, std::chrono::seconds bound = std::chrono::seconds(30));
    // Waits until a page of the window's own origin at `path` (or at any
    // path, when empty) has loaded.
    bool wait_for_page(std::string const& path = {});
    void close_main_window();
    // Clicks with the primary button at the point of the page's viewport,
    // as the user would: through the display server, not the page.
    Result<Done> click_at(int x, int y);

    // Facts about the native window, read on the main thread.
    struct WindowFacts {
        std::string title;
        int content_width { 0 };
        int content_height { 0 };
        bool resizable { false };
        size_t windows { 0 };
        bool developer_extras { true };
    };
    Result<WindowFacts> window_facts();

    RecordingLauncher& launcher() { return *m_launcher; }
    platform::GtkPlatform& platform() { return *m_platform; }

private:
    CatalogueDescription m_catalogue;
    RecordingLauncher* m_launcher { nullptr };
    std::unique_ptr<platform::GtkPlatform> m_platform;
};

// The bridge object's script-visible name.
std::string bridge();

}
