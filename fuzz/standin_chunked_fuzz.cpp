// The stand-in's chunked body decoder: whatever pieces the bytes come in, it
// reaches the same end with the same body, never holds more than its limit,
// and a body it takes whole decodes the same from the bytes it took.

#include "check.h"

#include "chunked.h"

#include <algorithm>

namespace {

struct Outcome {
    qv::standin::ChunkedDecoder::State state;
    std::string body;
    size_t used { 0 };
};

Outcome decode(std::string_view input, size_t piece, uint64_t limit)
{
    qv::standin::ChunkedDecoder decoder(limit);
    Outcome out { decoder.state(), {}, 0 };
    while (out.used < input.size() && decoder.state() == qv::standin::ChunkedDecoder::State::More) {
        auto part = input.substr(out.used, piece);
        size_t used = decoder.feed(part, out.body);
        QV_FUZZ_CHECK(used <= part.size());
        QV_FUZZ_CHECK(used == part.size() || decoder.state() != qv::standin::ChunkedDecoder::State::More);
        out.used += used;
    }
    out.state = decoder.state();
    QV_FUZZ_CHECK(decoder.decoded() == out.body.size());
    QV_FUZZ_CHECK(out.body.size() <= limit);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    using State = qv::standin::ChunkedDecoder::State;
    auto input = qv::fuzz::text_of(data, size);
    // The first byte picks the limit, so inputs reach it.
    uint64_t limit = size > 0 ? static_cast<uint64_t>(data[0]) * 16 : 0;

    auto whole = decode(input, std::max<size_t>(input.size(), 1), limit);
    for (size_t piece : { size_t(1), size_t(3), size_t(64) }) {
        auto parts = decode(input, piece, limit);
        QV_FUZZ_CHECK(parts.state == whole.state);
        QV_FUZZ_CHECK(parts.body == whole.body);
        if (whole.state == State::Done)
            QV_FUZZ_CHECK(parts.used == whole.used);
    }
    if (whole.state == State::Done) {
        // The framing it took ends in the blank line, and alone decodes to
        // the same body.
        QV_FUZZ_CHECK(input.substr(0, whole.used).ends_with("\r\n\r\n"));
        auto again = decode(input.substr(0, whole.used), 5, limit);
        QV_FUZZ_CHECK(again.state == State::Done && again.body == whole.body);
    }
    return 0;
}
