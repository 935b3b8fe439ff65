// The POSIX form of the host's file handling.
#include "platform/file_io.h"

#include "platform/fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qf::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes all of bytes to fd; 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

std::error_code code(int error) { return error == 0 ? std::error_code() : std::error_code(error, std::generic_category()); }

} // namespace

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return std::unexpected(last_error());
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(last_error());
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::error_code write_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                           void (*before_writing)()) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.ok()) return last_error();
    // An existing file keeps its permissions through O_TRUNC, and a new one
    // gets them less the umask: both are set to exactly mode.
    if (::fchmod(fd.get(), mode) != 0) return last_error();
    if (before_writing) before_writing();
    if (int error = write_all(fd.get(), bytes)) return code(error);
    if (::fsync(fd.get()) != 0) return last_error();
    return code(fd.close());
}

std::error_code replace_file(const std::filesystem::path& path, const std::filesystem::path& temporary,
                             std::string_view bytes, unsigned mode, void (*before_writing)()) {
    std::error_code error = write_file(temporary, bytes, mode, before_writing);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
    if (error) ::unlink(temporary.c_str());
    return error;
}

std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to, unsigned mode) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return last_error();
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.ok()) return last_error();
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return last_error();
        if (got == 0) break;
        if (int error = write_all(out.get(), {buffer.data(), static_cast<std::size_t>(got)})) return code(error);
    }
    if (::fsync(out.get()) != 0) return last_error();
    return code(out.close());
}

std::expected<void, CreateFailure> create_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                   unsigned mode) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.ok()) return std::unexpected(CreateFailure{false, last_error()});
    int error = write_all(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (int closed = fd.close(); closed != 0 && error == 0) error = closed;
    if (error != 0) {
        ::unlink(path.c_str()); // half a file is worse than none
        return std::unexpected(CreateFailure{true, code(error)});
    }
    return {};
}

std::expected<std::string, std::error_code> real_path(const std::string& path) {
    // The system cuts a path at a NUL, which would name another file than the
    // one given (a NUL can arrive percent-encoded in a file address).
    if (path.find('\0') != std::string::npos) return std::unexpected(code(EINVAL));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(last_error());
    return std::string(resolved.get());
}

std::expected<std::string, ReadRefusal> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    auto denied = [](int error) { return error == EACCES || error == EPERM; };
    // No following a link swapped in since the caller resolved the path, and
    // no waiting on a FIFO or device: only a regular file is read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok()) {
        int error = errno;
        if (denied(error)) return std::unexpected(ReadRefusal::not_allowed);
        if (error == ELOOP) return std::unexpected(ReadRefusal::not_a_file);
        return std::unexpected(ReadRefusal::unreadable);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(ReadRefusal::unreadable);
    if (S_ISDIR(info.st_mode)) return std::unexpected(ReadRefusal::folder);
    if (!S_ISREG(info.st_mode)) return std::unexpected(ReadRefusal::not_a_file);
    if (static_cast<std::uintmax_t>(info.st_size) > limit) return std::unexpected(ReadRefusal::too_large);

    // One byte past the limit tells a file that grew since fstat.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(ReadRefusal::unreadable);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (got > limit) return std::unexpected(ReadRefusal::too_large);
    return bytes;
}

FileLock::FileLock(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    handle_ = fd;
}

// Closing the descriptor releases the lock.
FileLock::~FileLock() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

} // namespace qf::platform
