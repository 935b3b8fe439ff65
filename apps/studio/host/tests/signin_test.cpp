// Signing in and leaving, through the command table, against a shelf in a
// temporary folder, a key store in memory and scripted loopback stations.
#include "commands/commands.h"
#include "contract.h"
#include "signin/leave.h"
#include "link/station_link.h"
#include "link/station_commands.h"
#include "shelf/shelf.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "support/test_channel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

namespace qf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;
using test::Received;
using test::Script;

// Host sentences that the tests below compare answers against, word for word.
const char* no_answer = "No station answered at that address.";
const char* wrong_password = "That username and password do not match an account here.";
const char* code_refused = "The station refused that. Check the address and try again.";
const char* wrong_code = "That code does not match, or has run out. Ask for a new one.";
const char* no_staff = "That station does not offer staff sign-in yet: use its station key.";
const char* not_understood = "The station's answer was not understood.";
const char* no_sign_in = "The station's answer had no sign-in in it.";
const char* no_path = "The address is only the station's, like https://radio.example.org, with no path.";
// The spaces at both ends show that the password is sent exactly as typed. "correct horse" is the
// text searched for in errors and in stored files.
const char* password = "  correct horse  ";

// Each test works on a shelf and a key store of its own.
using World = test::HostRig;

// leave() as a command runs it, waiting for its answer.
Answer leave_now(Host& host, const std::string& id, Leaving how, std::chrono::milliseconds give_back) {
    // get() blocks until the callback fills the promise, so the lambda's reference to done stays
    // valid.
    std::promise<Answer> done;
    leave(host, id, how, [&done](Answer a) { done.set_value(std::move(a)); }, give_back);
    return done.get_future().get();
}

// The username carries spaces and a tab, which the host trims to "ada"; the password is left as it
// is.
json sign_in_args(const std::string& url) { return {{"url", url}, {"username", "  ada\t"}, {"password", password}}; }
json code_ask_args(const std::string& url) {
    return {{"url", url}, {"username", " ada "}, {"email", " ada@example.org "}};
}
json code_finish_args(const std::string& url) {
    // The code " 123456 " is trimmed along with the username and email before it is sent.
    return {{"url", url}, {"username", " ada "}, {"email", " ada@example.org "}, {"code", " 123456 "}};
}


using Headers = std::vector<std::pair<std::string, std::string>>;

// One scripted answer: a label, the status, headers and body the station sends, and the exact
// error the host must give.
struct Refusal {
    const char* what;
    int status;
    Headers headers;
    std::string body;
    const char* text;
};

// What a station may answer to a password sign-in instead of a usable key.
const Refusal sign_in_refusals[] = {
    {"401 with an error", 401, {{"Content-Type", "application/json"}}, R"({"error":"Wrong password"})", "Wrong password"},
    {"401 with html", 401, {{"Content-Type", "text/html"}}, "<html><body>Wrong password</body></html>", "The station answered 401."},
    {"an empty error is still the station's", 401, {}, R"({"error":""})", ""},
    {"an error that is not text", 401, {}, R"({"error":["Wrong password"]})", "The station answered 401."},
    {"404 without an error", 404, {}, "", no_staff},
    {"405 with html", 405, {}, "<h1>Method Not Allowed</h1>", no_staff},
    {"404 with an error", 404, {}, R"({"error":"Staff sign-in is switched off here."})", "Staff sign-in is switched off here."},
    {"302 to the login page", 302, {{"Location", "https://sso.example/login?next=/"}}, "", wrong_password},
    {"302 elsewhere, html", 302, {{"Location", "/elsewhere"}}, "<a href=/elsewhere>moved</a>", "The station answered 302."},
    {"302 elsewhere with an error", 302, {{"Location", "/elsewhere"}}, R"({"error":"Moved to sso."})", "Moved to sso."},
    {"303 without a Location", 303, {}, "", "The station answered 303."},
    {"200 is not a sign-in", 200, {}, R"({"token":"qfs_abcd"})", "The station answered 200."},
    {"500 whose error is not UTF-8", 500, {}, "{\"error\":\"Disk \xff full\"}", "Disk \xEF\xBF\xBD full"},
    {"201 not JSON", 201, {}, "<html>welcome</html>", not_understood},
    {"201 empty", 201, {}, "", not_understood},
    {"201 token without the prefix", 201, {}, R"({"token":"abc_defgh"})", no_sign_in},
    {"201 token too short", 201, {}, R"({"token":"qfs"})", no_sign_in},
    {"201 token is the prefix in capitals", 201, {}, R"({"token":"QFS_abcd"})", no_sign_in},
    {"201 token is a number", 201, {}, R"({"token":1234})", no_sign_in},
    {"201 without a token", 201, {}, R"({"account":{"id":"a1"}})", no_sign_in},
    {"201 a list", 201, {}, R"(["qfs_abcd"])", no_sign_in},
};

// Each row runs against a fresh station and world. A JSON "error" string is passed on as the
// message, even an empty one. 404 or 405 without one means no staff sign-in, and a 302 to a login
// page means a wrong password. A 201 must carry a string token starting with the prefix and longer
// than it. Anything else falls back to "The station answered N." or to the sentences above.
TEST(SignIn, EveryRefusalSaysWhyAndKeepsNothing) {
    // The rows assume the prefix is "qfs_"; under another prefix the no_sign_in rows would fail
    // for a different reason.
    ASSERT_EQ(contract::sign_in_key_prefix, "qfs_") << "the table's tokens are written for this prefix";
    for (const auto& c : sign_in_refusals) {
        LoopbackServer station([&](const Received&) { return Script::answer(c.status, c.body, c.headers); });
        World w;
        auto a = w.call("station_sign_in", sign_in_args(station.url()));
        ASSERT_FALSE(a.has_value()) << c.what << " answered " << a->dump();
        EXPECT_EQ(a.error(), c.text) << c.what;
        EXPECT_EQ(a.error().find("correct horse"), std::string::npos) << c.what;
        // An empty book means nothing was written to the shelf.
        EXPECT_EQ(w.book(), "") << c.what;
        EXPECT_TRUE(w.keys->secrets.empty()) << c.what;
    }
}

TEST(SignIn, ABodyCutShortCountsAsEmpty) {
    // The error sentence arrives, but the station promised more and hung up:
    // nothing of a body that was not read whole is shown.
    LoopbackServer station([](const Received&) {
        // Content-Length promises 100 bytes, but fewer arrive before the close. The error sentence
        // in them is ignored, and only the status is reported.
        return std::move(Script()
                             .send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 100\r\n\r\n"
                                   R"({"error":"Wrong password"})")
                             .close());
    });
    World w;
    EXPECT_EQ(w.said("station_sign_in", sign_in_args(station.url())), "The station answered 401.");
}

TEST(SignIn, SendsTheTrimmedUsernameAndTheUntouchedPasswordWithTheSignInWord) {
    LoopbackServer station([](const Received&) {
        return Script::answer(201, R"({"token":"qfs_first","account":{"name":"Ada","id":"a1"},"expires_ms":1700000000000})",
                              {{"Content-Type", "application/json"}});
    });
    World w;
    std::string url = station.url();
    // The address, with a space in front and "// " behind, is trimmed to the station's own. The
    // answer adds the stored station, id s1 and current as the first one, to the account and
    // expiry the station gave.
    EXPECT_EQ(w.said("station_sign_in", sign_in_args(" " + url + "// ")),
              R"({"station":{"id":"s1","url":")" + url +
                  R"(","kept":"keychain","current":true},"account":{"name":"Ada","id":"a1"},"expires_ms":1700000000000})");

    auto seen = station.received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/v1/sessions");
    // The body's keys are in name order, the username trimmed and the password untouched.
    EXPECT_EQ(seen[0].body, R"({"password":"  correct horse  ","username":"ada"})");
    std::set<std::string> names;
    for (const auto& [name, value] : seen[0].headers) names.insert(name);
    // The server records header names in lower case. The set shows that exactly these four were
    // sent and nothing more.
    EXPECT_EQ(names, (std::set<std::string>{"host", "authorization", "content-type", "content-length"}));
    EXPECT_EQ(*seen[0].header("authorization"), "Bearer " + std::string(contract::sign_in_word));
    EXPECT_EQ(*seen[0].header("content-type"), "application/json");

    // The station and its key are kept as a typed key would be; the password
    // is nowhere in the settings folder.
    auto current = qf::read_current_station(*w.link);
    ASSERT_TRUE(current.has_value()) << current.error();
    EXPECT_EQ(current->key, "qfs_first");
    // Every regular file under the settings folder is scanned, so the password cannot be hiding in
    // any of them.
    for (const auto& entry : fs::recursive_directory_iterator(w.folder.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(test::read_file(entry.path()).find("correct horse"), std::string::npos) << entry.path();
    }
    for (const auto& [account, secret] : w.keys->secrets) EXPECT_EQ(secret.find("correct horse"), std::string::npos);
}

// Only a whole number from 0 up to 2^64−1 is kept as the expiry. Negative numbers, fractions,
// strings and 2^64 itself all become 0. The account is passed on as any JSON value, keeping the
// station's member order, and becomes null when absent.
TEST(SignIn, PassesTheAccountOnAndReadsOnlyAWholeNonNegativeExpiry) {
    struct Case {
        const char* rest; // members after the token
        const char* account;
        const char* expires;
    };
    const Case cases[] = {
        {R"("expires_ms":0)", "null", "0"},
        {R"("expires_ms":-5,"account":"ada")", R"("ada")", "0"},
        {R"("expires_ms":1.5,"account":[1,2])", "[1,2]", "0"},
        {R"("expires_ms":"1700000000000","account":null)", "null", "0"},
        {R"("expires_ms":18446744073709551615,"account":{"b":1,"a":{"d":2,"c":3}})", R"({"b":1,"a":{"d":2,"c":3}})",
         "18446744073709551615"},
        {R"("expires_ms":18446744073709551616)", "null", "0"},
    };
    for (const auto& c : cases) {
        // For the first case this builds {"token":"qfs_k","expires_ms":0}.
        std::string body = std::string(R"({"token":"qfs_)") + "k" + R"(",)" + c.rest + "}";
        LoopbackServer station([&](const Received&) { return Script::answer(201, body); });
        World w;
        auto a = w.call("station_sign_in", sign_in_args(station.url()));
        ASSERT_TRUE(a.has_value()) << c.rest << ": " << a.error();
        EXPECT_EQ((*a)["account"].dump(), c.account) << c.rest;
        EXPECT_EQ((*a)["expires_ms"].dump(), c.expires) << c.rest;
    }
}

TEST(SignIn, ASecondStationKeepsTheFirstCurrentAndASignInAgainRenewsTheKey) {
    std::atomic<int> issued{0};
    LoopbackServer station([&](const Received&) {
        // Each request gets the next number, so the first sign-in receives qfs_1 and the second
        // qfs_2.
        return Script::answer(201, R"({"token":"qfs_)" + std::to_string(++issued) + R"("})");
    });
    World w;
    // The typed key saved first makes s1 the current station. A sign-in to a second address then
    // adds s2 without making it current.
    w.ok("station_save", {{"url", "https://a.example"}, {"key", "typed"}});
    std::string url = station.url();
    EXPECT_EQ(w.said("station_sign_in", sign_in_args(url)),
              R"({"station":{"id":"s2","url":")" + url + R"(","kept":"keychain","current":false},"account":null,"expires_ms":0})");
    // The key store is indexed by the station's address.
    EXPECT_EQ(w.keys->secrets[url], "qfs_1");
    w.ok("stations_switch", {{"id", "s2"}});
    // Signing in again after the switch reuses s2 and replaces its key.
    EXPECT_EQ(w.said("station_sign_in", sign_in_args(url)),
              R"({"station":{"id":"s2","url":")" + url + R"(","kept":"keychain","current":true},"account":null,"expires_ms":0})");
    EXPECT_EQ(qf::read_current_station(*w.link)->key, "qfs_2");
}

TEST(SignIn, AFailedSaveIsTheShelfsText) {
    LoopbackServer station([](const Received&) { return Script::answer(201, R"({"token":"qfs_abcd"})"); });
    World w;
    // With the settings folder unavailable, the sign-in fails with the shelf's text. The key store
    // gets nothing either, so no key is left without a station.
    w.link->set_shelf_place([] { return std::expected<fs::path, std::string>(std::unexpect, "no home"); }, w.keys);
    EXPECT_EQ(w.said("station_sign_in", sign_in_args(station.url())), "no folder for the app's settings: no home");
    EXPECT_TRUE(w.keys->secrets.empty());
}

TEST(SignInCommands, EachHasItsOwnSentenceForTheLoginPageAndNoneReachesASilentAddress) {
    struct Case {
        const char* command;
        json (*args)(const std::string&);
        const char* login;
    };
    const Case cases[] = {
        {"station_sign_in", sign_in_args, wrong_password},
        {"station_code_ask", code_ask_args, code_refused},
        {"station_code_finish", code_finish_args, wrong_code},
    };
    // Every command gets the same 302 to a login page but answers with its own sentence. The JSON
    // error in that answer is not shown.
    LoopbackServer login([](const Received&) {
        return Script::answer(302, R"({"error":"not this"})", {{"Location", "/login?next=%2Fapi"}});
    });
    // closed_port gives a port where nothing listens, giving the "no station answered" case.
    std::string nobody = "http://127.0.0.1:" + std::to_string(test::closed_port());
    for (const auto& c : cases) {
        World w;
        EXPECT_EQ(w.said(c.command, c.args(login.url())), c.login) << c.command;
        EXPECT_EQ(w.said(c.command, c.args(nobody)), no_answer) << c.command;
        // An address with a path, and a plain http address outside private networks, are refused
        // before any request is sent.
        EXPECT_EQ(w.said(c.command, c.args(login.url() + "/studio")), no_path) << c.command;
        EXPECT_EQ(w.said(c.command, c.args("http://203.0.113.9")),
                  "Plain http:// is only for this computer and private networks, like http://192.168.1.20:8080. For a "
                  "station on the internet, use https://, like https://radio.example.org.")
            << c.command;
        EXPECT_EQ(w.book(), "") << c.command;
    }
    // A refused address sent nothing anywhere.
    EXPECT_EQ(login.received().size(), std::size(cases));
}

TEST(CodeAsk, OnlyA202MeansTheCodeIsOnItsWay) {
    // Only 202 answers null, whatever its body holds. Even a 201 carrying a token is an error
    // here.
    const Refusal cases[] = {
        {"202", 202, {}, R"({"ignored":true})", "null"},
        {"202 with html", 202, {}, "<p>sent</p>", "null"},
        {"200", 200, {}, "{}", "The station answered 200."},
        {"201", 201, {}, R"({"token":"qfs_abcd"})", "The station answered 201."},
        {"404", 404, {}, "", no_staff},
        {"400 with an error", 400, {}, R"({"error":"Enter your email address.","field":"email"})", "Enter your email address."},
        {"302 elsewhere", 302, {{"Location", "/signin"}}, "", "The station answered 302."},
    };
    for (const auto& c : cases) {
        LoopbackServer station([&](const Received&) { return Script::answer(c.status, c.body, c.headers); });
        World w;
        EXPECT_EQ(w.said("station_code_ask", code_ask_args(station.url())), c.text) << c.what;
        auto seen = station.received();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].target, "/api/v1/sessions/code");
        // Username and email are trimmed and sent in name order; the code request needs no
        // password.
        EXPECT_EQ(seen[0].body, R"({"email":"ada@example.org","username":"ada"})");
        EXPECT_EQ(*seen[0].header("authorization"), "Bearer " + std::string(contract::sign_in_word));
        EXPECT_EQ(w.book(), "");
    }
}

TEST(CodeFinish, SendsTheThreeTrimmedAndKeepsTheKey) {
    LoopbackServer station([](const Received& r) {
        // Only the code 000000 is refused, so the first call fails and the second succeeds against
        // the same station.
        if (r.body.find(R"("code":"000000")") != std::string::npos)
            return Script::answer(401, R"({"error":"That code does not match, or has run out. Ask for a new one."})");
        return Script::answer(201, R"({"token":"qfs_coded","expires_ms":60000})");
    });
    World w;
    json wrong = code_finish_args(station.url());
    wrong["code"] = "000000";
    EXPECT_EQ(w.said("station_code_finish", wrong), wrong_code);
    // The refused code leaves the shelf empty, which is why the later success still becomes s1.
    EXPECT_EQ(w.book(), "");
    EXPECT_EQ(w.said("station_code_finish", code_finish_args(station.url())),
              R"({"station":{"id":"s1","url":")" + station.url() +
                  R"(","kept":"keychain","current":true},"account":null,"expires_ms":60000})");
    auto seen = station.received();
    ASSERT_EQ(seen.size(), 2u);
    // seen[1] is the second request, the one with the right code.
    EXPECT_EQ(seen[1].target, "/api/v1/sessions/code/finish");
    EXPECT_EQ(seen[1].body, R"({"code":"123456","email":"ada@example.org","username":"ada"})");
    EXPECT_EQ(*seen[1].header("authorization"), "Bearer " + std::string(contract::sign_in_word));
    EXPECT_EQ(qf::read_current_station(*w.link)->key, "qfs_coded");
}

// --- leaving

// A station that takes keys back: every DELETE is recorded by the server.
struct TakesBack {
    // Every DELETE gets 204 and anything else 404. Any other method then fails the checks in
    // given_back.
    LoopbackServer server{[](const Received& r) {
        if (r.method == "DELETE") return Script::answer(204);
        return Script::answer(404);
    }};
    // Each recorded request must be a DELETE to /api/v1/sessions/me with no body. The answer lists
    // their authorization headers, or "(none)" where one was missing.
    std::vector<std::string> given_back() const {
        std::vector<std::string> keys;
        for (const auto& r : server.received()) {
            EXPECT_EQ(r.method, "DELETE");
            EXPECT_EQ(r.target, "/api/v1/sessions/me");
            EXPECT_TRUE(r.body.empty());
            keys.push_back(r.header("authorization") ? *r.header("authorization") : "(none)");
        }
        return keys;
    }
};

// Two commands act on the current station and two take an id; one of each pair keeps the station
// and one removes it. Only qfs_issued is given back. "typed-station-key" lacks the prefix, and
// "qfs" is the prefix alone, so neither goes to the station.
TEST(Leave, EachCommandDropsTheKeyAndGivesBackOnlyAnIssuedOne) {
    struct Case {
        const char* command;
        bool by_id;
        bool removes;
    };
    const Case cases[] = {
        {"station_sign_out", false, false},
        {"station_forget", false, true},
        {"stations_sign_out", true, false},
        {"stations_remove", true, true},
    };
    for (const auto& c : cases) {
        for (std::string key : {"qfs_issued", "typed-station-key", "qfs"}) {
            TakesBack station;
            World w;
            w.ok("station_save", {{"url", station.server.url()}, {"key", key}});
            // The label makes the title show "Night FM · Quillfern" while the station stays, and
            // shows it drop back to "Quillfern" on removal.
            w.ok("stations_rename", {{"id", "s1"}, {"label", "Night FM"}});
            auto a = w.call(c.command, c.by_id ? json{{"id", "s1"}} : json::object());
            ASSERT_TRUE(a.has_value()) << c.command << ": " << a.error();

            // A station that is only signed out stays in the list and current, but its kept
            // becomes null.
            std::string station_after =
                c.removes ? "" : R"({"id":"s1","url":")" + station.server.url() +
                                     R"(","label":"Night FM","name":null,"who":null,"version":null,"kept":null})";
            // The commands that take an id answer with the whole list. The current-station
            // commands answer null.
            if (c.by_id)
                EXPECT_EQ(a->dump(), R"({"app_version":"1.1.0","current":)" + std::string(c.removes ? "null" : R"("s1")") +
                                         R"(,"stations":[)" + station_after + "]}")
                    << c.command;
            else
                EXPECT_EQ(a->dump(), "null") << c.command;
            EXPECT_EQ(w.ok("stations_list"), R"({"app_version":"1.1.0","current":)" +
                                                 std::string(c.removes ? "null" : R"("s1")") + R"(,"stations":[)" +
                                                 station_after + "]}")
                << c.command;
            EXPECT_TRUE(w.keys->secrets.empty()) << c.command;
            EXPECT_EQ(w.title(), c.removes ? "Quillfern" : "Night FM \u00B7 Quillfern") << c.command;

            auto given = station.given_back();
            if (key == "qfs_issued")
                EXPECT_EQ(given, std::vector<std::string>{"Bearer qfs_issued"}) << c.command;
            else
                EXPECT_TRUE(given.empty()) << c.command << " sent a typed key: " << key;
        }
    }
}

TEST(Leave, WithNoCurrentStationTheCurrentCommandsChangeNothing) {
    TakesBack station;
    World w;
    // With an empty shelf, both current-station commands answer null without failing.
    EXPECT_EQ(w.ok("station_sign_out"), "null");
    EXPECT_EQ(w.ok("station_forget"), "null");
    w.ok("station_save", {{"url", "https://a.example"}, {"key", "qfs_a"}});
    w.ok("station_save", {{"url", station.server.url()}, {"key", "qfs_b"}});
    // Removing s1, the current station, leaves current null, while s2 and its key stay.
    w.ok("stations_remove", {{"id", "s1"}});
    std::string before = w.book();
    ASSERT_NE(before.find(R"("current": null)"), std::string::npos) << before;
    EXPECT_EQ(w.ok("station_sign_out"), "null");
    EXPECT_EQ(w.ok("station_forget"), "null");
    EXPECT_EQ(w.book(), before);
    // The one secret left is s2's. Neither command touched it, and station.given_back() shows its
    // key was not sent.
    EXPECT_EQ(w.keys->secrets.size(), 1u);
    EXPECT_TRUE(station.given_back().empty());
}

TEST(Leave, AStationNotInTheListFailsWithTheShelfsText) {
    World w;
    w.ok("station_save", {{"url", "https://a.example"}, {"key", "k"}});
    for (const char* command : {"stations_sign_out", "stations_remove"})
        EXPECT_EQ(w.said(command, {{"id", "s9"}}), "That station is not in the list.") << command;
    EXPECT_EQ(qf::read_current_station(*w.link)->key, "k");
}

TEST(Leave, TheShelfChangeStandsWhenTheKeyCannotBeGivenBack) {
    // Nothing listens, the station refuses, or it never answers at all.
    auto silent = LoopbackServer::silent();
    LoopbackServer refusing([](const Received&) { return Script::answer(500, R"({"error":"Down."})"); });
    std::string nobody = "http://127.0.0.1:" + std::to_string(test::closed_port());
    // Three cases: a port where nothing listens, a station answering 500, and one that accepts but
    // never answers.
    for (const std::string& url : {nobody, refusing.url(), silent->url()}) {
        World w;
        w.ok("station_save", {{"url", url}, {"key", "qfs_abcd"}});
        auto started = std::chrono::steady_clock::now();
        // The give-back limit is cut to 300 ms, so the silent station cannot stall the test.
        auto a = leave_now(w.host, "s1", Leaving::sign_out, 300ms);
        // Far below the real limit: the shortened one held.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << url;
        ASSERT_TRUE(a.has_value()) << url << ": " << a.error();
        // The signing out still stands in every case: kept is null, the key store is empty, and no
        // station is current.
        EXPECT_EQ((*a)["stations"][0]["kept"], nullptr) << url;
        EXPECT_TRUE(w.keys->secrets.empty()) << url;
        EXPECT_EQ(qf::read_current_station(*w.link).error(), "no station is set up") << url;
    }
    EXPECT_GE(silent->accepted(), 1u) << "the silent station was reached and kept quiet";
    EXPECT_EQ(refusing.received().size(), 1u);
}

TEST(Leave, OnlyLeavingTheCurrentStationStopsItsStreams) {
    std::atomic<bool> more{false};
    LoopbackServer current([&](const Received& r) {
        // The events stream sends one chunk, waits until more is set, sends a second and then
        // stays open.
        if (r.target == "/api/v1/studio/events")
            return std::move(Script::chunked(200, {{"Content-Type", "text/event-stream"}})
                                 .chunk("data: 1\n\n")
                                 .until([&] { return more.load(); })
                                 .chunk("data: 2\n\n")
                                 .hold());
        return Script::answer(204);
    });
    TakesBack other;
    World w;
    w.ok("station_save", {{"url", current.url()}, {"key", "typed"}});
    w.ok("station_save", {{"url", other.server.url()}, {"key", "qfs_other"}});

    auto channel = std::make_shared<test::TestChannel>();
    // The fetch opens a relay for s1's event stream. Its bytes go to the test channel under id 1.
    auto head = w.call("station_fetch", {},
                       {{"x-station-id", "s1"}, {"x-station-path", "/api/v1/studio/events"}, {"x-station-channel", "__CHANNEL__:1"}},
                       channel);
    ASSERT_TRUE(head.has_value()) << head.error();
    auto bytes = [&] {
        std::string all;
        for (const auto& m : channel->messages())
            if (m.bytes) all += m.data;
        return all;
    };
    // The loop waits up to 500 × 10 ms for the first chunk to be relayed.
    for (int i = 0; i < 500 && bytes() != "data: 1\n\n"; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(bytes(), "data: 1\n\n");

    // Leaving the other station leaves this stream alone.
    w.ok("stations_sign_out", {{"id", "s2"}});
    EXPECT_EQ(other.given_back(), std::vector<std::string>{"Bearer qfs_other"});
    // Signing out of s2 gives back its issued key but leaves s1's relay open, as the second chunk
    // then proves.
    EXPECT_EQ(w.link->relay().open_count(), 1u);
    more = true;
    for (int i = 0; i < 500 && bytes() != "data: 1\n\ndata: 2\n\n"; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(bytes(), "data: 1\n\ndata: 2\n\n");

    // Leaving the current one stops it before the shelf changes; a typed key
    // goes nowhere.
    w.ok("stations_remove", {{"id", "s1"}});
    // Removing the current station closes its relay, so no relay stays open.
    EXPECT_EQ(w.link->relay().open_count(), 0u);
    auto seen = channel->messages().size();
    // A pause of 100 ms shows that no more messages arrive once the relay is closed.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(channel->messages().size(), seen);
    // Only byte messages were delivered, so no end message follows a stop.
    for (const auto& m : channel->messages()) EXPECT_TRUE(m.bytes) << "no end after a stop: " << m.data;
    // s1 held a typed key, so no DELETE ever reached its station.
    for (const auto& r : current.received()) EXPECT_NE(r.method, "DELETE");
}

} // namespace
} // namespace qf
