// The station link's host state.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>

namespace qf {

class Stations {
  public:
    // Builds the state with its HTTP client; fails with the cause when the
    // client cannot be built.
    static std::expected<std::unique_ptr<Stations>, std::string> create();

    // Serialises every access to the shelf, whatever thread it comes from.
    std::mutex shelf_lock;
};

} // namespace qf
