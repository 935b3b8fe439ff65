#include "platform/opener.h"

#include "platform/errors.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace qf {

namespace {

struct FileActions {
    posix_spawn_file_actions_t actions;
    int failed = posix_spawn_file_actions_init(&actions);
    ~FileActions() {
        if (!failed) posix_spawn_file_actions_destroy(&actions);
    }
};

struct Attributes {
    posix_spawnattr_t attributes;
    int failed = posix_spawnattr_init(&attributes);
    ~Attributes() {
        if (!failed) posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

std::expected<void, std::string> start_url_handler(const std::string& url) {
    FileActions files;
    if (files.failed) return std::unexpected(platform::system_text(files.failed));
    // The handler and the browser it starts get nothing of ours: the three
    // standard streams on /dev/null, and no other descriptor (the relay's
    // sockets, the shelf's files) left open in them.
    int rc = posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
    if (rc) return std::unexpected(platform::system_text(rc));

    // Nor our signal dispositions: a broken pipe is ignored here, not there.
    Attributes attrs;
    if (attrs.failed) return std::unexpected(platform::system_text(attrs.failed));
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    rc = posix_spawnattr_setsigmask(&attrs.attributes, &none);
    if (!rc) rc = posix_spawnattr_setsigdefault(&attrs.attributes, &defaults);
    if (!rc) rc = posix_spawnattr_setflags(&attrs.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc) return std::unexpected(platform::system_text(rc));

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // glibc reports a failed exec (no such program, not executable) here.
    rc = posix_spawnp(&pid, program.c_str(), &files.actions, &attrs.attributes, argv, environ);
    if (rc) return std::unexpected(platform::system_text(rc));

    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // The handler has started, which is what was asked; without a waiter
        // it stays a zombie until the program ends.
    }
    return {};
}

} // namespace qf
