/*
 * Checks an incremental decoder of chunked HTTP bodies by feeding it text cut into pieces and
 * comparing the end state, the decoded bytes and the bytes left over. One helper creates a fresh
 * decoder for a run, feeds it until it leaves the state that asks for more, and returns those
 * three results to the tests. A table of inputs covers framing, refusals and limits at several
 * piece sizes, and two further tests cover a long run of tiny chunks and the exact body limit.
 */
#include "chunked.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::standin {
namespace {

using State = ChunkedDecoder::State;

// What a run ended with. A refused or unfinished input still keeps the bytes decoded before that
// point in `body`.
struct Fed {
    State state;
    std::string body;
    // Input behind the end of the body, such as a following request. Filled only on Done, so
    // refused and unfinished cases expect it empty.
    std::string rest;
};

// Feeds `input` in pieces of `piece` bytes, as it might arrive.
Fed decode(std::string const& input, size_t piece, uint64_t max_body = 1000)
{
    ChunkedDecoder decoder(max_body);
    Fed out { State::More, {}, {} };
    // Stops as soon as the state leaves More, so a decoder that has finished or refused is not fed
    // again.
    for (size_t at = 0; at < input.size() && decoder.state() == State::More; at += piece) {
        std::string_view part = std::string_view(input).substr(at, piece);
        // `used` matters only on Done. While the state is More the loop moves on by `piece`
        // regardless, so the decoder has to take the whole part or bytes would be lost.
        size_t used = decoder.feed(part, out.body);
        if (decoder.state() == State::Done)
            out.rest = std::string(part.substr(used)) + input.substr(std::min(input.size(), at + piece));
    }
    out.state = decoder.state();
    // The decoder's own count must match what it appended, after a refusal too.
    EXPECT_EQ(decoder.decoded(), out.body.size());
    return out;
}

TEST(ChunkedDecoder, reads_sizes_extensions_data_and_trailers_in_any_pieces)
{
    struct Case {
        char const* what;
        std::string input;
        State state;
        std::string body;
        std::string rest;
    };
    // These run with `decode`'s default limit of 1000. 3e9 is 1001, refused before any data; 1f4
    // and 1f5 are 500 + 501 = 1001, refused at the second size line with the first 500 bytes
    // already delivered.
    std::vector<Case> const cases {
        { "one chunk", "5\r\nhello\r\n0\r\n\r\n", State::Done, "hello", "" },
        { "several chunks, hex sizes in either case", "3\r\nabc\r\na\r\n0123456789\r\nA\r\n0123456789\r\n0\r\n\r\n",
            State::Done, "abc01234567890123456789", "" },
        { "leading zeros", "0003\r\nabc\r\n000\r\n\r\n", State::Done, "abc", "" },
        { "an empty body", "0\r\n\r\n", State::Done, "", "" },
        { "extensions are read past", "3;name=value;flag\r\nabc\r\n0;last=\"q\"\r\n\r\n", State::Done, "abc", "" },
        { "blanks before an extension", "3 \t;x=1\r\nabc\r\n0\r\n\r\n", State::Done, "abc", "" },
        { "trailers are read past", "3\r\nabc\r\n0\r\nX-Checksum: 1\r\nX-Other:\r\n\r\n", State::Done, "abc", "" },
        { "the next request stays", "1\r\nx\r\n0\r\n\r\nGET / HTTP/1.1\r\n", State::Done, "x", "GET / HTTP/1.1\r\n" },
        { "data holding CRLF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", State::Done, "\r\n\r\n", "" },
        { "unfinished data", "5\r\nhel", State::More, "hel", "" },
        { "unfinished trailers", "1\r\nx\r\n0\r\nX-A: 1\r\n", State::More, "x", "" },
        { "no size", "\r\nabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "a sign before the size", "+3\r\nabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "a blank before the size", " 3\r\nabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "not hexadecimal", "3g\r\nabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "a size past 64 bits", "10000000000000000\r\n", State::Malformed, "", "" },
        { "a bare LF after the size", "3\nabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "a CR without LF", "3\rabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "data longer than its size", "3\r\nabcd\r\n0\r\n\r\n", State::Malformed, "abc", "" },
        { "data not ended by CRLF", "3\r\nabc\n0\r\n\r\n", State::Malformed, "abc", "" },
        { "a control character in an extension", "3;a\x01\r\nabc\r\n0\r\n\r\n", State::Malformed, "", "" },
        { "a trailer without a colon", "0\r\nX-A\r\n\r\n", State::Malformed, "", "" },
        { "a trailer without a name", "0\r\n: 1\r\n\r\n", State::Malformed, "", "" },
        { "a folded trailer", "0\r\nX-A: 1\r\n more\r\n\r\n", State::Malformed, "", "" },
        { "a bare LF ending the trailers", "0\r\n\n", State::Malformed, "", "" },
        { "a size line too long", "3;" + std::string(ChunkedDecoder::kMaxLineBytes, 'x') + "\r\n", State::Malformed, "",
            "" },
        { "trailers too long", "0\r\nX-A: " + std::string(ChunkedDecoder::kMaxExtraBytes, 'x') + "\r\n\r\n",
            State::Malformed, "", "" },
        { "extensions adding up past what a body may carry",
            [] {
                // Four extensions of about 4,000 bytes pass; the fifth brings the sum to about
                // 20,000 and is refused before its data, hence four letters in the body.
                std::string out;
                for (int i = 0; i < 5; ++i)
                    out += "1;" + std::string(4000, 'x') + "\r\na\r\n";
                return out;
            }(),
            State::Malformed, "aaaa", "" },
        { "extensions and trailers adding up past it",
            "1;" + std::string(4000, 'x') + "\r\na\r\n0\r\nX-A: " + std::string(13 * 1024, 'x') + "\r\n\r\n",
            State::Malformed, "a", "" },
        { "blanks after sizes adding up past it",
            [] {
                // The same sums with blanks in place of extensions, so padding counts towards the
                // allowance too.
                std::string out;
                for (int i = 0; i < 5; ++i)
                    out += "1" + std::string(4000, ' ') + "\r\na\r\n";
                return out;
            }(),
            State::Malformed, "aaaa", "" },
        { "a chunk past the limit, refused from its size", "3e9\r\n", State::TooLarge, "", "" },
        { "chunks adding up past the limit", "1f4\r\n" + std::string(500, 'a') + "\r\n1f5\r\n", State::TooLarge,
            std::string(500, 'a'), "" },
    };
    for (auto const& c : cases) {
        // The expected result is the same for every split. Single bytes part each CR from its LF,
        // and the last size delivers the input in one call.
        for (size_t piece : { size_t(1), size_t(2), size_t(7), c.input.size() }) {
            // A piece of 0 would never advance the loop in `decode`, so an empty input added to
            // the table still needs at least 1.
            auto got = decode(c.input, std::max<size_t>(piece, 1));
            EXPECT_EQ(got.state, c.state) << c.what << " in pieces of " << piece;
            EXPECT_EQ(got.body, c.body) << c.what << " in pieces of " << piece;
            EXPECT_EQ(got.rest, c.rest) << c.what << " in pieces of " << piece;
        }
    }
}

TEST(ChunkedDecoder, takes_any_number_of_chunks_with_short_extensions)
{
    // 300 of the chunks carry a two-byte extension, 600 bytes in all, while sizes and line ends
    // come to 5 bytes a chunk, 150,000 together. Counting that plain framing as extra would refuse
    // this body.
    std::string input;
    for (int i = 0; i < 30000; ++i)
        input += i % 100 == 0 ? "1;n\r\na\r\n" : "1\r\na\r\n";
    auto got = decode(input + "0\r\n\r\n", 4096, 30000);
    EXPECT_EQ(got.state, State::Done);
    EXPECT_EQ(got.body, std::string(30000, 'a'));
}

TEST(ChunkedDecoder, takes_a_body_of_exactly_its_limit)
{
    // 3e8 is 1000, the default limit, and is still taken.
    EXPECT_EQ(decode("3e8\r\n" + std::string(1000, 'a') + "\r\n0\r\n\r\n", 100).state, State::Done);
    // One more byte announced makes 1001, refused from the size line without its data.
    EXPECT_EQ(decode("3e8\r\n" + std::string(1000, 'a') + "\r\n1\r\n", 100).state, State::TooLarge);
}

} // namespace
} // namespace qv::standin
