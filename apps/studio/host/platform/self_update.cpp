// The Linux form: XDG data folder, the AppImage runtime's $APPIMAGE, and a
// restart by spawning the program and leaving.
#include "platform/self_update.h"

#include "config.h"
#include "platform/errors.h"
#include "platform/folders.h"

#include <spawn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace qf {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> local_data_folder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / config::app_id;
    auto home = platform::home_folder();
    if (!home) return std::unexpected(home.error());
    return *home / ".local" / "share" / config::app_id;
}

std::optional<fs::path> running_appimage() {
    const char* path = std::getenv("APPIMAGE");
    if (!path || *path != '/') return std::nullopt;
    return fs::path(path);
}

std::string installed_as() {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    return failed ? std::string() : installed_as(program);
}

std::string installed_as(const fs::path& program) {
    std::ifstream file(program.parent_path().parent_path() / "share" / config::package_name / "installed-as");
    std::string kind;
    if (!std::getline(file, kind)) return {};
    // One plain word, nothing else.
    if (kind.empty() || kind.size() > 16 || !std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return {};
    return kind;
}

std::string start_again(const fs::path& program) {
    // The arguments this process was started with, the first one replaced by
    // the program to run.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t at = 0; at < cmdline.size();) {
        auto end = cmdline.find('\0', at);
        if (end == std::string::npos) end = cmdline.size();
        args.emplace_back(cmdline, at, end - at);
        at = end + 1;
    }
    if (args.empty()) args.emplace_back();
    args[0] = program.string();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return "cannot start " + program.string() + " again: " + platform::system_text(rc);
    // Every command has written its changes already; nothing waits for a clean
    // shutdown, and the new process must not share the window with this one.
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace qf
