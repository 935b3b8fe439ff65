// The one UTF-8 reader and White_Space table every text rule of the host uses:
// what counts as a character, how bytes that are not UTF-8 are counted and
// shown, and which characters are white space.
#include "text.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(Utf8, DecodesCharactersAndCountsBrokenRunsAsTheStandardDoes) {
    const struct {
        const char* what;
        std::string text;
        char32_t code;
        std::size_t length;
        bool valid;
    } cases[] = {
        {"ASCII", "a", U'a', 1, true},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2, true},
        {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3, true},
        {"four bytes", "\xF0\x9F\x8E\x99", U'\U0001F399', 4, true},
        {"the last scalar value", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        // A byte that can start nothing is one broken character of its own.
        {"a lone continuation byte", "\x80", 0xFFFD, 1, false},
        {"a byte UTF-8 never uses", "\xFF", 0xFFFD, 1, false},
        {"an overlong lead", "\xC0\x80", 0xFFFD, 1, false},
        {"an overlong three-byte form", "\xE0\x80\x80", 0xFFFD, 1, false},
        {"a surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
        // The start of a sequence that breaks off is one broken character.
        {"cut short at the end", "\xE2\x82", 0xFFFD, 2, false},
        {"cut short by ASCII", "\xE2\x82" "A", 0xFFFD, 2, false},
        {"a four-byte start cut short", "\xF0\x9F\x8E", 0xFFFD, 3, false},
    };
    for (const auto& c : cases) {
        Decoded got = decode_utf8(c.text, 0);
        EXPECT_EQ(got.code, c.code) << c.what;
        EXPECT_EQ(got.length, c.length) << c.what;
        EXPECT_EQ(got.valid, c.valid) << c.what;
        EXPECT_EQ(is_utf8(c.text), c.valid && c.length == c.text.size()) << c.what;
    }
}

TEST(Utf8, ShowsEveryBrokenRunAsOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"Radio \xC3\xA9t\xC3\xA9", "Radio \xC3\xA9t\xC3\xA9"},
        {"Disk \xFF full", "Disk " + r + " full"},
        {"a\xE2\x82", "a" + r},
        {"\xE2\x82" "A", r + "A"},
        {"\xED\xA0\x80", r + r + r},
        {"\xFF\xFF", r + r},
    };
    for (const auto& c : cases) EXPECT_EQ(as_utf8(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(count_chars("a\xE2\x82" "b"), 3u);
}

TEST(WhiteSpace, IsUnicodeWhiteSpaceAndNothingElse) {
    for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                       0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // Look-alikes that are not White_Space: zero-width space, the Mongolian
    // vowel separator, the byte-order mark, and the control characters
    // around the first range.
    for (char32_t c : {0x08, 0x0E, 0x1F, 0x200B, 0x180E, 0xFEFF, 0x2060})
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);

    EXPECT_EQ(trim_white_space("\u3000 \u00A0Radio One\u2028\t"), "Radio One");
    EXPECT_EQ(trim_white_space("\xFF Radio \xFF"), "\xFF Radio \xFF"); // broken bytes are not white space
    EXPECT_EQ(trim_white_space(" \u2003 "), "");
    EXPECT_TRUE(blank_or_control_free("radio.example.org:8443"));
    for (const std::string& refused : std::initializer_list<std::string>{"a b", "a\u00A0b", "a\u0085b", "a\x7F", std::string("a\0b", 3), "a\xFF"})
        EXPECT_FALSE(blank_or_control_free(refused)) << refused;
}

TEST(VisibleAscii, TakesPrintableAsciiAndTabOnly) {
    EXPECT_TRUE(visible_ascii("https://radio.example.org/login?next=%2F"));
    EXPECT_TRUE(visible_ascii("a\tb"));
    for (const std::string& refused : std::initializer_list<std::string>{"a\nb", "a\rb", "a\x7F", "caf\xC3\xA9", std::string("a\0b", 3)})
        EXPECT_FALSE(visible_ascii(refused)) << refused;
}

} // namespace
} // namespace qf
