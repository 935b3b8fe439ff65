// The keychain when the keyring is locked and its unlock prompt never
// answers: the prompter is there, but frozen, as a prompt on a screen
// nobody looks at would be. The keychain must give up within its time limit
// and the shelf must keep the key in its file.
//
// Locking cannot be undone without a prompt, so this has a keyring session
// of its own (see run-with-keyring.sh).
#include "platform/keychain.h"
#include "shelf/shelf.h"
#include "support/shelf_support.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qf {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// Takes the prompter's names on the session bus in a child process, then
// freezes it: every prompt the keyring asks for waits for a reply that
// never comes.
class FrozenPrompter {
  public:
    FrozenPrompter() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            bool owned = bus != nullptr;
            for (const char* name :
                 {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
                GVariant* reply = owned
                                      ? g_dbus_connection_call_sync(
                                            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "RequestName",
                                            g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
                                            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)
                                      : nullptr;
                guint32 result = 0;
                if (reply != nullptr) g_variant_get(reply, "(u)", &result);
                owned = owned && result == 1; // the primary owner
                if (reply != nullptr) g_variant_unref(reply);
            }
            char answer = owned ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        if (pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y') {
            ::kill(pid_, SIGSTOP);
            frozen_ = true;
        }
        ::close(ready[0]);
    }
    ~FrozenPrompter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool frozen() const { return frozen_; }

  private:
    pid_t pid_ = -1;
    bool frozen_ = false;
};

void lock_default_collection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    GList* objects = g_list_append(nullptr, collection);
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    EXPECT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);
}

TEST(KeychainLocked, AnUnansweredUnlockPromptCostsNoMoreThanTheTimeLimit) {
    // First, before this process touches GLib: the child uses a bus
    // connection of its own.
    FrozenPrompter prompter;
    ASSERT_TRUE(prompter.frozen());

    // Stored while the keyring is still unlocked: no prompt needed.
    Keychain keychain(std::chrono::milliseconds(1000));
    ASSERT_TRUE(keychain.set("https://stored-before.example", "old-key"));
    lock_default_collection();

    auto start = steady_clock::now();
    EXPECT_FALSE(keychain.set("https://radio.example", "radio-key"));
    auto got = keychain.get("https://stored-before.example");
    ASSERT_FALSE(got.has_value()); // the key is there, but out of reach
    EXPECT_TRUE(got.error().starts_with("the station's key is not in the keychain: "))
        << got.error();
    // Without the limit the keyring waits 25 seconds for the prompter, and
    // a desktop prompt may wait for ever.
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(20));

    test::TempFolder temp;
    Shelf shelf(temp.path() / "settings", keychain, test::test_allowed);
    auto kept = shelf.keep("https://radio.example", "radio-key");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->station.kept, Kept::file);
    EXPECT_EQ(shelf.key_of(kept->station), "radio-key");
}

} // namespace
} // namespace qf
