/*
 * Reads the update manifest and orders versions by semantic-version precedence. read_manifest
 * first checks the document's shape, its version (through parse_semver), its optional notes and
 * its optional date (turned into Unix seconds by parse_rfc3339), and only then compares against
 * the running version with the SemVer ordering. A version that is not newer, or a release without
 * an entry for this platform, is an empty optional, not an error; a malformed field is an error
 * sentence built on one shared prefix. The platform entry's url and signature are checked only for
 * a newer release.
 */
#include "update/update_manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <tuple>

namespace qf {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view s) {
    // "0" passes but "01" is refused; from_chars fails on values beyond 64 bits, so an overlong
    // number is refused too.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// Empty pieces are kept: "1..2" gives "1", "", "2", and "" gives one empty piece, which the
// identifier and number checks then refuse.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// Numeric identifiers rank below alphanumeric ones, and alphanumeric ones compare byte by byte:
// "2" < "10", "1" < "alpha", "alpha" < "beta".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool an = is_digits(a), bn = is_digits(b);
    if (an && bn) {
        // Numeric identifiers have no leading zeros, so length orders them first.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

const std::string unreadable = "the update manifest cannot be read: ";

} // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    // '+' is found before '-', so build metadata is validated and then dropped: "1.0.0+a-b" orders
    // exactly as "1.0.0", and its hyphen is not taken for a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    SemVer v;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            // A numeric pre-release identifier with a leading zero, such as the one in "1.0.0-01",
            // is refused.
            if (!is_identifier(id) || (is_digits(id) && !number(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    // Example: 1.2.3-alpha < 1.2.3, and 1.0.0-alpha < 1.0.0-alpha.1 because all shared identifiers
    // match and the longer list ranks higher.
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // A release ranks above its own pre-releases.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
        if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    return a.pre.size() <=> b.pre.size();
}

std::string_view platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

// Gives seconds since 1970-01-01 UTC, or nothing for any text that is not this shape.
std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS, then optional fraction, then Z or ±HH:MM.
    auto digits = [&s](std::size_t at, std::size_t n) -> std::optional<int> {
        if (at + n > s.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    // Twenty characters is the date-time plus at least one zone character.
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not, so 1900-02-29 is refused.
    bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*month < 1 || *month > 12) return std::nullopt;
    int days_in_month = month_days[*month - 1] + (*month == 2 && leap ? 1 : 0);
    // A second of 60 is allowed and not normalised: 23:59:60 yields the same count as the next
    // day's 00:00:00.
    if (*day < 1 || *day > days_in_month || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    std::size_t at = 19;
    // The fraction needs at least one digit and is dropped, truncating to whole seconds.
    if (at < s.size() && s[at] == '.') {
        std::size_t start = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        if (at == start) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
        if (!oh || !om || at + 3 >= s.size() || s[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        // Example: "12:00:00+02:00" gives an offset of 7200, subtracted below, so it equals
        // 10:00:00Z.
        offset = (s[at] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Any trailing character after the zone is refused.
    if (at != s.size()) return std::nullopt;

    // Days from 1970-01-01 to the civil date (Howard Hinnant's algorithm).
    std::int64_t y = *year - (*month <= 2 ? 1 : 0);
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (*month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + *day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

std::expected<std::optional<Release>, std::string> read_manifest(std::string_view body, std::string_view current,
                                                                 std::string_view platform) {
    using nlohmann::json;
    // Parsed with exceptions off; a discarded value means the body was not JSON.
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return std::unexpected(unreadable + "it is not JSON");
    if (!doc.is_object()) return std::unexpected(unreadable + "it is not a JSON object");

    Release release;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return std::unexpected(unreadable + "it names no version");
    release.version = version->get<std::string>();
    auto offered = parse_semver(release.version);
    if (!offered) return std::unexpected(unreadable + "its version " + release.version + " is not a semantic version");

    if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
        if (!notes->is_string()) return std::unexpected(unreadable + "its notes are not text");
        const auto& text = notes->get_ref<const std::string&>();
        // Notes that are only whitespace count as none.
        if (text.find_first_not_of(" \t\r\n\f\v") != std::string::npos) release.notes = text;
    }
    if (auto date = doc.find("date"); date != doc.end() && !date->is_null()) {
        std::optional<std::int64_t> seconds;
        // A date that is not a string, such as a number, leaves seconds empty and is refused.
        if (date->is_string()) seconds = parse_rfc3339(date->get_ref<const std::string&>());
        if (!seconds) return std::unexpected(unreadable + "its date is not an RFC 3339 time");
        release.date = seconds;
    }
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object())
        return std::unexpected(unreadable + "it has no object of platforms");

    // The running version is parsed only after the manifest's own fields pass, so a malformed
    // manifest is reported even when it offers no newer version.
    auto running = parse_semver(current);
    if (!running) return std::unexpected("the running version " + std::string(current) + " is not a semantic version");
    // Equal or older is no update: a manifest at 1.4.0 with 1.4.0 running gives none.
    if (*offered <= *running) return std::optional<Release>{};

    auto entry = platforms->find(std::string(platform));
    // A release not built for this computer is no update for it.
    if (entry == platforms->end()) return std::optional<Release>{};
    const std::string where = "the entry for " + std::string(platform) + " ";
    if (!entry->is_object()) return std::unexpected(unreadable + where + "is not an object");
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string()) return std::unexpected(unreadable + where + "has no url");
    if (signature == entry->end() || !signature->is_string())
        return std::unexpected(unreadable + where + "has no signature");
    release.url = url->get<std::string>();
    release.signature = signature->get<std::string>();
    std::string scheme = release.url.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https://") return std::unexpected(unreadable + where + "has a url that is not https");
    return std::optional<Release>{std::move(release)};
}

} // namespace qf
