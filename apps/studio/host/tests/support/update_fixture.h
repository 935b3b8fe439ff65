// A small release world for the updater's tests: a release key made by the
// minisign tool, a loopback HTTPS update server with its own certificate that
// publishes a manifest and a package, a stand-in AppImage in a temporary
// folder, and settings that point an Updates at all of it.
#pragma once

#include "update_support.h"
#include "update/update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

namespace qf::test {

// The updater's actions and the desk guard, waited for: a test may wait for
// an answer, the program never does.
template <class T>
T wait_for_outcome(const std::function<void(std::function<void(T)>)>& start) {
    auto done = std::make_shared<std::promise<T>>();
    auto outcome = done->get_future();
    start([done](T value) { done->set_value(std::move(value)); });
    return outcome.get();
}

inline std::expected<Check, std::string> check(Updates& updates) {
    return wait_for_outcome<std::expected<Check, std::string>>([&](auto done) { updates.check(done); });
}
inline std::expected<Check, std::string> check(Updates&& updates) { return check(updates); }

inline std::expected<void, std::string> download(Updates& updates,
                                                 std::function<void(const Progress&)> progress = [](const Progress&) {}) {
    return wait_for_outcome<std::expected<void, std::string>>(
        [&](auto done) { updates.download(progress, done); });
}

inline std::expected<void, std::string> install(Updates& updates) {
    return wait_for_outcome<std::expected<void, std::string>>([&](auto done) { updates.install(done); });
}

inline std::expected<void, std::string> rollback(Updates& updates) {
    return wait_for_outcome<std::expected<void, std::string>>([&](auto done) { updates.rollback(done); });
}
inline std::expected<void, std::string> rollback(Updates&& updates) { return rollback(updates); }

class UpdateWorld : public ::testing::Test {
  protected:
    TempDir dir{"qf-update"};
    MinisignKey release_key = MinisignKey::make(dir.path(), "release");
    TestCertificate certificate = TestCertificate::make(dir.path());
    LoopbackHttps https{certificate.cert.c_str(), certificate.key.c_str()};
    // The HTTP client the updater shares with the stations in the program.
    // Gone before the server, so the server need not wait out the
    // connections the client keeps for reuse.
    std::unique_ptr<net::Client> client = std::move(*net::Client::create());

    fs::path data = dir / "data";                    // the updates folder (not made yet)
    fs::path appimage = dir / "Quillfern.AppImage"; // the running package
    const std::string old_program = "#!/bin/sh\necho 1.1.0\n";
    std::vector<fs::path> restarts;

    // What the server answers; change under lock.
    std::mutex lock;
    std::string manifest_body = "{}";
    int manifest_status = 200;
    std::string package;
    int package_status = 200;
    bool chunked = false; // no Content-Length
    std::atomic<int> manifest_requests{0}, package_requests{0};
    std::optional<CurrentStation> station; // what the shelf would say

    void SetUp() override {
        write_file(appimage, old_program);
        fs::permissions(appimage, fs::perms(0750));
        auto& server = https.server();
        server.Get("/updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            ++manifest_requests;
            std::lock_guard g(lock);
            res.status = manifest_status;
            res.set_content(manifest_body, "application/json");
        });
        server.Get("/packages/Quillfern.AppImage", [this](const httplib::Request&, httplib::Response& res) {
            ++package_requests;
            std::lock_guard g(lock);
            res.status = package_status;
            if (!chunked) {
                res.set_content(package, "application/octet-stream");
                return;
            }
            res.set_chunked_content_provider("application/octet-stream",
                                             [body = package](std::size_t, httplib::DataSink& sink) {
                                                 for (std::size_t at = 0; at < body.size(); at += 10'000)
                                                     sink.write(body.data() + at, std::min<std::size_t>(10'000, body.size() - at));
                                                 sink.done();
                                                 return true;
                                             });
        });
        https.start();
    }

    std::string endpoint() const { return https.url("https", "/updates/latest.json"); }
    std::string package_url() const { return https.url("https", "/packages/Quillfern.AppImage"); }

    // Settings of a program at version that runs as the stand-in AppImage (or
    // as some other package).
    UpdaterSettings settings(const std::string& version = "1.1.0", bool as_appimage = true) {
        UpdaterSettings s;
        s.endpoint = endpoint();
        s.public_key = release_key.compiled();
        s.version = version;
        s.platform = "linux-x86_64";
        if (as_appimage) s.appimage = appimage;
        s.folder = [this]() -> std::expected<fs::path, std::string> { return data; };
        s.client = client.get();
        s.ca_file = certificate.cert;
        s.current_station = [this] {
            std::lock_guard g(lock);
            return station;
        };
        s.restart = [this](const fs::path& program) {
            restarts.push_back(program);
            return std::string();
        };
        return s;
    }

    // Signs contents as the package of version, the way a release is signed.
    std::string sign(const std::string& contents, const std::string& version,
                     const MinisignKey* key = nullptr) {
        fs::path file = dir / ("package-" + version);
        write_file(file, contents);
        return (key ? *key : release_key)
            .sign(file, "timestamp:1740830400\tfile:Quillfern-" + version + "-x86_64.AppImage\tversion:" + version);
    }

    // Publishes version with this package and signature.
    void publish(const std::string& version, const std::string& contents, const std::string& signature,
                 nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json doc = extra;
        doc["version"] = version;
        doc["platforms"] = {{"linux-x86_64", {{"url", package_url()}, {"signature", signature}}}};
        std::lock_guard g(lock);
        manifest_body = doc.dump();
        package = contents;
    }

    // Publishes version, signed properly.
    std::string publish_signed(const std::string& version) {
        std::string contents = "#!/bin/sh\necho " + version + "\n" + std::string(50'000, '#') + "\n";
        publish(version, contents, sign(contents, version));
        return contents;
    }
};

} // namespace qf::test
