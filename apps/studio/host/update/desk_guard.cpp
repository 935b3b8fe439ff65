// The desk guard: installing ends the program, so it waits while a strip is
// open on the current station's desk. It fails open: a station that cannot be
// asked must not keep a fix from being installed.
#include "link/address.h"
#include "contract.h"
#include "update/update.h"

namespace qf {

namespace {

constexpr std::size_t studio_limit = 8'000'000; // a studio view is a few kilobytes

bool is_bool(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_boolean();
}

} // namespace

std::optional<std::string> desk_refusal(std::string_view studio_json) {
    auto view = nlohmann::json::parse(studio_json, nullptr, false);
    if (view.is_discarded() || !view.is_object()) return std::nullopt;
    auto desk = view.find("desk");
    auto sources = view.find("sources");
    if (desk == view.end() || !desk->is_object() || sources == view.end() || !sources->is_array())
        return std::nullopt;
    auto playout = desk->find("playout");
    if (!is_bool(*desk, "reachable") || playout == desk->end() || !playout->is_object() ||
        !is_bool(*playout, "connected"))
        return std::nullopt;

    std::size_t open = 0;
    for (const auto& source : *sources) {
        if (!source.is_object() || !is_bool(source, "on_air") || !is_bool(source, "mute")) return std::nullopt;
        if (source["on_air"].get<bool>() && !source["mute"].get<bool>()) ++open;
    }
    if (open == 0) return std::nullopt;

    bool on_air = (*desk)["reachable"].get<bool>() && (*playout)["connected"].get<bool>();
    std::string lead = on_air ? "The station is on air" : "The room is open";
    std::string count =
        open == 1 ? "1 strip is open on the desk" : std::to_string(open) + " strips are open on the desk";
    return lead + ": " + count + ". Updating waits until nothing is open.";
}

void desk_busy(net::Client& client, const std::function<std::optional<CurrentStation>()>& current_station,
               std::chrono::milliseconds limit, std::function<void(std::optional<std::string>)> done) {
    std::optional<CurrentStation> station;
    try {
        if (current_station) station = current_station();
    } catch (...) {
        station.reset();
    }
    if (!station || station->url.empty() || station->key.empty()) return done(std::nullopt);
    // The address the rules judged, never the stored text as another reader
    // would take it: a stored address that no longer passes is not asked.
    auto endpoint = station_endpoint(station->url);
    if (!endpoint) return done(std::nullopt);
    net::Request request;
    request.url = endpoint->url(std::string(contract::api_prefix) + "studio");
    // A key that would break the request is refused by the client, never sent.
    request.headers.push_back("Authorization: Bearer " + station->key);
    request.overall_limit = limit;
    client.fetch(
        std::move(request),
        [done = std::move(done)](std::expected<net::Response, net::Failure> answer) {
            if (!answer || answer->status < 200 || answer->status > 299) return done(std::nullopt);
            done(desk_refusal(answer->body));
        },
        true, studio_limit);
}

} // namespace qf
