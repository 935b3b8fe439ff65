// A loopback HTTP server for tests and benchmarks that does exactly what each
// test scripts: bytes on the wire as given, pauses, waits on a condition,
// closes. One thread serves every connection, so a test can count the
// threads of the process around it.
#pragma once

#include "net/client.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qf::test {

struct Received {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;

    const std::string* header(std::string_view name) const;
};

// What the server does for one request, step by step. After the last step the
// connection stays open for the next request (keep-alive) unless a step
// closed it.
class Script {
  public:
    struct Step;
    Script();
    ~Script();
    Script(Script&&) noexcept;
    Script& operator=(Script&&) noexcept;

    Script& send(std::string bytes);
    // count bytes of a fixed pattern: byte i of the body is pattern_byte(i).
    Script& send_pattern(std::uint64_t count);
    Script& pause(std::chrono::milliseconds time);
    // Goes on once ready() answers true (asked every few milliseconds).
    Script& until(std::function<bool()> ready);
    Script& close();
    // Does nothing more on this connection, ever.
    Script& hold();

    // A whole answer with Content-Length.
    static Script answer(int status, std::string body = "",
                         std::vector<std::pair<std::string, std::string>> headers = {});
    // The head of a chunked answer; then chunk() pieces and last_chunk().
    static Script chunked(int status, std::vector<std::pair<std::string, std::string>> headers = {});
    Script& chunk(std::string_view data);
    Script& last_chunk();

    std::vector<std::unique_ptr<Step>> steps;
};

std::uint8_t pattern_byte(std::uint64_t offset);

using Handler = std::function<Script(const Received&)>;

class LoopbackServer {
  public:
    explicit LoopbackServer(Handler handler);
    // Accepts connections and never reads or writes: a server that does not
    // finish a TLS handshake.
    static std::unique_ptr<LoopbackServer> silent();
    ~LoopbackServer();

    int port() const { return port_; }
    std::string url() const; // http://127.0.0.1:port

    std::vector<Received> received() const;
    std::size_t accepted() const { return accepted_; }
    std::size_t open() const { return open_; }
    // Waits until n requests have arrived; false after timeout.
    bool wait_received(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  private:
    struct Conn;
    LoopbackServer(Handler handler, bool silent);
    void run();
    void serve(Conn& conn);
    bool advance(Conn& conn);

    Handler handler_;
    bool silent_ = false;
    int listen_fd_ = -1;
    int wake_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> open_{0};
    mutable std::mutex lock_;
    std::vector<Received> received_;
    std::thread thread_;
};

// Sends a request on client and waits for its whole answer: tests may wait,
// the program never does.
std::expected<net::Response, net::Failure> fetch_now(net::Client& client, net::Request request, bool read_body = true,
                                                 std::size_t max_body = 1 << 20);

// The number of threads of this process right now.
std::size_t thread_count();

// A loopback port where nothing listens: bound once, then closed.
int closed_port();
// This process's resident memory in bytes right now.
std::size_t resident_bytes();

} // namespace qf::test
