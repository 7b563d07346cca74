#pragma once

// What the front does with each piece of a request body as it arrives: one
// decision from what is known of the request at that moment, so that every
// road a body may take (received, refused while it arrives, read past after
// a refusal, cut for coming too slowly) follows the same rules. The front's
// callbacks only carry out the verdict.

#include <chrono>
#include <cstddef>

namespace qv::standin {

struct AdmissionLimits {
    // What the bodies still arriving may hold together.
    size_t budget_bytes { 256 * 1024 * 1024 };
    // What the bodies from one client address may hold of it.
    size_t client_share_bytes { 64 * 1024 * 1024 };
    // A body must keep up an average of `min_rate` bytes a second once
    // `grace` has passed since its head was decided: each byte that came
    // buys 1/rate s more.
    std::chrono::steady_clock::duration grace { std::chrono::seconds(10) };
    size_t min_rate { 256 * 1024 };
    // What of a refused body is read past before its connection ends,
    // unless its route takes more; and in how many pieces at most.
    size_t read_past_bytes { 16 * 1024 * 1024 };
    size_t read_past_pieces { 64 * 1024 };
};

// One piece of a body (or its end), with what is known when it arrives.
struct BodyPiece {
    enum class Stage {
        // The body is being received for its route.
        Receiving,
        // The request was refused (the answer is out): its body is read
        // past and dropped, so the client, still sending, reads the answer
        // rather than a reset.
        ReadingPast,
    };
    Stage stage { Stage::Receiving };
    // The most the route takes.
    size_t route_limit { 0 };
    // The body's bytes and pieces before this one.
    size_t before { 0 };
    size_t pieces_before { 0 };
    // This piece's bytes; 0 when the body has ended.
    size_t size { 0 };
    // What more its buffer must hold to keep this piece (0 when it has
    // room already).
    size_t room_needed { 0 };
    // Since the head was decided.
    std::chrono::steady_clock::duration elapsed {};
    // What this client's bodies and all the bodies hold now.
    size_t client_holds { 0 };
    size_t all_hold { 0 };
};

enum class BodyVerdict {
    // Keep the piece (charging its room), or hand the whole body on.
    Receive,
    // Answer 413 now and read past the rest.
    Refuse413,
    // No room: answer 503 (retry later) now and read past the rest.
    Refuse503,
    // Too slow: answer 408 and close.
    Cut408,
    // Drop the piece: the refusal is out and the body is read past.
    ReadPast,
    // Close the connection now.
    End,
};

BodyVerdict decide(BodyPiece const& piece, AdmissionLimits const& limits);

} // namespace qv::standin
