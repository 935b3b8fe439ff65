// The request relay: every request the page makes to its station leaves the
// page as station_fetch, goes out from here with the station's key added, and
// its answer comes back as a head (the command's result) and a body streamed
// over the page's channel.
#pragma once

#include "commands.h"
#include "net/client.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf {

// The current station as the relay needs it: its id, its address (scheme,
// host and port, no path) and its key.
struct Here {
    std::string id;
    std::string url;
    std::string key;
};
// Answers the current station afresh, or the shelf's failure text.
using HereFn = std::function<std::expected<Here, std::string>()>;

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
// control character. The accepted path is returned unchanged.
std::expected<std::string, std::string> clean_path(std::string_view path);

// The request body from the invoke's payload: raw bytes as they are, or one
// of the JSON forms when the bridge says the payload is JSON.
std::expected<std::string, std::string> request_bytes(const Invoke& invoke);

// The relay's state: the open answers and the request-id counter.
class Relay {
  public:
    explicit Relay(net::Client& client) : client_(client) {}
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Checks the invoke, sends the request and waits for the answer's head;
    // the body then streams on the channel the invoke names.
    std::expected<Head, std::string> fetch(const Invoke& invoke, const HereFn& here);

    // Stops one streaming answer at once; an id that is not streaming is
    // ignored. Nothing more is sent on its channel once this returns.
    void stop(std::uint32_t id);
    // Stops every streaming answer; the map is empty afterwards.
    void stop_all();

    std::size_t open_count() const;

  private:
    friend class RelayStream;
    void add(std::uint32_t id, std::shared_ptr<net::Transfer> transfer);
    void forget(std::uint32_t id, const net::Transfer* transfer);

    net::Client& client_;
    std::atomic<std::uint32_t> next_id_{1};
    // Held only for one insert, remove or drain; never while sending or waiting.
    mutable std::mutex open_lock_;
    std::unordered_map<std::uint32_t, std::shared_ptr<net::Transfer>> open_;
};

// The host commands.
Answer station_fetch(Call& call);
Answer station_stop(Call& call);

} // namespace qf
