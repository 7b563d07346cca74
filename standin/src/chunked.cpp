/*
 * Decodes a chunked body as a state machine that can stop after any byte and go on with the next
 * call. Chunk data is copied in bulk, while framing is read one byte at a time, with the step and
 * its counters kept in members between calls. A size line leads to data and its CRLF, then to the
 * next size line; a size of zero leads to the trailer lines, and an empty line there ends the
 * body.
 */
#include "chunked.h"

#include "text/ascii.h"

#include <algorithm>
#include <cstring>

namespace qv::standin {

namespace {

// Control characters other than a tab never stand in a line of the framing.
bool is_line_control(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

} // namespace

bool is_token_char(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61).
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    // strchr also finds the string's closing zero, so a zero byte has to be ruled out first.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

size_t ChunkedDecoder::feed(std::string_view input, std::string& body)
{
    size_t i = 0;
    auto stop = [&](State state) {
        m_state = state;
        return i;
    };
    // Once the state has left More, further calls read nothing and return 0.
    while (i < input.size() && m_state == State::More) {
        if (m_step == Step::Data) {
            // The minimum is taken in 64 bits, so a large m_left is not cut short before the
            // comparison.
            auto n = static_cast<size_t>(std::min<uint64_t>(m_left, input.size() - i));
            body.append(input.data() + i, n);
            m_decoded += n;
            m_left -= n;
            i += n;
            if (m_left == 0)
                m_step = Step::DataCr;
            continue;
        }
        auto const c = static_cast<unsigned char>(input[i++]);
        switch (m_step) {
        case Step::Size:
            if (int v = hex_value(c); v >= 0) {
                // Sixteen digits hold any 64-bit size; more are refused
                // rather than wrapped.
                if (++m_size_digits > 16)
                    return stop(State::Malformed);
                // Each digit shifts the size by four bits: "1a" gives 1, then 1 * 16 + 10 = 26.
                m_size = m_size << 4 | static_cast<uint64_t>(v);
                ++m_line_bytes;
                break;
            }
            if (m_size_digits == 0)
                return stop(State::Malformed);
            // m_decoded never passes m_max_body, so the subtraction cannot wrap. With a limit of
            // 100 and 90 decoded, a chunk of 10 fits and 11 is refused.
            if (m_size > m_max_body - m_decoded)
                return stop(State::TooLarge);
            // The byte that ended the digits still has to be judged, hence the fall through. No
            // digit may follow a blank: "1 0" is malformed.
            m_step = Step::SizeEnd;
            [[fallthrough]];
        case Step::SizeEnd:
            if (++m_line_bytes > kMaxLineBytes)
                return stop(State::Malformed);
            if (c == ' ' || c == '\t') {
                if (++m_extra_bytes > kMaxExtraBytes)
                    return stop(State::Malformed);
                break;
            }
            if (c == ';')
                m_step = Step::Extension;
            else if (c == '\r')
                m_step = Step::SizeLf;
            else
                return stop(State::Malformed);
            break;
        case Step::Extension:
            if (++m_line_bytes > kMaxLineBytes)
                return stop(State::Malformed);
            if (c == '\r')
                m_step = Step::SizeLf;
            else if (is_line_control(c) || ++m_extra_bytes > kMaxExtraBytes)
                return stop(State::Malformed);
            break;
        case Step::SizeLf:
            if (c != '\n')
                return stop(State::Malformed);
            if (m_size == 0) {
                m_step = Step::TrailerLine;
                m_trailer_line = 0;
                m_trailer_named = false;
            } else {
                m_step = Step::Data;
                m_left = m_size;
            }
            // Reset for the next size line. m_extra_bytes is left alone because its limit covers
            // the whole body.
            m_size = 0;
            m_size_digits = 0;
            m_line_bytes = 0;
            break;
        // Not reached, as data is handled before the switch.
        case Step::Data:
            break;
        case Step::DataCr:
            if (c != '\r')
                return stop(State::Malformed);
            m_step = Step::DataLf;
            break;
        case Step::DataLf:
            if (c != '\n')
                return stop(State::Malformed);
            m_step = Step::Size;
            break;
        case Step::TrailerLine:
            if (++m_extra_bytes > kMaxExtraBytes)
                return stop(State::Malformed);
            if (c == '\r') {
                // A trailer field is a name, a colon and a value.
                if (m_trailer_line > 0 && !m_trailer_named)
                    return stop(State::Malformed);
                m_step = Step::TrailerLf;
                break;
            }
            if (is_line_control(c))
                return stop(State::Malformed);
            // The name needs at least one token character before its colon, so ":x" and a line
            // starting with a blank are refused. After the colon, only control characters are.
            if (!m_trailer_named) {
                if (c == ':' && m_trailer_line > 0)
                    m_trailer_named = true;
                else if (!is_token_char(c))
                    return stop(State::Malformed);
            }
            ++m_trailer_line;
            break;
        case Step::TrailerLf:
            if (c != '\n')
                return stop(State::Malformed);
            // An empty line ends the body, and i stands just past its LF: for "0\r\n\r\nGET" the
            // answer is 5, leaving "GET" to the caller.
            if (m_trailer_line == 0) {
                m_state = State::Done;
                return i;
            }
            m_step = Step::TrailerLine;
            m_trailer_line = 0;
            m_trailer_named = false;
            break;
        }
    }
    return i;
}

} // namespace qv::standin
