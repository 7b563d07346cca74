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
    return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL);
}

bool is_invisible(char32_t c)
{
    if (c > 0x10FFFF)
        return false;
    auto const p = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(p, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
        || u_hasBinaryProperty(p, UCHAR_NONCHARACTER_CODE_POINT))
        return true;
    switch (u_charType(p)) {
    case U_FORMAT_CHAR:
        // The number signs that span the digits after them are seen.
        return !u_hasBinaryProperty(p, UCHAR_PREPENDED_CONCATENATION_MARK);
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

bool looks_blank(char32_t c)
{
    if (c > 0x10FFFF)
        return false;
    // Braille pattern blank, object replacement character, musical symbol
    // null notehead: symbols that draw nothing, which no property names.
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || is_invisible(c) || c == 0x2800 || c == 0xFFFC || c == 0x1D159;
}

namespace {

constexpr UChar32 kZeroWidthNonJoiner = 0x200C;
constexpr UChar32 kZeroWidthJoiner = 0x200D;
constexpr UChar32 kMongolianVowelSeparator = 0x180E;
constexpr UChar32 kWavingBlackFlag = 0x1F3F4;
constexpr UChar32 kCancelTag = 0xE007F;
constexpr std::size_t kMaxMarksPerCharacter = 30;

bool is_mark_point(UChar32 c)
{
    return c > 0 && is_mark(static_cast<char32_t>(c));
}

bool is_letter_or_mark(UChar32 c)
{
    return c > 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool is_pictographic(UChar32 c)
{
    return c > 0 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool is_variation_selector(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR);
}

// The invisible characters that join or part the letters around them.
bool is_joiner(UChar32 c)
{
    return c == kZeroWidthNonJoiner || c == kZeroWidthJoiner || c == kMongolianVowelSeparator;
}

// The tag characters a flag's subdivision code is spelt in (lower-case
// letters and digits) and the cancel tag that ends it.
bool is_tag_letter(UChar32 c)
{
    return c >= 0xE0061 && c <= 0xE007A;
}

bool is_tag_digit(UChar32 c)
{
    return c >= 0xE0030 && c <= 0xE0039;
}

bool is_flag_tag(UChar32 c)
{
    return is_tag_letter(c) || is_tag_digit(c) || c == kCancelTag;
}

// Invisible characters that stay where they belong to a sequence: joiners,
// variation selectors and a flag's tags.
bool may_stay_in_sequence(UChar32 c)
{
    return is_joiner(c) || is_variation_selector(c) || is_flag_tag(c);
}

bool is_script(UChar32 c, UScriptCode script)
{
    UErrorCode error = U_ZERO_ERROR;
    return c > 0 && uscript_getScript(c, &error) == script;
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

// Drops the combining marks with no character to sit on (at the start, or
// after a character that looks blank) and those past the most one
// character carries. Joiners and tags are passed over: they carry no marks
// and end no run of them.
std::vector<UChar32> without_stray_marks(std::vector<UChar32> const& points)
{
    std::vector<UChar32> out;
    out.reserve(points.size());
    UChar32 base = 0;
    std::size_t marks = 0;
    for (UChar32 const c : points) {
        if (is_mark_point(c)) {
            if (base == 0 || looks_blank(static_cast<char32_t>(base)) || marks == kMaxMarksPerCharacter)
                continue;
            ++marks;
        } else if (!is_joiner(c) && !is_flag_tag(c)) {
            base = c;
            marks = 0;
        }
        out.push_back(c);
    }
    return out;
}

// Whether a variation selector picks a form of `base`, the character right
// before it: text or emoji style of an emoji, a standardized variant of a
// letter or symbol, an ideographic variant, a Mongolian free variant.
bool varies(UChar32 selector, UChar32 base)
{
    if (base <= 0 || is_mark_point(base) || is_joiner(base) || is_flag_tag(base)
        || looks_blank(static_cast<char32_t>(base)))
        return false;
    if (selector == 0xFE0E || selector == 0xFE0F)
        return u_hasBinaryProperty(base, UCHAR_EMOJI);
    if (selector >= 0xFE00 && selector <= 0xFE0D)
        return (U_GET_GC_MASK(base) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_S_MASK | U_GC_P_MASK)) != 0;
    if (selector >= 0xE0100 && selector <= 0xE01EF)
        return u_hasBinaryProperty(base, UCHAR_UNIFIED_IDEOGRAPH);
    return is_script(base, USCRIPT_MONGOLIAN) && u_isalpha(base);
}

// Keeps a variation selector only right after a character it varies, so one
// at most on each.
std::vector<UChar32> with_selectors_on_their_bases(std::vector<UChar32> const& points)
{
    std::vector<UChar32> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!is_variation_selector(points[i]) || (i > 0 && varies(points[i], points[i - 1])))
            out.push_back(points[i]);
    }
    return out;
}

// Whether the tags spell a flag's subdivision code and end it: a region
// (two letters or three digits), one to four letters or digits, the cancel
// tag.
bool is_subdivision_flag(std::vector<UChar32> const& points, std::size_t begin, std::size_t end)
{
    std::size_t const length = end - begin;
    if (length < 4 || points[end - 1] != kCancelTag)
        return false;
    bool const letters = is_tag_letter(points[begin]) && is_tag_letter(points[begin + 1]);
    bool const digits
        = is_tag_digit(points[begin]) && is_tag_digit(points[begin + 1]) && is_tag_digit(points[begin + 2]);
    std::size_t const region = letters ? 2 : digits ? 3 : 0;
    std::size_t const suffix = length - 1 - region;
    if (region == 0 || suffix < 1 || suffix > 4)
        return false;
    for (std::size_t i = begin + region; i + 1 < end; ++i) {
        if (!is_tag_letter(points[i]) && !is_tag_digit(points[i]))
            return false;
    }
    return true;
}

// Keeps the tags of a flag of a country's part (the black flag, its code in
// tags, the cancel tag) and drops every other tag, which would hide text.
std::vector<UChar32> with_flag_tags(std::vector<UChar32> const& points)
{
    std::vector<UChar32> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size();) {
        if (!is_flag_tag(points[i])) {
            out.push_back(points[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < points.size() && is_flag_tag(points[end]))
            ++end;
        if (i > 0 && points[i - 1] == kWavingBlackFlag && is_subdivision_flag(points, i, end))
            out.insert(out.end(), points.begin() + static_cast<std::ptrdiff_t>(i),
                points.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return out;
}

// How a character joins its neighbours in a cursive script.
UJoiningType joining_type(UChar32 c)
{
    return c > 0 ? static_cast<UJoiningType>(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE)) : U_JT_NON_JOINING;
}

// What a joiner sits between: the characters right beside it and, for
// cursive joining, the letters beside it past the marks (which a join
// passes over).
struct Neighbours {
    UChar32 before = 0;
    UChar32 after = 0;
    UChar32 letter_before = 0;
    UChar32 letter_after = 0;
};

bool passed_over_in_joining(UChar32 c)
{
    return is_joiner(c) || joining_type(c) == U_JT_TRANSPARENT;
}

Neighbours neighbours_of(std::vector<UChar32> const& points, std::size_t begin, std::size_t end)
{
    Neighbours n;
    if (begin > 0)
        n.before = points[begin - 1];
    if (end < points.size())
        n.after = points[end];
    for (std::size_t i = begin; i > 0; --i) {
        if (!passed_over_in_joining(points[i - 1])) {
            n.letter_before = points[i - 1];
            break;
        }
    }
    for (std::size_t i = end; i < points.size(); ++i) {
        if (!passed_over_in_joining(points[i])) {
            n.letter_after = points[i];
            break;
        }
    }
    return n;
}

// Whether a joiner does its work where it stands: U+200D inside an emoji
// sequence, after a virama (a half form or a chillu) or beside a letter of
// a cursive script that joins towards it (a final or initial form shown
// alone); U+200C or U+200D between the letters of a script that needs
// them; the Mongolian vowel separator between Mongolian letters.
bool joins(UChar32 joiner, Neighbours const& n)
{
    if (joiner == kMongolianVowelSeparator)
        return is_script(n.before, USCRIPT_MONGOLIAN) && is_letter_or_mark(n.before)
            && is_script(n.after, USCRIPT_MONGOLIAN) && u_isalpha(n.after);
    if (joiner == kZeroWidthJoiner) {
        bool const emoji_before
            = is_pictographic(n.before) || n.before == 0xFE0F || (n.before >= 0x1F3FB && n.before <= 0x1F3FF);
        if (emoji_before && is_pictographic(n.after))
            return true;
        if (n.before > 0 && u_getCombiningClass(n.before) == 9)
            return true;
        auto const before = joining_type(n.letter_before);
        auto const after = joining_type(n.letter_after);
        if (before == U_JT_DUAL_JOINING || before == U_JT_LEFT_JOINING || after == U_JT_DUAL_JOINING
            || after == U_JT_RIGHT_JOINING)
            return true;
    }
    return is_letter_or_mark(n.before) && is_letter_or_mark(n.after) && script_uses_joiners(n.after);
}

// Keeps of each run of joiners the first that does its work, if any.
std::vector<UChar32> with_joiners_that_join(std::vector<UChar32> const& points)
{
    std::vector<UChar32> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size();) {
        if (!is_joiner(points[i])) {
            out.push_back(points[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < points.size() && is_joiner(points[end]))
            ++end;
        Neighbours const n = neighbours_of(points, i, end);
        for (std::size_t k = i; k < end; ++k) {
            if (joins(points[k], n)) {
                out.push_back(points[k]);
                break;
            }
        }
        i = end;
    }
    return out;
}

} // namespace

namespace {

// Cleans the text as strip_controls() says; a text of one line loses its
// tabs and line breaks first, as the controls, so that what stands on
// either side of one meets as if it had never been there.
std::string cleaned(std::string_view text, TextLines lines)
{
    // Each step drops only what the next ones pass over, so a cleaned text
    // cleans to itself.
    std::vector<UChar32> points;
    points.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        UChar32 const c = decode(text, offset);
        if (c < 0 || is_control(static_cast<char32_t>(c)))
            continue;
        if (lines == TextLines::One && (c == '\t' || c == '\n'))
            continue;
        if (is_invisible(static_cast<char32_t>(c)) && !may_stay_in_sequence(c))
            continue;
        points.push_back(c);
    }
    points = with_joiners_that_join(with_flag_tags(with_selectors_on_their_bases(without_stray_marks(points))));
    std::string out;
    out.reserve(text.size());
    for (UChar32 const c : points)
        out += utf8_encode(static_cast<char32_t>(c));
    return out;
}

} // namespace

std::string strip_controls(std::string_view text)
{
    return cleaned(text, TextLines::Several);
}

bool is_blank(std::string_view text)
{
    // What cleaning leaves of it only looks blank.
    std::string const clean = strip_controls(text);
    for (std::size_t offset = 0; offset < clean.size();) {
        if (!looks_blank(next_code_point(clean, offset)))
            return false;
    }
    return true;
}

std::string stored_text(std::string_view text, TextLines lines)
{
    return cleaned(text, lines);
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
