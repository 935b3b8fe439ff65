#include "link/address.h"

namespace qf {

namespace {

std::string starts_with_text() {
    return "The address starts with http:// or https://, like " + std::string(example_station);
}

std::string only_station_text() {
    return "The address is only the station's, like " + std::string(example_station) + ", with no path.";
}

std::string plain_http_text() {
    return "Plain http:// is only for this computer and private networks, like " +
           std::string(example_nearby_station) + ". For a station on the internet, use https://, like " +
           std::string(example_station) + ".";
}

bool nearby_ipv4(std::uint32_t address) {
    const unsigned a = address >> 24, b = (address >> 16) & 0xFF;
    return a == 127 || a == 10 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) ||
           (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool nearby_ipv6(const std::array<std::uint16_t, 8>& p) {
    const bool first_five_zero = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0;
    if (first_five_zero && p[5] == 0 && p[6] == 0 && p[7] == 1) return true;  // ::1
    if ((p[0] & 0xFE00) == 0xFC00) return true;                                // fc00::/7
    if ((p[0] & 0xFFC0) == 0xFE80) return true;                                // fe80::/10
    if (first_five_zero && p[5] == 0xFFFF)                                      // ::ffff:a.b.c.d
        return nearby_ipv4((std::uint32_t{p[6]} << 16) | p[7]);
    return false;
}

// The text must mean, to any reader, the host the rules judge. A browser's
// parser drops tabs and line breaks, reads "\" as "/", takes "https:host"
// and "https:///host" for "https://host", and decodes percent-escapes in a
// host; libcurl does none of that, so it would read
// "http://192.168.1.20\@evil.example/.." as a request to evil.example. So the
// text is exactly a scheme, "://", and a host with an optional port, with
// nothing a reader could take another way: no white space or control
// character, and none of "/ \ ? # @ %" after the "://".
std::expected<void, std::string> plain_shape(std::string_view text) {
    if (!blank_or_control_free(text)) return std::unexpected(starts_with_text());
    auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(starts_with_text());
    for (char c : text.substr(0, colon))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::unexpected(starts_with_text());
    std::string_view authority = text.substr(colon + 3);
    if (authority.find_first_of("/\\?#@%") != std::string_view::npos) return std::unexpected(only_station_text());
    return {};
}

// The rules, giving the parsed URL of a cleaned address.
std::expected<url::Url, std::string> judge(std::string_view cleaned) {
    auto url = url::parse(cleaned);
    if (!url) return std::unexpected(starts_with_text());
    if ((url->scheme != "http" && url->scheme != "https") || !url->host ||
        url->host->kind == url::Host::Kind::empty || !url->username.empty() || !url->password.empty() ||
        url->query || url->fragment || url->pathname() != "/")
        return std::unexpected(only_station_text());
    if (url->scheme == "http" && !is_nearby(*url->host)) return std::unexpected(plain_http_text());
    // Checked after the parse, so that an address with a path or a user
    // name still gets the sentence for that.
    if (auto shape = plain_shape(cleaned); !shape) return std::unexpected(shape.error());
    return std::move(*url);
}

// White space at both ends and trailing slashes go, again and again until
// neither is left ("https://radio.example.org /" loses both), so that
// cleaning a cleaned address never changes it.
std::string_view trimmed(std::string_view typed) {
    std::string_view text = typed;
    for (;;) {
        std::string_view before = text;
        text = trim_white_space(text);
        while (!text.empty() && text.back() == '/') text.remove_suffix(1);
        if (text == before) return text;
    }
}

} // namespace

bool is_nearby(const url::Host& host) {
    switch (host.kind) {
    case url::Host::Kind::domain: return host.name == "localhost";
    case url::Host::Kind::ipv4: return nearby_ipv4(host.ipv4);
    case url::Host::Kind::ipv6: return nearby_ipv6(host.ipv6);
    case url::Host::Kind::opaque:
    case url::Host::Kind::empty: return false;
    }
    return false;
}

std::expected<std::string, std::string> clean_url(std::string_view typed) {
    std::string_view text = trimmed(typed);
    auto judged = judge(text);
    if (!judged) return std::unexpected(judged.error());
    return std::string(text);
}

std::expected<StationEndpoint, std::string> station_endpoint(std::string_view address) {
    auto url = judge(trimmed(address));
    if (!url) return std::unexpected(url.error());
    StationEndpoint endpoint;
    endpoint.scheme = url->scheme;
    endpoint.host = url->host->serialize();
    endpoint.port = url->port ? *url->port : *url::default_port(url->scheme);
    endpoint.origin = url->scheme + "://" + url->host_port();
    return endpoint;
}

} // namespace qf
