// The keychain on a real Secret Service: a private session bus with an
// unlocked GNOME Keyring of its own (see run-with-keyring.sh).
#include "platform/keychain.h"
#include "shelf/shelf.h"
#include "support/shelf_support.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace qf {
namespace {

namespace fs = std::filesystem;

// The exact error get returns for an account with no item.
const std::string not_found =
    "the station's key is not in the keychain: No matching entry found in secure storage";

// What the Secret Service itself holds for an account, found by attributes
// alone, whoever wrote it.
struct Held {
    // The item's label, its secret as text, and its "service" attribute (empty when absent).
    std::string label;
    std::string secret;
    std::string service;
};

// Searches the Secret Service directly through libsecret by the account attribute alone, so items
// under any schema are found. The flags ask for all matches, unlocking and loading secrets, so
// that secret_item_get_secret has a value to return.
std::vector<Held> held_for(const std::string& account) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    EXPECT_NE(service, nullptr) << (error ? error->message : "");
    // The failed expectation is already recorded; returning nothing lets the caller's size checks
    // fail too.
    if (service == nullptr) return {};
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table is made without free functions, so it owns neither keys nor values, and account
    // must outlive the search.
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account.c_str()));
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                SECRET_SEARCH_LOAD_SECRETS);
    GList* items = secret_service_search_sync(service, nullptr, attributes, flags, nullptr, &error);
    std::vector<Held> found;
    // Each label is g_free'd, each value and attribute table unref'd, and the list freed with
    // g_object_unref on every item.
    for (GList* at = items; at != nullptr; at = at->next) {
        auto* item = SECRET_ITEM(at->data);
        Held held;
        gchar* label = secret_item_get_label(item);
        held.label = label;
        g_free(label);
        if (SecretValue* value = secret_item_get_secret(item)) {
            held.secret = secret_value_get_text(value);
            secret_value_unref(value);
        }
        GHashTable* own = secret_item_get_attributes(item);
        if (auto* name = static_cast<const char*>(g_hash_table_lookup(own, "service")))
            held.service = name;
        g_hash_table_unref(own);
        found.push_back(held);
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return found;
}

// The keys cover plain ASCII, non-ASCII text with spaces, and a 4096-byte key. Setting an older
// key first and then the real one must leave exactly one item, with the label and service
// attribute shown.
TEST(KeychainOnSecretService, StoresReadsReplacesAndForgets) {
    Keychain keychain;
    const std::string keys[] = {"qf_live_0123456789abcdef", "kéy with spaces ☕ 🎙 ß",
                                std::string(4096, 'k')};
    for (const std::string& key : keys) {
        const std::string account = "https://store.example";
        ASSERT_TRUE(keychain.set(account, "an older key"));
        ASSERT_TRUE(keychain.set(account, key)); // replaces, never adds a second item
        EXPECT_EQ(keychain.get(account), key);
        auto held = held_for(account);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].label, account + ".quillfern-studio");
        EXPECT_EQ(held[0].service, "quillfern-studio");
        EXPECT_EQ(held[0].secret, key);

        // After erase, both the keychain and the store itself must have nothing for the account.
        keychain.erase(account);
        EXPECT_EQ(keychain.get(account).error(), not_found);
        EXPECT_TRUE(held_for(account).empty());
    }
    // Erasing an account that was never stored must not fail.
    keychain.erase("https://never-stored.example"); // silently
    EXPECT_EQ(keychain.get("https://never-stored.example").error(), not_found);
}

// Accounts are compared exactly, so erasing the upper-case one leaves the lower-case item.
TEST(KeychainOnSecretService, AddressesThatDifferInLetterCaseAreTwoItems) {
    Keychain keychain;
    ASSERT_TRUE(keychain.set("https://Case.example", "upper"));
    ASSERT_TRUE(keychain.set("https://case.example", "lower"));
    EXPECT_EQ(keychain.get("https://Case.example"), "upper");
    EXPECT_EQ(keychain.get("https://case.example"), "lower");
    keychain.erase("https://Case.example");
    EXPECT_EQ(keychain.get("https://case.example"), "lower");
    keychain.erase("https://case.example");
}

// Keeping a key through the shelf must put it in the keychain and write no key file. Keeping the
// same address again keeps the station id and replaces the key. Signing out returns the last key
// and removes the item.
TEST(KeychainOnSecretService, TheShelfKeepsKeysThereAndNotInFiles) {
    test::TempFolder temp;
    Keychain keychain;
    Shelf shelf(temp.path() / "settings", keychain, test::test_allowed);

    auto kept = shelf.keep("https://shelf.example", "first-kéy");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->station.kept, Kept::keychain);
    EXPECT_FALSE(fs::exists(key_file(shelf.folder(), kept->station.id)));
    EXPECT_EQ(shelf.key_of(kept->station), "first-kéy");

    auto again = shelf.keep("https://shelf.example", "second-kéy");
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->station.id, kept->station.id);
    EXPECT_EQ(shelf.key_of(again->station), "second-kéy");

    auto dropped = shelf.sign_out(kept->station.id);
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
    ASSERT_TRUE(dropped->had.has_value());
    EXPECT_EQ(dropped->had->key, "second-kéy");
    EXPECT_EQ(keychain.get("https://shelf.example").error(), not_found);
}

// Two stations whose addresses differ only by a trailing NUL (kept by an
// earlier program) or by letter case: each keeps a key of its own, and
// forgetting one leaves the other's alone.
TEST(KeychainOnSecretService, StationsThatDifferByANulOrByCaseNeverShareAKey) {
    test::TempFolder temp;
    Keychain keychain;
    Shelf shelf(temp.path() / "settings", keychain, test::test_allowed);
    const std::string plain = "https://twin.example";
    // Built with an explicit one-byte string, because a NUL inside a literal would end it.
    const std::string with_nul = plain + std::string(1, '\0');
    const std::string upper = "https://Twin.example";

    auto first = shelf.keep(plain, "plain-key");
    auto second = shelf.keep(with_nul, "nul-key");
    auto third = shelf.keep(upper, "upper-key");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->station.kept, Kept::keychain);
    // The store cannot hold an account with a NUL apart from the one it
    // would be cut to: that key goes to a file.
    EXPECT_EQ(second->station.kept, Kept::file);
    EXPECT_EQ(third->station.kept, Kept::keychain);
    EXPECT_EQ(keychain.get(plain), "plain-key");
    EXPECT_EQ(keychain.get(upper), "upper-key");
    // The keychain neither finds nor stores the NUL-ended account, and it does not fall back to
    // the plain one, whose key stays untouched.
    EXPECT_EQ(keychain.get(with_nul).error(), not_found);
    EXPECT_FALSE(keychain.set(with_nul, "never"));
    EXPECT_EQ(keychain.get(plain), "plain-key");

    // Stations load in the order they were kept, so index 1 is the NUL-ended one, and its key
    // comes from its file.
    Book book = shelf.load();
    ASSERT_EQ(book.stations.size(), 3u);
    EXPECT_EQ(shelf.key_of(book.stations[1]), "nul-key");

    // After each removal, the keys of the stations still present must be unchanged.
    ASSERT_TRUE(shelf.remove(second->station.id).has_value());
    EXPECT_EQ(keychain.get(plain), "plain-key");
    EXPECT_EQ(keychain.get(upper), "upper-key");
    ASSERT_TRUE(shelf.remove(third->station.id).has_value());
    EXPECT_EQ(keychain.get(plain), "plain-key");
    EXPECT_EQ(keychain.get(upper).error(), not_found);
    ASSERT_TRUE(shelf.remove(first->station.id).has_value());
    // Once the last station is gone, the store holds no item for the plain address.
    EXPECT_TRUE(held_for(plain).empty());
}

} // namespace
} // namespace qf
