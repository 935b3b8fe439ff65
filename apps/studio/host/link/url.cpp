// The WHATWG "basic URL parser" without a base URL and without a state
// override, followed state by state so each step can be checked against the
// standard's text. Input is UTF-8 and is walked byte by byte: every character
// the machine tests for is ASCII, and percent-encoding a non-ASCII character
// is the same as percent-encoding each of its UTF-8 bytes.
#include "link/url.h"

#include <cstddef>

namespace qf {

namespace url {

namespace {

// Marks the position past either end of the input. at() answers it for any index outside the text,
// and each state treats it as one more character to act on.
constexpr int eof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// ASCII-only lowering: bytes of multi-byte UTF-8 characters pass through unchanged, and no locale
// is consulted.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// The percent-encode sets, each containing the one before it.
enum class Set { c0_control, fragment, query, special_query, path, userinfo };

// Bytes below 0x20, DEL and every byte above it (all bytes of non-ASCII characters) belong to
// every set. The switch only adds each set's printable members, building the wider sets by calling
// the narrower ones.
bool in_set(unsigned char b, Set set) {
    if (b < 0x20 || b > 0x7E) return true;
    switch (set) {
    case Set::c0_control: return false;
    case Set::fragment: return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case Set::query: return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case Set::special_query: return in_set(b, Set::query) || b == '\'';
    case Set::path:
        return in_set(b, Set::query) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
    case Set::userinfo:
        return in_set(b, Set::path) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
               (b >= '[' && b <= ']') || b == '|';
    }
    return true;
}

// A byte outside the set is appended as it is; a byte inside it becomes '%' and two upper-case hex
// digits. With the path set, a space gives %20 and the byte 0xC3 gives %C3.
void encode(std::string& out, int c, Set set) {
    auto b = static_cast<unsigned char>(c);
    if (!in_set(b, set)) {
        out += static_cast<char>(b);
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

// ---- paths ----

bool windows_drive_letter(std::string_view s) {
    // Exactly two characters, a letter followed by ':' or '|', as in "c:" or "C|".
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// A dot segment also counts when a dot is written as %2e in either case, so "/a/%2E%2e/" climbs
// out of a just as "/a/../" does.
bool single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool double_dot(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

void shorten(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && url.path[0].size() == 2 && is_alpha(url.path[0][0]) &&
        url.path[0][1] == ':')
        return;
    if (!url.path.empty()) url.path.pop_back();
}

enum class State {
    scheme_start, scheme, special_authority_slashes, path_or_authority, special_authority_ignore_slashes,
    authority, host, port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
};

} // namespace

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// Only schemes with a well-known port answer one. file and every non-special scheme answer none,
// so their ports are never dropped as defaults.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::special() const { return is_special(scheme); }

// Segments a and b give "/a/b"; a URL with no segments gives the empty string.
std::string Url::pathname() const {
    if (opaque_path) return *opaque_path;
    std::string out;
    for (const auto& segment : path) out += "/" + segment;
    return out;
}

std::string Url::host_port() const {
    if (!host) return "";
    return host->serialize() + (port ? ":" + std::to_string(*port) : "");
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // The user info and its '@' are written only when a name or a password is present. A
        // password alone still gets its ':', as in ":p@h".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host_port();
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
        out += "/.";
    }
    out += pathname();
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

// Answers none for text that is not UTF-8, and wherever a state gives up. Otherwise it answers the
// parsed parts, with no record of anything repaired along the way.
std::optional<Url> parse(std::string_view raw) {
    if (!is_utf8(raw)) return std::nullopt;
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
    std::string in;
    for (char c : raw.substr(b, e - b))
        if (c != '\t' && c != '\n' && c != '\r') in += c;

    const auto n = static_cast<std::ptrdiff_t>(in.size());
    // Reads past either end give eof. This lets the lookahead at(p + 1) on the last character, and
    // a reread after a step back, stay within the text.
    auto at = [&](std::ptrdiff_t i) { return i >= 0 && i < n ? static_cast<unsigned char>(in[i]) : eof; };

    Url url;
    State state = State::scheme_start;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        // special is taken afresh for each character, because the scheme is known only once the
        // scheme state reaches ':'.
        const bool special = url.special();
        // The characters that end the authority, the host or the port.
        const bool ends_authority = c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\');

        switch (state) {
        case State::scheme_start:
            // Without a base, text that does not begin with a scheme is no URL.
            if (!is_alpha(c)) return std::nullopt;
            buffer += lower(static_cast<char>(c));
            state = State::scheme;
            break;

        case State::scheme:
            if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer += lower(static_cast<char>(c));
            } else if (c == ':') {
                url.scheme = std::move(buffer);
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::file;
                } else if (url.special()) {
                    state = State::special_authority_slashes;
                } else if (at(p + 1) == '/') {
                    state = State::path_or_authority;
                    ++p;
                } else {
                    url.opaque_path = "";
                    state = State::opaque_path;
                }
            } else {
                return std::nullopt;
            }
            break;

        case State::special_authority_slashes:
            if (c == '/' && at(p + 1) == '/') {
                ++p;
            } else {
                --p;
            }
            state = State::special_authority_ignore_slashes;
            break;

        case State::path_or_authority:
            if (c == '/') {
                state = State::authority;
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state = State::authority;
                --p;
            }
            break;

        case State::authority:
            if (c == '@') {
                // A second '@' shows that the earlier one belonged to the user info. It goes back
                // as %40 in front of this part, so "a@b@h" gives the user name a%40b and the host
                // h.
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char ch : buffer) {
                    // Only the first ':' of the whole user info, across every '@', splits the name
                    // from the password; any later ':' is encoded into the password.
                    if (ch == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    encode(password_token_seen ? url.password : url.username, ch, Set::userinfo);
                }
                buffer.clear();
            } else if (ends_authority) {
                if (at_sign_seen && buffer.empty()) return std::nullopt;
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::host:
            // A ':' inside brackets belongs to an IPv6 address. Outside brackets it ends the host,
            // and the text so far goes to parse_host before the port is read.
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, special);
                if (!host) return std::nullopt;
                url.host = std::move(*host);
                buffer.clear();
                state = State::port;
            } else if (ends_authority) {
                --p;
                // Only special schemes refuse an empty host here. The step back above lets
                // path_start see the character that ended the host.
                if (special && buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, special);
                if (!host) return std::nullopt;
                url.host = std::move(*host);
                buffer.clear();
                state = State::path_start;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += static_cast<char>(c);
            }
            break;

        case State::port:
            if (is_digit(c)) {
                buffer += static_cast<char>(c);
            } else if (ends_authority) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char d : buffer) {
                        port = port * 10 + static_cast<std::uint32_t>(d - '0');
                        // The check after each digit stops the value before it can wrap, so a long
                        // run of digits fails. Leading zeros are accepted: "08080" is port 8080.
                        if (port > 65535) return std::nullopt;
                    }
                    if (default_port(url.scheme) == port) url.port.reset();
                    else url.port = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = State::path_start;
                --p;
            } else {
                // Any other character in the port, as in "h:80a", ends parsing with none.
                return std::nullopt;
            }
            break;

        case State::file:
            // A file URL gets a host here, the empty one, which file_host may later replace.
            url.host = Host{};
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state = State::file_host;
            } else {
                state = State::path;
                --p;
            }
            break;

        case State::file_host:
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (windows_drive_letter(buffer)) {
                    // "file://c:/x" names a drive, not a host; the buffer
                    // becomes the path's first segment.
                    state = State::path;
                } else if (buffer.empty()) {
                    url.host = Host{};
                    state = State::path_start;
                } else {
                    auto host = parse_host(buffer, true);
                    if (!host) return std::nullopt;
                    // For file URLs, the host localhost is the same as no host.
                    if (host->kind == Host::Kind::domain && host->name == "localhost") host = Host{};
                    url.host = std::move(*host);
                    buffer.clear();
                    state = State::path_start;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::path_start:
            if (special) {
                state = State::path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c != eof) {
                state = State::path;
                if (c != '/') --p;
            }
            break;

        case State::path:
            if (c == eof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special && c == '\\');
                // ".." drops the previous segment. At the end, or before '?' or '#', an empty
                // segment is added, so "/a/b/.." ends as "/a/" and not "/a".
                if (double_dot(buffer)) {
                    shorten(url);
                    if (!slash) url.path.emplace_back();
                } else if (single_dot(buffer)) {
                    if (!slash) url.path.emplace_back();
                } else {
                    // A drive letter as the first segment of a file URL is written with ':', so
                    // "c|" becomes "c:".
                    if (url.scheme == "file" && url.path.empty() && windows_drive_letter(buffer)) buffer[1] = ':';
                    url.path.push_back(buffer);
                }
                buffer.clear();
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                encode(buffer, c, Set::path);
            }
            break;

        case State::opaque_path:
            if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c == ' ') {
                // A space before the query or fragment is encoded so that it
                // survives a later trim of the serialised path.
                *url.opaque_path += (at(p + 1) == '?' || at(p + 1) == '#') ? "%20" : " ";
            } else if (c != eof) {
                encode(*url.opaque_path, c, Set::c0_control);
            }
            break;

        case State::query:
            if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c != eof) {
                // Special schemes also encode the apostrophe in the query.
                encode(*url.query, c, special ? Set::special_query : Set::query);
            }
            break;

        case State::fragment:
            if (c != eof) encode(*url.fragment, c, Set::fragment);
            break;
        }
        // The loop ends only once a state has handled eof without stepping back. A state that
        // steps back at eof (host, port, path_start) therefore hands eof on to the next state as
        // well.
        if (p >= n) break;
    }
    return url;
}

} // namespace url
} // namespace qf
