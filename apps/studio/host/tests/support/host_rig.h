// A host without a window for the command tests, in folders and a key store
// of its own: the shelf in a temporary folder with its keys in memory, the
// updater off (no key) with its folder there too, a headless shell and a
// runtime. Nothing of the user's settings, data or keyring is touched.
#pragma once

#include "commands/commands.h"
#include "commands/runtime.h"
#include "shell/headless.h"
#include "link/station_link.h"
#include "support/shelf_support.h"
#include "update/update.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace qf::test {

// Updater settings for a test that does not update: no key, so updates are
// off and no server is asked; the updates folder under folder; the given
// client; no station for the desk guard; work after an answer runs where
// the answer arrived.
UpdaterSettings updates_off(net::Client& client, const std::filesystem::path& folder);

// The updater's settings for a rig: from its client and its updates folder.
using UpdaterFor = std::function<UpdaterSettings(net::Client& client, const std::filesystem::path& data)>;

struct HostRig {
    explicit HostRig(net::ClientOptions options = {}, unsigned workers = 4, const UpdaterFor& updater = updates_off);

    TempFolder folder;
    std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
    std::unique_ptr<StationLink> link;
    Updates updates;
    HeadlessShell shell;
    Runtime runtime;
    Host host{*link, updates, shell, runtime};

    std::filesystem::path settings() const { return folder.path() / "settings"; }

    // One invoke as the page makes it: the JSON arguments (or, for
    // station_fetch, the raw payload and the invoke headers), a channel for
    // any channel number it names.
    static Invoke invoke(const std::string& name, const nlohmann::json& args = nlohmann::json::object(),
                         std::map<std::string, std::string> headers = {}, ChannelPtr channel = nullptr);
    Answer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object(),
                std::map<std::string, std::string> headers = {}, ChannelPtr channel = nullptr);
    // Starts a call and gives its answer to come.
    std::future<Answer> start(Invoke invoke);
    // The answer as the page gets it (compact JSON), or the failure text.
    std::string said(const std::string& name, const nlohmann::json& args = nlohmann::json::object());
    // The answer of a call that must succeed; "" (and a test failure) otherwise.
    std::string ok(const std::string& name, const nlohmann::json& args = nlohmann::json::object());
    // The failure text of a call that must fail; "" (and a test failure) otherwise.
    std::string failure(const std::string& name, const nlohmann::json& args = nlohmann::json::object());
    // The window title once everything posted to the shell has run.
    std::string title();
    // stations.json as it stands, "" when there is none.
    std::string book() const;
};

// Waits for an answer that should come soon; a bound for the test run, not a
// timing under test.
bool answers_within(std::future<Answer>& answer, std::chrono::seconds bound = std::chrono::seconds(20));

} // namespace qf::test
