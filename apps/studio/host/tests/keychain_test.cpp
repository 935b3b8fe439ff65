// The keychain where no Secret Service answers: no session bus at all, a bus
// address with nothing behind it, and a bus that accepts the connection but
// never says a word. Each time the keychain must answer no within its time
// limit, and the shelf must keep the key in its file instead.
#include "platform/keychain.h"
#include "shelf/shelf.h"
#include "support/shelf_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qf {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

const std::string not_in_keychain = "the station's key is not in the keychain: ";

// Generous: proves "does not hang", not how fast.
constexpr auto answers_soon = std::chrono::seconds(20);

class NoKeyringTest : public ::testing::Test {
  protected:
    test::TempFolder temp;

    // A bus socket that takes connections into its backlog and never
    // answers one.
    std::string silent_bus() {
        fs::path path = temp.path() / "bus";
        silent_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(silent_, 64), 0);
        return "unix:path=" + path.string();
    }
    void TearDown() override {
        if (silent_ >= 0) ::close(silent_);
    }

    // The shelf on the real keychain keeps the key in its file, and reads it
    // back from there.
    void expect_file_fallback(Keychain& keychain) {
        Shelf shelf(temp.path() / "settings", keychain, test::test_allowed);
        auto kept = shelf.keep("https://radio.example", "radio-kéy");
        ASSERT_TRUE(kept.has_value()) << kept.error();
        EXPECT_EQ(kept->station.kept, Kept::file);
        EXPECT_EQ(shelf.key_of(kept->station), "radio-kéy");
        auto dropped = shelf.sign_out(kept->station.id);
        ASSERT_TRUE(dropped.has_value()) << dropped.error();
        EXPECT_FALSE(fs::exists(key_file(shelf.folder(), kept->station.id)));
    }

  private:
    int silent_ = -1;
};

TEST_F(NoKeyringTest, NoSessionBusMeansNoKeychainAndNoAutolaunchedBus) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1); // no "bus" in it
    Keychain keychain;
    auto start = steady_clock::now();
    EXPECT_FALSE(keychain.set("https://radio.example", "key"));
    EXPECT_EQ(keychain.get("https://radio.example").error(),
              not_in_keychain + "No D-Bus session bus to reach the Secret Service");
    keychain.erase("https://radio.example");
    EXPECT_LT(steady_clock::now() - start, answers_soon);
    expect_file_fallback(keychain);
}

TEST_F(NoKeyringTest, ABusAddressWithNothingBehindIt) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    Keychain keychain;
    auto start = steady_clock::now();
    EXPECT_FALSE(keychain.set("https://radio.example", "key"));
    auto got = keychain.get("https://radio.example");
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().starts_with(not_in_keychain)) << got.error();
    EXPECT_GT(got.error().size(), not_in_keychain.size()); // the store's own words follow
    keychain.erase("https://radio.example");
    EXPECT_LT(steady_clock::now() - start, answers_soon);
    expect_file_fallback(keychain);
}

TEST_F(NoKeyringTest, ABusThatNeverAnswersCostsNoMoreThanTheTimeLimit) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", silent_bus().c_str(), 1);
    Keychain keychain(std::chrono::milliseconds(300));
    auto start = steady_clock::now();
    EXPECT_FALSE(keychain.set("https://radio.example", "key"));
    EXPECT_EQ(keychain.get("https://radio.example").error(),
              not_in_keychain + "The Secret Service did not answer in time");
    keychain.erase("https://radio.example");
    EXPECT_LT(steady_clock::now() - start, answers_soon);
    expect_file_fallback(keychain);
}

} // namespace
} // namespace qf
