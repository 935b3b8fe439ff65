/*
 * Builds a windowless host for tests from three pieces in a fixed order: a station link made from
 * client options, an updater given that link's client and a data folder under the rig's temporary
 * folder, and a runtime with the given worker count. The link's shelf is then pointed at the rig's
 * settings folder, with keys held in memory. `call` runs one command through call_command and
 * waits for it, while `start` dispatches and hands back a future. `said`, `ok` and `failure` turn
 * an Answer into text, and `ok` and `failure` also record a gtest expectation. `book` reads
 * stations.json straight from disk.
 */
#include "support/host_rig.h"

#include "config.h"
#include "update/update_manifest.h"

#include <gtest/gtest.h>

namespace qf::test {

namespace fs = std::filesystem;

// Leaves the updater key unset, which the header relies on to keep updates off; restart only ever
// returns a text and restarts nothing.
UpdaterSettings updates_off(net::Client& client, const fs::path& folder) {
    UpdaterSettings s;
    s.endpoint = config::updater::endpoint;
    s.version = config::version;
    s.platform = std::string(platform_key());
    s.folder = [folder]() -> std::expected<fs::path, std::string> { return folder; };
    s.client = &client;
    s.restart = [](const fs::path&) { return std::string("a test does not restart"); };
    return s;
}

namespace {
// Throws when StationLink::create fails, so a rig never exists without a link; the constructor's
// later initializers dereference link.
std::unique_ptr<StationLink> make_link(net::ClientOptions options) {
    auto made = StationLink::create(std::move(options));
    if (!made) throw std::runtime_error("no HTTP client: " + made.error());
    return std::move(*made);
}
} // namespace

// Relies on the header's member order: folder is built before link, and link before updates, which
// takes link->client() and folder.path().
HostRig::HostRig(net::ClientOptions options, unsigned workers, const UpdaterFor& updater)
    : link(make_link(std::move(options))),
      updates(updater(link->client(), folder.path() / "data")),
      runtime(workers) {
    // The settings path is captured by value, so the shelf-place callback holds no reference to
    // the rig itself.
    link->set_shelf_place([f = settings()] { return std::expected<fs::path, std::string>(f); }, keys);
}

Invoke HostRig::invoke(const std::string& name, const nlohmann::json& args, std::map<std::string, std::string> headers,
                       ChannelPtr channel) {
    Invoke i;
    i.name = name;
    // station_fetch takes its arguments from the invoke headers, so its payload is left empty
    // instead of carrying the JSON.
    i.payload = name == "station_fetch" ? std::string() : args.dump();
    i.headers = std::move(headers);
    // Every channel number the command opens gets this same channel, which may be null.
    i.open_channel = [channel](std::uint32_t) { return channel; };
    return i;
}

Answer HostRig::call(const std::string& name, const nlohmann::json& args, std::map<std::string, std::string> headers,
                     ChannelPtr channel) {
    return call_command(host, invoke(name, args, std::move(headers), std::move(channel)));
}

std::future<Answer> HostRig::start(Invoke i) {
    auto done = std::make_shared<std::promise<Answer>>();
    auto future = done->get_future();
    // The promise is shared with the callback so it stays alive until dispatch answers, whenever
    // that is.
    dispatch(host, std::move(i), [done](Answer a) { done->set_value(std::move(a)); });
    return future;
}

std::string HostRig::said(const std::string& name, const nlohmann::json& args) {
    auto a = call(name, args);
    return a ? answer_json(*a) : a.error();
}

std::string HostRig::ok(const std::string& name, const nlohmann::json& args) {
    auto a = call(name, args);
    EXPECT_TRUE(a.has_value()) << name << ": " << (a ? "" : a.error());
    return a ? answer_json(*a) : "";
}

std::string HostRig::failure(const std::string& name, const nlohmann::json& args) {
    auto a = call(name, args);
    EXPECT_FALSE(a.has_value()) << name << " answered " << (a ? answer_json(*a) : "");
    return a ? "" : a.error();
}

std::string HostRig::title() {
    shell.settle();
    return shell.title();
}

std::string HostRig::book() const {
    fs::path file = settings() / "stations.json";
    return fs::exists(file) ? read_file(file) : "";
}

bool answers_within(std::future<Answer>& answer, std::chrono::seconds bound) {
    return answer.wait_for(bound) == std::future_status::ready;
}

} // namespace qf::test
