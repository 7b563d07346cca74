/*
 * Finds where HTTP/1.x requests and their chunked bodies end in a stream of bytes.
 * parse_request_head starts from the front of the buffer on every call and remembers nothing, so
 * after Incomplete the caller passes the same bytes again with more added. It decides the body's
 * framing only after the last header, because the headers that matter may come in any order.
 * ChunkedBodySkipper keeps its place between calls instead, so it must be given each byte once,
 * and a piece may end anywhere, even inside a chunk size.
 */
#include "http_request_head.h"

#include "text/ascii.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace qv {

namespace {

constexpr size_t kMaxChunkLine = 4096;

bool is_token_char(char c)
{
    // std::isalnum is undefined for negative values, which a plain char above 0x7f can be.
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Calls the visitor with each comma-separated, trimmed element of a list.
template <typename Visit> void for_each_element(std::string_view list, Visit visit)
{
    // An empty list visits nothing and "a,,b" visits "a", "" and "b". A trailing comma adds no
    // empty element, because the list is used up by then.
    while (!list.empty()) {
        auto comma = list.find(',');
        visit(trim(list.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
}

std::optional<uint64_t> parse_length(std::string_view text)
{
    // Eighteen digits are at most 999999999999999999, which fits in 64 bits, so the loop needs no
    // overflow check.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

bool parse_request_line(std::string_view line, RequestHead& head)
{
    auto first = line.find(' ');
    if (first == std::string_view::npos)
        return false;
    auto second = line.find(' ', first + 1);
    // There must be exactly two spaces. "GET / HTTP/1.1" has them at 3 and 5, which leaves "/" as
    // the target.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return false;
    auto method = line.substr(0, first);
    auto target = line.substr(first + 1, second - first - 1);
    auto version = line.substr(second + 1);
    if (!is_token(method) || target.empty())
        return false;
    for (char c : target) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return false;
    }
    if (version == "HTTP/1.1")
        head.minor_version = 1;
    else if (version == "HTTP/1.0")
        head.minor_version = 0;
    else
        return false;
    head.method = std::string(method);
    head.target = std::string(target);
    // This is the version's default; a Connection header read later can change it.
    head.keep_alive = head.minor_version == 1 ? KeepAlive::Yes : KeepAlive::No;
    return true;
}

}

ParsedHead parse_request_head(std::string_view buffer)
{
    ParsedHead parsed;
    auto& head = parsed.head;
    auto malformed = [&parsed] {
        parsed.state = HeadState::Malformed;
        return parsed;
    };

    size_t position = 0;
    bool request_line_seen = false;
    std::optional<uint64_t> content_length;
    bool chunked = false;
    bool transfer_encoding = false;

    for (;;) {
        auto end = buffer.find('\n', position);
        if (end == std::string_view::npos) {
            // A line without its end is worth waiting for only while the head can still fit the
            // limit.
            if (buffer.size() > kMaxRequestHead)
                return malformed();
            return parsed;
        }
        // The limit counts from the start of the buffer, so skipped empty lines use it up too.
        if (end + 1 > kMaxRequestHead)
            return malformed();
        auto line = buffer.substr(position, end - position);
        position = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The explicit length keeps the NUL in the search set. The CR of a CRLF is already
        // removed, so one found here stands inside the line.
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
            return malformed();

        if (!request_line_seen) {
            // Empty lines before a request are allowed and skipped.
            if (line.empty())
                continue;
            if (!parse_request_line(line, head))
                return malformed();
            request_line_seen = true;
            continue;
        }

        if (line.empty())
            break;
        // Folded continuation lines are no longer HTTP.
        if (line.front() == ' ' || line.front() == '\t')
            return malformed();
        auto colon = line.find(':');
        // The name is tested untrimmed, so a space before the colon, as in "Host : a", is refused.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon)))
            return malformed();
        auto name = line.substr(0, colon);
        auto value = trim(line.substr(colon + 1));

        if (equals_ci(name, "Content-Length")) {
            auto length = parse_length(value);
            // A repeated Content-Length is accepted only when it gives the same number.
            if (!length || (content_length && *content_length != *length))
                return malformed();
            content_length = length;
        } else if (equals_ci(name, "Transfer-Encoding")) {
            transfer_encoding = true;
            // Each element overwrites the flag, so the last coding decides: "gzip, chunked" leaves
            // it true, while "chunked, gzip" leaves it false and is refused below.
            for_each_element(value, [&chunked](std::string_view coding) { chunked = equals_ci(coding, "chunked"); });
        } else if (equals_ci(name, "Connection")) {
            // HTTP/1.1 already defaults to keep-alive, so there only "close" has an effect, and
            // nothing later undoes it.
            for_each_element(value, [&head](std::string_view option) {
                if (equals_ci(option, "close"))
                    head.keep_alive = KeepAlive::No;
                else if (equals_ci(option, "keep-alive") && head.minor_version == 0)
                    head.keep_alive = KeepAlive::Yes;
            });
        }
    }

    // A body whose end the two headers would place differently is refused:
    // a proxy in front could read it otherwise than this server does.
    if (transfer_encoding && (content_length || !chunked))
        return malformed();
    // A Content-Length of 0 leaves the framing at None, the same as a request with no body header.
    if (chunked) {
        head.framing = BodyFraming::Chunked;
    } else if (content_length && *content_length > 0) {
        head.framing = BodyFraming::Length;
        head.content_length = *content_length;
    }
    // position is now just past the empty line, where the body or the next request begins.
    head.size = position;
    parsed.state = HeadState::Complete;
    return parsed;
}

// A state machine over single bytes, except that chunk data is skipped in one step. Once the state
// is Finished or Malformed it takes nothing more and returns 0.
size_t ChunkedBodySkipper::feed(std::string_view input)
{
    size_t taken = 0;
    auto fail = [this] { m_state = State::Malformed; };
    while (taken < input.size() && m_state == State::Reading) {
        if (m_step == Step::Data) {
            // With 26 bytes left in the chunk and 10 in the input, this takes 10 and leaves 16 for
            // the next call.
            auto skip = static_cast<size_t>(std::min<uint64_t>(m_chunk_left, input.size() - taken));
            taken += skip;
            m_chunk_left -= skip;
            if (m_chunk_left == 0)
                m_step = Step::DataEnd;
            continue;
        }

        char c = input[taken++];
        // Counts the bytes of the current size or trailer line across calls; chunk data is not
        // counted.
        if (++m_line_length > kMaxChunkLine) {
            fail();
            break;
        }
        auto end_of_size_line = [this] {
            m_line_length = 0;
            // A chunk of size 0 is the last one and has no data, so trailers or the final empty
            // line follow.
            m_step = m_chunk_left == 0 ? Step::TrailerStart : Step::Data;
        };
        switch (m_step) {
        case Step::Size:
            if (int digit = hex_value(c); digit >= 0) {
                // Fifteen hex digits stay below 2 to the power of 60, so the sum cannot overflow.
                // Leading zeros count as digits.
                if (++m_size_digits > 15) {
                    fail();
                    break;
                }
                // "1a" gives 1, then 1 * 16 + 10 = 26.
                m_chunk_left = m_chunk_left * 16 + static_cast<uint64_t>(digit);
            } else if (m_size_digits == 0) {
                fail();
            } else if (c == ';' || c == ' ' || c == '\t') {
                m_step = Step::Extension;
            } else if (c == '\r') {
                m_step = Step::SizeLineEnd;
            } else if (c == '\n') {
                end_of_size_line();
            } else {
                fail();
            }
            break;
        case Step::Extension:
            if (c == '\r')
                m_step = Step::SizeLineEnd;
            else if (c == '\n')
                end_of_size_line();
            break;
        case Step::SizeLineEnd:
            if (c == '\n')
                end_of_size_line();
            else
                fail();
            break;
        case Step::DataEnd:
            if (c == '\r')
                m_step = Step::DataEndLf;
            else if (c == '\n')
                m_step = Step::Size;
            else
                fail();
            // m_chunk_left is already 0 here, so with the digit count cleared the next size starts
            // afresh.
            m_size_digits = 0;
            m_line_length = 0;
            break;
        case Step::DataEndLf:
            if (c == '\n')
                m_step = Step::Size;
            else
                fail();
            m_line_length = 0;
            break;
        case Step::TrailerStart:
            // An empty line here ends the body; any other first byte opens a trailer line, whose
            // content is ignored. "0\r\n\r\n" passes through here to FinalLf and finishes after 5
            // bytes.
            if (c == '\r')
                m_step = Step::FinalLf;
            else if (c == '\n')
                m_state = State::Finished;
            else
                m_step = Step::Trailer;
            break;
        case Step::Trailer:
            if (c == '\r') {
                m_step = Step::TrailerLf;
            } else if (c == '\n') {
                m_step = Step::TrailerStart;
                m_line_length = 0;
            }
            break;
        case Step::TrailerLf:
            if (c == '\n')
                m_step = Step::TrailerStart;
            else
                fail();
            m_line_length = 0;
            break;
        case Step::FinalLf:
            if (c == '\n')
                m_state = State::Finished;
            else
                fail();
            break;
        case Step::Data:
            break;
        }
    }
    return taken;
}

}
