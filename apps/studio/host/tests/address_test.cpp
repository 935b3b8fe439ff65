// The station address rules as the user meets them, and the endpoint the HTTP
// client connects to for an accepted address.
#include "link/address.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

namespace qf {
namespace {

const std::string starts_with = "The address starts with http:// or https://, like https://radio.example.org";
const std::string only_station = "The address is only the station's, like https://radio.example.org, with no path.";
const std::string plain_http = "Plain http:// is only for this computer and private networks, like "
                               "http://192.168.1.20:8080. For a station on the internet, use https://, like "
                               "https://radio.example.org.";

struct Case {
    std::string typed;
    std::string expected; // the cleaned address, or the refusal text
    bool accepted;
};

Case ok(std::string typed, std::string cleaned) { return {std::move(typed), std::move(cleaned), true}; }
Case ok(const char* typed) { return {typed, typed, true}; }
Case refused(std::string typed, const std::string& text) { return {std::move(typed), text, false}; }

TEST(CleanUrl, FollowsTheAddressRules) {
    const Case cases[] = {
        // Trimming: white space at the ends (Unicode too), then every trailing slash.
        ok("  https://radio.example.org/  ", "https://radio.example.org"),
        ok("https://radio.example.org///", "https://radio.example.org"),
        ok("\t\u00A0https://radio.example.org/\u3000\n", "https://radio.example.org"),
        // ... again and again, so that no white space is left before a slash.
        ok("https://radio.example.org /", "https://radio.example.org"),
        ok("https://radio.example.org/ /\t", "https://radio.example.org"),
        // Kept exactly as typed: letter case, port, the default port too.
        ok("HTTPS://Radio.Example.ORG"),
        ok("HTTP://LocalHost:8080/", "HTTP://LocalHost:8080"),
        ok("http://localhost:80"),
        ok("https://radio.example.org:8443"),
        ok("https://b\u00FCcher.example"),

        // Not a URL at all.
        refused("radio.example.org", starts_with),
        refused("", starts_with),
        refused("   ", starts_with),
        refused("https://", starts_with),
        refused("http://[::1", starts_with),
        refused("https://radio.example.org:65536", starts_with),
        refused("http://localhost:80a", starts_with),
        refused("https://radio example.org", starts_with),

        // Only the station: scheme, user info, query, fragment, path.
        refused("ftp://radio.example.org", only_station),
        refused("localhost:8080", only_station), // a URL with the scheme "localhost"
        refused("https://radio.example.org/studio", only_station),
        refused("https://radio.example.org/studio/", only_station),
        refused("https://radio.example.org?x=1", only_station),
        refused("https://radio.example.org/?", only_station),
        refused("https://radio.example.org#top", only_station),
        refused("https://dj@radio.example.org", only_station),
        refused("https://dj:secret@radio.example.org", only_station),
        refused("https://:secret@radio.example.org", only_station),
        refused("http://127.0.0.1:8080@radio.example.org", only_station),
        refused("http://127.0.0.1\\@radio.example.org", only_station), // "\" ends the host: a path

        // Plain http: names.
        ok("http://localhost:8080"),
        ok("http://LOCALHOST"),
        refused("http://studio.localhost", plain_http),
        refused("http://localhost.", plain_http),
        refused("http://radio", plain_http),
        refused("http://radio.example.org", plain_http),
        refused("http://127.0.0.1.example.org", plain_http),
        // Plain http: IPv4, read as a browser reads it.
        ok("http://192.168.1.20:8080"),
        ok("http://127.0.0.2"),
        ok("http://10.1.2.3"),
        ok("http://169.254.0.9"),
        ok("http://172.16.0.1"),
        ok("http://172.31.255.255"),
        ok("http://100.64.0.1"),
        ok("http://100.127.255.255"),
        refused("http://172.32.0.1", plain_http),
        refused("http://172.15.0.1", plain_http),
        refused("http://100.128.0.1", plain_http),
        refused("http://100.63.0.1", plain_http),
        refused("http://203.0.113.7", plain_http),
        refused("http://0.0.0.0", plain_http),
        ok("https://203.0.113.7"),
        ok("http://0x7f.1"),            // hexadecimal, short
        ok("http://0177.0.0.1"),        // octal
        ok("http://127.1:8080"),        // short
        ok("http://2130706433"),        // one number
        ok("http://0xC0.0250.276"),     // 192.168.1.20, mixed forms
        refused("http://0x08080808", plain_http), // 8.8.8.8
        refused("http://134744072", plain_http),  // 8.8.8.8
        refused("http://127.0.0.256", starts_with),
        // Plain http: IPv6, in brackets, with and without a port.
        ok("http://[::1]"),
        ok("http://[::1]:8080"),
        ok("http://[0:0:0:0:0:0:0:1]/", "http://[0:0:0:0:0:0:0:1]"),
        ok("http://[fe80::1]"),
        ok("http://[FE80::1]:8080"),
        ok("http://[febf::1]"),
        ok("http://[fc00::1]"),
        ok("http://[fd12:3456::1]:8080"),
        ok("http://[::ffff:192.168.1.20]"),   // IPv4-mapped, dotted
        ok("http://[::ffff:c0a8:114]:8080"),  // the same, hexadecimal
        ok("http://[::ffff:7f00:1]"),
        refused("http://[::ffff:8.8.8.8]", plain_http),
        refused("http://[::ffff:808:808]", plain_http),
        refused("http://[::127.0.0.1]", plain_http), // IPv4-compatible, not mapped
        refused("http://[::]", plain_http),
        refused("http://[fec0::1]", plain_http),
        refused("http://[2606:4700::1111]", plain_http),
        refused("http://[2606:4700::1111]:8080", plain_http),
        ok("https://[2606:4700::1111]:8443"),
        refused("http://[fe80::1%25eth0]", starts_with), // zone ids are no part of a URL

        // Texts a browser reads as one host and libcurl (or another reader)
        // as another, or that hide white space or control characters: the
        // text kept must mean the host the rules judged.
        refused("http://192.168.1.20\\@evil.example/..", only_station),
        refused("http://localhost\\", only_station),
        refused("https://radio.example.org/.", only_station),
        refused("https:///radio.example.org", only_station),
        refused("http://%31%32%37.0.0.1", only_station), // percent-encoded 127.0.0.1
        refused("https::@radio.example.org", starts_with),
        refused("https:radio.example.org", starts_with),
        refused("https:\\\\radio.example.org", starts_with),
        refused("https://radio.exa\tmple.org", starts_with),
        refused("https://radio.exa\nmple.org", starts_with),
        refused("https://radio\u0085.example.org", starts_with), // NEL, a C1 control
        refused("https://radio.example.org\x7F", starts_with),
        refused(std::string("https://radio.example.org\0", 26), starts_with),
        refused(std::string("https://radio.example.org\0/", 27), starts_with),
        refused(std::string("https://radio.ex\0ample.org", 27), starts_with),
    };
    for (const auto& c : cases) {
        auto got = clean_url(c.typed);
        EXPECT_EQ(got ? "accepted as " + *got : got.error(), c.accepted ? "accepted as " + c.expected : c.expected)
            << "typed: " << c.typed;
        // Cleaning a cleaned address changes nothing, and the endpoint is
        // found for exactly the addresses the rules accept.
        if (got) {
            EXPECT_EQ(clean_url(*got), *got) << "typed: " << c.typed;
        }
        EXPECT_EQ(station_endpoint(c.typed).has_value(), got.has_value()) << "typed: " << c.typed;
    }
}

struct CurlUrl {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle{curl_url(), curl_url_cleanup};
    std::string part(CURLUPart what) {
        char* value = nullptr;
        if (curl_url_get(handle.get(), what, &value, CURLU_DEFAULT_PORT) != CURLUE_OK) return "(none)";
        std::string out = value;
        curl_free(value);
        return out;
    }
};

// The stored address is the text as typed; the client connects to the origin
// rebuilt from what the rules judged, and libcurl must read that origin as
// the same scheme, host and port.
TEST(StationEndpoint, IsTheJudgedHostInASpellingCurlReadsAlike) {
    struct EndpointCase {
        const char* typed;
        const char* origin;
        std::uint16_t port;
    };
    const EndpointCase cases[] = {
        {"HTTP://LocalHost:8080/", "http://localhost:8080", 8080},
        {"http://0x7f.1", "http://127.0.0.1", 80},
        {"http://2130706433:8080", "http://127.0.0.1:8080", 8080},
        {"http://[0:0:0:0:0:ffff:c0a8:114]:8080", "http://[::ffff:c0a8:114]:8080", 8080},
        {"http://[::ffff:192.168.1.20]", "http://[::ffff:c0a8:114]", 80},
        {"http://[FE80::1]:8080", "http://[fe80::1]:8080", 8080},
        {"https://B\u00FCcher.example:443", "https://xn--bcher-kva.example", 443},
        {"https://radio.example.org:8443", "https://radio.example.org:8443", 8443},
        {" https://radio.example.org /", "https://radio.example.org", 443},
    };
    for (const auto& c : cases) {
        auto endpoint = station_endpoint(c.typed);
        ASSERT_TRUE(endpoint) << c.typed << ": " << endpoint.error();
        EXPECT_EQ(endpoint->origin, c.origin) << c.typed;
        EXPECT_EQ(endpoint->port, c.port) << c.typed;

        const std::string request = endpoint->url("/api/v1/carts");
        CurlUrl curl;
        ASSERT_EQ(curl_url_set(curl.handle.get(), CURLUPART_URL, request.c_str(), 0), CURLUE_OK) << request;
        EXPECT_EQ(curl.part(CURLUPART_SCHEME), endpoint->scheme) << request;
        EXPECT_EQ(curl.part(CURLUPART_PORT), std::to_string(c.port)) << request;
        EXPECT_EQ(curl.part(CURLUPART_PATH), "/api/v1/carts") << request;
        EXPECT_EQ(curl.part(CURLUPART_USER), "(none)") << request;
        // curl may spell an IPv6 address differently; it must be the same address.
        auto ours = url::parse(endpoint->origin);
        auto theirs = url::parse(endpoint->scheme + "://" + curl.part(CURLUPART_HOST));
        ASSERT_TRUE(ours && theirs) << request << " read by curl as host " << curl.part(CURLUPART_HOST);
        EXPECT_EQ(theirs->host->serialize(), ours->host->serialize()) << request;
    }
    auto refused_public = station_endpoint("http://203.0.113.7");
    EXPECT_EQ(refused_public ? refused_public->origin : refused_public.error(), plain_http);
    auto refused_path = station_endpoint("https://radio.example.org/x");
    EXPECT_EQ(refused_path ? refused_path->origin : refused_path.error(), only_station);
    // Stored texts a browser reads as the plain address and curl may not are
    // no endpoint at all (an earlier program may have kept them).
    for (const char* stored : {"https:radio.example.org", "http://localhost\\", "https://radio.example.org/.",
                               "https://radio.exa\tmple.org", "http://192.168.1.20\\@evil.example/.."}) {
        auto endpoint = station_endpoint(stored);
        EXPECT_FALSE(endpoint.has_value()) << stored << " connects to " << endpoint->origin;
    }
}

} // namespace
} // namespace qf
