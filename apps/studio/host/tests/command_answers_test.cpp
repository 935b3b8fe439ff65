// Every one of the twenty-four commands through the command table, each
// answer compared byte for byte with its golden text, so that no record's
// member order (nor anything else the page reads) can drift unnoticed. One
// walk through a station's life: checked, saved, renamed, noted, relayed,
// signed in to, switched, left; an update found, downloaded, installed and
// rolled back; a calendar saved and read; a link opened.
#include "commands/commands.h"
#include "contract.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "support/test_channel.h"
#include "support/scoped_environment.h"
#include "support/update_fixture.h"

#include <cstdlib>
#include <set>

namespace qf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LoopbackServer;
using test::Received;
using test::Script;

// Replaces every occurrence of from with to. The search resumes just past the inserted text, so
// the replacement is never rescanned. For example, "xx" with from "x" and to "yx" becomes "yxx",
// then "yxyx", and the next search finds nothing. An empty from would match at every position
// without end, so the text is returned unchanged.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A station that answers each request the program makes of it.
Script station_answer(const Received& r) {
    // Routes on method and target together. Any request not listed here gets a bare 404.
    const std::string json_type = "application/json";
    if (r.method == "GET" && r.target == "/api/v1/carts")
        return Script::answer(200, R"({"carts":[]})", {{"Content-Type", json_type}});
    // The account and expires_ms in this reply reappear unchanged in the station_sign_in golden.
    if (r.method == "POST" && r.target == "/api/v1/sessions")
        return Script::answer(
            201, R"({"token":"qfs_signed_in","account":{"name":"Ada","role":"presenter"},"expires_ms":1740830400000})",
            {{"Content-Type", json_type}});
    // The code request is answered 202 with no body, which matches the null golden of
    // station_code_ask.
    if (r.method == "POST" && r.target == "/api/v1/sessions/code") return Script::answer(202);
    // This reply carries only a token. The matching golden step expects account null and
    // expires_ms 0.
    if (r.method == "POST" && r.target == "/api/v1/sessions/code/finish")
        return Script::answer(201, R"({"token":"qfs_by_code"})", {{"Content-Type", json_type}});
    if (r.method == "DELETE" && r.target == "/api/v1/sessions/me") return Script::answer(204);
    return Script::answer(404);
}


// One scripted call: the command name, its arguments, and the exact answer text expected after
// this run's addresses and home folder are substituted back into tokens.
struct Step {
    const char* name;
    json args;   // for station_fetch: the invoke headers
    std::string golden; // {station}, {second} and {home} stand for this run's addresses and folder
};

// The fixture provides dir, publish, sign, settings and restarts, which the test below uses.
class CommandAnswers : public test::UpdateWorld {};

TEST_F(CommandAnswers, EveryCommandAnswersItsGoldenBytes) {
    // A calendar folder, a link handler and a home of the test's own.
    fs::path home = dir / "home";
    // The download folder is set to $HOME/Fetched, so calendar_save's golden path is
    // {home}/Fetched/schedule.ics.
    fs::create_directories(home / ".config");
    test::write_file(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    // A script named xdg-open that exits 0 is placed first on PATH, so a lookup for xdg-open finds
    // it before any system copy.
    fs::create_directories(dir / "bin");
    test::write_file(dir / "bin" / "xdg-open", "#!/bin/sh\nexit 0\n");
    // The script is given owner read, write and execute rights so it can run.
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    test::ScopedEnvironment env;
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    // If PATH is unset, getenv returns null and an empty string is used instead, leaving a
    // trailing colon.
    env.set("PATH", (dir / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

    std::string contents = "#!/bin/sh\necho 1.2.0\n";
    // A signed 1.2.0 release with notes is published, which the update_check goldens expect as the
    // available version.
    publish("1.2.0", contents, sign(contents, "1.2.0"),
            {{"notes", "Fixes the talkback."}, {"date", "2025-03-01T12:00:00Z"}});
    // Two servers give the same answers. The second one becomes station s2 through the sign-in and
    // code steps.
    LoopbackServer station(station_answer), second(station_answer);
    test::HostRig rig({}, 4, [this](net::Client&, const fs::path&) { return settings(); });
    // One channel is shared by every invoke, including station_fetch and update_download.
    auto channel = std::make_shared<test::TestChannel>();

    // s1 as it is listed once it has been renamed and noted. Later goldens reuse it so that member
    // order stays identical.
    const std::string listed_s1 = R"({"id":"s1","url":"{station}","label":"Night Desk","name":"Demo FM",)"
                                  R"("who":"the station key","version":"1.0.5","kept":"keychain"})";
    // The calendar text uses CRLF endings. calendar_read's golden builds it with json dump, so the
    // escaped \r\n matches byte for byte.
    const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
    // Order matters: each golden depends on the state earlier steps left behind. For example,
    // station_info is null before station_save and holds s1 after the switch back. The rename
    // golden shows " Night  Desk " trimmed and collapsed to "Night Desk".
    const std::vector<Step> steps = {
        {"stations_list", json::object(), R"({"app_version":"1.1.0","current":null,"stations":[]})"},
        {"station_info", json::object(), "null"},
        {"station_last", json::object(), "null"},
        {"station_check", {{"url", station.url() + "/"}, {"key", " typed-key "}}, "200"},
        {"station_save", {{"url", station.url()}, {"key", "typed-key"}},
         R"({"id":"s1","url":"{station}","kept":"keychain","current":true})"},
        {"stations_rename", {{"id", "s1"}, {"label", " Night  Desk "}},
         R"({"app_version":"1.1.0","current":"s1","stations":[{"id":"s1","url":"{station}","label":"Night Desk",)"
         R"("name":null,"who":null,"version":null,"kept":"keychain"}]})"},
        {"stations_note", {{"id", "s1"}, {"name", "Demo FM"}, {"who", "the station key"}, {"version", "1.0.5"}},
         R"({"app_version":"1.1.0","current":"s1","stations":[)" + listed_s1 + "]}"},
        {"station_fetch",
         {{"x-station-id", "s1"}, {"x-station-path", "/api/v1/carts"}, {"x-station-channel", "__CHANNEL__:3"}},
         R"({"id":1,"status":200,"status_text":"OK","content_type":"application/json"})"},
        {"station_stop", {{"id", 1}}, "null"},
        {"station_sign_in", {{"url", second.url()}, {"username", " ada "}, {"password", "pw"}},
         R"({"station":{"id":"s2","url":"{second}","kept":"keychain","current":false},)"
         R"("account":{"name":"Ada","role":"presenter"},"expires_ms":1740830400000})"},
        {"station_code_ask", {{"url", second.url()}, {"username", "ada"}, {"email", "ada@example.org"}}, "null"},
        {"station_code_finish",
         {{"url", second.url()}, {"username", "ada"}, {"email", "ada@example.org"}, {"code", "123456"}},
         R"({"station":{"id":"s2","url":"{second}","kept":"keychain","current":false},"account":null,"expires_ms":0})"},
        {"stations_switch", {{"id", "s2"}},
         R"({"app_version":"1.1.0","current":"s2","stations":[)" + listed_s1 +
             R"(,{"id":"s2","url":"{second}","label":null,"name":null,"who":null,"version":null,"kept":"keychain"}]})"},
        {"stations_sign_out", {{"id", "s2"}},
         R"({"app_version":"1.1.0","current":"s2","stations":[)" + listed_s1 +
             R"(,{"id":"s2","url":"{second}","label":null,"name":null,"who":null,"version":null,"kept":null}]})"},
        {"station_last", json::object(), R"("{second}")"},
        {"stations_remove", {{"id", "s2"}}, R"({"app_version":"1.1.0","current":null,"stations":[)" + listed_s1 + "]}"},
        {"stations_switch", {{"id", "s1"}}, R"({"app_version":"1.1.0","current":"s1","stations":[)" + listed_s1 + "]}"},
        {"station_info", json::object(), R"({"id":"s1","url":"{station}","kept":"keychain","current":true})"},
        {"station_sign_out", json::object(), "null"},
        {"station_forget", json::object(), "null"},
        {"stations_list", json::object(), R"({"app_version":"1.1.0","current":null,"stations":[]})"},
        {"update_check", json::object(),
         R"({"enabled":true,"current":"1.1.0","available":{"version":"1.2.0","notes":"Fixes the talkback.",)"
         R"("date":1740830400,"skipped":false,"downloaded":false},"previous":null})"},
        {"update_download", {{"progress", "__CHANNEL__:4"}}, "null"},
        {"update_check", json::object(),
         R"({"enabled":true,"current":"1.1.0","available":{"version":"1.2.0","notes":"Fixes the talkback.",)"
         R"("date":1740830400,"skipped":false,"downloaded":true},"previous":null})"},
        {"update_install", json::object(), "null"},
        {"update_rollback", json::object(), "null"},
        {"calendar_save", {{"name", "schedule.ics"}, {"text", calendar}}, R"("{home}/Fetched/schedule.ics")"},
        {"calendar_read", {{"path", "~/Fetched/schedule.ics"}},
         R"({"name":"schedule.ics","text":)" + json(calendar).dump() + "}"},
        {"open_link", {{"url", "https://radio.example.org/help"}}, "null"},
    };

    // Names that repeat, such as stations_list or update_check, collapse to one entry here.
    std::set<std::string> called;
    for (const auto& step : steps) {
        Invoke invoke;
        // station_fetch receives its arguments as headers rather than a body. Every value must be
        // a string, or get<std::string> throws.
        if (std::string_view(step.name) == "station_fetch") {
            std::map<std::string, std::string> headers;
            for (const auto& [name, value] : step.args.items()) headers[name] = value.get<std::string>();
            invoke = test::HostRig::invoke(step.name, {}, headers, channel);
        } else {
            invoke = test::HostRig::invoke(step.name, step.args, {}, channel);
        }
        auto answer = call_command(rig.host, std::move(invoke));
        // A failed command is turned into text, so it shows up as a golden mismatch for its step
        // rather than ending the loop.
        std::string said = answer ? answer_json(*answer) : "failed: " + answer.error();
        // Whole text values only: one port may begin with the other.
        said = replace_all(said, '"' + second.url() + '"', "\"{second}\"");
        said = replace_all(said, '"' + station.url() + '"', "\"{station}\"");
        // The home path is replaced anywhere in the text, not only as a whole value, because
        // calendar_save returns it inside a longer path.
        said = replace_all(said, home.string(), "{home}");
        // The step name is streamed so that a mismatch identifies the command.
        EXPECT_EQ(said, step.golden) << step.name;
        called.insert(step.name);
    }
    // The called set is compared against the table's names. A command in the table with no step,
    // or a step naming no table entry, fails this check.
    std::set<std::string> table;
    for (const auto& command : command_table()) table.insert(command.name);
    EXPECT_EQ(called, table) << "every command of the table has its golden answer";
    // Pins the table at twenty-four commands, so an addition needs both a step and a new count.
    EXPECT_EQ(table.size(), 24u);
    // The install and the rollback each restarted the stand-in AppImage.
    EXPECT_EQ(restarts.size(), 2u);
}

} // namespace
} // namespace qf
