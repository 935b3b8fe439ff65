// The station commands: reading the current station and the list, saving a
// station by address and key, checking a key, switching, renaming and noting.
#pragma once

#include "commands/commands.h"
#include "relay/relay.h"
#include "shelf/shelf.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace qf {

class StationLink;

// The current station and its key, read afresh through the shelf worker.
std::expected<CurrentStation, std::string> read_current_station(StationLink& link);
// The current station's id, or none.
std::expected<std::optional<std::string>, std::string> read_current_id(StationLink& link);
// Keeps the key for a cleaned address, adding the station or updating it, and
// answers the kept station's StationInfo.
std::expected<nlohmann::ordered_json, std::string> save_station(StationLink& link, const std::string& address,
                                                                const std::string& key);

// The window title for a book: the current station's label or name followed
// by " · Quillfern", else "Quillfern".
std::string title_for(const Book& book);
// Sets the window's title from the book, on the main thread.
void retitle(Host& host, const Book& book);

nlohmann::ordered_json station_info_json(const Station& station, bool current);
nlohmann::ordered_json listed_json(const Book& book);

Answer station_info(Call& call);
Answer station_last(Call& call);
Answer station_save(Call& call);
void station_check(Call& call, Reply reply);
Answer stations_list(Call& call);
Answer stations_switch(Call& call);
Answer stations_rename(Call& call);
Answer stations_note(Call& call);

} // namespace qf
