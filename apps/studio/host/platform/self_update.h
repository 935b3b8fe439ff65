// What updating needs of the operating system: where the updater keeps its
// files, which package file the program runs from, and starting the program
// again.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qf {

// The per-user local data folder of the program: $XDG_DATA_HOME (when set and
// absolute) or ~/.local/share, joined with the application identifier. Fails
// with the reason when there is no home folder to start from.
std::expected<std::filesystem::path, std::string> local_data_folder();

// The AppImage the program runs from: the AppImage runtime names it in
// $APPIMAGE. None for any other kind of package (or a value that is not an
// absolute path).
std::optional<std::filesystem::path> running_appimage();

// How the program at `program` was installed, when a package says so: the
// Debian package carries share/quillfern-studio/installed-as ("deb") beside
// its bin folder. Empty for a copy built from source or an AppImage.
std::string installed_as(const std::filesystem::path& program);
// The same for the running program.
std::string installed_as();

// Starts program afresh with this process's own arguments, then ends this
// process. Returns only when the new process could not be started, with the
// reason.
std::string start_again(const std::filesystem::path& program);

} // namespace qf
