#include "net/client.h"

#include "platform/threads.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qf::net {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

const std::string* find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (same_name(h.name, name)) return &h.value;
    return nullptr;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Pieces are handed on as they arrive; a larger buffer than libcurl's 16 KiB
// default means fewer, larger messages for a big answer.
constexpr long piece_size = 64 * 1024;
// How often a transfer paused for a slow reader is looked at again.
constexpr int waiting_poll_ms = 5;
constexpr int idle_poll_ms = 1000;

const char* const closed_text = "the HTTP client has closed";
const char* const line_break_text = "a request header holds a line break";
const char* const nul_text = "a request header holds a NUL character";
const char* const address_text = "the request's address is not an http or https address";

// Owners of libcurl's handles: each cleans its handle up when it goes.
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Multi = std::unique_ptr<CURLM, MultiCleanup>;
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// Adds a line to list; false (the list unchanged) when libcurl has no
// memory for it.
bool append(HeaderList& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (!grown) return false;
    (void)list.release(); // the same list, now one line longer (or a new one)
    list.reset(grown);
    return true;
}

bool tls_failure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
    }
}

} // namespace

const std::string* ResponseHead::find(std::string_view name) const { return find_header(headers, name); }
const std::string* Response::find(std::string_view name) const { return find_header(headers, name); }

namespace detail {

enum class Op { start, cancel };

// What the loop shares with every thread that hands it work. The multi handle
// is only used here for curl_multi_wakeup, under the lock, so it cannot be
// cleaned up in the middle of a wake-up.
struct Core {
    std::mutex lock;
    Multi multi;
    bool closed = false;
    std::vector<std::pair<Op, std::shared_ptr<Job>>> ops;
    std::atomic<std::size_t> running{0};
    ClientOptions options;

    bool post(Op op, std::shared_ptr<Job> job) {
        std::lock_guard g(lock);
        if (closed) return false;
        ops.emplace_back(op, std::move(job));
        curl_multi_wakeup(multi.get());
        return true;
    }
};

struct Job {
    std::weak_ptr<Core> core;
    Request request;

    // Held while a callback of the receiver runs, and by cancel(): whoever
    // holds it knows whether the receiver may still be called. Recursive so
    // that a receiver may cancel its own transfer from a callback.
    std::recursive_mutex gate;
    std::shared_ptr<Receiver> receiver; // under gate; null once cancelled, dropped or ended
    bool cancelled = false;             // under gate; a transfer cancelled before it starts never starts

    // The loop thread's alone. The easy handle is taken off the multi handle
    // (detach) before it goes.
    Loop* loop = nullptr;
    Easy easy;
    HeaderList headers;
    char error[CURL_ERROR_SIZE] = {};
    ResponseHead head;
    bool head_sent = false;
    bool connected = false;
    bool waiting = false;

    // Takes the receiver away under the gate; the caller lets it go outside.
    std::shared_ptr<Receiver> release() {
        std::lock_guard g(gate);
        return std::move(receiver);
    }
};

class Loop {
  public:
    explicit Loop(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    void begin() {
        thread_ = std::thread([this] { run(); });
        platform::name_thread(thread_, "qf-net");
    }

    ~Loop() {
        {
            std::lock_guard g(core_->lock);
            core_->closed = true;
            curl_multi_wakeup(core_->multi.get());
        }
        if (thread_.joinable()) thread_.join();
        std::lock_guard g(core_->lock);
        core_->multi.reset();
    }

    // Called from the write callback when a receiver asks to wait.
    void park(Job* job) {
        auto it = active_.find(job->easy.get());
        if (it != active_.end()) waiting_.push_back(it->second);
    }

  private:
    void run() {
        CURLM* multi = core_->multi.get();
        for (;;) {
            std::vector<std::pair<Op, std::shared_ptr<Job>>> ops;
            {
                std::lock_guard g(core_->lock);
                if (core_->closed) break;
                ops.swap(core_->ops);
            }
            for (auto& [op, job] : ops) apply(op, job);
            int still = 0;
            curl_multi_perform(multi, &still);
            collect();
            resume_ready();
            curl_multi_poll(multi, nullptr, 0, waiting_.empty() ? idle_poll_ms : waiting_poll_ms, nullptr);
        }
        // Closing: every transfer still open ends with a failure, so nobody
        // waits for an answer that will not come.
        std::vector<std::pair<Op, std::shared_ptr<Job>>> ops;
        {
            std::lock_guard g(core_->lock);
            ops.swap(core_->ops);
        }
        std::vector<std::shared_ptr<Job>> open;
        for (auto& [easy, job] : active_) open.push_back(job);
        for (auto& job : open) end(job, CURLE_OK, closed_text);
        for (auto& [op, job] : ops)
            if (op == Op::start) end(job, CURLE_OK, closed_text);
    }

    void apply(Op op, const std::shared_ptr<Job>& job) {
        switch (op) {
        case Op::start: begin_transfer(job); break;
        case Op::cancel:
            if (job->easy) detach(job);
            break;
        }
    }

    void begin_transfer(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard g(job->gate);
            if (!job->receiver) return; // cancelled before it started
        }
        for (const auto& h : job->request.headers) {
            if (h.find('\0') != std::string::npos) {
                end(job, CURLE_OK, nul_text, Failure::Kind::refused);
                return;
            }
            if (h.find_first_of("\r\n") != std::string::npos) {
                end(job, CURLE_OK, line_break_text, Failure::Kind::refused);
                return;
            }
        }
        job->loop = this;
        job->easy.reset(curl_easy_init());
        if (!job->easy) {
            end(job, CURLE_OUT_OF_MEMORY, nullptr);
            return;
        }
        if (CURLcode set = configure(*job); set != CURLE_OK) {
            end(job, set, nullptr);
            return;
        }
        if (curl_multi_add_handle(core_->multi.get(), job->easy.get()) != CURLM_OK) {
            end(job, CURLE_OUT_OF_MEMORY, nullptr);
            return;
        }
        active_[job->easy.get()] = job;
        core_->running = active_.size();
    }

    CURLcode configure(Job& job) {
        CURL* e = job.easy.get();
        const Request& r = job.request;
        const ClientOptions& o = core_->options;
        CURLcode c = CURLE_OK;
        auto set = [&](CURLoption option, auto value) {
            if (c == CURLE_OK) c = curl_easy_setopt(e, option, value);
        };
        set(CURLOPT_URL, r.url.c_str());
        set(CURLOPT_PRIVATE, static_cast<void*>(&job));
        set(CURLOPT_ERRORBUFFER, job.error);
        // Never raise signals: the loop runs beside GTK and other threads.
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, r.https_only ? "https" : "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_limit.count()));
        if (r.overall_limit.count() > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(r.overall_limit.count()));
        if (r.stall_limit.count() > 0) {
            set(CURLOPT_LOW_SPEED_LIMIT, 1L);
            set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.stall_limit.count()));
        }
        if (!r.ca_file.empty()) set(CURLOPT_CAINFO, r.ca_file.c_str());
        set(CURLOPT_BUFFERSIZE, piece_size);
        set(CURLOPT_HEADERFUNCTION, &Loop::on_header);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&job));
        set(CURLOPT_WRITEFUNCTION, &Loop::on_write);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&job));
        set(CURLOPT_PREREQFUNCTION, &Loop::on_connected);
        set(CURLOPT_PREREQDATA, static_cast<void*>(&job));

        // Exactly the caller's headers: libcurl's defaults are blanked.
        bool typed = false;
        bool listed = true;
        for (const auto& h : r.headers) {
            if (h.size() >= 13 && same_name(std::string_view(h).substr(0, 13), "content-type:")) typed = true;
            listed = listed && append(job.headers, h.c_str());
        }
        listed = listed && append(job.headers, "Accept:") && append(job.headers, "Expect:");
        if (!typed) listed = listed && append(job.headers, "Content-Type:");
        if (!listed && c == CURLE_OK) c = CURLE_OUT_OF_MEMORY;
        set(CURLOPT_HTTPHEADER, job.headers.get());

        if (r.method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (r.method == "GET" && r.body.empty()) {
            set(CURLOPT_HTTPGET, 1L);
        } else {
            // An empty body on the methods that expect one still goes out with
            // Content-Length: 0; some servers refuse such a request without it.
            bool expects_body = r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
            if (!r.body.empty() || expects_body) {
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                set(CURLOPT_POSTFIELDS, r.body.data());
            }
            set(CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        return c;
    }

    // Takes the transfer off the loop without telling its receiver.
    void detach(const std::shared_ptr<Job>& job) {
        if (job->easy) {
            curl_multi_remove_handle(core_->multi.get(), job->easy.get());
            active_.erase(job->easy.get());
            job->easy.reset();
        }
        job->headers.reset();
        job->waiting = false;
        std::erase(waiting_, job);
        core_->running = active_.size();
    }

    // What kind of failure code is, for a transfer that got as far as it did.
    static Failure::Kind kind_of(const Job& job, CURLcode code) {
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) return Failure::Kind::refused;
        if (!job.head_sent && !job.connected) {
            if (tls_failure(code)) return Failure::Kind::tls;
            // Name lookup, TCP, or the connection limit (a handshake that
            // never finishes included).
            if (code != CURLE_OK) return Failure::Kind::no_connection;
        }
        if (code == CURLE_OPERATION_TIMEDOUT) return Failure::Kind::timed_out;
        return Failure::Kind::broken;
    }

    // Takes the transfer off the loop and tells its receiver how it ended,
    // unless it was cancelled or dropped. why, when given, is our own word
    // for a failure of the kind given.
    void end(const std::shared_ptr<Job>& job, CURLcode code, const char* why,
             Failure::Kind why_kind = Failure::Kind::closed) {
        detach(job);
        std::shared_ptr<Receiver> receiver;
        std::lock_guard g(job->gate);
        receiver = std::move(job->receiver);
        if (!receiver) return;
        try {
            if (code == CURLE_OK && job->head_sent && !why) {
                receiver->on_end(nullptr);
                return;
            }
            Failure failure;
            if (why) {
                failure.kind = why_kind;
                failure.text = why;
            } else {
                failure.kind = kind_of(*job, code);
                if (failure.kind == Failure::Kind::refused)
                    failure.text = address_text;
                else if (code == CURLE_OK)
                    failure.text = "the answer had no head";
                else
                    failure.text = job->error[0] ? job->error : curl_easy_strerror(code);
            }
            if (auto nl = failure.text.find_first_of("\r\n"); nl != std::string::npos) failure.text.resize(nl);
            receiver->on_end(&failure);
        } catch (...) {
        }
    }

    void collect() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(core_->multi.get(), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active_.find(msg->easy_handle);
            if (it == active_.end()) continue;
            auto job = it->second;
            end(job, msg->data.result, nullptr);
        }
    }

    void try_resume(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard g(job->gate);
            if (!job->receiver) return; // cancelled; its cancel op takes it off
            bool ready = false;
            try {
                ready = job->receiver->ready();
            } catch (...) {
                ready = true;
            }
            if (!ready) return;
        }
        job->waiting = false;
        std::erase(waiting_, job);
        // Unpausing hands the held piece to the write callback right here,
        // which may ask to wait again.
        if (CURLcode c = curl_easy_pause(job->easy.get(), CURLPAUSE_CONT); c != CURLE_OK) end(job, c, nullptr);
    }

    void resume_ready() {
        auto list = waiting_;
        for (auto& job : list)
            if (job->waiting) try_resume(job);
    }

    static int on_connected(void* data, char*, char*, int, int) {
        static_cast<Job*>(data)->connected = true;
        return CURL_PREREQFUNC_OK;
    }

    static size_t on_header(char* data, size_t, size_t n, void* user) {
        auto* job = static_cast<Job*>(user);
        try {
            if (job->head_sent) return n; // a trailer block
            std::string_view line = trim(std::string_view(data, n));
            if (line.empty()) return deliver_head(job) ? n : 0;
            if (line.starts_with("HTTP/")) {
                job->head.headers.clear(); // a new head begins (after a 1xx)
                return n;
            }
            auto colon = line.find(':');
            if (colon == std::string_view::npos) return n;
            job->head.headers.push_back(
                {std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
            return n;
        } catch (...) {
            return 0;
        }
    }

    static bool deliver_head(Job* job) {
        long code = 0;
        curl_easy_getinfo(job->easy.get(), CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200) {
            job->head = {}; // interim answer; the real one follows
            return true;
        }
        job->head.status = static_cast<int>(code);
        job->head_sent = true;
        std::lock_guard g(job->gate);
        auto receiver = job->receiver;
        if (!receiver) return false;
        bool keep = false;
        try {
            keep = receiver->on_head(job->head);
        } catch (...) {
        }
        if (!keep) job->receiver.reset();
        return job->receiver != nullptr;
    }

    static size_t on_write(char* data, size_t, size_t n, void* user) {
        auto* job = static_cast<Job*>(user);
        if (n == 0) return 0;
        std::lock_guard g(job->gate);
        auto receiver = job->receiver;
        if (!receiver) return 0; // cancelled: abort
        Flow flow = Flow::drop;
        try {
            flow = receiver->on_data({reinterpret_cast<const std::uint8_t*>(data), n});
        } catch (...) {
        }
        if (!job->receiver) return 0; // cancelled from inside the callback
        switch (flow) {
        case Flow::more: return n;
        case Flow::wait:
            job->waiting = true;
            job->loop->park(job);
            return CURL_WRITEFUNC_PAUSE;
        case Flow::drop: break;
        }
        job->receiver.reset();
        return 0;
    }

    std::shared_ptr<Core> core_;
    std::thread thread_;
    std::unordered_map<CURL*, std::shared_ptr<Job>> active_;
    std::vector<std::shared_ptr<Job>> waiting_;
};

} // namespace detail

using detail::Job;
using detail::Op;

void Transfer::start(std::shared_ptr<Receiver> receiver) {
    {
        std::lock_guard g(job_->gate);
        if (job_->cancelled) return;
        job_->receiver = receiver;
    }
    auto core = job_->core.lock();
    if (core && core->post(Op::start, job_)) return;
    if (auto r = job_->release()) {
        Failure failure{Failure::Kind::closed, closed_text};
        try {
            r->on_end(&failure);
        } catch (...) {
        }
    }
}

void Transfer::cancel() {
    // Released outside the gate: the receiver's own clean-up may take locks.
    std::shared_ptr<Receiver> gone;
    {
        std::lock_guard g(job_->gate);
        job_->cancelled = true;
        gone = std::move(job_->receiver);
    }
    if (!gone) return;
    if (auto core = job_->core.lock()) core->post(Op::cancel, job_);
}

std::expected<std::unique_ptr<Client>, std::string> Client::create(ClientOptions options) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(global)));
    auto core = std::make_shared<detail::Core>();
    core->options = std::move(options);
    core->multi.reset(curl_multi_init());
    if (!core->multi) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    std::unique_ptr<Client> client(new Client());
    client->core_ = core;
    client->loop_ = std::make_unique<detail::Loop>(core);
    try {
        client->loop_->begin();
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("the network thread could not start: ") + e.what());
    }
    return client;
}

Client::~Client() = default;

std::shared_ptr<Transfer> Client::prepare(Request request) {
    auto job = std::make_shared<Job>();
    job->core = core_;
    job->request = std::move(request);
    return std::make_shared<Transfer>(std::move(job));
}

std::shared_ptr<Transfer> Client::start(Request request, std::shared_ptr<Receiver> receiver) {
    auto transfer = prepare(std::move(request));
    transfer->start(std::move(receiver));
    return transfer;
}

std::size_t Client::running() const { return core_->running; }

namespace {

// Gathers one small answer and hands it on once.
class Collector final : public Receiver {
  public:
    Collector(Client::Done done, bool read_body, std::size_t max_body)
        : done_(std::move(done)), read_body_(read_body), max_body_(max_body) {}

    bool on_head(const ResponseHead& head) override {
        reply_.status = head.status;
        reply_.headers = head.headers;
        if (read_body_) return true;
        finish(std::move(reply_));
        return false;
    }
    Flow on_data(std::span<const std::uint8_t> piece) override {
        if (reply_.body.size() + piece.size() > max_body_) {
            finish(std::unexpected(Failure{Failure::Kind::too_large,
                                           "the answer is larger than " + std::to_string(max_body_) + " bytes"}));
            return Flow::drop;
        }
        reply_.body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return Flow::more;
    }
    void on_end(const Failure* failure) override {
        if (failure)
            finish(std::unexpected(*failure));
        else
            finish(std::move(reply_));
    }

  private:
    void finish(std::expected<Response, Failure> result) {
        if (!done_) return;
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(result));
    }

    Client::Done done_;
    bool read_body_;
    std::size_t max_body_;
    Response reply_;
};

} // namespace

std::shared_ptr<Transfer> Client::fetch(Request request, Done done, bool read_body, std::size_t max_body) {
    return start(std::move(request), std::make_shared<Collector>(std::move(done), read_body, max_body));
}

} // namespace qf::net
