/*
 * Carries out the station commands on top of the shelf worker: every read or change of the shelf
 * here goes through with_shelf, directly or through load_book. switch, rename and note pass the
 * book the shelf hands back to listed_after, which retitles the window and answers the list.
 * Addresses pass clean_url before they are kept or checked. station_check alone answers later,
 * from the HTTP client's callback, while every other command answers at once.
 */
#include "link/station_commands.h"

#include "link/address.h"
#include "config.h"
#include "contract.h"
#include "link/shelf_worker.h"
#include "link/station_link.h"

namespace qf {

// The filter handed to each Shelf in with_shelf. clean_url's refusal sentence is dropped, so a
// stored address that no longer passes the rules simply becomes none.
std::optional<std::string> allowed(std::string_view address) {
    auto cleaned = clean_url(address);
    if (!cleaned) return std::nullopt;
    return std::move(*cleaned);
}

namespace {

std::expected<Book, std::string> load_book(StationLink& link) {
    return with_shelf<Book>(link, [](Shelf& shelf) -> std::expected<Book, std::string> { return shelf.load(); });
}

// A failed shelf change answers its error text and leaves the title as it was. Only a book that
// was actually read retitles the window and is listed.
Answer listed_after(Host& host, const std::expected<Book, std::string>& book) {
    if (!book) return std::unexpected(book.error());
    retitle(host, *book);
    return listed_json(*book);
}

} // namespace

// A station counts here only when it is current and its key is kept; a current station without a
// kept key fails exactly like having none. The key is read in the same worker, under the same
// lock, so id, address and key come from one state of the shelf.
std::expected<CurrentStation, std::string> read_current_station(StationLink& link) {
    return with_shelf<CurrentStation>(link, [](Shelf& shelf) -> std::expected<CurrentStation, std::string> {
        Book book = shelf.load();
        const Station* station = book.current_station();
        if (!station || !station->kept) return std::unexpected(std::string("no station is set up"));
        auto key = shelf.key_of(*station);
        if (!key) return std::unexpected(key.error());
        return CurrentStation{station->id, station->url, std::move(*key)};
    });
}

std::expected<std::optional<std::string>, std::string> read_current_id(StationLink& link) {
    using Id = std::optional<std::string>;
    return with_shelf<Id>(link, [](Shelf& shelf) -> std::expected<Id, std::string> { return shelf.load().current; });
}

// Both a shelf failure and a kept station whose key the shelf did not store are failures. A
// success therefore means the key is stored and the answer describes that station.
std::expected<nlohmann::ordered_json, std::string> save_station(StationLink& link, const std::string& address,
                                                                const std::string& key) {
    auto kept = with_shelf<KeptStation>(link, [&](Shelf& shelf) { return shelf.keep(address, key); });
    if (!kept) return std::unexpected(kept.error());
    if (!kept->station.kept) return std::unexpected(std::string("the key could not be kept"));
    return station_info_json(kept->station, kept->current);
}

// The label wins over the name. With neither, or with no current station, the title is the product
// name alone, without the " · " separator.
std::string title_for(const Book& book) {
    const std::string ending = std::string(" \u00B7 ") + config::product_name;
    if (const Station* station = book.current_station()) {
        if (station->label) return *station->label + ending;
        if (station->name) return *station->name + ending;
    }
    return config::product_name;
}

void retitle(Host& host, const Book& book) {
    Shell* shell = &host.shell;
    // The title is worked out on the calling thread, and only set_title is posted, so the shell's
    // thread never touches the book.
    shell->post([shell, title = title_for(book)] { shell->set_title(title); });
}

nlohmann::ordered_json station_info_json(const Station& station, bool current) {
    nlohmann::ordered_json info;
    info["id"] = station.id;
    info["url"] = station.url;
    // kept is null when no key is held for the station; otherwise it is kept_name's text for how
    // the key is held.
    info["kept"] = station.kept ? nlohmann::ordered_json(kept_name(*station.kept)) : nlohmann::ordered_json(nullptr);
    info["current"] = current;
    return info;
}

nlohmann::ordered_json listed_json(const Book& book) {
    nlohmann::ordered_json listed;
    listed["app_version"] = config::version;
    // current is null when no station is current. stations lists every station of the book, kept
    // or not, in the book's order.
    listed["current"] = book.current ? nlohmann::ordered_json(*book.current) : nlohmann::ordered_json(nullptr);
    listed["stations"] = nlohmann::ordered_json::array();
    for (const auto& station : book.stations) listed["stations"].push_back(station_json(station));
    return listed;
}

Answer station_info(Call& call) {
    auto book = load_book(call.host.link);
    // Never fails: a shelf that cannot be read means no station.
    if (!book) return nullptr;
    // The title is set even when the current station has no kept key, so the window follows the
    // book whether the answer is null or not.
    retitle(call.host, *book);
    const Station* station = book->current_station();
    if (!station || !station->kept) return nullptr;
    return station_info_json(*station, true);
}

Answer station_last(Call& call) {
    auto book = load_book(call.host.link);
    if (!book) return nullptr;
    const Station* station = book->current_station();
    // This is the reverse of station_info: the stored address is answered only for a current
    // station without a kept key. With a kept key, or with no current station, the answer is null.
    if (!station || station->kept) return nullptr;
    return station->url;
}

Answer station_save(Call& call) {
    auto address = clean_url(call.text("url"));
    if (!address) return std::unexpected(address.error());
    // The key loses white space at both ends, and the address is the cleaned one, so the shelf
    // only ever receives an address that passed the rules.
    return save_station(call.host.link, *address, std::string(trim_white_space(call.text("key"))));
}

void station_check(Call& call, Reply reply) {
    auto address = clean_url(call.text("url"));
    if (!address) return reply(std::unexpected(address.error()));
    // Connect to the host the rules judged, whatever another URL reader
    // would make of the typed text.
    auto endpoint = station_endpoint(*address);
    if (!endpoint) return reply(std::unexpected(endpoint.error()));
    net::Request request;
    request.method = "GET";
    request.url = endpoint->url(std::string(contract::api_prefix) + "carts");
    // The key is trimmed as in station_save, so the key checked here is the same text a save would
    // keep.
    request.headers.push_back("Authorization: Bearer " + std::string(trim_white_space(call.text("key"))));
    // A station that takes the connection and then says nothing must not
    // hold the command for ever.
    request.overall_limit = call.host.link.answer_limit();
    call.host.link.client().fetch(
        std::move(request),
        [reply](std::expected<net::Response, net::Failure> answer) {
            if (!answer) {
                // A key that would break the request says so; every other
                // failure, whatever libcurl calls it, is a station that did
                // not answer.
                if (answer.error().kind == net::Failure::Kind::refused)
                    return reply(std::unexpected(answer.error().text));
                // For example, a timeout, a refused connection or a name that does not resolve all
                // give this same sentence.
                return reply(std::unexpected(std::string("No station answered at that address.")));
            }
            // to_sign_in_page decides from the status and the Location header. A redirect to the
            // sign-in page is answered as status_signed_out instead of the redirect's own status.
            if (contract::to_sign_in_page(answer->status, answer->find("Location")))
                return reply(contract::status_signed_out);
            // Any other status goes back as it is. Because read_body is false, the body is never
            // read.
            reply(answer->status);
        },
        /*read_body=*/false);
}

Answer stations_list(Call& call) {
    auto book = load_book(call.host.link);
    if (!book) return std::unexpected(book.error());
    return listed_json(*book);
}

Answer stations_switch(Call& call) {
    // Every streaming answer belongs to the station being left, whether or
    // not the switch then succeeds.
    call.host.link.stop_all();
    const std::string& id = call.text("id");
    return listed_after(call.host,
                        with_shelf<Book>(call.host.link, [&](Shelf& shelf) { return shelf.switch_to(id); }));
}

Answer stations_rename(Call& call) {
    const std::string& id = call.text("id");
    const std::string& label = call.text("label");
    return listed_after(call.host,
                        with_shelf<Book>(call.host.link, [&](Shelf& shelf) { return shelf.rename(id, label); }));
}

Answer stations_note(Call& call) {
    const std::string& id = call.text("id");
    auto name = call.text_or_null("name"), who = call.text_or_null("who"), version = call.text_or_null("version");
    return listed_after(call.host, with_shelf<Book>(call.host.link,
                                                    [&](Shelf& shelf) { return shelf.note(id, name, who, version); }));
}

} // namespace qf
