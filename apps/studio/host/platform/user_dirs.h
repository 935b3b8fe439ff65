// The user's own folders: the home folder and the Downloads folder.
//
// The lookups are split in two so that tests can name the folders without
// touching the process environment: user_dirs_from_system() reads what the
// system says once, and downloads_folder() only works on that record.
#pragma once

#include "platform/folders.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qf {

struct UserDirs {
    // The home folder, or the system's own words for why there is none.
    std::expected<std::filesystem::path, std::string> home;
    // The per-user settings folder as the environment sets it ($XDG_CONFIG_HOME);
    // none when unset or not absolute, and then it is ~/.config.
    std::optional<std::filesystem::path> config_home;
};

// Reads the folders from the environment (env, or the process's own) and the
// user database: the home folder as platform::home_folder finds it.
UserDirs user_dirs_from_system(const platform::EnvLookup& env = platform::system_env);

// The user's Downloads folder: the DOWNLOAD folder named in user-dirs.dirs in
// the settings folder, else ~/Downloads when it exists, else the home folder.
// The folder need not exist yet. Fails with the system's words when neither a
// Downloads folder nor a home folder is known.
std::expected<std::filesystem::path, std::string> downloads_folder(const UserDirs& dirs);

} // namespace qf
