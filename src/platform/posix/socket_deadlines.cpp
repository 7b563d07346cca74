#include "socket_deadlines.h"

#include <sys/socket.h>

#include <utility>

namespace qv::platform {

SocketDeadlines::SocketDeadlines()
    : m_sweeper([this] { sweep(); })
{
}

SocketDeadlines::~SocketDeadlines()
{
    stop();
}

void SocketDeadlines::watch(Key key, int fd, Clock::time_point deadline, std::string farewell)
{
    bool earliest = false;
    {
        std::lock_guard lock(m_lock);
        auto [known, added] = m_by_key.try_emplace(key);
        if (!added)
            m_by_time.erase(known->second);
        known->second = m_by_time.emplace(deadline, Watched { key, fd, std::move(farewell) });
        earliest = known->second == m_by_time.begin();
    }
    // Only a new earliest deadline changes when the sweeper must wake.
    if (earliest)
        m_changed.notify_one();
}

void SocketDeadlines::forget(Key key)
{
    std::lock_guard lock(m_lock);
    if (auto const known = m_by_key.find(key); known != m_by_key.end()) {
        m_by_time.erase(known->second);
        m_by_key.erase(known);
    }
}

void SocketDeadlines::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_sweeping = false;
    }
    m_changed.notify_one();
    if (m_sweeper.joinable())
        m_sweeper.join();
}

void SocketDeadlines::sweep()
{
    std::unique_lock lock(m_lock);
    while (m_sweeping) {
        if (m_by_time.empty()) {
            m_changed.wait(lock);
            continue;
        }
        auto const first = m_by_time.begin();
        if (first->first > Clock::now()) {
            // A copy: the wait reads its time again once it wakes, when the
            // entry may have been moved or forgotten.
            auto const due = first->first;
            m_changed.wait_until(lock, due);
            continue;
        }
        auto const watched = std::move(first->second);
        m_by_time.erase(first);
        m_by_key.erase(watched.key);
        if (!watched.farewell.empty())
            ::send(watched.fd, watched.farewell.data(), watched.farewell.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Both ways: the library reads the end, and the client sees its
        // connection closed at once.
        ::shutdown(watched.fd, SHUT_RDWR);
    }
}

}
