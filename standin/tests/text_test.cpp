/*
 * Checks with small byte strings how UTF-8 text is validated, measured, cut, cleaned and split
 * into words. A test either runs a table of cases through one loop or makes its calls one by one,
 * and none leaves state for another. Two ideas recur: an ill-formed sequence counts as a character
 * of its own, and a character that draws nothing is dropped unless its neighbours give it a
 * purpose.
 */
#include "text.h"

#include <gtest/gtest.h>

namespace qv::standin {
namespace {

// Ill-formed input has a length too: a bad sequence counts as one character, and where it ends
// depends on which bytes could still belong together. E5 AD is a correct start that lacks its
// third byte, so the two count as one. C0 can start nothing, so C0 AF counts as two, and A0 may
// not follow ED, so the surrogate counts as three.
TEST(Utf8Text, counts_code_points_and_tells_well_formed_from_ill_formed)
{
    struct Case {
        std::string_view bytes;
        bool valid;
        std::size_t length;
    };
    // The case with a NUL gives its length of 3 by hand, because a view made from the plain
    // literal would end at the NUL.
    Case const cases[] = {
        { "", true, 0 },
        { "plain", true, 5 },
        { "\xc3\xa9t\xc3\xa9", true, 3 }, // "été"
        { "\xe5\xad\xa6\xe7\xbf\x92", true, 2 }, // two CJK characters
        { "\xf0\x9f\x98\x80!", true, 2 }, // an emoji beyond the first plane
        { std::string_view("a\0b", 3), true, 3 },
        { "\x80", false, 1 }, // a lone trail byte
        { "\xc0\xaf", false, 2 }, // an overlong "/"
        { "\xed\xa0\x80", false, 3 }, // a surrogate
        { "\xf4\x90\x80\x80", false, 4 }, // past U+10FFFF
        { "\xe5\xad", false, 1 }, // cut short: one bad sequence
        { "x\xe5\xady", false, 3 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(utf8_length(c.bytes), c.length);
    }
}

TEST(Utf8Text, decodes_encodes_and_cuts_at_whole_characters)
{
    // Characters of one, two, three and four bytes and then a bad byte: 11 bytes in all, with code
    // points starting at offsets 0, 1, 3, 6 and 10.
    std::string_view text = "a\xc3\xa9\xe5\xad\xa6\xf0\x9f\x98\x80\xff";
    std::size_t offset = 0;
    std::u32string decoded;
    // next_code_point moves the offset past what it read, a bad byte included; the loop would
    // never end if it stood still on 0xFF.
    while (offset < text.size())
        decoded += next_code_point(text, offset);
    EXPECT_EQ(decoded, std::u32string(U"a\u00e9\u5b66\U0001F600\uFFFD"));
    std::string encoded;
    // The fifth code point is left out because U+FFFD encodes as three bytes of its own and not as
    // the 0xFF it came from.
    for (char32_t c : decoded.substr(0, 4))
        encoded += utf8_encode(c);
    EXPECT_EQ(encoded, text.substr(0, text.size() - 1));
    EXPECT_EQ(utf8_encode(0xD800), "\xef\xbf\xbd");
    EXPECT_EQ(utf8_encode(0x110000), "\xef\xbf\xbd");

    // This limit counts code points, so 3 takes 1 + 2 + 3 = 6 bytes. A limit beyond the end gives
    // the text back unchanged, bad last byte included.
    EXPECT_EQ(utf8_prefix_chars(text, 0), "");
    EXPECT_EQ(utf8_prefix_chars(text, 2), "a\xc3\xa9");
    EXPECT_EQ(utf8_prefix_chars(text, 3), "a\xc3\xa9\xe5\xad\xa6");
    EXPECT_EQ(utf8_prefix_chars(text, 99), text);

    // This limit counts bytes, and a character that does not fit whole is left out. With 5 the
    // result is 3 bytes long, as the next character needs three more; with 6 it just fits.
    EXPECT_EQ(utf8_prefix_bytes(text, 0), "");
    EXPECT_EQ(utf8_prefix_bytes(text, 2), "a"); // "é" would be cut
    EXPECT_EQ(utf8_prefix_bytes(text, 5), "a\xc3\xa9");
    EXPECT_EQ(utf8_prefix_bytes(text, 6), "a\xc3\xa9\xe5\xad\xa6");
    EXPECT_EQ(utf8_prefix_bytes(text, 10), text.substr(0, 10));
    EXPECT_EQ(utf8_prefix_bytes(text, 99), text);
}

// Line feed and tab stay while a carriage return goes. Of a terminal colour sequence only the
// escape byte is dropped, which leaves "[31m" as plain text.
TEST(Utf8Text, strips_control_and_reordering_characters_and_ill_formed_bytes)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Some literals are split because a hex escape takes in any hex digits that follow, so a "b"
    // right after \x8b would become part of it. The length 12 is one more than the characters
    // spelt out: it takes in the literal's closing NUL, which must be dropped as well.
    Case const cases[] = {
        { "line one\n\tline two", "line one\n\tline two" },
        { std::string_view("a\0b\x1b[31mc\r\x7f", 12), "ab[31mc" },
        { "\xc2\x85next\xc2\x9b", "next" }, // C1 controls
        { "\xe2\x80\xaeLearn", "Learn" }, // right-to-left override
        { "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad|\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9|"
          "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
            "||" },
        { "caf\xc3\xa9 \xe5\xad\xa6 \xf0\x9f\x91\x8d", "caf\xc3\xa9 \xe5\xad\xa6 \xf0\x9f\x91\x8d" },
        { "ok\xff\xc0\xafok", "okok" },
        // Invisible characters: zero-width space, non-joiner and joiner out
        // of place, word joiner, BOM, soft hyphen, separators, Hangul
        // fillers, tags, noncharacters.
        { "a\xe2\x80\x8b"
          "b\xe2\x80\x8c"
          "c\xe2\x80\x8d"
          "d\xe2\x81\xa0"
          "e\xef\xbb\xbf",
            "abcde" },
        { "soft\xc2\xadhy\xe2\x80\xa8phen\xe2\x80\xa9", "softhyphen" },
        { "\xe3\x85\xa4\xef\xbe\xa0\xe1\x85\x9f\xe1\x85\xa0name", "name" },
        { "flag\xf3\xa0\x81\xa7\xf3\xa0\x81\xbf", "flag" },
        { "x\xef\xb7\x90\xef\xbf\xbe\xf4\x8f\xbf\xbfy", "xy" },
        // A combining mark with nothing to sit on; one on a letter stays.
        { "\xcc\x81lone and e\xcc\x81", "lone and e\xcc\x81" },
        { "a \xcc\x81"
          "b",
            "a b" },
        // U+200D inside an emoji sequence (family, with skin tone and
        // presentation selector) stays, at its ends it goes.
        { "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
            "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" },
        { "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x94\xa5",
            "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x94\xa5" },
        { "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5",
            "\xe2\x9d\xa4\xef\xb8\x8f\xe2\x80\x8d\xf0\x9f\x94\xa5" },
        { "\xe2\x80\x8d\xf0\x9f\x91\x8d\xe2\x80\x8d", "\xf0\x9f\x91\x8d" },
        // U+200C/U+200D between the letters of a script that needs them
        // (Persian "mi-khaham", Devanagari half forms) stay; in Latin they go.
        { "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85",
            "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85" },
        { "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7", "\xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7" },
        { "pay\xe2\x80\x8cpal", "paypal" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(strip_controls(c.in), c.out);
    }
}

// Kept cases must come back byte for byte, while dropped ones lose their invisible part. Often the
// neighbour alone decides: U+200D stays after the Arabic letter U+0647, which joins to the one
// after it, and goes after U+0627, which does not.
TEST(Utf8Text, invisible_characters_stay_only_inside_the_sequences_that_need_them)
{
    struct Case {
        char const* what;
        std::string in;
        std::string out;
    };
    // Tag characters mirror ASCII at an offset of 0xE0000, so U+E0067 is "g" (0x67). These two
    // spell "gbeng" and "gbsct", and U+E007F ends the code.
    std::string const england = "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F";
    std::string const scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    // "ignores" spelt in tags after the black flag: a word no one sees.
    std::string const hidden = "\U0001F3F4\U000E0069\U000E0067\U000E006E\U000E006F\U000E0072\U000E0065\U000E0073"
                               "\U000E007F";
    std::string const marks_500 = [] {
        std::string s = "e";
        for (int i = 0; i < 500; ++i)
            s += "\u0301";
        return s;
    }();
    // The cut counts bytes: 1 for the letter and 2 for each mark, so 61 bytes keep thirty whole
    // marks.
    std::string const marks_30 = marks_500.substr(0, 1 + 30 * 2);
    Case const kept[] = {
        { "flag of England", england, england },
        { "flag of Scotland between words", "Go " + scotland + "!", "Go " + scotland + "!" },
        { "subdivision with a digit", "\U0001F3F4\U000E0066\U000E0072\U000E0037\U000E0035\U000E007F",
            "\U0001F3F4\U000E0066\U000E0072\U000E0037\U000E0035\U000E007F" },
        { "pirate flag", "\U0001F3F4\u200D\u2620\uFE0F", "\U0001F3F4\u200D\u2620\uFE0F" },
        { "keycap", "#\uFE0F\u20E3", "#\uFE0F\u20E3" },
        { "text-style emoji", "\u2764\uFE0E", "\u2764\uFE0E" },
        { "ideographic variant", "\u8FBB\U000E0100", "\u8FBB\U000E0100" },
        { "Malayalam chillu at the end", "\u0D05\u0D35\u0D28\u0D4D\u200D", "\u0D05\u0D35\u0D28\u0D4D\u200D" },
        { "Malayalam chillu before a blank", "\u0D28\u0D4D\u200D \u0D35", "\u0D28\u0D4D\u200D \u0D35" },
        { "Sinhala yansaya", "\u0D9A\u0DCA\u200D\u0DBA", "\u0D9A\u0DCA\u200D\u0DBA" },
        { "Arabic final joiner", "\u0647\u200D", "\u0647\u200D" },
        { "Arabic final joiner past a vowel mark", "\u0628\u064E\u200D 1", "\u0628\u064E\u200D 1" },
        { "Arabic joiner before a letter", "\u200D\u0647", "\u200D\u0647" },
        { "Mongolian vowel separator", "\u182D\u1823\u1837\u180E\u1820", "\u182D\u1823\u1837\u180E\u1820" },
        { "Arabic number sign", "\u0600\u0661\u0662", "\u0600\u0661\u0662" },
        { "thirty marks on a letter", marks_30, marks_30 },
    };
    // The visible text survives: a flag with a bad tag code becomes a bare black flag. Of three
    // selectors or three joiners in a row the first is kept, and of 500 marks the last 470 go
    // while the "x" after them stays.
    Case const dropped[] = {
        { "deprecated format characters", "a\u206Ab\u206Bc\u206Cd\u206De\u206Ef\u206F", "abcdef" },
        { "interlinear annotation", "\uFFF9a\uFFFAb\uFFFB", "ab" },
        { "musical and hieroglyph format controls", "a\U0001D173b\U00013430c", "abc" },
        { "Khmer inherent vowel and grapheme joiner", "\u1780\u17B4a\u034Fb", "\u1780ab" },
        { "language tag", "a\U000E0001\U000E0065\U000E006Eb", "ab" },
        { "tags without a flag", "flag\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", "flag" },
        { "a code too short", "\U0001F3F4\U000E0067\U000E007F", "\U0001F3F4" },
        { "a code too long", hidden, "\U0001F3F4" },
        { "a code never ended", "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067 x", "\U0001F3F4 x" },
        { "upper-case tags", "\U0001F3F4\U000E0047\U000E0042\U000E0045\U000E004E\U000E0047\U000E007F", "\U0001F3F4" },
        { "a selector on a letter that has no variants", "a\uFE0F", "a" },
        { "a second selector", "\u2764\uFE0F\uFE0F\uFE0E", "\u2764\uFE0F" },
        { "a selector with nothing to vary", "\uFE0F \uFE0Fx", " x" },
        { "a joiner after a letter that joins nothing after it", "\u0627\u200D", "\u0627" },
        { "a Latin joiner", "a\u200D", "a" },
        { "a run of joiners", "\u0915\u094D\u200D\u200D\u200C\u0937", "\u0915\u094D\u200D\u0937" },
        { "a separator outside Mongolian", "a\u180Eb", "ab" },
        { "past thirty marks on a letter", marks_500 + "x", marks_30 + "x" },
    };
    for (auto const& c : kept) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(strip_controls(c.in), c.out);
    }
    for (auto const& c : dropped) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(strip_controls(c.in), c.out);
        // Cleaning the result again must change nothing, although dropping characters brings new
        // neighbours together. The kept cases need no such check, as their output equals their
        // input.
        EXPECT_EQ(strip_controls(c.out), c.out);
    }
}

// Blank is judged by what can be seen and not by category. U+0600 is a format character but draws
// a sign, so it is not blank; U+2800 is a symbol but draws nothing, so it is.
TEST(Utf8Text, a_text_of_only_characters_that_look_blank_is_blank)
{
    struct Case {
        std::string_view in;
        bool blank;
    };
    Case const cases[] = {
        { "", true },
        { " \t\r\n", true },
        { "\xe2\x80\x8b", true }, // zero-width space
        { "\xe2\x81\xa0\xef\xbb\xbf\xe2\x80\x8d", true }, // word joiner, BOM, joiner
        { "\xc2\xa0\xe3\x80\x80\xe3\x85\xa4", true }, // no-break space, ideographic space, filler
        { "\xe2\x80\xae\x1b", true },
        { "\xcc\x81 \xcc\x81", true }, // combining marks with nothing to sit on
        // Symbols that draw nothing, format characters, and a mark on a
        // blank.
        { "\u2800", true },
        { "\uFFFC", true },
        { "\U0001D159", true },
        { " \u2800\u0301\u206A\uFFF9\uFFFC\U0001D159\u3000", true },
        { "\u2800x", false },
        { "\u0600", false },
        { "\xe2\x80\x8b"
          "A",
            false },
        { "\xf0\x9f\x91\x8d", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(is_blank(c.in), c.blank);
    }
}

// A line break is removed and not turned into a blank, so "one" and "line" run together when one
// line is asked for. The form with several lines keeps line feeds and tabs, even at the ends of
// the text, but still loses the carriage return.
TEST(Utf8Text, a_stored_text_of_one_line_loses_its_line_breaks_and_tabs_too)
{
    struct Case {
        std::string_view in;
        std::string_view one_line;
        std::string_view several_lines;
    };
    Case const cases[] = {
        { "line one\r\n\tline two", "line oneline two", "line one\n\tline two" },
        { "a\xe2\x80\xaegpj.exe", "agpj.exe", "agpj.exe" },
        { "\xe2\x81\xa6x\xe2\x81\xa9\xc2\x85\x01y\x7f", "xy", "xy" },
        { "\n\t\n", "", "\n\t\n" },
        { "caf\xc3\xa9 \xf0\x9f\x91\x8d", "caf\xc3\xa9 \xf0\x9f\x91\x8d", "caf\xc3\xa9 \xf0\x9f\x91\x8d" },
        { "ok\xff\xed\xa0\x80ok", "okok", "okok" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(stored_text(c.in, TextLines::One), c.one_line);
        EXPECT_EQ(stored_text(c.in, TextLines::Several), c.several_lines);
    }
}

TEST(Utf8Text, letters_and_marks_come_from_the_unicode_category)
{
    for (char32_t c : std::u32string_view(U"aZ\u00e9\u00df\u0416\u05d0\u0628\u0915\u5b66\u3042\ud55c\U00020000"))
        EXPECT_TRUE(is_letter(c)) << static_cast<uint32_t>(c);
    // U+00D7, the multiplication sign, sits among the accented Latin letters, so a check by range
    // would wrongly take it in. Digits are not letters, be they ASCII or Arabic (U+0660).
    for (char32_t c : std::u32string_view(U" 09_-.!\u00a0\u00d7\u2014\u202e\u200e\u0660\U0001F600\uFFFD"))
        EXPECT_FALSE(is_letter(c)) << static_cast<uint32_t>(c);
    EXPECT_FALSE(is_letter(0x110000));
    // Marks may be non-spacing, like U+0301, or spacing, like U+093F; both count.
    EXPECT_TRUE(is_mark(0x0301)); // combining acute accent
    EXPECT_TRUE(is_mark(0x093F)); // Devanagari vowel sign
    EXPECT_FALSE(is_mark('a'));
    EXPECT_EQ(lowercase("Learn \xc3\x89T\xc3\x89 \xd0\x96"), "learn \xc3\xa9t\xc3\xa9 \xd0\xb6");
}

// Characters that strip_controls would drop part words here: 0xFF and U+202E separate "ab", "cd"
// and "ef", where cleaning the text first would run them into one word. Repeats are kept, so "C++
// and C#" without joiners gives "c" twice.
TEST(Utf8Text, words_are_letters_marks_digits_and_the_given_joiners_in_lower_case)
{
    struct Case {
        std::string_view text;
        std::string_view joiners;
        std::vector<std::string> words;
    };
    // Octal escapes end after three digits, so \377 can stand right before "cd", which a hex
    // escape would read as more digits. The Devanagari and CJK characters have nothing between
    // them and so form one word.
    Case const cases[] = {
        { "", "", {} },
        { "  Don't STOP, web3!", "'", { "don't", "stop", "web3" } }, // blanks and punctuation part words
        { "Don't", "", { "don", "t" } }, // no joiners: the apostrophe parts too
        { "C++ and C# (c-sharp)", "+#-", { "c++", "and", "c#", "c-sharp" } }, // joiners stay inside words
        { "C++ and C#", "", { "c", "and", "c" } },
        // "ÉTÉ", a tab, a Devanagari letter with its vowel sign and a CJK character
        { "\303\211T\303\211\t\340\244\225\340\244\277\345\255\246", "",
            { "\303\251t\303\251", "\340\244\225\340\244\277\345\255\246" } },
        { "ab\377cd\342\200\256ef", "", { "ab", "cd", "ef" } }, // an ill-formed byte and an override part words
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(lowercase_words(c.text, c.joiners), c.words);
    }
}

} // namespace
} // namespace qv::standin
