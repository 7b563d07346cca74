/*
 * Judges one piece of a request body from its counts and the limits alone, keeping no state
 * between calls. For a body being received, speed is tested first, then the route's size, then
 * free room, so the verdict names the first rule broken.
 */
#include "admission.h"

#include <algorithm>

namespace qv::standin {

namespace {

bool keeps_up(BodyPiece const& piece, AdmissionLimits const& limits)
{
    auto const arrived = static_cast<double>(piece.before + piece.size);
    // With the default limits, 1 MiB arrived earns 10 s + 4 s = 14 s; a zero rate counts as 1,
    // which avoids dividing by zero.
    auto const earned = limits.grace
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(arrived / static_cast<double>(std::max<size_t>(1, limits.min_rate))));
    return piece.elapsed <= earned;
}

bool finds_room(BodyPiece const& piece, AdmissionLimits const& limits)
{
    size_t const room = piece.room_needed;
    if (room == 0)
        return true;
    // Comparing with what is left, rather than adding, keeps huge counts from wrapping around.
    auto fits = [room](size_t held, size_t max) { return held <= max && room <= max - held; };
    return fits(piece.all_hold, limits.budget_bytes) && fits(piece.client_holds, limits.client_share_bytes);
}

} // namespace

BodyVerdict decide(BodyPiece const& piece, AdmissionLimits const& limits)
{
    bool const ended = piece.size == 0;
    if (piece.stage == BodyPiece::Stage::ReadingPast) {
        // The answer is out; a client too slow to end its body in time, or
        // sending more than is worth reading, is not waited for.
        if (ended || !keeps_up(piece, limits))
            return BodyVerdict::End;
        size_t const most = std::max(limits.read_past_bytes, piece.route_limit);
        bool const past = piece.size > most || piece.before > most - piece.size
            || piece.pieces_before + 1 > limits.read_past_pieces;
        return past ? BodyVerdict::End : BodyVerdict::ReadPast;
    }
    // An ended body is accepted before the speed check, however long it took.
    if (ended)
        return BodyVerdict::Receive;
    if (!keeps_up(piece, limits))
        return BodyVerdict::Cut408;
    // With a limit of 100, 60 before and 50 now, 60 > 100 - 50, so it is refused.
    if (piece.size > piece.route_limit || piece.before > piece.route_limit - piece.size)
        return BodyVerdict::Refuse413;
    if (!finds_room(piece, limits))
        return BodyVerdict::Refuse503;
    return BodyVerdict::Receive;
}

} // namespace qv::standin
