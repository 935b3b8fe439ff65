// Minisign signatures: the compiled key form, the vectors made here
// (tests/data/minisign) and the published ones shared beside the repository,
// tampered files, signatures made by the real minisign tool as the test runs,
// and the version that the trusted comment must name.
#include "update/minisign.h"

#include "support/shared_data.h"
#include "support/update_support.h"

#include <gtest/gtest.h>

#include <span>

namespace qf {
namespace {

using test::bytes_of;
using test::read_file;
namespace fs = std::filesystem;

// Made here with the minisign tool (tests/data/README.md): a key, a package,
// its signature in both forms, and one by another key.
const fs::path own = test::fixtures("minisign");

// Each text below is compared whole with what decode_compiled_key, verify, verify_for_version or
// names_version return, so any change of wording there must be made here as well.
const std::string unreadable_key = "the update key cannot be read";
const std::string unreadable = "the update's signature cannot be read";
const std::string unknown_alg = "the update's signature uses an algorithm this program does not know";
const std::string other_key = "the update was signed with another key";
const std::string no_match = "the update's signature does not match the package";
const std::string comment_changed = "the update's trusted comment does not match its signature";

// The compiled form is the whole public key file, comment line included, run through Base64.
// Decoding it must give the same key bytes as parsing the plain file, which ties
// decode_compiled_key to parse_public_key rather than to a fixed value.
TEST(CompiledKey, IsTheBase64OfThePublicKeyFile) {
    std::string file = read_file(own / "quillfern-test.pub");
    std::string compiled = test::base64(file);
    ASSERT_EQ(compiled.size(), 152u); // the length the build's key always has
    auto key = minisign::decode_compiled_key(compiled);
    ASSERT_TRUE(key.has_value()) << key.error();
    // The file's comment prints the key id as a little-endian number.
    const std::array<std::uint8_t, 8> id = {0x39, 0x83, 0xED, 0xEF, 0xE7, 0xC5, 0x14, 0x38};
    EXPECT_EQ(key->key_id, id);
    auto direct = minisign::parse_public_key(file);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->key, key->key);
}

// However a form goes wrong, it must give the one unreadable-key text, so the message never says
// which part was bad.
TEST(CompiledKey, RefusesAnythingElse) {
    std::string file = read_file(own / "quillfern-test.pub");
    std::string compiled = test::base64(file);
    // Everything after the first newline: the Base64 key line, with its trailing newline if the
    // file ends in one. A later case cuts off that last character.
    std::string key_line = file.substr(file.find('\n') + 1);
    // The key line with its algorithm changed from "Ed" to "Ex": "RWQ" -> "RXg".
    std::string other_alg = file;
    other_alg.replace(other_alg.find("RWQ5"), 4, "RXg5");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", compiled.substr(0, 148)},
        {"a character that is not Base64", "*" + compiled.substr(1)},
        {"white space around it", " " + compiled},
        {"the bare key line, not the file", test::base64(key_line)},
        {"only the key line in Base64 (the file's own second line)", key_line.substr(0, key_line.size() - 1)},
        {"a key of another algorithm", test::base64(other_alg)},
        {"a signature file instead", test::base64(read_file(own / "package.minisig"))},
    };
    // The ASSERT stops the test at the first case that decodes, so a later case runs only once
    // every earlier case has been refused. The case name goes into the message.
    for (const auto& c : cases) {
        auto key = minisign::decode_compiled_key(c.text);
        ASSERT_FALSE(key.has_value()) << c.what;
        EXPECT_EQ(key.error(), unreadable_key) << c.what;
    }
}

// Replaces line n (from 0) of a signature file.
std::string with_line(const std::string& signature, int n, const std::string& line) {
    // Splits only on newline and keeps each piece without it. Text after the last newline is
    // dropped, and the output ends every line with exactly one newline.
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = signature.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(signature.substr(at, nl - at));
    // lines.at throws std::out_of_range when n is past the last complete line, so a wrong index
    // fails loudly instead of adding a line.
    lines.at(static_cast<std::size_t>(n)) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Skips n newlines and returns the line found there, without its newline. For a last line with no
// newline after it, find gives npos and substr takes the rest of the text. A CR before the newline
// stays in the line.
std::string line_of(const std::string& signature, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = signature.find('\n', at) + 1;
    return signature.substr(at, signature.find('\n', at) - at);
}

// Replaces the first occurrence of from in text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // A missing from is reported as a non-fatal failure and the text comes back unchanged, so a
    // stale fixture shows up both here and in its case's verdict.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One signature to check: failure "" means it holds.
struct SignatureCase {
    const char* what;
    // signature is the signature file text as given to the verifier. data is the package as a
    // string, turned into bytes by bytes_of when it is checked.
    std::string signature;
    std::string data;
    std::string failure;
};

// Checks every case with check, which gives the trusted comment (or nothing)
// or the failure text.
template <class Check>
void expect_verdicts(std::span<const SignatureCase> cases, Check check) {
    // gtest streams the message after an assertion only when it fails. So checked.error() is read
    // on the success path only when there is an error to read.
    for (const auto& c : cases) {
        auto checked = check(c);
        if (c.failure.empty()) {
            EXPECT_TRUE(checked.has_value()) << c.what << ": " << checked.error();
        } else {
            // ASSERT inside a helper returns from the helper only. A failing case that
            // unexpectedly holds ends the loop, and the test goes on.
            ASSERT_FALSE(checked.has_value()) << c.what;
            EXPECT_EQ(checked.error(), c.failure) << c.what;
        }
    }
}

// The vectors made here and the tampered forms of them the published set
// also holds: failure "" means the signature holds.
TEST(Signatures, CheckTheVectorsMadeHere) {
    // The trusted comment the fixture was signed with. The last check compares verify's result
    // with it.
    const std::string tc = "timestamp:1700000000\tfile:Quillfern-1.2.3-x86_64.AppImage\tversion:1.2.3";
    const std::string signed_text = read_file(own / "package.minisig");
    const std::string package = read_file(own / "package.bin");
    std::string crlf;
    // The same signature with every newline turned into CRLF, to show that line endings do not
    // change the verdict.
    for (char c : signed_text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string flipped_global = line_of(signed_text, 3);
    // Only A and B are swapped, so the character always changes and the line stays valid Base64.
    // The line still decodes, but the signature bytes differ.
    flipped_global[5] = flipped_global[5] == 'A' ? 'B' : 'A';
    std::string changed_package = package;
    changed_package[40] ^= 1;
    // For the global-signature-gone case, rfind starts before the final newline, so the cut keeps
    // the text up to the second-last newline and drops the last line.
    const SignatureCase cases[] = {
        {"prehashed", signed_text, package, ""},
        {"legacy", read_file(own / "package.legacy.minisig"), package, ""},
        {"CRLF line endings", crlf, package, ""},
        {"untrusted comment edited", replaced(signed_text, "signature from", "edited by hand, from"), package, ""},
        {"trusted comment's version edited", replaced(signed_text, "version:1.2.3", "version:1.2.4"), package,
         comment_changed},
        {"global signature flipped", with_line(signed_text, 3, flipped_global), package, comment_changed},
        {"trusted comment's prefix gone", replaced(signed_text, "\ntrusted comment: ", "\n"), package, unreadable},
        {"global signature gone", signed_text.substr(0, signed_text.rfind('\n', signed_text.size() - 2) + 1), package,
         unreadable},
        {"signed by another key", read_file(own / "package.other-key.minisig"), package, other_key},
        {"package changed by one byte", signed_text, changed_package, no_match},
    };
    auto key = minisign::parse_public_key(read_file(own / "quillfern-test.pub"));
    ASSERT_TRUE(key.has_value());
    // verify gives the trusted comment on success. An edited untrusted comment still holds because
    // nothing signs it, while a changed trusted comment or global signature fails. A signature
    // over the file alone is not enough.
    expect_verdicts(cases, [&](const SignatureCase& c) { return minisign::verify(*key, bytes_of(c.data), c.signature); });
    // On success the comment comes back without its "trusted comment: " prefix and without the CR
    // that CRLF endings leave.
    EXPECT_EQ(minisign::verify(*key, bytes_of(package), crlf), tc);
}

// The published vectors and the tampered files beside them. failure "" means
// the signature holds; comment is then the trusted comment it gives.
TEST(Signatures, CheckThePublishedVectors) {
    // With no shared folder the test is skipped rather than failed, since these vectors live
    // outside the repository.
    auto shared = test::shared_data("minisign");
    if (!shared) GTEST_SKIP() << test::no_shared_data("minisign");
    const fs::path& vectors = *shared;
    // key, data and signature are file names inside the shared folder. One key, data or signature
    // file may appear in several cases.
    const struct {
        const char* key;
        const char* data;
        const char* signature;
        std::string failure;
    } cases[] = {
        {"rmv.pub", "test.bin", "legacy_Ed.minisig", ""},
        {"rmv.pub", "test.bin", "prehashed_ED.minisig", ""},
        {"rmv.pub", "test.bin", "prehashed_ED_2.minisig", ""},
        // The file signature alone does not vouch for a trusted comment.
        {"rmv.pub", "test.bin", "BAD_swapped_trusted_comment.minisig", comment_changed},
        {"test.pub", "payload.bin", "payload.ED.minisig", ""},
        {"test.pub", "payload.bin", "payload.Ed-legacy.minisig", ""},
        {"test.pub", "payload.bin", "OK_untrusted_comment_edited.minisig", ""},
        {"test.pub", "payload.bin", "OK_crlf_line_endings.minisig", ""},
        {"test.pub", "payload.bin", "BAD_trusted_comment_version_edited.minisig", comment_changed},
        {"test.pub", "payload.bin", "BAD_global_sig_bitflip.minisig", comment_changed},
        {"test.pub", "payload.bin", "BAD_keyid_mismatch.minisig", other_key},
        {"test.pub", "payload.bin", "BAD_unknown_algorithm.minisig", unknown_alg},
        {"test.pub", "payload.bin", "BAD_missing_global_sig.minisig", unreadable},
        {"test.pub", "payload.bin", "BAD_trusted_prefix_missing.minisig", unreadable},
        // Right signature, wrong bytes.
        {"test.pub", "test.bin", "payload.ED.minisig", no_match},
        // Signed by another key whose id is not ours.
        {"rmv.pub", "payload.bin", "payload.ED.minisig", other_key},
    };
    // Each case parses its own public key. A key that cannot be parsed stops the test, since every
    // verdict after it depends on that key.
    for (const auto& c : cases) {
        auto key = minisign::parse_public_key(read_file(vectors / c.key));
        ASSERT_TRUE(key.has_value()) << c.key;
        auto data = bytes_of(read_file(vectors / c.data));
        auto checked = minisign::verify(*key, data, read_file(vectors / c.signature));
        if (c.failure.empty()) {
            EXPECT_TRUE(checked.has_value()) << c.signature << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value()) << c.signature;
            EXPECT_EQ(checked.error(), c.failure) << c.signature;
        }
    }
    // test.pub has already parsed in the loop above, so the key is not checked again here.
    auto key = minisign::parse_public_key(read_file(vectors / "test.pub"));
    auto comment = minisign::verify(*key, bytes_of(read_file(vectors / "payload.bin")),
                                    read_file(vectors / "OK_crlf_line_endings.minisig"));
    ASSERT_TRUE(comment.has_value());
    // The comment keeps its tab separators and loses its CRLF ending.
    EXPECT_EQ(*comment, "timestamp:1700000000\tfile:app-1.2.3-x86_64.AppImage\tversion:1.2.3");
}

// names_version needs exactly one tab-separated field that begins with "version:" in lower case.
// It compares all that follows the colon with the offered version as whole strings, so a longer
// number, a build suffix, a leading space or a space-joined field fail. Each such failure quotes
// the text found.
TEST(TrustedComment, MustNameTheVersionOnOfferExactly) {
    const struct {
        const char* comment;
        const char* version;
        std::string failure;
    } cases[] = {
        {"version:1.2.3", "1.2.3", ""},
        {"timestamp:1700000000\tfile:app.AppImage\tversion:1.2.3", "1.2.3", ""},
        {"version:1.2.3\tfile:app.AppImage", "1.2.3", ""},
        {"version:1.2.0-beta.1", "1.2.0-beta.1", ""},
        {"version:1.2.30", "1.2.3", "the update's signature names version 1.2.30, not 1.2.3"},
        {"version:1.2.3", "1.2.30", "the update's signature names version 1.2.3, not 1.2.30"},
        {"version:1.2.3+build", "1.2.3", "the update's signature names version 1.2.3+build, not 1.2.3"},
        {"version: 1.2.3", "1.2.3", "the update's signature names version  1.2.3, not 1.2.3"},
        {"timestamp:1700000000\tfile:app-1.2.3.AppImage", "1.2.3", "the update's signature names no version"},
        {"file:version:1.2.3", "1.2.3", "the update's signature names no version"},
        {"Version:1.2.3", "1.2.3", "the update's signature names no version"},
        {"version:1.2.3 file:x", "1.2.3", "the update's signature names version 1.2.3 file:x, not 1.2.3"},
        {"version:1.2.3\tversion:1.2.4", "1.2.3", "the update's signature names more than one version"},
        {"", "1.2.3", "the update's signature names no version"},
    };
    // Every case runs, so one wrong verdict does not hide the others. The comment goes into the
    // message.
    for (const auto& c : cases) {
        auto named = minisign::names_version(c.comment, c.version);
        if (c.failure.empty()) {
            EXPECT_TRUE(named.has_value()) << c.comment << ": " << named.error();
        } else {
            ASSERT_FALSE(named.has_value()) << c.comment;
            EXPECT_EQ(named.error(), c.failure) << c.comment;
        }
    }
}

// Signatures made here by the minisign tool, as a release is signed.
class MadeSignatures : public ::testing::Test {
  protected:
    // Members start in declaration order, so dir exists before the minisign tool makes the two key
    // pairs in it. Each test gets fresh keys and a fresh folder.
    test::TempDir dir{"qf-minisign"};
    test::MinisignKey ours = test::MinisignKey::make(dir.path(), "ours");
    test::MinisignKey theirs = test::MinisignKey::make(dir.path(), "theirs");
    fs::path package = dir / "Quillfern-1.2.3-x86_64.AppImage";
    // 4096 bytes of padding followed by a short tail. Byte 100, flipped below, lies inside the
    // padding.
    std::string contents = std::string(4096, 'q') + "the new studio app";

    void SetUp() override { test::write_file(package, contents); }

    // The key is decoded from the compiled form, as a release build would hold it, not parsed from
    // the .pub file.
    minisign::PublicKey our_key() { return *minisign::decode_compiled_key(ours.compiled()); }
};

// verify_for_version checks the signature as verify does, and then requires the trusted comment to
// name version 1.2.3.
TEST_F(MadeSignatures, OnlyASignatureForThisPackageAndVersionByOurKeyHolds) {
    const std::string tc = "timestamp:1700000000\tfile:Quillfern-1.2.3-x86_64.AppImage\tversion:1.2.3";
    std::string good = ours.sign(package, tc);
    // true asks for the legacy form of signature.
    std::string legacy = ours.sign(package, tc, true);
    std::string by_them = theirs.sign(package, tc);
    // Signed properly by our key, so only the version check can refuse this one.
    std::string other_version = ours.sign(package, "timestamp:1700000000\tversion:1.2.30");

    // The signature line with its algorithm bytes changed, still valid Base64.
    std::string raw(74, '\0');
    // raw is 74 bytes: 2 algorithm bytes, 8 key id bytes and 64 signature bytes. sodium_base642bin
    // writes the decoded size to len and returns 0 only when the whole line decodes.
    std::size_t len = 0;
    std::string sig_line = line_of(good, 1);
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), sig_line.data(),
                                sig_line.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // Byte 1 is the second algorithm byte. Changing it leaves the key id and signature bytes
    // alone, so the unknown algorithm is the only fault left to report.
    raw[1] = 'z';
    std::string unknown_algorithm = with_line(good, 1, test::base64(raw));

    std::string global = line_of(good, 3);
    // As with the fixture above: only A and B are swapped at character 10, so the global signature
    // still decodes but no longer matches.
    global[10] = global[10] == 'A' ? 'B' : 'A';
    std::string changed_package = contents;
    changed_package[100] ^= 1;

    // The edited trusted comment ends in version 1.2.4, yet it fails as comment_changed, not as a
    // version mismatch. The signature check takes precedence over the version check.
    const SignatureCase cases[] = {
        {"valid", good, contents, ""},
        {"valid, legacy form", legacy, contents, ""},
        {"package changed by one byte", good, changed_package, no_match},
        {"signed by another key", by_them, contents, other_key},
        {"trusted comment names another version", other_version, contents,
         "the update's signature names version 1.2.30, not 1.2.3"},
        {"trusted comment edited", with_line(good, 2, "trusted comment: " + tc.substr(0, tc.size() - 1) + "4"),
         contents, comment_changed},
        {"global signature tampered", with_line(good, 3, global), contents, comment_changed},
        {"unknown algorithm", unknown_algorithm, contents, unknown_alg},
        {"empty", "", contents, unreadable},
    };
    // A fresh PublicKey is decoded for every case, and each check asks for version 1.2.3.
    expect_verdicts(cases, [&](const SignatureCase& c) {
        return minisign::verify_for_version(our_key(), bytes_of(c.data), c.signature, "1.2.3");
    });
}

} // namespace
} // namespace qf
