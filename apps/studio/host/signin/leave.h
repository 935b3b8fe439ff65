// Leaving a station: signing out of it (it stays on the shelf without a key)
// or forgetting it (it goes from the shelf). The current station's streaming
// answers stop first; the shelf then changes, and a key the station issued at
// sign-in is given back to it, as a courtesy that never holds the user up
// for long and never undoes the change.
#pragma once

#include "commands/commands.h"

#include <chrono>
#include <functional>
#include <string>

namespace qf {

enum class Leaving { sign_out, remove };

// How long giving a key back may take as a whole, connection included.
inline constexpr std::chrono::milliseconds give_back_limit{5000};

// Leaves the station with that id and answers the new station list (Listed)
// through done, once the key has been given back (or that has failed or run
// out of time): the shelf work happens on this thread, the give-back on the
// network loop, which then answers. give_back is the limit on giving the key
// back; tests shorten it.
void leave(Host& host, const std::string& id, Leaving how, std::function<void(Answer)> done,
           std::chrono::milliseconds give_back = give_back_limit);

void station_sign_out(Call& call, Reply reply);
void station_forget(Call& call, Reply reply);
void stations_sign_out(Call& call, Reply reply);
void stations_remove(Call& call, Reply reply);

} // namespace qf
