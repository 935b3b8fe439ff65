// platform/ owns the operating-system services, one interface each with one
// backend file per OS behind it (the Linux ones are built here): the
// program's folders (folders.h) and the user's (user_dirs.h), files on disk
// (file_io.h), thread names (threads.h), the keychain (keychain.h), the URL
// opener (opener.h) and what self-install needs (self_update.h); beside them
// the system's words for an error (errors.h), the owner of a descriptor
// (fd.h) and the owners of GLib handles (glib_ptr.h). Nothing outside this
// folder (and the GTK shell) calls the operating system directly.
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

// The reader of the process's own environment.
const char* system_env(const char* name);

// The user's home folder: $HOME when it is an absolute path, else the
// account's entry in the system's user database (a relative $HOME means
// nothing without a folder to start from, so it is passed over). Every
// lookup of the home folder in the program goes through here. Fails with
// the system's own words when neither names one.
std::expected<std::filesystem::path, std::string> home_folder(const EnvLookup& env = system_env);

// The settings folder: where the station shelf and its key files live.
// On Linux, $XDG_CONFIG_HOME (or ~/.config) joined with the application id.
// The folder is named, not created. Fails with the system's own text when
// no home folder can be found.
std::expected<std::filesystem::path, std::string> settings_folder();
std::expected<std::filesystem::path, std::string> settings_folder(const EnvLookup& env);

} // namespace qf::platform
