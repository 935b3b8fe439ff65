// Absolute URLs read the way a browser reads them (the WHATWG URL rules), so
// that what the program judges about an address is what a browser, and the
// user, would see in it. There is no base URL: relative references are not
// something a user types into this program.
#pragma once

#include "text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

namespace url {

struct Host {
    enum class Kind {
        domain, // name: lower-case ASCII, non-ASCII labels already in punycode
        ipv4,   // ipv4
        ipv6,   // ipv6, eight 16-bit pieces
        opaque, // name: the host of a non-special URL, percent-encoded
        empty,  // a file URL's host, or "foo://"
    };
    Kind kind = Kind::empty;
    std::string name;
    std::uint32_t ipv4 = 0;
    std::array<std::uint16_t, 8> ipv6{};

    // As it appears in a serialised URL: IPv4 dotted, IPv6 in brackets and
    // compressed.
    std::string serialize() const;
};

struct Url {
    std::string scheme;                // lower case, without the ":"
    std::string username, password;    // percent-encoded; empty when absent
    std::optional<Host> host;          // none for "mailto:x"
    std::optional<std::uint16_t> port; // none when absent or the scheme's default
    std::vector<std::string> path;     // segments, percent-encoded
    std::optional<std::string> opaque_path; // set for "mailto:x" and the like
    std::optional<std::string> query;  // without the "?"; "" for a bare "?"
    std::optional<std::string> fragment;

    bool special() const;
    std::string href() const;     // the whole URL, serialised
    std::string pathname() const; // "/a/b", or the opaque path
    std::string host_port() const; // "host[:port]", or "" without a host
};

bool is_special(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses the host of a URL, given as it stands between "//" (and any user
// name) and the port or path; special says whether the scheme is one of the
// special ones, whose hosts are domains or IP addresses.
std::optional<Host> parse_host(std::string_view input, bool special);

// Every "%" followed by two hex digits read as the byte it encodes; any
// other "%" kept as it is.
std::string percent_decode(std::string_view s);

// Parses input as an absolute URL; nothing when a browser would refuse it
// (text that is not UTF-8 is refused too).
std::optional<Url> parse(std::string_view input);

} // namespace url
} // namespace qf
