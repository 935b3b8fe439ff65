#include "signin/leave.h"

#include "link/address.h"
#include "contract.h"
#include "net/client.h"
#include "link/shelf_worker.h"
#include "signin/signin.h"
#include "link/station_link.h"
#include "link/station_commands.h"
#include "shelf/shelf.h"

namespace qf {

namespace {

// Tells the station that a key it issued is no longer wanted, then calls
// done. Whatever happens (no answer, a refusal, the time running out) is
// ignored: the key is already gone from this computer.
void give_back(StationLink& link, const StationKey& had, std::chrono::milliseconds limit,
               std::function<void()> done) {
    // A key typed in by hand (the station key, an API token) was not issued
    // to this computer, so ending it is not this computer's business: it is
    // never sent anywhere.
    if (!issued_at_sign_in(had.key)) return done();
    // An address the rules no longer allow (plain http to the internet, kept
    // from an earlier program) would carry the key in the clear.
    auto endpoint = station_endpoint(had.station.url);
    if (!endpoint) return done();
    net::Request request;
    request.method = "DELETE";
    request.url = endpoint->url(std::string(contract::api_prefix) + "sessions/me");
    request.headers.push_back("Authorization: Bearer " + had.key);
    request.overall_limit = limit;
    link.client().fetch(
        std::move(request), [done = std::move(done)](const std::expected<net::Response, net::Failure>&) { done(); },
        /*read_body=*/false);
}

// Leaves the current station, if there is one; the list is not wanted.
void leave_current(Call& call, Reply reply, Leaving how) {
    auto id = read_current_id(call.host.link);
    if (!id) return reply(std::unexpected(id.error()));
    if (!*id) return reply(nullptr);
    leave(call.host, **id, how, [reply](Answer left) {
        if (!left) return reply(std::unexpected(left.error()));
        reply(nullptr);
    });
}

} // namespace

void leave(Host& host, const std::string& id, Leaving how, std::function<void(Answer)> done,
           std::chrono::milliseconds give_back_within) {
    StationLink& link = host.link;
    auto current = read_current_id(link);
    if (!current) return done(std::unexpected(current.error()));
    // Nothing of the station being left may stream on once it is left; the
    // streams of another station are none of this.
    if (*current == id) link.stop_all();

    auto dropped = with_shelf<Dropped>(link, [&](Shelf& shelf) {
        return how == Leaving::remove ? shelf.remove(id) : shelf.sign_out(id);
    });
    if (!dropped) return done(std::unexpected(dropped.error()));

    auto finish = [&host, book = dropped->book, done = std::move(done)] {
        retitle(host, book);
        done(listed_json(book));
    };
    if (!dropped->had) return finish();
    give_back(link, *dropped->had, give_back_within, std::move(finish));
}

void station_sign_out(Call& call, Reply reply) { leave_current(call, std::move(reply), Leaving::sign_out); }
void station_forget(Call& call, Reply reply) { leave_current(call, std::move(reply), Leaving::remove); }
void stations_sign_out(Call& call, Reply reply) {
    leave(call.host, call.text("id"), Leaving::sign_out, [reply](Answer a) { reply(std::move(a)); });
}
void stations_remove(Call& call, Reply reply) {
    leave(call.host, call.text("id"), Leaving::remove, [reply](Answer a) { reply(std::move(a)); });
}

} // namespace qf
