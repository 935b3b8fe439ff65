#include "leave.h"

#include "address.h"
#include "contract.h"
#include "net/client.h"
#include "shelf_worker.h"
#include "signin.h"
#include "station.h"
#include "station_commands.h"
#include "stations.h"

namespace qf {

namespace {

// Tells the station that a key it issued is no longer wanted. Whatever
// happens (no answer, a refusal, the time running out) is ignored: the key
// is already gone from this computer.
void give_back(Stations& stations, const StationKey& had, std::chrono::milliseconds limit) {
    // A key typed in by hand (the station key, an API token) was not issued
    // to this computer, so ending it is not this computer's business: it is
    // never sent anywhere.
    if (!issued_at_sign_in(had.key)) return;
    // An address the rules no longer allow (plain http to the internet, kept
    // from an earlier program) would carry the key in the clear.
    auto endpoint = station_endpoint(had.station.url);
    if (!endpoint) return;
    net::Request request;
    request.method = "DELETE";
    request.url = endpoint->url(std::string(contract::api_prefix) + "sessions/me");
    request.headers.push_back("Authorization: Bearer " + had.key);
    request.overall_limit = limit;
    (void)stations.client().fetch(std::move(request), /*read_body=*/false);
}

// Leaves the current station, if there is one; the list is not wanted.
Answer leave_current(Call& call, Leaving how) {
    auto id = here_id(call.host.stations);
    if (!id) return std::unexpected(id.error());
    if (!*id) return nullptr;
    auto left = leave(call.host, **id, how);
    if (!left) return std::unexpected(left.error());
    return nullptr;
}

} // namespace

Answer leave(Host& host, const std::string& id, Leaving how, std::chrono::milliseconds give_back_within) {
    Stations& stations = host.stations;
    auto current = here_id(stations);
    if (!current) return std::unexpected(current.error());
    // Nothing of the station being left may stream on once it is left; the
    // streams of another station are none of this.
    if (*current == id) stations.stop_all();

    auto dropped = with_shelf<Dropped>(stations, [&](Shelf& shelf) {
        return how == Leaving::remove ? shelf.remove(id) : shelf.sign_out(id);
    });
    if (!dropped) return std::unexpected(dropped.error());

    if (dropped->had) give_back(stations, *dropped->had, give_back_within);
    retitle(host, dropped->book);
    return listed_json(dropped->book);
}

Answer station_sign_out(Call& call) { return leave_current(call, Leaving::sign_out); }
Answer station_forget(Call& call) { return leave_current(call, Leaving::remove); }
Answer stations_sign_out(Call& call) { return leave(call.host, call.text("id"), Leaving::sign_out); }
Answer stations_remove(Call& call) { return leave(call.host, call.text("id"), Leaving::remove); }

} // namespace qf
