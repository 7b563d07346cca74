#include "text.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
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

bool is_invisible(char32_t c)
{
    if (c > 0x10FFFF)
        return false;
    if ((c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == 0x00AD || c == 0x034F
        || c == 0x180E || c == 0x2028 || c == 0x2029)
        return true;
    // The Hangul fillers, which show nothing on their own.
    if (c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0)
        return true;
    // Tag characters, and the noncharacters.
    if (c >= 0xE0000 && c <= 0xE007F)
        return true;
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

namespace {

bool is_pictographic(UChar32 c)
{
    return c > 0 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool is_letter_or_mark(UChar32 c)
{
    return c > 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// The scripts whose letters a zero-width joiner or non-joiner shapes
// (cursive joining, conjuncts and half forms).
bool script_uses_joiners(UChar32 c)
{
    UErrorCode error = U_ZERO_ERROR;
    switch (uscript_getScript(c, &error)) {
    case USCRIPT_ARABIC:
    case USCRIPT_SYRIAC:
    case USCRIPT_NKO:
    case USCRIPT_MONGOLIAN:
    case USCRIPT_DEVANAGARI:
    case USCRIPT_BENGALI:
    case USCRIPT_GURMUKHI:
    case USCRIPT_GUJARATI:
    case USCRIPT_ORIYA:
    case USCRIPT_TAMIL:
    case USCRIPT_TELUGU:
    case USCRIPT_KANNADA:
    case USCRIPT_MALAYALAM:
    case USCRIPT_SINHALA:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
    case USCRIPT_TIBETAN:
        return true;
    default:
        return false;
    }
}

// Whether a joiner between `before` (the last character kept) and `after`
// does its work: U+200D inside an emoji sequence, U+200C or U+200D between
// the letters of a script that needs them.
bool joins(char32_t joiner, UChar32 before, UChar32 after)
{
    bool const emoji_before = is_pictographic(before) || before == 0xFE0F || (before >= 0x1F3FB && before <= 0x1F3FF);
    if (joiner == 0x200D && emoji_before && is_pictographic(after))
        return true;
    return is_letter_or_mark(before) && is_letter_or_mark(after) && script_uses_joiners(after);
}

} // namespace

std::string strip_controls(std::string_view text)
{
    std::vector<UChar32> points;
    points.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        UChar32 c = decode(text, offset);
        if (c >= 0)
            points.push_back(c);
    }
    std::string out;
    out.reserve(text.size());
    UChar32 kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto const c = static_cast<char32_t>(points[i]);
        UChar32 const next = i + 1 < points.size() ? points[i + 1] : 0;
        if (is_control(c))
            continue;
        if (c == 0x200C || c == 0x200D) {
            if (!joins(c, kept, next))
                continue;
        } else if (is_invisible(c)) {
            continue;
        } else if (is_mark(c) && (kept == 0 || u_isUWhiteSpace(kept))) {
            // A combining mark with no character to sit on.
            continue;
        }
        out += utf8_encode(c);
        kept = points[i];
    }
    return out;
}

bool is_blank(std::string_view text)
{
    // What cleaning leaves of it is white space alone.
    std::string const clean = strip_controls(text);
    for (std::size_t offset = 0; offset < clean.size();) {
        if (!u_isUWhiteSpace(decode(clean, offset)))
            return false;
    }
    return true;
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
