// Development tool: calls one host command without a window, as the page
// would, and prints its answer. `make run` uses it to put the demo station
// on the run's own shelf before the window opens.
//   studio-tool [--keys-in-files] <command> [<JSON arguments>]
// With --keys-in-files keys go to the shelf's key files rather than the
// system's credential store, so a demo run leaves the user's keyring alone.
#include "commands/commands.h"
#include "platform/folders.h"
#include "commands/runtime.h"
#include "shell/headless.h"
#include "link/station_link.h"
#include "update/update.h"

#include <cstring>
#include <iostream>

namespace {

// Refuses every key, so the shelf keeps each one in its key file.
class FilesOnly final : public qf::KeyStore {
  public:
    bool set(const std::string&, const std::string&) override { return false; }
    std::expected<std::string, std::string> get(const std::string&) override {
        return std::unexpected(std::string("the station's key is not in the keychain: kept in a file"));
    }
    void erase(const std::string&) override {}
};

} // namespace

int main(int argc, char** argv) {
    int at = 1;
    bool files_only = false;
    if (at < argc && std::strcmp(argv[at], "--keys-in-files") == 0) {
        files_only = true;
        ++at;
    }
    if (at >= argc) {
        std::cerr << "usage: studio-tool [--keys-in-files] <command> [<JSON arguments>]\n";
        return 2;
    }
    auto link = qf::StationLink::create();
    if (!link) {
        std::cerr << "an HTTP client with the platform's TLS: " << link.error() << "\n";
        return 1;
    }
    if (files_only)
        (*link)->set_shelf_place([] { return qf::platform::settings_folder(); }, std::make_shared<FilesOnly>());
    qf::Runtime runtime(2);
    qf::UpdaterSettings update_settings = qf::UpdaterSettings::from_system((*link)->client());
    update_settings.later = [&runtime](std::function<void()> work) { runtime.spawn(std::move(work)); };
    qf::Updates updates(std::move(update_settings));
    qf::HeadlessShell shell;
    qf::Host host{**link, updates, shell, runtime};

    qf::Invoke invoke;
    invoke.name = argv[at];
    invoke.payload = at + 1 < argc ? argv[at + 1] : "{}";
    auto answer = qf::call_command(host, std::move(invoke));
    if (!answer) {
        std::cerr << answer.error() << "\n";
        return 1;
    }
    std::cout << qf::answer_json(*answer) << "\n";
    return 0;
}
