#include "update.h"

#include "config.h"
#include "minisign.h"
#include "platform/self_update.h"

#include <cstdio>
#include <cstdlib>

namespace qf {

namespace fs = std::filesystem;

// Every signature must name the version it was signed for; this updater has no
// way to turn that off.
static_assert(config::updater::signature_names_version);

namespace {

const std::string not_found = "no update has been found; check first";
const std::string not_downloaded = "the update has not been downloaded";
constexpr std::chrono::milliseconds manifest_time_limit{30'000};

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

std::string size_words(std::size_t bytes) {
    if (bytes < 1'000'000) return std::to_string(bytes) + " bytes";
    return std::to_string(bytes / 1'000'000) + " MB";
}

} // namespace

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

UpdaterSettings UpdaterSettings::from_system(std::function<std::optional<StationHere>()> here) {
    UpdaterSettings s;
    s.endpoint = config::updater::endpoint;
    s.public_key = config::updater::public_key;
    s.version = config::version;
    s.platform = std::string(platform_key());
    s.appimage = running_appimage();
    s.folder = local_data_folder;
    s.restart = start_again;
    std::optional<fs::path> ca_file;
    auto overrides = read_update_overrides([](const char* name) { return std::getenv(name); });
    if (!overrides) {
        std::fprintf(stderr, "the update settings in the environment are ignored: %s\n", overrides.error().c_str());
    } else if (overrides->endpoint) {
        std::fprintf(stderr, "updates come from %s (set in the environment, for development)\n",
                     overrides->endpoint->c_str());
        s.endpoint = *overrides->endpoint;
        if (overrides->public_key) s.public_key = *overrides->public_key;
        ca_file = overrides->ca_file;
    }
    s.link = make_curl_update_link(ca_file, std::move(here));
    return s;
}

Updates::Updates() : Updates(UpdaterSettings::from_system()) {}
Updates::Updates(UpdaterSettings settings) : settings_(std::move(settings)) {}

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

std::optional<Package> Updates::take_package() {
    std::lock_guard g(package_lock_);
    return std::exchange(package_, std::nullopt);
}

std::expected<Check, std::string> Updates::check() {
    Check result;
    result.current = settings_.version;
    auto folder = settings_.folder();
    if (!folder) return std::unexpected("no folder for the app's data: " + folder.error());
    Memory memory = load_memory(*folder);
    // Only an AppImage keeps an earlier version; any other package has no way back.
    if (settings_.appimage) result.previous = memory.previous;
    if (settings_.public_key.empty()) return result;

    // A key that does not read is a broken build, not a build without updates.
    if (!minisign::decode_compiled_key(settings_.public_key))
        return std::unexpected(std::string("the update key built into this program cannot be read"));
    if (!settings_.endpoint.starts_with("https://"))
        return std::unexpected(std::string("the update address built into this program is not an https address"));
    auto answer =
        settings_.link->get(SmallGet{settings_.endpoint, std::nullopt, true, settings_.manifest_limit, manifest_time_limit});
    if (!answer) return std::unexpected("the update server did not answer: " + answer.error());
    if (answer->too_large)
        return std::unexpected("the update manifest cannot be read: it is larger than " +
                               size_words(settings_.manifest_limit));
    if (answer->status < 200 || answer->status > 299)
        return std::unexpected("the update server answered with status " + std::to_string(answer->status));
    auto release = read_manifest(answer->body, settings_.version, settings_.platform);
    if (!release) return std::unexpected(release.error());

    if (!*release) {
        put_package(std::nullopt);
    } else {
        const Release& r = **release;
        auto before = found();
        if (!before || before->version != r.version) put_package(std::nullopt);
        result.available = Available{r.version, r.notes, r.date, memory.skip == r.version, has_package_of(r.version)};
    }
    set_found(std::move(*release));
    result.enabled = true;
    return result;
}

std::expected<void, std::string> Updates::download(const std::function<void(const Progress&)>& progress) {
    auto release = found();
    if (!release) return std::unexpected(not_found);
    auto key = minisign::decode_compiled_key(settings_.public_key);
    if (!key) return std::unexpected(std::string("the update key built into this program cannot be read"));

    std::vector<std::uint8_t> bytes;
    Progress sent;
    std::optional<long> failed_status;
    bool too_large = false;
    const std::size_t limit = settings_.package_limit;
    StreamGet request{
        release->url,
        [&](long status, std::optional<std::uint64_t> total) {
            if (status < 200 || status > 299) {
                failed_status = status;
                return false;
            }
            if (total && *total > limit) {
                too_large = true;
                return false;
            }
            sent.total = total;
            if (total) bytes.reserve(static_cast<std::size_t>(*total));
            return true;
        },
        [&](std::span<const std::uint8_t> piece) {
            if (bytes.size() + piece.size() > limit) {
                too_large = true;
                return false;
            }
            sent.done += piece.size();
            progress(sent);
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        }};
    auto done = settings_.link->download(request);
    if (failed_status)
        return std::unexpected("Download request failed with status: " + std::to_string(*failed_status));
    if (too_large)
        return std::unexpected("the download is larger than the " + size_words(limit) + " an update may be");
    if (!done) return std::unexpected("the download did not finish: " + done.error());

    // These very bytes are checked and later installed; nothing is read back
    // from a file in between.
    if (auto verified = minisign::verify_for_version(*key, bytes, release->signature, release->version); !verified)
        return std::unexpected(verified.error());
    put_package(Package{release->version, std::move(bytes)});
    return {};
}

std::expected<void, std::string> Updates::install() {
    auto release = found();
    if (!release) return std::unexpected(not_found);
    if (!has_package_of(release->version)) return std::unexpected(not_downloaded);
    if (auto busy = desk_busy(*settings_.link, settings_.desk_limit)) return std::unexpected(*busy);
    auto folder = settings_.folder();
    if (!folder) return std::unexpected("no folder for the app's data: " + folder.error());

    const auto& appimage = settings_.appimage;
    if (appimage)
        if (auto staged = stage_kept_copy(*folder, *appimage); !staged) return std::unexpected(staged.error());

    auto package = take_package();
    if (!package || package->version != release->version) {
        // Another command took or replaced the package meanwhile.
        if (appimage) drop_staged_kept_copy(*folder);
        if (package) put_package(std::move(package));
        return std::unexpected(not_downloaded);
    }

    std::expected<void, std::string> installed;
    if (appimage) {
        installed = replace_package(*appimage, package->bytes);
    } else {
        installed = std::unexpected(std::string("This copy of ") + config::product_name +
                                    " was not installed as an AppImage, so it cannot replace itself: update it "
                                    "through the package you installed it from.");
    }
    if (!installed) {
        if (appimage) drop_staged_kept_copy(*folder);
        put_package(std::move(package)); // a second attempt needs no new download
        return std::unexpected(installed.error());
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
        return std::unexpected(std::string(installed_but_not_restarted) + reason +
                               ". Close Quillfern and start it again.");
    return {};
}

std::expected<void, std::string> Updates::rollback() {
    const auto& appimage = settings_.appimage;
    if (!appimage)
        return std::unexpected(
            std::string("only an AppImage can roll back from here; install the earlier package by hand"));
    if (auto busy = desk_busy(*settings_.link, settings_.desk_limit)) return std::unexpected(*busy);
    auto folder = settings_.folder();
    if (!folder) return std::unexpected("no folder for the app's data: " + folder.error());
    Memory memory = load_memory(*folder);
    if (!memory.previous) return std::unexpected(std::string("no earlier version is kept"));

    if (auto restored = restore_kept_copy(*folder, *appimage); !restored) return std::unexpected(restored.error());
    memory.previous.reset();
    memory.skip = settings_.version;
    if (auto saved = save_memory(*folder, memory); !saved) return std::unexpected(saved.error());
    std::error_code ignored;
    fs::remove(*folder / previous_package_name, ignored);
    if (auto reason = settings_.restart(*appimage); !reason.empty())
        return std::unexpected("The earlier version is back, but the studio app could not restart: " + reason +
                               ". Close Quillfern and start it again.");
    return {};
}

// The commands, run on the runtime. The host does not serialise them: the
// page starts one update action at a time.

namespace {
// Answers keep their members in the order of their records when the page reads
// them as text; the command table's answer type is the plain JSON value.
nlohmann::json plain(const nlohmann::ordered_json& value) { return nlohmann::json::parse(value.dump()); }
} // namespace

Answer update_check(Call& call) {
    auto check = call.host.updates.check();
    if (!check) return std::unexpected(check.error());
    return plain(to_json(*check));
}

Answer update_download(Call& call) {
    ChannelPtr channel = call.channel("progress");
    // Messages go out in order; a page that has gone does not stop the download.
    auto done = call.host.updates.download([&channel](const Progress& p) { channel->send_text(to_json(p).dump()); });
    if (!done) return std::unexpected(done.error());
    return nullptr;
}

Answer update_install(Call& call) {
    auto installed = call.host.updates.install();
    if (!installed) return std::unexpected(installed.error());
    return nullptr;
}

Answer update_rollback(Call& call) {
    auto rolled = call.host.updates.rollback();
    if (!rolled) return std::unexpected(rolled.error());
    return nullptr;
}

} // namespace qf
