// The updater's development overrides: the demo update server and the
// end-to-end tests publish releases signed by a key made on the spot, from a
// loopback HTTPS server whose certificate no system store trusts. Outside
// that, the program updates only from its compiled address with its compiled
// key, so the overrides are refused unless they name this computer.
#include "update/update.h"
#include "link/url.h"

namespace qf {

namespace {

std::optional<std::string> value_of(const std::function<const char*(const char*)>& env, const char* name) {
    const char* value = env(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool names_this_computer(const url::Host& host) {
    switch (host.kind) {
    case url::Host::Kind::ipv4: return (host.ipv4 >> 24) == 127;
    case url::Host::Kind::ipv6: return host.ipv6 == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
    case url::Host::Kind::domain: return host.name == "localhost";
    default: return false;
    }
}

} // namespace

std::expected<UpdateOverrides, std::string> read_update_overrides(const std::function<const char*(const char*)>& env) {
    UpdateOverrides out;
    out.endpoint = value_of(env, update_endpoint_variable);
    out.public_key = value_of(env, update_key_variable);
    if (auto ca = value_of(env, update_ca_variable)) out.ca_file = std::filesystem::path(*ca);
    if (!out.endpoint) {
        if (out.public_key || out.ca_file)
            return std::unexpected(std::string(update_key_variable) + " and " + update_ca_variable +
                                   " need " + update_endpoint_variable);
        return out;
    }
    auto parsed = url::parse(*out.endpoint);
    if (!parsed || parsed->scheme != "https" || !parsed->host || !names_this_computer(*parsed->host))
        return std::unexpected(std::string(update_endpoint_variable) +
                               " must be an https address on this computer, not " + *out.endpoint);
    if (out.ca_file && !out.ca_file->is_absolute())
        return std::unexpected(std::string(update_ca_variable) + " must be an absolute path, not " +
                               out.ca_file->string());
    return out;
}

} // namespace qf
