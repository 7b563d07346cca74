/*
 * Worker threads share one queue under m_mutex: spawn() adds a task and wakes one worker, and
 * work() takes tasks until the queue is empty and stopping is set.
 */
#include "task_runtime.h"

namespace qv {

TaskRuntime::TaskRuntime(size_t threads)
{
    if (threads == 0)
        threads = 1;
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void TaskRuntime::spawn(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TaskRuntime::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Past the wait, an empty queue can only mean stopping.
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs unlocked so that other workers can proceed; an exception escaping a task would
        // terminate the program.
        task();
    }
}

}
