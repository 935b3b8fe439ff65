#include "station.h"

#include <curl/curl.h>

namespace qf {

std::expected<std::unique_ptr<Stations>, std::string> Stations::create() {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(global)));
    return std::make_unique<Stations>();
}

} // namespace qf
