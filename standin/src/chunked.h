#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::standin {

// Decodes a request body sent with "Transfer-Encoding: chunked" as its bytes
// arrive, in pieces of any size: chunk sizes in hexadecimal, chunk
// extensions (read past), the data, and a trailer section (read past).
// Every line ends with CRLF. The decoded body may hold at most `max_body`
// bytes; a chunk that would go past it is refused from its size line.
class ChunkedDecoder {
public:
    enum class State {
        More, // the body goes on
        Done, // the last chunk and the trailers have come
        Malformed, // the framing is broken
        TooLarge, // the data would exceed max_body
    };

    // The longest chunk-size line (with its extensions), and what the
    // extensions, the blanks after chunk sizes and the trailer section may
    // add up to in one body, so framing that carries no data stays bounded.
    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxExtraBytes = 16 * 1024;

    explicit ChunkedDecoder(uint64_t max_body)
        : m_max_body(max_body)
    {
    }

    // Reads `input`, appending the data it holds to `body`. Answers how many
    // bytes of `input` belong to the body's framing: all of them unless the
    // body ended within them (what follows is the next request's).
    size_t feed(std::string_view input, std::string& body);

    State state() const { return m_state; }
    uint64_t decoded() const { return m_decoded; }

private:
    enum class Step {
        Size, // hex digits of a chunk size
        SizeEnd, // blanks after the size, before ";" or CR
        Extension, // after ";", up to CR
        SizeLf, // LF after the size line's CR
        Data,
        DataCr,
        DataLf,
        TrailerLine, // a trailer line or the empty line that ends the body
        TrailerLf,
    };

    uint64_t m_max_body;
    uint64_t m_decoded { 0 };
    State m_state { State::More };
    Step m_step { Step::Size };
    uint64_t m_size { 0 };
    size_t m_size_digits { 0 };
    size_t m_line_bytes { 0 };
    uint64_t m_left { 0 };
    size_t m_extra_bytes { 0 };
    // The trailer line being read: its length, and whether a colon has
    // ended its (non-empty) name.
    size_t m_trailer_line { 0 };
    bool m_trailer_named { false };
};

// Whether `c` may stand in a field name (an RFC 9110 token).
bool is_token_char(unsigned char c);

} // namespace qv::standin
