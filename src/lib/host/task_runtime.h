#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

// A small pool of threads for the commands that must not hold up the main
// thread (capture and opener). Tasks run in the order queued, as many at a
// time as there are threads; destruction finishes the queued tasks first.
class TaskRuntime {
public:
    explicit TaskRuntime(size_t threads);
    ~TaskRuntime();

    TaskRuntime(TaskRuntime const&) = delete;
    TaskRuntime& operator=(TaskRuntime const&) = delete;

    void spawn(std::function<void()> task);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

}
