// platform/ owns the operating-system services, one interface each with one
// backend file per OS behind it (the Linux ones are built here): the
// program's folders (folders.h) and the user's (user_dirs.h), the keychain
// (keychain.h), the URL opener (opener.h) and what self-install needs
// (self_update.h).
//
// The per-user folders the program keeps its files in.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace qf::platform {

// Reads one environment variable; null when it is not set. Tests pass their
// own so they never depend on the environment of the machine.
using EnvLookup = std::function<const char*(const char*)>;

// The settings folder: where the station shelf and its key files live.
// On Linux, $XDG_CONFIG_HOME (or ~/.config) joined with the application id.
// The folder is named, not created. Fails with the system's own text when
// no home folder can be found.
std::expected<std::filesystem::path, std::string> settings_folder();
std::expected<std::filesystem::path, std::string> settings_folder(const EnvLookup& env);

} // namespace qf::platform
