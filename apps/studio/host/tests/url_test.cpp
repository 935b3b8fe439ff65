// The URL parser against the web-platform-tests data that browsers are held
// to: every case whose answer does not depend on a base URL.
#include "link/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace qf::url {
namespace {

nlohmann::json load(const char* name) {
    std::ifstream in(std::string(QF_TESTDATA) + "/wpt-url/" + name);
    EXPECT_TRUE(in) << name;
    return nlohmann::json::parse(in);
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
    auto data = load("urltestdata.json");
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
    auto data = load("toascii.json");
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
    for (const auto& c : load("percent-encoding.json")) {
        if (!c.is_object()) continue;
        auto url = parse("https://doesnotmatter.invalid/?" + c["input"].get<std::string>() + "#");
        ASSERT_TRUE(url) << c["input"];
        EXPECT_EQ(url->query, c["output"]["utf-8"].get<std::string>()) << c["input"];
    }
}

} // namespace
} // namespace qf::url
