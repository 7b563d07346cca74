#include "platform/posix/socket_deadlines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>

using qv::platform::SocketDeadlines;
using namespace std::chrono_literals;

namespace {

// How long a shutdown that is due may take to show on a busy machine.
constexpr auto kGenerous = 60s;

// A connected pair: `watched` is the server's socket, `peer` its client's.
struct Pair {
    Pair()
    {
        std::array<int, 2> fds {};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()), 0);
        watched = fds[0];
        peer = fds[1];
    }
    ~Pair()
    {
        ::close(watched);
        ::close(peer);
    }
    Pair(Pair const&) = delete;
    Pair& operator=(Pair const&) = delete;

    // Whether the peer reads the end of the connection within `within`.
    bool peer_sees_end(std::chrono::milliseconds within) const
    {
        pollfd ready { peer, POLLIN, 0 };
        if (::poll(&ready, 1, static_cast<int>(within.count())) != 1)
            return false;
        char byte = 0;
        return ::recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
    }
    bool shut() const { return peer_sees_end(0ms); }

    int watched { -1 };
    int peer { -1 };
};

SocketDeadlines::Clock::time_point in(SocketDeadlines::Clock::duration from_now)
{
    return SocketDeadlines::Clock::now() + from_now;
}

}

TEST(SocketDeadlines, ShutsTheSocketDownBothWaysWhenItsTimeComesAndLeavesItOpen)
{
    SocketDeadlines deadlines;
    Pair pair;
    deadlines.watch(&pair, pair.watched, in(50ms));
    ASSERT_TRUE(pair.peer_sees_end(kGenerous));
    // Its own side reads the end too, and the number is still its own.
    char byte = 0;
    EXPECT_EQ(::recv(pair.watched, &byte, 1, MSG_DONTWAIT), 0);
    EXPECT_NE(::fcntl(pair.watched, F_GETFD), -1);
}

// Watched in this order, each a time from the start; the sweeper first
// sleeps for the hour and must wake for each earlier deadline that comes.
TEST(SocketDeadlines, ShutsEachSocketPastItsTimeEarliestFirstAndNoneBefore)
{
    std::vector<SocketDeadlines::Clock::duration> const times { 1h, 300ms, 100ms, 200ms, 50ms };
    SocketDeadlines deadlines;
    std::vector<Pair> pairs(times.size());
    for (size_t i = 0; i < times.size(); ++i)
        deadlines.watch(&pairs[i], pairs[i].watched, in(times[i]));
    ASSERT_TRUE(pairs[1].peer_sees_end(kGenerous));
    // The later of the near ones is shut, so every earlier one was.
    for (size_t const near : { 2, 3, 4 })
        EXPECT_TRUE(pairs[near].shut()) << "deadline " << near;
    EXPECT_FALSE(pairs[0].shut());
}

TEST(SocketDeadlines, AnotherWatchMovesTheDeadlineEitherWay)
{
    SocketDeadlines deadlines;

    Pair sooner;
    deadlines.watch(&sooner, sooner.watched, in(1h));
    deadlines.watch(&sooner, sooner.watched, in(50ms));
    EXPECT_TRUE(sooner.peer_sees_end(kGenerous));

    Pair later;
    Pair marker;
    auto const first = in(200ms);
    deadlines.watch(&later, later.watched, first);
    deadlines.watch(&later, later.watched, in(1h));
    if (SocketDeadlines::Clock::now() >= first)
        GTEST_SKIP() << "the deadline came before it could be moved";
    deadlines.watch(&marker, marker.watched, in(400ms));
    ASSERT_TRUE(marker.peer_sees_end(kGenerous));
    EXPECT_FALSE(later.shut());
}

TEST(SocketDeadlines, AForgottenConnectionIsNeverShut)
{
    SocketDeadlines deadlines;
    Pair forgotten;
    Pair marker;
    // Forgetting what is not watched changes nothing.
    deadlines.forget(&marker);
    auto const due = in(200ms);
    deadlines.watch(&forgotten, forgotten.watched, due);
    deadlines.forget(&forgotten);
    if (SocketDeadlines::Clock::now() >= due)
        GTEST_SKIP() << "the deadline came before it could be forgotten";
    deadlines.watch(&marker, marker.watched, in(400ms));
    ASSERT_TRUE(marker.peer_sees_end(kGenerous));
    EXPECT_FALSE(forgotten.shut());
}

TEST(SocketDeadlines, StopEndsTheSweeperWhileADeadlineIsFarOff)
{
    Pair pair;
    {
        SocketDeadlines deadlines;
        deadlines.watch(&pair, pair.watched, in(1h));
        deadlines.stop();
        deadlines.stop();
        // The server's own calls may still come as it closes.
        deadlines.watch(&pair, pair.watched, in(2h));
        deadlines.forget(&pair);
    }
    EXPECT_FALSE(pair.shut());
}
