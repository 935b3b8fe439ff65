// net/ owns the HTTP client that every request of the program goes through:
// the relay, sign-in and leaving, station_check, and the updater.
//
// The program's one HTTP client: libcurl's multi interface driven by a single
// loop thread. Every request, however long its answer streams, is a transfer
// on that loop; no thread is started per request or per open stream.
//
// Only the loop thread touches curl handles. Other threads hand it work
// through a queue and wake it with curl_multi_wakeup, the one multi call that
// is safe from elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qf::net {

struct ClientOptions {
    // Name lookup, TCP and TLS together must finish within this. Nothing else
    // is limited, so an answer may stream for hours.
    std::chrono::milliseconds connect_limit{10'000};
};

struct Request {
    std::string method = "GET";
    std::string url;
    // "Name: value" lines. These are the only headers sent beside Host and
    // Content-Length: libcurl's own defaults (Accept, Expect, a form
    // Content-Type) are suppressed. A line holding CR, LF or NUL would
    // smuggle in headers of its own: such a request fails before it is sent.
    std::vector<std::string> headers;
    std::string body; // sent only when not empty
    // A limit on the whole exchange, for requests whose answer is small.
    // Zero: none.
    std::chrono::milliseconds overall_limit{0};
    // Ends a transfer that has received less than a byte a second for this
    // long (a download on a slow line may take long, but not stall for ever).
    // Zero: never.
    std::chrono::seconds stall_limit{0};
    // Only https, never plain http.
    bool https_only = false;
    // Trust the certificates of this PEM file instead of the system's store,
    // for this request alone. Empty: the system's store.
    std::string ca_file;
};

struct Header {
    std::string name;
    std::string value; // without surrounding white space
};

struct ResponseHead {
    int status = 0;
    std::vector<Header> headers;
    // The first header of that name, any letter case; null when absent.
    const std::string* find(std::string_view name) const;
};

struct Failure {
    enum class Kind {
        // The connection could not be set up: name lookup, TCP, or the
        // connection limit. Nothing reached the server's HTTP layer.
        no_connection,
        // The TLS handshake failed (a certificate not trusted, for one).
        tls,
        // The request was never sent: a header holding a line break or a
        // NUL, or an address that is not http or https.
        refused,
        // The overall limit, or the stall limit, passed.
        timed_out,
        // The server hung up, or answered something that is not HTTP.
        broken,
        // The answer's body is larger than the caller takes.
        too_large,
        // The client closed with the transfer still open.
        closed,
    };
    Kind kind = Kind::broken;
    // For refused, too_large and closed, our own words. Otherwise libcurl's
    // one-line description, for diagnostics only: library texts are never
    // shown to the user, each caller words a failure itself.
    std::string text;

    // Nothing answered: no connection, or no TLS.
    bool no_answer() const { return kind == Kind::no_connection || kind == Kind::tls; }
};

// What a receiver wants after a piece of the body.
enum class Flow {
    more, // the piece was taken; go on
    wait, // the piece was not taken: pause the transfer and offer it again once ready()
    drop, // end the transfer now; no further callback, not even on_end
};

// Receives one answer. Every callback runs on the loop thread, one at a time,
// and never after the transfer was cancelled or dropped.
class Receiver {
  public:
    virtual ~Receiver() = default;
    // The final response head (interim 1xx heads are skipped). Return false to
    // drop the answer without reading its body.
    virtual bool on_head(const ResponseHead& head) = 0;
    // One non-empty piece of the body, exactly as received.
    virtual Flow on_data(std::span<const std::uint8_t> piece) = 0;
    // The end: null when the body ended normally. Also called, with a failure,
    // when no head arrived at all.
    virtual void on_end(const Failure* failure) = 0;
    // Asked while the transfer waits after Flow::wait; true resumes it.
    virtual bool ready() { return true; }
};

namespace detail {
struct Core;
struct Job;
class Loop;
} // namespace detail

// One request and its answer. Created by Client::prepare, started once.
class Transfer {
  public:
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Hands the request to the loop; the receiver's callbacks follow.
    void start(std::shared_ptr<Receiver> receiver);
    // Ends the transfer at once, from any thread, even from inside one of its
    // own callbacks. Once it returns no callback begins; the receiver is
    // released. Cancelling a finished transfer does nothing; one cancelled
    // before it starts never starts (its receiver is released unheard).
    void cancel();
    explicit Transfer(std::shared_ptr<detail::Job> job) : job_(std::move(job)) {}

  private:
    std::shared_ptr<detail::Job> job_;
};

// A whole small answer, for the requests that read one JSON object.
struct Response {
    int status = 0;
    std::vector<Header> headers;
    std::string body;
    const std::string* find(std::string_view name) const;
};

class Client {
  public:
    // Fails with libcurl's text when it cannot be set up.
    static std::expected<std::unique_ptr<Client>, std::string> create(ClientOptions options = {});
    // Stops the loop. Transfers still running end with a failure.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::shared_ptr<Transfer> prepare(Request request);
    std::shared_ptr<Transfer> start(Request request, std::shared_ptr<Receiver> receiver);

    // Sends a request and hands its whole answer (at most max_body bytes of
    // body) or its failure to done, once. With read_body false done is called
    // as soon as the head is in, with an empty body. Nothing waits: done runs
    // on the loop thread (or on the caller's, when the client has closed), so
    // it must be quick; work that touches files or the shelf goes elsewhere.
    // A cancelled transfer never calls done. Set request.overall_limit: only
    // it bounds the wait.
    using Done = std::function<void(std::expected<Response, Failure>)>;
    std::shared_ptr<Transfer> fetch(Request request, Done done, bool read_body = true,
                                    std::size_t max_body = 1 << 20);

    // Transfers on the loop right now (tests and benchmarks).
    std::size_t running() const;

  private:
    Client() = default;
    std::shared_ptr<detail::Core> core_;
    std::unique_ptr<detail::Loop> loop_;
};

} // namespace qf::net
