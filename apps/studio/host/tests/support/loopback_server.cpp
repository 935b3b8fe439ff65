#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

namespace qf::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t pattern_period = 251; // a prime, so a shifted or dropped piece shows
constexpr std::size_t pattern_size = pattern_period * 256;

// Built once on first use; byte i is i mod 251, so reading from index pos % 251 continues the
// stream at any offset. For example, offset 600 starts at index 98.
const std::array<std::uint8_t, pattern_size>& pattern() {
    static const auto bytes = [] {
        std::array<std::uint8_t, pattern_size> b{};
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = pattern_byte(i);
        return b;
    }();
    return bytes;
}

// ASCII-only lowering, used so header names match regardless of case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Strips only spaces and tabs, the padding allowed around a header value.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The reason phrase is always "Status"; the blank line that ends the head is left for callers to
// append.
std::string head_text(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    return out;
}

} // namespace

// Follows the same rule the pattern table is filled with, so a test can check the byte it received
// at any offset.
std::uint8_t pattern_byte(std::uint64_t offset) { return static_cast<std::uint8_t>(offset % pattern_period); }

// serve stores header names lowered, so the wanted name is lowered too; this returns the first
// match, or null when there is none.
const std::string* Received::header(std::string_view name) const {
    std::string wanted = lower(std::string(name));
    for (const auto& [n, v] : headers)
        if (n == wanted) return &v;
    return nullptr;
}

// Each kind uses one field: bytes for send, count for pattern, time for pause, ready for until;
// close and hold use none.
struct Script::Step {
    enum Kind { send, pattern, pause, until, close, hold } kind;
    std::string bytes;
    std::uint64_t count = 0;
    std::chrono::milliseconds time{0};
    std::function<bool()> ready;
};

Script::Script() = default;
Script::~Script() = default;
Script::Script(Script&&) noexcept = default;
Script& Script::operator=(Script&&) noexcept = default;

// Each builder appends one step and returns the script, so steps chain and run in the order added.
Script& Script::send(std::string bytes) {
    steps.push_back(std::make_unique<Step>(Step{Step::send, std::move(bytes)}));
    return *this;
}
Script& Script::send_pattern(std::uint64_t count) {
    auto step = std::make_unique<Step>(Step{Step::pattern});
    step->count = count;
    steps.push_back(std::move(step));
    return *this;
}
Script& Script::pause(std::chrono::milliseconds time) {
    auto step = std::make_unique<Step>(Step{Step::pause});
    step->time = time;
    steps.push_back(std::move(step));
    return *this;
}
Script& Script::until(std::function<bool()> ready) {
    auto step = std::make_unique<Step>(Step{Step::until});
    step->ready = std::move(ready);
    steps.push_back(std::move(step));
    return *this;
}
Script& Script::close() {
    steps.push_back(std::make_unique<Step>(Step{Step::close}));
    return *this;
}
Script& Script::hold() {
    steps.push_back(std::make_unique<Step>(Step{Step::hold}));
    return *this;
}

// Adds a Content-Length of the body size unless the caller gave one in any letter case, or the
// status is 204 or 304, which carry no body; a body of "{}" gets Content-Length 2.
Script Script::answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers) {
    bool sized = std::ranges::any_of(headers, [](const auto& h) { return lower(h.first) == "content-length"; });
    if (!sized && status != 204 && status != 304) headers.emplace_back("Content-Length", std::to_string(body.size()));
    Script s;
    s.send(head_text(status, headers) + "\r\n" + body);
    return s;
}

// Sends only the head; the body follows through chunk and last_chunk.
Script Script::chunked(int status, std::vector<std::pair<std::string, std::string>> headers) {
    headers.emplace_back("Transfer-Encoding", "chunked");
    Script s;
    s.send(head_text(status, headers) + "\r\n");
    return s;
}

Script& Script::chunk(std::string_view data) {
    char size[32];
    // The chunk size is written in hex, so a 300-byte chunk starts with "12c\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return send(size + std::string(data) + "\r\n");
}

// A zero-size chunk followed by an empty trailer ends the body.
Script& Script::last_chunk() { return send("0\r\n\r\n"); }

// in holds bytes not yet parsed; next indexes the running step and step_pos is how far a send or
// pattern step has got; while busy, later requests stay buffered; timing and deadline track a
// pause in progress; dead closes the connection at the end of the round.
struct LoopbackServer::Conn {
    int fd = -1;
    std::string in;
    Script script;
    std::size_t next = 0;
    bool busy = false;
    std::uint64_t step_pos = 0;
    bool timing = false;
    Clock::time_point deadline{};
    bool dead = false;
};

LoopbackServer::LoopbackServer(Handler handler) : LoopbackServer(std::move(handler), false) {}

std::unique_ptr<LoopbackServer> LoopbackServer::silent() {
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(nullptr, true));
}

// Binding port 0 lets the kernel pick a free port, which getsockname reads back; a bind or listen
// failure throws, so no server exists without a port.
LoopbackServer::LoopbackServer(Handler handler, bool silent) : handler_(std::move(handler)), silent_(silent) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 1024) != 0)
        throw std::runtime_error(std::string("loopback server: ") + std::strerror(errno));
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The eventfd lets the destructor wake poll at once instead of waiting out its 50 ms timeout.
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set before the wake, so the loop sees it when poll returns; the thread is joined
// before the descriptors it polls are closed.
LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_fd_);
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Returns a copy taken under the lock, since the server thread appends as requests arrive.
std::vector<Received> LoopbackServer::received() const {
    std::lock_guard g(lock_);
    return received_;
}

// Checks every 2 ms until at least n requests are recorded, and returns false once the timeout
// passes.
bool LoopbackServer::wait_received(std::size_t n, std::chrono::milliseconds timeout) const {
    auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        {
            std::lock_guard g(lock_);
            if (received_.size() >= n) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void LoopbackServer::run() {
    std::vector<std::unique_ptr<Conn>> conns;
    while (!stopping_) {
        // fds[0] is the wake fd and fds[1] the listener; connection i sits at fds[i + 2], in the
        // same order as conns.
        std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        int timeout = 50;
        auto now = Clock::now();
        for (auto& c : conns) {
            // A silent server asks for no input, so requests sit unread; POLLHUP and POLLERR are
            // still reported and end the connection.
            short events = silent_ ? 0 : POLLIN;
            if (c->busy && c->next < c->script.steps.size()) {
                auto kind = c->script.steps[c->next]->kind;
                // POLLOUT is asked for only when the next step writes, so an idle connection does
                // not wake poll on every round.
                if (kind == Script::Step::send || kind == Script::Step::pattern) events |= POLLOUT;
                // An until step has no descriptor to wait on, so poll returns within 2 ms to check
                // its predicate again.
                if (kind == Script::Step::until) timeout = std::min(timeout, 2);
                if (kind == Script::Step::pause) {
                    auto left = c->timing ? std::chrono::duration_cast<std::chrono::milliseconds>(c->deadline - now)
                                          : c->script.steps[c->next]->time;
                    // Wakes 1 ms after the pause deadline, never below 0 and never above 50; with
                    // 30 ms left the timeout is 31. A pause not yet started uses its full time.
                    timeout = std::min<int>(timeout, std::max<int>(0, static_cast<int>(left.count()) + 1));
                }
            }
            fds.push_back({c->fd, events, 0});
        }
        ::poll(fds.data(), fds.size(), timeout);
        // The listener is non-blocking, so accept4 runs until it fails with nothing left;
        // accepted_ counts every connection ever taken and open_ those still open.
        if (fds[1].revents & POLLIN) {
            for (;;) {
                int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) break;
                auto c = std::make_unique<Conn>();
                c->fd = fd;
                conns.push_back(std::move(c));
                ++accepted_;
                ++open_;
            }
        }
        for (std::size_t i = 0; i < conns.size(); ++i) {
            Conn& c = *conns[i];
            // Connections accepted this round have no pollfd yet, so the size and fd check gives
            // them no events until the next round.
            short revents = i + 2 < fds.size() && fds[i + 2].fd == c.fd ? fds[i + 2].revents : 0;
            if (revents & (POLLHUP | POLLERR)) c.dead = true;
            if (!silent_ && (revents & POLLIN)) {
                char buf[65536];
                // Drains the socket until it would block; a zero read means the peer closed, and
                // other errors also mark the connection dead.
                for (;;) {
                    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        c.in.append(buf, static_cast<std::size_t>(n));
                        continue;
                    }
                    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) c.dead = true;
                    break;
                }
            }
            // serve runs even without new input, so scripts waiting on a pause, a predicate or
            // buffer space move on.
            if (!c.dead && !silent_) serve(c);
        }
        for (auto& c : conns)
            if (c->dead) {
                ::close(c->fd);
                --open_;
            }
        // Dead connections are closed and counted down before they are erased.
        std::erase_if(conns, [](const auto& c) { return c->dead; });
    }
    for (auto& c : conns) ::close(c->fd);
    open_ = 0;
}

// Parses buffered requests one at a time and runs each script before taking the next request from
// the same connection.
void LoopbackServer::serve(Conn& c) {
    for (;;) {
        if (!c.busy) {
            // Waits until the whole head, up to the blank line, has arrived.
            auto end = c.in.find("\r\n\r\n");
            if (end == std::string::npos) return;
            Received r;
            std::string_view head(c.in.data(), end);
            auto line_end = head.find("\r\n");
            std::string_view first = head.substr(0, line_end);
            auto sp1 = first.find(' ');
            auto sp2 = first.find(' ', sp1 + 1);
            r.method = std::string(first.substr(0, sp1));
            // "GET /a HTTP/1.1" gives method GET and target /a, the text between the first two
            // spaces.
            r.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
            std::size_t length = 0;
            // Lines without a colon are skipped; if Content-Length appears more than once, the
            // last one sets the body length.
            while (line_end != std::string_view::npos) {
                auto start = line_end + 2;
                line_end = head.find("\r\n", start);
                std::string_view line = head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
                auto colon = line.find(':');
                if (colon == std::string_view::npos) continue;
                r.headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
                if (r.headers.back().first == "content-length") length = std::stoul(r.headers.back().second);
            }
            // Waits for the whole body: a head ending at offset 100 with length 5 needs 109 bytes
            // buffered.
            if (c.in.size() < end + 4 + length) return;
            r.body = c.in.substr(end + 4, length);
            c.in.erase(0, end + 4 + length);
            // The handler builds the script before the request is recorded, so received() lists a
            // request only once its answer has been chosen.
            c.script = handler_(r);
            {
                std::lock_guard g(lock_);
                received_.push_back(std::move(r));
            }
            c.next = 0;
            c.step_pos = 0;
            c.busy = true;
        }
        // A finished script frees the connection for the next buffered request; otherwise the
        // script resumes on a later round.
        if (!advance(c)) return;
        c.busy = false; // ready for the next request on this connection
    }
}

// Runs the script as far as it can go now; true when it has finished.
bool LoopbackServer::advance(Conn& c) {
    auto& steps = c.script.steps;
    while (c.next < steps.size()) {
        Script::Step& s = *steps[c.next];
        switch (s.kind) {
        case Script::Step::send:
        case Script::Step::pattern: {
            // A send step writes its string, while a pattern step writes count bytes taken from
            // the pattern table.
            std::uint64_t total = s.kind == Script::Step::send ? s.bytes.size() : s.count;
            while (c.step_pos < total) {
                const char* data;
                std::size_t len;
                if (s.kind == Script::Step::send) {
                    data = s.bytes.data() + c.step_pos;
                    len = static_cast<std::size_t>(total - c.step_pos);
                } else {
                    // Picks up the pattern at step_pos % 251 and stops at the end of the table, so
                    // a long step takes several sends.
                    std::size_t start = static_cast<std::size_t>(c.step_pos % pattern_period);
                    data = reinterpret_cast<const char*>(pattern().data()) + start;
                    len = static_cast<std::size_t>(std::min<std::uint64_t>(total - c.step_pos, pattern_size - start));
                }
                // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a partial send moves
                // step_pos on, and EAGAIN leaves the step to resume when POLLOUT comes.
                ssize_t n = ::send(c.fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
                    return false;
                }
                c.step_pos += static_cast<std::uint64_t>(n);
            }
            break;
        }
        case Script::Step::pause:
            // The deadline is set on the first visit and kept across rounds until it passes.
            if (!c.timing) {
                c.timing = true;
                c.deadline = Clock::now() + s.time;
            }
            if (Clock::now() < c.deadline) return false;
            c.timing = false;
            break;
        case Script::Step::until:
            // The predicate is checked again on each round until it holds.
            if (!s.ready()) return false;
            break;
        // close lets run close the socket at the end of the round; hold keeps the connection open
        // at this step for as long as it lives.
        case Script::Step::close: c.dead = true; return false;
        case Script::Step::hold: return false;
        }
        // step_pos restarts for the next step.
        ++c.next;
        c.step_pos = 0;
    }
    return true;
}

std::expected<net::Response, net::Failure> fetch_now(net::Client& client, net::Request request, bool read_body,
                                                 std::size_t max_body) {
    // The promise is shared so the callback can set it from whichever thread the client answers
    // on, while this call blocks on the future.
    auto done = std::make_shared<std::promise<std::expected<net::Response, net::Failure>>>();
    auto answer = done->get_future();
    client.fetch(
        std::move(request), [done](std::expected<net::Response, net::Failure> a) { done->set_value(std::move(a)); },
        read_body, max_body);
    return answer.get();
}

std::size_t thread_count() {
    std::size_t n = 0;
    // Counts the entries in /proc/self/task, one for each thread of this process.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of statm is the resident page count, multiplied here by the page size to
    // give bytes.
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Binds port 0 to get a kernel-chosen loopback port, then closes the socket, so nothing from this
// call listens on the returned port.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace qf::test
