// Checking and downloading over loopback HTTPS: what a check reports, when the
// downloaded package is kept or dropped, the progress of a download, and that
// no package passes without a signature for its version by the release key.
#include "support/host_rig.h"
#include "support/test_channel.h"
#include "support/update_fixture.h"

namespace qf {
namespace {

using test::UpdateWorld;
namespace fs = std::filesystem;

class Checking : public UpdateWorld {};

TEST_F(Checking, ReportsANewerVersionWithItsRecord) {
    std::string contents = "#!/bin/sh\necho 1.2.0\n";
    // The extra members reach the manifest as notes and date, which the check report must show.
    publish("1.2.0", contents, sign(contents, "1.2.0"),
            {{"notes", "Fixes the talkback."}, {"date", "2025-03-01T12:00:00Z"}});
    Updates updates(settings());
    auto check = test::check(updates);
    ASSERT_TRUE(check.has_value()) << check.error();
    // The report's exact JSON: the date is converted to epoch seconds, the release starts neither
    // skipped nor downloaded, and no previous version exists yet.
    EXPECT_EQ(to_json(*check).dump(),
              R"({"enabled":true,"current":"1.1.0","available":{"version":"1.2.0","notes":"Fixes the talkback.",)"
              R"("date":1740830400,"skipped":false,"downloaded":false},"previous":null})");
    // The check also keeps the found release in `updates` for a later download.
    ASSERT_TRUE(updates.found().has_value());
    EXPECT_EQ(updates.found()->version, "1.2.0");
}

TEST_F(Checking, WithoutAKeyIsOffAndAsksNoServer) {
    publish_signed("1.2.0");
    fs::create_directories(data);
    test::write_file(data / "updates.json", R"({"previous":"1.0.5","skip":null})");

    UpdaterSettings s = settings();
    // With an empty key, updates are off. No request reaches the server, but `previous` is still
    // read from memory.
    s.public_key.clear();
    auto check = test::check(Updates(s));
    ASSERT_TRUE(check.has_value()) << check.error();
    EXPECT_EQ(to_json(*check).dump(), R"({"enabled":false,"current":"1.1.0","available":null,"previous":"1.0.5"})");
    EXPECT_EQ(manifest_requests.load(), 0);

    // Only an AppImage reports a kept version.
    s.appimage.reset();
    EXPECT_EQ(test::check(Updates(s))->previous, std::nullopt);
}

TEST_F(Checking, FailsWithTheUpdatersOwnWords) {
    publish_signed("1.2.0");
    struct Case {
        const char* what;
        std::function<void(UpdaterSettings&)> arrange;
        std::string failure; // the whole text, or its beginning when it ends in ": "
    };
    // Each case changes one setting or one piece of server state and expects the check's exact
    // error text, or its prefix.
    const Case cases[] = {
        {"server error", [this](UpdaterSettings&) { manifest_status = 503; },
         "the update server answered with status 503"},
        {"not found", [this](UpdaterSettings&) { manifest_status = 404; },
         "the update server answered with status 404"},
        {"no server", [](UpdaterSettings& s) { s.endpoint = "https://127.0.0.1:1/updates/latest.json"; },
         "the update server did not answer: no connection could be made"},
        {"a certificate only the tests trust, with the system's store",
         [](UpdaterSettings& s) { s.ca_file.reset(); },
         "the update server did not answer: its certificate was not accepted"},
        {"plain http", [this](UpdaterSettings& s) { s.endpoint = https.url("http", "/updates/latest.json"); },
         "the update address built into this program is not an https address"},
        {"a manifest too large", [](UpdaterSettings& s) { s.manifest_limit = 10; },
         "the update manifest cannot be read: it is larger than 10 bytes"},
        {"not JSON", [this](UpdaterSettings&) { manifest_body = "<html>"; },
         "the update manifest cannot be read: it is not JSON"},
        {"a key that does not read", [](UpdaterSettings& s) { s.public_key = "AAAA"; },
         "the update key built into this program cannot be read"},
        {"no data folder",
         [](UpdaterSettings& s) {
             s.folder = []() -> std::expected<fs::path, std::string> {
                 return std::unexpected(std::string("no home"));
             };
         },
         "no folder for the app's data: no home"},
    };
    for (const auto& c : cases) {
        UpdaterSettings s = settings();
        // manifest_body is shared with the server thread, so it is read and written under `lock`.
        // It is saved here and restored below, along with status 200, so that each case starts
        // from the same server state.
        std::string manifest_before;
        {
            std::lock_guard g(lock);
            manifest_before = manifest_body;
        }
        {
            std::lock_guard g(lock);
            c.arrange(s);
        }
        Updates updates(s);
        auto check = test::check(updates);
        ASSERT_FALSE(check.has_value()) << c.what;
        // A failure ending in ": " is only a prefix, and the real message must add a reason after
        // it.
        if (c.failure.ends_with(": "))
            EXPECT_TRUE(check.error().starts_with(c.failure) && check.error().size() > c.failure.size())
                << c.what << ": " << check.error();
        else
            EXPECT_EQ(check.error(), c.failure) << c.what;
        // A failed check leaves no release found.
        EXPECT_FALSE(updates.found().has_value()) << c.what;
        std::lock_guard g(lock);
        manifest_status = 200;
        manifest_body = manifest_before;
    }
}

TEST_F(Checking, KeepsThePackageOnlyWhileTheSameVersionIsOnOffer) {
    publish_signed("1.2.0");
    Updates updates(settings());
    ASSERT_TRUE(test::check(updates).has_value());
    ASSERT_TRUE(test::download(updates, [](const Progress&) {}).has_value());

    // The same version again: no new download needed.
    auto again = test::check(updates);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->available->downloaded);
    EXPECT_TRUE(updates.has_package_of("1.2.0"));

    // A newer one drops it.
    publish_signed("1.3.0");
    auto newer = test::check(updates);
    ASSERT_TRUE(newer.has_value());
    EXPECT_EQ(newer->available->version, "1.3.0");
    EXPECT_FALSE(newer->available->downloaded);
    EXPECT_FALSE(updates.has_package_of("1.2.0"));

    // Nothing newer: nothing found, nothing kept.
    ASSERT_TRUE(test::download(updates, [](const Progress&) {}).has_value());
    // Publishing the running version offers nothing, which clears both the found release and the
    // held package.
    publish_signed("1.1.0");
    auto none = test::check(updates);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->available.has_value());
    EXPECT_FALSE(updates.found().has_value());
    EXPECT_FALSE(updates.has_package_of("1.3.0"));
    EXPECT_EQ(test::download(updates, [](const Progress&) {}).error(), "no update has been found; check first");
}

class Downloading : public UpdateWorld {};

TEST_F(Downloading, ReportsEveryPieceInOrderWithTheTotal) {
    // The same download runs once with a length header and once chunked without one.
    for (bool without_length : {false, true}) {
        std::string contents(300'000, 'x');
        // A repeating a–z pattern makes any reordered or lost piece show up in the final
        // comparison.
        for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
        publish("1.2.0", contents, sign(contents, "1.2.0"));
        chunked = without_length;

        Updates updates(settings());
        ASSERT_TRUE(test::check(updates).has_value());
        std::vector<Progress> seen;
        auto done = test::download(updates, [&seen](const Progress& p) { seen.push_back(p); });
        ASSERT_TRUE(done.has_value()) << done.error();
        ASSERT_GT(seen.size(), 1u) << "one message per piece";
        // Progress must strictly increase.
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].done, seen[i - 1].done);
        EXPECT_EQ(seen.back().done, contents.size());
        for (const auto& p : seen) {
            // Without a length, no total is reported. With one, every report carries the full
            // size.
            if (without_length)
                EXPECT_EQ(p.total, std::nullopt);
            else
                EXPECT_EQ(p.total, contents.size());
        }
        // take_package hands over the held package, with its version and bytes.
        auto package = updates.take_package();
        ASSERT_TRUE(package.has_value());
        EXPECT_EQ(package->version, "1.2.0");
        EXPECT_EQ(std::string(package->bytes.begin(), package->bytes.end()), contents);
    }
}

TEST_F(Downloading, RefusesAFailedStatusAndAnOversizedPackage) {
    for (bool without_length : {false, true}) {
        // 1,200,000 bytes exceed the 1,000,000-byte limit. The chunked run has no length header,
        // so the size has to be caught while reading. The limit appears in the message as "1 MB".
        std::string big(1'200'000, 'b');
        publish("1.2.0", big, sign(big, "1.2.0"));
        chunked = without_length;
        UpdaterSettings s = settings();
        s.package_limit = 1'000'000;
        Updates updates(s);
        ASSERT_TRUE(test::check(updates).has_value());
        auto done = test::download(updates, [](const Progress&) {});
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), "the download is larger than the 1 MB an update may be");
        EXPECT_FALSE(updates.has_package_of("1.2.0"));
    }
    package_status = 404;
    Updates updates(settings());
    ASSERT_TRUE(test::check(updates).has_value());
    auto done = test::download(updates, [](const Progress&) {});
    ASSERT_FALSE(done.has_value());
    // A failed package status has its own wording, unlike the manifest's status message.
    EXPECT_EQ(done.error(), "Download request failed with status: 404");
}

TEST_F(Downloading, KeepsNothingThatIsNotSignedForThisVersionByTheReleaseKey) {
    const std::string contents = "#!/bin/sh\necho 1.2.0\n" + std::string(10'000, '#');
    std::string changed = contents;
    // Flips the lowest bit of one byte in the '#' padding, past the script text, so the package
    // still runs but differs.
    changed[30] ^= 1;
    auto other_key = test::MinisignKey::make(dir.path(), "other");
    std::string good = sign(contents, "1.2.0");
    std::string global_changed = good;
    // The last line is the global signature; change one of its characters.
    std::size_t last = global_changed.rfind('\n', global_changed.size() - 2) + 5;
    // Swapping A and B guarantees the character really changes.
    global_changed[last] = global_changed[last] == 'A' ? 'B' : 'A';

    const struct {
        const char* what;
        std::string served;
        std::string signature;
        std::string failure;
    } cases[] = {
        {"package changed by one byte", changed, good, "the update's signature does not match the package"},
        {"signed by another key", contents, sign(contents, "1.2.0", &other_key),
         "the update was signed with another key"},
        {"signed for another version", contents, sign(contents, "1.2.00"),
         "the update's signature names version 1.2.00, not 1.2.0"},
        {"global signature changed", contents, global_changed,
         "the update's trusted comment does not match its signature"},
        {"no signature at all", contents, "", "the update's signature cannot be read"},
    };
    for (const auto& c : cases) {
        // The manifest carries the case's signature. The bytes served are then replaced under
        // `lock`, because the server thread reads `package`.
        publish("1.2.0", contents, c.signature);
        {
            std::lock_guard g(lock);
            package = c.served;
        }
        Updates updates(settings());
        ASSERT_TRUE(test::check(updates).has_value()) << c.what;
        auto done = test::download(updates, [](const Progress&) {});
        ASSERT_FALSE(done.has_value()) << c.what;
        EXPECT_EQ(done.error(), c.failure) << c.what;
        EXPECT_FALSE(updates.has_package_of("1.2.0")) << c.what;
        // A refused download leaves nothing to install. No data folder, changed package or restart
        // may follow.
        EXPECT_EQ(test::install(updates).error(), "the update has not been downloaded") << c.what;
        EXPECT_FALSE(fs::exists(data)) << c.what;
        EXPECT_EQ(test::read_file(appimage), old_program) << c.what;
        EXPECT_TRUE(restarts.empty()) << c.what;
    }
}

// The four commands as the page calls them.
// A host whose updater is this world's, with a shelf and key store of its own.
class Commands : public UpdateWorld {
  protected:
    // Builds a command invocation. open_channel returns the given channel for any id it is asked
    // for, or null when none was passed.
    Invoke invoke(std::string name, std::string payload, std::shared_ptr<test::TestChannel> channel = nullptr) {
        Invoke i;
        i.name = std::move(name);
        i.payload = std::move(payload);
        i.open_channel = [channel](std::uint32_t) -> ChannelPtr { return channel; };
        return i;
    }
};

TEST_F(Commands, CheckDownloadAndInstallThroughTheTable) {
    std::string contents = publish_signed("1.2.0");
    // The rig's host builds its updater from this world's settings, so it talks to the fixture's
    // server and records restarts here.
    test::HostRig rig({}, 2, [this](net::Client&, const fs::path&) { return settings(); });
    Host& host = rig.host;

    auto check = call_command(host, invoke("update_check", "{}"));
    ASSERT_TRUE(check.has_value()) << check.error();
    EXPECT_EQ((*check)["available"]["version"], "1.2.0");
    EXPECT_EQ((*check)["enabled"], true);

    auto channel = std::make_shared<test::TestChannel>();
    // The payload names channel 4 for progress. The invoke() lambda supplies the test channel
    // whatever the id.
    auto download = call_command(host, invoke("update_download", R"({"progress":"__CHANNEL__:4"})", channel));
    ASSERT_TRUE(download.has_value()) << download.error();
    // A successful download answers with JSON null. Its progress arrives only through the channel.
    EXPECT_TRUE(download->is_null());
    // Every progress record arrived before the answer, as compact JSON text.
    auto messages = channel->messages();
    ASSERT_FALSE(messages.empty());
    // Progress is sent as text, not bytes. The last record has done equal to total, both the
    // package size.
    EXPECT_FALSE(messages.back().bytes);
    EXPECT_EQ(messages.back().data, R"({"done":)" + std::to_string(contents.size()) + R"(,"total":)" +
                                        std::to_string(contents.size()) + "}");

    auto installed = call_command(host, invoke("update_install", "{}"));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(test::read_file(appimage), contents);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0], appimage);
}

} // namespace
} // namespace qf
