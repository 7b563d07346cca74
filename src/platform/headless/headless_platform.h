#pragma once

// A platform without a display: windows are records, the event loop is a
// queue of tasks on the calling thread, and pages are whatever the test
// says they send. It lets everything above the window run under test.

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace qv::platform {

struct Answer {
    enum class Kind {
        Resolved,
        Rejected,
    };
    std::string window_label;
    uint64_t call_id { 0 };
    Kind kind { Kind::Resolved };
    // The JSON text of a resolution, the error text of a rejection.
    std::string payload;
};

class FakeCapture final : public CaptureBackend {
public:
    Result<std::vector<OwnWindow>> list_windows() override;
    Result<std::vector<uint8_t>> capture_window_png(uint32_t id) override;
    Result<std::vector<Monitor>> list_monitors() override;

    void set_windows(std::vector<OwnWindow> windows);
    void set_monitors(std::vector<Monitor> monitors);
    // The bytes the next captures of this window yield.
    void set_image(uint32_t id, std::vector<uint8_t> png);

private:
    std::mutex m_mutex;
    std::vector<OwnWindow> m_windows;
    std::vector<Monitor> m_monitors;
    std::map<uint32_t, std::vector<uint8_t>> m_images;
};

// Writes down what it is asked to open instead of starting anything.
class FakeLauncher final : public Launcher {
public:
    Result<std::monostate> open(std::string const& target) override;
    std::vector<std::string> opened() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

enum class AfterReady {
    // The loop keeps running until close_all_windows() or quit().
    KeepRunning,
    // Every window closes as soon as the queue is empty, ending the loop:
    // a start-up that runs straight through.
    CloseWindows,
};

class HeadlessPlatform final : public Platform {
public:
    explicit HeadlessPlatform(AfterReady after_ready = AfterReady::KeepRunning);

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

    // Test controls, safe from any thread.

    // Queues a page call as if the main frame of the window had sent it.
    void send(BridgeMessage message);
    // Waits until `count` answers have arrived or the timeout passed.
    std::vector<Answer> wait_for_answers(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close_all_windows();
    // Asks the navigation policy about a main-frame navigation, as the web
    // view would before following it; nothing when no policy is set.
    std::optional<NavigationDecision> navigate(Navigation const& navigation);
    // Reports that the window's page process ended, as the web view would;
    // answers what the window then shows, nothing when nobody handles it.
    std::optional<PageRecovery> end_page_process(std::string const& window_label);

    // Inspection.
    // Every window created so far, in order.
    std::vector<WindowSpec> windows() const;
    std::vector<std::string> scripts() const;
    std::vector<Answer> answers() const;
    bool loop_running() const;
    FakeCapture& fake_capture() { return m_capture; }
    FakeLauncher& fake_launcher() { return m_launcher; }

    // What create_window answers next, to play a failing web view.
    void fail_next_window(std::string error);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    AfterReady m_after_ready;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit { false };
    bool m_running { false };
    std::vector<std::string> m_scripts;
    std::vector<WindowSpec> m_windows;
    std::vector<Answer> m_answers;
    std::optional<std::string> m_window_failure;
    BridgeHandler m_handler;
    NavigationPolicy m_navigation_policy;
    PageEndedHandler m_page_ended_handler;
    FakeCapture m_capture;
    FakeLauncher m_launcher;
};

}
