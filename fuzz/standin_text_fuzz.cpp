// The stand-in's UTF-8 helpers: counting, cutting and cleaning agree with one
// another on any bytes; cleaned (and stored) text is always well formed,
// cleans to itself, keeps invisible characters only where a sequence needs
// them and marks only on a character that shows; a text is blank only when
// all it shows looks blank.

#include "check.h"

#include "text.h"

#include <algorithm>

namespace {

using namespace qv::standin;

std::u32string code_points(std::string_view text)
{
    std::u32string out;
    for (std::size_t offset = 0; offset < text.size();)
        out += next_code_point(text, offset);
    return out;
}

std::u32string without_marks(std::u32string text)
{
    std::erase_if(text, [](char32_t c) { return is_mark(c); });
    return text;
}

bool is_joiner(char32_t c)
{
    return c == 0x200C || c == 0x200D || c == 0x180E;
}

bool is_selector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D)
        || c == 0x180F;
}

bool is_tag(char32_t c)
{
    return c >= 0xE0000 && c <= 0xE007F;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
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
    std::u32string const kept = code_points(clean);
    char32_t base = 0;
    std::size_t marks = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        char32_t const c = kept[i];
        char32_t const before = i > 0 ? kept[i - 1] : 0;
        QV_FUZZ_CHECK(!is_control(c));
        // Of the invisible characters stay one joiner in a row, one
        // variation selector on a visible character, and the tags of a
        // flag: the black flag, two to seven tags, the cancel tag.
        if (is_joiner(c))
            QV_FUZZ_CHECK(!is_joiner(before));
        else if (is_selector(c))
            QV_FUZZ_CHECK(before != 0 && !is_mark(before) && !looks_blank(before));
        else if (is_tag(c) && !is_tag(before)) {
            std::size_t end = i;
            while (end < kept.size() && is_tag(kept[end]))
                ++end;
            QV_FUZZ_CHECK(before == 0x1F3F4 && kept[end - 1] == 0xE007F && end - i >= 4 && end - i <= 8);
        } else
            QV_FUZZ_CHECK(!is_invisible(c) || is_tag(c));
        // Every combining mark sits on a character that shows, thirty at
        // most on one.
        if (is_mark(c)) {
            QV_FUZZ_CHECK(base != 0 && !looks_blank(base) && ++marks <= 30);
        } else if (!is_joiner(c) && !is_tag(c)) {
            base = c;
            marks = 0;
        }
    }

    // Without invisible and control characters, only marks go.
    std::u32string const all = code_points(text);
    bool const only_visible
        = is_valid_utf8(text) && std::ranges::none_of(all, [](char32_t c) { return is_control(c) || is_invisible(c); });
    if (only_visible)
        QV_FUZZ_CHECK(without_marks(all) == without_marks(kept));

    // A text is blank when all that cleaning leaves of it looks blank; one
    // holding a character that shows, not a mark, is not.
    bool const blank = is_blank(text);
    QV_FUZZ_CHECK(blank == is_blank(clean));
    QV_FUZZ_CHECK(blank == std::ranges::all_of(kept, [](char32_t c) { return looks_blank(c); }));
    if (is_valid_utf8(text)
        && std::ranges::any_of(all, [](char32_t c) { return !looks_blank(c) && !is_mark(c) && !is_control(c); }))
        QV_FUZZ_CHECK(!blank);

    // A stored text of several lines is the cleaned text; one of one line
    // is the text cleaned without its line breaks and tabs.
    QV_FUZZ_CHECK(stored_text(text, TextLines::Several) == clean);
    auto one_line = stored_text(text, TextLines::One);
    QV_FUZZ_CHECK(one_line.find_first_of("\t\n") == std::string::npos);
    QV_FUZZ_CHECK(stored_text(one_line, TextLines::One) == one_line);
    if (is_valid_utf8(text)) {
        std::string unbroken(text);
        std::erase_if(unbroken, [](char c) { return c == '\t' || c == '\n'; });
        QV_FUZZ_CHECK(one_line == strip_controls(unbroken));
    }

    auto lower = lowercase(clean);
    QV_FUZZ_CHECK(is_valid_utf8(lower));
    QV_FUZZ_CHECK(lowercase(lower) == lower);
    return 0;
}
