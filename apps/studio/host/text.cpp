#include "text.h"

namespace qf {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Calls each(start, decoded) for every character of text, in order.
template <class Each> void each_char(std::string_view text, Each each) {
    for (std::size_t at = 0; at < text.size();) {
        Decoded c = decode_utf8(text, at);
        each(at, c);
        at += c.length;
    }
}

} // namespace

Decoded decode_utf8(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    // The well-formed sequences: the second byte's range depends on the lead,
    // which is what rules out overlong forms, surrogates and values past
    // U+10FFFF.
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return {replacement, i, false};
        const unsigned char next = byte(at + i);
        if (next < low || next > high) return {replacement, i, false};
        low = 0x80, high = 0xBF;
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length, true};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        Decoded c = decode_utf8(text, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

std::string as_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    each_char(bytes, [&](std::size_t at, const Decoded& c) {
        if (c.valid)
            out.append(bytes.substr(at, c.length));
        else
            out.append("\xEF\xBF\xBD");
    });
    return out;
}

bool blank_or_control_free(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        Decoded c = decode_utf8(text, at);
        if (!c.valid || c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F) || is_white_space(c.code)) return false;
        at += c.length;
    }
    return true;
}

bool visible_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c != '\t' && (c < 32 || c > 126)) return false;
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = text.size(), end = 0;
    each_char(text, [&](std::size_t at, const Decoded& c) {
        if (c.valid && is_white_space(c.code)) return;
        if (start == text.size()) start = at;
        end = at + c.length;
    });
    return start < end ? text.substr(start, end - start) : std::string_view();
}

std::string collapse_white_space(std::string_view text) {
    std::string joined;
    bool gap = false;
    each_char(text, [&](std::size_t at, const Decoded& c) {
        if (c.valid && is_white_space(c.code)) {
            gap = true;
            return;
        }
        if (gap && !joined.empty()) joined += ' ';
        gap = false;
        joined.append(text.substr(at, c.length));
    });
    return joined;
}

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    each_char(text, [&](std::size_t, const Decoded&) { ++count; });
    return count;
}

std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) at += decode_utf8(text, at).length;
    return std::string(text.substr(0, at));
}

} // namespace qf
