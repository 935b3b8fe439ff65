// The Linux form of the user's folders: the home folder as
// platform::home_folder finds it, and the XDG user folder DOWNLOAD for
// Downloads.
#include "platform/user_dirs.h"

#include <fstream>
#include <system_error>

namespace qf {

namespace {

namespace fs = std::filesystem;

// One line of user-dirs.dirs, as xdg-user-dirs writes it:
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"   or   XDG_DOWNLOAD_DIR="/absolute/path"
// with backslash escapes inside the quotes. Anything else on the line is not
// a folder we can trust, so the line is ignored.
std::optional<fs::path> download_entry(std::string_view line, const UserDirs& dirs) {
    auto skip_blanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skip_blanks();
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    skip_blanks();
    if (!line.starts_with('=')) return std::nullopt;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);

    bool relative = false;
    if (line.starts_with("$HOME/")) {
        relative = true;
        line.remove_prefix(6);
    } else if (line.starts_with("$HOME\"")) {
        relative = true;
        line.remove_prefix(5);
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }

    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            closed = true;
            break;
        }
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    if (!closed) return std::nullopt;
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    if (!relative) return fs::path(value);
    if (!dirs.home) return std::nullopt; // "$HOME" means nothing without a home folder
    // Extra slashes after $HOME must not turn the folder into an absolute path.
    while (value.starts_with('/'))
        value.erase(0, 1);
    if (value.empty()) return *dirs.home;
    return *dirs.home / value;
}

std::optional<fs::path> xdg_download(const UserDirs& dirs) {
    std::optional<fs::path> config = dirs.config_home;
    if (!config && dirs.home) config = *dirs.home / ".config";
    if (!config) return std::nullopt;

    std::ifstream file(*config / "user-dirs.dirs");
    if (!file) return std::nullopt;
    std::optional<fs::path> found;
    std::string line;
    // The last definition wins, as in the xdg-user-dirs lookup itself.
    while (std::getline(file, line))
        if (auto entry = download_entry(line, dirs)) found = std::move(entry);
    return found;
}

} // namespace

UserDirs user_dirs_from_system(const platform::EnvLookup& env) {
    UserDirs dirs{platform::home_folder(env), std::nullopt};
    if (const char* config = env("XDG_CONFIG_HOME"); config && config[0] == '/') dirs.config_home = fs::path(config);
    return dirs;
}

std::expected<fs::path, std::string> downloads_folder(const UserDirs& dirs) {
    if (auto xdg = xdg_download(dirs)) return *xdg;
    if (!dirs.home) return std::unexpected(dirs.home.error());
    std::error_code ec;
    fs::path downloads = *dirs.home / "Downloads";
    if (fs::is_directory(downloads, ec)) return downloads;
    return *dirs.home;
}

} // namespace qf
