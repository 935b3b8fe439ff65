#include "station.h"

namespace qf {

std::expected<std::unique_ptr<Stations>, std::string> Stations::create(net::ClientOptions options) {
    auto client = net::Client::create(std::move(options));
    if (!client) return std::unexpected(client.error());
    std::unique_ptr<Stations> stations(new Stations());
    stations->client_ = std::move(*client);
    stations->relay_ = std::make_unique<Relay>(*stations->client_);
    return stations;
}

} // namespace qf
