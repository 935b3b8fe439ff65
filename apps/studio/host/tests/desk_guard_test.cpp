// The desk guard: which desks refuse an install and in which words, the request
// it makes of the station, and that it lets the install go whenever the
// station cannot tell it anything (fail open), within its time limit.
#include "support/update_fixture.h"

#include <condition_variable>

namespace qf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a studio view with the desk's reachable and playout-connected flags and one source per
// (on_air, mute) pair. Every source has id "s" and cue false, and there are no callers.
json view(bool reachable, bool connected, std::vector<std::pair<bool, bool>> strips /* on_air, mute */) {
    json sources = json::array();
    for (auto [on_air, mute] : strips)
        sources.push_back({{"id", "s"}, {"on_air", on_air}, {"mute", mute}, {"cue", false}});
    return {{"desk", {{"reachable", reachable}, {"playout", {{"connected", connected}, {"for_ms", 1}}}}},
            {"sources", sources},
            {"callers", json::array()}};
}

// The singular wording, used when the desk is unreachable or playout is not connected.
const std::string room_open_one = "The room is open: 1 strip is open on the desk. Updating waits until nothing is open.";
// The plural wording, used when the desk is reachable and playout is connected.
const std::string on_air_two =
    "The station is on air: 2 strips are open on the desk. Updating waits until nothing is open.";

// Only strips that are on air and not muted count, and a count of zero means no refusal whatever
// the desk flags say. For "three open of five", three strips are on air and unmuted, one is on air
// but muted, and one is off, so the count is 3. The desk flags choose between "on air" and "room
// is open".
TEST(DeskRefusal, CountsStripsOnAirAndNotMuted) {
    const struct {
        const char* what;
        std::string body;
        std::optional<std::string> refusal;
    } cases[] = {
        {"one strip on air but muted", view(true, true, {{true, true}}).dump(), std::nullopt},
        {"one strip open, playout not connected", view(true, false, {{true, false}}).dump(), room_open_one},
        {"two open, reachable and connected", view(true, true, {{true, false}, {true, false}, {false, false}}).dump(),
         on_air_two},
        {"one open, desk unreachable", view(false, true, {{true, false}}).dump(), room_open_one},
        {"nothing on air", view(true, true, {{false, false}, {false, true}}).dump(), std::nullopt},
        {"no strips", view(true, true, {}).dump(), std::nullopt},
        {"three open of five", view(true, true, {{true, false}, {true, false}, {true, false}, {true, true}, {false, false}}).dump(),
         "The station is on air: 3 strips are open on the desk. Updating waits until nothing is open."},
    };
    // desk_refusal takes the raw response body, not parsed JSON.
    for (const auto& c : cases) EXPECT_EQ(desk_refusal(c.body), c.refusal) << c.what;
}

// Each case breaks a single fact of a body that would otherwise be refused. The test expects no
// refusal in every case, so the guard fails open.
TEST(DeskRefusal, AnythingButValidDeskFactsIsNoRefusal) {
    json busy = view(true, true, {{true, false}});
    // Erases the last token of the pointer from its parent. For /desk/playout/connected,
    // "connected" is removed from /desk/playout.
    auto without = [&busy](const json::json_pointer& where) {
        json v = busy;
        v[where.parent_pointer()].erase(where.back());
        return v.dump();
    };
    // Replaces the value at the pointer with a value of the wrong type or shape.
    auto with = [&busy](const json::json_pointer& where, json value) {
        json v = busy;
        v[where] = std::move(value);
        return v.dump();
    };
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"not JSON", "{\"desk\":"},
        {"not an object", "[]"},
        {"no desk", without("/desk"_json_pointer)},
        {"no sources", without("/sources"_json_pointer)},
        {"no reachable", without("/desk/reachable"_json_pointer)},
        {"no playout", without("/desk/playout"_json_pointer)},
        {"no connected", without("/desk/playout/connected"_json_pointer)},
        {"no mute", without("/sources/0/mute"_json_pointer)},
        {"no on_air", without("/sources/0/on_air"_json_pointer)},
        {"on_air as text", with("/sources/0/on_air"_json_pointer, "true")},
        {"reachable as a number", with("/desk/reachable"_json_pointer, 1)},
        {"playout not an object", with("/desk/playout"_json_pointer, true)},
        {"sources not an array", with("/sources"_json_pointer, json::object())},
        {"a source not an object", with("/sources/0"_json_pointer, 1)},
    };
    // Proves the intact body is refused, so each nullopt below comes from the one broken fact.
    ASSERT_TRUE(desk_refusal(busy.dump()).has_value());
    for (const auto& c : cases) EXPECT_EQ(desk_refusal(c.body), std::nullopt) << c.what;
}

// A station on plain loopback HTTP that answers the studio view.
class DeskGuard : public test::UpdateWorld {
  protected:
    test::LoopbackHttp station_server;
    // station_lock guards the handler's state shared between the server thread and the test:
    // status, body, slow, released and the authorizations seen.
    std::mutex station_lock;
    std::condition_variable release_;
    bool released = false;
    int studio_status = 200;
    std::string studio_body = view(true, true, {}).dump();
    bool slow = false;
    // Every Authorization header received, in order, so a test can check both the key and the
    // number of requests.
    std::vector<std::string> authorizations;

    // The handler is registered before the server starts. The station then points at the server's
    // root under the world's own lock, which the code under test reads.
    void SetUp() override {
        UpdateWorld::SetUp();
        station_server.server().Get("/api/v1/studio", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock g(station_lock);
            authorizations.push_back(req.get_header_value("Authorization"));
            // A slow handler holds its answer until released or for 20 seconds. wait_for gives up
            // station_lock while it waits.
            if (slow) release_.wait_for(g, std::chrono::seconds(20), [this] { return released; });
            res.status = studio_status;
            res.set_content(studio_body, "application/json");
        });
        station_server.start();
        std::lock_guard g(lock);
        station = CurrentStation{.url = station_server.url("http", ""), .key = "qfs_desk_key"};
    }
    // Releasing a held handler first lets the server thread finish its request before the client
    // goes away.
    void TearDown() override {
        {
            std::lock_guard g(station_lock);
            released = true;
        }
        release_.notify_all();
        // The client's pooled connections go first, so the station need not
        // wait them out when it stops.
        client.reset();
    }
    // Changes what the next request to the studio view receives.
    void answer(int status, const json& body) {
        std::lock_guard g(station_lock);
        studio_status = status;
        studio_body = body.dump();
    }
    // Copies the settings and calls desk_busy with their client and current station, the limit and
    // a completion callback. wait_for_outcome blocks until the callback gives the outcome; the
    // default limit is 5 seconds.
    std::optional<std::string> busy(std::chrono::milliseconds limit = std::chrono::milliseconds(5'000)) {
        UpdaterSettings s = settings();
        return test::wait_for_outcome<std::optional<std::string>>(
            [&](auto done) { desk_busy(*s.client, s.current_station, limit, done); });
    }
};

// The key goes out as a Bearer header, in exactly one request.
TEST_F(DeskGuard, AsksTheCurrentStationWithItsKey) {
    answer(200, view(true, true, {{true, false}, {true, false}}));
    EXPECT_EQ(busy(), on_air_two);
    std::lock_guard g(station_lock);
    EXPECT_EQ(authorizations, std::vector<std::string>{"Bearer qfs_desk_key"});
}

// open_desk would be refused if the guard trusted it. Getting nullopt therefore shows that a bad
// status, a redirect, a missing station or key, or no listener lets the install go.
TEST_F(DeskGuard, FailsOpenWhenTheStationCannotTell) {
    const json open_desk = view(true, true, {{true, false}});
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"refused key", [&] { answer(401, open_desk); }},
        {"station error", [&] { answer(500, open_desk); }},
        {"a redirect", [&] { answer(302, open_desk); }},
        {"not desk facts", [&] { answer(200, json{{"desk", nullptr}}); }},
        {"no station", [&] { station.reset(); }},
        {"no key", [&] { station->key.clear(); }},
        {"nothing listening", [&] { station->url = "http://127.0.0.1:1"; }},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard g(lock);
            // The station is set again each time because a previous case may have cleared it or
            // its key.
            station = CurrentStation{.url = station_server.url("http", ""), .key = "qfs_desk_key"};
            c.arrange();
        }
        EXPECT_EQ(busy(), std::nullopt) << c.what;
        // Puts back an empty desk for the next case.
        answer(200, view(true, true, {}));
    }
}

// The held answer would refuse, so nullopt can only mean the guard stopped waiting after 300 ms
// and let the install go.
TEST_F(DeskGuard, GivesUpOnASilentStationWithinItsLimit) {
    answer(200, view(true, true, {{true, false}}));
    {
        std::lock_guard g(station_lock);
        slow = true;
    }
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(busy(std::chrono::milliseconds(300)), std::nullopt);
    // Only a bound that proves it does not wait for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The order of steps is publish a signed 1.2.0, check, download and then install. The refused
// install must leave the downloaded package, stage nothing and keep the old program.
TEST_F(DeskGuard, HoldsBackInstallAndRollbackWhileAStripIsOpen) {
    std::string contents = publish_signed("1.2.0");
    answer(200, view(true, false, {{true, false}}));
    Updates updates(settings());
    ASSERT_TRUE(test::check(updates).has_value());
    ASSERT_TRUE(test::download(updates, [](const Progress&) {}).has_value());

    EXPECT_EQ(test::install(updates).error(), room_open_one);
    EXPECT_TRUE(updates.has_package_of("1.2.0"));
    EXPECT_FALSE(fs::exists(data)) << "nothing staged";
    EXPECT_EQ(test::read_file(appimage), old_program);

    // Muted, the strip is not open: the install goes ahead.
    answer(200, view(true, false, {{true, true}}));
    ASSERT_TRUE(test::install(updates).has_value());
    EXPECT_EQ(test::read_file(appimage), contents);

    // Rolling back from the running 1.2.0 is refused the same way. The installed program and
    // previous.AppImage both stay.
    answer(200, view(true, true, {{true, false}, {true, false}}));
    Updates running(settings("1.2.0"));
    EXPECT_EQ(test::rollback(running).error(), on_air_two);
    EXPECT_EQ(test::read_file(appimage), contents);
    EXPECT_TRUE(fs::exists(data / "previous.AppImage"));
}

} // namespace
} // namespace qf
