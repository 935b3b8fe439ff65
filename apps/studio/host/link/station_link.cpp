#include "link/station_link.h"

#include "platform/folders.h"
#include "link/station_commands.h"

namespace qf {

std::expected<std::unique_ptr<StationLink>, std::string> StationLink::create(net::ClientOptions options) {
    auto client = net::Client::create(std::move(options));
    if (!client) return std::unexpected(client.error());
    std::unique_ptr<StationLink> link(new StationLink());
    link->client_ = std::move(*client);
    link->relay_ = std::make_unique<Relay>(*link->client_);
    link->folder_ = [] { return platform::settings_folder(); };
    link->keys_ = std::make_shared<Keychain>();
    // Every relayed request reads the shelf afresh, so a sign-out or switch
    // takes effect on the very next one.
    StationLink* self = link.get();
    link->current_station_ = [self] { return read_current_station(*self); };
    return link;
}

} // namespace qf
