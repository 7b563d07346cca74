/*
 * Hands queued tasks to detached threads, one client's turn at a time. A task given to enqueue()
 * waits in its client's own queue, offer_turn() puts that client's key in m_turns, and a thread in
 * work() takes the front key, runs one task and offers the client its next turn. The queues and
 * counters are shared under m_mutex, which work() lets go while a task runs.
 */
#include "worker_threads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace qv::standin {

namespace {

constexpr std::chrono::seconds kLinger { 2 };

} // namespace

WorkerThreads::WorkerThreads(size_t max_threads, size_t client_share)
    : m_max_threads(std::max<size_t>(1, max_threads))
    , m_client_share(std::clamp<size_t>(client_share, 1, std::max<size_t>(1, max_threads)))
{
}

bool WorkerThreads::enqueue(std::string const& client, std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    auto& known = m_clients[client];
    known.waiting.push_back(std::move(task));
    offer_turn(client, known);
    return true;
}

void WorkerThreads::offer_turn(std::string const& key, Client& client)
{
    // in_turn keeps a key in m_turns at most once. A client at its share is offered a turn again
    // when one of its tasks ends.
    if (client.in_turn || client.waiting.empty() || client.running >= m_client_share)
        return;
    client.in_turn = true;
    m_turns.push_back(key);
    wake_one();
}

void WorkerThreads::wake_one()
{
    // A notified thread counts as idle until it holds the lock again, so idle threads are weighed
    // against turns: one idle thread and two turns start another.
    if (m_idle < m_turns.size() && m_threads < m_max_threads) {
        ++m_threads;
        std::thread([this] { work(); }).detach();
    }
    m_ready.notify_one();
}

void WorkerThreads::shutdown()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_ready.notify_all();
    m_ended.wait(lock, [this] { return m_threads == 0; });
}

void WorkerThreads::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_turns.empty()) {
            std::string key = std::move(m_turns.front());
            m_turns.pop_front();
            auto& client = m_clients[key];
            client.in_turn = false;
            auto task = std::move(client.waiting.front());
            client.waiting.pop_front();
            ++client.running;
            // The client's next task waits for its next turn, behind the
            // other clients' waiting now.
            offer_turn(key, client);
            lock.unlock();
            // Each task answers its own failures (see the front's on_worker
            // and ProviderStream::pump); one that escapes still must not
            // end the program.
            try {
                task();
            } catch (std::exception const& e) {
                std::fprintf(stderr, "qv-standin: a worker's task failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "qv-standin: a worker's task failed\n");
            }
            // Destroys what the task captured while the mutex is free, so a destructor that
            // enqueues cannot deadlock.
            task = nullptr;
            lock.lock();
            auto& after = m_clients[key];
            --after.running;
            if (after.running == 0 && after.waiting.empty())
                m_clients.erase(key);
            else
                offer_turn(key, after);
            continue;
        }
        if (m_stopping)
            break;
        ++m_idle;
        bool woken = m_ready.wait_for(lock, kLinger, [this] { return !m_turns.empty() || m_stopping; });
        --m_idle;
        if (!woken)
            break;
    }
    --m_threads;
    m_ended.notify_all();
}

} // namespace qv::standin
