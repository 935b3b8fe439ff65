// Files as the host keeps them on disk: one interface, one backend file per
// OS behind it (file_io_posix.cpp here).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace qf::platform {

// Creates path, or empties it, gives it exactly the permissions mode, writes
// bytes and flushes them to the disk before closing it. A link at path is
// not followed. before_writing, when given, runs once the file is open and
// before a byte goes in: tests hold the process there to kill it.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                           void (*before_writing)() = nullptr);

} // namespace qf::platform
