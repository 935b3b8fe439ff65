// Everything the updater needs from outside the program: two kinds of HTTP
// request and the current station. Kept behind one small interface so the
// updater can run on the program's shared HTTP client and shelf, and tests on
// loopback servers.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qf {

// The station the window works with, and its key.
struct StationHere {
    std::string url; // scheme, host and port, no path
    std::string key;
};

// A GET whose whole answer is small enough to hold.
struct SmallGet {
    std::string url;
    std::optional<std::string> bearer; // sent as "Authorization: Bearer <key>"
    bool https_only = true;
    std::size_t limit = 1'000'000;                 // bytes of body at most
    std::chrono::milliseconds time_limit{30'000}; // for the whole exchange
};

struct SmallAnswer {
    long status = 0;
    std::string body;
    bool too_large = false; // the body went past the limit and was cut off
};

// A streamed GET, always https. on_head runs once with the status and the
// Content-Length (none when the server gives none) before any piece; each
// piece then goes to on_piece. Either callback answers false to stop, and then
// download() fails with stopped_by_caller.
struct StreamGet {
    std::string url;
    std::function<bool(long status, std::optional<std::uint64_t> total)> on_head;
    std::function<bool(std::span<const std::uint8_t> piece)> on_piece;
};

inline constexpr const char* stopped_by_caller = "stopped";

class UpdateLink {
  public:
    virtual ~UpdateLink() = default;
    // Fails with the transfer's own reason (no answer, a refused certificate);
    // any status is an answer, and so is a body cut off at the limit.
    virtual std::expected<SmallAnswer, std::string> get(const SmallGet& request) = 0;
    virtual std::expected<void, std::string> download(const StreamGet& request) = 0;
    // The shelf's current station with its key; none when there is no station
    // or no key, or the shelf cannot be read.
    virtual std::optional<StationHere> here() = 0;
};

// A plain libcurl implementation, one easy handle per request. ca_file
// replaces the system's certificate store; only tests give one. here answers
// the current station (none when not given).
std::shared_ptr<UpdateLink> make_curl_update_link(std::optional<std::filesystem::path> ca_file = std::nullopt,
                                                  std::function<std::optional<StationHere>()> here = {});

} // namespace qf
