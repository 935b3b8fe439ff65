#include "relay/relay.h"

#include "link/address.h"

#include "contract.h"
#include "link/station_link.h"
#include "text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qf {

namespace {

// Invoke headers and answer headers are taken only when made of visible
// ASCII (and tab); anything else counts as absent.
std::optional<std::string> invoke_header(const Invoke& invoke, const char* name) {
    auto it = invoke.headers.find(name);
    if (it == invoke.headers.end() || !visible_ascii(it->second)) return std::nullopt;
    return it->second;
}

bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

const std::string* visible_header(const net::ResponseHead& head, std::string_view name) {
    const std::string* value = head.find(name);
    return value && visible_ascii(*value) ? value : nullptr;
}

// The station sent the user to its sign-in page: the key is no longer good.
bool login_redirect(const net::ResponseHead& head) {
    return contract::to_sign_in_page(head.status, head.find("Location"));
}

constexpr std::string_view signed_out_body = R"({"error":"Your sign-in has ended. Sign in again."})";
constexpr std::string_view end_message = R"({"end":true})";

// A page that reads more slowly than the station sends makes the transfer
// wait once this much is queued for it, and go on when it has fallen back to
// the lower mark; the answer never piles up in memory.
constexpr std::size_t high_water = 2 * 1024 * 1024;
constexpr std::size_t low_water = 1024 * 1024;

} // namespace

nlohmann::ordered_json Head::to_json() const {
    nlohmann::ordered_json out;
    out["id"] = id;
    out["status"] = status;
    out["status_text"] = status_text;
    out["content_type"] = content_type ? nlohmann::ordered_json(*content_type) : nlohmann::ordered_json(nullptr);
    return out;
}

// One relayed answer: first the head for the waiting command, then the body
// piece by piece on the page's channel. Its callbacks run on the network loop.
class RelayStream final : public net::Receiver {
  public:
    RelayStream(Relay& relay, ChannelPtr channel, std::weak_ptr<net::Transfer> transfer, Relay::HeadDone done)
        : relay_(relay), channel_(std::move(channel)), transfer_(std::move(transfer)), done_(std::move(done)) {}

    // Released without a head: stopped while it waited (stop_all), or never
    // started because the stop came first.
    ~RelayStream() override {
        if (!answered_) answer(std::unexpected(std::string(request_stopped)));
    }

    bool on_head(const net::ResponseHead& response) override {
        auto transfer = transfer_.lock();
        bool signed_out = login_redirect(response);
        std::uint32_t id = relay_.next_id_.fetch_add(1);
        // Listed before the command answers, so the id the page is given can
        // always be stopped; unless a stop took it while it waited.
        if (!relay_.arrived(transfer.get(), id, !signed_out)) return false;
        id_ = id;
        if (signed_out) {
            // The page's request layer handles an ended sign-in as a 401 with
            // an error sentence; failures to send are the page's to notice.
            channel_->send_bytes({reinterpret_cast<const std::uint8_t*>(signed_out_body.data()),
                                  signed_out_body.size()});
            channel_->send_text(end_message);
            answer(Head{id_, 401, "Unauthorized", "application/json"});
            return false;
        }
        Head head{id_, static_cast<std::uint16_t>(response.status), std::string(reason_phrase(response.status)),
                  std::nullopt};
        if (const std::string* type = visible_header(response, "Content-Type")) head.content_type = *type;
        answer(std::move(head));
        return true;
    }

    net::Flow on_data(std::span<const std::uint8_t> piece) override {
        if (channel_->pending_bytes() > high_water) return net::Flow::wait;
        if (channel_->send_bytes(piece)) return net::Flow::more;
        // The page or its channel is gone: stop without another word.
        relay_.forget(id_, transfer_.lock().get());
        return net::Flow::drop;
    }

    bool ready() override { return channel_->pending_bytes() <= low_water; }

    void on_end(const net::Failure* failure) override {
        if (!answered_) {
            relay_.forget_waiting(transfer_.lock().get());
            // Our own refusal (a key that would break the request) says what
            // it is; anything else before a head is a station that did not
            // answer, whatever libcurl calls it.
            if (failure && failure->kind == net::Failure::Kind::refused)
                answer(std::unexpected(failure->text));
            else
                answer(std::unexpected(std::string(no_answer)));
            return;
        }
        relay_.forget(id_, transfer_.lock().get());
        if (!failure) {
            channel_->send_text(end_message);
            return;
        }
        nlohmann::json error = {{"error", broke_off}};
        channel_->send_text(error.dump());
    }

  private:
    void answer(std::expected<Head, std::string> result) {
        answered_ = true;
        auto done = std::move(done_);
        done_ = nullptr;
        if (done) done(std::move(result));
    }

    static constexpr const char* no_answer = "The station did not answer.";
    static constexpr const char* broke_off = "The station's answer broke off.";

    Relay& relay_;
    ChannelPtr channel_;
    std::weak_ptr<net::Transfer> transfer_;
    Relay::HeadDone done_;
    bool answered_ = false;
    std::uint32_t id_ = 0;
};

void Relay::fetch(const Invoke& invoke, const CurrentStationFn& current_station, HeadDone done) {
    auto refuse = [&done](std::string text) { done(std::unexpected(std::move(text))); };
    auto station = current_station();
    if (!station) return refuse(station.error());

    auto named = invoke_header(invoke, "x-station-id");
    if (!named) return refuse("The request names no station.");
    if (*named != station->id) return refuse("This window has moved to another station.");

    std::string given_method = invoke_header(invoke, "x-station-method").value_or("GET");
    std::string method = ascii_upper(given_method);
    if (!is_token(method)) return refuse("not a method: " + given_method);

    auto path = clean_path(invoke_header(invoke, "x-station-path").value_or(""));
    if (!path) return refuse(path.error());

    auto reference = invoke_header(invoke, "x-station-channel");
    if (!reference) return refuse("no channel for the answer");
    std::uint32_t channel_id = 0;
    if (!parse_channel_ref(*reference, channel_id)) return refuse("not a channel reference: " + *reference);
    ChannelPtr channel = invoke.open_channel ? invoke.open_channel(channel_id) : nullptr;
    if (!channel) return refuse("no page to receive channel " + std::to_string(channel_id));

    auto body = request_bytes(invoke);
    if (!body) return refuse(body.error());

    // The stored address as the address rules read it: libcurl may read the
    // typed text differently, and must connect to the host they judged.
    auto endpoint = station_endpoint(station->url);
    if (!endpoint) return refuse(endpoint.error());

    net::Request request;
    request.method = std::move(method);
    request.url = endpoint->url(*path);
    request.headers.push_back("Authorization: Bearer " + station->key);
    if (auto type = invoke_header(invoke, "x-station-content-type")) request.headers.push_back("Content-Type: " + *type);
    request.body = std::move(*body);

    auto transfer = client_.prepare(std::move(request));
    auto stream = std::make_shared<RelayStream>(*this, std::move(channel), transfer, std::move(done));
    // Listed before it starts: a stop_all from now on reaches it, and one
    // that comes before the start keeps it from starting at all.
    {
        std::lock_guard g(open_lock_);
        waiting_.emplace(transfer.get(), transfer);
    }
    transfer->start(std::move(stream));
}

bool Relay::arrived(const net::Transfer* transfer, std::uint32_t id, bool streaming) {
    std::lock_guard g(open_lock_);
    auto it = waiting_.find(transfer);
    if (it == waiting_.end()) return false;
    if (streaming) open_.insert_or_assign(id, std::move(it->second));
    waiting_.erase(it);
    return true;
}

void Relay::forget_waiting(const net::Transfer* transfer) {
    std::lock_guard g(open_lock_);
    waiting_.erase(transfer);
}

void Relay::forget(std::uint32_t id, const net::Transfer* transfer) {
    std::lock_guard g(open_lock_);
    auto it = open_.find(id);
    if (it != open_.end() && it->second.get() == transfer) open_.erase(it);
}

void Relay::stop(std::uint32_t id) {
    std::shared_ptr<net::Transfer> transfer;
    {
        std::lock_guard g(open_lock_);
        auto it = open_.find(id);
        if (it == open_.end()) return;
        transfer = std::move(it->second);
        open_.erase(it);
    }
    transfer->cancel();
}

void Relay::stop_all() {
    std::unordered_map<std::uint32_t, std::shared_ptr<net::Transfer>> open;
    std::unordered_map<const net::Transfer*, std::shared_ptr<net::Transfer>> waiting;
    {
        std::lock_guard g(open_lock_);
        open.swap(open_);
        waiting.swap(waiting_);
    }
    for (auto& [id, transfer] : open) transfer->cancel();
    for (auto& [key, transfer] : waiting) transfer->cancel();
}

std::size_t Relay::open_count() const {
    std::lock_guard g(open_lock_);
    return open_.size();
}

std::size_t Relay::waiting_count() const {
    std::lock_guard g(open_lock_);
    return waiting_.size();
}

namespace {

// For the benchmarks: with QUILLFERN_RELAY_STAMPS naming a file, each
// station_fetch appends the moment it reached the relay (microseconds since
// the epoch, on the machine's wall clock) and its path. Never set in normal use.
void stamp_arrival(const Invoke& invoke) {
    static const char* file = std::getenv("QUILLFERN_RELAY_STAMPS");
    if (!file) return;
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    static std::mutex lock;
    std::lock_guard g(lock);
    if (std::FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%lld %s\n", static_cast<long long>(now), invoke_header(invoke, "x-station-path").value_or("").c_str());
        std::fclose(f);
    }
}

} // namespace

void station_fetch(Call& call, Reply reply) {
    stamp_arrival(call.invoke);
    StationLink& link = call.host.link;
    link.relay().fetch(call.invoke, [&link] { return link.current_station(); },
                           [reply](std::expected<Head, std::string> head) {
                               if (!head) return reply(std::unexpected(head.error()));
                               reply(head->to_json());
                           });
}

Answer station_stop(Call& call) {
    call.host.link.relay().stop(call.u32("id"));
    return nullptr;
}

} // namespace qf
