// update/ owns updates: the manifest and version order (update_manifest.h),
// minisign signatures (minisign.h), the updater's files (update_files.h), the
// desk guard (desk_guard.cpp), the development overrides
// (update_overrides.cpp), and the state and commands (update.cpp). What
// self-install needs of the system is platform/self_update.h.
//
// The updater's host state and commands: checking the manifest, downloading
// and verifying a package, installing it and starting again, and rolling an
// AppImage back to the version it replaced.
//
// Installing ends the program, so the install and the rollback first ask the
// current station whether a strip is open on its desk (desk_busy) and refuse
// while one is: an update must never cut a live show.
#pragma once

#include "commands/commands.h"
#include "link/current_station.h"
#include "net/client.h"
#include "update/update_files.h"
#include "update/update_manifest.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qf {

// The newer version a check found, as update_check reports it.
struct Available {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::int64_t> date;
    bool skipped = false;
    bool downloaded = false;
};

// The result of update_check.
struct Check {
    bool enabled = false;
    std::string current;
    std::optional<Available> available;
    std::optional<std::string> previous;
};

// One message on the download's channel.
struct Progress {
    std::uint64_t done = 0;
    std::optional<std::uint64_t> total;
};

nlohmann::ordered_json to_json(const Check& check);
nlohmann::ordered_json to_json(const Progress& progress);

// The verified bytes of one version's package.
struct Package {
    std::string version;
    std::vector<std::uint8_t> bytes;
};

// What the updater works with. The defaults are the compiled configuration
// and this computer; tests replace any of them.
struct UpdaterSettings {
    std::string endpoint;            // https, path /updates/latest.json
    std::string public_key;          // Base64 of the minisign public key file; empty: updates are off
    std::string version;             // the running version
    std::string platform;            // the manifest's key for this computer
    std::optional<std::filesystem::path> appimage; // the running AppImage, if the program is one
    std::string installed_as;        // "deb" for the Debian package's copy; empty otherwise
    std::function<std::expected<std::filesystem::path, std::string>()> folder; // the updates folder
    // The program's one HTTP client, shared with the stations: the manifest,
    // the package and the desk guard's question all go through it.
    net::Client* client = nullptr;
    // Replaces the system's certificate store for the update requests (never
    // for the station's): the development overrides below.
    std::optional<std::filesystem::path> ca_file;
    // The shelf's current station with its key; none when there is no
    // station or no key, or the shelf cannot be read. Runs on the caller's
    // thread (never on the network loop).
    std::function<std::optional<CurrentStation>()> current_station;
    // Runs work off the network loop: what follows an answer and touches
    // files (checking a signature, installing). The program gives its
    // runtime; unset, the work runs where the answer arrived.
    std::function<void(std::function<void()>)> later;
    std::chrono::milliseconds desk_limit{5'000};  // the desk guard's whole exchange
    std::chrono::milliseconds manifest_time_limit{30'000};
    std::size_t manifest_limit = 1'000'000;        // bytes
    std::size_t package_limit = 512'000'000;       // bytes; no release comes near this
    // Starts the installed program; returns only when it could not (the
    // reason). The compiled form ends this process.
    std::function<std::string(const std::filesystem::path&)> restart;

    // The compiled configuration and this computer, with the development
    // overrides below, on the program's client. current_station answers the
    // current station for the desk guard.
    static UpdaterSettings from_system(net::Client& client, std::function<std::optional<CurrentStation>()> current_station = {});
};

// A development facility, for the demo update server and the end-to-end tests:
// QUILLFERN_UPDATE_ENDPOINT replaces the compiled manifest address,
// QUILLFERN_UPDATE_KEY the compiled public key (the same Base64 form) and
// QUILLFERN_UPDATE_CA the system's certificate store (a PEM file). They are
// honoured only together with an endpoint on this computer, over https, so
// they cannot point an installed program at another server.
struct UpdateOverrides {
    std::optional<std::string> endpoint;
    std::optional<std::string> public_key;
    std::optional<std::filesystem::path> ca_file;
};
inline constexpr const char* update_endpoint_variable = "QUILLFERN_UPDATE_ENDPOINT";
inline constexpr const char* update_key_variable = "QUILLFERN_UPDATE_KEY";
inline constexpr const char* update_ca_variable = "QUILLFERN_UPDATE_CA";

// Reads the overrides through env (a getenv). Nothing when none is set; a
// refusal (the reason, for standard error) when they are set but not usable.
std::expected<UpdateOverrides, std::string> read_update_overrides(const std::function<const char*(const char*)>& env);

// How a failure of update_install begins when the package was installed and
// only the restart failed; the panel shows it as it is.
inline constexpr const char* installed_but_not_restarted = "The update is installed, but the studio app could not restart: ";

class Updates {
  public:
    explicit Updates(UpdaterSettings settings);

    const UpdaterSettings& settings() const { return settings_; }

    // The two slots. Each access takes the slot's lock for one read, replace
    // or take; none is held across a download, a request or an install.
    std::optional<Release> found() const;
    void set_found(std::optional<Release> release);
    bool has_package_of(const std::string& version) const;
    void put_package(std::optional<Package> package);
    std::optional<Package> take_package();

    // Each action answers through done, once, without holding the calling
    // thread while a server is asked: the request goes to the network loop,
    // and its completion goes on (through settings().later where files are
    // touched). progress runs on the network loop, in order.
    template <class T>
    using Done = std::function<void(std::expected<T, std::string>)>;
    void check(Done<Check> done);
    void download(std::function<void(const Progress&)> progress, Done<void> done);
    void install(Done<void> done);
    void rollback(Done<void> done);

  private:
    void after_check(const std::expected<net::Response, net::Failure>& answer, Check result, Memory memory,
                     const Done<Check>& done);
    void install_now(const Release& release, const Done<void>& done);
    void rollback_now(const Done<void>& done);
    void run_later(std::function<void()> work) const;

    UpdaterSettings settings_;
    mutable std::mutex found_lock_;
    std::optional<Release> found_;
    mutable std::mutex package_lock_;
    std::optional<Package> package_;
};

// The desk guard: hands done the refusal sentence while a strip is open on
// the current station's desk, none otherwise. It asks the station on the
// program's client at the address the address rules judged, as every other
// station request does. Fails open: when there is no station, the station
// cannot be asked within limit, or it answers anything but valid desk facts,
// it gives none. current_station runs on the caller's thread; done on the
// network loop (or at once).
void desk_busy(net::Client& client, const std::function<std::optional<CurrentStation>()>& current_station,
               std::chrono::milliseconds limit, std::function<void(std::optional<std::string>)> done);

// The refusal for a desk with open strips (none when no strip is open), from
// the studio view's text.
std::optional<std::string> desk_refusal(std::string_view studio_json);

// The host commands.
void update_check(Call& call, Reply reply);
void update_download(Call& call, Reply reply);
void update_install(Call& call, Reply reply);
void update_rollback(Call& call, Reply reply);

} // namespace qf
