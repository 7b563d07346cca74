/*
 * Stands in for a desktop in memory: windows, scripts, answers, captures and opened targets are
 * only recorded, and a queue of tasks plays the main loop. Work posted from other threads enters
 * that queue, and the thread inside run_event_loop takes it out in order. State is read and
 * written under the owning object's mutex, while handlers and tasks are called with it released.
 * Changes that a waiting thread may depend on are announced through one condition variable.
 */
#include "headless_platform.h"

namespace qv::platform {

Result<std::vector<OwnWindow>> FakeCapture::list_windows()
{
    std::lock_guard lock(m_mutex);
    return m_windows;
}

Result<std::vector<uint8_t>> FakeCapture::capture_window_png(uint32_t id)
{
    std::lock_guard lock(m_mutex);
    auto found = m_images.find(id);
    // An id without a stored image is an error, even when a window with that id is listed.
    if (found == m_images.end())
        return make_error("the window has no image");
    return found->second;
}

Result<std::vector<Monitor>> FakeCapture::list_monitors()
{
    std::lock_guard lock(m_mutex);
    return m_monitors;
}

void FakeCapture::set_windows(std::vector<OwnWindow> windows)
{
    std::lock_guard lock(m_mutex);
    m_windows = std::move(windows);
}

void FakeCapture::set_monitors(std::vector<Monitor> monitors)
{
    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
}

void FakeCapture::set_image(uint32_t id, std::vector<uint8_t> png)
{
    std::lock_guard lock(m_mutex);
    m_images[id] = std::move(png);
}

Result<std::monostate> FakeLauncher::open(std::string const& target)
{
    std::lock_guard lock(m_mutex);
    m_opened.push_back(target);
    return std::monostate {};
}

std::vector<std::string> FakeLauncher::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

HeadlessPlatform::HeadlessPlatform(AfterReady after_ready)
    : m_after_ready(after_ready)
{
}

void HeadlessPlatform::add_document_start_script(std::string script)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(script));
}

void HeadlessPlatform::set_bridge_handler(BridgeHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void HeadlessPlatform::set_navigation_policy(NavigationPolicy policy)
{
    std::lock_guard lock(m_mutex);
    m_navigation_policy = std::move(policy);
}

void HeadlessPlatform::set_page_ended_handler(PageEndedHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_page_ended_handler = std::move(handler);
}

std::optional<NavigationDecision> HeadlessPlatform::navigate(Navigation const& navigation)
{
    NavigationPolicy policy;
    {
        // The policy is copied out so that it runs unlocked: it may call back into methods that
        // take this same mutex.
        std::lock_guard lock(m_mutex);
        policy = m_navigation_policy;
    }
    if (!policy)
        return std::nullopt;
    return policy(navigation);
}

std::optional<PageRecovery> HeadlessPlatform::end_page_process(std::string const& window_label)
{
    PageEndedHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_page_ended_handler;
    }
    // An empty result tells the caller that no handler was set, as opposed to a decision the
    // handler made.
    if (!handler)
        return std::nullopt;
    return handler(window_label);
}

Result<Done> HeadlessPlatform::run_event_loop(std::function<void()> on_ready)
{
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        m_quit = false;
        // Goes to the front so that it runs before tasks posted ahead of the loop's start.
        m_tasks.push_front(std::move(on_ready));
    }
    m_changed.notify_all();

    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            // Checked again on each pass, so follow-up work still runs: if on_ready posts two
            // tasks, three passes run all three, and the fourth finds the queue empty and quits.
            if (m_tasks.empty() && m_after_ready == AfterReady::CloseWindows)
                m_quit = true;
            m_changed.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
            // Quitting waits for an empty queue: tasks already behind the one that set m_quit are
            // still run.
            if (m_tasks.empty())
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs without the lock, since tasks themselves post, answer and create windows.
        task();
    }

    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_changed.notify_all();
    return Done {};
}

Result<Done> HeadlessPlatform::create_window(WindowSpec const& spec)
{
    std::lock_guard lock(m_mutex);
    if (m_window_failure) {
        auto error = std::move(*m_window_failure);
        // Moving the text out leaves the optional engaged, so it is reset here; otherwise the next
        // window would fail too.
        m_window_failure.reset();
        return make_error(std::move(error));
    }
    m_windows.push_back(spec);
    return Done {};
}

void HeadlessPlatform::resolve(std::string const& window_label, uint64_t call_id, std::string json)
{
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back({ window_label, call_id, Answer::Kind::Resolved, std::move(json) });
    }
    m_changed.notify_all();
}

void HeadlessPlatform::reject(std::string const& window_label, uint64_t call_id, std::string error)
{
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back({ window_label, call_id, Answer::Kind::Rejected, std::move(error) });
    }
    m_changed.notify_all();
}

void HeadlessPlatform::post_to_main_thread(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
}

void HeadlessPlatform::send(BridgeMessage message)
{
    // The handler is looked up when the task runs, so one set after sending still gets the
    // message. With none set by then, the message is dropped.
    post_to_main_thread([this, message = std::move(message)] {
        BridgeHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        if (handler)
            handler(message);
    });
}

std::vector<Answer> HeadlessPlatform::wait_for_answers(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The count covers all answers recorded so far, not just new ones: after waiting for 1, wait
    // for 2 to get the next. On timeout the list may be shorter than asked.
    m_changed.wait_for(lock, timeout, [&] { return m_answers.size() >= count; });
    return m_answers;
}

void HeadlessPlatform::close_all_windows()
{
    // Posted rather than set directly, because run_event_loop clears m_quit when it starts; a
    // queued request made before the loop survives that.
    post_to_main_thread([this] {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    });
}

std::vector<WindowSpec> HeadlessPlatform::windows() const
{
    std::lock_guard lock(m_mutex);
    return m_windows;
}

std::vector<std::string> HeadlessPlatform::scripts() const
{
    std::lock_guard lock(m_mutex);
    return m_scripts;
}

std::vector<Answer> HeadlessPlatform::answers() const
{
    std::lock_guard lock(m_mutex);
    return m_answers;
}

bool HeadlessPlatform::loop_running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void HeadlessPlatform::fail_next_window(std::string error)
{
    std::lock_guard lock(m_mutex);
    m_window_failure = std::move(error);
}

std::unique_ptr<Platform> create_platform()
{
    return std::make_unique<HeadlessPlatform>(AfterReady::CloseWindows);
}

}
