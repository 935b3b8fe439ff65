// The shelf's documents: stations.json and the older station.json.
#include "shelf/shelf.h"

#include <set>

namespace qf {

namespace {

using json = nlohmann::json;

// Thrown by the parse callback when an object repeats a member; caught in
// parse() below and never seen outside this file.
struct Repeated {
    // The name of the key seen a second time, used in the error message.
    std::string member;
};

// nlohmann keeps the last of two equal members without a word, so repeated
// members are caught while parsing. Every object is checked, at any depth.
std::expected<json, std::string> parse(std::string_view text) {
    // A stack with one key set for each object still open, the innermost at the back.
    // {"a":{"a":1}} passes because the inner object has its own set, while {"a":1,"a":2} fails.
    std::vector<std::set<std::string>> open;
    // Always returns true, so no value is filtered out; the callback only watches for repeats.
    auto check = [&open](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            open.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!open.empty()) open.pop_back();
            break;
        case json::parse_event_t::key:
            // insert() reports false in .second when the key was already in the innermost object's
            // set.
            if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
                throw Repeated{parsed.get<std::string>()};
            break;
        default:
            break;
        }
        return true;
    };
    try {
        // Syntax errors are still thrown as json::exception here. Repeated is a separate type, so
        // each failure gets its own catch.
        return json::parse(text.begin(), text.end(), check);
    } catch (const Repeated& repeated) {
        return std::unexpected("the member " + repeated.member + " is given twice");
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// A missing or null member is an empty, successful result, a string is its text, and any other
// type is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const json& object,
                                                                     const char* member) {
    auto it = object.find(member);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return std::unexpected(std::string(member) + " is not text");
    return std::optional<std::string>(it->get<std::string>());
}

// Unlike optional_text, a null member fails as "not text".
std::expected<std::string, std::string> required_text(const json& object, const char* member) {
    auto it = object.find(member);
    if (it == object.end()) return std::unexpected(std::string(member) + " is missing");
    if (!it->is_string()) return std::unexpected(std::string(member) + " is not text");
    return it->get<std::string>();
}

// Comparing a non-string JSON value with a string literal is simply false, so a number or null
// lands in the error too.
std::expected<Kept, std::string> kept_value(const json& value) {
    if (value == "keychain") return Kept::keychain;
    if (value == "file") return Kept::file;
    return std::unexpected(std::string("kept is neither \"keychain\" nor \"file\""));
}

// id and url must be strings, while the four texts and kept may be absent or null. Members this
// code does not read are ignored. The first bad member's error is the one returned.
std::expected<Station, std::string> read_station(const json& value) {
    if (!value.is_object()) return std::unexpected(std::string("a station is not an object"));
    Station station;
    auto id = required_text(value, "id");
    if (!id) return std::unexpected(id.error());
    auto url = required_text(value, "url");
    if (!url) return std::unexpected(url.error());
    station.id = std::move(*id);
    station.url = std::move(*url);
    // Pairs a member name with a pointer to the Station field it fills, so one loop reads all four
    // optional texts.
    struct Optional {
        const char* member;
        std::optional<std::string> Station::*field;
    };
    for (auto [member, field] :
         {Optional{"label", &Station::label}, Optional{"name", &Station::name},
          Optional{"who", &Station::who}, Optional{"version", &Station::version}}) {
        auto text = optional_text(value, member);
        if (!text) return std::unexpected(text.error());
        station.*field = std::move(*text);
    }
    // A missing or null kept leaves station.kept at Station's default.
    if (auto kept = value.find("kept"); kept != value.end() && !kept->is_null()) {
        auto read = kept_value(*kept);
        if (!read) return std::unexpected(read.error());
        station.kept = *read;
    }
    return station;
}

// Writes null for an absent text, so every member appears in the file and read_station reads it
// back as absent.
json optional_json(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

} // namespace

// Any value other than keychain is named "file".
const char* kept_name(Kept kept) {
    return kept == Kept::keychain ? "keychain" : "file";
}

// Returns the first station with that id, or null when none matches.
const Station* Book::find(std::string_view id) const {
    for (const Station& station : stations)
        if (station.id == id) return &station;
    return nullptr;
}

// Shares the const overload's search; the const_cast only undoes the const added on the line
// above.
Station* Book::find(std::string_view id) {
    return const_cast<Station*>(static_cast<const Book*>(this)->find(id));
}

// Null both when there is no current id and when the current id names no listed station.
const Station* Book::current_station() const {
    return current ? find(*current) : nullptr;
}

// next, current and stations are each optional. next must be an unsigned whole number of at most
// UINT32_MAX, so -1, 2.0 and 4294967296 are all refused. A single bad station fails the whole
// book.
std::expected<Book, std::string> read_book(std::string_view text) {
    auto document = parse(text);
    if (!document) return std::unexpected(document.error());
    if (!document->is_object())
        return std::unexpected(std::string("the list of stations is not an object"));
    Book book;
    if (auto next = document->find("next"); next != document->end()) {
        if (!next->is_number_unsigned() || next->get<std::uint64_t>() > UINT32_MAX)
            return std::unexpected(std::string("next is not an unsigned 32-bit number"));
        book.next = next->get<std::uint32_t>();
    }
    auto current = optional_text(*document, "current");
    if (!current) return std::unexpected(current.error());
    book.current = std::move(*current);
    if (auto stations = document->find("stations"); stations != document->end()) {
        if (!stations->is_array()) return std::unexpected(std::string("stations is not a list"));
        for (const json& value : *stations) {
            auto station = read_station(value);
            if (!station) return std::unexpected(station.error());
            book.stations.push_back(std::move(*station));
        }
    }
    return book;
}

std::expected<Legacy, std::string> read_legacy(std::string_view text) {
    auto document = parse(text);
    if (!document) return std::unexpected(document.error());
    // Unlike read_book, a missing kept here is an error, and a null one fails kept_value.
    if (!document->is_object()) return std::unexpected(std::string("the station is not an object"));
    auto url = required_text(*document, "url");
    if (!url) return std::unexpected(url.error());
    auto kept = document->find("kept");
    if (kept == document->end()) return std::unexpected(std::string("kept is missing"));
    auto read = kept_value(*kept);
    if (!read) return std::unexpected(read.error());
    return Legacy{std::move(*url), *read};
}

nlohmann::ordered_json station_json(const Station& station) {
    // ordered_json keeps the members in the order they are written here.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = station.id;
    out["url"] = station.url;
    out["label"] = optional_json(station.label);
    out["name"] = optional_json(station.name);
    out["who"] = optional_json(station.who);
    out["version"] = optional_json(station.version);
    out["kept"] = station.kept ? json(kept_name(*station.kept)) : json(nullptr);
    return out;
}

std::string write_book(const Book& book) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The book is written with next, current and stations in this order, and each station as
    // station_json gives it.
    out["next"] = book.next;
    out["current"] = optional_json(book.current);
    out["stations"] = nlohmann::ordered_json::array();
    for (const Station& station : book.stations)
        out["stations"].push_back(station_json(station));
    // Texts reach the shelf already decoded from JSON, so they are UTF-8;
    // should one not be, a replacement character beats throwing here.
    return out.dump(2, ' ', false, json::error_handler_t::replace);
}

} // namespace qf
