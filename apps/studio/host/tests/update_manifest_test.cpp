// The update manifest and the order of versions: which manifests offer an
// update, what they offer, and which cannot be read.
#include "update/update_manifest.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// The good list follows the semantic-versioning grammar. The bad list covers missing or extra
// parts, leading zeros (also in numeric pre-release identifiers), empty identifiers, disallowed
// characters, surrounding spaces, a second '+', and a major of 99999999999999999999, which exceeds
// the largest 64-bit unsigned value 18446744073709551615.
TEST(SemVer, ReadsOnlyWellFormedVersions) {
    const char* good[] = {"0.0.0", "1.1.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                          "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0-x-y-z.--"};
    const char* bad[] = {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", "1.2.3-", "1.2.3+",
                         "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1.2.x", "-1.2.3",
                         "1.2.3+a+b", "99999999999999999999.0.0"};
    for (const char* v : good) EXPECT_TRUE(parse_semver(v).has_value()) << v;
    for (const char* v : bad) EXPECT_FALSE(parse_semver(v).has_value()) << v;
}

TEST(SemVer, OrdersByPrecedence) {
    // Each is lower than the next (the semantic-versioning rules' own example,
    // and numbers compared as numbers).
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "1.2.3", "1.2.30",
                               "1.10.0", "2.0.0", "10.0.0"};
    // Checks every adjacent pair in both directions, so both operator< and operator> are
    // exercised.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto a = *parse_semver(ascending[i]);
        auto b = *parse_semver(ascending[i + 1]);
        EXPECT_TRUE(a < b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(b > a) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata does not count toward equality.
    EXPECT_TRUE(*parse_semver("1.2.3+build.1") == *parse_semver("1.2.3+build.2"));
}

// parse_rfc3339 gives seconds since the Unix epoch, or none for anything malformed. For example,
// 13:00+01:00 and 11:30:00.999-00:30 both normalise to 12:00Z, which is 1740830400, with the
// fraction dropped. Lowercase t and z and a space separator are accepted. A missing offset, an
// offset without a colon, a non-leap 29 February, hour 24 and trailing text are all refused.
TEST(Rfc3339, ReadsUtcAndOffsetTimes) {
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-03-01T12:00:00Z", 1740830400},
        {"2025-03-01T13:00:00+01:00", 1740830400},
        {"2025-03-01T11:30:00.999-00:30", 1740830400},
        {"2024-02-29t12:00:00z", 1709208000},
        {"2000-01-01 00:00:00Z", 946684800},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2025-03-01T12:00:00", std::nullopt},
        {"2025-03-01", std::nullopt},
        {"2025-13-01T12:00:00Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T12:00:00.Z", std::nullopt},
        {"2025-03-01T12:00:00+0100", std::nullopt},
        {"2025-03-01T12:00:00Z ", std::nullopt},
        {"1740830400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.seconds) << c.text;
}

// The one platform entry most cases use. Its url and signature are what an offered release must
// carry.
const std::string linux_entry =
    R"("linux-x86_64": {"url": "https://updates.example/q-1.2.0.AppImage", "signature": "sig"})";

// Builds {"version": "<v>"<extra>, "platforms": {<platforms>}}. `extra` must begin with ", " to
// stay valid JSON; for example, manifest("1.2.0") yields {"version": "1.2.0", "platforms":
// {linux_entry}}.
std::string manifest(const std::string& version, const std::string& extra = "",
                     const std::string& platforms = linux_entry) {
    return R"({"version": ")" + version + "\"" + extra + R"(, "platforms": {)" + platforms + "}}";
}

TEST(Manifest, OffersOnlyANewerReleaseForThisPlatform) {
    const std::string unreadable = "the update manifest cannot be read: ";
    struct Case {
        const char* what;
        std::string body;
        // Either a failure, or whether a release is offered and its notes and date.
        std::string failure;
        bool offered = false;
        std::optional<std::string> notes;
        std::optional<std::int64_t> date;
    };
    // Every case is read as running version 1.1.0 on linux-x86_64. 1.2.0-beta.1 is offered because
    // it is above 1.1.0, while 1.1.0-rc.1 and 1.1.0+linux are not. Notes made only of whitespace
    // read as none.
    const Case cases[] = {
        {"newer", manifest("1.2.0", R"(, "notes": "Fixes the talkback.", "date": "2025-03-01T12:00:00Z")"), "",
         true, "Fixes the talkback.", 1740830400},
        {"newer patch", manifest("1.1.1"), "", true},
        {"newer, a pre-release of the next", manifest("1.2.0-beta.1"), "", true},
        {"same", manifest("1.1.0", R"(, "notes": "x")"), "", false},
        {"same with other build metadata", manifest("1.1.0+linux"), "", false},
        {"older", manifest("1.0.9"), "", false},
        {"a pre-release of the running version", manifest("1.1.0-rc.1"), "", false},
        {"notes only spaces", manifest("1.2.0", R"(, "notes": "  \n\t ")"), "", true, std::nullopt},
        {"notes null, date null", manifest("1.2.0", R"(, "notes": null, "date": null)"), "", true},
        {"no date", manifest("1.2.0", R"(, "notes": "n")"), "", true, "n", std::nullopt},
        {"another platform only", manifest("1.2.0", "", R"("windows-x86_64": {"url": "https://x/y.msi", "signature": "s"})"),
         "", false},
        {"not JSON", "<html>Not found</html>", unreadable + "it is not JSON"},
        {"JSON but not an object", "[\"1.2.0\"]", unreadable + "it is not a JSON object"},
        {"no version", R"({"platforms": {}})", unreadable + "it names no version"},
        {"version a number", R"({"version": 1.2, "platforms": {}})", unreadable + "it names no version"},
        {"version not semantic", manifest("1.2"), unreadable + "its version 1.2 is not a semantic version"},
        {"notes not text", manifest("1.2.0", R"(, "notes": ["a"])"), unreadable + "its notes are not text"},
        {"date not RFC 3339", manifest("1.2.0", R"(, "date": "1 March 2025")"),
         unreadable + "its date is not an RFC 3339 time"},
        {"date a number", manifest("1.2.0", R"(, "date": 1740830400)"), unreadable + "its date is not an RFC 3339 time"},
        {"no platforms", R"({"version": "1.2.0"})", unreadable + "it has no object of platforms"},
        {"entry without a signature", manifest("1.2.0", "", R"("linux-x86_64": {"url": "https://x/y"})"),
         unreadable + "the entry for linux-x86_64 has no signature"},
        {"entry without a url", manifest("1.2.0", "", R"("linux-x86_64": {"signature": "s"})"),
         unreadable + "the entry for linux-x86_64 has no url"},
        {"download over plain http", manifest("1.2.0", "", R"("linux-x86_64": {"url": "http://x/y", "signature": "s"})"),
         unreadable + "the entry for linux-x86_64 has a url that is not https"},
        {"entry not an object", manifest("1.2.0", "", R"("linux-x86_64": "https://x/y")"),
         unreadable + "the entry for linux-x86_64 is not an object"},
    };
    for (const auto& c : cases) {
        // The result is an expected holding an optional Release. The error branch means
        // unreadable, an empty optional means nothing newer for this platform, and a value means
        // an offer.
        auto read = read_manifest(c.body, "1.1.0", "linux-x86_64");
        if (!c.failure.empty()) {
            ASSERT_FALSE(read.has_value()) << c.what;
            EXPECT_EQ(read.error(), c.failure) << c.what;
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error();
        ASSERT_EQ(read->has_value(), c.offered) << c.what;
        if (!c.offered) continue;
        // Only offered cases reach this point, and all of them use linux_entry, so the url and
        // signature checked below are fixed.
        const Release& r = **read;
        EXPECT_EQ(r.notes, c.notes) << c.what;
        EXPECT_EQ(r.date, c.date) << c.what;
        EXPECT_EQ(r.url, "https://updates.example/q-1.2.0.AppImage") << c.what;
        EXPECT_EQ(r.signature, "sig") << c.what;
    }
}

TEST(Manifest, KeepsTheVersionTextAsPublished) {
    // The build metadata must survive in the version text, even though it is ignored when versions
    // are compared.
    auto read = read_manifest(manifest("1.2.0+build.7"), "1.1.0", "linux-x86_64");
    ASSERT_TRUE(read.has_value() && read->has_value());
    // The signature must name exactly this text, build metadata included.
    EXPECT_EQ((*read)->version, "1.2.0+build.7");
}

} // namespace
} // namespace qf
