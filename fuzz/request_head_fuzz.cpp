// The asset server's request head reader and chunked body skipper, over a
// head and whatever follows it. A head is read the same from any buffer that
// holds it and from a clean rewrite of it; a shorter buffer is never taken
// for a whole head; and a chunked body ends at the same byte however its
// bytes arrive.

#include "check.h"

#include "host/http_request_head.h"

#include <string>

namespace {

using qv::BodyFraming;
using qv::ChunkedBodySkipper;
using qv::HeadState;
using qv::KeepAlive;
using qv::RequestHead;

bool same(RequestHead const& a, RequestHead const& b)
{
    return a.method == b.method && a.target == b.target && a.minor_version == b.minor_version
        && a.keep_alive == b.keep_alive && a.framing == b.framing && a.content_length == b.content_length;
}

std::string rewrite(RequestHead const& head)
{
    std::string out = head.method + " " + head.target + " HTTP/1." + std::to_string(head.minor_version) + "\r\n";
    if (head.minor_version == 1 && head.keep_alive == KeepAlive::No)
        out += "Connection: close\r\n";
    if (head.minor_version == 0 && head.keep_alive == KeepAlive::Yes)
        out += "Connection: keep-alive\r\n";
    if (head.framing == BodyFraming::Length)
        out += "Content-Length: " + std::to_string(head.content_length) + "\r\n";
    if (head.framing == BodyFraming::Chunked)
        out += "Transfer-Encoding: chunked\r\n";
    return out + "\r\n";
}

struct Skipped {
    ChunkedBodySkipper::State state;
    size_t taken;
};

Skipped skip_in_pieces(std::string_view body, size_t piece)
{
    ChunkedBodySkipper skipper;
    size_t taken = 0;
    while (taken < body.size() && skipper.state() == ChunkedBodySkipper::State::Reading) {
        auto input = body.substr(taken, piece);
        auto took = skipper.feed(input);
        QV_FUZZ_CHECK(took <= input.size());
        // Only the end of the body or a fault leaves input untaken.
        QV_FUZZ_CHECK(took == input.size() || skipper.state() != ChunkedBodySkipper::State::Reading);
        taken += took;
    }
    if (skipper.state() != ChunkedBodySkipper::State::Reading)
        QV_FUZZ_CHECK(skipper.feed("0\r\n\r\n") == 0);
    return { skipper.state(), taken };
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto buffer = qv::fuzz::text_of(data, size);
    auto parsed = qv::parse_request_head(buffer);
    if (parsed.state != HeadState::Complete)
        return 0;
    auto const& head = parsed.head;
    QV_FUZZ_CHECK(head.size > 0 && head.size <= buffer.size() && head.size <= qv::kMaxRequestHead);
    QV_FUZZ_CHECK(buffer[head.size - 1] == '\n');
    QV_FUZZ_CHECK(head.minor_version == 0 || head.minor_version == 1);
    QV_FUZZ_CHECK((head.framing == BodyFraming::Length) == (head.content_length > 0));

    auto exact = qv::parse_request_head(buffer.substr(0, head.size));
    QV_FUZZ_CHECK(exact.state == HeadState::Complete && same(exact.head, head) && exact.head.size == head.size);
    for (size_t cut : { head.size - 1, head.size / 2 })
        QV_FUZZ_CHECK(qv::parse_request_head(buffer.substr(0, cut)).state == HeadState::Incomplete);
    auto again = qv::parse_request_head(rewrite(head));
    QV_FUZZ_CHECK(again.state == HeadState::Complete && same(again.head, head));

    if (head.framing == BodyFraming::Chunked) {
        auto body = buffer.substr(head.size);
        auto whole = skip_in_pieces(body, body.size());
        for (size_t piece : { 1, 2, 7 }) {
            auto pieces = skip_in_pieces(body, piece);
            QV_FUZZ_CHECK(pieces.state == whole.state);
            QV_FUZZ_CHECK(whole.state == ChunkedBodySkipper::State::Malformed || pieces.taken == whole.taken);
        }
    }
    return 0;
}
