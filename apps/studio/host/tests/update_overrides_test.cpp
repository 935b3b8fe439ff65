// The updater's development overrides: which environments are honoured, and
// that a program started with them checks a loopback server signed by a key
// made on the spot.
#include "config.h"
#include "support/scoped_environment.h"
#include "support/update_fixture.h"

#include <cstdlib>
#include <map>

namespace qf {
namespace {

namespace fs = std::filesystem;

struct Environment {
    std::map<std::string, std::string> values;
    std::function<const char*(const char*)> getenv() const {
        return [this](const char* name) -> const char* {
            auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        };
    }
};

TEST(UpdateOverrides, AreHonouredOnlyForAnHttpsEndpointOnThisComputer) {
    // The variable names come from the code under test, so the expected refusal texts follow any
    // change to them.
    const std::string E = update_endpoint_variable, K = update_key_variable, C = update_ca_variable;
    struct Case {
        std::map<std::string, std::string> env;
        std::string refusal; // empty: honoured
    };
    // Endpoints on 127.x.x.x, localhost and [::1] over https are honoured. Plain http, another
    // host, a look-alike domain, [::2] and non-addresses are refused. A key or CA file without an
    // endpoint, or a relative CA path, is also refused. An empty value counts as unset.
    const Case cases[] = {
        {{}, ""},
        {{{E, ""}, {K, ""}}, ""}, // empty is unset
        {{{E, "https://127.0.0.1:8443/updates/latest.json"}, {K, "UldR"}, {C, "/tmp/ca.pem"}}, ""},
        {{{E, "https://127.8.9.10/updates/latest.json"}}, ""},
        {{{E, "https://localhost:9/updates/latest.json"}}, ""},
        {{{E, "https://[::1]:9/updates/latest.json"}}, ""},
        {{{E, "http://127.0.0.1:8080/updates/latest.json"}},
         E + " must be an https address on this computer, not http://127.0.0.1:8080/updates/latest.json"},
        {{{E, "https://updates.example.org/updates/latest.json"}},
         E + " must be an https address on this computer, not https://updates.example.org/updates/latest.json"},
        {{{E, "https://127.0.0.1.example.org/x"}},
         E + " must be an https address on this computer, not https://127.0.0.1.example.org/x"},
        {{{E, "https://[::2]/x"}}, E + " must be an https address on this computer, not https://[::2]/x"},
        {{{E, "not an address"}}, E + " must be an https address on this computer, not not an address"},
        {{{K, "UldR"}}, K + " and " + C + " need " + E},
        {{{C, "/tmp/ca.pem"}}, K + " and " + C + " need " + E},
        {{{E, "https://127.0.0.1/x"}, {C, "ca.pem"}}, C + " must be an absolute path, not ca.pem"},
    };
    for (const auto& c : cases) {
        Environment env{c.env};
        auto read = read_update_overrides(env.getenv());
        // The first variable's value, which is enough to tell the cases apart in failure output.
        std::string what = c.env.empty() ? "nothing set" : c.env.begin()->second;
        if (!c.refusal.empty()) {
            ASSERT_FALSE(read.has_value()) << what;
            EXPECT_EQ(read.error(), c.refusal);
            continue;
        }
        ASSERT_TRUE(read.has_value()) << what << ": " << read.error();
        // An unset or empty variable must read as none in the result.
        auto given = [&](const std::string& name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end() || it->second.empty()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(read->endpoint, given(E)) << what;
        EXPECT_EQ(read->public_key, given(K)) << what;
        // ca_file is a path, so it is compared as its string.
        EXPECT_EQ(read->ca_file ? std::optional(read->ca_file->string()) : std::nullopt, given(C)) << what;
    }
}


class OverriddenProgram : public test::UpdateWorld {};

TEST_F(OverriddenProgram, ChecksAndDownloadsFromTheLoopbackServerItIsGiven) {
    std::string contents = publish_signed("1.2.0");
    // The block below runs only when the build has no release key. It checks that without
    // overrides the program reports updates disabled and never asks the server.
    if (std::string_view(config::updater::public_key).empty()) {
        // The compiled configuration has no key: updates are off.
        test::ScopedEnvironment env;
        env.set("XDG_DATA_HOME", data.string());
        auto check = test::check(Updates(UpdaterSettings::from_system(*client)));
        ASSERT_TRUE(check.has_value()) << check.error();
        EXPECT_FALSE(check->enabled);
        EXPECT_EQ(manifest_requests.load(), 0);
    }
    test::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", data.string());
    // Points the program at the fixture's loopback server, the test release key and the test CA
    // certificate, all of which the settings read from the environment.
    env.set(update_endpoint_variable, endpoint());
    env.set(update_key_variable, release_key.compiled());
    env.set(update_ca_variable, certificate.cert.string());
    Updates updates(UpdaterSettings::from_system(*client));
    auto check = test::check(updates);
    ASSERT_TRUE(check.has_value()) << check.error();
    EXPECT_TRUE(check->enabled);
    ASSERT_TRUE(check->available.has_value());
    EXPECT_EQ(check->available->version, "1.2.0");
    std::uint64_t done = 0;
    auto downloaded = test::download(updates, [&](const Progress& p) { done = p.done; });
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
    // The last progress report equals the whole package size.
    EXPECT_EQ(done, contents.size());
    EXPECT_TRUE(updates.has_package_of("1.2.0"));
}

TEST_F(OverriddenProgram, IgnoresOverridesThatNameAnotherComputer) {
    publish_signed("1.2.0");
    test::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", data.string());
    // A remote endpoint is not an error here. from_system drops the endpoint and ignores the key
    // given with it, keeping the compiled values.
    env.set(update_endpoint_variable, "https://updates.example.org/updates/latest.json");
    env.set(update_key_variable, release_key.compiled());
    UpdaterSettings s = UpdaterSettings::from_system(*client);
    EXPECT_EQ(s.endpoint, config::updater::endpoint);
    EXPECT_EQ(s.public_key, config::updater::public_key);
}

} // namespace
} // namespace qf
