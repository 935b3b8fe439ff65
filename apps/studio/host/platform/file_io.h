// Files as the host keeps and reads them on disk: durable writes, whole
// replacements, the lock between running copies of the program, and the
// careful reads and creations of the user's own files. One interface, one
// backend file per OS behind it (file_io_posix.cpp here). Every failure is
// the system's own error, for the caller to word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qf::platform {

// Reads the whole file at path.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Creates path, or empties it, gives it exactly the permissions mode, writes
// bytes and flushes them to the disk before closing it. A link at path is
// not followed. before_writing, when given, runs once the file is open and
// before a byte goes in: tests hold the process there to kill it.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                           void (*before_writing)() = nullptr);

// Replaces path whole: bytes are written to temporary beside it (as
// write_file does) and renamed over it, so a reader, or a crash, sees the
// old content or the new, never an empty or half-written file. A failure
// leaves no temporary behind.
std::error_code replace_file(const std::filesystem::path& path, const std::filesystem::path& temporary,
                             std::string_view bytes, unsigned mode, void (*before_writing)() = nullptr);

// Copies from to a new file at to (a link there is not followed) with the
// permissions mode, flushed to the disk. A failure may leave part of the
// copy for the caller to remove.
std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to, unsigned mode);

// Makes a new file at path, never replacing one (errc::file_exists when the
// name is taken, a link included), writes bytes and flushes them to the
// disk. A file made and then not written whole is removed again; made says
// whether the failure came after the file was made.
struct CreateFailure {
    bool made;
    std::error_code error;
};
std::expected<void, CreateFailure> create_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                   unsigned mode);

// The path with every link, "." and ".." resolved, as the system finds the
// file it names; fails with the system's error (no such file, no access).
std::expected<std::string, std::error_code> real_path(const std::string& path);

// Why read_regular_file refused.
enum class ReadRefusal {
    not_allowed, // the system does not let this program read it
    not_a_file,  // a link, a FIFO, a device or a socket
    folder,
    too_large,   // larger than the limit
    unreadable,  // anything else
};
// Reads the regular file at path, at most limit bytes: a link is not
// followed, and nothing waits on a FIFO or a device.
std::expected<std::string, ReadRefusal> read_regular_file(const std::filesystem::path& path, std::size_t limit);

// An advisory lock on a file, held from construction to destruction, which
// every running copy of the program takes around the same work. The file
// is made when missing. A lock is a courtesy between copies, not a condition
// of working: when the file cannot be opened the lock is simply not held.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return handle_ != -1; }

  private:
    std::intptr_t handle_ = -1; // the backend's handle of the open file
};

} // namespace qf::platform
