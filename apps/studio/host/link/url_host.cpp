// Hosts as the URL rules read them: IPv6 in brackets, IPv4 in any of the
// numeric forms browsers accept (0x7f.1, 0177.0.0.1, 2130706433, 127.1), and
// domain names, mapped to ASCII through UTS #46 as browsers do.
#include "link/url.h"

#include <unicode/uidna.h>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace qf::url {

namespace {

// Returned by the IPv6 parser's at() past the end of its input; it cannot collide with a byte,
// since bytes are read as 0 to 255.
constexpr int eof = -1;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after is_hex or is_digit has passed; c | 0x20 folds an upper-case letter to lower
// case, so 'B' and 'b' both give 11.
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Only ASCII A to Z change; bytes of UTF-8 text pass through untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// An opaque host keeps every character but controls and non-ASCII bytes.
void encode_c0(std::string& out, char c) {
    // Bytes outside printable ASCII become %XX in upper-case hex; for example, 0x7F becomes "%7F"
    // and the UTF-8 lead byte 0xC3 becomes "%C3".
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E) {
        out += c;
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

bool forbidden_host(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// Checked on the name after mapping, so a "%" or control byte that survives percent-decoding still
// refuses the host.
bool forbidden_domain(unsigned char c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// ---- IPv4 ----

// One dotted part: decimal, 0x-hexadecimal or 0-octal. Values too large to
// matter are kept at a ceiling past 2^32 instead of overflowing.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
    // An empty part such as the middle of "1..2" is no number, so both ends_in_number and
    // parse_ipv4 reject it.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    // "0x" alone strips to nothing, the loop never runs, and it reads as 0.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : s) {
        int d;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        else if (radix == 10 && is_digit(c)) d = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        else return std::nullopt;
        value = value * radix + d;
        // The ceiling lies above every limit parse_ipv4 checks, the largest being 2^32, so an
        // overlong part is still refused rather than wrapping.
        if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
    }
    return value;
}

// Always yields at least one part: "" gives {""}, and "a." gives {"a", ""}.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Whether the host must be read as an IPv4 address: its last label (a final
// empty label aside) is a number.
bool ends_in_number(std::string_view s) {
    // For "example.com." the trailing empty label is dropped and "com" is tested; for "foo.09" the
    // all-digit test answers true, so the host is read as IPv4 and then refused, because "09" is
    // bad octal.
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    // One trailing dot is allowed, so "1.2.3.4." parses; a lone "" stays and fails in ipv4_number.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    // Every part but the last is a single byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    std::uint64_t last = numbers.back();
    // With n parts, the last fills the remaining 5 - n bytes. For "127.1", n = 2, so the last part
    // must be below 2^24, and the address is (127 << 24) + 1, which is 127.0.0.1.
    if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

// ---- IPv6 ----

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view s) {
    // piece is the next slot to fill; compress is the slot where "::" stood, or -1 when there was
    // none.
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : eof; };

    // A leading colon is only valid as "::".
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != eof) {
        if (piece == 8) return std::nullopt;
        // A colon at the head of a piece is the second colon of "::"; a second "::" is refused.
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits are read; a fifth is then neither '.', ':' nor the end, and is
        // refused below.
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p, ++length;
        }
        if (at(p) == '.') {
            // An IPv4 tail fills the last two pieces.
            if (length == 0) return std::nullopt;
            // The digits just read are read again as the first decimal part of a dotted IPv4 tail.
            p -= length;
            // The tail needs two free pieces.
            if (piece > 6) return std::nullopt;
            int seen = 0;
            while (at(p) != eof) {
                int part = -1;
                if (seen > 0) {
                    if (at(p) == '.' && seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    int n = at(p) - '0';
                    if (part == -1) part = n;
                    else if (part == 0) return std::nullopt; // no leading zeros
                    else part = part * 10 + n;
                    if (part > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + part);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            // The tail filled its own pieces, so the break skips the store below.
            if (seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single trailing colon, as in "1:", is refused; "1::" is handled at the top of the
            // loop.
            if (at(p) == eof) return std::nullopt;
        } else if (at(p) != eof) {
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        // Pieces written after the "::" are moved to the end. For "1::2", the pieces are [1, 0, 2]
        // with compress 2 and piece 3, so one swap of slot 7 with slot 2 gives 1:0:0:0:0:0:0:2.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece, --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces becomes "::".
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best) best = j - i, compress = i;
        i = j == i ? i + 1 : j;
    }
    std::string out;
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // Later pieces already end with ':', so one more colon makes "::"; [1,0,0,0,0,0,0,2]
            // becomes "1::2", and [1,0,0,0,0,0,0,0] becomes "1::".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char buf[8];
        // Lower-case hex with no leading zeros; a 16-bit value needs at most four characters and
        // the terminator.
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(a[i]));
        out += buf;
        if (i != 7) out += ':';
    }
    return out;
}

// ---- domains ----

// UTS #46 ToASCII as the URL standard configures it: no hyphen checks, no
// STD3 rules, non-transitional, bidi and joiner checks on, DNS lengths not
// checked. This is the ICU call browsers themselves make.
std::optional<std::string> uts46_to_ascii(const std::string& domain) {
    struct Closer {
        void operator()(UIDNA* p) const { uidna_close(p); }
    };
    // Opened once on first use; if opening fails the pointer is null and every non-ASCII domain is
    // refused.
    static const std::unique_ptr<UIDNA, Closer> idna = [] {
        UErrorCode err = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &err);
        return std::unique_ptr<UIDNA, Closer>(U_SUCCESS(err) ? p : nullptr);
    }();
    constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // The cap keeps the sizes within the int32 casts below.
    if (!idna || domain.size() > (1u << 20)) return std::nullopt;

    // A first guess at the size; on overflow ICU reports the length it needs, so the second
    // attempt has room.
    std::string out(domain.size() * 2 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        std::int32_t n = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()),
                                                out.data(), static_cast<std::int32_t>(out.size()), &info, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        // Any reported error outside the ignored set refuses the name.
        if (U_FAILURE(err) || (info.errors & ~ignored) != 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    // An all-ASCII name is only lower-cased, "xn--" labels included: that is
    // what browsers do, and it keeps a name the DNS accepts from being refused.
    bool ascii = true;
    for (unsigned char c : domain) ascii = ascii && c < 0x80;

    std::string result;
    if (ascii) {
        result = lower(domain);
    } else {
        auto mapped = uts46_to_ascii(domain);
        if (!mapped) return std::nullopt;
        result = std::move(*mapped);
    }
    // A name that maps to nothing, "" included, is refused.
    if (result.empty()) return std::nullopt;
    for (unsigned char c : result)
        if (forbidden_domain(c)) return std::nullopt;
    return result;
}

} // namespace

// For example, "a%2Fb" becomes "a/b", while "%zz" and a trailing "%4" stay as they are.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<Host> parse_host(std::string_view input, bool special) {
    Host host;
    if (!input.empty() && input.front() == '[') {
        // Also refuses a lone "[" and a missing closing bracket.
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return std::nullopt;
        host.kind = Host::Kind::ipv6;
        host.ipv6 = *v6;
        return host;
    }
    if (!special) {
        for (unsigned char c : input)
            if (forbidden_host(c)) return std::nullopt;
        // An empty non-special host is Kind::empty, and its name stays "".
        host.kind = input.empty() ? Host::Kind::empty : Host::Kind::opaque;
        for (char c : input) encode_c0(host.name, c);
        return host;
    }
    // A percent-decoded name that is not UTF-8 would decode to U+FFFD, which
    // no domain may hold.
    std::string domain = percent_decode(input);
    // The UTF-8 check comes before the mapping, so ICU is never handed bytes that are not UTF-8.
    if (!is_utf8(domain)) return std::nullopt;
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    // A name ending in a number is an IPv4 address or nothing; it never falls back to being a
    // domain.
    if (ends_in_number(*ascii)) {
        auto v4 = parse_ipv4(*ascii);
        if (!v4) return std::nullopt;
        host.kind = Host::Kind::ipv4;
        host.ipv4 = *v4;
        return host;
    }
    host.kind = Host::Kind::domain;
    host.name = std::move(*ascii);
    return host;
}

std::string Host::serialize() const {
    switch (kind) {
    case Kind::ipv4:
        return std::to_string(ipv4 >> 24) + "." + std::to_string((ipv4 >> 16) & 0xFF) + "." +
               std::to_string((ipv4 >> 8) & 0xFF) + "." + std::to_string(ipv4 & 0xFF);
    case Kind::ipv6: return "[" + serialize_ipv6(ipv6) + "]";
    case Kind::domain:
    case Kind::opaque: return name;
    case Kind::empty: return "";
    }
    return "";
}

} // namespace qf::url
