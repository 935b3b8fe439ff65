// Minisign signatures, checked with libsodium.
//
// An update is trusted only when its package carries a signature by the
// project's key whose trusted comment names the very version on offer, so a
// signed package of one version can never be passed off as another.
//
// Formats (all Base64 is the standard alphabet with padding):
//   public key file  "untrusted comment: ..." line, then Base64 of
//                    "Ed" || key id (8) || Ed25519 public key (32)
//   signature file   "untrusted comment: ..." line,
//                    Base64 of algorithm (2) || key id (8) || signature (64),
//                    "trusted comment: <text>" line,
//                    Base64 of the global signature (64) over
//                    signature || <text>
// Algorithm "Ed" signs the bytes themselves; "ED" signs their BLAKE2b-512
// hash. Lines may end in LF or CRLF.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qf::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key file's text (its comment line and key line).
std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text);

// Reads the form the build carries: Base64 of the whole public key file.
std::expected<PublicKey, std::string> decode_compiled_key(std::string_view base64);

// Checks that signature_text is a valid signature of data by key, trusted
// comment included, and gives the trusted comment.
std::expected<std::string, std::string> verify(const PublicKey& key, std::span<const std::uint8_t> data,
                                               std::string_view signature_text);

// Checks that a trusted comment names exactly this version: one tab-separated
// field "version:" followed by the version, letter for letter.
std::expected<void, std::string> names_version(std::string_view trusted_comment, std::string_view version);

// Both checks: what an update must pass before a byte of it is installed.
std::expected<void, std::string> verify_for_version(const PublicKey& key, std::span<const std::uint8_t> data,
                                                    std::string_view signature_text, std::string_view version);

} // namespace qf::minisign
