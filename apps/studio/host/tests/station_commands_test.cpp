// The station commands from the command table, against a shelf in a
// temporary folder, a key store in memory and loopback stations.
#include "commands/commands.h"
#include "contract.h"
#include "link/station_link.h"
#include "link/station_commands.h"
#include "shelf/shelf.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "support/test_channel.h"

#include <gtest/gtest.h>
#include <httplib.h>


#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace qf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test works on a shelf and a key store of its own; a short connection
// limit keeps the silent cases quick.
struct World : test::HostRig {
    World() : test::HostRig(net::ClientOptions{std::chrono::milliseconds(2000)}) {}
};

const char* no_path = "The address is only the station's, like https://radio.example.org, with no path.";

TEST(StationSave, CleansTheAddressKeepsTheKeyAndAnswersStationInfo) {
    struct Case {
        const char* url;
        const char* key;
        const char* answer; // StationInfo, or the failure text
    };
    // The first case traces the cleaning: surrounding spaces and the trailing "//" go, the host
    // keeps its capitals ("Radio.Example.org"), and the key " k1 " is stored as "k1".
    const Case cases[] = {
        {"  https://Radio.Example.org//  ", " k1 ", R"({"id":"s1","url":"https://Radio.Example.org","kept":"keychain","current":true})"},
        // A second station does not take over from a signed-in current one.
        {"http://192.168.1.20:8080/", "k2", R"({"id":"s2","url":"http://192.168.1.20:8080","kept":"keychain","current":false})"},
        {"https://radio.example.org/studio", "k", no_path},
        {"radio.example.org", "k", "The address starts with http:// or https://, like https://radio.example.org"},
        {"http://203.0.113.9", "k",
         "Plain http:// is only for this computer and private networks, like http://192.168.1.20:8080. For a "
         "station on the internet, use https://, like https://radio.example.org."},
    };
    World w;
    for (const auto& c : cases) {
        auto a = w.call("station_save", {{"url", c.url}, {"key", c.key}});
        EXPECT_EQ(a ? a->dump() : a.error(), c.answer) << c.url;
    }
    // The key was kept trimmed.
    auto current = qf::read_current_station(*w.link);
    // read_current_station reads the key back through the link, so these checks see what the key
    // store holds rather than what the answer printed.
    ASSERT_TRUE(current.has_value()) << current.error();
    EXPECT_EQ(current->id, "s1");
    EXPECT_EQ(current->key, "k1");
    EXPECT_EQ(w.ok("station_info"), R"({"id":"s1","url":"https://Radio.Example.org","kept":"keychain","current":true})");
    EXPECT_EQ(w.ok("station_last"), "null");
    // Switching changes whose key read_current_station returns: s2's "k2" now.
    w.ok("stations_switch", {{"id", "s2"}});
    EXPECT_EQ(qf::read_current_station(*w.link)->key, "k2");
    // Saving the current station again keeps it current.
    EXPECT_EQ(w.ok("station_save", {{"url", "http://192.168.1.20:8080"}, {"key", "k3"}}),
              R"({"id":"s2","url":"http://192.168.1.20:8080","kept":"keychain","current":true})");
    EXPECT_EQ(qf::read_current_station(*w.link)->key, "k3");
}

TEST(StationCommands, ReadsNeverFailAndTheListCarriesEveryStation) {
    World w;
    EXPECT_EQ(w.ok("station_info"), "null");
    EXPECT_EQ(w.ok("station_last"), "null");
    // With no stations, current is null and the list is empty, yet app_version is still reported.
    EXPECT_EQ(w.ok("stations_list"), R"({"app_version":"1.1.0","current":null,"stations":[]})");
    EXPECT_EQ(qf::read_current_station(*w.link).error(), "no station is set up");

    w.ok("station_save", {{"url", "https://a.example"}, {"key", "k"}});
    EXPECT_EQ(w.ok("stations_list"),
              R"({"app_version":"1.1.0","current":"s1","stations":[{"id":"s1","url":"https://a.example","label":null,)"
              R"("name":null,"who":null,"version":null,"kept":"keychain"}]})");

    // With no settings folder the reads answer null and the list says why.
    w.link->set_shelf_place([] { return std::expected<fs::path, std::string>(std::unexpect, "no home"); },
                                std::make_shared<test::MemoryKeys>());
    EXPECT_EQ(w.ok("station_info"), "null");
    EXPECT_EQ(w.ok("station_last"), "null");
    // Only the list fails, and its text is the fixed prefix followed by the lookup's own reason.
    EXPECT_EQ(w.failure("stations_list"), "no folder for the app's settings: no home");
}

TEST(StationCommands, StationInfoOfASignedOutStationSaysSo) {
    // kept is left at its default here, which station_info_json writes as null.
    Station signed_out{.id = "s4", .url = "https://a.example"};
    EXPECT_EQ(station_info_json(signed_out, false).dump(),
              R"({"id":"s4","url":"https://a.example","kept":null,"current":false})");
    // Kept::file is written as "file", and the second argument to station_info_json becomes
    // "current".
    signed_out.kept = Kept::file;
    EXPECT_EQ(station_info_json(signed_out, true).dump(),
              R"({"id":"s4","url":"https://a.example","kept":"file","current":true})");
}

TEST(StationCommands, TheTitleFollowsTheCurrentStation) {
    World w;
    EXPECT_EQ(w.ok("station_info"), "null");
    // With no current station the title is the bare app name.
    EXPECT_EQ(w.title(), "Quillfern");
    w.ok("station_save", {{"url", "https://a.example"}, {"key", "k"}});
    w.ok("station_save", {{"url", "https://b.example"}, {"key", "k"}});
    w.ok("stations_switch", {{"id", "s2"}});
    w.ok("stations_note", {{"id", "s2"}, {"name", "Night FM"}, {"who", "Ada, Admin"}, {"version", "1.0.5"}});
    // stations_note gave s2 a name, so the title becomes that name, a middle dot and the app name.
    EXPECT_EQ(w.title(), "Night FM \u00B7 Quillfern");
    // The label is trimmed and its inner run of spaces collapsed ("  Studio   B " becomes "Studio
    // B"), and a label wins over the noted name.
    w.ok("stations_rename", {{"id", "s2"}, {"label", "  Studio   B "}});
    EXPECT_EQ(w.title(), "Studio B \u00B7 Quillfern");
    // An empty label clears it, and the title falls back to the name.
    w.ok("stations_rename", {{"id", "s2"}, {"label", ""}});
    EXPECT_EQ(w.title(), "Night FM \u00B7 Quillfern");
    w.ok("stations_switch", {{"id", "s1"}});
    // s1 has neither label nor name, so switching to it leaves just "Quillfern".
    EXPECT_EQ(w.title(), "Quillfern");
    w.ok("stations_switch", {{"id", "s2"}});
    EXPECT_EQ(w.title(), "Night FM \u00B7 Quillfern");
    // station_info renews the title even before any other command.
    w.shell.set_title("something else");
    w.ok("station_info");
    EXPECT_EQ(w.title(), "Night FM \u00B7 Quillfern");
}

// A loopback station whose answer to /api/v1/carts is chosen by the key.
struct CheckStation {
    httplib::Server server;
    std::thread thread;
    // Filled by bind_to_any_port, so it is known once the constructor returns.
    int port = 0;
    // Guards seen, which the handler fills on the server thread while the test reads it on its
    // own.
    std::mutex lock;
    // Every request's headers, in the order they arrived.
    std::vector<std::multimap<std::string, std::string>> seen;

    CheckStation() {
        server.Get("/api/v1/carts", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard g(lock);
                seen.push_back({req.headers.begin(), req.headers.end()});
            }
            // The key picks the answer: ok gives 200, forbid 403, login a 302 to the sign-in page,
            // away a 302 elsewhere, anything else 401.
            std::string auth = req.get_header_value("Authorization");
            if (auth == "Bearer ok") res.status = 200;
            else if (auth == "Bearer forbid") res.status = 403;
            else if (auth == "Bearer login") {
                res.status = 302;
                res.set_header("Location", "/login?next=/studio");
            } else if (auth == "Bearer away") {
                res.status = 302;
                res.set_header("Location", "/elsewhere");
            } else res.status = 401;
            // Every answer carries a 1 MiB body (1 << 20 bytes), whatever its status.
            res.set_content(std::string(1 << 20, 'x'), "text/plain");
        });
        // Binding before the thread starts means a request sent right after construction finds the
        // port open.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    // stop() must come before join(), or listen_after_bind never returns and join blocks.
    ~CheckStation() {
        server.stop();
        thread.join();
    }
};

TEST(StationCheck, AnswersTheStatusTheStationGives) {
    CheckStation station;
    World w;
    std::string url = "http://127.0.0.1:" + std::to_string(station.port) + "/";
    const std::pair<const char*, int> cases[] = {
        {"  ok\t", 200}, {"nope", 401}, {"forbid", 403}, {"login", 401}, {"away", 302}};
    for (const auto& [key, status] : cases) EXPECT_EQ(w.ok("station_check", {{"url", url}, {"key", key}}), std::to_string(status)) << key;

    // The key goes trimmed as a bearer credential, with nothing beside it.
    std::lock_guard g(station.lock);
    ASSERT_FALSE(station.seen.empty());
    std::set<std::string> names;
    // Names starting LOCAL_ or REMOTE_ are ones the httplib server adds itself for addresses and
    // ports, not sent by the client.
    for (const auto& [name, value] : station.seen.front())
        if (!name.starts_with("LOCAL_") && !name.starts_with("REMOTE_")) names.insert(name);
    // seen.front() is the first request, the "  ok\t" case.
    EXPECT_EQ(names, (std::set<std::string>{"Authorization", "Host"}));
    EXPECT_EQ(station.seen.front().find("Authorization")->second, "Bearer ok");
    // The shelf was not touched.
    EXPECT_EQ(w.book(), "");
}

// The one rule for an ended sign-in, which station_check, the relay and
// sign-in all apply: a redirect whose Location, made of visible ASCII, names
// the station's sign-in page.
TEST(SignInPage, IsARedirectWhoseVisibleLocationNamesTheSignIn) {
    const std::string login = "/login?next=/studio", elsewhere = "/elsewhere", tabbed = "/login\t?next=/",
                      non_ascii = "/login?next=/caf\xC3\xA9", broken = "/login\n";
    const struct {
        int status;
        // nullptr stands for an answer with no Location header.
        const std::string* location;
        bool signed_out;
    } cases[] = {
        {302, &login, true},   {303, &login, true},  {307, &tabbed, true},      {200, &login, false},
        {401, &login, false},  {302, &elsewhere, false}, {302, nullptr, false}, {302, &non_ascii, false},
        {302, &broken, false},
    };
    // 302, 303 and 307 with a sign-in Location count as signed out; 200 and 401 do not even with
    // that Location, nor does a 302 to /elsewhere, one with no Location, one with non-ASCII bytes
    // or one ending in a newline.
    for (const auto& c : cases)
        EXPECT_EQ(contract::to_sign_in_page(c.status, c.location), c.signed_out)
            << c.status << " " << (c.location ? *c.location : "(none)");
}

TEST(StationCheck, RefusesBadAddressesAndReportsSilence) {
    World w;
    // Nothing listens on this port, and the refused connection gets the same sentence as the
    // hang-up below.
    int port = test::closed_port();
    EXPECT_EQ(w.failure("station_check", {{"url", "http://127.0.0.1:" + std::to_string(port)}, {"key", "k"}}),
              "No station answered at that address.");
    // A server that takes the request and hangs up at once: libcurl's
    // "Empty reply from server" is no sentence for the desk.
    test::LoopbackServer hangs_up([](const test::Received&) { return std::move(test::Script().close()); });
    EXPECT_EQ(w.failure("station_check", {{"url", hangs_up.url()}, {"key", "k"}}),
              "No station answered at that address.");
    // A key that would break the request says what it is and goes nowhere.
    EXPECT_EQ(w.failure("station_check", {{"url", hangs_up.url()}, {"key", "k\r\nX-Admin: yes"}}),
              "a request header holds a line break");
    // Still one request: the key with a line break was refused before anything was sent.
    EXPECT_EQ(hangs_up.received().size(), 1u);
    EXPECT_EQ(w.failure("station_check", {{"url", "https://a.example/x"}, {"key", "k"}}), no_path);
}

TEST(StationsSwitch, StopsEveryStreamFirstEvenWhenTheSwitchFails) {
    httplib::Server server;
    std::atomic<bool> done{false};
    server.Get("/api/v1/studio/events", [&](const httplib::Request&, httplib::Response& res) {
        // The provider runs again after each return of true, so the stream goes on until done is
        // set.
        res.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
            // An event every 20 ms until the test ends.
            sink.write("data: {}\n\n", 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return !done.load();
        });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    World w;
    w.ok("station_save", {{"url", "http://127.0.0.1:" + std::to_string(port)}, {"key", "k"}});
    auto channel = std::make_shared<test::TestChannel>();
    // The three x-station headers name the station, the path and the channel; the call answers the
    // head while the body keeps arriving on channel.
    auto head = w.call("station_fetch", {}, {{"x-station-id", "s1"}, {"x-station-path", "/api/v1/studio/events"},
                                                        {"x-station-channel", "__CHANNEL__:1"}},
                       channel);
    ASSERT_TRUE(head.has_value()) << head.error();
    EXPECT_EQ((*head)["status"], 200);
    // Waits up to 200 × 10 ms = 2 s for the first event.
    for (int i = 0; i < 200 && channel->messages().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(channel->messages().empty());
    EXPECT_EQ(w.link->relay().open_count(), 1u);

    // The switch fails on the unknown id, yet the open stream count still drops from 1 to 0, so
    // stopping comes before the id check.
    EXPECT_EQ(w.failure("stations_switch", {{"id", "s9"}}), "That station is not in the list.");
    EXPECT_EQ(w.link->relay().open_count(), 0u);
    auto seen = channel->messages().size();
    // 200 ms covers about ten 20 ms events that would arrive if the stream were still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(channel->messages().size(), seen) << "nothing arrives after a stop";
    // Each message is marked as body bytes; a stop adds no message of another kind.
    for (const auto& m : channel->messages()) EXPECT_TRUE(m.bytes) << "nothing but body after a stop: " << m.data;
    // Set before stop() so the provider returns false and the open stream ends.
    done = true;
    server.stop();
    serving.join();
}

TEST(StationCommands, ManyCallersAtOnceKeepTheShelfWhole) {
    World w;
    w.ok("station_save", {{"url", "https://a.example"}, {"key", "k"}});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                std::string n = std::to_string(t) + "-" + std::to_string(i);
                // i % 5 == 0 holds for i = 0, 5, …, 35, so each thread saves 8 new addresses, each
                // one unique, while the others rename, switch, list and read.
                Answer a = i % 5 == 0   ? w.call("station_save", {{"url", "https://s" + n + ".example"}, {"key", n}})
                           : i % 5 == 1 ? w.call("stations_rename", {{"id", "s1"}, {"label", "L" + n}})
                           : i % 5 == 2 ? w.call("stations_switch", {{"id", "s1"}})
                           : i % 5 == 3 ? w.call("stations_list")
                                        : w.call("station_info");
                if (!a) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // read_book parses the shelf's text, and it fails if interleaved writes left it broken.
    auto book = read_book(w.book());
    ASSERT_TRUE(book.has_value()) << book.error();
    // The first station plus 4 threads × 8 saves gives 33, so no save was lost.
    EXPECT_EQ(book->stations.size(), 1u + 4 * 8);
}

} // namespace
} // namespace qf
