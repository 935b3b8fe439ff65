// The current station as every request to it needs it: its id, its stored
// address and its key. The relay reads it afresh for each request, and the
// updater's desk guard for each install or rollback.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace qf {

struct CurrentStation {
    std::string id;
    std::string url; // the stored address: scheme, host and port, no path
    std::string key;
};

// Answers the current station afresh, or the shelf's failure text.
using CurrentStationFn = std::function<std::expected<CurrentStation, std::string>()>;

} // namespace qf
