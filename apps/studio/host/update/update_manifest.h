// The update manifest and version order.
//
// The manifest is a JSON object published at the update endpoint:
//   {"version": "1.2.0",                      a semantic version
//    "notes": "…",                             optional text
//    "date": "2025-03-01T12:00:00Z",           optional RFC 3339 time
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<.minisig text>"}}}
// Members not named here are ignored, so later releases can add some.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qf {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre; // pre-release identifiers; build metadata is dropped
};

// Reads MAJOR.MINOR.PATCH[-pre][+build] by the semantic-versioning rules: no
// leading zeros in numbers, identifiers of [0-9A-Za-z-], none empty.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first, a pre-release before its release, pre-release
// identifiers one by one (numeric below alphanumeric). Build metadata plays
// no part.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
inline bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

// What the manifest offers this computer.
struct Release {
    std::string version;
    std::optional<std::string> notes; // none when absent or only white space
    std::optional<std::int64_t> date; // seconds since 1970-01-01 UTC
    std::string url;                  // https
    std::string signature;            // the text of the package's .minisig file
};

// The manifest's key for this build's platform, e.g. "linux-x86_64".
std::string_view platform_key();

// Reads a manifest. Gives the release for platform when its version is newer
// than current, none when it is not newer or the manifest has nothing for
// platform. Fails with the updater's text when the manifest cannot be read.
std::expected<std::optional<Release>, std::string> read_manifest(std::string_view body, std::string_view current,
                                                                 std::string_view platform);

// Reads an RFC 3339 time such as 2025-03-01T12:00:00Z or
// 2025-03-01T13:00:00.5+01:00, in whole seconds since 1970 (fractions dropped).
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

} // namespace qf
