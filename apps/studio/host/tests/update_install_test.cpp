// Installing and rolling back with a stand-in AppImage in a temporary folder:
// which files appear, which stay untouched when a step fails, what the memory
// file says afterwards, and starting the program again.
#include "platform/self_update.h"
#include "support/update_fixture.h"

#include <sys/stat.h>

namespace qf {
namespace {

using test::read_file;
using test::UpdateWorld;
using test::write_file;
namespace fs = std::filesystem;

// Returns the permission bits, including the setuid, setgid and sticky bits kept by the 07777
// mask, of whatever `path` resolves to. A path that cannot be stat'ed gives 0, so a missing file
// fails a mode check instead of throwing.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Fixture for install tests that adds ready(), which brings an Updates object to the state install
// needs by running a check and then a download against the world's published release.
class Installing : public UpdateWorld {
  protected:
    // Checks and downloads what is published.
    void ready(Updates& updates) {
        // A failed ASSERT inside this void helper returns only from ready(). The calling test then
        // carries on, and its own later expectations report the failure.
        auto check = test::check(updates);
        ASSERT_TRUE(check.has_value()) << check.error();
        ASSERT_TRUE(check->available.has_value());
        // Progress is ignored here. The download only needs the release that the check just found.
        auto done = test::download(updates, [](const Progress&) {});
        ASSERT_TRUE(done.has_value()) << done.error();
    }
};

// Starts with a memory file whose skip is 1.0.9. This shows that install rewrites only `previous`,
// setting it to the running 1.1.0, and keeps skip as it was.
TEST_F(Installing, ReplacesThePackageKeepsTheOldOneAndStartsTheNewOne) {
    fs::create_directories(data);
    write_file(data / "updates.json", R"({"previous":null,"skip":"1.0.9"})");
    std::string contents = publish_signed("1.2.0");
    Updates updates(settings());
    ready(updates);

    auto installed = test::install(updates);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    // The package path now holds the new bytes. The 0750 mode is the one the fixture's old package
    // had, carried over to the new file.
    EXPECT_EQ(read_file(appimage), contents);
    EXPECT_EQ(mode_of(appimage), 0750u) << "the old file's permissions";
    // The replaced program is kept in the data folder so that a later rollback can restore it.
    EXPECT_EQ(read_file(data / "previous.AppImage"), old_program);
    EXPECT_EQ(read_file(data / "updates.json"), R"({"previous":"1.1.0","skip":"1.0.9"})");
    // Neither temporary name used while keeping the old copy and rewriting the memory may survive
    // a successful install.
    for (const char* leftover : {"previous.AppImage.tmp", "updates.tmp"})
        EXPECT_FALSE(fs::exists(data / leftover)) << leftover;
    // The new package is written beside the old one under this name and must not remain once it is
    // in place.
    EXPECT_FALSE(fs::exists(dir / "Quillfern.update"));
    // Exactly one restart, and it is of the package path, not of the staged file.
    EXPECT_EQ(restarts, std::vector<fs::path>{appimage});
    // Install consumes the held package, so it is gone from `updates` afterwards.
    EXPECT_FALSE(updates.has_package_of("1.2.0"));
}

TEST_F(Installing, ARestartThatFailsAfterTheInstallSaysTheUpdateIsInstalled) {
    std::string contents = publish_signed("1.2.0");
    auto s = settings();
    // The fake restart returns failure text. Install wraps that text in its own message while the
    // files stay installed.
    s.restart = [](const fs::path& program) { return "cannot start " + program.string() + " again: Permission denied"; };
    Updates updates(std::move(s));
    ready(updates);

    auto installed = test::install(updates);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "The update is installed, but the studio app could not restart: cannot start " +
                                     appimage.string() + " again: Permission denied. Close Quillfern and start it again.");
    // It really is installed, with the way back kept.
    EXPECT_EQ(read_file(appimage), contents);
    EXPECT_EQ(read_file(data / "previous.AppImage"), old_program);
}

TEST_F(Installing, AFailedInstallKeepsThePackageAndDropsTheStagedCopy) {
    publish_signed("1.2.0");
    Updates updates(settings());
    ready(updates);
    // Something in the way of the new file beside the package.
    fs::path beside = dir / "Quillfern.update";
    // A folder at the staging name makes writing the new file fail with "Is a directory". The
    // subfolder keeps the folder non-empty.
    fs::create_directories(beside / "in-the-way");

    auto failed = test::install(updates);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "cannot write " + beside.string() + ": Is a directory");
    // The downloaded package is still held, so a retry can install it without fetching it again.
    EXPECT_TRUE(updates.has_package_of("1.2.0"));
    EXPECT_EQ(read_file(appimage), old_program);
    EXPECT_EQ(mode_of(appimage), 0750u);
    // A failed install leaves no kept copy, no temporary copy and no memory file in the data
    // folder.
    for (const char* absent : {"previous.AppImage.tmp", "previous.AppImage", "updates.json"})
        EXPECT_FALSE(fs::exists(data / absent)) << absent;
    EXPECT_TRUE(restarts.empty());

    // A second attempt needs no new download.
    fs::remove_all(beside);
    // `package_requests` counts package fetches served by the fixture. An unchanged count after
    // the retry proves the held package was reused.
    int downloads = package_requests.load();
    auto installed = test::install(updates);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(package_requests.load(), downloads);
    EXPECT_EQ(read_file(data / "previous.AppImage"), old_program);
}

TEST_F(Installing, NeverStagesOverThePackageItself) {
    // A package whose own name is the name its replacement is made under.
    appimage = dir / "Quillfern.update";
    write_file(appimage, old_program);
    fs::permissions(appimage, fs::perms(0750));
    // A second name for the old file: it keeps the old bytes only if the new
    // package was made elsewhere and renamed into place, never written into
    // the old file.
    fs::create_hard_link(appimage, dir / "old-file");
    std::string contents = publish_signed("1.2.0");
    Updates updates(settings());
    ready(updates);
    ASSERT_TRUE(test::install(updates).has_value());
    EXPECT_EQ(read_file(appimage), contents);
    // The hard link still reads the old bytes. That holds only if the new file was renamed over
    // the name and the old inode was never written to.
    EXPECT_EQ(read_file(dir / "old-file"), old_program);
    EXPECT_EQ(read_file(data / "previous.AppImage"), old_program);
    // No staging file is left under the name formed by appending ".update" either.
    EXPECT_FALSE(fs::exists(dir / "Quillfern.update.update"));
}

// Install requires both a successful check and a download, and says which one is missing. Neither
// failure creates the data folder or touches the package.
TEST_F(Installing, NeedsACheckAndADownloadFirst) {
    publish_signed("1.2.0");
    Updates updates(settings());
    EXPECT_EQ(test::install(updates).error(), "no update has been found; check first");
    ASSERT_TRUE(test::check(updates).has_value());
    EXPECT_EQ(test::install(updates).error(), "the update has not been downloaded");
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(read_file(appimage), old_program);
}

TEST_F(Installing, AnyOtherPackageIsUpdatedThroughItsOwnInstaller) {
    publish_signed("1.2.0");
    const std::pair<std::string, std::string> kinds[] = {
        {"", "This copy of Quillfern was not installed as an AppImage, so it cannot replace itself: update it "
             "through the package you installed it from."},
        {"deb", "This copy of Quillfern came as a Debian package, so it cannot replace itself: update it through your "
                "package manager."},
    };
    // Each kind is one way of being installed other than as an AppImage: "" and "deb", each with
    // its own message.
    for (const auto& [kind, said] : kinds) {
        SCOPED_TRACE(kind);
        auto s = settings("1.1.0", false);
        // `installed_as` is overridden after settings() so that the same world runs once per kind.
        s.installed_as = kind;
        Updates updates(s);
        ready(updates);
        auto installed = test::install(updates);
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(), said);
        EXPECT_TRUE(updates.has_package_of("1.2.0"));
        // Nothing is kept for rollback, so a later check reports no previous version and rollback
        // refuses.
        EXPECT_FALSE(fs::exists(data)) << "nothing is kept for a package that cannot roll back";
        // A check on a non-AppImage reports `previous` as none.
        EXPECT_EQ(test::check(updates)->previous, std::nullopt);
        EXPECT_EQ(test::rollback(updates).error(),
                  "only an AppImage can roll back from here; install the earlier package by hand");
        EXPECT_TRUE(restarts.empty());
    }
}

// installed_as locates its record relative to the program. For root/usr/bin/quillfern-studio it
// reads root/usr/share/quillfern-studio/installed-as.
TEST(InstalledAs, ReadsThePackagesRecordBesideTheProgram) {
    // The folder name uses gtest's random seed, so it stays the same for one seed and changes
    // between runs with different seeds.
    const fs::path root = fs::temp_directory_path() / ("qf-installed-as-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(root / "usr" / "bin");
    const fs::path program = root / "usr" / "bin" / "quillfern-studio";
    const fs::path record = root / "usr" / "share" / "quillfern-studio" / "installed-as";
    // With no record file, the result is the empty kind.
    EXPECT_EQ(installed_as(program), "") << "no record: built from source";
    fs::create_directories(record.parent_path());
    // Only "deb", with or without one trailing newline, is accepted. Uppercase, extra text, a bare
    // newline and repeated words all read as "".
    const std::pair<std::string, std::string> rows[] = {
        {"deb\n", "deb"}, {"deb", "deb"}, {"DEB\n", ""}, {"deb; rm -rf ~\n", ""}, {"\n", ""}, {"debdebdebdebdebdebdeb\n", ""},
    };
    for (const auto& [text, kind] : rows) {
        write_file(record, text);
        EXPECT_EQ(installed_as(program), kind) << text;
    }
    fs::remove_all(root);
}

// Rollback tests reuse the install fixture so they can first install a release and then roll it
// back.
class RollingBack : public Installing {};

TEST_F(RollingBack, RestoresTheEarlierVersionAndSkipsTheOneRolledBackFrom) {
    std::string contents = publish_signed("1.2.0");
    {
        // The first Updates runs as 1.1.0 and is destroyed at the end of this block. A separate
        // object then plays the program after its restart as 1.2.0.
        Updates updates(settings("1.1.0"));
        ready(updates);
        ASSERT_TRUE(test::install(updates).has_value());
    }
    // Now running 1.2.0, whose file the user has since made private.
    fs::permissions(appimage, fs::perms(0700));
    Updates running(settings("1.2.0"));
    auto check = test::check(running);
    ASSERT_TRUE(check.has_value());
    // The check reads `previous` from the memory file that the earlier install wrote.
    EXPECT_EQ(check->previous, "1.1.0");

    auto rolled = test::rollback(running);
    ASSERT_TRUE(rolled.has_value()) << rolled.error();
    EXPECT_EQ(read_file(appimage), old_program);
    EXPECT_EQ(mode_of(appimage), 0700u) << "the running package's permissions";
    EXPECT_FALSE(fs::exists(data / "previous.AppImage"));
    EXPECT_FALSE(fs::exists(dir / "Quillfern.rollback"));
    // A rollback clears `previous` and sets skip to the version rolled back from.
    EXPECT_EQ(read_file(data / "updates.json"), R"({"previous":null,"skip":"1.2.0"})");
    // Two restarts are recorded: one from the install and one from the rollback.
    EXPECT_EQ(restarts, (std::vector<fs::path>{appimage, appimage}));

    // Back on 1.1.0, the version rolled back from is still offered, marked.
    Updates back(settings("1.1.0"));
    auto again = test::check(back);
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(again->available.has_value());
    EXPECT_EQ(again->available->version, "1.2.0");
    // The skipped release is still offered, only flagged as skipped, and there is no previous
    // version any more.
    EXPECT_TRUE(again->available->skipped);
    EXPECT_EQ(again->previous, std::nullopt);
    // Until a newer one replaces it.
    publish_signed("1.3.0");
    // 1.3.0 is not the skipped version, so it is offered unflagged.
    EXPECT_FALSE(test::check(back)->available->skipped);
}

TEST_F(RollingBack, LeavesTheRunningPackageAloneWhenItCannot) {
    const std::string remembered = R"({"previous":"1.1.0","skip":null})";
    const std::string kept_program = "#!/bin/sh\necho 1.1.0 kept\n";
    fs::path kept = data / "previous.AppImage";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string failure;
    };
    // Each case breaks one precondition of rollback and gives the exact error text expected.
    const Case cases[] = {
        {"nothing remembered", [&] { fs::remove(data / "updates.json"); }, "no earlier version is kept"},
        {"memory without a previous version",
         [&] { write_file(data / "updates.json", R"({"previous":null,"skip":"1.1.0"})"); },
         "no earlier version is kept"},
        {"kept copy missing", [&] { fs::remove(kept); }, "the kept copy of the earlier version is gone"},
        {"kept copy is a folder",
         [&] {
             fs::remove(kept);
             fs::create_directories(kept / "inside");
         },
         "the kept copy of the earlier version is gone"},
        {"kept copy is a link to another file",
         [&] {
             // A symbolic link, even to a readable program, counts as the kept copy being gone.
             fs::remove(kept);
             write_file(dir / "elsewhere", kept_program);
             fs::create_symlink(dir / "elsewhere", kept);
         },
         "the kept copy of the earlier version is gone"},
        {"the earlier version cannot be staged", [&] { fs::create_directories(dir / "Quillfern.rollback" / "x"); },
         "cannot stage the earlier version: Is a directory"},
    };
    // Every case starts from the same state: memory naming 1.1.0, a kept copy, a 1.2.0 package and
    // no staging path. Then the case's arrange() breaks one thing.
    for (const auto& c : cases) {
        fs::remove_all(data);
        fs::remove_all(dir / "Quillfern.rollback");
        fs::create_directories(data);
        write_file(data / "updates.json", remembered);
        write_file(kept, kept_program);
        write_file(appimage, "#!/bin/sh\necho 1.2.0\n");
        c.arrange();

        Updates running(settings("1.2.0"));
        auto rolled = test::rollback(running);
        ASSERT_FALSE(rolled.has_value()) << c.what;
        EXPECT_EQ(rolled.error(), c.failure) << c.what;
        EXPECT_EQ(read_file(appimage), "#!/bin/sh\necho 1.2.0\n") << c.what;
        EXPECT_TRUE(restarts.empty()) << c.what;
        // The memory file may be missing, as in the first case. When present, it must still have a
        // skip member that does not yet name 1.2.0, so a failed rollback never marks the version
        // skipped.
        if (fs::exists(data / "updates.json")) {
            EXPECT_NE(read_file(data / "updates.json").find("\"skip\":"), std::string::npos);
            EXPECT_EQ(read_file(data / "updates.json").find("\"skip\":\"1.2.0\""), std::string::npos) << c.what;
        }
    }

    // No running package to read.
    fs::remove_all(dir / "Quillfern.rollback");
    write_file(data / "updates.json", remembered);
    write_file(kept, kept_program);
    // With the package itself missing, rollback fails while reading it. It neither recreates the
    // package nor leaves a staging file.
    fs::remove(appimage);
    auto rolled = test::rollback(Updates(settings("1.2.0")));
    EXPECT_EQ(rolled.error(), "cannot read " + appimage.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(appimage));
    EXPECT_FALSE(fs::exists(dir / "Quillfern.rollback"));
}

TEST(MemoryFile, ReadsWhateverItFindsAsWellAsItCan) {
    test::TempDir dir;
    // Each case pairs a file content, or no file, with the values load_memory must produce. Errors
    // give empty values rather than a failure. A non-text member reads as none without losing the
    // other member, and unknown members are ignored.
    const struct {
        const char* what;
        std::optional<std::string> text; // none: no file
        std::optional<std::string> previous, skip;
    } cases[] = {
        {"no file", std::nullopt, std::nullopt, std::nullopt},
        {"not JSON", "{previous", std::nullopt, std::nullopt},
        {"not an object", R"(["1.1.0"])", std::nullopt, std::nullopt},
        {"both", R"({"previous":"1.1.0","skip":"1.2.0"})", "1.1.0", "1.2.0"},
        {"a member missing", R"({"previous":"1.1.0"})", "1.1.0", std::nullopt},
        {"a member not text", R"({"previous":110,"skip":"1.2.0","later":true})", std::nullopt, "1.2.0"},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "updates.json");
        if (c.text) write_file(dir / "updates.json", *c.text);
        Memory m = load_memory(dir.path());
        EXPECT_EQ(m.previous, c.previous) << c.what;
        EXPECT_EQ(m.skip, c.skip) << c.what;
    }
}

TEST(MemoryFile, IsWrittenWholeThroughItsTemporaryFile) {
    test::TempDir dir;
    // save_memory must create the missing parent folders "a" and "b" before writing.
    fs::path folder = dir / "a" / "b" / "app.quillfern.studio";
    ASSERT_TRUE(save_memory(folder, {"1.1.0", std::nullopt}).has_value());
    EXPECT_EQ(read_file(folder / "updates.json"), R"({"previous":"1.1.0","skip":null})");
    EXPECT_FALSE(fs::exists(folder / "updates.tmp"));

    // The temporary file cannot be written: the old file stays as it was.
    fs::create_directories(folder / "updates.tmp" / "x");
    auto blocked = save_memory(folder, {std::nullopt, "1.2.0"});
    EXPECT_EQ(blocked.error(), "cannot write " + (folder / "updates.tmp").string() + ": Is a directory");
    EXPECT_EQ(read_file(folder / "updates.json"), R"({"previous":"1.1.0","skip":null})");
    fs::remove_all(folder / "updates.tmp");

    // The file cannot be replaced: the temporary file does not stay behind.
    fs::remove(folder / "updates.json");
    // A non-empty folder at updates.json makes the final replacement fail. The system's reason
    // varies, so only the start of the message is checked.
    fs::create_directories(folder / "updates.json" / "x");
    auto stuck = save_memory(folder, {std::nullopt, "1.2.0"});
    ASSERT_FALSE(stuck.has_value());
    EXPECT_TRUE(stuck.error().starts_with("cannot replace " + (folder / "updates.json").string() + ": "))
        << stuck.error();
    EXPECT_FALSE(fs::exists(folder / "updates.tmp"));

    // The folder cannot be made.
    write_file(dir / "file", "");
    // A regular file on the parent path makes the folder creation fail with "Not a directory". The
    // `{}` is a Memory with both members empty.
    auto unmade = save_memory(dir / "file" / "app", {});
    EXPECT_EQ(unmade.error(), "cannot make " + (dir / "file" / "app").string() + ": Not a directory");
}

TEST(StartAgain, StartsTheProgramAndEndsThisProcess) {
    test::TempDir dir;
    fs::path marker = dir / "started";
    fs::path program = dir / "program";
    write_file(program, "#!/bin/sh\necho started > '" + marker.string() + "'\n");
    fs::permissions(program, fs::perms(0700));

    // start_again runs in a gtest death-test child, which must end with exit code 0 after
    // launching the program.
    EXPECT_EXIT(start_again(program), ::testing::ExitedWithCode(0), "");
    // The new process runs on its own; give it a generous while to show itself.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_file(marker), "started\n");

    // When the program cannot be started, start_again returns the error text instead of ending the
    // process.
    EXPECT_EQ(start_again(dir / "missing"), "cannot start " + (dir / "missing").string() + " again: No such file or directory");
}

} // namespace
} // namespace qf
