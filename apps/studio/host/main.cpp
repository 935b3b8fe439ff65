// Start-up: the version flag, the host state, the command table, the window.
#include "commands/commands.h"
#include "config.h"
#include "commands/runtime.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/startup_report.h"
#include "link/station_link.h"
#include "update/update.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // The version flag is looked at before anything else happens: no window,
    // no state, no file touched.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::fputs(qf::config::package_name, stdout);
            std::fputs(" ", stdout);
            std::fputs(qf::config::version, stdout);
            std::fputs("\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }

    auto link = qf::StationLink::create();
    if (!link) {
        std::fprintf(stderr, "an HTTP client with the platform's TLS: %s\n", link.error().c_str());
        return 101;
    }
    qf::Runtime runtime;
    // The updater shares the link's client, and asks the shelf for the
    // current station (the desk guard).
    qf::UpdaterSettings update_settings =
        qf::UpdaterSettings::from_system((*link)->client(), [st = link->get()]() -> std::optional<qf::CurrentStation> {
            auto current = st->current_station();
            if (!current) return std::nullopt;
            return std::move(*current);
        });
    update_settings.later = [&runtime](std::function<void()> work) { runtime.spawn(std::move(work)); };
    qf::Updates updates(std::move(update_settings));

    auto shell = qf::GtkShell::create(&argc, &argv);
    if (!shell) {
        std::fprintf(stderr, "the studio app could not start: %s\n", shell.error().c_str());
        return 101;
    }
    qf::Host host{**link, updates, **shell, runtime};
    if (auto opened = (*shell)->open(host); !opened) {
        std::fprintf(stderr, "the studio app could not start: %s\n", opened.error().c_str());
        return 101;
    }
    qf::arm_startup_report(**shell, started);
    (*shell)->run();
    // Answers still being relayed simply end with the process; every command
    // has written its changes before it answered, so nothing waits.
    std::fflush(nullptr);
    std::_Exit(0);
}
