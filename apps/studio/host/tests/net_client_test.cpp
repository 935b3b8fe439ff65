// The HTTP client on its own: what goes on the wire, pooling, limits, TLS,
// pausing and cancelling, against loopback servers.
#include "net/client.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

// The process environment, PATH included, passed to posix_spawnp so the openssl children see the
// same variables as the test.
extern char** environ;

namespace qf::net {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::Received;
using test::Script;

// Wraps Client::create for tests that only need a working client. A failure to create one is
// recorded as a test failure.
std::unique_ptr<Client> make_client(ClientOptions options = {}) {
    auto client = Client::create(std::move(options));
    EXPECT_TRUE(client.has_value());
    return std::move(*client);
}

// Every request built here gets a 10-second overall limit, so a stuck transfer fails instead of
// hanging the run. Tests that need another limit set overall_limit afterwards.
Request get(std::string url) {
    Request r;
    r.url = std::move(url);
    r.overall_limit = 10s;
    return r;
}

// Records what a transfer delivers, and can be told to wait or drop.
struct Recorder final : Receiver {
    // lock guards every field below. The Receiver methods are called from the transfer's side
    // while the test reads the fields, and changed is notified after each change so that wait
    // re-checks its predicate.
    std::mutex lock;
    std::condition_variable changed;
    std::optional<ResponseHead> head;
    std::string body;
    int pieces = 0;
    bool ended = false;
    std::optional<Failure> failure;
    // Counts on_data or on_end calls made after on_end has already run once.
    int calls_after_end = 0;
    // Called once per delivered piece with its index from 0, and its Flow is returned to the
    // client. The default accepts every piece.
    std::function<Flow(std::size_t piece_index)> decide = [](std::size_t) { return Flow::more; };
    // Answers the client's ready() question. The default always says yes.
    std::function<bool()> is_ready = [] { return true; };

    // Keeps a copy of the head. Returning true lets the transfer go on.
    bool on_head(const ResponseHead& h) override {
        std::lock_guard g(lock);
        head = h;
        changed.notify_all();
        return true;
    }
    // The index passed to decide counts every delivery, including pieces refused with Flow::wait.
    // Only a piece answered with Flow::more reaches body, so a refused piece must be delivered
    // again for the body to end up whole.
    Flow on_data(std::span<const std::uint8_t> piece) override {
        std::lock_guard g(lock);
        if (ended) ++calls_after_end;
        Flow flow = decide(static_cast<std::size_t>(pieces));
        ++pieces;
        if (flow == Flow::more) body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        changed.notify_all();
        return flow;
    }
    // f is null when the transfer succeeded. A failure is copied so it can still be read after the
    // call returns.
    void on_end(const Failure* f) override {
        std::lock_guard g(lock);
        if (ended) ++calls_after_end;
        ended = true;
        if (f) failure = *f;
        changed.notify_all();
    }
    bool ready() override { return is_ready(); }

    // Blocks until done holds or the timeout passes, and returns which of the two happened. done
    // runs with lock held, so it reads the fields directly.
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock g(lock);
        return changed.wait_for(g, timeout, done);
    }
};

// Header lookup ignores case. Values come back with outer spaces trimmed and inner ones kept, so "
// a b " reads as "a b", and a header that is absent gives nullptr.
TEST(NetClient, FetchesASmallAnswerWithItsHeaders) {
    LoopbackServer server([](const Received&) {
        return Script::answer(201, R"({"token":"qfs_1"})", {{"Content-Type", "application/json"}, {"X-Two", " a b "}});
    });
    auto client = make_client();
    auto reply = test::fetch_now(*client, get(server.url() + "/api/v1/sessions"));
    ASSERT_TRUE(reply.has_value()) << reply.error().text;
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->body, R"({"token":"qfs_1"})");
    ASSERT_NE(reply->find("content-TYPE"), nullptr);
    EXPECT_EQ(*reply->find("content-type"), "application/json");
    EXPECT_EQ(*reply->find("x-two"), "a b");
    EXPECT_EQ(reply->find("x-three"), nullptr);
}

// The full set of header names the server saw is compared with the expected list. Both lists are
// sorted, so order does not matter.
TEST(NetClient, SendsOnlyTheHeadersItIsGiven) {
    LoopbackServer server([](const Received&) { return Script::answer(200); });
    auto client = make_client();
    struct Case {
        const char* method;
        std::size_t body_size;
        std::vector<std::string> headers;
        std::vector<std::string> expected; // every header the server may see
    };
    // A POST with no body still sends content-length. GET and DELETE send only host and the
    // caller's own headers, and no header the client adds on its own may appear.
    const Case cases[] = {
        {"GET", 0, {"Authorization: Bearer k"}, {"host", "authorization"}},
        {"DELETE", 0, {"Authorization: Bearer k"}, {"host", "authorization"}},
        {"POST", 0, {}, {"host", "content-length"}},
        // Above a megabyte libcurl would ask for 100-continue on its own.
        {"POST", 2 * 1024 * 1024, {"Content-Type: application/json"}, {"host", "content-length", "content-type"}},
        {"PATCH", 10, {}, {"host", "content-length"}},
    };
    for (const auto& c : cases) {
        Request r = get(server.url() + "/api/v1/x");
        r.method = c.method;
        // For GET and DELETE, body_size 0 gives an empty body, which must not produce a
        // content-length header.
        r.body = std::string(c.body_size, 'b');
        r.headers = c.headers;
        auto reply = test::fetch_now(*client, r);
        ASSERT_TRUE(reply.has_value()) << c.method << ": " << reply.error().text;
        // Every case uses the same server, so only the last request it received belongs to this
        // case.
        Received got = server.received().back();
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.body.size(), c.body_size) << c.method;
        std::vector<std::string> names;
        for (const auto& [name, value] : got.headers) names.push_back(name);
        std::ranges::sort(names);
        auto expected = c.expected;
        std::ranges::sort(expected);
        EXPECT_EQ(names, expected) << c.method << " " << c.body_size;
    }
}

// Bad headers are refused before any connection is made, as accepted() staying at 0 shows. The NUL
// case gives its length, 18, explicitly, so the NUL and the X after it are kept in the string.
TEST(NetClient, RefusesHeadersThatWouldSmuggleInOthers) {
    LoopbackServer server([](const Received&) { return Script::answer(200); });
    auto client = make_client();
    const std::pair<std::string, const char*> cases[] = {
        {"Authorization: Bearer k\r\nX-Admin: yes", "a request header holds a line break"},
        {"Authorization: k\nX: 1", "a request header holds a line break"},
        {std::string("Authorization: k\0X", 18), "a request header holds a NUL character"},
    };
    for (const auto& [bad, why] : cases) {
        Request r = get(server.url() + "/api/v1/x");
        r.headers = {bad};
        auto reply = test::fetch_now(*client, r);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().kind, Failure::Kind::refused);
        EXPECT_EQ(reply.error().text, why);
    }
    EXPECT_EQ(server.accepted(), 0u);
}

// Five requests in a row on one client open a single connection between them.
TEST(NetClient, ReusesOneConnectionAcrossRequests) {
    LoopbackServer server([](const Received&) { return Script::answer(200, "pooled"); });
    auto client = make_client();
    for (int i = 0; i < 5; ++i) {
        auto reply = test::fetch_now(*client, get(server.url() + "/api/v1/x"));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body, "pooled");
    }
    EXPECT_EQ(server.accepted(), 1u);
}

// A 301 comes back as an ordinary answer with its own body, and the server sees only the one
// request.
TEST(NetClient, NeverFollowsARedirect) {
    LoopbackServer server([](const Received&) { return Script::answer(301, "gone", {{"Location", "/elsewhere"}}); });
    auto client = make_client();
    auto reply = test::fetch_now(*client, get(server.url() + "/api/v1/x"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 301);
    EXPECT_EQ(reply->body, "gone");
    EXPECT_EQ(server.received().size(), 1u);
}

// Each failure must land in its own Failure::Kind and carry a one-line text. A server never
// reached can then be told from one that went wrong mid-answer.
TEST(NetClient, TellsFailuresToConnectFromOtherFailures) {
    auto silent = LoopbackServer::silent();
    std::string closed_url;
    {
        // gone is destroyed at the end of this block, so its port is closed before the first case
        // tries it.
        LoopbackServer gone([](const Received&) { return Script::answer(200); });
        closed_url = gone.url();
    }
    // /stalls matches neither name, so it gets the last script: a head promising 5 bytes, then 2
    // of them, then silence.
    LoopbackServer server([](const Received& r) {
        if (r.target == "/hang-up") return std::move(Script().close());
        if (r.target == "/no-head") return std::move(Script().hold());
        return std::move(Script().send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab").hold());
    });
    ClientOptions options;
    // With a 300 ms connect_limit, the TLS server that never completes a handshake fails as
    // no_connection, before any overall limit comes into play.
    options.connect_limit = 300ms;
    auto client = make_client(options);
    struct Case {
        const char* what;
        std::string url;
        std::chrono::milliseconds limit;
        Failure::Kind kind;
    };
    using enum Failure::Kind;
    const Case cases[] = {
        {"nothing listens", closed_url + "/", 0ms, no_connection},
        {"TLS never finishes, past the connection limit", "https://127.0.0.1:" + std::to_string(silent->port()) + "/",
         0ms, no_connection},
        {"the server hangs up", server.url() + "/hang-up", 0ms, broken},
        {"no head within the overall limit", server.url() + "/no-head", 300ms, timed_out},
        {"the body stops within the overall limit", server.url() + "/stalls", 300ms, timed_out},
        {"not http", "ftp://127.0.0.1:9/", 0ms, refused},
    };
    // Built by hand rather than with get, so only the case's own overall_limit applies.
    for (const auto& c : cases) {
        Request r;
        r.url = c.url;
        r.overall_limit = c.limit;
        auto reply = test::fetch_now(*client, r);
        ASSERT_FALSE(reply.has_value()) << c.what;
        EXPECT_EQ(reply.error().kind, c.kind) << c.what << ": " << reply.error().text;
        EXPECT_FALSE(reply.error().text.empty()) << c.what;
        // The text is kept to one line so it fits into a single line of a message.
        EXPECT_EQ(reply.error().text.find('\n'), std::string::npos) << c.what;
    }
}

// Only the outcome is checked here. The kind for a scheme other than http or https is pinned as
// refused in the test above.
TEST(NetClient, SpeaksOnlyHttpAndHttps) {
    auto client = make_client();
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:9/", "gopher://127.0.0.1:9/"}) {
        auto reply = test::fetch_now(*client, get(url));
        EXPECT_FALSE(reply.has_value()) << url;
    }
}

// fetch_now's third argument, false, asks for the head only, and its fourth caps the body size in
// bytes.
TEST(NetClient, HeadOnlyAndBoundedAnswers) {
    LoopbackServer server([](const Received& r) {
        if (r.target == "/endless")
            return std::move(Script().send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nX-A: 1\r\n\r\n").hold());
        return Script::answer(200, std::string(2000, 'x'));
    });
    auto client = make_client();
    // The head alone is enough: a body that never ends does not hold it up.
    Request endless = get(server.url() + "/endless");
    endless.overall_limit = 0ms;
    auto head = test::fetch_now(*client, endless, false);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(*head->find("x-a"), "1");
    EXPECT_TRUE(head->body.empty());

    // A 2000-byte body against a cap of 1000 fails with a text naming the cap. A cap of exactly
    // 2000 lets the same body through, so the cap is inclusive.
    auto big = test::fetch_now(*client, get(server.url() + "/big"), true, 1000);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().text, "the answer is larger than 1000 bytes");
    EXPECT_TRUE(test::fetch_now(*client, get(server.url() + "/big"), true, 2000).has_value());
}

// The body is 1 MiB plus 7 bytes of a known pattern. A dropped, repeated or shifted piece then
// shows up as a wrong byte at a known index.
TEST(NetClient, AWaitingTransferLosesNothing) {
    constexpr std::uint64_t size = 1024 * 1024 + 7;
    LoopbackServer server([](const Received&) {
        return std::move(Script().send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
                             .send_pattern(size));
    });
    auto client = make_client();
    auto recorder = std::make_shared<Recorder>();
    // Every other piece is refused at first; ready() says no a few times.
    std::atomic<int> asked{0};
    // Even indexes get Flow::wait and odd ones Flow::more. Since the index counts redeliveries, a
    // refused piece comes back under the next, odd, index and is accepted.
    recorder->decide = [](std::size_t i) { return i % 2 == 0 ? Flow::wait : Flow::more; };
    // ready() says yes only on every third call: with asked at 1, 2 and 3 it answers no, no, yes.
    recorder->is_ready = [&] { return ++asked % 3 == 0; };
    // start returns without waiting for the transfer. The test then waits on recorder for on_end,
    // for up to 60 seconds.
    client->start(get(server.url() + "/"), recorder);
    ASSERT_TRUE(recorder->wait([&] { return recorder->ended; }, 60s));
    EXPECT_FALSE(recorder->failure.has_value());
    ASSERT_EQ(recorder->body.size(), size);
    for (std::uint64_t i = 0; i < size; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(recorder->body[i]), test::pattern_byte(i)) << "at " << i;
    EXPECT_GT(asked.load(), 0);
}

// A chunked 200 answer that sends "tick" 5000 times with a pause of at least 1 ms between them. It
// lasts several seconds, long enough to cancel mid-stream.
Script endless_trickle() {
    auto s = Script::chunked(200);
    for (int i = 0; i < 5000; ++i) s.chunk("tick").pause(1ms);
    return s;
}

TEST(NetClient, CancelEndsATransferAtOnceFromAnyThread) {
    LoopbackServer server([](const Received&) { return endless_trickle(); });
    auto client = make_client();

    // From another thread, mid-stream.
    auto recorder = std::make_shared<Recorder>();
    auto transfer = client->start(get(server.url() + "/"), recorder);
    ASSERT_TRUE(recorder->wait([&] { return recorder->pieces >= 3; }));
    // cancel is called from the test thread while pieces are still arriving. The piece count is
    // read right after it returns.
    transfer->cancel();
    int at_cancel;
    {
        std::lock_guard g(recorder->lock);
        at_cancel = recorder->pieces;
    }
    // Waits up to about 10 seconds, 5000 times 2 ms, for the server to count no open connections.
    // This shows that cancel drops the connection, not just the deliveries.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 5000 && server.open() != 0; ++i) std::this_thread::sleep_for(2ms);
        return server.open() == 0;
    }());
    // After a further 30 ms, no piece may have arrived and on_end must not have been called: a
    // cancelled transfer reports nothing more.
    std::this_thread::sleep_for(30ms);
    {
        std::lock_guard g(recorder->lock);
        EXPECT_EQ(recorder->pieces, at_cancel);
        EXPECT_FALSE(recorder->ended);
    }
    EXPECT_EQ(client->running(), 0u);
    transfer->cancel(); // twice is harmless

    // From inside its own callback.
    auto own = std::make_shared<Recorder>();
    // prepare makes the transfer without starting it, so self is set before any callback can use
    // it. start then begins delivery to own.
    auto self = client->prepare(get(server.url() + "/"));
    own->decide = [&self](std::size_t i) {
        // Cancelling from inside on_data for piece 1 must return. That piece is still kept, and no
        // piece follows it.
        if (i == 1) self->cancel();
        return Flow::more;
    };
    self->start(own);
    ASSERT_TRUE(own->wait([&] { return own->pieces >= 2; }));
    std::this_thread::sleep_for(50ms);
    std::lock_guard g(own->lock);
    EXPECT_EQ(own->pieces, 2);
    EXPECT_FALSE(own->ended);
}

// cancel must not return while on_data is running on another thread. decide holds the first piece
// until release is set, and cancelled is checked while it is still held.
TEST(NetClient, CancelWaitsOutACallbackAlreadyRunning) {
    LoopbackServer server([](const Received&) { return endless_trickle(); });
    auto client = make_client();
    auto recorder = std::make_shared<Recorder>();
    std::promise<void> inside;
    std::atomic<bool> release{false};
    recorder->decide = [&](std::size_t i) {
        if (i == 0) {
            // Tells the test the client is inside on_data before the loop below holds it there.
            inside.set_value();
            while (!release) std::this_thread::sleep_for(1ms);
        }
        return Flow::more;
    };
    auto transfer = client->start(get(server.url() + "/"), recorder);
    inside.get_future().wait();
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        transfer->cancel();
        cancelled = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(cancelled.load()) << "cancel returned while a callback was still running";
    release = true;
    canceller.join();
    auto pieces = [&] {
        std::lock_guard g(recorder->lock);
        return recorder->pieces;
    };
    int at_cancel = pieces();
    std::this_thread::sleep_for(50ms);
    // Once cancel has returned, no further piece arrives.
    EXPECT_EQ(pieces(), at_cancel);
    std::lock_guard g(recorder->lock);
    EXPECT_FALSE(recorder->ended);
}

// Destroying the client while a request waits on a server that never answers ends that request
// with a failure, so fetch_now does not stay blocked.
TEST(NetClient, ClosingEndsWhatIsStillOpen) {
    LoopbackServer server([](const Received&) { return std::move(Script().hold()); });
    auto client = make_client();
    auto waiting = std::async(std::launch::async, [&] {
        Request r;
        r.url = server.url() + "/";
        return test::fetch_now(*client, r);
    });
    // Waits until the server has the request, so the client is destroyed while the transfer is in
    // flight.
    ASSERT_TRUE(server.wait_received(1));
    client.reset();
    auto reply = waiting.get();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().text, "the HTTP client has closed");
}

// --- TLS against `openssl s_server` with a certificate made for the test ---

pid_t spawn(std::vector<std::string> args) {
    // argv points into the strings of args, which is a by-value parameter and so lives through the
    // call. The list ends with nullptr, as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null, so openssl's output does not mix with the
    // test's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up in PATH. On error pid is set to -1, so callers check pid > 0.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs openssl s_server on a loopback port with a fresh self-signed certificate for 127.0.0.1. The
// destructor stops the server and removes the folder.
struct TlsStation {
    std::filesystem::path dir;
    pid_t pid = -1;
    int port = test::closed_port();

    TlsStation() {
        char pattern[] = "/tmp/qf-tls-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern and returns the new folder's path.
        dir = ::mkdtemp(pattern);
        // An EC P-256 key and a certificate valid for two days. The IP is given as subject
        // alternative name, so the certificate matches the address the client connects to.
        pid_t made = spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", (dir / "key.pem").string(), "-out", (dir / "cert.pem").string(),
                            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        int status = 0;
        // The certificate must exist before s_server starts, so the test waits for openssl req to
        // exit.
        if (made > 0) ::waitpid(made, &status, 0);
        // -www makes s_server answer each request with a status page, which gives the client a
        // 200.
        pid = spawn({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                     (dir / "cert.pem").string(), "-key", (dir / "key.pem").string(), "-www"});
    }
    ~TlsStation() {
        // SIGTERM and then waitpid, so the server process is reaped before the folder is removed.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string ca_file() const { return (dir / "cert.pem").string(); }
};

// ca_file holds for one request only. The same client trusts the test certificate for the request
// that names it and refuses it for the next request, which does not.
TEST(NetClient, TrustsOnlyWhatEachRequestIsToldToForTls) {
    TlsStation station;
    ASSERT_GT(station.pid, 0);
    auto client = make_client();
    Request trusting = get(station.url());
    trusting.ca_file = station.ca_file();
    // The server needs a moment to listen.
    std::expected<Response, Failure> reply = std::unexpected(Failure{});
    // Retries up to 200 times, 50 ms apart, while the failure is no_connection, because s_server
    // may not be listening yet. Any other outcome ends the loop.
    for (int i = 0; i < 200; ++i) {
        reply = test::fetch_now(*client, trusting);
        if (reply || reply.error().kind != Failure::Kind::no_connection) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(reply.has_value()) << reply.error().text;
    EXPECT_EQ(reply->status, 200);

    // The same client, a request without the file: the system's store does
    // not know the test's certificate, and the connection the other request
    // left open is not lent to this one. The handshake fails: no answer.
    auto refused = test::fetch_now(*client, get(station.url()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Failure::Kind::tls) << refused.error().text;
    EXPECT_TRUE(refused.error().no_answer());

    // An https-only request refuses plain http outright.
    Request plain = get("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/");
    // https_only refuses the http URL outright. The port is a closed one, so no server could have
    // answered it anyway.
    plain.https_only = true;
    auto not_https = test::fetch_now(*client, plain);
    ASSERT_FALSE(not_https.has_value());
    EXPECT_EQ(not_https.error().kind, Failure::Kind::refused);
}

} // namespace
} // namespace qf::net
