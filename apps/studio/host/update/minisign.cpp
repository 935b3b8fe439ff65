/*
 * Reads minisign key and signature files and checks a package against them with libsodium. Both
 * readers split text with lines_of, test comment lines with is_comment, and decode each key or
 * signature field with base64 at a fixed size, so a field of the wrong length is refused before
 * its bytes are used. verify checks the package signature, then the global signature over that
 * signature and the trusted comment, and returns the comment. verify_for_version chains verify
 * with names_version, and decode_compiled_key unwraps the build's Base64 before handing the text
 * to parse_public_key.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace qf::minisign {

namespace {

// Each prefix includes its trailing space; only the text after the prefix is measured against the
// limits below.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t trusted_comment_limit = 8192; // as the minisign tool itself allows
constexpr std::size_t untrusted_comment_limit = 1024;

// Every reading failure of a key or signature file gives one of these two texts, whichever field
// failed.
const std::string unreadable_key = "the update key cannot be read";
const std::string unreadable_signature = "the update's signature cannot be read";

// sodium_init runs once, on the first call, through the function-local static; a failure is
// remembered and every later verify refuses at once.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Decodes padded standard Base64 that must give exactly size bytes.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text, std::size_t size) {
    // The buffer has exactly the expected size, so longer data fails inside sodium_base642bin, and
    // the end and written checks refuse trailing characters and shorter results. For a public key
    // line size is 2 + 8 + 32 = 42 bytes.
    std::vector<std::uint8_t> out(size);
    std::size_t written = 0;
    const char* end = nullptr;
    if (text.empty() ||
        sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || written != size)
        return std::nullopt;
    return out;
}

// Splits into lines, each without its LF or CRLF. Blank lines at the end (a
// final line break, an editor's extra one) are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // A whitespace-only line in the middle is kept and changes the line count, which the readers
    // check exactly. Example: "a\r\nb\n\n" gives "a", "b" and "", and the last is dropped.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();
    return lines;
}

// starts_with is tested first, so the subtraction never underflows.
bool is_comment(std::string_view line, std::string_view prefix, std::size_t limit) {
    return line.starts_with(prefix) && line.size() - prefix.size() <= limit;
}

} // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text) {
    auto lines = lines_of(file_text);
    // Exactly two lines: a third line, such as a trusted comment, makes the key file unreadable.
    if (lines.size() != 2 || !is_comment(lines[0], untrusted_prefix, untrusted_comment_limit))
        return std::unexpected(unreadable_key);
    auto raw = base64(lines[1], 2 + 8 + 32);
    // Only the Ed algorithm is accepted for a key; bytes 2 to 9 are the key id and 10 to 41 the
    // key.
    if (!raw || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::unexpected(unreadable_key);
    PublicKey key;
    std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
    std::copy(raw->begin() + 10, raw->end(), key.key.begin());
    return key;
}

std::expected<PublicKey, std::string> decode_compiled_key(std::string_view text) {
    // The key file is two short lines; anything near this size is not one.
    if (text.empty() || text.size() > 1024) return std::unexpected(unreadable_key);
    // Base64 never decodes to more bytes than its text length, so this buffer always suffices and
    // is trimmed to what was written.
    std::string file(text.size(), '\0');
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), text.data(), text.size(),
                          nullptr, &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::unexpected(unreadable_key);
    file.resize(written);
    return parse_public_key(file);
}

std::expected<std::string, std::string> verify(const PublicKey& key, std::span<const std::uint8_t> data,
                                               std::string_view signature_text) {
    if (!sodium_ready()) return std::unexpected(std::string("the signature checker could not start"));
    auto lines = lines_of(signature_text);
    // Four lines in fixed order; the comment lines are checked by prefix and length only.
    if (lines.size() != 4 || !is_comment(lines[0], untrusted_prefix, untrusted_comment_limit) ||
        !is_comment(lines[2], trusted_prefix, trusted_comment_limit))
        return std::unexpected(unreadable_signature);
    auto signature = base64(lines[1], 2 + 8 + crypto_sign_BYTES);
    auto global = base64(lines[3], crypto_sign_BYTES);
    if (!signature || !global) return std::unexpected(unreadable_signature);

    const std::uint8_t* alg = signature->data();
    const std::uint8_t* key_id = alg + 2;
    const std::uint8_t* sig = key_id + 8;
    // The two-letter algorithm is matched case for case; any other pair is refused before any
    // signature work.
    bool prehashed = alg[0] == 'E' && alg[1] == 'D';
    bool legacy = alg[0] == 'E' && alg[1] == 'd';
    if (!prehashed && !legacy)
        return std::unexpected(std::string("the update's signature uses an algorithm this program does not know"));
    // The key id is compared before verifying, so a package signed with another key gets its own
    // message instead of a mismatch.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), key_id))
        return std::unexpected(std::string("the update was signed with another key"));

    int checked = -1;
    if (prehashed) {
        // crypto_generichash is BLAKE2b; asking for crypto_generichash_BYTES_MAX bytes with no key
        // gives the 512-bit hash that the ED form signs.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        checked = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
    } else {
        checked = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data());
    }
    if (checked != 0) return std::unexpected(std::string("the update's signature does not match the package"));

    // The global signature binds the trusted comment to this very signature.
    std::string_view comment = lines[2].substr(trusted_prefix.size());
    // The bound message is the 64 signature bytes followed by the comment without its prefix; a
    // 20-character comment gives 84 bytes.
    std::vector<std::uint8_t> bound(sig, sig + crypto_sign_BYTES);
    bound.insert(bound.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), bound.data(), bound.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the update's trusted comment does not match its signature"));
    return std::string(comment);
}

// A field counts only if it begins exactly with "version:", so "Version:1" or " version:1" is
// ignored. Example: "a:1\tversion:2.1" names 2.1, which matches "2.1" but not "2.1.0".
std::expected<void, std::string> names_version(std::string_view trusted_comment, std::string_view version) {
    constexpr std::string_view field = "version:";
    std::optional<std::string_view> named;
    while (true) {
        auto tab = trusted_comment.find('\t');
        std::string_view part = trusted_comment.substr(0, tab);
        if (part.starts_with(field)) {
            // Two version fields would let a reader pick either: refuse both.
            if (named) return std::unexpected(std::string("the update's signature names more than one version"));
            named = part.substr(field.size());
        }
        if (tab == std::string_view::npos) break;
        trusted_comment.remove_prefix(tab + 1);
    }
    if (!named) return std::unexpected(std::string("the update's signature names no version"));
    if (*named != version)
        return std::unexpected("the update's signature names version " + std::string(*named) + ", not " +
                               std::string(version));
    return {};
}

// A signature error is passed on unchanged; names_version only ever reads a comment the global
// signature has already vouched for.
std::expected<void, std::string> verify_for_version(const PublicKey& key, std::span<const std::uint8_t> data,
                                                    std::string_view signature_text, std::string_view version) {
    auto comment = verify(key, data, signature_text);
    if (!comment) return std::unexpected(comment.error());
    return names_version(*comment, version);
}

} // namespace qf::minisign
