#pragma once

// Deadlines for the connections of a server whose library counts only
// silence: a client that sends a byte every few seconds is never silent for
// long, so a time limit on the whole of a wait needs a watch of its own. A
// sweeper thread sleeps until the earliest deadline (for good while nothing
// is watched, so that an idle server costs nothing) and shuts down the
// socket of each connection past its time, both ways; the library then reads
// the end and closes the connection itself.
//
// A socket is shut down, never closed, here: it stays the connection's until
// the library closes it. The server forgets a connection before its socket
// is closed (on the library's notice that the connection closes), and that
// call takes the lock the sweeper shuts sockets under, so a socket number is
// never shut down after the system has handed it on to a newer connection.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qv::platform {

class SocketDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    // Names a watched connection: any address its server keeps for as long
    // as the connection is watched.
    using Key = void const*;

    // Starts the sweeper.
    SocketDeadlines();
    // Stops it.
    ~SocketDeadlines();
    SocketDeadlines(SocketDeadlines const&) = delete;
    SocketDeadlines& operator=(SocketDeadlines const&) = delete;

    // Watches the connection `key`, whose socket is `fd`, until `deadline`,
    // in place of any deadline it had; past it, `farewell` (an answer the
    // server has made ready for this case, if any) is written to the socket
    // without waiting, then the socket is shut down once and the connection
    // no longer watched.
    void watch(Key key, int fd, Clock::time_point deadline, std::string farewell = {});
    // Drops the connection's deadline, if it has one: its wait is over, or it
    // is closing (then before its socket is closed).
    void forget(Key key);

    // Ends the sweeper and waits for it; no socket is shut down afterwards,
    // though watch and forget may still be called. A second call does
    // nothing.
    void stop();

private:
    struct Watched {
        Key key;
        int fd;
        std::string farewell;
    };
    using ByTime = std::multimap<Clock::time_point, Watched>;

    void sweep();

    std::mutex m_lock;
    std::condition_variable m_changed;
    ByTime m_by_time;
    std::unordered_map<Key, ByTime::iterator> m_by_key;
    bool m_sweeping { true };
    std::thread m_sweeper;
};

}
