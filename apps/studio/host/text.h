// Text as the host reads it: UTF-8, Unicode White_Space, and the few rules
// built on them that the shelf, the address rules, the calendar files and
// the sign-in answers share. There is one decoder and one White_Space table,
// here; nothing else in the host walks UTF-8 by hand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qf {

// One character of a text, as decode finds it at a byte offset.
struct Decoded {
    char32_t code;      // the code point; U+FFFD when the bytes are not UTF-8
    std::size_t length; // the bytes it takes, at least 1
    bool valid;         // the bytes are a well-formed UTF-8 character
};

// Decodes the character at text[at] (at < text.size()). Bytes that are not
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included) make
// one invalid character of the longest start of a sequence they hold, as
// the Unicode standard and browsers count them: "\xE2\x82" is one, "\xFF\xFF"
// two.
Decoded decode_utf8(std::string_view text, std::size_t at);

// Unicode White_Space, the characters most languages' trim() removes.
bool is_white_space(char32_t c);

// Whether text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// The text with every run of bytes that is not UTF-8 shown as U+FFFD.
std::string as_utf8(std::string_view bytes);

// Whether text is well-formed UTF-8 without any white space (Unicode
// White_Space) or control character (C0, DEL, C1), NUL included.
bool blank_or_control_free(std::string_view text);

// Whether text is made of visible ASCII and tab only: header values that
// hold anything else count as absent.
bool visible_ascii(std::string_view text);

// The text without white space at either end. Every address, path and name
// the user types goes through this before anything else.
std::string_view trim_white_space(std::string_view text);
// The words of text joined by single spaces.
std::string collapse_white_space(std::string_view text);

// Counting characters: a character is a Unicode scalar value, and bytes that
// are not UTF-8 count as decode_utf8 reads them.
std::size_t count_chars(std::string_view text);
std::string first_chars(std::string_view text, std::size_t count);

} // namespace qf
