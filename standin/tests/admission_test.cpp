#include "admission.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

using namespace std::chrono_literals;
using Stage = BodyPiece::Stage;
using V = BodyVerdict;

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

AdmissionLimits limits()
{
    AdmissionLimits l;
    l.budget_bytes = 100 * MiB;
    l.client_share_bytes = 25 * MiB;
    l.grace = 10s;
    l.min_rate = 1 * MiB;
    l.read_past_bytes = 16 * MiB;
    l.read_past_pieces = 100;
    return l;
}

struct Case {
    char const* name;
    BodyPiece piece;
    BodyVerdict verdict;
};

BodyPiece receiving(size_t before, size_t size, size_t room = 0)
{
    BodyPiece p;
    p.stage = Stage::Receiving;
    p.route_limit = 10 * MiB;
    p.before = before;
    p.size = size;
    p.room_needed = room;
    p.elapsed = 1s;
    return p;
}

BodyPiece with(BodyPiece p, auto change)
{
    change(p);
    return p;
}

BodyPiece reading_past(size_t before, size_t size, size_t pieces_before = 0)
{
    BodyPiece p = receiving(before, size);
    p.stage = Stage::ReadingPast;
    p.pieces_before = pieces_before;
    return p;
}

TEST(Admission, every_verdict_at_and_past_each_limit)
{
    std::vector<Case> const cases {
        { "a piece within every limit", receiving(0, 64 * KiB, 64 * KiB), V::Receive },
        { "the body's end hands it on", receiving(5 * MiB, 0), V::Receive },
        { "a piece that needs no more room", receiving(1 * MiB, 1 * KiB, 0), V::Receive },
        // The route's limit.
        { "up to the route's limit", receiving(10 * MiB - 1, 1), V::Receive },
        { "one byte past the route's limit", receiving(10 * MiB, 1), V::Refuse413 },
        { "one piece past the route's limit", receiving(0, 10 * MiB + 1), V::Refuse413 },
        // The budget of all bodies.
        { "room up to the budget", with(receiving(0, 1 * MiB, 1 * MiB), [](auto& p) { p.all_hold = 99 * MiB; }),
            V::Receive },
        { "room past the budget", with(receiving(0, 1 * MiB, 1 * MiB), [](auto& p) { p.all_hold = 99 * MiB + 1; }),
            V::Refuse503 },
        { "a budget already overdrawn", with(receiving(0, 1, 1), [](auto& p) { p.all_hold = 101 * MiB; }),
            V::Refuse503 },
        // The client's share of it: small bodies too.
        { "room up to the client's share",
            with(receiving(0, 1 * MiB, 1 * MiB), [](auto& p) { p.client_holds = 24 * MiB; }), V::Receive },
        { "room past the client's share",
            with(receiving(0, 1 * KiB, 1 * KiB), [](auto& p) { p.client_holds = 25 * MiB; }), V::Refuse503 },
        { "no room needed past the share", with(receiving(0, 1 * KiB, 0), [](auto& p) { p.client_holds = 30 * MiB; }),
            V::Receive },
        // The minimum rate: 10 s of grace, then 1 s a MiB.
        { "silent within the grace", with(receiving(0, 1), [](auto& p) { p.elapsed = 10s; }), V::Receive },
        { "slow past the grace", with(receiving(0, 1), [](auto& p) { p.elapsed = 10s + 1ms; }), V::Cut408 },
        { "each MiB buys a second", with(receiving(2 * MiB, 1 * MiB), [](auto& p) { p.elapsed = 13s; }), V::Receive },
        { "a second past what it bought", with(receiving(2 * MiB, 1 * MiB), [](auto& p) { p.elapsed = 13s + 1ms; }),
            V::Cut408 },
        { "too slow and too large: cut first", with(receiving(10 * MiB, 1), [](auto& p) { p.elapsed = 60s; }),
            V::Cut408 },
        // Reading past a refused body.
        { "read past within the bound", reading_past(0, 64 * KiB), V::ReadPast },
        { "read past up to 16 MiB", reading_past(16 * MiB - 1, 1), V::ReadPast },
        { "read past beyond 16 MiB", reading_past(16 * MiB, 1), V::End },
        { "read past up to a larger route limit",
            with(reading_past(19 * MiB, 1), [](auto& p) { p.route_limit = 20 * MiB; }), V::ReadPast },
        { "read past up to the most pieces", reading_past(0, 1, 99), V::ReadPast },
        { "read past beyond the most pieces", reading_past(0, 1, 100), V::End },
        { "read past too slowly", with(reading_past(0, 1), [](auto& p) { p.elapsed = 11s; }), V::End },
        { "a refused body's end", reading_past(1 * MiB, 0), V::End },
        { "reading past needs no room",
            with(reading_past(0, 1 * MiB), [](auto& p) { p.client_holds = p.all_hold = 200 * MiB; }), V::ReadPast },
    };
    for (auto const& c : cases)
        EXPECT_EQ(decide(c.piece, limits()), c.verdict) << c.name;
}

} // namespace
} // namespace qv::standin::testing
