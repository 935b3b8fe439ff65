// The station address rules: which addresses a user may give for a station,
// and where the program then connects for one. https may go anywhere; plain
// http only to this computer or a private network, where nobody on the
// internet can read the key on its way.
#pragma once

#include "link/url.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qf {

// The examples inside the refusal texts.
inline constexpr std::string_view example_station = "https://radio.example.org";
inline constexpr std::string_view example_nearby_station = "http://192.168.1.20:8080";

// Every address the user gives passes through here. The cleaned address is
// the text without white space at its ends and without trailing slashes,
// exactly as typed (letter case and port kept); the failure is the sentence
// shown to the user.
std::expected<std::string, std::string> clean_url(std::string_view typed);

// Whether a parsed host is this computer or a private network: "localhost",
// the loopback, private, link-local and shared (100.64/10) IPv4 ranges, and
// IPv6 loopback, unique-local, link-local and IPv4-mapped nearby addresses.
// It judges the host as a browser reads it, so 0x7f.1 is loopback.
bool is_nearby(const url::Host& host);

// Where the HTTP client connects for a station address. The stored address
// is the text as the user typed it, which another URL reader (libcurl) may
// read differently from the rules that judged it; origin is rebuilt from the
// judged parts in the one spelling every reader agrees on: lower-case scheme,
// a host that is a lower-case ASCII name (punycode), dotted IPv4 or
// compressed IPv6 in brackets, and a decimal port unless it is the default.
struct StationEndpoint {
    std::string scheme;  // "http" or "https"
    std::string host;    // as in origin, IPv6 in brackets
    std::uint16_t port;  // the port connected to, the default included
    std::string origin;  // scheme "://" host [":" port]

    // The address of a request: origin followed by path ("/api/v1/...").
    std::string url(std::string_view path) const { return origin + std::string(path); }
};

// Applies the address rules again and gives the endpoint of address; the
// failure is clean_url's.
std::expected<StationEndpoint, std::string> station_endpoint(std::string_view address);

} // namespace qf
