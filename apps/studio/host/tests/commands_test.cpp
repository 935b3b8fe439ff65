// The command table as the page meets it: names, argument decoding and
// refusals, where each command runs, and how answers travel.
#include "commands/commands.h"
#include "support/host_rig.h"
#include "support/test_channel.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

namespace qf {
namespace {

// Every test here has folders and a key store of its own.
using Fixture = test::HostRig;

// Builds an Invoke with the given name and a payload that defaults to an empty object. Its
// open_channel hands back a fresh TestChannel for any id, so channel-reference arguments can
// decode. A test that wants a caller without a page sets open_channel to null afterwards.
Invoke invoke(std::string name, std::string payload = "{}") {
    Invoke i;
    i.name = std::move(name);
    i.payload = std::move(payload);
    i.open_channel = [](std::uint32_t) -> ChannelPtr { return std::make_shared<test::TestChannel>(); };
    return i;
}

// The set comparison ignores duplicates, so the size check is what catches a name that appears
// twice in the table.
TEST(CommandTable, HoldsExactlyTheTwentyFourCommands) {
    const std::set<std::string> expected = {
        "stations_list",  "stations_switch", "stations_rename",  "stations_note",      "stations_sign_out",
        "stations_remove", "station_info",   "station_last",     "station_save",       "station_check",
        "station_forget", "station_sign_in", "station_code_ask", "station_code_finish", "station_sign_out",
        "station_fetch",  "station_stop",    "update_check",     "update_download",    "update_install",
        "update_rollback", "calendar_read",  "calendar_save",    "open_link"};
    std::set<std::string> names;
    for (const auto& c : command_table()) names.insert(c.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(command_table().size(), 24u);
}

// Checks both directions for each command: a listed command must run on the main thread and every
// other one must not. The failure message names the command.
TEST(CommandTable, PlacesCommandsOnTheirThreads) {
    const std::set<std::string> main_thread = {"stations_list", "stations_switch", "stations_rename", "stations_note",
                                               "station_info",  "station_last",    "station_save",    "station_stop",
                                               "calendar_read", "calendar_save",   "open_link"};
    for (const auto& c : command_table())
        EXPECT_EQ(c.runs == Runs::main_thread, main_thread.contains(c.name)) << c.name;
}

// Each case names a command and a payload; the expected answer is the failure
// text the page receives, or "" when decoding must pass.
struct DecodeCase {
    // what labels the case in failure messages; failure is the exact text the page would receive.
    const char* what;
    const char* name;
    const char* payload;
    const char* failure;
};

// All four bad ids give one message, because the range is 0 to 4294967295. A string "7", -1,
// 4294967296 (2^32) and 1.5 each fall outside it. Names are matched exactly, so a changed letter
// case or a hyphen instead of the underscore makes an unknown command.
TEST(Dispatch, RefusesBadInvokesBeforeTheCommandRuns) {
    const DecodeCase cases[] = {
        {"unknown name", "station_teleport", "{}", "unknown command: station_teleport"},
        {"case variant", "Station_Info", "{}", "unknown command: Station_Info"},
        {"hyphen variant", "station-info", "{}", "unknown command: station-info"},
        {"missing text", "station_save", R"({"url":"https://a.example"})", "command station_save is missing the argument key"},
        {"text given a number", "stations_switch", R"({"id":7})",
         "invalid argument id for command stations_switch: expected a text"},
        {"id as a string", "station_stop", R"({"id":"7"})",
         "invalid argument id for command station_stop: expected a whole number from 0 to 4294967295"},
        {"id negative", "station_stop", R"({"id":-1})",
         "invalid argument id for command station_stop: expected a whole number from 0 to 4294967295"},
        {"id past 32 bits", "station_stop", R"({"id":4294967296})",
         "invalid argument id for command station_stop: expected a whole number from 0 to 4294967295"},
        {"id fractional", "station_stop", R"({"id":1.5})",
         "invalid argument id for command station_stop: expected a whole number from 0 to 4294967295"},
        {"text-or-null given a number", "stations_note", R"({"id":"s1","name":3})",
         "invalid argument name for command stations_note: expected a text or null"},
        {"channel that is no reference", "update_download", R"({"progress":"channel 3"})",
         "invalid argument progress for command update_download: expected a channel reference"},
        {"arguments not an object", "station_info", "[1,2]", "the arguments of command station_info are not a JSON object"},
        {"arguments not JSON", "station_info", "{", "the arguments of command station_info are not a JSON object"},
    };
    // One fixture serves every case, since each invoke is expected to be refused before its
    // command runs.
    Fixture f;
    for (const auto& c : cases) {
        // call_command gives either an answer or the failure text; these cases all expect the
        // failure.
        auto answer = call_command(f.host, invoke(c.name, c.payload));
        ASSERT_FALSE(answer.has_value()) << c.what;
        EXPECT_EQ(answer.error(), c.failure) << c.what;
    }
}

// One payload leaves who and version out and the other sets them to null. Both must decode to
// nullopt, so a command cannot tell absent from null.
TEST(Dispatch, DecodesAbsentAndNullTextAsNoValue) {
    Fixture f;
    const char* payloads[] = {R"({"id":"s1","name":"Night"})", R"({"id":"s1","name":"Night","who":null,"version":null})"};
    for (const char* payload : payloads) {
        // decode_call takes the command's table entry; dereferencing find_command assumes the name
        // is in the table.
        auto call = decode_call(f.host, invoke("stations_note", payload), *find_command("stations_note"));
        ASSERT_TRUE(call.has_value()) << payload;
        EXPECT_EQ(call->text("id"), "s1");
        EXPECT_EQ(call->text_or_null("name"), "Night");
        EXPECT_EQ(call->text_or_null("who"), std::nullopt);
        EXPECT_EQ(call->text_or_null("version"), std::nullopt);
    }
}

TEST(Dispatch, DecodesNumbersAndChannels) {
    Fixture f;
    // 4294967295 is the top of the accepted range; one more is refused in the decode cases.
    auto stop = decode_call(f.host, invoke("station_stop", R"({"id":4294967295})"), *find_command("station_stop"));
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->u32("id"), 4294967295u);

    // The reference "__CHANNEL__:12" names channel 12, and decoding opens it through the invoke's
    // open_channel, so a non-null channel comes back.
    auto download = decode_call(f.host, invoke("update_download", R"({"progress":"__CHANNEL__:12"})"),
                                *find_command("update_download"));
    ASSERT_TRUE(download.has_value());
    EXPECT_NE(download->channel("progress"), nullptr);

    // A caller with no page cannot hand over a channel.
    Invoke pageless = invoke("update_download", R"({"progress":"__CHANNEL__:12"})");
    // Without open_channel the same well-formed reference cannot decode.
    pageless.open_channel = nullptr;
    EXPECT_FALSE(decode_call(f.host, pageless, *find_command("update_download")).has_value());
}

TEST(Dispatch, RawPayloadCommandsTakeTheBodyAsItIs) {
    Fixture f;
    // The explicit length of 11 keeps the leading NUL byte and the byte 0xff in the string.
    // station_fetch must keep all 11 bytes without parsing them as JSON.
    Invoke i = invoke("station_fetch", std::string("\x00\xff not json", 11));
    auto call = decode_call(f.host, i, *find_command("station_fetch"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->invoke.payload.size(), 11u);
}

// station_info is a main-thread command in the table and update_check is not, so their answers
// must arrive on different threads.
TEST(Dispatch, AsyncCommandsAnswerFromTheRuntimeAndMainOnesInPlace) {
    Fixture f;
    auto caller = std::this_thread::get_id();
    std::thread::id main_answer, async_answer;
    std::promise<void> done;
    dispatch(f.host, invoke("station_info"), [&](Answer) { main_answer = std::this_thread::get_id(); });
    dispatch(f.host, invoke("update_check"), [&](Answer) {
        async_answer = std::this_thread::get_id();
        done.set_value();
    });
    // Only the async answer is waited for; the main-thread answer must already have come on the
    // calling thread.
    done.get_future().wait();
    EXPECT_EQ(main_answer, caller);
    EXPECT_NE(async_answer, caller);
}

// ordered_json keeps insertion order, so the expected text shows that answer_json keeps that
// order, leaves out spaces and writes null as null.
TEST(Answers, AreCompactJsonInTheRecordsOwnMemberOrder) {
    nlohmann::ordered_json head = {{"id", 1}, {"status", 200}, {"status_text", "OK"}, {"content_type", nullptr}};
    EXPECT_EQ(answer_json(head), R"({"id":1,"status":200,"status_text":"OK","content_type":null})");
    // Non-ASCII UTF-8 passes through as it is, not escaped.
    EXPECT_EQ(answer_json(nlohmann::json("Radio · Quillfern")), "\"Radio · Quillfern\"");
    // Bytes that are not UTF-8 cannot fail an answer.
    EXPECT_EQ(answer_json(nlohmann::json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

// Only the exact upper-case prefix followed by decimal digits that fit in 32 bits is accepted. An
// empty number, a sign, a lower-case prefix or a space on either side is refused.
TEST(ChannelRefs, ParseOnlyTheShellsForm) {
    struct Case {
        const char* ref;
        bool ok;
        std::uint32_t id;
    };
    const Case cases[] = {{"__CHANNEL__:0", true, 0},       {"__CHANNEL__:4294967295", true, 4294967295u},
                          {"__CHANNEL__:4294967296", false, 0}, {"__CHANNEL__:", false, 0},
                          {"__CHANNEL__:-1", false, 0},      {"__channel__:1", false, 0},
                          {"__CHANNEL__:1 ", false, 0},      {" __CHANNEL__:1", false, 0}};
    for (const auto& c : cases) {
        // 99 is a marker value; the id is compared only for accepted references.
        std::uint32_t id = 99;
        EXPECT_EQ(parse_channel_ref(c.ref, id), c.ok) << c.ref;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.ref;
        }
    }
}

} // namespace
} // namespace qf
