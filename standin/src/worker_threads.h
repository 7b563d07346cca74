#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv::standin {

// Runs every task on a thread of its own, up to a cap; later tasks wait for
// one to end. A request that sits on a progress stream then never delays
// anyone else's call, which a fixed pool of workers would. A thread whose
// task ended waits a while for the next one before it exits.
//
// Each task belongs to a client (its address): one client's tasks hold at
// most `client_share` threads at once, and the clients with tasks waiting
// take turns at the free threads, so a client that floods the stand-in with
// slow calls delays its own calls, not everyone's.
class WorkerThreads {
public:
    WorkerThreads(size_t max_threads, size_t client_share);

    // False once the threads are shutting down: the task is not run.
    bool enqueue(std::string const& client, std::function<void()> task);

    // Runs the tasks already given, then waits until every thread has ended.
    void shutdown();

private:
    struct Client {
        std::deque<std::function<void()>> waiting;
        size_t running { 0 };
        bool in_turn { false };
    };

    void work();
    // With the mutex held: gives the client a turn when it has a task
    // waiting and threads left in its share.
    void offer_turn(std::string const& key, Client& client);
    // With the mutex held: starts a thread when a client's turn finds none
    // idle.
    void wake_one();

    size_t m_max_threads;
    size_t m_client_share;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_ended;
    std::unordered_map<std::string, Client> m_clients;
    // The clients whose next task may run now, in the order they take it.
    std::deque<std::string> m_turns;
    size_t m_threads { 0 };
    size_t m_idle { 0 };
    bool m_stopping { false };
};

} // namespace qv::standin
