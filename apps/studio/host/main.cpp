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

    auto stations = qf::Stations::create();
    if (!stations) {
        std::fprintf(stderr, "an HTTP client with the platform's TLS: %s\n", stations.error().c_str());
        return 101;
    }
    qf::Runtime runtime;
    // The updater shares the stations' client, and asks the shelf for the
    // current station (the desk guard).
    qf::UpdaterSettings update_settings =
        qf::UpdaterSettings::from_system((*stations)->client(), [st = stations->get()]() -> std::optional<qf::StationHere> {
            auto here = st->here();
            if (!here) return std::nullopt;
            return qf::StationHere{here->url, here->key};
        });
    update_settings.later = [&runtime](std::function<void()> work) { runtime.spawn(std::move(work)); };
    qf::Updates updates(std::move(update_settings));

    auto shell = qf::GtkShell::create(&argc, &argv);
    if (!shell) {
        std::fprintf(stderr, "the studio app could not start: %s\n", shell.error().c_str());
        return 101;
    }
    qf::Host host{**stations, updates, **shell, runtime};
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
