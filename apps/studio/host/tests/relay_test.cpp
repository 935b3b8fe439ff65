// The request relay as the page meets it: station_fetch through the command
// table against loopback stations, the head it answers, the messages on the
// channel, and stopping.
#include "commands/commands.h"
#include "relay/relay.h"
#include "link/station_link.h"
#include "support/host_rig.h"
#include "support/loopback_server.h"
#include "support/test_channel.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace qf {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::Received;
using test::Script;
using test::TestChannel;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The body the relay answers in place of a redirect to a sign-in page. RelayAnswers expects it
// with status 401 "Unauthorized" as a single byte message.
constexpr std::string_view signed_out_body = R"({"error":"Your sign-in has ended. Sign in again."})";
// The text message that follows a complete body. Every finished case expects it as the last
// message, and it is not sent as bytes.
constexpr std::string_view end_text = R"({"end":true})";

// A host whose current station is the loopback server.
struct Rig : test::HostRig {
    // The link asks the lambda for the current station on every call, reading shelf through this.
    // A test can therefore change shelf between fetches, and the next fetch sees the change.
    explicit Rig(test::Handler handler, net::ClientOptions options = {})
        : test::HostRig(std::move(options)), server(std::move(handler)) {
        shelf = CurrentStation{"s1", server.url(), "key-1"};
        link->set_current_station([this] { return shelf; });
    }
    // Declared before shelf, so the server already runs when the constructor body asks for its
    // url.
    LoopbackServer server;
    // What the shelf answers; set before a call.
    std::expected<CurrentStation, std::string> shelf;
};

// One station_fetch as the page's relay branch makes it.
struct Fetch {
    // The defaults form a request that passes every check. The number after the colon in the
    // channel reference is the channel id, which appears in "no page to receive channel 7".
    std::map<std::string, std::string> headers = {{"content-type", "application/octet-stream"},
                                                  {"x-station-id", "s1"},
                                                  {"x-station-path", "/api/v1/carts"},
                                                  {"x-station-channel", "__CHANNEL__:7"}};
    std::string payload;
    // Shared, so the open_channel lambda and the test both see the same messages.
    std::shared_ptr<TestChannel> channel = std::make_shared<TestChannel>();
    // With page false no open_channel is set, and the relay has no page to send the answer to.
    bool page = true;

    Fetch& path(std::string p) {
        headers["x-station-path"] = std::move(p);
        return *this;
    }
    // Marks the payload as JSON. The relay then turns a byte array into raw bytes, null into no
    // body, and other JSON into compact text. Without it the payload is sent exactly as given,
    // even "[104,105]".
    Fetch& json(std::string body) {
        headers["content-type"] = "application/json";
        payload = std::move(body);
        return *this;
    }
};

Invoke fetch_invoke(const Fetch& f) {
    Invoke i;
    i.name = "station_fetch";
    i.payload = f.payload;
    i.headers = f.headers;
    // Whatever channel id the relay asks for, it gets this Fetch's channel.
    if (f.page) i.open_channel = [ch = f.channel](std::uint32_t) -> ChannelPtr { return ch; };
    return i;
}

// Runs synchronously. It returns with the head, or with the refusal text as the error.
Answer fetch(Rig& rig, const Fetch& f) { return call_command(rig.host, fetch_invoke(f)); }

// Sends the numeric id as JSON, for example {"id":3}.
Answer stop(Rig& rig, std::uint32_t id) {
    Invoke i;
    i.name = "station_stop";
    i.payload = R"({"id":)" + std::to_string(id) + "}";
    return call_command(rig.host, std::move(i));
}

// Reads the "id" member of a successful head.
std::uint32_t id_of(const Answer& a) { return a->at("id").get<std::uint32_t>(); }

Script ok() { return Script::answer(200, "ok"); }

// Polls a condition the relay reaches on its own thread; false after timeout.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// --- refusals: nothing reaches the station, nothing is sent on the channel ---

struct Refusal {
    const char* what;
    // Each entry sets a header to the given value, or removes it when the value is nullopt. A
    // header not listed keeps Fetch's default.
    std::vector<std::pair<std::string, std::optional<std::string>>> headers; // nullopt: header absent
    // When non-null, the shelf answers with this failure instead of station s1.
    const char* shelf_failure = nullptr;
    std::string json_payload; // non-empty: the payload is JSON
    bool page = true;
    std::string failure;
};

TEST(RelayRefuses, EveryFailureBeforeTheRequestLeaves) {
    // The string is split into two literals because "\xA0b" would be read as a single hex escape
    // that swallows the b.
    const std::string nbsp_path = "/api/v1/a\xC2\xA0" "b";
    const Refusal cases[] = {
        {"no station set up, whatever the headers", {{"x-station-id", std::nullopt}, {"x-station-path", "/etc"}},
         "no station is set up", "", true, "no station is set up"},
        {"the shelf's own failure passes through", {}, "this computer is signed out of that station", "", true,
         "this computer is signed out of that station"},
        {"no station named", {{"x-station-id", std::nullopt}}, nullptr, "", true, "The request names no station."},
        {"station id not visible ASCII", {{"x-station-id", "s\xC3\xA9"}}, nullptr, "", true,
         "The request names no station."},
        {"empty station id", {{"x-station-id", ""}}, nullptr, "", true, "This window has moved to another station."},
        {"another station", {{"x-station-id", "s2"}}, nullptr, "", true, "This window has moved to another station."},
        {"station id differing in case", {{"x-station-id", "S1"}}, nullptr, "", true,
         "This window has moved to another station."},
        {"method with a trailing space", {{"x-station-method", "GET "}}, nullptr, "", true, "not a method: GET "},
        {"empty method", {{"x-station-method", ""}}, nullptr, "", true, "not a method: "},
        {"method with a separator", {{"x-station-method", "ge(t"}}, nullptr, "", true, "not a method: ge(t"},
        {"no path", {{"x-station-path", std::nullopt}}, nullptr, "", true, "not a station path: "},
        {"/api alone", {{"x-station-path", "/api"}}, nullptr, "", true, "not a station path: /api"},
        {"/apix/v1", {{"x-station-path", "/apix/v1"}}, nullptr, "", true, "not a station path: /apix/v1"},
        {"climbing out", {{"x-station-path", "/api/v1/../../admin"}}, nullptr, "", true,
         "not a station path: /api/v1/../../admin"},
        {"a fragment", {{"x-station-path", "/api/v1/carts#x"}}, nullptr, "", true,
         "not a station path: /api/v1/carts#x"},
        {"a backslash", {{"x-station-path", "/api/v1\\carts"}}, nullptr, "", true,
         "not a station path: /api/v1\\carts"},
        {"a space", {{"x-station-path", "/api/v1/carts now"}}, nullptr, "", true,
         "not a station path: /api/v1/carts now"},
        {"a tab", {{"x-station-path", "/api/v1/carts\tnow"}}, nullptr, "", true,
         "not a station path: /api/v1/carts\tnow"},
        // A header that is not visible ASCII counts as absent.
        {"a no-break space", {{"x-station-path", nbsp_path}}, nullptr, "", true, "not a station path: "},
        {"no channel", {{"x-station-channel", std::nullopt}}, nullptr, "", true, "no channel for the answer"},
        {"a channel that is no reference", {{"x-station-channel", "channel 7"}}, nullptr, "", true,
         "not a channel reference: channel 7"},
        {"no page to take the channel", {}, nullptr, "", false, "no page to receive channel 7"},
        {"an array with 256", {}, nullptr, "[104,256]", true, "a request body that is not bytes"},
        {"an array with 1.5", {}, nullptr, "[1.5]", true, "a request body that is not bytes"},
        {"an array with -1", {}, nullptr, "[-1]", true, "a request body that is not bytes"},
        {"an array with text", {}, nullptr, R"([104,"i"])", true, "a request body that is not bytes"},
    };
    // One server serves all cases. The check after the loop proves that no case reached it.
    Rig rig([](const Received&) { return ok(); });
    for (const auto& c : cases) {
        Fetch f;
        for (const auto& [name, value] : c.headers) {
            // nullopt removes the header entirely, which differs from setting it to an empty
            // string. The empty station id case gives a different sentence from the missing one.
            if (value)
                f.headers[name] = *value;
            else
                f.headers.erase(name);
        }
        if (!c.json_payload.empty()) f.json(c.json_payload);
        f.page = c.page;
        // The shelf is reset for each case, because an earlier case may have left it failing.
        rig.shelf = CurrentStation{"s1", rig.server.url(), "key-1"};
        if (c.shelf_failure) rig.shelf = std::unexpected(std::string(c.shelf_failure));
        auto answer = fetch(rig, f);
        ASSERT_FALSE(answer.has_value()) << c.what;
        EXPECT_EQ(answer.error(), c.failure) << c.what;
        // A refusal sends nothing on the channel, not even an error message.
        EXPECT_EQ(f.channel->count(), 0u) << c.what;
    }
    EXPECT_TRUE(rig.server.received().empty());
}

TEST(RelayRefuses, ConnectionFailuresAsTheStationNotAnswering) {
    // A port where nothing listens: the connection is refused.
    std::string closed_url;
    {
        // The server is destroyed at the end of this scope, so its port is closed when the fetch
        // connects to it.
        LoopbackServer gone([](const Received&) { return ok(); });
        closed_url = gone.url();
    }
    Rig rig([](const Received&) { return ok(); });
    rig.shelf = CurrentStation{"s1", closed_url, "key-1"};
    Fetch f;
    auto answer = fetch(rig, f);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "The station did not answer.");
    EXPECT_EQ(f.channel->count(), 0u);
}

TEST(RelayRefuses, ATlsHandshakeThatNeverEndsOnceTheConnectionLimitPasses) {
    // The silent server accepts the TCP connection but never speaks, so the TLS handshake to it
    // never completes.
    auto silent = LoopbackServer::silent();
    net::ClientOptions options;
    // Bounds the wait. After 300 ms the handshake counts as the station not answering.
    options.connect_limit = 300ms;
    Rig rig([](const Received&) { return ok(); }, options);
    rig.shelf = CurrentStation{"s1", "https://127.0.0.1:" + std::to_string(silent->port()), "key-1"};
    Fetch f;
    auto answer = fetch(rig, f);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "The station did not answer.");
    // The connection itself was made exactly once, so the failure lies in the handshake, not in
    // connecting.
    EXPECT_EQ(silent->accepted(), 1u);
}

TEST(RelayRefuses, AStationThatHangsUpWithoutAWordDidNotAnswer) {
    // The station takes the request and hangs up: libcurl calls that an
    // empty reply, which is no sentence for the desk.
    Rig rig([](const Received&) { return std::move(Script().close()); });
    Fetch f;
    auto answer = fetch(rig, f);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "The station did not answer.");
    EXPECT_EQ(f.channel->count(), 0u);
}

TEST(RelayRefuses, AKeyThatWouldBreakTheRequestIsNotSent) {
    // Each key would add a header line of its own if sent. The third is built with length 14 so
    // the NUL stays inside it: 5 + 1 + 7 characters, plus the literal's own terminating NUL.
    const struct {
        std::string key;
        const char* failure;
    } cases[] = {
        {"key-1\r\nX-Admin: yes", "a request header holds a line break"},
        {"key-1\nX-Admin: yes", "a request header holds a line break"},
        {std::string("key-1\0X-Admin", 14), "a request header holds a NUL character"},
    };
    Rig rig([](const Received&) { return ok(); });
    for (const auto& c : cases) {
        rig.shelf = CurrentStation{"s1", rig.server.url(), c.key};
        Fetch f;
        auto answer = fetch(rig, f);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.failure);
        EXPECT_EQ(f.channel->count(), 0u);
    }
    // No case opened even a connection, so the key is checked before anything leaves.
    EXPECT_EQ(rig.server.accepted(), 0u);
}

// --- what leaves for the station ---

struct Sent {
    const char* what;
    Headers headers;
    std::string payload;
    bool json;
    const char* method;
    const char* target;
    std::string body;
    // When null, the station must receive no content-type header at all.
    const char* content_type; // null: none sent
};

TEST(RelaySends, TheRequestWithOnlyTheKeyAndContentType) {
    // Five bytes, including a NUL, 0xff and CR LF. The explicit length keeps the string from
    // stopping at the NUL.
    const std::string binary("\x00\xff\r\n{", 5);
    // Methods are upper-cased ("patch" to PATCH, "Purge" to PURGE). The byte array [104, 105]
    // becomes "hi". A content type is sent only from x-station-content-type, never from the
    // request's own content-type, so the JSON cases send none.
    const Sent cases[] = {
        {"a plain GET", {}, "", false, "GET", "/api/v1/carts", "", nullptr},
        {"a query kept unchanged", {{"x-station-path", "/api/v1/carts?show=a%20b&x=%2F"}}, "", false, "GET",
         "/api/v1/carts?show=a%20b&x=%2F", "", nullptr},
        {"health", {{"x-station-path", "/health"}}, "", false, "GET", "/health", "", nullptr},
        {"lower-case patch", {{"x-station-method", "patch"}, {"x-station-content-type", "application/json"}},
         R"({"on":true})", false, "PATCH", "/api/v1/carts", R"({"on":true})", "application/json"},
        {"any method token", {{"x-station-method", "Purge"}}, "", false, "PURGE", "/api/v1/carts", "", nullptr},
        {"raw bytes as they are", {{"x-station-method", "POST"}, {"x-station-content-type", "application/octet-stream"}},
         binary, false, "POST", "/api/v1/carts", binary, "application/octet-stream"},
        {"raw text that looks like JSON stays raw", {{"x-station-method", "POST"}}, "[104,105]", false, "POST",
         "/api/v1/carts", "[104,105]", nullptr},
        {"a JSON byte array", {{"x-station-method", "POST"}}, "[104, 105]", true, "POST", "/api/v1/carts", "hi",
         nullptr},
        {"JSON null is no body", {{"x-station-method", "POST"}}, "null", true, "POST", "/api/v1/carts", "", nullptr},
        {"other JSON as compact text", {{"x-station-method", "PUT"}}, R"({ "a" : [1, 2], "b" : "é" })", true, "PUT",
         "/api/v1/carts", R"({"a":[1,2],"b":"é"})", nullptr},
        {"a JSON string", {{"x-station-method", "POST"}}, R"("text")", true, "POST", "/api/v1/carts", R"("text")",
         nullptr},
        {"a content type with parameters",
         {{"x-station-method", "POST"}, {"x-station-content-type", "application/json; charset=utf-8"}}, "{}", false,
         "POST", "/api/v1/carts", "{}", "application/json; charset=utf-8"},
        {"the page's own headers are not forwarded",
         {{"authorization", "Bearer from-the-page"}, {"x-actor", "someone"}, {"cookie", "a=b"}}, "", false, "GET",
         "/api/v1/carts", "", nullptr},
    };
    Rig rig([](const Received&) { return ok(); });
    for (const auto& c : cases) {
        Fetch f;
        // Case headers are added on top of the defaults, replacing any header with the same name.
        for (const auto& [name, value] : c.headers) f.headers[name] = value;
        if (c.json)
            f.json(c.payload);
        else
            f.payload = c.payload;
        auto answer = fetch(rig, f);
        ASSERT_TRUE(answer.has_value()) << c.what << ": " << answer.error();
        // Waiting for the channel to close means the whole exchange is over before the server's
        // record is read.
        ASSERT_TRUE(f.channel->wait_closed()) << c.what;
        // back() is this case's request, since the cases run one after another.
        Received r = rig.server.received().back();
        EXPECT_EQ(r.method, c.method) << c.what;
        EXPECT_EQ(r.target, c.target) << c.what;
        EXPECT_EQ(r.body, c.body) << c.what;
        ASSERT_NE(r.header("authorization"), nullptr) << c.what;
        EXPECT_EQ(*r.header("authorization"), "Bearer key-1") << c.what;
        if (c.content_type) {
            ASSERT_NE(r.header("content-type"), nullptr) << c.what;
            EXPECT_EQ(*r.header("content-type"), c.content_type) << c.what;
        } else {
            EXPECT_EQ(r.header("content-type"), nullptr) << c.what;
        }
        // Only these four may reach the station. host and content-length come from the HTTP
        // client, and the page's own authorization, cookie and x-actor are dropped.
        for (const auto& [name, value] : r.headers)
            EXPECT_TRUE(name == "host" || name == "authorization" || name == "content-type" ||
                        name == "content-length")
                << c.what << ": sent " << name;
    }
}

// --- the head and the messages ---

struct Answered {
    const char* what;
    std::function<Script()> script;
    int status;
    const char* status_text;
    // nullopt: the head's content_type must be JSON null.
    std::optional<std::string> content_type;
    std::string body;
    // -1 leaves the number of byte messages unchecked.
    int pieces = -1; // byte messages expected, when it matters
};

TEST(RelayAnswers, HeadAndBodyOnTheChannel) {
    const std::string signed_out(signed_out_body);
    // status_text comes from the status code's standard phrase, never from the server's own
    // phrase, and is empty for a code without one (299). A redirect whose Location is a sign-in
    // page becomes 401 with signed_out_body. Other redirects pass through unchanged and are not
    // followed.
    const std::vector<Answered> cases = {
        {"JSON", [] { return Script::answer(200, R"({"a":1})", {{"Content-Type", "application/json"}}); }, 200, "OK",
         "application/json", R"({"a":1})"},
        {"the server's own phrase is not passed on",
         [] { return std::move(Script().send("HTTP/1.1 200 Fine By Me\r\nContent-Length: 2\r\n\r\nok")); }, 200, "OK",
         std::nullopt, "ok"},
        {"a status without a standard phrase",
         [] { return std::move(Script().send("HTTP/1.1 299 Custom\r\nContent-Length: 0\r\n\r\n")); }, 299, "",
         std::nullopt, "", 0},
        {"a status line without any phrase",
         [] { return std::move(Script().send("HTTP/1.1 404\r\nContent-Length: 4\r\n\r\nnope")); }, 404, "Not Found",
         std::nullopt, "nope"},
        {"a tab in the content type is visible",
         [] { return Script::answer(200, "x", {{"Content-Type", "text/plain;\tcharset=utf-8"}}); }, 200, "OK",
         "text/plain;\tcharset=utf-8", "x"},
        {"a content type that is not ASCII",
         [] { return Script::answer(200, "x", {{"Content-Type", "text/plain; name=\xC3\xA9"}}); }, 200, "OK",
         std::nullopt, "x"},
        {"an empty body", [] { return Script::answer(200, ""); }, 200, "OK", std::nullopt, "", 0},
        {"204", [] { return Script::answer(204); }, 204, "No Content", std::nullopt, "", 0},
        {"304", [] { return Script::answer(304); }, 304, "Not Modified", std::nullopt, "", 0},
        {"a redirect to the sign-in page",
         [] { return Script::answer(302, "<a>sign in</a>", {{"Location", "/login?next=%2Fstudio"}}); }, 401,
         "Unauthorized", "application/json", signed_out, 1},
        {"a 307 to another host's sign-in page",
         [] { return Script::answer(307, "", {{"Location", "https://accounts.example/login"}}); }, 401,
         "Unauthorized", "application/json", signed_out, 1},
        {"a redirect elsewhere keeps its own status and body",
         [] { return Script::answer(302, "moved", {{"Location", "/api/v1/elsewhere"}}); }, 302, "Found",
         std::nullopt, "moved"},
        {"a sign-in location that is not ASCII is no sign-in page",
         [] { return Script::answer(303, "see", {{"Location", "/login/\xC3\xA9"}}); }, 303, "See Other",
         std::nullopt, "see"},
        {"/login outside a redirect is an answer",
         [] { return Script::answer(200, "fine", {{"Location", "/login"}}); }, 200, "OK", std::nullopt, "fine"},
        {"a chunked body with trailers",
         [] {
             // The trailer after the zero chunk is not part of the body, so the page gets only
             // "abcdef".
             return std::move(Script::chunked(200).chunk("abc").chunk("def").send("0\r\nX-Sum: 9\r\n\r\n"));
         },
         200, "OK", std::nullopt, "abcdef"},
        {"an interim 100 before the answer",
         [] {
             // The interim 100 is passed over, and the head reports the final 201.
             return std::move(
                 Script().send("HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nhi"));
         },
         201, "Created", std::nullopt, "hi"},
    };
    // The case index is the number after the path prefix. For example, "/api/v1/answer/9" picks
    // index 9, the redirect to the sign-in page.
    Rig rig([&](const Received& r) {
        std::size_t index = std::stoul(r.target.substr(std::string_view("/api/v1/answer/").size()));
        return cases.at(index).script();
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        Fetch f;
        f.path("/api/v1/answer/" + std::to_string(i));
        auto answer = fetch(rig, f);
        ASSERT_TRUE(answer.has_value()) << c.what << ": " << answer.error();
        EXPECT_EQ(answer->at("status"), c.status) << c.what;
        EXPECT_EQ(answer->at("status_text"), c.status_text) << c.what;
        if (c.content_type) {
            EXPECT_EQ(answer->at("content_type"), *c.content_type) << c.what;
        } else {
            EXPECT_TRUE(answer->at("content_type").is_null()) << c.what;
        }
        // Messages are read only after the channel closes, so the set is complete.
        ASSERT_TRUE(f.channel->wait_closed()) << c.what;
        auto messages = f.channel->messages();
        ASSERT_FALSE(messages.empty()) << c.what;
        // The last message is end_text and is not sent as bytes. Every message before it is a
        // non-empty byte piece, so an empty body gives zero pieces.
        EXPECT_FALSE(messages.back().bytes) << c.what;
        EXPECT_EQ(messages.back().data, end_text) << c.what;
        int pieces = 0;
        for (std::size_t m = 0; m + 1 < messages.size(); ++m) {
            EXPECT_TRUE(messages[m].bytes) << c.what << ": only the last message is text";
            EXPECT_FALSE(messages[m].data.empty()) << c.what << ": no empty piece";
            ++pieces;
        }
        EXPECT_EQ(f.channel->body(), c.body) << c.what;
        if (c.pieces >= 0) {
            EXPECT_EQ(pieces, c.pieces) << c.what;
        }
    }
    // Nothing was followed, and no answer is left open.
    for (const auto& r : rig.server.received()) EXPECT_NE(r.target, "/api/v1/elsewhere");
    // Exactly one request per case, so nothing was retried either.
    EXPECT_EQ(rig.server.received().size(), cases.size());
    // open_count drops to zero on the relay's own thread, so it is polled rather than read once.
    EXPECT_TRUE(eventually([&] { return rig.link->relay().open_count() == 0; }));
}

TEST(RelayAnswers, IdsCountHeadsFromOne) {
    Rig rig([](const Received& r) {
        if (r.target == "/api/v1/login") return Script::answer(302, "", {{"Location", "/login"}});
        return ok();
    });
    Fetch refused;
    refused.headers["x-station-id"] = "s9";
    // The refusal takes no id, so the first accepted fetch gets 1.
    EXPECT_FALSE(fetch(rig, refused).has_value()); // a refusal takes no id
    Fetch first, login, third;
    login.path("/api/v1/login");
    EXPECT_EQ(id_of(fetch(rig, first)), 1u);
    // The login fetch still takes id 2, even though its answer is replaced by the signed-out body.
    EXPECT_EQ(id_of(fetch(rig, login)), 2u); // an ended sign-in takes one
    EXPECT_EQ(id_of(fetch(rig, third)), 3u);
}

// --- streaming ---

TEST(RelayStreams, EventsArriveEachAsSoonAsItIsSent) {
    // Made before the rig so the server's script can watch what the page has already received.
    auto channel = std::make_shared<TestChannel>();
    // pieces_seen(n) gives a predicate that holds once the channel has at least n messages.
    auto pieces_seen = [channel](std::size_t n) {
        return [channel, n] { return channel->count() >= n; };
    };
    const char* events[] = {"data: {\"n\":1}\n\n", "data: {\"n\":2}\n\n", "data: {\"n\":3}\n\n"};
    Rig rig([&](const Received&) {
        // Each event goes out only once the page has the one before: a relay
        // that held pieces back would never finish.
        auto s = Script::chunked(200, {{"Content-Type", "text/event-stream"}});
        // Event i waits until i messages have arrived. Event 0 leaves at once, event 1 after the
        // page holds one message, and event 2 after it holds two.
        for (std::size_t i = 0; i < 3; ++i) s.until(pieces_seen(i)).chunk(events[i]);
        // The closing chunk waits for all three events. The relay's end_text then makes a fourth
        // message.
        s.until(pieces_seen(3)).last_chunk();
        return s;
    });
    Fetch f;
    f.channel = channel;
    f.path("/api/v1/studio/events");
    auto answer = fetch(rig, f);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->at("content_type"), "text/event-stream");
    ASSERT_TRUE(channel->wait_closed());
    auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(messages[i].bytes);
        EXPECT_EQ(messages[i].data, events[i]);
    }
    EXPECT_EQ(messages[3].data, end_text);
    EXPECT_TRUE(eventually([&] { return rig.link->relay().open_count() == 0; }));
}

TEST(RelayStreams, AStationThatStallsAndDiesGivesTheErrorMessage) {
    Rig rig([](const Received&) {
        return std::move(Script()
                             .send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
                             .pause(100ms)
                             .close());
    });
    Fetch f;
    auto answer = fetch(rig, f);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_TRUE(f.channel->wait_closed());
    auto messages = f.channel->messages();
    // Two messages: the 10 bytes that arrived, then an error in place of end_text.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].data, "0123456789");
    // The error message is a JSON object whose only member is "error".
    auto error = nlohmann::json::parse(messages[1].data);
    ASSERT_TRUE(error.is_object());
    ASSERT_EQ(error.size(), 1u);
    // Our words, not libcurl's ("transfer closed with 90 bytes remaining").
    EXPECT_EQ(error.at("error"), "The station's answer broke off.");
    EXPECT_TRUE(eventually([&] { return rig.link->relay().open_count() == 0; }));
}

TEST(RelayStreams, LargeBodiesArriveExactlyAndInOrder) {
    // 8 MiB plus 13 bytes, large enough to travel in many pieces.
    constexpr std::uint64_t size = 8 * 1024 * 1024 + 13;
    Rig rig([](const Received&) {
        return std::move(Script().send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
                             .send_pattern(size));
    });
    Fetch f;
    ASSERT_TRUE(fetch(rig, f).has_value());
    ASSERT_TRUE(f.channel->wait_closed());
    std::string body = f.channel->body();
    ASSERT_EQ(body.size(), size);
    // Every byte is compared with the pattern at its offset. ASSERT stops at the first mismatch,
    // naming its offset.
    for (std::uint64_t i = 0; i < size; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(body[i]), test::pattern_byte(i)) << "at byte " << i;
    EXPECT_EQ(f.channel->messages().back().data, end_text);
}

TEST(RelayStreams, ASlowPageHoldsTheStationBackInsteadOfFillingMemory) {
    // 48 MiB, far beyond what is allowed to reach a page that is not reading.
    constexpr std::uint64_t size = 48 * 1024 * 1024;
    Rig rig([](const Received&) {
        return std::move(Script().send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
                             .send_pattern(size));
    });
    Fetch f;
    f.channel->set_slow(true);
    ASSERT_TRUE(fetch(rig, f).has_value());
    // The page takes nothing: what reaches it stops growing well short of the
    // body, though the station could send it all at once.
    std::size_t settled = 0;
    // The body counts as settled once it stops growing over a 200 ms interval.
    for (;;) {
        std::size_t before = f.channel->body().size();
        std::this_thread::sleep_for(200ms);
        settled = f.channel->body().size();
        if (settled == before) break;
    }
    // At most 4 MiB of the 48 reached the channel.
    EXPECT_LE(settled, 4u * 1024 * 1024);
    // The stream is still open, held back rather than dropped.
    EXPECT_EQ(rig.link->relay().open_count(), 1u);
    // Once the page reads, the rest follows, byte for byte.
    while (!f.channel->wait_closed(5ms)) f.channel->take();
    std::string body = f.channel->body();
    ASSERT_EQ(body.size(), size);
    // Sampled every 4093 bytes rather than byte by byte, to keep the check short for 48 MiB.
    for (std::uint64_t i = 0; i < size; i += 4093) ASSERT_EQ(static_cast<std::uint8_t>(body[i]), test::pattern_byte(i));
    EXPECT_EQ(f.channel->messages().back().data, end_text);
}

// --- stopping ---

// A stream that keeps sending small pieces until its connection goes.
Script trickle() {
    auto s = Script::chunked(200, {{"Content-Type", "text/event-stream"}});
    // 5000 chunks with 1 ms pauses, taking at least five seconds, so a stop lands while the stream
    // is still sending.
    for (int i = 0; i < 5000; ++i) s.chunk("data: tick\n\n").pause(1ms);
    return s;
}

TEST(RelayStops, AStopEndsTheStreamWithNothingAfter) {
    Rig rig([](const Received&) { return trickle(); });
    Fetch f;
    auto answer = fetch(rig, f);
    ASSERT_TRUE(answer.has_value());
    // Three messages show the stream is flowing before the stop.
    ASSERT_TRUE(f.channel->wait_for([](const auto& m) { return m.size() >= 3; }));
    auto stopped = stop(rig, id_of(answer));
    ASSERT_TRUE(stopped.has_value());
    // A stop answers null.
    EXPECT_TRUE(stopped->is_null());
    std::size_t at_stop = f.channel->count();
    // open_count is already zero when the stop returns, with no polling needed.
    EXPECT_EQ(rig.link->relay().open_count(), 0u);
    // The station sees the connection go; by then nothing more may have come.
    ASSERT_TRUE(eventually([&] { return rig.server.open() == 0; }));
    // The 50 ms grace catches any message still in flight once the connection has gone.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.channel->count(), at_stop);
    // Every remaining message is a data piece. Neither end_text nor an error follows a stop.
    for (const auto& m : f.channel->messages()) EXPECT_TRUE(m.bytes) << "no end or error after a stop";
}

TEST(RelayStops, StoppingWhatIsNotStreamingDoesNothing) {
    Rig rig([](const Received&) { return ok(); });
    Fetch f;
    auto answer = fetch(rig, f);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(f.channel->wait_closed());
    std::size_t before = f.channel->count();
    // A stream that already ended, the same id twice, ids never issued, 0 and the largest 32-bit
    // id all answer null and send nothing.
    for (std::uint32_t id : {id_of(answer), id_of(answer), 999u, 0u, 4294967295u}) {
        auto stopped = stop(rig, id);
        ASSERT_TRUE(stopped.has_value()) << id;
        EXPECT_TRUE(stopped->is_null());
    }
    EXPECT_EQ(f.channel->count(), before);
}

TEST(RelayStops, APageThatGoesAwayEndsItsStream) {
    Rig rig([](const Received&) { return trickle(); });
    Fetch f;
    ASSERT_TRUE(fetch(rig, f).has_value());
    ASSERT_TRUE(f.channel->wait_for([](const auto& m) { return !m.empty(); }));
    // Closing the channel stands for the page going away. The relay must then end the stream and
    // drop the connection.
    f.channel->close();
    EXPECT_TRUE(eventually([&] { return rig.link->relay().open_count() == 0 && rig.server.open() == 0; }));
}

TEST(RelayStops, ASwitchStopsStreamsAndRequestsStillWaitingForTheirHeads) {
    Rig rig([&](const Received& r) {
        // /api/v1/slow never sends a head, so its fetch stays waiting.
        if (r.target == "/api/v1/slow") return std::move(Script().hold());
        return trickle();
    });
    Fetch events;
    events.path("/api/v1/studio/events");
    ASSERT_TRUE(fetch(rig, events).has_value());
    ASSERT_TRUE(events.channel->wait_for([](const auto& m) { return !m.empty(); }));

    Fetch waiting;
    waiting.path("/api/v1/slow");
    // The waiting fetch runs apart from this thread; pending later yields its answer.
    auto pending = rig.start(fetch_invoke(waiting));
    // Both requests have reached the server before the switch.
    ASSERT_TRUE(rig.server.wait_received(2));
    // The slow request counts as waiting for its head, not as open.
    ASSERT_TRUE(eventually([&] { return rig.link->relay().waiting_count() == 1; }));

    // stop_all ends both kinds at once. The counts read zero as soon as it returns.
    rig.link->stop_all();
    std::size_t at_switch = events.channel->count();
    EXPECT_EQ(rig.link->relay().open_count(), 0u);
    EXPECT_EQ(rig.link->relay().waiting_count(), 0u);

    // The request that had no head yet ends too, with a sentence of its own.
    ASSERT_TRUE(test::answers_within(pending));
    auto answer = pending.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "The request was stopped.");
    // The stopped request got its error as the answer, with nothing on its channel.
    EXPECT_EQ(waiting.channel->count(), 0u);

    ASSERT_TRUE(eventually([&] { return rig.server.open() == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.channel->count(), at_switch);
    for (const auto& m : events.channel->messages()) EXPECT_TRUE(m.bytes);
}

TEST(RelayStops, ManyOpenStreamsCostNoThreadEachAndStopTogether) {
    constexpr std::size_t streams = 200;
    Rig rig([](const Received&) {
        // Each stream sends one event and then holds its connection open.
        return std::move(Script::chunked(200, {{"Content-Type", "text/event-stream"}}).chunk("data: hello\n\n").hold());
    });
    std::size_t threads_before = test::thread_count();
    std::vector<Fetch> fetches(streams);
    // Opened one after another from this one thread: each call returns at its
    // head while its stream stays open.
    for (auto& f : fetches) {
        f.path("/api/v1/studio/events");
        // Each fetch returns at its head, so 200 streams are open at once from one thread.
        ASSERT_TRUE(fetch(rig, f).has_value());
    }
    for (auto& f : fetches) ASSERT_TRUE(f.channel->wait_for([](const auto& m) { return !m.empty(); }));
    EXPECT_EQ(rig.link->relay().open_count(), streams);
    EXPECT_EQ(rig.server.open(), streams);
    // At most two more threads than before, for all 200 streams together.
    EXPECT_LE(test::thread_count(), threads_before + 2) << "a thread per stream";

    rig.link->stop_all();
    EXPECT_EQ(rig.link->relay().open_count(), 0u);
    // The HTTP client must also have nothing left running.
    EXPECT_TRUE(eventually([&] { return rig.server.open() == 0 && rig.link->client().running() == 0; }));
    for (auto& f : fetches) {
        auto messages = f.channel->messages();
        // A stream stopped by a switch ends with its one data piece and nothing after it.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].bytes);
    }
}

// --- the path rule on its own, beyond what a header can carry ---

TEST(CleanPath, AcceptsOnlyStationPaths) {
    struct Case {
        std::string path;
        bool ok;
    };
    // Only "/health" itself or a path under "/api/" is accepted. Any "..", literal or
    // percent-encoded, is refused, even inside a segment or the query. So are controls, spaces of
    // any script, a backslash, "#" and bytes that are not UTF-8.
    const Case cases[] = {
        {"/health", true},
        {"/api/", true},
        {"/api/v1/carts?show=a%20b", true},
        {"/api/v1/shows/7/episodes?from=2024-01-01T00:00:00%2B01:00", true},
        {"/api/v1/caf\xC3\xA9", true}, // letters beyond ASCII are fine
        {"", false},
        {"/", false},
        {"/health/", false},
        {"/health?x=1", false},
        {"/HEALTH", false},
        {"/api", false},
        {"/apix/v1", false},
        {"api/v1/carts", false},
        {"/api/v1/..", false},
        {"/api/v1/a..b", false},
        // Encoded dots are dots: a station that reads paths as a browser
        // does resolves each of these as "..".
        {"/api/%2e%2e/__demo/state", false},
        {"/api/%2E%2E/__demo/state", false},
        {"/api/.%2e/__demo/state", false},
        {"/api/%2e./__demo/state", false},
        {"/api/v1/%2E%2e", false},
        {"/api/v1/x?back=%2e%2e", false},
        {"/api/v1/%2e/carts", true}, // one dot climbs nowhere, encoded or not
        {"/api/v1/./carts", true},
        {"/api/v1/%2f%2e", true},    // an encoded slash before one dot
        {"/api/v1/%2ex", true},
        {"/api/v1/a#b", false},
        {"/api/v1/a\\b", false},
        {"/api/v1/a b", false},
        {"/api/v1/a\tb", false},
        {"/api/v1/a\nb", false},
        {std::string("/api/v1/a\0b", 11), false},
        {"/api/v1/a\x7F", false},
        {"/api/v1/a\xC2\x85", false},      // NEL, a C1 control
        {"/api/v1/a\xC2\xA0" "b", false},  // no-break space
        {"/api/v1/a\xE2\x80\xAF" "b", false}, // narrow no-break space
        {"/api/v1/a\xE2\x80\xA8" "b", false}, // line separator
        {"/api/v1/a\xE3\x80\x80" "b", false}, // ideographic space
        {"/api/v1/a\xFF", false},             // not UTF-8
    };
    for (const auto& c : cases) {
        auto cleaned = clean_path(c.path);
        EXPECT_EQ(cleaned.has_value(), c.ok) << c.path;
        if (cleaned) {
            // An accepted path comes back unchanged.
            EXPECT_EQ(*cleaned, c.path);
        } else {
            // A refusal quotes the path exactly as given.
            EXPECT_EQ(cleaned.error(), "not a station path: " + c.path);
        }
    }
}

TEST(Head, SerialisesItsMembersInOrder) {
    Head head{4294967295u, 404, "Not Found", std::nullopt};
    // Members appear as id, status, status_text, content_type. A missing content type is written
    // as null, and the largest 32-bit id is written out in full.
    EXPECT_EQ(head.to_json().dump(), R"({"id":4294967295,"status":404,"status_text":"Not Found","content_type":null})");
    head.content_type = "text/plain";
    EXPECT_EQ(head.to_json().dump(),
              R"({"id":4294967295,"status":404,"status_text":"Not Found","content_type":"text/plain"})");
}

} // namespace
} // namespace qf
