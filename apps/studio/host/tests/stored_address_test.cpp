// Addresses that another URL reader takes for another host, or that hide
// control characters, never lead a key anywhere: refused when typed (saving,
// signing in), and never used when an earlier program stored them (the
// relay, giving a key back, the desk guard). Two recording stations stand at
// the host the rules judge and at the host libcurl would read; neither hears
// a word.
#include "commands/commands.h"
#include "shelf/shelf.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "support/test_channel.h"
#include "update/update.h"

#include <gtest/gtest.h>

#include <future>

namespace qf {
namespace {

using nlohmann::json;
using test::LoopbackServer;
using test::Received;
using test::Script;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(StoredAddresses, ThatMeanAnotherHostOrHideControlsNeverCarryAKey) {
    auto recording = [](const Received&) { return Script::answer(200, "{}"); };
    LoopbackServer judged(recording), other(recording);
    const std::string a = "127.0.0.1:" + std::to_string(judged.port());
    const std::string b = "127.0.0.1:" + std::to_string(other.port());
    // {a} is the host the rules judge, {b} the one another reader may take.
    const std::string rows[] = {
        "http://{a}\\@{b}/..",
        "http://{a}\\@{b}",
        "https::@{b}",
        "http:{a}",
        "http:///{a}",
        "http://{a}/.",
        "http://%31%32%37.0.0.1:" + std::to_string(judged.port()),
        "http://127.0.\t0.1:" + std::to_string(judged.port()),
        "http://127.0.0.1:\n" + std::to_string(judged.port()),
        "http://{a}\x7F",
        std::string("http://{a}\0", 11),
        std::string("http://{a}\0@{b}", 15),
    };
    const std::string issued = "qfs_stored_key";
    for (std::string row : rows) {
        std::string address = replace_all(replace_all(row, "{a}", a), "{b}", b);
        SCOPED_TRACE(json(address).dump());
        test::HostRig rig;

        // Typed: refused at save and at sign-in, the shelf untouched.
        EXPECT_FALSE(rig.failure("station_save", {{"url", address}, {"key", issued}}).empty());
        EXPECT_FALSE(
            rig.failure("station_sign_in", {{"url", address}, {"username", "ada"}, {"password", "pw"}}).empty());
        EXPECT_EQ(rig.book(), "");

        // Stored by an earlier program, current, with an issued key in its
        // key file: the relay finds no station set up.
        json book = {{"next", 2},
                     {"current", "s1"},
                     {"stations", {{{"id", "s1"}, {"url", address}, {"kept", "file"}}}}};
        test::write_file(rig.settings() / "stations.json", book.dump());
        test::write_file(key_file(rig.settings(), "s1"), issued);
        auto channel = std::make_shared<test::TestChannel>();
        EXPECT_EQ(rig.call("station_fetch", {},
                           {{"x-station-id", "s1"}, {"x-station-path", "/api/v1/carts"},
                            {"x-station-channel", "__CHANNEL__:1"}},
                           channel)
                      .error(),
                  "no station is set up");
        EXPECT_EQ(rig.ok("station_info"), "null");

        // The desk guard, asked about such a station, asks nobody and lets
        // the install go.
        std::promise<std::optional<std::string>> guard;
        desk_busy(
            rig.link->client(), [&] { return std::optional<CurrentStation>(CurrentStation{.url = address, .key = issued}); },
            std::chrono::seconds(5), [&](std::optional<std::string> busy) { guard.set_value(std::move(busy)); });
        EXPECT_EQ(guard.get_future().get(), std::nullopt);

        // Forgetting it gives no key back anywhere.
        auto left = rig.call("stations_remove", {{"id", "s1"}});
        ASSERT_TRUE(left.has_value()) << left.error();
        EXPECT_EQ((*left)["stations"], json::array());
    }
    EXPECT_TRUE(judged.received().empty());
    EXPECT_TRUE(other.received().empty());
    EXPECT_EQ(judged.accepted(), 0u);
    EXPECT_EQ(other.accepted(), 0u);
}

// The desk guard asks on the relay's client, which refuses a key that would
// break the request: no header of the key's making reaches the station.
TEST(StoredAddresses, TheDeskGuardNeverSendsAKeyThatWouldBreakItsRequest) {
    LoopbackServer station([](const Received&) { return Script::answer(200, "{}"); });
    test::HostRig rig;
    for (std::string key : {std::string("abc\r\nX-Injected: yes"), std::string("abc\nX-Injected: yes"),
                            std::string("abc\0X-Injected: yes", 19)}) {
        std::promise<std::optional<std::string>> guard;
        desk_busy(
            rig.link->client(), [&] { return std::optional<CurrentStation>(CurrentStation{.url = station.url(), .key = key}); },
            std::chrono::seconds(5), [&](std::optional<std::string> busy) { guard.set_value(std::move(busy)); });
        EXPECT_EQ(guard.get_future().get(), std::nullopt);
    }
    EXPECT_EQ(station.accepted(), 0u);
}

} // namespace
} // namespace qf
