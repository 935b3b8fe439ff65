// The URL parser: cases made here for what the address rules and link
// opening rely on, then the web-platform-tests data that browsers are held
// to (shared beside the repository), every case whose answer does not depend
// on a base URL.
#include "link/url.h"

#include "support/shared_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace qf::url {
namespace {

nlohmann::json load(const std::filesystem::path& folder, const char* name) {
    std::ifstream in(folder / name);
    EXPECT_TRUE(in) << name;
    return nlohmann::json::parse(in);
}

// What a browser makes of each input, or "" where it refuses it. Written
// here from the URL standard, so that every clone tests the parts of the
// parser the address rules and link opening stand on: special schemes,
// IPv4 in its numeric forms, IPv6, domain names through UTS #46, ports,
// percent-encoding, and the inputs a browser refuses.
TEST(UrlCases, ParseAsABrowserDoes) {
    const struct {
        const char* input;
        std::string href;     // "" when the input is refused
        std::string hostname; // as the URL serialises it
    } cases[] = {
        {"https://Radio.Example.ORG:443/a/./b/../c?x y#z", "https://radio.example.org/a/c?x%20y#z", "radio.example.org"},
        {" \t https://example.org/\n ", "https://example.org/", "example.org"},
        {"https:\\\\example.org\\show", "https://example.org/show", "example.org"},
        {"https:example.org", "https://example.org/", "example.org"},
        {"HTTP://0x7F.1:8080", "http://127.0.0.1:8080/", "127.0.0.1"},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://0177.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://192.168.1.20.", "http://192.168.1.20/", "192.168.1.20"},
        {"http://[0:0:0:0:0:0:0:1]:80/", "http://[::1]/", "[::1]"},
        {"http://[::ffff:192.168.1.20]/", "http://[::ffff:c0a8:114]/", "[::ffff:c0a8:114]"},
        {"https://b\u00FCcher.example/", "https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        {"https://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25.org/", "https://example.org/", "example.org"},
        {"https://fa\u00DF.example/", "https://xn--fa-hia.example/", "xn--fa-hia.example"},
        {"https://%72adio.example/", "https://radio.example/", "radio.example"},
        {"https://example.org:0443/", "https://example.org/", "example.org"},
        {"https://example.org:8443", "https://example.org:8443/", "example.org"},
        {"https://ann:s%20cret@example.org/", "https://ann:s%20cret@example.org/", "example.org"},
        {"https://example.org/?q='\u20AC'", "https://example.org/?q=%27%E2%82%AC%27", "example.org"},
        {"https://example.org/caf\u00E9 <b>", "https://example.org/caf%C3%A9%20%3Cb%3E", "example.org"},
        {"mailto:studio@example.org", "mailto:studio@example.org", ""},
        {"https://exa mple.org/", "", ""},
        {"https://a%00b.example/", "", ""},
        {"http://256.0.0.1/", "", ""},
        {"http://1.2.3.4.5/", "", ""},
        {"http://[::1/", "", ""},
        {"http://[1::2::3]/", "", ""},
        {"https://example.org:65536/", "", ""},
        {"https://", "", ""},
        {"example.org", "", ""},
        {"https://ex\xFF" "ample.org/", "", ""},
    };
    for (const auto& c : cases) {
        auto url = parse(c.input);
        if (c.href.empty()) {
            EXPECT_FALSE(url.has_value()) << c.input << " parsed as " << (url ? url->href() : "");
            continue;
        }
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->host ? url->host->serialize() : "", c.hostname) << c.input;
    }
}

// The scheme the input begins with, as the parser would find it, or "".
std::string scheme_of(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    std::string out;
    for (char c : s) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ':') return out;
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (!out.empty() && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "";
}

// A case with a base still has a base-free answer when the input carries a
// scheme that makes the parser ignore the base: a different scheme, or a
// non-special one.
bool base_free(const nlohmann::json& c) {
    if (c["base"].is_null()) return true;
    std::string scheme = scheme_of(c["input"].get<std::string>());
    if (scheme.empty()) return false;
    return scheme != scheme_of(c["base"].get<std::string>()) || !is_special(scheme);
}

std::string search(const std::optional<std::string>& s, const char* mark) {
    return s && !s->empty() ? mark + *s : "";
}

// Where this parser answers differently from the data, and why. Each entry
// must still differ, so a fixed difference gets noticed and removed.
const std::set<std::string> known_differences = {
    // Host names go through ICU's UTS #46 mapping; Debian 12's ICU 72 carries
    // the Unicode 15.0 table, and these characters changed in 15.1 and 16.0
    // (the data follows 16.0). Newer ICU releases agree with the data.
    "look\u180Eout.net", // U+180E became ignorable: 15.0 refuses it
    "look\u206Bout.net", // U+206B likewise
    "\u04C0.com",        // U+04C0 now maps to U+04CF: 15.0 refuses it
    "\U0002F868.com",    // U+2F868 now maps to U+36FC: 15.0 refuses it
    "\u2183.com",        // U+2183 now maps to U+2184: 15.0 refuses it
    "\u1E9E.com",        // capital sharp s now maps to "ß", not "ss"
    "\u1E9E.foo.com",
};

void check_difference(std::set<std::string>& differing, const std::string& input, const std::string& why) {
    differing.insert(input);
    if (!known_differences.contains(input)) ADD_FAILURE() << nlohmann::json(input).dump() << ": " << why;
}

// Every listed difference that belongs to this data set must still differ.
void check_known(const std::set<std::string>& differing, const std::set<std::string>& inputs) {
    for (const auto& input : known_differences) {
        if (!inputs.contains(input)) continue;
        EXPECT_TRUE(differing.contains(input)) << "now agrees, remove it from the list: " << input;
    }
}

TEST(WptUrl, AgreesWithEveryBaseFreeCase) {
    auto shared = test::shared_data("wpt-url");
    if (!shared) GTEST_SKIP() << test::no_shared_data("wpt-url");
    auto data = load(*shared, "urltestdata.json");
    std::set<std::string> inputs, differing;
    std::size_t run = 0;
    for (const auto& c : data) {
        if (!c.is_object() || !base_free(c)) continue;
        ++run;
        const std::string input = c["input"];
        inputs.insert(input);
        auto url = parse(input);
        std::string why;
        if (c.value("failure", false)) {
            if (url) why = "parsed as " + url->href() + ", expected a failure";
        } else if (!url) {
            why = "failed, expected " + c["href"].get<std::string>();
        } else {
            const std::pair<const char*, std::string> fields[] = {
                {"href", url->href()},
                {"protocol", url->scheme + ":"},
                {"username", url->username},
                {"password", url->password},
                {"host", url->host_port()},
                {"hostname", url->host ? url->host->serialize() : ""},
                {"port", url->port ? std::to_string(*url->port) : ""},
                {"pathname", url->pathname()},
                {"search", search(url->query, "?")},
                {"hash", search(url->fragment, "#")},
            };
            for (const auto& [key, got] : fields)
                if (c[key] != got) why += std::string(key) + " is " + got + ", expected " + c[key].dump() + "; ";
            static const std::set<std::string> tuple_origin = {"http", "https", "ws", "wss", "ftp"};
            if (c.contains("origin") && tuple_origin.contains(url->scheme) &&
                c["origin"] != url->scheme + "://" + url->host_port())
                why += "origin differs";
        }
        if (!why.empty()) check_difference(differing, input, why);
    }
    check_known(differing, inputs);
    std::printf("wpt urltestdata: %zu base-free cases run, %zu differ\n", run, differing.size());
    EXPECT_GT(run, 500u);
}

// Host names as UTS #46 ToASCII (inside the URL rules) maps them.
TEST(WptUrl, MapsHostNamesLikeBrowsers) {
    auto shared = test::shared_data("wpt-url");
    if (!shared) GTEST_SKIP() << test::no_shared_data("wpt-url");
    auto data = load(*shared, "toascii.json");
    std::set<std::string> inputs, differing;
    for (const auto& c : data) {
        if (!c.is_object()) continue;
        const std::string input = c["input"];
        inputs.insert(input);
        auto url = parse("https://" + input + "/x");
        if (c["output"].is_null()) {
            if (url) check_difference(differing, input, "gave host " + url->host_port() + ", expected a failure");
        } else if (!url) {
            check_difference(differing, input, "failed, expected " + c["output"].dump());
        } else if (url->host_port() != c["output"] || url->pathname() != "/x") {
            check_difference(differing, input, "gave " + url->href() + ", expected host " + c["output"].dump());
        }
    }
    check_known(differing, inputs);
    std::printf("wpt toascii: %zu cases run, %zu differ\n", inputs.size(), differing.size());
}

TEST(WptUrl, EncodesSpecialQueriesInUtf8) {
    auto shared = test::shared_data("wpt-url");
    if (!shared) GTEST_SKIP() << test::no_shared_data("wpt-url");
    for (const auto& c : load(*shared, "percent-encoding.json")) {
        if (!c.is_object()) continue;
        auto url = parse("https://doesnotmatter.invalid/?" + c["input"].get<std::string>() + "#");
        ASSERT_TRUE(url) << c["input"];
        EXPECT_EQ(url->query, c["output"]["utf-8"].get<std::string>()) << c["input"];
    }
}

} // namespace
} // namespace qf::url
