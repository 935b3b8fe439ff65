// relay/ owns the request relay (relay.cpp) and its pure rules
// (relay_rules.cpp). It sends through the program's one HTTP client,
// net/client.h.
//
// The request relay: every request the page makes to its station leaves the
// page as station_fetch, goes out from here with the station's key added, and
// its answer comes back as a head (the command's result) and a body streamed
// over the page's channel.
#pragma once

#include "commands/commands.h"
#include "link/current_station.h"
#include "net/client.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf {

// The result of station_fetch.
struct Head {
    std::uint32_t id = 0;
    std::uint16_t status = 0;
    std::string status_text;
    std::optional<std::string> content_type;

    nlohmann::ordered_json to_json() const;
};

// The standard reason phrase of an HTTP status, "" for a code without one.
std::string_view reason_phrase(int status);

// Accepts "/health" and paths under "/api/" that cannot climb out of it or
// smuggle anything past the address: no "..", "#", "\", white space or
// control character. A percent-encoded dot ("%2e", any letter case) counts
// as a dot, since a station that reads paths the way a browser does resolves
// "%2e%2e" as "..". The accepted path is returned unchanged.
std::expected<std::string, std::string> clean_path(std::string_view path);

// The request body from the invoke's payload: raw bytes as they are, or one
// of the JSON forms when the bridge says the payload is JSON.
std::expected<std::string, std::string> request_bytes(const Invoke& invoke);

// What station_fetch answers for a request stopped before its head came.
inline constexpr const char* request_stopped = "The request was stopped.";

// The relay's state: the open answers, the requests still waiting for their
// heads, and the request-id counter.
class Relay {
  public:
    explicit Relay(net::Client& client) : client_(client) {}
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    using HeadDone = std::function<void(std::expected<Head, std::string>)>;
    // Checks the invoke and sends the request, without waiting: done gets the
    // answer's head, or the failure, once, when it is known (on the network
    // loop, or on this thread for a refusal). The body then streams on the
    // channel the invoke names.
    void fetch(const Invoke& invoke, const CurrentStationFn& current_station, HeadDone done);

    // Stops one streaming answer at once; an id that is not streaming is
    // ignored. Nothing more is sent on its channel once this returns.
    void stop(std::uint32_t id);
    // Stops every streaming answer, and every request still waiting for its
    // head (its station_fetch fails with request_stopped); both tables are
    // empty afterwards.
    void stop_all();

    std::size_t open_count() const;
    std::size_t waiting_count() const;

  private:
    friend class RelayStream;
    // A request's head came: it leaves the waiting table and, when streaming
    // is true, enters the open one under id. False when stop_all took it
    // first: the answer must then be dropped.
    bool arrived(const net::Transfer* transfer, std::uint32_t id, bool streaming);
    void forget_waiting(const net::Transfer* transfer);
    void forget(std::uint32_t id, const net::Transfer* transfer);

    net::Client& client_;
    std::atomic<std::uint32_t> next_id_{1};
    // Held only for one insert, remove or drain; never while sending or waiting.
    mutable std::mutex open_lock_;
    std::unordered_map<std::uint32_t, std::shared_ptr<net::Transfer>> open_;
    std::unordered_map<const net::Transfer*, std::shared_ptr<net::Transfer>> waiting_;
};

// The host commands.
void station_fetch(Call& call, Reply reply);
Answer station_stop(Call& call);

} // namespace qf
