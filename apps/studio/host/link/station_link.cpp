#include "link/station_link.h"

#include "platform/folders.h"
#include "link/station_commands.h"

namespace qf {

std::expected<std::unique_ptr<Stations>, std::string> Stations::create(net::ClientOptions options) {
    auto client = net::Client::create(std::move(options));
    if (!client) return std::unexpected(client.error());
    std::unique_ptr<Stations> stations(new Stations());
    stations->client_ = std::move(*client);
    stations->relay_ = std::make_unique<Relay>(*stations->client_);
    stations->folder_ = [] { return platform::settings_folder(); };
    stations->keys_ = std::make_shared<Keychain>();
    // Every relayed request reads the shelf afresh, so a sign-out or switch
    // takes effect on the very next one.
    Stations* self = stations.get();
    stations->here_ = [self] { return qf::here(*self); };
    return stations;
}

} // namespace qf
