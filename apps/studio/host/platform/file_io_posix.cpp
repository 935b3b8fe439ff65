// The POSIX form of the host's file handling.
#include "platform/file_io.h"

#include "platform/fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

} // namespace

std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                           void (*before_writing)()) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.ok()) return last_error();
    // An existing file keeps its permissions through O_TRUNC, and a new one
    // gets them less the umask: both are set to exactly mode.
    if (::fchmod(fd.get(), mode) != 0) return last_error();
    if (before_writing) before_writing();
    while (!bytes.empty()) {
        ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return last_error();
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::fsync(fd.get()) != 0) return last_error();
    int closed = fd.close();
    return closed == 0 ? std::error_code() : std::error_code(closed, std::generic_category());
}

} // namespace qf::platform
