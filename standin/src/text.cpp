#include "text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qv::standin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes with ICU's checked reader; a negative value marks an ill-formed
// sequence.
UChar32 decode(std::string_view text, std::size_t& offset)
{
    auto const* bytes = reinterpret_cast<uint8_t const*>(text.data());
    std::size_t const length = text.size();
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    return c;
}

} // namespace

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        if (decode(text, offset) < 0)
            return false;
    }
    return true;
}

std::size_t utf8_length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count)
        decode(text, offset);
    return count;
}

char32_t next_code_point(std::string_view text, std::size_t& offset)
{
    UChar32 c = decode(text, offset);
    return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

std::string utf8_encode(char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    uint8_t out[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(out, length, c);
    return std::string(reinterpret_cast<char const*>(out), length);
}

std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_characters)
{
    std::size_t offset = 0;
    for (std::size_t count = 0; offset < text.size() && count < max_characters; ++count)
        decode(text, offset);
    return text.substr(0, offset);
}

std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    std::size_t end = max_bytes;
    // Back off over continuation bytes (10xxxxxx) to the start of the
    // character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool is_control(char32_t c)
{
    if (c < 0x20)
        return c != '\t' && c != '\n';
    if (c >= 0x7F && c <= 0x9F)
        return true;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string strip_controls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t start = offset;
        UChar32 c = decode(text, offset);
        if (c >= 0 && !is_control(static_cast<char32_t>(c)))
            out.append(text.substr(start, offset - start));
    }
    return out;
}

std::string stored_text(std::string_view text, TextLines lines)
{
    std::string out = strip_controls(text);
    if (lines == TextLines::One)
        std::erase_if(out, [](char c) { return c == '\t' || c == '\n'; });
    return out;
}

bool is_letter(char32_t c)
{
    return c <= 0x10FFFF && u_isalpha(static_cast<UChar32>(c));
}

bool is_mark(char32_t c)
{
    return c <= 0x10FFFF && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

std::string lowercase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t start = offset;
        UChar32 c = decode(text, offset);
        if (c < 0)
            out.append(text.substr(start, offset - start));
        else
            out += utf8_encode(static_cast<char32_t>(u_tolower(c)));
    }
    return out;
}

std::vector<std::string> lowercase_words(std::string_view text, std::string_view joiners)
{
    std::vector<std::string> out;
    std::string word;
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t const start = offset;
        char32_t const c = next_code_point(text, offset);
        bool const joins = c < 0x80 && joiners.find(static_cast<char>(c)) != std::string_view::npos;
        if (is_letter(c) || is_mark(c) || (c >= '0' && c <= '9') || joins) {
            word.append(text.substr(start, offset - start));
        } else if (!word.empty()) {
            out.push_back(lowercase(word));
            word.clear();
        }
    }
    if (!word.empty())
        out.push_back(lowercase(word));
    return out;
}

} // namespace qv::standin
