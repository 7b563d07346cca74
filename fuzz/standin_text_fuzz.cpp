// The stand-in's UTF-8 helpers: counting, cutting and cleaning agree with one
// another on any bytes, and cleaned (and stored) text is always well formed
// and free of the characters it drops.

#include "check.h"

#include "text.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    using namespace qv::standin;
    auto text = qv::fuzz::text_of(data, size);

    std::size_t count = 0;
    std::string encoded;
    bool replaced = false;
    for (std::size_t offset = 0; offset < text.size(); ++count) {
        std::size_t before = offset;
        char32_t c = next_code_point(text, offset);
        QV_FUZZ_CHECK(offset > before && offset <= text.size() && offset - before <= 4);
        replaced = replaced || c == 0xFFFD;
        encoded += utf8_encode(c);
    }
    QV_FUZZ_CHECK(count == utf8_length(text));
    QV_FUZZ_CHECK(count <= text.size());
    QV_FUZZ_CHECK(is_valid_utf8(encoded));
    if (is_valid_utf8(text))
        QV_FUZZ_CHECK(encoded == text);
    else
        QV_FUZZ_CHECK(replaced);

    for (std::size_t limit : { std::size_t(0), std::size_t(1), count / 2, count }) {
        auto prefix = utf8_prefix_chars(text, limit);
        QV_FUZZ_CHECK(text.substr(0, prefix.size()) == prefix);
        QV_FUZZ_CHECK(utf8_length(prefix) == std::min(limit, count));
    }

    auto clean = strip_controls(text);
    QV_FUZZ_CHECK(is_valid_utf8(clean));
    QV_FUZZ_CHECK(clean.size() <= text.size());
    QV_FUZZ_CHECK(strip_controls(clean) == clean);
    for (std::size_t offset = 0; offset < clean.size();) {
        char32_t const c = next_code_point(clean, offset);
        QV_FUZZ_CHECK(!is_control(c));
        // Only the joiners that join something stay of the invisible ones.
        QV_FUZZ_CHECK(!is_invisible(c) || c == 0x200C || c == 0x200D);
    }
    // A text that cleans to nothing is blank.
    if (clean.find_first_not_of(" \t\r\n") == std::string::npos)
        QV_FUZZ_CHECK(is_blank(text));

    // A stored text of several lines is the cleaned text; one of one line
    // has no line break or tab either.
    QV_FUZZ_CHECK(stored_text(text, TextLines::Several) == clean);
    auto one_line = stored_text(text, TextLines::One);
    QV_FUZZ_CHECK(one_line.find_first_of("\t\n") == std::string::npos);
    QV_FUZZ_CHECK(stored_text(one_line, TextLines::One) == one_line);
    QV_FUZZ_CHECK(one_line.size() <= clean.size());

    auto lower = lowercase(clean);
    QV_FUZZ_CHECK(is_valid_utf8(lower));
    QV_FUZZ_CHECK(lowercase(lower) == lower);
    return 0;
}
