// The Linux form: the XDG base folders, and the user database for a home
// folder $HOME does not name.
#include "platform/folders.h"

#include "config.h"
#include "platform/errors.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qf::platform {

namespace {

// A relative value is ignored, as the XDG base directory rules ask.
bool usable(const char* value) {
    return value != nullptr && value[0] == '/';
}

} // namespace

const char* system_env(const char* name) { return std::getenv(name); }

std::expected<std::filesystem::path, std::string> home_folder(const EnvLookup& env) {
    if (const char* home = env("HOME"); usable(home)) return std::filesystem::path(home);
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (error != 0) return std::unexpected(system_text(error));
    if (found == nullptr || !usable(found->pw_dir))
        return std::unexpected(std::string("the system names no home folder for this user"));
    return std::filesystem::path(found->pw_dir);
}

std::expected<std::filesystem::path, std::string> settings_folder(const EnvLookup& env) {
    if (const char* config = env("XDG_CONFIG_HOME"); usable(config))
        return std::filesystem::path(config) / config::app_id;
    auto home = home_folder(env);
    if (!home) return std::unexpected(home.error());
    return *home / ".config" / config::app_id;
}

std::expected<std::filesystem::path, std::string> settings_folder() { return settings_folder(system_env); }

} // namespace qf::platform
