#pragma once

// Reading an HTTP/1.x request as the asset server needs it: the request
// line, the few headers that decide framing and keep-alive, and the end of
// a body that is read only to be thrown away.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum class BodyFraming {
    None,
    Length,
    Chunked,
};

enum class KeepAlive {
    No,
    Yes,
};

struct RequestHead {
    std::string method;
    std::string target;
    // 0 for HTTP/1.0, 1 for HTTP/1.1.
    int minor_version { 1 };
    KeepAlive keep_alive { KeepAlive::Yes };
    BodyFraming framing { BodyFraming::None };
    uint64_t content_length { 0 };
    // Bytes of the buffer that the head took, its empty line included.
    size_t size { 0 };
};

enum class HeadState {
    // More bytes are needed.
    Incomplete,
    Complete,
    // Not a request this server takes; the connection is answered 400 and
    // closed.
    Malformed,
};

struct ParsedHead {
    HeadState state { HeadState::Incomplete };
    RequestHead head;
};

// Largest request head taken, request line and headers together.
inline constexpr size_t kMaxRequestHead = 64 * 1024;

// Parses the head at the start of the buffer. Empty lines before the
// request line are skipped; lines may end in CRLF or a bare LF.
ParsedHead parse_request_head(std::string_view buffer);

// Follows a chunked body through any number of pieces of input and finds
// its end (the last chunk and its trailers), keeping nothing of it.
class ChunkedBodySkipper {
public:
    enum class State {
        Reading,
        Finished,
        Malformed,
    };

    // Takes bytes from the input up to the end of the body; answers how many
    // it took. Bytes after the body belong to the next request.
    size_t feed(std::string_view input);
    State state() const { return m_state; }

private:
    enum class Step {
        Size,
        Extension,
        SizeLineEnd,
        Data,
        DataEnd,
        DataEndLf,
        TrailerStart,
        Trailer,
        TrailerLf,
        FinalLf,
    };

    State m_state { State::Reading };
    Step m_step { Step::Size };
    uint64_t m_chunk_left { 0 };
    size_t m_size_digits { 0 };
    size_t m_line_length { 0 };
};

}
