#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

// UTF-8 text as the service counts and cleans it. Limits stated in
// characters count code points, never bytes.

// Whether the bytes are well-formed UTF-8: no stray trail bytes, overlong
// forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The number of code points; each ill-formed sequence counts as one.
std::size_t utf8_length(std::string_view text);

// The code point that starts at `offset`, moving `offset` past it. An
// ill-formed sequence answers U+FFFD and moves past its longest bad prefix
// (at least one byte). `offset` must be below text.size().
char32_t next_code_point(std::string_view text, std::size_t& offset);

// The UTF-8 of one code point (U+FFFD for a surrogate or a value past
// U+10FFFF).
std::string utf8_encode(char32_t c);

// At most `max_characters` whole code points from the front.
std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_characters);

// The longest start of the text of at most `max_bytes` bytes that does not
// end inside a UTF-8 character, for limits stated in bytes.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes);

// Control characters that do not belong in stored or quoted text: C0
// (but for tab and line feed), DEL, C1, and the marks and overrides that
// reorder text (the Bidi_Control property).
bool is_control(char32_t c);

// Characters that show nothing and only hide or split what a text seems to
// say, by their Unicode properties: every default-ignorable code point (the
// zero-width ones, joiners, variation selectors, tags, the Hangul fillers,
// the soft hyphen), every format character (category Cf) but the number
// signs that span the digits after them (Prepended_Concatenation_Mark), the
// line and paragraph separators, and the noncharacters.
bool is_invisible(char32_t c);

// Characters that show nothing where they stand: white space (of any
// script), the invisible ones, and the symbols that draw nothing (U+2800
// braille pattern blank, U+FFFC object replacement character, U+1D159
// musical symbol null notehead).
bool looks_blank(char32_t c);

// The text without the characters is_control() and is_invisible() name,
// nor the combining marks with no character to sit on (at the start or
// after a character that looks_blank()) or past the 30th on one character.
// Of the invisible characters stay only those of a sequence that needs
// them: one variation selector on a character it varies; the tags of a
// subdivision flag (U+1F3F4, a region and subdivision code in tag letters
// and digits, U+E007F); and of each run of joiners the first that joins,
// U+200D inside an emoji sequence, after a virama or beside a letter of a
// cursive script that joins towards it, U+200C/U+200D between the letters
// of a script that joins or forms conjuncts with them, U+180E between
// Mongolian letters. Ill-formed bytes are dropped too, so the answer is
// always valid UTF-8, and a cleaned text cleans to itself.
std::string strip_controls(std::string_view text);

// Whether every character strip_controls() leaves of the text
// looks_blank(): such a text is blank where text is required.
bool is_blank(std::string_view text);

// How a stored text keeps its lines: names and titles are one line;
// descriptions, comments and reports keep their line breaks and tabs.
enum class TextLines { One, Several };

// A text as it is stored from a request: cleaned as strip_controls() says,
// and in a one-line text without tabs and line breaks either, dropped as
// the controls are (so a mark after a line break sits on the character
// before it).
std::string stored_text(std::string_view text, TextLines lines);

// Letters by their Unicode category (Lu, Ll, Lt, Lm, Lo), in any script.
bool is_letter(char32_t c);

// Combining marks (Mn, Mc, Me): the vowel signs and accents that are part of
// a word in many scripts.
bool is_mark(char32_t c);

// The text with each code point in its simple lower-case form; ill-formed
// bytes stay as they are.
std::string lowercase(std::string_view text);

// The lower-case words of the text, in order: runs of letters and marks (by
// their Unicode category), ASCII digits and the ASCII characters in
// `joiners` (such as "'" for "don't" or "+#" for "c++" and "c#"). Anything
// else, ill-formed bytes too, parts words.
std::vector<std::string> lowercase_words(std::string_view text, std::string_view joiners);

} // namespace qv::standin
