/*
 * Runs the updater: fetching a manifest, downloading and verifying a package, installing it and
 * rolling back, plus the handlers the page's commands call. check fetches the manifest and
 * after_check records the found release; download streams it through PackageReader and stores
 * bytes that pass verify_for_version as the package; install and rollback first ask desk_busy,
 * then hand the work to run_later. found_ and package_ each have their own lock and are touched
 * only through small accessors, since network callbacks and later work use them. Installing needs
 * a check, then a download of that same version.
 */
#include "update/update.h"

#include "config.h"
#include "update/minisign.h"
#include "platform/self_update.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qf {

namespace fs = std::filesystem;

// Every signature must name the version it was signed for; this updater has no
// way to turn that off.
static_assert(config::updater::signature_names_version);

namespace {

// Given when install or download runs before a check has found a release, or install before a
// matching download.
const std::string not_found = "no update has been found; check first";
const std::string not_downloaded = "the update has not been downloaded";

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Whole megabytes, rounded down: 2,500,000 gives "2 MB", while 999,999 gives "999999 bytes".
std::string size_words(std::size_t bytes) {
    if (bytes < 1'000'000) return std::to_string(bytes) + " bytes";
    return std::to_string(bytes / 1'000'000) + " MB";
}

// Why an update request failed, in our words: libcurl's are not for the user.
std::string reason(const net::Failure& failure) {
    // broken has no text of its own and falls through to the message after the switch.
    switch (failure.kind) {
    case net::Failure::Kind::no_connection: return "no connection could be made";
    case net::Failure::Kind::tls: return "its certificate was not accepted";
    case net::Failure::Kind::timed_out: return "it took too long";
    case net::Failure::Kind::refused: return "the request could not be sent";
    case net::Failure::Kind::too_large: return "the answer was too large";
    case net::Failure::Kind::closed: return "the program is closing";
    case net::Failure::Kind::broken: break;
    }
    return "the connection broke off";
}

// An update request: https only, no redirects (the client follows none), the
// development certificate store when one is set, and the program's name.
net::Request update_request_for(const std::string& url, const std::optional<fs::path>& ca_file) {
    // Used for both the manifest and the package, so both share the https rule, the certificate
    // store and the User-Agent.
    net::Request request;
    request.url = url;
    request.https_only = true;
    if (ca_file) request.ca_file = ca_file->string();
    request.headers.push_back(std::string("User-Agent: ") + config::package_name + "/" + config::version);
    return request;
}

} // namespace

// Absent values become JSON null instead of missing keys, so the page always sees the same keys.
nlohmann::ordered_json to_json(const Check& check) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["enabled"] = check.enabled;
    out["current"] = check.current;
    if (check.available) {
        const Available& a = *check.available;
        nlohmann::ordered_json available = nlohmann::ordered_json::object();
        available["version"] = a.version;
        available["notes"] = text_or_null(a.notes);
        available["date"] = a.date ? nlohmann::ordered_json(*a.date) : nlohmann::ordered_json(nullptr);
        available["skipped"] = a.skipped;
        available["downloaded"] = a.downloaded;
        out["available"] = std::move(available);
    } else {
        out["available"] = nullptr;
    }
    out["previous"] = text_or_null(check.previous);
    return out;
}

nlohmann::ordered_json to_json(const Progress& progress) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["done"] = progress.done;
    out["total"] = progress.total ? nlohmann::ordered_json(*progress.total) : nlohmann::ordered_json(nullptr);
    return out;
}

// Environment overrides apply only when they name an endpoint: a key or certificate file given
// without one is ignored, and overrides that cannot be read are reported on stderr and dropped,
// leaving the built-in values.
UpdaterSettings UpdaterSettings::from_system(net::Client& client, std::function<std::optional<CurrentStation>()> current_station) {
    UpdaterSettings s;
    s.endpoint = config::updater::endpoint;
    s.public_key = config::updater::public_key;
    s.version = config::version;
    s.platform = std::string(platform_key());
    s.appimage = running_appimage();
    s.installed_as = qf::installed_as();
    s.folder = local_data_folder;
    s.restart = start_again;
    s.client = &client;
    s.current_station = std::move(current_station);
    auto overrides = read_update_overrides([](const char* name) { return std::getenv(name); });
    if (!overrides) {
        std::fprintf(stderr, "the update settings in the environment are ignored: %s\n", overrides.error().c_str());
    } else if (overrides->endpoint) {
        std::fprintf(stderr, "updates come from %s (set in the environment, for development)\n",
                     overrides->endpoint->c_str());
        s.endpoint = *overrides->endpoint;
        if (overrides->public_key) s.public_key = *overrides->public_key;
        s.ca_file = overrides->ca_file;
    }
    return s;
}

Updates::Updates(UpdaterSettings settings) : settings_(std::move(settings)) {}

// Returns a copy taken under the lock, so no caller holds a reference into found_ while another
// thread replaces it.
std::optional<Release> Updates::found() const {
    std::lock_guard g(found_lock_);
    return found_;
}

void Updates::set_found(std::optional<Release> release) {
    std::lock_guard g(found_lock_);
    found_ = std::move(release);
}

bool Updates::has_package_of(const std::string& version) const {
    std::lock_guard g(package_lock_);
    return package_ && package_->version == version;
}

void Updates::put_package(std::optional<Package> package) {
    std::lock_guard g(package_lock_);
    package_ = std::move(package);
}

// Leaves package_ empty; a caller that cannot use the package must put it back, as install_now
// does.
std::optional<Package> Updates::take_package() {
    std::lock_guard g(package_lock_);
    return std::exchange(package_, std::nullopt);
}

// Without a later hook the work runs at once on the calling thread, which may be the network loop.
void Updates::run_later(std::function<void()> work) const {
    if (settings_.later)
        settings_.later(std::move(work));
    else
        work();
}

// The folder and memory are read first so that previous is reported even when the built-in key is
// empty, in which case the answer goes out without any request and before enabled is set.
void Updates::check(Done<Check> done) {
    Check result;
    result.current = settings_.version;
    auto folder = settings_.folder();
    if (!folder) return done(std::unexpected("no folder for the app's data: " + folder.error()));
    Memory memory = load_memory(*folder);
    // Only an AppImage keeps an earlier version; any other package has no way back.
    if (settings_.appimage) result.previous = memory.previous;
    if (settings_.public_key.empty()) return done(result);

    // A key that does not read is a broken build, not a build without updates.
    if (!minisign::decode_compiled_key(settings_.public_key))
        return done(std::unexpected(std::string("the update key built into this program cannot be read")));
    if (!settings_.endpoint.starts_with("https://"))
        return done(
            std::unexpected(std::string("the update address built into this program is not an https address")));
    net::Request request = update_request_for(settings_.endpoint, settings_.ca_file);
    request.overall_limit = settings_.manifest_time_limit;
    // The callback captures this, so the Updates object must outlive the request.
    settings_.client->fetch(
        std::move(request),
        [this, result = std::move(result), memory = std::move(memory), done = std::move(done)](
            std::expected<net::Response, net::Failure> answer) { after_check(answer, result, memory, done); },
        true, settings_.manifest_limit);
}

void Updates::after_check(const std::expected<net::Response, net::Failure>& answer, Check result, Memory memory,
                          const Done<Check>& done) {
    // A too_large failure gets its own message naming the limit; a 2,000,000-byte limit reads
    // "larger than 2 MB".
    if (!answer && answer.error().kind == net::Failure::Kind::too_large)
        return done(std::unexpected("the update manifest cannot be read: it is larger than " +
                                    size_words(settings_.manifest_limit)));
    if (!answer) return done(std::unexpected("the update server did not answer: " + reason(answer.error())));
    if (answer->status < 200 || answer->status > 299)
        return done(std::unexpected("the update server answered with status " + std::to_string(answer->status)));
    auto release = read_manifest(answer->body, settings_.version, settings_.platform);
    if (!release) return done(std::unexpected(release.error()));

    // When the manifest offers no release, any stored package is dropped and found_ becomes empty.
    if (!*release) {
        put_package(std::nullopt);
    } else {
        const Release& r = **release;
        auto before = found();
        // A stored package survives a re-check only while the same version is offered, so
        // downloaded stays true for it.
        if (!before || before->version != r.version) put_package(std::nullopt);
        result.available = Available{r.version, r.notes, r.date, memory.skip == r.version, has_package_of(r.version)};
    }
    set_found(std::move(*release));
    result.enabled = true;
    done(std::move(result));
}

namespace {

// Receives a package: its head, then every piece, each reported as progress
// before it is kept. Runs on the network loop; the outcome goes to finish
// once (the bytes, or the failure's text).
class PackageReader final : public net::Receiver {
  public:
    using Finish = std::function<void(std::expected<std::vector<std::uint8_t>, std::string>)>;
    PackageReader(std::size_t limit, std::function<void(const Progress&)> progress, Finish finish)
        : limit_(limit), progress_(std::move(progress)), finish_(std::move(finish)) {}

    // Returning false ends the transfer; each refusal has already reported its text through give.
    bool on_head(const net::ResponseHead& head) override {
        if (head.status < 200 || head.status > 299) {
            give(std::unexpected("Download request failed with status: " + std::to_string(head.status)));
            return false;
        }
        // Content-Length counts only when it parses fully as a decimal number; an absent or
        // malformed header leaves total empty, and the limit is then enforced piece by piece in
        // on_data.
        if (const std::string* length = head.find("Content-Length")) {
            std::uint64_t total = 0;
            auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), total);
            if (error == std::errc() && end == length->data() + length->size()) sent_.total = total;
        }
        // A declared size over the limit stops the download before any body arrives, and the
        // reserve below runs only after this check.
        if (sent_.total && *sent_.total > limit_) {
            give(std::unexpected(too_large()));
            return false;
        }
        if (sent_.total) bytes_.reserve(static_cast<std::size_t>(*sent_.total));
        return true;
    }

    net::Flow on_data(std::span<const std::uint8_t> piece) override {
        // Bytes kept plus the new piece are tested, so a server sending more than it declared is
        // still stopped: with a limit of 100 and 90 kept, a 20-byte piece is refused.
        if (bytes_.size() + piece.size() > limit_) {
            give(std::unexpected(too_large()));
            return net::Flow::drop;
        }
        sent_.done += piece.size();
        progress_(sent_);
        bytes_.insert(bytes_.end(), piece.begin(), piece.end());
        return net::Flow::more;
    }

    void on_end(const net::Failure* failure) override {
        if (failure)
            give(std::unexpected("the download did not finish: " + reason(*failure)));
        else
            give(std::move(bytes_));
    }

  private:
    std::string too_large() const {
        return "the download is larger than the " + size_words(limit_) + " an update may be";
    }
    // finish_ is moved out and cleared before the call, so a later give, such as on_end after a
    // refusal, finds it empty: finish runs at most once.
    void give(std::expected<std::vector<std::uint8_t>, std::string> outcome) {
        auto finish = std::move(finish_);
        finish_ = nullptr;
        if (finish) finish(std::move(outcome));
    }

    std::size_t limit_;
    std::function<void(const Progress&)> progress_;
    Finish finish_;
    Progress sent_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace

void Updates::download(std::function<void(const Progress&)> progress, Done<void> done) {
    auto release = found();
    if (!release) return done(std::unexpected(not_found));
    auto key = minisign::decode_compiled_key(settings_.public_key);
    if (!key) return done(std::unexpected(std::string("the update key built into this program cannot be read")));

    net::Request request = update_request_for(release->url, settings_.ca_file);
    // A download may take long on a slow line, but not stall for ever.
    request.stall_limit = std::chrono::seconds(60);
    // Runs on the network loop with the reader's outcome; only bytes that pass verify_for_version
    // for this release's signature and version become the package.
    auto finish = [this, key = *key, release = *release, done = std::move(done)](
                      std::expected<std::vector<std::uint8_t>, std::string> bytes) mutable {
        if (!bytes) return done(std::unexpected(bytes.error()));
        // Checking a signature over hundreds of megabytes is no work for the
        // network loop.
        run_later([this, key, release, bytes = std::move(*bytes), done]() mutable {
            // These very bytes are checked and later installed; nothing is read
            // back from a file in between.
            if (auto verified = minisign::verify_for_version(key, bytes, release.signature, release.version);
                !verified)
                return done(std::unexpected(verified.error()));
            // Replaces whatever package was stored.
            put_package(Package{release.version, std::move(bytes)});
            done({});
        });
    };
    settings_.client->start(std::move(request), std::make_shared<PackageReader>(settings_.package_limit,
                                                                                std::move(progress), std::move(finish)));
}

// Both checks come before the desk guard, so a missing check or download fails without asking the
// station; install_now checks the package again because it can change meanwhile.
void Updates::install(Done<void> done) {
    auto release = found();
    if (!release) return done(std::unexpected(not_found));
    if (!has_package_of(release->version)) return done(std::unexpected(not_downloaded));
    desk_busy(*settings_.client, settings_.current_station, settings_.desk_limit,
              [this, release = *release, done = std::move(done)](std::optional<std::string> busy) {
                  if (busy) return done(std::unexpected(*busy));
                  run_later([this, release, done] { install_now(release, done); });
              });
}

void Updates::install_now(const Release& release, const Done<void>& done) {
    auto folder = settings_.folder();
    if (!folder) return done(std::unexpected("no folder for the app's data: " + folder.error()));

    // The running AppImage is staged before anything changes, so the staged copy can be dropped
    // after any failure or kept as the earlier version after success.
    const auto& appimage = settings_.appimage;
    if (appimage)
        if (auto staged = stage_kept_copy(*folder, *appimage); !staged) return done(std::unexpected(staged.error()));

    // Taking the package keeps any other command from using it while this install runs.
    auto package = take_package();
    if (!package || package->version != release.version) {
        // Another command took or replaced the package meanwhile.
        if (appimage) drop_staged_kept_copy(*folder);
        if (package) put_package(std::move(package));
        return done(std::unexpected(not_downloaded));
    }

    std::expected<void, std::string> installed;
    if (appimage) {
        installed = replace_package(*appimage, package->bytes);
    } else if (settings_.installed_as == "deb") {
        installed = std::unexpected(std::string("This copy of ") + config::product_name +
                                    " came as a Debian package, so it cannot replace itself: update it through your "
                                    "package manager.");
    } else {
        installed = std::unexpected(std::string("This copy of ") + config::product_name +
                                    " was not installed as an AppImage, so it cannot replace itself: update it "
                                    "through the package you installed it from.");
    }
    // The package goes back in place on failure, and a staged copy is dropped so no half-finished
    // way back remains.
    if (!installed) {
        if (appimage) drop_staged_kept_copy(*folder);
        put_package(std::move(package)); // a second attempt needs no new download
        return done(std::unexpected(installed.error()));
    }

    // The package is in place; keeping the way back is worth trying but must
    // not undo the install.
    if (appimage && keep_staged_copy(*folder)) {
        Memory memory = load_memory(*folder);
        memory.previous = settings_.version;
        (void)save_memory(*folder, memory);
    }
    // The new version is in place whatever happens now: a failed restart
    // must not read as a failed install.
    if (auto reason = settings_.restart(*appimage); !reason.empty())
        return done(std::unexpected(std::string(installed_but_not_restarted) + reason +
                                    ". Close Quillfern and start it again."));
    done({});
}

// Only an AppImage is refused here, before the desk guard; whether an earlier version is kept is
// checked in rollback_now.
void Updates::rollback(Done<void> done) {
    if (!settings_.appimage)
        return done(std::unexpected(
            std::string("only an AppImage can roll back from here; install the earlier package by hand")));
    desk_busy(*settings_.client, settings_.current_station, settings_.desk_limit,
              [this, done = std::move(done)](std::optional<std::string> busy) {
                  if (busy) return done(std::unexpected(*busy));
                  run_later([this, done] { rollback_now(done); });
              });
}

void Updates::rollback_now(const Done<void>& done) {
    const auto& appimage = settings_.appimage;
    auto folder = settings_.folder();
    if (!folder) return done(std::unexpected("no folder for the app's data: " + folder.error()));
    Memory memory = load_memory(*folder);
    // Without a recorded previous version nothing is restored, even if a kept file exists.
    if (!memory.previous) return done(std::unexpected(std::string("no earlier version is kept")));

    if (auto restored = restore_kept_copy(*folder, *appimage); !restored)
        return done(std::unexpected(restored.error()));
    // previous is cleared, so a second rollback is refused until another install keeps a copy, and
    // the version rolled back from becomes skip, which after_check reports as skipped.
    memory.previous.reset();
    memory.skip = settings_.version;
    if (auto saved = save_memory(*folder, memory); !saved) return done(std::unexpected(saved.error()));
    std::error_code ignored;
    fs::remove(*folder / previous_package_name, ignored);
    if (auto reason = settings_.restart(*appimage); !reason.empty())
        return done(std::unexpected("The earlier version is back, but the studio app could not restart: " + reason +
                                    ". Close Quillfern and start it again."));
    done({});
}

// The commands, run on the runtime. The host does not serialise them: the
// page starts one update action at a time.

namespace {
// Turns a void outcome into the page's reply: null on success, the error text otherwise.
std::function<void(std::expected<void, std::string>)> answer_null(Reply reply) {
    return [reply](std::expected<void, std::string> done) {
        if (!done) return reply(std::unexpected(done.error()));
        reply(nullptr);
    };
}
} // namespace

void update_check(Call& call, Reply reply) {
    call.host.updates.check([reply](std::expected<Check, std::string> check) {
        if (!check) return reply(std::unexpected(check.error()));
        reply(to_json(*check));
    });
}

void update_download(Call& call, Reply reply) {
    // Progress goes out on its own channel while the reply waits for the download and its
    // verification to end.
    ChannelPtr channel = call.channel("progress");
    // Messages go out in order; a page that has gone does not stop the download.
    call.host.updates.download([channel](const Progress& p) { channel->send_text(to_json(p).dump()); },
                               answer_null(std::move(reply)));
}

void update_install(Call& call, Reply reply) { call.host.updates.install(answer_null(std::move(reply))); }

void update_rollback(Call& call, Reply reply) { call.host.updates.rollback(answer_null(std::move(reply))); }

} // namespace qf
