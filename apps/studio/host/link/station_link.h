// link/ owns the station link: the host's state for reaching stations
// (station_link.h), the address rules (address.h) on the WHATWG URL parser
// (url.h, url_host.cpp), the shelf worker every shelf access goes through
// (shelf_worker.h), and the station commands (station_commands.h).
//
// The station link's host state.
#pragma once

#include "net/client.h"
#include "platform/keychain.h"
#include "relay/relay.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

namespace qf {

class StationLink {
  public:
    // Builds the state with its HTTP client; fails with libcurl's text when
    // the client cannot be built. The options are for tests.
    static std::expected<std::unique_ptr<StationLink>, std::string> create(net::ClientOptions options = {});

    // Serialises every access to the shelf, whatever thread it comes from.
    std::mutex shelf_lock;

    // The current station and its key, read afresh for every request. The
    // source runs on the caller's thread: one that touches the shelf must do
    // its own hand-over to a shelf worker. Set it once, before any command
    // runs; until then there is no station.
    void set_current_station(CurrentStationFn source) { current_station_ = std::move(source); }
    std::expected<CurrentStation, std::string> current_station() const { return current_station_(); }

    // Where the shelf lives and where its keys are kept: the settings folder
    // and the system's credential store, unless a test points elsewhere.
    // Set before any command runs.
    using FolderFn = std::function<std::expected<std::filesystem::path, std::string>()>;
    void set_shelf_place(FolderFn folder, std::shared_ptr<KeyStore> keys) {
        folder_ = std::move(folder);
        keys_ = std::move(keys);
    }
    std::expected<std::filesystem::path, std::string> settings_folder() const { return folder_(); }
    KeyStore& keys() { return *keys_; }

    // How long a one-shot request to a station (station_check, the sign-in
    // requests) may take as a whole before the command says no station
    // answered. Streaming answers have no such limit. Tests shorten it.
    static constexpr std::chrono::milliseconds default_answer_limit{30'000};
    std::chrono::milliseconds answer_limit() const { return answer_limit_; }
    void set_answer_limit(std::chrono::milliseconds limit) { answer_limit_ = limit; }

    net::Client& client() { return *client_; }
    Relay& relay() { return *relay_; }
    // Stops every streaming relayed answer (leaving or switching station).
    void stop_all() { relay_->stop_all(); }

  private:
    std::chrono::milliseconds answer_limit_ = default_answer_limit;
    FolderFn folder_;
    std::shared_ptr<KeyStore> keys_;
    CurrentStationFn current_station_ = [] { return std::expected<CurrentStation, std::string>(std::unexpect, "no station is set up"); };
    // The relay outlives the client: a client that closes ends its open
    // transfers, and their streams still report to the relay.
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<net::Client> client_;
};

} // namespace qf
